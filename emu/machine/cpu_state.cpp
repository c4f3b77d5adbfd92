#include "emu/machine/cpu_state.h"

namespace machine {

void cpu_reset(CpuState& s) {
  s.setAf(0xFFFF);
  s.SP = 0xFFFF;
  s.PC = 0;
  s.I = 0;
  s.R = 0;
  s.IFF1 = s.IFF2 = 0;
  s.IM = 0;
  s.int_line = 0;
  s.nmi_request = 0;
  s.nmi_taken = 0;
}

void cpu_break_toggle(CpuState& s, uint16_t address) {
  if (address == s.break_address) {
    s.break_enabled = s.break_enabled ? 0 : 1;
  } else {
    s.break_address = address;
    s.break_enabled = 1;
  }
}

int cpu_break_check(CpuState& s) {
  if (s.break_enabled && !s.break_hit && s.PC == s.break_address) {
    s.break_hit = 1;
    return 1;
  }
  return 0;
}

int cpu_break_at_pc(const CpuState& s) { return s.PC == s.break_address ? 1 : 0; }

}  // namespace machine
