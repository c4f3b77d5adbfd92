// The DD and FD pages on one index register (IX or IY, chosen by a constant): the IX/IY and
// (IX+d) forms, the undocumented forms on the register's halves, and DD CB / FD CB. A byte that
// does not form an index instruction makes the prefix a 4 T-state instruction of its own: PC
// steps back onto that byte and the next call executes it.
#pragma once

#include "emu/machine/cpu_alu.h"
#include "emu/machine/cpu_regs.h"

namespace machine {
namespace cpu {

// Operand field with H and L replaced by the index register's halves (4 high, 5 low).
template <int R, bool UseIY>
inline uint8_t regX(const CpuState& s) {
  if constexpr (R == 4)
    return uint8_t(index<UseIY>(s) >> 8);
  else if constexpr (R == 5)
    return uint8_t(index<UseIY>(s));
  else
    return reg<R>(s);
}

template <int R, bool UseIY>
inline void setRegX(CpuState& s, uint8_t v) {
  if constexpr (R == 4)
    setIndex<UseIY>(s, uint16_t((index<UseIY>(s) & 0x00FF) | v << 8));
  else if constexpr (R == 5)
    setIndex<UseIY>(s, uint16_t((index<UseIY>(s) & 0xFF00) | v));
  else
    setReg<R>(s, v);
}

// Reads the displacement byte and forms IX+d.
template <bool UseIY, CpuBus Bus>
inline uint16_t indexedAddress(CpuState& s, Bus& bus) {
  uint8_t d = fetch8(s, bus);
  return displaced(index<UseIY>(s), d);
}

// DD CB d op: the operand is always (IX+d); rotates, shifts, RES and SET also copy the result
// into the register of the low three bits (main H and L, not the halves) unless that is 6.
template <unsigned Op, CpuBus Bus>
inline void exec_index_cb(CpuState& s, Bus& bus, uint16_t address) {
  constexpr int group = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
  uint8_t v = bus.mem_read(address);
  if constexpr (group == 1) {
    alu_bit(s, y, v, z == 6 ? 0 : v);
    cpu_add_tstates(s, bus, 16);
  } else {
    uint8_t r;
    if constexpr (group == 0) r = alu_shift<y>(s, v);
    if constexpr (group == 2) r = uint8_t(v & ~(1u << y));
    if constexpr (group == 3) r = uint8_t(v | (1u << y));
    bus.mem_write(address, r);
    if constexpr (z != 6) setReg<z>(s, r);
    cpu_add_tstates(s, bus, 19);
  }
}

// Returns false when the byte is not an index instruction.
template <unsigned Op, bool UseIY, CpuBus Bus>
inline bool exec_index(CpuState& s, Bus& bus) {
  constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1;
  constexpr bool namesHalf = (y == 4 || y == 5 || z == 4 || z == 5);
  if constexpr (x == 0) {
    if constexpr (z == 1 && (Op & 8)) {  // ADD IX,BC/DE/IX/SP
      uint16_t a = index<UseIY>(s), v = p == 2 ? a : pair<p>(s);
      uint16_t r = uint16_t(a + v);
      alu_add16_flags(s, a, v, r);
      setIndex<UseIY>(s, r);
      cpu_add_tstates(s, bus, 11);
    } else if constexpr (Op == 0x21) {
      setIndex<UseIY>(s, fetch16(s, bus));
      cpu_add_tstates(s, bus, 10);
    } else if constexpr (Op == 0x22 || Op == 0x2A) {
      uint16_t nn = fetch16(s, bus);
      if constexpr (Op == 0x22)
        mem_write16(bus, nn, index<UseIY>(s));
      else
        setIndex<UseIY>(s, mem_read16(bus, nn));
      cpu_add_tstates(s, bus, 16);
    } else if constexpr (Op == 0x23 || Op == 0x2B) {
      setIndex<UseIY>(s, uint16_t(index<UseIY>(s) + (Op == 0x23 ? 1 : -1)));
      cpu_add_tstates(s, bus, 6);
    } else if constexpr ((z == 4 || z == 5) && (y == 4 || y == 5)) {  // INC/DEC IXh, IXl
      uint8_t r = uint8_t(regX<y, UseIY>(s) + (z == 4 ? 1 : -1));
      setRegX<y, UseIY>(s, r);
      if constexpr (z == 4)
        alu_inc8_flags(s, r);
      else
        alu_dec8_flags(s, r);
      cpu_add_tstates(s, bus, 4);
    } else if constexpr (z == 6 && (y == 4 || y == 5)) {  // LD IXh,n and LD IXl,n
      setRegX<y, UseIY>(s, fetch8(s, bus));
      cpu_add_tstates(s, bus, 7);
    } else if constexpr (Op == 0x34 || Op == 0x35) {
      uint16_t address = indexedAddress<UseIY>(s, bus);
      uint8_t r = uint8_t(bus.mem_read(address) + (Op == 0x34 ? 1 : -1));
      bus.mem_write(address, r);
      if constexpr (Op == 0x34)
        alu_inc8_flags(s, r);
      else
        alu_dec8_flags(s, r);
      cpu_add_tstates(s, bus, 19);
    } else if constexpr (Op == 0x36) {
      uint16_t address = indexedAddress<UseIY>(s, bus);
      uint8_t n = fetch8(s, bus);
      bus.mem_write(address, n);
      cpu_add_tstates(s, bus, 15);
    } else {
      return false;
    }
  } else if constexpr (x == 1) {
    if constexpr (Op == 0x76) {
      return false;
    } else if constexpr (z == 6) {  // LD r,(IX+d) into the main register
      uint16_t address = indexedAddress<UseIY>(s, bus);
      setReg<y>(s, bus.mem_read(address));
      cpu_add_tstates(s, bus, 15);
    } else if constexpr (y == 6) {  // LD (IX+d),r from the main register
      uint16_t address = indexedAddress<UseIY>(s, bus);
      bus.mem_write(address, reg<z>(s));
      cpu_add_tstates(s, bus, 15);
    } else if constexpr (namesHalf) {
      setRegX<y, UseIY>(s, regX<z, UseIY>(s));
      cpu_add_tstates(s, bus, 4);
    } else {
      return false;
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) {
      uint16_t address = indexedAddress<UseIY>(s, bus);
      alu_op<y>(s, bus.mem_read(address));
      cpu_add_tstates(s, bus, 15);
    } else if constexpr (z == 4 || z == 5) {
      alu_op<y>(s, regX<z, UseIY>(s));
      cpu_add_tstates(s, bus, 4);
    } else {
      return false;
    }
  } else {
    if constexpr (Op == 0xCB) {
      uint16_t address = indexedAddress<UseIY>(s, bus);
      uint8_t op = fetch8(s, bus);
#define CPU_XCB_BODY(n) exec_index_cb<(n)>(s, bus, address)
      CPU_SWITCH256(op, CPU_XCB_BODY)
#undef CPU_XCB_BODY
    } else if constexpr (Op == 0xE1) {
      setIndex<UseIY>(s, pop(s, bus));
      cpu_add_tstates(s, bus, 10);
    } else if constexpr (Op == 0xE3) {
      uint16_t v = mem_read16(bus, s.SP);
      mem_write16(bus, s.SP, index<UseIY>(s));
      setIndex<UseIY>(s, v);
      cpu_add_tstates(s, bus, 19);
    } else if constexpr (Op == 0xE5) {
      push(s, bus, index<UseIY>(s));
      cpu_add_tstates(s, bus, 11);
    } else if constexpr (Op == 0xE9) {
      s.PC = index<UseIY>(s);
      cpu_add_tstates(s, bus, 4);
    } else if constexpr (Op == 0xF9) {
      s.SP = index<UseIY>(s);
      cpu_add_tstates(s, bus, 6);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace cpu

// Runs the instruction after a fetched DD (IX) or FD (IY) prefix; the prefix's 4 T-states and
// both R steps are done.
template <bool UseIY, CpuBus Bus>
inline void cpu_execute_index(CpuState& s, Bus& bus) {
  uint8_t op = cpu::fetch8(s, bus);
  bool handled = false;
#define CPU_INDEX_BODY(n) handled = cpu::exec_index<(n), UseIY>(s, bus)
  CPU_SWITCH256(op, CPU_INDEX_BODY)
#undef CPU_INDEX_BODY
  if (!handled) s.PC = uint16_t(s.PC - 1);
}

}  // namespace machine
