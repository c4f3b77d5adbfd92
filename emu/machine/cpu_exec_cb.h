// The CB page: rotates and shifts (SLL included), BIT, RES and SET on B C D E H L (HL) A.
// The second opcode fetch is charged inside each instruction's single lump.
#pragma once

#include "emu/machine/cpu_alu.h"
#include "emu/machine/cpu_regs.h"

namespace machine {
namespace cpu {

template <unsigned Op, CpuBus Bus>
inline void exec_cb(CpuState& s, Bus& bus) {
  constexpr int group = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
  constexpr uint8_t mask = uint8_t(1u << y);
  if constexpr (z == 6) {
    uint16_t address = s.hl();
    uint8_t v = bus.mem_read(address);
    if constexpr (group == 1) {
      alu_bit(s, y, v, 0);  // no Y/X from the byte: there is no address latch to leak them
      cpu_add_tstates(s, bus, 8);
      return;
    } else if constexpr (group == 0) {
      bus.mem_write(address, alu_shift<y>(s, v));
    } else if constexpr (group == 2) {
      bus.mem_write(address, uint8_t(v & ~mask));
    } else {
      bus.mem_write(address, uint8_t(v | mask));
    }
    cpu_add_tstates(s, bus, 11);
  } else {
    uint8_t v = reg<z>(s);
    if constexpr (group == 0) setReg<z>(s, alu_shift<y>(s, v));
    if constexpr (group == 1) alu_bit(s, y, v, v);
    if constexpr (group == 2) setReg<z>(s, uint8_t(v & ~mask));
    if constexpr (group == 3) setReg<z>(s, uint8_t(v | mask));
    cpu_add_tstates(s, bus, 4);
  }
}

}  // namespace cpu

// Runs the instruction after a fetched CB prefix (its 4 T-states and both R steps are done).
template <CpuBus Bus>
inline void cpu_execute_cb(CpuState& s, Bus& bus) {
  uint8_t op = cpu::fetch8(s, bus);
#define CPU_CB_BODY(n) cpu::exec_cb<(n)>(s, bus)
  CPU_SWITCH256(op, CPU_CB_BODY)
#undef CPU_CB_BODY
}

}  // namespace machine
