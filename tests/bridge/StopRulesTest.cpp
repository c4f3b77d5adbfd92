// The bridge's pure tests: where code runs, the ready prompt, watch hits and
// the stop table's masking.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/BreakTable.h"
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

// The instructions that stay at their address while they run on, the jumps
// through a register and the calls, by their first two bytes.
TEST(StopRules, InstructionsThatRepeatInPlaceJumpThroughARegisterOrCall) {
  struct Case {
    uint8_t first, second;
    bool repeats, jumps, calls;
    const char* what;
  } cases[] = {
      {0x76, 0x00, true, false, false, "HALT"},
      {0xED, 0xB0, true, false, false, "LDIR"},
      {0xED, 0xB8, true, false, false, "LDDR"},
      {0xED, 0xB1, true, false, false, "CPIR"},
      {0xED, 0xB9, true, false, false, "CPDR"},
      {0xED, 0xB2, true, false, false, "INIR"},
      {0xED, 0xBA, true, false, false, "INDR"},
      {0xED, 0xB3, true, false, false, "OTIR"},
      {0xED, 0xBB, true, false, false, "OTDR"},
      {0xED, 0xA0, false, false, false, "LDI goes on"},
      {0xED, 0xA8, false, false, false, "LDD goes on"},
      {0xED, 0xB4, false, false, false, "an undefined ED code"},
      {0xB0, 0xED, false, false, false, "OR B"},
      {0xE9, 0x00, false, true, false, "JP (HL)"},
      {0xDD, 0xE9, false, true, false, "JP (IX)"},
      {0xFD, 0xE9, false, true, false, "JP (IY)"},
      {0xED, 0xE9, false, false, false, "an ED code"},
      {0xC3, 0xE9, false, false, false, "JP nn"},
      {0xC9, 0x00, false, false, false, "RET"},
      {0xC0, 0x00, false, false, false, "RET NZ"},
      {0xCD, 0x00, false, false, true, "CALL nn"},
      {0xC4, 0x00, false, false, true, "CALL NZ,nn"},
      {0xFC, 0x00, false, false, true, "CALL M,nn"},
      {0xC7, 0x00, false, false, true, "RST 0"},
      {0xF7, 0x02, false, false, true, "RST 30h"},
      {0xFF, 0x00, false, false, true, "RST 38h"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repeatsInPlace(c.first, c.second), c.repeats) << c.what;
    EXPECT_EQ(jumpsThroughRegister(c.first, c.second), c.jumps) << c.what;
    EXPECT_EQ(callsARoutine(c.first), c.calls) << c.what;
  }
}
}  // namespace
}  // namespace bridge
