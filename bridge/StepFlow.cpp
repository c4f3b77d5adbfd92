#include "bridge/StepFlow.h"

namespace bridge {

namespace {

uint16_t stackWord(const uint8_t* ram, uint16_t address) {
  return uint16_t(ram[address] | ram[uint16_t(address + 1)] << 8);
}

}  // namespace

void StepFlow::begin(const Cpu& cpu, bool repeats, std::optional<uint16_t> returnPoint) {
  mode_ = Mode::Flow;
  start_ = last_ = cpu;
  repeating_ = repeats;
  returnPoint_ = returnPoint;
  frames_.clear();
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
      if (cpu.pc != interruptedPc_ || cpu.sp != interruptedSp_) return false;
      mode_ = Mode::Flow;
      break;
    case Mode::Flow:
      if (interruptTaken(cpu)) {
        // The response pushed the address where the program goes on.
        interruptedPc_ = stackWord(ram, cpu.sp);
        interruptedSp_ = uint16_t(cpu.sp + 2);
        mode_ = Mode::AwaitReturn;
        return false;
      }
      break;
  }
  const bool ends = endsAt(cpu, ram);
  last_ = cpu;
  return ends;
}

bool StepFlow::endsAt(const Cpu& cpu, const uint8_t* ram) {
  if (repeating_ && cpu.pc == start_.pc) return false;
  repeating_ = false;
  if (!returnPoint_) return true;
  if (!callReturnedAt(cpu, ram)) return false;
  // From here on the step ends at the next instruction the bridge stops at.
  returnPoint_.reset();
  return true;
}

bool StepFlow::callReturnedAt(const Cpu& cpu, const uint8_t* ram) {
  if (last_.pc == start_.pc && cpu.pc != *returnPoint_) {
    // The call ran (again) and went into its routine. Frames at or below
    // its word were left without a return.
    while (!frames_.empty() && depth(frames_.back().slot) >= depth(cpu.sp)) frames_.pop_back();
    frames_.push_back({cpu.sp, stackWord(ram, cpu.sp)});
    return false;
  }
  if (cpu.pc != *returnPoint_) return false;
  // Straight from the instruction: no call under way.
  if (frames_.empty()) return true;
  // Only a return comes back from a call: a RET (or RETI, RETN) taking the
  // return point off the stack, or a jump through a register once the
  // innermost frame is off the stack or its word overwritten (the routine
  // took its return address off, stepped it past data after the call or
  // left results in its place). A jump or a fall there is a deeper copy's
  // own way on.
  const Frame inner = frames_.back();
  const bool returned = cpu.sp == uint16_t(last_.sp + 2) && stackWord(ram, last_.sp) == cpu.pc;
  const bool jumpedBack = last_.jumpsThroughRegister && (depth(cpu.sp) < depth(inner.slot) ||
                                                         stackWord(ram, inner.slot) != inner.word);
  if (!returned && !jumpedBack) return false;
  frames_.pop_back();
  return frames_.empty();
}

}  // namespace bridge
