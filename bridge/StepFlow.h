// Where a step ends: at the next instruction of the program's own flow. The
// bridge follows every instruction the step runs; what the machine does
// meanwhile is not part of that flow:
//  - an interrupt taken after an instruction runs through to its return
//    (the interrupted address, reached again with the stack as deep as it
//    was), and the flow goes on there;
//  - an instruction that stays at its address while it runs on (a HALT
//    waiting for its interrupt, a block instruction such as LDIR repeating)
//    is one step: the step ends after it.
// Code outside user RAM (the ROM's routines) and the system's own code in
// page 0 RAM are not stopped in by the bridge; the step goes on through them
// to the next instruction of the program's code.
//
// A step over a call (F10 on a CALL or RST line) ends at the call's return
// point, the line after it, once the call the step began with has returned
// there. The flow can come there before: a deeper copy of the same routine,
// called from the same instruction, returns there too, and a copy may jump
// there on its own way. So each time the stepped instruction runs and goes
// elsewhere than to the return point, its frame (the word it pushed and
// where) is kept, the innermost last. A return to the return point (a RET
// taking it off the stack, or a jump through a register once the innermost
// frame is off the stack or its word overwritten: a routine that took its
// return address off, stepped it past data after the call or left results
// in its place) ends the innermost frame, and the step ends when that was
// its own. It ends at once when the instruction itself goes on to the
// return point (a condition not met, a call to the very next line). A frame
// pushed at or above an older one's word means the older one never returned
// (its routine left the stack without returning): it is dropped.
//
// A routine may take its return address off as the address of data after
// the call and jump elsewhere, where the data sends it: a dispatch (a C
// switch's case table, a jump table). A jump through a register elsewhere
// than to the return point, once the innermost frame's return address is
// gone from the stack (taken off, or overwritten in its place, as by a
// parameter the routine pushes for the code it jumps to) and not put back
// elsewhere near it (the address itself, or the return point where a
// routine that stepped it past the data would put it), ends that frame
// where the jump lands, and the step ends there when it was its own; unless
// the routine made a call meanwhile, so went on elsewhere for good (a
// routine that never returns, back in the program's loop).
//
// Known gaps: a jump through a register to the return point inside a deeper
// copy that took its return address off is taken for that copy's return; a
// routine that leaves in its frame the very address its call pushed and
// jumps back is not; a recursion that takes more of its caller's words off
// the stack than it pushes for its own call looks like a new call after one
// that never returned; a routine that stores its return address in memory,
// or puts it back on the stack stepped only partly past the data after the
// call, while it jumps through a register elsewhere is taken for a
// dispatch, and one that calls another routine before its dispatch is not;
// an interrupt whose handler does not come back to the interrupted address
// ends no step.
//
// Usage: begin() when the command loop leaves with a step; before every
// instruction, while active(), reached() says whether the step may end at
// it (the bridge then stops there when it runs from user RAM). end() at
// every stop.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace bridge {

class StepFlow {
 public:
  // What the step follows of the processor, before an instruction.
  struct Cpu {
    uint16_t pc = 0;
    uint16_t sp = 0;
    bool iff1 = false;  // maskable interrupts enabled
    // The instruction is JP (HL), JP (IX) or JP (IY).
    bool jumpsThroughRegister = false;
    // The instruction is a CALL or an RST.
    bool callsARoutine = false;
  };

  // A step from the stopped instruction at cpu.pc. repeats: that
  // instruction stays at its address while it runs on. returnPoint: a step
  // over the call there, which ends at this address; none: the step ends at
  // the next instruction.
  void begin(const Cpu& cpu, bool repeats, std::optional<uint16_t> returnPoint = std::nullopt);
  void end() { mode_ = Mode::Off; }
  bool active() const { return mode_ != Mode::Off; }
  // The instruction the step began on.
  uint16_t startPc() const { return start_.pc; }

  // Before each instruction while active: true when the step may end here.
  // ram: the 64 KB RAM, where the stack's words are.
  bool reached(const Cpu& cpu, const uint8_t* ram);

 private:
  enum class Mode { Off, Flow, AwaitReturn };
  // A call from the stepped instruction: where it pushed its return
  // address, and the address.
  struct Frame {
    uint16_t slot = 0, word = 0;
    bool calledOn = false;  // its routine made a call with the address off the stack
  };
  // The last instruction ran, then an interrupt was accepted: interrupts
  // were enabled and are off now, and the processor did not simply go on
  // after a one-byte DI.
  bool interruptTaken(const Cpu& cpu) const;
  // The program's flow went on from last_ to cpu: whether the step ends at cpu.
  bool endsAt(const Cpu& cpu, const uint8_t* ram);
  bool callReturnedAt(const Cpu& cpu, const uint8_t* ram);
  // The frame's return address is off the stack at sp: SP above its word or
  // the word overwritten, and the address not put back elsewhere near it.
  bool offTheStack(const Frame& frame, uint16_t sp, const uint8_t* ram) const;
  // cpu is where a dispatch from the innermost call landed: whether the
  // step ends there.
  bool dispatchedAt(const Cpu& cpu, const uint8_t* ram);
  // How far above the step's starting SP a routine may put its return
  // address back after taking its caller's arguments off.
  static constexpr int kMovedFrameReach = 32;
  // How far below the step's starting SP an address is (less than 0: above).
  int depth(uint16_t address) const { return int16_t(uint16_t(start_.sp - address)); }

  Mode mode_ = Mode::Off;
  Cpu start_, last_;
  bool repeating_ = false;               // the instruction the step began on still runs in place
  std::optional<uint16_t> returnPoint_;  // a step over a call that has not returned yet
  std::vector<Frame> frames_;            // the calls under way, the innermost last
  uint16_t interruptedPc_ = 0, interruptedSp_ = 0;
};

}  // namespace bridge
