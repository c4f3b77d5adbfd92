// Runs one CAS trap instruction (ED FE FE nn) through the processor core, as a
// program in RAM at `at` would; the cas tests and the CAS fuzzer share it.
#pragma once

#include <cstdint>
#include <cstring>

#include "emu/machine/cpu_core.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"

namespace tvc::test {

inline void runTrap(uint8_t n, uint16_t at) {
  const uint8_t code[4] = {0xED, 0xFE, 0xFE, n};
  std::memcpy(machine::ram + at, code, 4);
  machine::z80.PC = at;
  machine::MachineBus bus;
  machine::cpu_execute(machine::z80, bus);
}

}  // namespace tvc::test
