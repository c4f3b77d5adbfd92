// Compile-time register selection for the executors: each opcode's handler is instantiated with
// its operand fields as constants, so no handler decodes its operand at run time.
#pragma once

#include <cstdint>

#include "emu/machine/cpu_state.h"

namespace machine::cpu {

// 8-bit operand field: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is the memory operand).
template <int R>
inline uint8_t reg(const CpuState& s) {
  static_assert(R >= 0 && R <= 7 && R != 6);
  if constexpr (R == 0) return s.B;
  if constexpr (R == 1) return s.C;
  if constexpr (R == 2) return s.D;
  if constexpr (R == 3) return s.E;
  if constexpr (R == 4) return s.H;
  if constexpr (R == 5) return s.L;
  if constexpr (R == 7) return s.A;
}

template <int R>
inline void setReg(CpuState& s, uint8_t v) {
  static_assert(R >= 0 && R <= 7 && R != 6);
  if constexpr (R == 0) s.B = v;
  if constexpr (R == 1) s.C = v;
  if constexpr (R == 2) s.D = v;
  if constexpr (R == 3) s.E = v;
  if constexpr (R == 4) s.H = v;
  if constexpr (R == 5) s.L = v;
  if constexpr (R == 7) s.A = v;
}

// Register pairs 0 BC, 1 DE, 2 HL, 3 SP.
template <int P>
inline uint16_t pair(const CpuState& s) {
  if constexpr (P == 0) return s.bc();
  if constexpr (P == 1) return s.de();
  if constexpr (P == 2) return s.hl();
  if constexpr (P == 3) return s.SP;
}

template <int P>
inline void setPair(CpuState& s, uint16_t v) {
  if constexpr (P == 0) s.setBc(v);
  if constexpr (P == 1) s.setDe(v);
  if constexpr (P == 2) s.setHl(v);
  if constexpr (P == 3) s.SP = v;
}

// The index register is chosen by a constant; it is read and written through these two so
// that nothing binds a reference to a packed field.
template <bool UseIY>
inline uint16_t index(const CpuState& s) {
  return UseIY ? s.IY : s.IX;
}

template <bool UseIY>
inline void setIndex(CpuState& s, uint16_t v) {
  if constexpr (UseIY)
    s.IY = v;
  else
    s.IX = v;
}

// Conditions 0-7: NZ Z NC C PO PE P M.
template <int Cc>
inline bool condition(const CpuState& s) {
  constexpr uint8_t masks[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
  bool set = (s.F & masks[Cc >> 1]) != 0;
  return (Cc & 1) ? set : !set;
}

// R counts opcode fetches in its low seven bits; bit 7 only changes by LD R,A.
inline void stepR(CpuState& s) { s.R = uint8_t((s.R & 0x80) | ((s.R + 1) & 0x7F)); }

inline uint16_t displaced(uint16_t base, uint8_t d) { return uint16_t(base + int8_t(d)); }

}  // namespace machine::cpu

// A 256-way switch whose case n runs CASE_BODY(n); the compiler turns it into one jump table.
#define CPU_CASE1(BODY, n) \
  case (n):                \
    BODY(n);               \
    break;
#define CPU_CASE4(BODY, n) \
  CPU_CASE1(BODY, n) CPU_CASE1(BODY, n + 1) CPU_CASE1(BODY, n + 2) CPU_CASE1(BODY, n + 3)
#define CPU_CASE16(BODY, n) \
  CPU_CASE4(BODY, n) CPU_CASE4(BODY, n + 4) CPU_CASE4(BODY, n + 8) CPU_CASE4(BODY, n + 12)
#define CPU_CASE64(BODY, n) \
  CPU_CASE16(BODY, n) CPU_CASE16(BODY, n + 16) CPU_CASE16(BODY, n + 32) CPU_CASE16(BODY, n + 48)
#define CPU_SWITCH256(value, BODY)                                                              \
  switch (value) {                                                                              \
    CPU_CASE64(BODY, 0x00) CPU_CASE64(BODY, 0x40) CPU_CASE64(BODY, 0x80) CPU_CASE64(BODY, 0xC0) \
  }
