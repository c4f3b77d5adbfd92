// Result and flag routines shared by the four instruction executors. Flags follow the Z80's
// rules including the undocumented bits 5 (Y) and 3 (X); the core keeps no hidden address latch,
// so no flag is ever taken from one.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "emu/machine/cpu_bus.h"
#include "emu/machine/cpu_state.h"

namespace machine {

// Entry i is 1 when i has an even number of set bits.
inline constexpr std::array<uint8_t, 256> ParityTable = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = (std::popcount(unsigned(i)) & 1) ? 0 : 1;
  return t;
}();

namespace flags {
// S, Z, Y and X of a result byte.
inline constexpr std::array<uint8_t, 256> SZXY = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = uint8_t((i & (FLAG_S | FLAG_Y | FLAG_X)) | (i ? 0 : FLAG_Z));
  return t;
}();
// The same with P/V = parity, as logic operations and shifts leave them.
inline constexpr std::array<uint8_t, 256> SZXYP = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(SZXY[i] | (ParityTable[i] ? FLAG_PV : 0));
  return t;
}();

// Carry out of bit 7 of a + v (+ carry) and signed overflow, recovered from the operands and the
// truncated result, so that the same formulas serve ADD and ADC.
inline uint8_t addCarry(unsigned a, unsigned v, unsigned r) {
  return uint8_t((((a & v) | ((a | v) & ~r)) >> 7) & 1);
}
inline uint8_t addOverflow(unsigned a, unsigned v, unsigned r) {
  return uint8_t(((~(a ^ v) & (a ^ r)) >> 5) & FLAG_PV);
}
inline uint8_t subBorrow(unsigned a, unsigned v, unsigned r) {
  return uint8_t((((~a & v) | ((~a | v) & r)) >> 7) & 1);
}
inline uint8_t subOverflow(unsigned a, unsigned v, unsigned r) {
  return uint8_t((((a ^ v) & (a ^ r)) >> 5) & FLAG_PV);
}
}  // namespace flags

inline void alu_add8_flags(CpuState& s, uint8_t a, uint8_t v, uint8_t r) {
  s.F = uint8_t(flags::SZXY[r] | ((a ^ v ^ r) & FLAG_H) | flags::addOverflow(a, v, r) |
                flags::addCarry(a, v, r));
}

inline void alu_sub8_flags(CpuState& s, uint8_t a, uint8_t v, uint8_t r) {
  s.F = uint8_t(flags::SZXY[r] | ((a ^ v ^ r) & FLAG_H) | flags::subOverflow(a, v, r) | FLAG_N |
                flags::subBorrow(a, v, r));
}

inline void alu_add_a(CpuState& s, uint8_t v) {
  uint8_t a = s.A, r = uint8_t(a + v);
  alu_add8_flags(s, a, v, r);
  s.A = r;
}

inline void alu_adc_a(CpuState& s, uint8_t v) {
  uint8_t a = s.A, r = uint8_t(a + v + (s.F & FLAG_C));
  alu_add8_flags(s, a, v, r);
  s.A = r;
}

inline void alu_sub_a(CpuState& s, uint8_t v) {
  uint8_t a = s.A, r = uint8_t(a - v);
  alu_sub8_flags(s, a, v, r);
  s.A = r;
}

inline void alu_sbc_a(CpuState& s, uint8_t v) {
  uint8_t a = s.A, r = uint8_t(a - v - (s.F & FLAG_C));
  alu_sub8_flags(s, a, v, r);
  s.A = r;
}

inline void alu_and(CpuState& s, uint8_t v) {
  s.A &= v;
  s.F = uint8_t(flags::SZXYP[s.A] | FLAG_H);
}

inline void alu_xor(CpuState& s, uint8_t v) {
  s.A ^= v;
  s.F = flags::SZXYP[s.A];
}

inline void alu_or(CpuState& s, uint8_t v) {
  s.A |= v;
  s.F = flags::SZXYP[s.A];
}

// A compare takes Y and X from the operand, not from the difference.
inline void alu_cp(CpuState& s, uint8_t v) {
  uint8_t a = s.A, r = uint8_t(a - v);
  alu_sub8_flags(s, a, v, r);
  s.F = uint8_t((s.F & ~(FLAG_Y | FLAG_X)) | (v & (FLAG_Y | FLAG_X)));
}

inline void alu_inc8_flags(CpuState& s, uint8_t r) {
  s.F = uint8_t((s.F & FLAG_C) | flags::SZXY[r] | ((r & 0x0F) == 0 ? FLAG_H : 0) |
                (r == 0x80 ? FLAG_PV : 0));
}

inline void alu_dec8_flags(CpuState& s, uint8_t r) {
  s.F = uint8_t((s.F & FLAG_C) | flags::SZXY[r] | ((r & 0x0F) == 0x0F ? FLAG_H : 0) |
                (r == 0x7F ? FLAG_PV : 0) | FLAG_N);
}

// The eight A operations in opcode order: ADD ADC SUB SBC AND XOR OR CP.
template <int Kind>
inline void alu_op(CpuState& s, uint8_t v) {
  if constexpr (Kind == 0) alu_add_a(s, v);
  if constexpr (Kind == 1) alu_adc_a(s, v);
  if constexpr (Kind == 2) alu_sub_a(s, v);
  if constexpr (Kind == 3) alu_sbc_a(s, v);
  if constexpr (Kind == 4) alu_and(s, v);
  if constexpr (Kind == 5) alu_xor(s, v);
  if constexpr (Kind == 6) alu_or(s, v);
  if constexpr (Kind == 7) alu_cp(s, v);
}

inline void alu_add16_flags(CpuState& s, uint16_t a, uint16_t v, uint16_t r) {
  unsigned carry = ((a & v) | ((a | v) & ~unsigned(r))) >> 15 & 1;
  s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_PV)) | (((a ^ v ^ r) >> 8) & FLAG_H) |
                ((r >> 8) & (FLAG_Y | FLAG_X)) | carry);
}

inline void alu_adc_hl(CpuState& s, uint16_t v) {
  unsigned a = s.hl(), sum = a + v + (s.F & FLAG_C);
  unsigned r = sum & 0xFFFF;
  s.F =
      uint8_t(((r >> 8) & (FLAG_S | FLAG_Y | FLAG_X)) | (r ? 0 : FLAG_Z) |
              (((a ^ v ^ r) >> 8) & FLAG_H) | ((~(a ^ v) & (a ^ r)) >> 13 & FLAG_PV) | (sum >> 16));
  s.setHl(uint16_t(r));
}

inline void alu_sbc_hl(CpuState& s, uint16_t v) {
  unsigned a = s.hl(), diff = a - v - (s.F & FLAG_C);
  unsigned r = diff & 0xFFFF;
  s.F = uint8_t(((r >> 8) & (FLAG_S | FLAG_Y | FLAG_X)) | (r ? 0 : FLAG_Z) |
                (((a ^ v ^ r) >> 8) & FLAG_H) | (((a ^ v) & (a ^ r)) >> 13 & FLAG_PV) | FLAG_N |
                ((diff >> 16) & 1));
  s.setHl(uint16_t(r));
}

inline void alu_daa(CpuState& s) {
  uint8_t f = s.F, a = s.A, lo = a & 0x0F;
  uint8_t h = f & FLAG_H, c = f & FLAG_C;
  if (f & FLAG_N) {
    if (a > 0x99) c = FLAG_C;
    if (h || lo > 9) {
      a = uint8_t(a - 6);
      h = (h && lo <= 5) ? FLAG_H : 0;
    }
    if (c) a = uint8_t(a - 0x60);
  } else {
    unsigned t = a;
    if (h || lo > 9) {
      t += 6;
      h = lo > 9 ? FLAG_H : 0;
    } else {
      h = 0;
    }
    if (c || (t & 0x1F0) > 0x90) t += 0x60;
    if (t & 0x100) c = FLAG_C;
    a = uint8_t(t);
  }
  s.A = a;
  s.F = uint8_t(flags::SZXYP[a] | h | (f & FLAG_N) | c);
}

// The accumulator rotates keep S, Z and P/V and take Y and X from the new A.
inline void alu_rotate_a_flags(CpuState& s, uint8_t carry) {
  s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_PV)) | (s.A & (FLAG_Y | FLAG_X)) | carry);
}
inline void alu_rlca(CpuState& s) {
  uint8_t c = s.A >> 7;
  s.A = uint8_t(s.A << 1 | c);
  alu_rotate_a_flags(s, c);
}
inline void alu_rrca(CpuState& s) {
  uint8_t c = s.A & 1;
  s.A = uint8_t(s.A >> 1 | c << 7);
  alu_rotate_a_flags(s, c);
}
inline void alu_rla(CpuState& s) {
  uint8_t c = s.A >> 7;
  s.A = uint8_t(s.A << 1 | (s.F & FLAG_C));
  alu_rotate_a_flags(s, c);
}
inline void alu_rra(CpuState& s) {
  uint8_t c = s.A & 1;
  s.A = uint8_t(s.A >> 1 | (s.F & FLAG_C) << 7);
  alu_rotate_a_flags(s, c);
}

// Byte rotates and shifts: S, Z, Y, X and parity from the result, C the bit shifted out.
inline uint8_t alu_shift_result(CpuState& s, uint8_t r, uint8_t carry) {
  s.F = uint8_t(flags::SZXYP[r] | carry);
  return r;
}
inline uint8_t alu_rlc(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v << 1 | v >> 7), v >> 7);
}
inline uint8_t alu_rrc(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v >> 1 | v << 7), v & 1);
}
inline uint8_t alu_rl(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v << 1 | (s.F & FLAG_C)), v >> 7);
}
inline uint8_t alu_rr(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v >> 1 | (s.F & FLAG_C) << 7), v & 1);
}
inline uint8_t alu_sla(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v << 1), v >> 7);
}
inline uint8_t alu_sra(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v >> 1 | (v & 0x80)), v & 1);
}
inline uint8_t alu_sll(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v << 1 | 1), v >> 7);
}
inline uint8_t alu_srl(CpuState& s, uint8_t v) {
  return alu_shift_result(s, uint8_t(v >> 1), v & 1);
}

// The eight shift kinds in CB opcode order: RLC RRC RL RR SLA SRA SLL SRL.
template <int Kind>
inline uint8_t alu_shift(CpuState& s, uint8_t v) {
  if constexpr (Kind == 0) return alu_rlc(s, v);
  if constexpr (Kind == 1) return alu_rrc(s, v);
  if constexpr (Kind == 2) return alu_rl(s, v);
  if constexpr (Kind == 3) return alu_rr(s, v);
  if constexpr (Kind == 4) return alu_sla(s, v);
  if constexpr (Kind == 5) return alu_sra(s, v);
  if constexpr (Kind == 6) return alu_sll(s, v);
  if constexpr (Kind == 7) return alu_srl(s, v);
}

// BIT n: Z and P/V when the bit is clear, S only for a set bit 7, H set, C kept; Y and X come
// from `xy` (the operand for register forms, 0 for the (HL) form).
inline void alu_bit(CpuState& s, int bit, uint8_t v, uint8_t xy) {
  uint8_t t = uint8_t(v & (1u << bit));
  s.F = uint8_t((t ? FLAG_H : FLAG_Z | FLAG_H | FLAG_PV) | (t & FLAG_S) | (xy & (FLAG_Y | FLAG_X)) |
                (s.F & FLAG_C));
}

// IN with flags: S, Z and parity from the byte, H and N cleared, C, Y and X kept.
template <CpuBus Bus>
inline uint8_t cpu_in_flags(CpuState& s, Bus& bus, uint8_t port) {
  uint8_t v = bus.io_in(port);
  s.F = uint8_t((s.F & (FLAG_C | FLAG_Y | FLAG_X)) | (flags::SZXYP[v] & ~(FLAG_Y | FLAG_X)));
  return v;
}

}  // namespace machine
