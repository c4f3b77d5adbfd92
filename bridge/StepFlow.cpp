#include "bridge/StepFlow.h"

namespace bridge {

void StepFlow::begin(const Cpu& cpu, bool halt) {
  mode_ = Mode::Next;
  last_ = cpu;
  halted_ = halt;
  haltPc_ = cpu.pc;
}

bool StepFlow::interruptTaken(const Cpu& cpu) const {
  return last_.iff1 && !cpu.iff1 && cpu.pc != uint16_t(last_.pc + 1);
}

bool StepFlow::reached(const Cpu& cpu, const uint8_t* ram) {
  switch (mode_) {
    case Mode::Off:
      return false;
    case Mode::AwaitReturn:
      // The handler (and whatever it calls) runs on until it returns to the
      // interrupted address with the interrupt's frame off the stack.
      if (cpu.pc != returnPc_ || cpu.sp != returnSp_) return false;
      mode_ = Mode::Next;
      halted_ = false;
      break;
    case Mode::Next:
      if (interruptTaken(cpu)) {
        // The response pushed the address where the program goes on.
        returnPc_ = uint16_t(ram[cpu.sp] | ram[uint16_t(cpu.sp + 1)] << 8);
        returnSp_ = uint16_t(cpu.sp + 2);
        mode_ = Mode::AwaitReturn;
        return false;
      }
      if (halted_ && cpu.pc == haltPc_) {
        last_ = cpu;
        return false;
      }
      halted_ = false;
      break;
  }
  last_ = cpu;
  return true;
}

}  // namespace bridge
