// Where a single step ends: at the next instruction of the program's own
// flow. The step runs one instruction; what the machine does meanwhile is
// not part of that flow:
//  - an interrupt taken after the instruction runs through to its return
//    (the interrupted address, reached again with the stack as deep as it
//    was), and the step ends there, where the program goes on;
//  - a HALT waits for its interrupt: a step from a HALT ends after it.
// Code outside user RAM (the ROM's routines) and the system's own code in
// page 0 RAM are not stopped in by the bridge; the step goes on through them
// to the next instruction of the program's code.
//
// Usage: begin() when the command loop leaves with a step; before every
// instruction, while active(), reached() says whether the step may end at
// it (the bridge then stops there when it runs from user RAM). end() at
// every stop.
#pragma once

#include <cstdint>

namespace bridge {

class StepFlow {
 public:
  // What the step follows of the processor, before an instruction.
  struct Cpu {
    uint16_t pc = 0;
    uint16_t sp = 0;
    bool iff1 = false;  // maskable interrupts enabled
  };

  // A step from the stopped instruction at cpu.pc; halt: that instruction
  // is a HALT.
  void begin(const Cpu& cpu, bool halt);
  void end() { mode_ = Mode::Off; }
  bool active() const { return mode_ != Mode::Off; }

  // Before each instruction while active: true when the step may end here.
  // ram: the 64 KB RAM, where an interrupt left its return address.
  bool reached(const Cpu& cpu, const uint8_t* ram);

 private:
  enum class Mode { Off, Next, AwaitReturn };
  // The last instruction ran, then an interrupt was accepted: interrupts
  // were enabled and are off now, and the processor did not simply go on
  // after a one-byte DI.
  bool interruptTaken(const Cpu& cpu) const;

  Mode mode_ = Mode::Off;
  Cpu last_;
  bool halted_ = false;  // the CPU still waits at the HALT the step began on
  uint16_t haltPc_ = 0;
  uint16_t returnPc_ = 0, returnSp_ = 0;
};

}  // namespace bridge
