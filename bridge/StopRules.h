// The tests the bridge makes before every instruction and in every write:
// where the program counter runs (user RAM, video memory), where the BASIC
// prompt waits, and whether a memory write hits a watch point.
//
// P is the paging register (the port 02h latch).
#pragma once

#include <cstdint>
#include <span>

#include "base/DebugLinkWire.h"

namespace bridge {

// The BASIC prompt's address: CFF2h on model 5, DAD3h on every other model.
inline constexpr uint16_t kReadyAddressModel5 = 0xCFF2;
inline constexpr uint16_t kReadyAddressOthers = 0xDAD3;
uint16_t readyAddress(int32_t model);
// PC is the ready address of some model: the cheap test before the model is asked.
inline bool anyReadyAddress(uint16_t pc) {
  return pc == kReadyAddressOthers || pc == kReadyAddressModel5;
}

// RAM is paged in at PC's page (the program's own code runs there).
bool inUserRam(uint16_t pc, uint8_t p);
// PC runs from video memory paged into the address space.
bool underVideo(uint16_t pc, uint8_t p);
// The memory kind a write is taken to hit: 1 video RAM while it is paged in, else 0 RAM.
uint8_t writeMemoryKind(uint8_t p);
// The BASIC prompt is reached: PC at the ready address with the SYS ROM in page 3.
bool atReadyPrompt(uint16_t pc, uint8_t p, uint16_t ready);

// The instruction whose first two bytes these are stays at its address
// while it runs on: a HALT waiting for its interrupt, or a block instruction
// that repeats (LDIR, LDDR, CPIR, CPDR, INIR, INDR, OTIR, OTDR).
bool repeatsInPlace(uint8_t first, uint8_t second);
// The instruction is JP (HL), JP (IX) or JP (IY).
bool jumpsThroughRegister(uint8_t first, uint8_t second);
// The instruction is a CALL (a conditional one too) or an RST.
bool callsARoutine(uint8_t first);

// One watch point of a session, as it travels (bit 0 of flags: a word watch;
// the signed bit is not used here).
using WatchPointEntry = base::debuglink::WatchPointRecord;

// What a write of `value` to `address` (memory kind `kind`) hits: the address
// of the first watch point it satisfies, or 0. `memory` is the memory of that
// kind, 16 KB or more; a word watch's high byte joins the low byte read there.
uint16_t watchHit(std::span<const WatchPointEntry> watches, uint16_t address, uint8_t value,
                  uint8_t kind, const uint8_t* memory, uint32_t memorySize);

}  // namespace bridge
