// The ED page: 16-bit arithmetic with carry, 16-bit loads through memory, port I/O through C,
// NEG, the returns, interrupt modes, I and R, RRD/RLD, the block instructions, and the
// emulator's trap opcodes (ED 00-09 and ED FE FE nn). Undefined encodings cost the 4 T-states of
// the prefix and nothing else. Each lump below includes the second opcode fetch.
#pragma once

#include "emu/machine/cpu_alu.h"
#include "emu/machine/cpu_regs.h"

namespace machine {
namespace cpu {

// LDI/LDD actions; the flags are left to the caller, which knows whether the block ends.
template <int Step, CpuBus Bus>
inline uint8_t blockMove(CpuState& s, Bus& bus) {
  uint8_t v = bus.mem_read(s.hl());
  bus.mem_write(s.de(), v);
  s.setHl(uint16_t(s.hl() + Step));
  s.setDe(uint16_t(s.de() + Step));
  s.setBc(uint16_t(s.bc() - 1));
  return v;
}

inline void blockMoveFlags(CpuState& s, uint8_t v) {
  uint8_t n = uint8_t(s.A + v);
  s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_C)) | (n & FLAG_X) | ((n << 4) & FLAG_Y) |
                (s.bc() ? FLAG_PV : 0));
}

// One CPI/CPD step without time or flags; blockCompareFlags sets F as the single instruction does.
template <int Step, CpuBus Bus>
inline uint8_t blockCompare(CpuState& s, Bus& bus) {
  uint8_t v = bus.mem_read(s.hl());
  s.setHl(uint16_t(s.hl() + Step));
  s.setBc(uint16_t(s.bc() - 1));
  return v;
}

inline void blockCompareFlags(CpuState& s, uint8_t v) {
  uint8_t r = uint8_t(s.A - v);
  uint8_t h = (s.A ^ v ^ r) & FLAG_H;
  uint8_t n = uint8_t(r - (h ? 1 : 0));
  s.F = uint8_t((s.F & FLAG_C) | (flags::SZXY[r] & (FLAG_S | FLAG_Z)) | h | FLAG_N | (n & FLAG_X) |
                ((n << 4) & FLAG_Y) | (s.bc() ? FLAG_PV : 0));
}

template <int Step, CpuBus Bus>
inline void blockIn(CpuState& s, Bus& bus) {
  uint8_t v = bus.io_in(s.C);
  bus.mem_write(s.hl(), v);
  s.setHl(uint16_t(s.hl() + Step));
  s.B = uint8_t(s.B - 1);
}

template <int Step, CpuBus Bus>
inline void blockOut(CpuState& s, Bus& bus) {
  uint8_t v = bus.mem_read(s.hl());
  bus.io_out(s.C, v);
  s.setHl(uint16_t(s.hl() + Step));
  s.B = uint8_t(s.B - 1);
}

inline void blockIoFlags(CpuState& s) {
  s.F = uint8_t((s.F & ~FLAG_Z) | (s.B ? 0 : FLAG_Z) | FLAG_N);
}

// The repeating transfers run one iteration per call: while the counter has not reached zero
// the instruction steps PC back onto itself and leaves F alone.
inline bool repeatBlock(CpuState& s, bool more) {
  if (more) s.PC = uint16_t(s.PC - 2);
  return more;
}

template <unsigned Op, CpuBus Bus>
inline void exec_ed(CpuState& s, Bus& bus) {
  constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
  if constexpr (Op <= 0x09) {
    bus.trap_call(uint8_t(Op));
  } else if constexpr (Op == 0xFE) {
    if (fetch8(s, bus) == 0xFE) bus.trap_call(fetch8(s, bus));
  } else if constexpr (x == 1) {
    if constexpr (z == 0) {  // IN r,(C); IN (C) drops the byte
      uint8_t v = cpu_in_flags(s, bus, s.C);
      if constexpr (y != 6) setReg<y>(s, v);
      cpu_add_tstates(s, bus, 8);
    } else if constexpr (z == 1) {  // OUT (C),r; OUT (C),0
      if constexpr (y == 6)
        bus.io_out(s.C, 0);
      else
        bus.io_out(s.C, reg<y>(s));
      cpu_add_tstates(s, bus, 8);
    } else if constexpr (z == 2) {
      if constexpr (q == 0)
        alu_sbc_hl(s, pair<p>(s));
      else
        alu_adc_hl(s, pair<p>(s));
      cpu_add_tstates(s, bus, 11);
    } else if constexpr (z == 3) {
      uint16_t nn = fetch16(s, bus);
      if constexpr (q == 0)
        mem_write16(bus, nn, pair<p>(s));
      else
        setPair<p>(s, mem_read16(bus, nn));
      cpu_add_tstates(s, bus, 16);
    } else if constexpr (z == 4) {  // NEG and its copies
      uint8_t v = s.A, r = uint8_t(0 - v);
      alu_sub8_flags(s, 0, v, r);
      s.A = r;
      cpu_add_tstates(s, bus, 4);
    } else if constexpr (z == 5) {  // RETN copies IFF2 to IFF1; RETI and the rest do not
      s.PC = pop(s, bus);
      if constexpr (y == 0) s.IFF1 = s.IFF2;
      cpu_add_tstates(s, bus, 10);
    } else if constexpr (z == 6) {
      if constexpr (y == 1 || y == 5) return;  // ED 4E, ED 6E: undefined here
      s.IM = (y & 3) == 0 ? 0 : (y & 3) == 2 ? 1 : 2;
      cpu_add_tstates(s, bus, 4);
    } else if constexpr (z == 7) {
      if constexpr (y == 0) {
        s.I = s.A;
        cpu_add_tstates(s, bus, 5);
      } else if constexpr (y == 1) {
        s.R = s.A;
        cpu_add_tstates(s, bus, 5);
      } else if constexpr (y == 2 || y == 3) {  // LD A,I and LD A,R: P/V shows IFF2
        s.A = y == 2 ? s.I : s.R;
        s.F = uint8_t(flags::SZXY[s.A] | (s.IFF2 ? FLAG_PV : 0) | (s.F & FLAG_C));
        cpu_add_tstates(s, bus, 5);
      } else if constexpr (y == 4 || y == 5) {
        uint16_t address = s.hl();
        uint8_t m = bus.mem_read(address), a = s.A;
        if constexpr (y == 4) {  // RRD
          s.A = uint8_t((a & 0xF0) | (m & 0x0F));
          bus.mem_write(address, uint8_t((a << 4) | (m >> 4)));
        } else {  // RLD
          s.A = uint8_t((a & 0xF0) | (m >> 4));
          bus.mem_write(address, uint8_t((m << 4) | (a & 0x0F)));
        }
        s.F = uint8_t(flags::SZXYP[s.A] | (s.F & FLAG_C));
        cpu_add_tstates(s, bus, 14);
      }
      // ED 77 and ED 7F are undefined
    }
  } else if constexpr (x == 2 && z <= 3 && y >= 4) {
    constexpr int step = (y & 1) ? -1 : 1;
    constexpr bool repeat = y >= 6;
    if constexpr (z == 0) {  // LDI LDD LDIR LDDR
      uint8_t v = blockMove<step>(s, bus);
      if (repeat && repeatBlock(s, s.bc() != 0)) {
        cpu_add_tstates(s, bus, 17);
        return;
      }
      blockMoveFlags(s, v);
      cpu_add_tstates(s, bus, 12);
    } else if constexpr (z == 1) {  // CPI CPD CPIR CPDR
      if constexpr (!repeat) {
        blockCompareFlags(s, blockCompare<step>(s, bus));
        cpu_add_tstates(s, bus, 12);
      } else {
        // The whole search runs inside this one call, running due events after each
        // iteration. Continuing iterations cost 21 T-states and the last one 16 (the first
        // iteration's share of the prefix fetch is already charged), so time only moves on.
        uint32_t fetched = 4;
        for (;;) {
          uint8_t v = blockCompare<step>(s, bus);
          if (s.bc() != 0 && v != s.A) {
            cpu_add_tstates(s, bus, 21 - fetched);
            fetched = 0;
            continue;
          }
          blockCompareFlags(s, v);
          cpu_add_tstates(s, bus, 16 - fetched);
          break;
        }
      }
    } else {  // INI IND INIR INDR, OUTI OUTD OTIR OTDR
      if constexpr (z == 2)
        blockIn<step>(s, bus);
      else
        blockOut<step>(s, bus);
      if (repeat && repeatBlock(s, s.B != 0)) {
        cpu_add_tstates(s, bus, 17);
        return;
      }
      blockIoFlags(s);
      cpu_add_tstates(s, bus, 12);
    }
  }
  // every other encoding is undefined: nothing beyond the prefix's time
}

}  // namespace cpu

// Runs the instruction after a fetched ED prefix (its 4 T-states and both R steps are done).
template <CpuBus Bus>
inline void cpu_execute_ed(CpuState& s, Bus& bus) {
  uint8_t op = cpu::fetch8(s, bus);
#define CPU_ED_BODY(n) cpu::exec_ed<(n)>(s, bus)
  CPU_SWITCH256(op, CPU_ED_BODY)
#undef CPU_ED_BODY
}

}  // namespace machine
