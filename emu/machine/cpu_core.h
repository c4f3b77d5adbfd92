// Z80 processor core of the emulated machine.
//
// WHAT IT IS
//   The Z80 instruction set (documented and undocumented: SLL, the IXh/IXl/IYh/IYl forms,
//   DD CB register copies, flag bits 5 and 3) with this machine's T-state counts, interrupts
//   (IM 0/1/2, NMI, HALT, the EI delay) and the emulator's trap opcodes ED 00-09 and
//   ED FE FE nn. One call of cpu_execute runs one instruction and then accepts at most one
//   pending interrupt. The core is header-only templates over a bus type, so the bus calls
//   inline into each opcode handler; nothing is allocated.
//
// WHAT IT NEEDS
//   A CpuState (cpu_state.h: the packed 67-byte record; the machine keeps one static instance)
//   and a bus satisfying the CpuBus concept (cpu_bus.h):
//     uint8_t  mem_read(uint16_t a);          may charge its wait state: clock_tick(cpu, bus)
//     void     mem_write(uint16_t a, uint8_t v);
//     uint8_t  io_in(uint8_t port);           ports are 8 bits: B or A never reach the device
//     void     io_out(uint8_t port, uint8_t v);
//     uint64_t next_event_due();              due T-state of the head of the event queue
//     void     event_run_due();               runs every event due at or before cpu.tstates
//     void     trap_call(uint8_t n);          entry n of a TrapHandlerTable (cpu_traps.h)
//   The bus may be an empty struct of inline functions over the machine's static state.
//   FlatBus (cpu_flat_bus.h) is the 64 KB RAM bus of the tests and tools (ports read from a
//   table, one optional timed callback, its own trap table); cpu_cpm.h adds the CP/M console
//   calls that the exerciser and z80run use.
//
// FUNCTIONS
//   uint32_t cpu_execute(CpuState&, Bus&)  one instruction (+ interrupt); T-states it took
//   cpu_add_tstates(CpuState&, Bus&, n)    the time step: tstates += n, then due events
//   clock_tick(CpuState&, Bus&)            the same for one wait T-state
//   mem_read16 / mem_write16 (Bus&, ...)   little-endian words, the address wraps
//   cpu::fetch8 / fetch16 / push / pop     the instruction stream and the stack (cpu_bus.h)
//   cpu_reset, cpu_break_toggle, cpu_break_check, cpu_break_at_pc   (cpu_state.h)
//   cpu_execute_cb / cpu_execute_ed / cpu_execute_index<UseIY> run the rest of a prefixed
//   instruction; cpu_nmi / cpu_interrupt are the two responses; all are called by cpu_execute.
//   The machine wraps them as it likes, for example
//     struct MachineBus { uint8_t mem_read(uint16_t a) { ... } ... };
//     inline uint32_t cpu_execute() { MachineBus bus; return machine::cpu_execute(cpu, bus); }
//
// TIME
//   4 T-states right after the opcode fetch, then one lump per instruction after all its bus
//   accesses, each lump followed by the due events; io_in/io_out charge nothing. Interrupt
//   responses cost 9 (IM 0/1), 15 (IM 2) and 7 (NMI). LDIR/LDDR/INIR/INDR/OTIR/OTDR run one
//   iteration per call (21, last 16); CPIR/CPDR run the whole search in one call (21 per
//   continuing iteration, 16 for the last).
//
// KNOWN GAPS, ON PURPOSE
//   No MEMPTR: BIT n,(HL) and BIT n,(IX+d) take no Y/X from it. IN r,(C) keeps F's bits 5 and 3.
//   The block I/O instructions set only Z and N. IM 0 always acts as RST 38h and IM 2 reads the
//   data bus as FFh.
#pragma once

#include "emu/machine/cpu_alu.h"
#include "emu/machine/cpu_bus.h"
#include "emu/machine/cpu_exec_cb.h"
#include "emu/machine/cpu_exec_ed.h"
#include "emu/machine/cpu_exec_index.h"
#include "emu/machine/cpu_regs.h"
#include "emu/machine/cpu_state.h"

namespace machine {
namespace cpu {

// JR and DJNZ: a taken jump adds the displacement byte to PC, a skipped one steps over it.
template <uint32_t Taken, uint32_t Skipped, CpuBus Bus>
inline void jumpRelative(CpuState& s, Bus& bus, bool taken) {
  if (taken) {
    uint8_t e = fetch8(s, bus);
    s.PC = displaced(s.PC, e);
    cpu_add_tstates(s, bus, Taken);
  } else {
    s.PC = uint16_t(s.PC + 1);
    cpu_add_tstates(s, bus, Skipped);
  }
}

// CALL nn, and CALL cc,nn when its condition holds.
template <CpuBus Bus>
inline void call(CpuState& s, Bus& bus) {
  uint16_t nn = fetch16(s, bus);
  push(s, bus, s.PC);
  s.PC = nn;
  cpu_add_tstates(s, bus, 13);
}

// The unprefixed page; Op's fields select the handler's registers at compile time.
template <unsigned Op, CpuBus Bus>
inline void exec_main(CpuState& s, Bus& bus) {
  constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
  if constexpr (x == 1) {
    if constexpr (Op == 0x76) {  // HALT: stay on the opcode until an interrupt steps past it
      s.PC = uint16_t(s.PC - 1);
    } else if constexpr (z == 6) {
      setReg<y>(s, bus.mem_read(s.hl()));
      cpu_add_tstates(s, bus, 3);
    } else if constexpr (y == 6) {
      bus.mem_write(s.hl(), reg<z>(s));
      cpu_add_tstates(s, bus, 3);
    } else {
      setReg<y>(s, reg<z>(s));
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) {
      alu_op<y>(s, bus.mem_read(s.hl()));
      cpu_add_tstates(s, bus, 3);
    } else {
      alu_op<y>(s, reg<z>(s));
    }
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 1) {  // EX AF,AF'
        uint16_t t = s.af();
        s.setAf(s.AF_alt);
        s.AF_alt = t;
      } else if constexpr (y == 2) {  // DJNZ
        s.B = uint8_t(s.B - 1);
        jumpRelative<9, 4>(s, bus, s.B != 0);
      } else if constexpr (y == 3) {  // JR e
        jumpRelative<8, 8>(s, bus, true);
      } else if constexpr (y >= 4) {  // JR cc,e
        jumpRelative<8, 3>(s, bus, condition<y - 4>(s));
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // LD rr,nn
        setPair<p>(s, fetch16(s, bus));
        cpu_add_tstates(s, bus, 6);
      } else {  // ADD HL,rr
        uint16_t a = s.hl(), v = pair<p>(s), r = uint16_t(a + v);
        alu_add16_flags(s, a, v, r);
        s.setHl(r);
        cpu_add_tstates(s, bus, 7);
      }
    } else if constexpr (z == 2) {
      if constexpr (p <= 1) {  // LD (BC),A  LD (DE),A  LD A,(BC)  LD A,(DE)
        uint16_t address = p == 0 ? s.bc() : s.de();
        if constexpr (q == 0)
          bus.mem_write(address, s.A);
        else
          s.A = bus.mem_read(address);
        cpu_add_tstates(s, bus, 3);
      } else if constexpr (p == 2) {  // LD (nn),HL  LD HL,(nn)
        uint16_t nn = fetch16(s, bus);
        if constexpr (q == 0)
          mem_write16(bus, nn, s.hl());
        else
          s.setHl(mem_read16(bus, nn));
        cpu_add_tstates(s, bus, 12);
      } else {  // LD (nn),A  LD A,(nn)
        uint16_t nn = fetch16(s, bus);
        if constexpr (q == 0)
          bus.mem_write(nn, s.A);
        else
          s.A = bus.mem_read(nn);
        cpu_add_tstates(s, bus, 9);
      }
    } else if constexpr (z == 3) {  // INC rr, DEC rr
      setPair<p>(s, uint16_t(pair<p>(s) + (q == 0 ? 1 : -1)));
      cpu_add_tstates(s, bus, 2);
    } else if constexpr (z == 4 || z == 5) {  // INC r, DEC r
      constexpr int delta = z == 4 ? 1 : -1;
      uint8_t r;
      if constexpr (y == 6) {
        uint16_t address = s.hl();
        r = uint8_t(bus.mem_read(address) + delta);
        bus.mem_write(address, r);
      } else {
        r = uint8_t(reg<y>(s) + delta);
        setReg<y>(s, r);
      }
      if constexpr (z == 4)
        alu_inc8_flags(s, r);
      else
        alu_dec8_flags(s, r);
      if constexpr (y == 6) cpu_add_tstates(s, bus, 7);
    } else if constexpr (z == 6) {  // LD r,n
      uint8_t n = fetch8(s, bus);
      if constexpr (y == 6) {
        bus.mem_write(s.hl(), n);
        cpu_add_tstates(s, bus, 6);
      } else {
        setReg<y>(s, n);
        cpu_add_tstates(s, bus, 3);
      }
    } else {
      if constexpr (y == 0) alu_rlca(s);
      if constexpr (y == 1) alu_rrca(s);
      if constexpr (y == 2) alu_rla(s);
      if constexpr (y == 3) alu_rra(s);
      if constexpr (y == 4) alu_daa(s);
      if constexpr (y == 5) {  // CPL
        s.A = uint8_t(~s.A);
        s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_PV | FLAG_C)) | FLAG_H | FLAG_N |
                      (s.A & (FLAG_Y | FLAG_X)));
      }
      if constexpr (y == 6) {  // SCF
        s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_PV)) | FLAG_C | (s.A & (FLAG_Y | FLAG_X)));
      }
      if constexpr (y == 7) {  // CCF: the old carry moves into H
        uint8_t c = s.F & FLAG_C;
        s.F = uint8_t((s.F & (FLAG_S | FLAG_Z | FLAG_PV)) | (c ? FLAG_H : FLAG_C) |
                      (s.A & (FLAG_Y | FLAG_X)));
      }
    }
  } else {                   // x == 3
    if constexpr (z == 0) {  // RET cc
      if (condition<y>(s)) {
        s.PC = pop(s, bus);
        cpu_add_tstates(s, bus, 7);
      } else {
        cpu_add_tstates(s, bus, 1);
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // POP
        uint16_t v = pop(s, bus);
        if constexpr (p == 3)
          s.setAf(v);
        else
          setPair<p>(s, v);
        cpu_add_tstates(s, bus, 6);
      } else if constexpr (p == 0) {  // RET
        s.PC = pop(s, bus);
        cpu_add_tstates(s, bus, 6);
      } else if constexpr (p == 1) {  // EXX
        uint16_t bc = s.bc(), de = s.de(), hl = s.hl();
        s.setBc(s.BC_alt);
        s.setDe(s.DE_alt);
        s.setHl(s.HL_alt);
        s.BC_alt = bc;
        s.DE_alt = de;
        s.HL_alt = hl;
      } else if constexpr (p == 2) {  // JP (HL)
        s.PC = s.hl();
      } else {  // LD SP,HL
        s.SP = s.hl();
        cpu_add_tstates(s, bus, 2);
      }
    } else if constexpr (z == 2) {  // JP cc,nn: a failed condition reads no operand
      if (condition<y>(s))
        s.PC = code_read16(bus, s.PC);
      else
        s.PC = uint16_t(s.PC + 2);
      cpu_add_tstates(s, bus, 6);
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {  // JP nn
        s.PC = code_read16(bus, s.PC);
        cpu_add_tstates(s, bus, 6);
      } else if constexpr (y == 1) {
        stepR(s);
        cpu_execute_cb(s, bus);
      } else if constexpr (y == 2) {  // OUT (n),A: the port is n alone
        bus.io_out(fetch8(s, bus), s.A);
        cpu_add_tstates(s, bus, 7);
      } else if constexpr (y == 3) {  // IN A,(n)
        s.A = bus.io_in(fetch8(s, bus));
        cpu_add_tstates(s, bus, 7);
      } else if constexpr (y == 4) {  // EX (SP),HL
        uint16_t v = mem_read16(bus, s.SP);
        mem_write16(bus, s.SP, s.hl());
        s.setHl(v);
        cpu_add_tstates(s, bus, 15);
      } else if constexpr (y == 5) {  // EX DE,HL
        uint16_t t = s.de();
        s.setDe(s.hl());
        s.setHl(t);
      } else if constexpr (y == 6) {  // DI
        s.IFF1 = s.IFF2 = 0;
      } else {  // EI
        s.IFF1 = s.IFF2 = 1;
      }
    } else if constexpr (z == 4) {  // CALL cc,nn
      if (condition<y>(s)) {
        call(s, bus);
      } else {
        s.PC = uint16_t(s.PC + 2);
        cpu_add_tstates(s, bus, 6);
      }
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {  // PUSH
        push(s, bus, p == 3 ? s.af() : pair<p>(s));
        cpu_add_tstates(s, bus, 7);
      } else if constexpr (p == 0) {  // CALL nn
        call(s, bus);
      } else if constexpr (p == 1) {
        stepR(s);
        cpu_execute_index<false>(s, bus);
      } else if constexpr (p == 2) {
        stepR(s);
        cpu_execute_ed(s, bus);
      } else {
        stepR(s);
        cpu_execute_index<true>(s, bus);
      }
    } else if constexpr (z == 6) {  // ALU A,n
      alu_op<y>(s, fetch8(s, bus));
      cpu_add_tstates(s, bus, 3);
    } else {  // RST
      push(s, bus, s.PC);
      s.PC = uint16_t(y * 8);
      cpu_add_tstates(s, bus, 7);
    }
  }
}

}  // namespace cpu

// The non-maskable response: 7 T-states, IFF2 kept.
template <CpuBus Bus>
inline void cpu_nmi(CpuState& s, Bus& bus) {
  cpu::stepR(s);
  cpu::push(s, bus, s.PC);
  s.PC = 0x0066;
  s.IFF1 = 0;
  cpu_add_tstates(s, bus, 7);
}

// The maskable response: 9 T-states in modes 0 and 1 (both RST 38h), 15 in mode 2 with FFh on
// the data bus. The request line stays as the device holds it.
template <CpuBus Bus>
inline void cpu_interrupt(CpuState& s, Bus& bus) {
  s.IFF1 = s.IFF2 = 0;
  cpu::stepR(s);
  s.SP = uint16_t(s.SP - 1);
  cpu_add_tstates(s, bus, 3);
  bus.mem_write(s.SP, uint8_t(s.PC >> 8));
  s.SP = uint16_t(s.SP - 1);
  cpu_add_tstates(s, bus, 3);
  bus.mem_write(s.SP, uint8_t(s.PC));
  if (s.IM == 0 || s.IM == 1) {
    s.PC = 0x0038;
    cpu_add_tstates(s, bus, 3);
  } else if (s.IM == 2) {
    uint16_t vector = uint16_t(s.I << 8 | 0xFF);
    s.PC = mem_read16(bus, vector);
    cpu_add_tstates(s, bus, 9);
  }
}

// Runs one instruction, then accepts at most one pending interrupt (tested with the
// instruction's first opcode byte: none after EI, and a HALT is stepped past first). Returns
// the T-states that passed, wait states and interrupt response included.
template <CpuBus Bus>
inline uint32_t cpu_execute(CpuState& s, Bus& bus) {
  const uint32_t start = uint32_t(s.tstates);
  const uint8_t op = cpu::fetch8(s, bus);
  cpu_add_tstates(s, bus, 4);
  cpu::stepR(s);
#define CPU_MAIN_BODY(n) cpu::exec_main<(n)>(s, bus)
  CPU_SWITCH256(op, CPU_MAIN_BODY)
#undef CPU_MAIN_BODY
  if (s.nmi_request && !s.nmi_taken) [[unlikely]] {
    if (op == 0x76) s.PC = uint16_t(s.PC + 1);
    cpu_nmi(s, bus);
    s.nmi_taken = 1;
  } else if (s.int_line && s.IFF1 == 1 && op != 0xFB) [[unlikely]] {
    if (op == 0x76) s.PC = uint16_t(s.PC + 1);
    cpu_interrupt(s, bus);
  }
  return uint32_t(s.tstates) - start;
}

}  // namespace machine
