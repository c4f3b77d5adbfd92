// The processor's state record: one packed 67-byte block that the snapshot stores byte for byte
// and the debug bridge reads in place, so every field offset below is part of an interface.
// Its wider fields are unaligned: read and write them by value. Binding a reference to one (a
// `const T&` parameter, as in a test assertion or push_back) is undefined behaviour; pass a
// copy instead, e.g. `uint64_t{s.tstates}`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace machine {

static_assert(std::endian::native == std::endian::little,
              "the state record is read in place as little-endian words");

#pragma pack(push, 1)
struct CpuState {
  uint8_t F, A;  // AF is the word at offset 0
  uint8_t C, B;
  uint8_t E, D;
  uint8_t L, H;
  uint16_t IX, IY, SP, PC;
  uint16_t AF_alt, BC_alt, DE_alt, HL_alt;  // the alternate set: F' low, A' high and so on
  uint8_t I, R;
  uint8_t IFF1, IFF2, IM;
  uint32_t int_line;     // maskable request, a level held by the devices; never cleared here
  uint32_t nmi_request;  // non-maskable request, nonzero while requested
  uint32_t nmi_taken;    // the current NMI request has been answered
  uint64_t tstates;      // T-states since the event queue was cleared: every device's clock
  uint64_t clock_hz;
  uint16_t break_address;
  uint32_t break_enabled;
  uint32_t break_hit;

  uint16_t af() const { return uint16_t(A << 8 | F); }
  uint16_t bc() const { return uint16_t(B << 8 | C); }
  uint16_t de() const { return uint16_t(D << 8 | E); }
  uint16_t hl() const { return uint16_t(H << 8 | L); }
  void setAf(uint16_t v) { A = uint8_t(v >> 8), F = uint8_t(v); }
  void setBc(uint16_t v) { B = uint8_t(v >> 8), C = uint8_t(v); }
  void setDe(uint16_t v) { D = uint8_t(v >> 8), E = uint8_t(v); }
  void setHl(uint16_t v) { H = uint8_t(v >> 8), L = uint8_t(v); }
};
#pragma pack(pop)

static_assert(sizeof(CpuState) == 67);
static_assert(offsetof(CpuState, F) == 0 && offsetof(CpuState, A) == 1);
static_assert(offsetof(CpuState, C) == 2 && offsetof(CpuState, B) == 3);
static_assert(offsetof(CpuState, E) == 4 && offsetof(CpuState, D) == 5);
static_assert(offsetof(CpuState, L) == 6 && offsetof(CpuState, H) == 7);
static_assert(offsetof(CpuState, IX) == 8 && offsetof(CpuState, IY) == 10);
static_assert(offsetof(CpuState, SP) == 12 && offsetof(CpuState, PC) == 14);
static_assert(offsetof(CpuState, AF_alt) == 16 && offsetof(CpuState, BC_alt) == 18);
static_assert(offsetof(CpuState, DE_alt) == 20 && offsetof(CpuState, HL_alt) == 22);
static_assert(offsetof(CpuState, I) == 24 && offsetof(CpuState, R) == 25);
static_assert(offsetof(CpuState, IFF1) == 26 && offsetof(CpuState, IFF2) == 27);
static_assert(offsetof(CpuState, IM) == 28);
static_assert(offsetof(CpuState, int_line) == 29);
static_assert(offsetof(CpuState, nmi_request) == 33);
static_assert(offsetof(CpuState, nmi_taken) == 37);
static_assert(offsetof(CpuState, tstates) == 41);
static_assert(offsetof(CpuState, clock_hz) == 49);
static_assert(offsetof(CpuState, break_address) == 57);
static_assert(offsetof(CpuState, break_enabled) == 59);
static_assert(offsetof(CpuState, break_hit) == 63);

// Flag bits of F. Y and X are the undocumented copies of bits 5 and 3.
enum : uint8_t {
  FLAG_C = 0x01,
  FLAG_N = 0x02,
  FLAG_PV = 0x04,
  FLAG_X = 0x08,
  FLAG_H = 0x10,
  FLAG_Y = 0x20,
  FLAG_Z = 0x40,
  FLAG_S = 0x80,
};

inline constexpr uint64_t CPU_CLOCK_HZ = 3125000;

// AF = SP = FFFFh, PC = 0, I = R = 0, interrupts off in mode 0, requests cleared; every other
// register, the T-state count, the clock and the breakpoint survive.
void cpu_reset(CpuState& s);

// The one code breakpoint: toggling its own address disarms and re-arms it, another address
// moves it there armed.
void cpu_break_toggle(CpuState& s, uint16_t address);
// 1 the first time an armed breakpoint is reached (break_hit then stays set), else 0.
int cpu_break_check(CpuState& s);
// 1 when PC is the breakpoint's address, armed or not.
int cpu_break_at_pc(const CpuState& s);

}  // namespace machine
