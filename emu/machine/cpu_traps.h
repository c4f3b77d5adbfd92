// The emulator's own trap opcodes (ED 00-09 and ED FE FE nn) reach host-side handlers through
// this table. The machine owns one table; the flat test bus carries its own.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

// A handler gets its trap number; it may change any register (PC included), memory and the
// T-state count. The core saves nothing around the call.
using TrapHandler = void (*)(int trap);

struct TrapHandlerTable {
  std::array<TrapHandler, 256> entries{};  // all empty at start

  // An empty entry makes the trap a no-op.
  void call(uint8_t trap) const {
    if (TrapHandler h = entries[trap]) h(trap);
  }
  void clear() { entries.fill(nullptr); }
};

}  // namespace machine
