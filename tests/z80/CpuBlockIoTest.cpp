// Block transfers, searches and block I/O, and the 8-bit port numbers of every I/O form.
#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

TEST_F(CpuTest, LdirRunsOneIterationPerCallAndSetsFlagsAtTheEnd) {
  cpu.load(0x1000, {0xED, 0xB0});
  bus.memory[0x4000] = 0x11, bus.memory[0x4001] = 0x22, bus.memory[0x4002] = 0x08;
  s.setHl(0x4000), s.setDe(0x5000), s.setBc(3);
  s.A = 0x00;
  s.F = 0xFF;
  EXPECT_EQ(cpu.step(), 21u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1000);
  EXPECT_EQ(s.F, 0xFF);  // untouched while the block goes on
  EXPECT_EQ(cpu.step(), 21u);
  EXPECT_EQ(s.F, 0xFF);
  EXPECT_EQ(cpu.step(), 16u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1002);
  EXPECT_EQ(bus.memory[0x5002], 0x08);
  EXPECT_EQ(s.hl(), 0x4003);
  EXPECT_EQ(s.de(), 0x5003);
  EXPECT_EQ(s.bc(), 0);
  // S, Z and C kept; n = A + 08h gives X; P/V clear at the end
  EXPECT_EQ(s.F, FLAG_S | FLAG_Z | FLAG_X | FLAG_C);
}

TEST_F(CpuTest, LdirWithZeroCountMovesTheWholeSpace) {
  cpu.load(0x0000, {0xED, 0xB0});
  s.setHl(0x0000), s.setDe(0x0000), s.setBc(0);
  EXPECT_EQ(cpu.stepWhileAt(0x0000, 70000), 65536);
}

TEST_F(CpuTest, LddSteppingDownwards) {
  cpu.load(0x1000, {0xED, 0xA8});
  bus.memory[0x4000] = 0x5A;
  s.setHl(0x4000), s.setDe(0x5000), s.setBc(2);
  s.A = 0x00;
  s.F = 0;
  EXPECT_EQ(cpu.step(), 16u);
  EXPECT_EQ(bus.memory[0x5000], 0x5A);
  EXPECT_EQ(s.hl(), 0x3FFF);
  EXPECT_EQ(s.de(), 0x4FFF);
  // n = 5Ah: bit 1 gives Y, bit 3 gives X; BC still 1 so P/V
  EXPECT_EQ(s.F, FLAG_Y | FLAG_X | FLAG_PV);
}

TEST_F(CpuTest, CpirSearchesInOneCall) {
  cpu.load(0x1000, {0xED, 0xB1});
  bus.memory[0x4000] = 0x01, bus.memory[0x4001] = 0x42;
  s.setHl(0x4000), s.setBc(10);
  s.A = 0x42;
  s.F = FLAG_C;
  EXPECT_EQ(cpu.step(), 4u + 21 + 21 - 9);
  EXPECT_EQ(uint16_t{s.PC}, 0x1002);
  EXPECT_EQ(s.hl(), 0x4002);
  EXPECT_EQ(s.bc(), 8);
  EXPECT_EQ(s.F, FLAG_Z | FLAG_PV | FLAG_N | FLAG_C);
}

TEST_F(TraceTest, CpdrTimeOnlyMovesForwardAndEventsSeeEachIteration) {
  static std::vector<uint64_t> seen;
  seen.clear();
  bus.dueCallback = [](FlatBus& b) {
    seen.push_back(uint64_t{b.cpu.tstates});
    b.eventDue = b.cpu.tstates + 1;
  };
  bus.eventDue = 1;
  cpu.load(0x1000, {0xED, 0xB9});  // CPDR over three bytes, no match
  s.setHl(0x4002), s.setBc(3);
  s.A = 0x77;
  s.tstates = 0;
  EXPECT_EQ(cpu.step(), 21u * 3 - 5);
  EXPECT_EQ(seen, (std::vector<uint64_t>{4, 21, 42, 58}));
  EXPECT_EQ(s.hl(), 0x3FFF);
  EXPECT_EQ(s.F & (FLAG_Z | FLAG_PV | FLAG_N), FLAG_N);
}

TEST_F(TraceTest, PortNumbersAreEightBitsWhateverTheUpperRegisterHolds) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    char kind;
    uint8_t port;
  } cases[] = {
      {"IN A,(n)", {0xDB, 0x05}, 'i', 0x05}, {"OUT (n),A", {0xD3, 0x07}, 'o', 0x07},
      {"IN A,(C)", {0xED, 0x78}, 'i', 0x09}, {"OUT (C),B", {0xED, 0x41}, 'o', 0x09},
      {"INI", {0xED, 0xA2}, 'i', 0x09},      {"OTDR", {0xED, 0xBB}, 'o', 0x09},
  };
  for (const Case& c : cases) {
    bus.log.clear();
    cpu.load(0x1000, c.code);
    s.A = 0xAB;
    s.setBc(0xCD09);
    s.setHl(0x4000);
    cpu.step();
    bool found = false;
    for (const Access& a : bus.log) {
      if (a.kind == c.kind) {
        EXPECT_EQ(a.address, c.port) << c.name;
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.name;
  }
}

TEST_F(CpuTest, InFromCKeepsBitsFiveAndThreeOfF) {
  cpu.load(0x1000, {0xED, 0x40});  // IN B,(C)
  bus.portInput[0x10] = 0x00;
  s.C = 0x10;
  s.F = FLAG_Y | FLAG_X | FLAG_C | FLAG_H | FLAG_N;
  EXPECT_EQ(cpu.step(), 12u);
  EXPECT_EQ(s.B, 0x00);
  EXPECT_EQ(s.F, FLAG_Y | FLAG_X | FLAG_C | FLAG_Z | FLAG_PV);
  cpu.load(0x1000, {0xED, 0x70});  // IN (C): flags only
  bus.portInput[0x10] = 0xA8;
  s.F = 0;
  cpu.step();
  EXPECT_EQ(s.F, FLAG_S);
}

TEST_F(CpuTest, BlockIoSetsOnlyZeroAndSubtract) {
  cpu.load(0x1000, {0xED, 0xB3});  // OTIR with B = 1
  bus.memory[0x4000] = 0x99;
  s.setBc(0x0120);
  s.setHl(0x4000);
  s.F = FLAG_S | FLAG_C;
  EXPECT_EQ(cpu.step(), 16u);
  EXPECT_EQ(bus.lastOutPort, 0x20);
  EXPECT_EQ(bus.lastOutValue, 0x99);
  EXPECT_EQ(s.F, FLAG_S | FLAG_Z | FLAG_N | FLAG_C);

  cpu.load(0x1000, {0xED, 0xB2});  // INIR with B = 0 moves 256 bytes
  bus.portInput[0x20] = 0x3C;
  s.setBc(0x0020);
  s.setHl(0x6000);
  EXPECT_EQ(cpu.stepWhileAt(0x1000, 1000), 256);
  EXPECT_EQ(bus.memory[0x60FF], 0x3C);
  EXPECT_EQ(s.hl(), 0x6100);

  cpu.load(0x1000, {0xED, 0xAA});  // IND with B = 2: not yet zero
  s.setBc(0x0220);
  s.setHl(0x6000);
  s.F = FLAG_Z;
  cpu.step();
  EXPECT_EQ(s.F, FLAG_N);
  EXPECT_EQ(s.hl(), 0x5FFF);
}

TEST_F(TraceTest, WordsWrapAtTheTopOfMemory) {
  cpu.load(0x1000, {0xC5});  // PUSH BC with SP = 0001h
  s.SP = 0x0001;
  s.setBc(0x1234);
  cpu.step();
  std::vector<Access> expected = {
      {'r', 0x1000, 0xC5, 0}, {'w', 0xFFFF, 0x34, 4}, {'w', 0x0000, 0x12, 4}};
  EXPECT_EQ(bus.log, expected);

  bus.log.clear();
  cpu.load(0x1000, {0xED, 0x43, 0xFF, 0xFF});  // LD (FFFFh),BC
  s.tstates = 0;
  cpu.step();
  EXPECT_EQ(bus.log.back(), (Access{'w', 0x0000, 0x12, 4}));
  EXPECT_EQ(bus.log[bus.log.size() - 2], (Access{'w', 0xFFFF, 0x34, 4}));
}

}  // namespace
}  // namespace z80test
