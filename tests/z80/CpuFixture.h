// A processor on the flat 64 KB bus, with helpers to place code and run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_flat_bus.h"

namespace z80test {

struct Cpu {
  machine::CpuState s{};
  machine::FlatBus bus{s};

  // Places bytes at `at` and points PC there.
  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    uint16_t a = at;
    for (uint8_t b : bytes) bus.memory[a++] = b;
    s.PC = at;
  }
  uint32_t step() { return machine::cpu_execute(s, bus); }
  // Runs instructions until PC reaches `pc`; returns the T-states spent.
  uint64_t runTo(uint16_t pc, int limit = 1000000) {
    uint64_t t = 0;
    while (s.PC != pc && limit-- > 0) t += step();
    return t;
  }
};

class CpuTest : public ::testing::Test {
 protected:
  Cpu cpu;
  machine::CpuState& s = cpu.s;
  machine::FlatBus& bus = cpu.bus;
};

}  // namespace z80test
