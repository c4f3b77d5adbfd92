// A flat 64 KB bus for tests and tools: all memory is RAM, no wait states, ports read from a
// table and outputs are remembered. One optional timed callback stands in for the event queue.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "emu/machine/cpu_bus.h"
#include "emu/machine/cpu_traps.h"

namespace machine {

struct FlatBus {
  using DueCallback = void (*)(FlatBus& bus);

  CpuState& cpu;
  std::array<uint8_t, 65536> memory{};
  std::array<uint8_t, 256> portInput;  // what io_in returns, per port
  uint8_t lastOutPort = 0, lastOutValue = 0;
  uint64_t outCount = 0;
  TrapHandlerTable traps;
  // The one timed event: dueCallback runs once tstates reaches eventDue. The callback
  // reschedules by setting eventDue again, or leaves it at "never".
  uint64_t eventDue = std::numeric_limits<uint64_t>::max();
  DueCallback dueCallback = nullptr;

  explicit FlatBus(CpuState& state) : cpu(state) { portInput.fill(0xFF); }

  uint8_t mem_read(uint16_t a) { return memory[a]; }
  void mem_write(uint16_t a, uint8_t v) { memory[a] = v; }
  uint8_t io_in(uint8_t port) { return portInput[port]; }
  void io_out(uint8_t port, uint8_t v) {
    lastOutPort = port;
    lastOutValue = v;
    ++outCount;
  }
  uint64_t next_event_due() const { return eventDue; }
  void event_run_due() {
    while (cpu.tstates >= eventDue) {
      eventDue = std::numeric_limits<uint64_t>::max();
      if (dueCallback) dueCallback(*this);
    }
  }
  void trap_call(uint8_t n) { traps.call(n); }
};

static_assert(CpuBus<FlatBus>);

// One instruction on the flat bus (cpu_execute of cpu_core.h), compiled once in the machine
// library: the tools and the tests that run programs on this bus call it rather than compile
// the whole instruction set again each. A bus derived from FlatBus still gets the template.
uint32_t cpu_execute(CpuState& s, FlatBus& bus);

}  // namespace machine
