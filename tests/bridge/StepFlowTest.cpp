// Where a step ends, instruction by instruction: a step to the next
// instruction of the program's flow, and a step over a call to its return
// point.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bridge/StepFlow.h"

namespace bridge {
namespace {

// Each row is the processor before an instruction and whether the step may
// end there. An interrupt taken after the stepped instruction runs to its
// return (the handler's own stack and a return elsewhere do not end it); a
// HALT waits for its interrupt and a block instruction repeats (an
// interrupt in between returns to it); a DI simply goes on.
TEST(StepFlow, AStepEndsOnTheNextInstructionOfTheProgramsFlow) {
  struct Row {
    uint16_t pc, sp;
    bool iff1, ends;
  };
  struct Case {
    const char* what;
    StepFlow::Cpu from;
    bool repeats;
    std::vector<Row> rows;
  };
  std::vector<uint8_t> ram(0x10000, 0);
  // The interrupt's frame: return address 4006h at FFEEh.
  ram[0xFFEE] = 0x06, ram[0xFFEF] = 0x40;
  // One taken while the step runs through the ROM: it returns to C106h.
  ram[0xFFEC] = 0x06, ram[0xFFED] = 0xC1;
  const Case cases[] = {
      {"plain", {0x4000, 0xFFF0, true}, false, {{0x4001, 0xFFF0, true, true}}},
      {"di", {0x4000, 0xFFF0, true}, false, {{0x4001, 0xFFF0, false, true}}},
      {"call", {0x4000, 0xFFF0, true}, false, {{0x5000, 0xFFEE, true, true}}},
      {"interrupt after the instruction",
       {0x4003, 0xFFF0, true},
       false,
       {{0x0038, 0xFFEE, false, false},
        {0x0070, 0x0D80, false, false},  // the handler's own stack
        {0x4006, 0x0D7E, false, false},  // the interrupted address, another depth
        {0x0080, 0x0D80, true, false},   // EI in the handler
        {0x4006, 0xFFF0, true, true}}},  // back: the step ends where the program goes on
      {"interrupt in mode 2",
       {0x4003, 0xFFF0, true},
       false,
       {{0x6000, 0xFFEE, false, false}, {0x4006, 0xFFF0, true, true}}},
      {"halt",
       {0x4005, 0xFFF0, true},
       true,
       {{0x4005, 0xFFF0, true, false},
        {0x4005, 0xFFF0, true, false},
        {0x0038, 0xFFEE, false, false},
        {0x4006, 0xFFF0, true, true}}},
      {"a block instruction repeats, an interrupt in between returns to it",
       {0x4006, 0xFFF0, true},
       true,
       {{0x4006, 0xFFF0, true, false},
        {0x0038, 0xFFEE, false, false},
        {0x4006, 0xFFF0, true, false},
        {0x4006, 0xFFF0, true, false},
        {0x4008, 0xFFF0, true, true}}},
      {"a jump to itself ends at once",
       {0x4005, 0xFFF0, true},
       false,
       {{0x4005, 0xFFF0, true, true}}},
      {"through the ROM",
       {0x4000, 0xFFF0, true},
       false,
       {{0xC100, 0xFFEE, true, true},  // the bridge goes on outside user RAM
        {0xC103, 0xFFEE, true, true},
        {0x0038, 0xFFEC, false, false},  // an interrupt: its frame is at FFECh
        {0x4006, 0xFFEE, true, false},   // another address
        {0xC106, 0xFFEE, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepFlow step;
    EXPECT_FALSE(step.active());
    step.begin(c.from, c.repeats);
    EXPECT_TRUE(step.active());
    EXPECT_EQ(step.startPc(), c.from.pc);
    int row = 0;
    for (const Row& r : c.rows) {
      EXPECT_EQ(step.reached({r.pc, r.sp, r.iff1}, ram.data()), r.ends) << "row " << row;
      ++row;
    }
    step.end();
    EXPECT_FALSE(step.active());
  }
}

// A step over the call at 5003h, a routine at 5000h that may call itself
// from there, the line after the call at 5006h. Each instruction is shown to
// the step at its address (whether the step ends before it), then it acts on
// the stack in RAM.
class StepOver {
 public:
  static constexpr uint16_t kRoutine = 0x5000, kCall = 0x5003, kAfter = 0x5006;

  // The step begins at the call with SP at sp.
  explicit StepOver(uint16_t sp, uint16_t returnPoint = kAfter) : ram_(0x10000, 0) {
    cpu_ = {kCall, sp, true};
    step_.begin(cpu_, false, returnPoint);
  }
  // The stepped call runs (its boundary is the step's start): into the routine.
  void callFromStart() { pushWord(uint16_t(kCall + 3)); }

  // One instruction at pc.
  bool run(uint16_t pc) { return show(pc); }
  bool push(uint16_t pc, uint16_t word) {
    const bool ends = show(pc);
    pushWord(word);
    return ends;
  }
  // A POP, or a RET: the next instruction shown is the word's address.
  bool pop(uint16_t pc) {
    const bool ends = show(pc);
    cpu_.sp = uint16_t(cpu_.sp + 2);
    return ends;
  }
  bool call(uint16_t pc) {
    const bool ends = show(pc, false, true);
    pushWord(uint16_t(pc + 3));
    return ends;
  }
  bool jumpThroughRegister(uint16_t pc) { return show(pc, true); }
  // A word the program keeps in memory (a caller's local above the stack).
  void poke(uint16_t address, uint16_t word) {
    ram_[address] = uint8_t(word);
    ram_[uint16_t(address + 1)] = uint8_t(word >> 8);
  }
  // An interrupt is taken before the instruction at pc; its handler returns.
  bool interrupt(uint16_t pc) {
    pushWord(pc);
    cpu_.iff1 = false;
    bool ends = show(0x0038);
    cpu_.sp = uint16_t(cpu_.sp + 2);
    cpu_.iff1 = true;
    return ends;
  }

  uint16_t sp() const { return cpu_.sp; }

 private:
  bool show(uint16_t pc, bool jumpsThroughRegister = false, bool callsARoutine = false) {
    cpu_.pc = pc;
    cpu_.jumpsThroughRegister = jumpsThroughRegister;
    cpu_.callsARoutine = callsARoutine;
    return step_.reached(cpu_, ram_.data());
  }
  void pushWord(uint16_t word) {
    cpu_.sp = uint16_t(cpu_.sp - 2);
    ram_[cpu_.sp] = uint8_t(word);
    ram_[uint16_t(cpu_.sp + 1)] = uint8_t(word >> 8);
  }

  std::vector<uint8_t> ram_;
  StepFlow::Cpu cpu_;
  StepFlow step_;
};

constexpr uint16_t kRoutine = StepOver::kRoutine, kCall = StepOver::kCall,
                   kAfter = StepOver::kAfter;

TEST(StepFlow, AStepOverACallEndsAtItsReturn) {
  for (const uint16_t sp : {0xFFE0, 0x0000, 0x0001}) {
    SCOPED_TRACE("SP " + std::to_string(sp));  // also with its return address at FFFEh, FFFFh
    StepOver f(sp);
    f.callFromStart();
    EXPECT_FALSE(f.run(kRoutine));
    EXPECT_FALSE(f.pop(0x5001));  // RET
    EXPECT_TRUE(f.run(kAfter));
    EXPECT_EQ(f.sp(), sp);
  }
  // Interrupts right after the call and right after its return run through.
  StepOver f(0xFFE0);
  f.callFromStart();
  EXPECT_FALSE(f.interrupt(kRoutine));
  EXPECT_FALSE(f.run(kRoutine));
  EXPECT_FALSE(f.pop(0x5001));
  EXPECT_FALSE(f.interrupt(kAfter));
  EXPECT_TRUE(f.run(kAfter));
}

// The call itself goes on to the next line: a condition not met, or a call
// to the very next line (which reads the program's own address): the step
// ends there at once.
TEST(StepFlow, AStepOverACallThatGoesOnToTheNextLineEndsThereAtOnce) {
  StepOver notTaken(0xFFE0);
  EXPECT_TRUE(notTaken.run(kAfter));
  StepOver toTheNextLine(0xFFE0);
  toTheNextLine.callFromStart();
  EXPECT_TRUE(toTheNextLine.run(kAfter));
  EXPECT_EQ(toTheNextLine.sp(), 0xFFDE);
}

// A routine that takes its return address off and jumps back through a
// register: with results left in its place (one to three words), or past
// data after the call (the return point further on).
TEST(StepFlow, AStepOverARoutineThatJumpsBackThroughARegisterEndsThere) {
  for (int words = 0; words <= 3; ++words) {
    SCOPED_TRACE(std::to_string(words) + " words left");
    StepOver f(0xFFE0);
    f.callFromStart();
    EXPECT_FALSE(f.pop(kRoutine));  // POP IX
    for (int w = 0; w < words; ++w)
      EXPECT_FALSE(f.push(uint16_t(0x5008 + w), uint16_t(0x1234 * (w + 1))));
    EXPECT_FALSE(f.jumpThroughRegister(0x5010));
    EXPECT_TRUE(f.run(kAfter));
    EXPECT_EQ(f.sp(), uint16_t(0xFFE0 - 2 * words));
  }
  StepOver text(0xFFE0, 0x500B);  // five bytes of text after the call
  text.callFromStart();
  EXPECT_FALSE(text.pop(kRoutine));
  EXPECT_FALSE(text.jumpThroughRegister(0x5010));
  EXPECT_TRUE(text.run(0x500B));
  // A jump there through a register with the call's frame still on the
  // stack as the call put it is the routine's own way on; its return ends
  // the step.
  StepOver live(0xFFE0);
  live.callFromStart();
  EXPECT_FALSE(live.jumpThroughRegister(kRoutine));
  EXPECT_FALSE(live.run(kAfter));
  EXPECT_FALSE(live.pop(0x5008));  // back in the routine: its RET
  EXPECT_TRUE(live.run(kAfter));
}

// A recursion through the stepped call: the deeper copies' returns to the
// line after it run on, as does a jump there inside a copy; the step ends at
// the return of its own call, at the top of memory too.
TEST(StepFlow, AStepOverARecursiveCallEndsAtTheReturnOfItsOwnCall) {
  for (const uint16_t sp : {0xFFE0, 0x0000, 0x0002}) {
    SCOPED_TRACE("SP " + std::to_string(sp));
    StepOver f(sp);
    f.callFromStart();  // depth 2
    EXPECT_FALSE(f.push(kRoutine, 0x1111));
    EXPECT_FALSE(f.call(kCall));  // depth 3
    EXPECT_FALSE(f.push(kRoutine, 0x2222));
    EXPECT_FALSE(f.call(kCall));    // depth 4
    EXPECT_FALSE(f.pop(kRoutine));  // which returns at once
    EXPECT_FALSE(f.run(kAfter));    // in depth 3, which jumps back there
    EXPECT_FALSE(f.pop(kAfter));    // and takes its saved word
    EXPECT_FALSE(f.pop(0x5008));    // RET to depth 2
    EXPECT_FALSE(f.pop(kAfter));
    EXPECT_FALSE(f.pop(0x5008));  // RET to depth 1
    EXPECT_TRUE(f.run(kAfter));
    EXPECT_EQ(f.sp(), sp);
  }
}

// Routines that take their caller's arguments off and put their return
// address back higher, and call themselves: one with a word of result left
// in the argument's place, one with two arguments whose last copy jumps to
// the line after the call on its way out. The frames' words are overwritten
// and the stack comes back higher than each call's word.
TEST(StepFlow, AStepOverARecursionThatMovesItsFramesEndsInItsOwnCopy) {
  // down(3) called at depth 1 with SP FFE0 (its argument at FFE0).
  {
    StepOver f(0xFFE0);
    f.callFromStart();                     // depth 2: return address at FFDE
    EXPECT_FALSE(f.pop(kRoutine));         // POP HL
    EXPECT_FALSE(f.pop(0x5001));           // POP DE: the argument
    EXPECT_FALSE(f.push(0x5002, kAfter));  // PUSH HL: the return address at FFE0
    EXPECT_FALSE(f.push(0x5008, 0x0001));  // the deeper copy's argument at FFDE
    EXPECT_FALSE(f.call(kCall));           // depth 3: return address at FFDC
    EXPECT_FALSE(f.pop(kRoutine));
    EXPECT_FALSE(f.pop(0x5001));
    EXPECT_FALSE(f.push(0x5002, kAfter));  // at FFDE
    EXPECT_FALSE(f.pop(0x500C));           // the bottom: POP HL
    EXPECT_FALSE(f.push(0x500D, 0x0001));  // its result at FFDE
    EXPECT_FALSE(f.push(0x500E, kAfter));  // at FFDC
    EXPECT_FALSE(f.pop(0x500F));           // RET to depth 2, SP FFDE
    EXPECT_FALSE(f.pop(kAfter));           // POP DE: the result
    EXPECT_FALSE(f.pop(0x500C));           // POP HL from FFE0
    EXPECT_FALSE(f.push(0x500D, 0x0002));  // its result at FFE0
    EXPECT_FALSE(f.push(0x500E, kAfter));  // at FFDE
    EXPECT_FALSE(f.pop(0x500F));           // RET to depth 1
    EXPECT_TRUE(f.run(kAfter));
    EXPECT_EQ(f.sp(), 0xFFE0);
  }
  // down2(2, x) called at depth 1 with SP FFE0 (its arguments at FFE0, FFE2).
  {
    StepOver f(0xFFE0);
    f.callFromStart();              // depth 2: return address at FFDE
    EXPECT_FALSE(f.pop(kRoutine));  // POP HL, POP DE, POP BC
    EXPECT_FALSE(f.pop(0x5001));
    EXPECT_FALSE(f.pop(0x5002));
    EXPECT_FALSE(f.push(0x5008, kAfter));  // PUSH HL: the return address at FFE2
    EXPECT_FALSE(f.push(0x5009, 0x0007));  // the deeper copy's two arguments
    EXPECT_FALSE(f.push(0x500A, 0x0001));
    EXPECT_FALSE(f.call(kCall));  // depth 3: return address at FFDC
    EXPECT_FALSE(f.pop(kRoutine));
    EXPECT_FALSE(f.pop(0x5001));
    EXPECT_FALSE(f.pop(0x5002));
    EXPECT_FALSE(f.push(0x5008, kAfter));  // at FFE0
    EXPECT_FALSE(f.run(0x500B));           // JR Z to the line after the call
    EXPECT_FALSE(f.run(kAfter));           // INC C there, in depth 3
    EXPECT_FALSE(f.pop(0x5007));           // RET to depth 2, SP FFE2
    EXPECT_FALSE(f.run(kAfter));
    EXPECT_FALSE(f.pop(0x5007));  // RET to depth 1
    EXPECT_TRUE(f.run(kAfter));
    EXPECT_EQ(f.sp(), 0xFFE4);
  }
}

// A routine that never returns (it takes its return address off and jumps
// back to the main loop) leaves its frame: the next call from the same line
// at the same depth ends the step at its return. What the loop calls on the
// way, with a jump through a register past text after its call, is no
// dispatch of that routine's.
TEST(StepFlow, AStepOverACallThatNeverReturnsEndsAtTheNextCallsReturn) {
  StepOver f(0xFFE0);
  f.callFromStart();
  EXPECT_FALSE(f.pop(kRoutine));  // POP HL
  EXPECT_FALSE(f.run(0x5001));    // JP to the main loop
  EXPECT_FALSE(f.call(0x4000));   // a routine that reads the text after its call
  EXPECT_FALSE(f.pop(0x7000));
  EXPECT_FALSE(f.jumpThroughRegister(0x7008));
  EXPECT_FALSE(f.run(0x4008));
  EXPECT_FALSE(f.call(kCall));  // the same call, the same depth: it returns
  EXPECT_FALSE(f.run(kRoutine));
  EXPECT_FALSE(f.pop(0x5008));
  EXPECT_TRUE(f.run(kAfter));
  EXPECT_EQ(f.sp(), 0xFFE0);
}

// Routines that take their return address off as the address of a table
// after the call and jump through a register where it sends them (a C
// switch's dispatch): the step ends where the jump lands, in the same pass,
// also when the routine leaves a parameter for the code it jumps to where
// the return address was, and when a local of the caller just above the
// stack points into the table. A routine that put its return address back
// higher or under a parameter first (and calls a dispatch of its own or
// jumps on through a register), a deeper copy's dispatch and a jump through
// a register with the frame still on the stack go on to the return.
TEST(StepFlow, AStepOverADispatchEndsWhereItsJumpLands) {
  constexpr uint16_t kDispatch = 0x6000, kCase = 0x4800, kTableEnd = 0x5011;
  struct Case {
    const char* what;
    uint16_t returnPoint;
    std::function<void(StepOver&)> before;  // from the call to the last jump
    uint16_t lands, sp;                     // where the step ends, with SP
  };
  const auto dispatch = [&](StepOver& f) {
    EXPECT_FALSE(f.run(kDispatch));                         // EX DE,HL
    EXPECT_FALSE(f.pop(uint16_t(kDispatch + 1)));           // POP HL: the table
    EXPECT_FALSE(f.run(uint16_t(kDispatch + 2)));           // the table's walk
    EXPECT_FALSE(f.jumpThroughRegister(kDispatch + 0x10));  // JP (HL)
  };
  const Case cases[] = {
      {"a case chosen", kTableEnd, [&](StepOver& f) { dispatch(f); }, kCase, 0xFFE0},
      {"nothing matches: after the table", kTableEnd, [&](StepOver& f) { dispatch(f); }, kTableEnd,
       0xFFE0},
      {"into a table of jumps after the call, past its first", kAfter,
       [&](StepOver& f) { dispatch(f); }, uint16_t(kAfter + 2), 0xFFE0},
      {"the routine takes an argument off too", kTableEnd,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kDispatch));
         EXPECT_FALSE(f.pop(uint16_t(kDispatch + 1)));
         EXPECT_FALSE(f.jumpThroughRegister(kDispatch + 0x10));
       },
       kCase, 0xFFE2},
      {"the return address put back higher, then a dispatch inside", kAfter,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kRoutine));         // POP HL: the return address
         EXPECT_FALSE(f.pop(0x5001));           // POP DE: the argument
         EXPECT_FALSE(f.push(0x5002, kAfter));  // PUSH HL: at FFE0
         EXPECT_FALSE(f.call(0x5008));          // its own dispatch's call
         EXPECT_FALSE(f.pop(kDispatch));        // takes its table
         EXPECT_FALSE(f.jumpThroughRegister(kDispatch + 0x10));
         EXPECT_FALSE(f.run(0x500E));  // the case, in the routine
         EXPECT_FALSE(f.pop(0x500F));  // RET
       },
       kAfter, 0xFFE2},
      {"the return address put back higher, then a jump through a register on", kAfter,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kRoutine));
         EXPECT_FALSE(f.pop(0x5001));
         EXPECT_FALSE(f.push(0x5002, kAfter));
         EXPECT_FALSE(f.jumpThroughRegister(0x500A));  // to the routine HL points at
         EXPECT_FALSE(f.run(kCase));
         EXPECT_FALSE(f.pop(uint16_t(kCase + 1)));  // its RET
       },
       kAfter, 0xFFE2},
      {"a deeper copy's dispatch", kAfter,
       [&](StepOver& f) {
         EXPECT_FALSE(f.push(kRoutine, 0x1111));
         EXPECT_FALSE(f.call(kCall));  // depth 3 takes its return address off
         EXPECT_FALSE(f.pop(kRoutine));
         EXPECT_FALSE(f.jumpThroughRegister(0x5010));
         EXPECT_FALSE(f.run(kCase));  // its case, then back in depth 2
         EXPECT_FALSE(f.pop(kCase));
         EXPECT_FALSE(f.pop(uint16_t(kCase + 1)));  // RET
       },
       kAfter, 0xFFE0},
      {"a parameter for the handler pushed where the return address was", kTableEnd,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kDispatch));                         // POP HL: the table
         EXPECT_FALSE(f.push(uint16_t(kDispatch + 1), 0x0007));  // PUSH DE: the parameter
         EXPECT_FALSE(f.run(uint16_t(kDispatch + 2)));           // the entry's address
         EXPECT_FALSE(f.jumpThroughRegister(kDispatch + 0x10));
       },
       kCase, 0xFFDE},
      {"two parameters pushed, nothing matches: after the table", kTableEnd,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kDispatch));
         EXPECT_FALSE(f.push(uint16_t(kDispatch + 1), 0x0007));
         EXPECT_FALSE(f.push(uint16_t(kDispatch + 2), 0x0008));
         EXPECT_FALSE(f.jumpThroughRegister(kDispatch + 0x10));
       },
       kTableEnd, 0xFFDC},
      {"a local above the stack points into the table", kTableEnd,
       [&](StepOver& f) {
         f.poke(0xFFE0, uint16_t(kAfter + 4));  // the caller's locals from SP up
         f.poke(0xFFE2, uint16_t(kAfter + 8));
         dispatch(f);
       },
       kCase, 0xFFE0},
      {"the return address put back under a parameter, then a jump on through a register", kAfter,
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kRoutine));                // POP HL: the return address
         EXPECT_FALSE(f.push(0x5001, 0x0007));         // PUSH DE: a parameter
         EXPECT_FALSE(f.push(0x5002, kAfter));         // PUSH HL: under it
         EXPECT_FALSE(f.jumpThroughRegister(0x500A));  // to the routine IX points at
         EXPECT_FALSE(f.run(kCase));
         EXPECT_FALSE(f.pop(uint16_t(kCase + 1)));  // its RET
       },
       kAfter, 0xFFDE},
      {"stepped past text after the call, put back higher, then a jump on through a register",
       uint16_t(kAfter + 5),
       [&](StepOver& f) {
         EXPECT_FALSE(f.pop(kRoutine));                       // POP HL: the text
         EXPECT_FALSE(f.pop(0x5001));                         // POP DE: the argument
         EXPECT_FALSE(f.push(0x5002, uint16_t(kAfter + 5)));  // past the text, higher
         EXPECT_FALSE(f.jumpThroughRegister(0x500A));         // on to another routine
         EXPECT_FALSE(f.run(kCase));
         EXPECT_FALSE(f.pop(uint16_t(kCase + 1)));  // its RET
       },
       uint16_t(kAfter + 5), 0xFFE2},
      {"a jump through a register with the frame on the stack", kAfter,
       [&](StepOver& f) {
         EXPECT_FALSE(f.jumpThroughRegister(kRoutine));
         EXPECT_FALSE(f.run(kCase));
         EXPECT_FALSE(f.pop(uint16_t(kCase + 1)));  // RET
       },
       kAfter, 0xFFE0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepOver f(0xFFE0, c.returnPoint);
    f.callFromStart();
    c.before(f);
    EXPECT_TRUE(f.run(c.lands));
    EXPECT_EQ(f.sp(), c.sp);
  }
}

// A step over a block instruction that a peer sent with the address after
// it: the repeats run through, and so does an interrupt taken in between.
TEST(StepFlow, AStepOverABlockInstructionEndsAfterItsLastRound) {
  std::vector<uint8_t> ram(0x10000, 0);
  StepFlow step;
  step.begin({0x4006, 0xFFF0, true}, true, 0x4008);
  EXPECT_FALSE(step.reached({0x4006, 0xFFF0, true}, ram.data()));
  ram[0xFFEE] = 0x06, ram[0xFFEF] = 0x40;
  EXPECT_FALSE(step.reached({0x0038, 0xFFEE, false}, ram.data()));
  EXPECT_FALSE(step.reached({0x4006, 0xFFF0, true}, ram.data()));
  EXPECT_TRUE(step.reached({0x4008, 0xFFF0, true}, ram.data()));
}

}  // namespace
}  // namespace bridge
