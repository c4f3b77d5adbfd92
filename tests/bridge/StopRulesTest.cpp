// The bridge's pure tests: where code runs, the ready prompt, watch hits and
// the stop table's masking.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/BreakTable.h"
#include "bridge/StepFlow.h"
#include "bridge/StopRules.h"

namespace bridge {
namespace {

TEST(StopRules, UserRamAndVideoFollowThePagingRegister) {
  struct Case {
    uint16_t pc;
    uint8_t p;
    bool user, video;
  };
  const Case cases[] = {
      {0x0100, 0x10, true, false},   // page 0 U0
      {0x0100, 0x00, false, false},  // page 0 SYS ROM
      {0x0100, 0x18, false, false},  // page 0 cartridge
      {0x4000, 0x00, true, false},   // page 1 U1
      {0x4000, 0x04, false, true},   // page 1 video (bit 2)
      {0x8000, 0x20, true, false},   // page 2 U2
      {0xBFFF, 0x00, false, true},   // page 2 video (bit 5 clear)
      {0xC000, 0x80, true, false},   // page 3 U3
      {0xC000, 0x40, false, false},  // page 3 SYS ROM
      {0xFFFF, 0xC0, false, false},  // page 3 card/EXT
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inUserRam(c.pc, c.p), c.user) << std::hex << c.pc << " P=" << int(c.p);
    EXPECT_EQ(underVideo(c.pc, c.p), c.video) << std::hex << c.pc << " P=" << int(c.p);
  }
}

TEST(StopRules, WriteKindAndReadyPrompt) {
  EXPECT_EQ(writeMemoryKind(0x00), 1);  // video at 8000h
  EXPECT_EQ(writeMemoryKind(0x24), 1);  // video at 4000h
  EXPECT_EQ(writeMemoryKind(0x20), 0);
  EXPECT_EQ(readyAddress(5), 0xCFF2);
  for (int model : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(readyAddress(model), 0xDAD3);
  EXPECT_TRUE(atReadyPrompt(0xDAD3, 0x70, 0xDAD3));   // P bits 6-7 = 01: SYS ROM in page 3
  EXPECT_FALSE(atReadyPrompt(0xDAD3, 0xB0, 0xDAD3));  // RAM in page 3
  EXPECT_FALSE(atReadyPrompt(0xCFF2, 0x70, 0xDAD3));
}

TEST(StopRules, WatchHits) {
  std::vector<uint8_t> ram(0x10000, 0);
  ram[0x8000] = 0x34;
  auto watch = [](uint16_t address, uint8_t flags, uint8_t kind, uint8_t relation,
                  uint16_t reference) {
    WatchPointEntry e;
    e.address = address, e.flags = flags, e.memoryKind = kind, e.relation = relation;
    e.reference = reference;
    return e;
  };
  struct Case {
    const char* what;
    WatchPointEntry entry;
    uint16_t address;
    uint8_t value;
    uint8_t kind;
    uint16_t hit;
  };
  const Case cases[] = {
      {"word high byte joins the low byte: 1234h", watch(0x8000, 1, 0, 2, 0x1234), 0x8001, 0x12, 0,
       0x8000},
      {"word high byte, other value", watch(0x8000, 1, 0, 2, 0x1235), 0x8001, 0x12, 0, 0},
      {"word low byte compares the byte alone", watch(0x8000, 1, 0, 2, 0x0034), 0x8000, 0x34, 0,
       0x8000},
      {"byte watch ignores the next address", watch(0x8000, 0, 0, 1, 0), 0x8001, 0x12, 0, 0},
      {"any write", watch(0x4000, 0, 0, 1, 0), 0x4000, 0, 0, 0x4000},
      {"less", watch(0x4000, 0, 0, 3, 5), 0x4000, 4, 0, 0x4000},
      {"not less", watch(0x4000, 0, 0, 3, 5), 0x4000, 5, 0, 0},
      {"less or equal", watch(0x4000, 0, 0, 4, 5), 0x4000, 5, 0, 0x4000},
      {"greater", watch(0x4000, 0, 0, 5, 5), 0x4000, 6, 0, 0x4000},
      {"greater or equal", watch(0x4000, 0, 0, 6, 5), 0x4000, 4, 0, 0},
      {"range inside", watch(0x5000, 0, 0, 7, 0x50FF), 0x5080, 0, 0, 0x5000},
      {"range past its end", watch(0x5000, 0, 0, 7, 0x50FF), 0x5100, 0, 0, 0},
      {"other memory kind is skipped", watch(0x8000, 0, 1, 1, 0), 0x8000, 0, 0, 0},
      {"watch at 0000h reports no address", watch(0x0000, 0, 0, 1, 0), 0x0000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const WatchPointEntry list[] = {c.entry};
    EXPECT_EQ(watchHit(list, c.address, c.value, c.kind, ram.data(), 0x10000), c.hit) << c.what;
  }
  // The first entry that hits wins.
  const WatchPointEntry two[] = {watch(0x4000, 0, 0, 2, 9), watch(0x3FF0, 0, 0, 7, 0x4010),
                                 watch(0x4000, 0, 0, 1, 0)};
  EXPECT_EQ(watchHit(two, 0x4000, 1, 0, ram.data(), 0x10000), 0x3FF0);
}

// At the stop after a stepped-over call: is a deeper copy returning there?
// The call was made with SP at startSp and put 4006h in the slot below it.
TEST(StopRules, ADeeperCallReturnsWhileTheCallsOwnFrameIsOnTheStack) {
  struct Case {
    uint16_t startSp, sp, slotHolds;
    bool deeper;
    const char* what;
  } cases[] = {
      {0xFFE0, 0xFFE0, 0x4006, false, "its own plain return"},
      {0xFFE0, 0xFFDE, 0x1234, false, "one word of results over the slot"},
      {0xFFE0, 0xFFDA, 0x1234, false, "three words of results"},
      {0xFFE0, 0xFFDE, 0x4006, true, "a deeper copy returned, its caller's frame on top"},
      {0xFFE0, 0xFFC0, 0x4006, true, "a deeper copy further down"},
      {0xFFE0, 0xFFE4, 0x4006, false, "a return that took more off the stack"},
      {0x0000, 0x0000, 0x4006, false, "the stack at the top of memory: its own return"},
      {0x0000, 0xFFFE, 0x4006, true, "the stack at the top of memory: a deeper copy"},
      {0x0000, 0xFFFC, 0x1234, false, "the stack at the top of memory: results left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> ram(0x10000, 0);
    const uint16_t slot = uint16_t(c.startSp - 2);
    ram[slot] = uint8_t(c.slotHolds), ram[uint16_t(slot + 1)] = uint8_t(c.slotHolds >> 8);
    EXPECT_EQ(deeperCallReturning(c.sp, c.startSp, 0x4006, ram.data()), c.deeper);
  }
}

TEST(BreakTable, IndexesAreMaskedAndAStopEndsEveryTemporaryStop) {
  BreakTable t;
  t.set(0x12345, BreakTable::USER);  // beyond 16 bits: lands on 2345h
  EXPECT_EQ(t.at(0x2345), BreakTable::USER);
  t.set(0x2345, BreakTable::TEMPORARY);
  t.set(0x4003, BreakTable::TEMPORARY);  // another one, not the one reached
  t.endTemporaryStops();
  EXPECT_EQ(t.at(0x2345), BreakTable::USER);
  EXPECT_EQ(t.at(0x4003), 0u);
  t.set(0x100, BreakTable::TEMPORARY);
  t.clear(false);  // only the user bits go
  EXPECT_EQ(t.at(0x2345), 0u);
  EXPECT_EQ(t.at(0x100), BreakTable::TEMPORARY);
  t.toggle(0xFFFF, BreakTable::USER);
  EXPECT_EQ(t.at(0xFFFF), BreakTable::USER);
  t.clear(true);
  EXPECT_EQ(t.at(0x100), 0u);
  EXPECT_EQ(t.at(0xFFFF), 0u);
}

// Where a step ends, instruction by instruction: each row is the processor
// before an instruction and whether the step may end there. An interrupt
// taken after the stepped instruction runs to its return (the handler's own
// stack and a return elsewhere do not end it); a HALT waits for its
// interrupt; a DI simply goes on.
TEST(StepFlow, AStepEndsOnTheNextInstructionOfTheProgramsFlow) {
  struct Row {
    uint16_t pc, sp;
    bool iff1, ends;
  };
  struct Case {
    const char* what;
    StepFlow::Cpu from;
    bool halt;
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
    step.begin(c.from, c.halt);
    EXPECT_TRUE(step.active());
    int row = 0;
    for (const Row& r : c.rows) {
      EXPECT_EQ(step.reached({r.pc, r.sp, r.iff1}, ram.data()), r.ends) << "row " << row;
      ++row;
    }
    step.end();
    EXPECT_FALSE(step.active());
  }
}
}  // namespace
}  // namespace bridge
