// A processor on the flat 64 KB bus, with helpers to place code and run it, and a bus that
// records every access with the T-state count at which it happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_flat_bus.h"

namespace z80test {

struct Access {
  char kind;  // 'r' memory read, 'w' memory write, 'i' port input, 'o' port output
  uint16_t address;
  uint8_t value;
  uint64_t tstates;
  bool operator==(const Access&) const = default;
};

// The flat bus plus an access log and, like the machine's video page, one 16 KB page whose
// accesses cost a wait T-state each.
struct TraceBus : machine::FlatBus {
  std::vector<Access> log;
  int waitPage = -1;

  using FlatBus::FlatBus;
  void wait(uint16_t a) {
    if ((a >> 14) == waitPage) machine::clock_tick(cpu, *this);
  }
  uint8_t mem_read(uint16_t a) {
    wait(a);
    log.push_back({'r', a, memory[a], cpu.tstates});
    return memory[a];
  }
  void mem_write(uint16_t a, uint8_t v) {
    wait(a);
    log.push_back({'w', a, v, cpu.tstates});
    memory[a] = v;
  }
  uint8_t io_in(uint8_t port) {
    log.push_back({'i', port, portInput[port], cpu.tstates});
    return portInput[port];
  }
  void io_out(uint8_t port, uint8_t v) {
    log.push_back({'o', port, v, cpu.tstates});
    FlatBus::io_out(port, v);
  }
};
static_assert(machine::CpuBus<TraceBus>);

template <class Bus>
struct BasicCpu {
  machine::CpuState s{};
  Bus bus{s};

  // Places bytes at `at` and points PC there.
  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    uint16_t a = at;
    for (uint8_t b : bytes) bus.memory[a++] = b;
    s.PC = at;
  }
  uint32_t step() { return machine::cpu_execute(s, bus); }
  // Steps while PC stays at `at` (a repeating instruction goes on), at most `limit` times;
  // returns how many steps ran.
  int stepWhileAt(uint16_t at, int limit) {
    int steps = 0;
    do {
      step();
      ++steps;
    } while (s.PC == at && steps < limit);
    return steps;
  }
};

using Cpu = BasicCpu<machine::FlatBus>;
using TraceCpu = BasicCpu<TraceBus>;

class CpuTest : public ::testing::Test {
 protected:
  Cpu cpu;
  machine::CpuState& s = cpu.s;
  machine::FlatBus& bus = cpu.bus;
};

class TraceTest : public ::testing::Test {
 protected:
  TraceCpu cpu;
  machine::CpuState& s = cpu.s;
  TraceBus& bus = cpu.bus;
};

}  // namespace z80test
