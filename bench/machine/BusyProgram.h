// The benchmarks' busy program, as the SYS ROM: the CRTC draws a 50 Hz
// picture while the program reads, changes and writes video RAM (with its wait
// states) and takes the sound interrupt, whose routine at 0038h acknowledges
// it. `extra` are port outputs (port, value) made before the loop starts. The
// program runs from 0100h, clear of the interrupt routine; 0000h jumps there.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "emu/machine/memory_map.h"

namespace bench {

inline constexpr uint16_t BUSY_PROGRAM_START = 0x0100;

inline std::vector<uint8_t> busyProgram(
    const std::vector<std::pair<uint8_t, uint8_t>>& extra = {}) {
  std::vector<uint8_t> code = {0xF3, 0x31, 0x00, 0x80};  // DI / LD SP,8000h (U1)
  auto out = [&](uint8_t port, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0xD3, port});
  };
  const std::pair<uint8_t, uint8_t> crtc[] = {{0, 99}, {1, 64}, {2, 75},   {3, 0x0A},
                                              {4, 77}, {5, 2},  {6, 60},   {7, 70},
                                              {8, 0},  {9, 3},  {10, 0x20}};
  for (auto [r, v] : crtc) out(0x70, r), out(0x71, v);
  out(0x06, 0x02);  // sixteen colours
  out(0x00, 0x0A);
  out(0x04, 0x00);
  out(0x05, 0x3E);  // sound timer with its interrupt
  for (auto [port, value] : extra) out(port, value);
  code.insert(code.end(), {0xED, 0x56, 0xFB});  // IM 1 / EI
  // again: LD HL,8000h / loop: LD A,(HL) / ADD A,L / LD (HL),A / INC HL / LD A,H / CP C0h
  //        / JR NZ,loop / JR again
  const size_t again = code.size();
  code.insert(code.end(), {0x21, 0x00, 0x80, 0x7E, 0x85, 0x77, 0x23, 0x7C, 0xFE, 0xC0, 0x20, 0xF7});
  code.push_back(0x18);
  code.push_back(static_cast<uint8_t>(again - (code.size() + 1)));
  return code;
}

inline void loadBusyProgram(const std::vector<std::pair<uint8_t, uint8_t>>& extra = {}) {
  const auto code = busyProgram(extra);
  const uint8_t jump[] = {0xC3, BUSY_PROGRAM_START & 0xFF, BUSY_PROGRAM_START >> 8};  // JP 0100h
  std::memcpy(machine::sys_rom, jump, sizeof jump);
  std::memcpy(machine::sys_rom + BUSY_PROGRAM_START, code.data(), code.size());
  const uint8_t isr[] = {0xF5, 0xD3, 0x07, 0xF1, 0xFB, 0xC9};  // PUSH AF/OUT (07h),A/POP AF/EI/RET
  std::memcpy(machine::sys_rom + 0x38, isr, sizeof isr);
}

}  // namespace bench
