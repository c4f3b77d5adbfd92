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
  // A routine that calls on with its return address off the stack went
  // elsewhere for good (it never returns): whatever jumps through a register
  // further on is not its dispatch.
  if (!frames_.empty() && last_.callsARoutine && cpu.sp == uint16_t(last_.sp - 2) &&
      offTheStack(frames_.back(), last_.sp, ram))
    frames_.back().calledOn = true;
  if (cpu.pc != *returnPoint_) return dispatchedAt(cpu, ram);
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

bool StepFlow::offTheStack(const Frame& frame, uint16_t sp, const uint8_t* ram) const {
  // Gone from where the call put it: taken off (SP above its word), or
  // overwritten there (a parameter for the handler pushed in its place).
  if (depth(sp) >= depth(frame.slot) && stackWord(ram, frame.slot) == frame.word) return false;
  // The address may have been put back elsewhere: under what the routine
  // pushed, or higher (the caller's arguments taken off), up to an older
  // copy's frame or a few words above the step's starting SP. Only the
  // address itself counts, or that address stepped on past data after the
  // call to the return point; a word that merely points into the data (a
  // local holding an address inside a case table) is not it.
  const int top =
      frames_.size() > 1 ? depth(frames_[frames_.size() - 2].slot) + 2 : -kMovedFrameReach;
  for (uint16_t at = sp; depth(at) >= top; at = uint16_t(at + 2)) {
    const uint16_t word = stackWord(ram, at);
    if (word == frame.word || word == *returnPoint_) return false;
  }
  return true;
}

bool StepFlow::dispatchedAt(const Cpu& cpu, const uint8_t* ram) {
  // A jump through a register elsewhere than to the return point, with the
  // innermost call's return address gone from the stack and no call made
  // since: the routine read the data after the call (a case table) through
  // it and went where the data sent it, whatever it left on the stack for
  // the code it jumps to.
  if (!last_.jumpsThroughRegister || frames_.empty() || frames_.back().calledOn ||
      !offTheStack(frames_.back(), cpu.sp, ram))
    return false;
  frames_.pop_back();
  return frames_.empty();
}

}  // namespace bridge
