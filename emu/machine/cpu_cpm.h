// A CP/M stand-in for programs run on the flat bus (the exerciser, test programs): the two
// console calls of BDOS reached through CALL 0005h. Shared by the run tool and the benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "emu/machine/cpu_bus.h"

namespace machine::cpm {

inline constexpr uint16_t BDOS_ENTRY = 0x0005;
// The top of the program area that a CP/M program reads from 0006h for its stack.
inline constexpr uint16_t TPA_TOP = 0xFE00;

// Page zero: 0000h ends the run; 0005h jumps to a RET at TPA_TOP, so that a program that
// really jumps there returns at once.
template <class Memory>
void setUpPageZero(Memory& memory) {
  memory[0x0000] = 0x76;  // HALT, if a caller lets the program run on at 0000h
  memory[0x0005] = 0xC3;
  memory[0x0006] = uint8_t(TPA_TOP & 0xFF);
  memory[0x0007] = uint8_t(TPA_TOP >> 8);
  memory[TPA_TOP] = 0xC9;
}

// Function 2 prints E, function 9 the text at DE up to '$' (at most 64 KB); others do nothing.
template <class Memory>
void bdosCall(const Memory& memory, uint8_t function, uint16_t de, std::string& out) {
  if (function == 2) {
    out.push_back(char(de & 0xFF));
  } else if (function == 9) {
    uint16_t a = de;
    for (int n = 0; n < 65536 && memory[a] != '$'; ++n, a = uint16_t(a + 1))
      out.push_back(char(memory[a]));
  }
}

// A program on a bus with its `memory` reached BDOS_ENTRY: the call is served from C and DE,
// then returned from.
template <CpuBus Bus>
void bdosServe(CpuState& cpu, Bus& bus, std::string& out) {
  bdosCall(bus.memory, cpu.C, cpu.de(), out);
  cpu.PC = machine::cpu::pop(cpu, bus);
}

}  // namespace machine::cpm
