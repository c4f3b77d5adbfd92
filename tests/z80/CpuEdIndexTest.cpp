// The ED page's returns, I/R transfers, undefined encodings and trap opcodes, and the DD/FD
// index pages.
#include <cstring>

#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

// Compares two states, leaving out the fields an instruction may move.
void expectOnlyPcRAndTimeChanged(const CpuState& before, const CpuState& after, int op) {
  CpuState a = before, b = after;
  a.PC = b.PC = 0;
  a.R = b.R = 0;
  a.tstates = b.tstates = 0;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "ED " << std::hex << op;
}

TEST_F(CpuTest, UndefinedEdEncodingsChangeNothingButPcRAndTime) {
  std::vector<int> undefined = {0x4E, 0x6E, 0x77, 0x7F, 0xFF};
  for (int op = 0x0A; op <= 0x3F; ++op) undefined.push_back(op);
  for (int op = 0x80; op <= 0x9F; ++op) undefined.push_back(op);
  for (int op = 0xBC; op <= 0xFD; ++op) undefined.push_back(op);
  for (int base : {0xA4, 0xAC, 0xB4})
    for (int k = 0; k < 4; ++k) undefined.push_back(base + k);
  for (int op : undefined) {
    cpu.load(0x1000, {0xED, uint8_t(op)});
    s.setAf(0x1234), s.setBc(0x5678), s.setHl(0x4000), s.IM = 1;
    s.R = 0;
    CpuState before = s;
    EXPECT_EQ(cpu.step(), 4u) << std::hex << op;
    EXPECT_EQ(uint16_t{s.PC}, 0x1002);
    EXPECT_EQ(s.R, 2);
    expectOnlyPcRAndTimeChanged(before, s, op);
  }
}

TEST_F(CpuTest, OnlyRetnCopiesIff2ToIff1) {
  for (uint8_t op : {0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D}) {
    cpu.load(0x1000, {0xED, op});
    s.SP = 0x8000;
    mem_write16(bus, 0x8000, 0x2345);
    s.IFF1 = 0, s.IFF2 = 1;
    EXPECT_EQ(cpu.step(), 14u);
    EXPECT_EQ(uint16_t{s.PC}, 0x2345);
    EXPECT_EQ(uint16_t{s.SP}, 0x8002);
    EXPECT_EQ(s.IFF1, op == 0x45 ? 1 : 0) << std::hex << int(op);
  }
}

TEST_F(CpuTest, LdRAStoresAllEightBitsAndCountingKeepsBitSeven) {
  cpu.load(0x1000, {0xED, 0x4F, 0x00});
  s.A = 0xFF;
  EXPECT_EQ(cpu.step(), 9u);
  EXPECT_EQ(s.R, 0xFF);
  cpu.step();
  EXPECT_EQ(s.R, 0x80);
}

TEST_F(CpuTest, InterruptModesIncludingTheUndefinedOnes) {
  struct Case {
    uint8_t op, mode;
  } cases[] = {{0x46, 0}, {0x66, 0}, {0x56, 1}, {0x76, 1},
               {0x5E, 2}, {0x7E, 2}, {0x4E, 2}, {0x6E, 2}};
  for (const Case& c : cases) {
    cpu.load(0x1000, {0xED, c.op});
    s.IM = 2;  // ED 4E and ED 6E leave it
    cpu.step();
    EXPECT_EQ(s.IM, c.mode) << std::hex << int(c.op);
  }
}

int lastTrap;
CpuState* trapCpu;

TEST_F(CpuTest, TrapOpcodesCallTheirHandlers) {
  lastTrap = -1;
  trapCpu = &s;
  bus.traps.entries[5] = [](int n) { lastTrap = n; };
  bus.traps.entries[9] = [](int n) { lastTrap = n; };

  cpu.load(0x1000, {0xED, 0x03});  // empty entry: a 4 T-state no-op
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1002);
  EXPECT_EQ(lastTrap, -1);

  cpu.load(0x1000, {0xED, 0x09});
  cpu.step();
  EXPECT_EQ(lastTrap, 9);

  cpu.load(0x1000, {0xED, 0xFE, 0xFE, 0x05});
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(lastTrap, 5);
  EXPECT_EQ(uint16_t{s.PC}, 0x1004);

  lastTrap = -1;
  cpu.load(0x1000, {0xED, 0xFE, 0x00, 0x05});  // not the escape: three bytes consumed
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(lastTrap, -1);
  EXPECT_EQ(uint16_t{s.PC}, 0x1003);
}

TEST_F(CpuTest, TrapHandlerMovesPcAndAPendingInterruptPushesIt) {
  trapCpu = &s;
  bus.traps.entries[0xF3] = [](int) { trapCpu->PC = 0x3000; };
  cpu.load(0x1000, {0xED, 0xFE, 0xFE, 0xF3});
  s.SP = 0x8000;
  s.IM = 1;
  s.IFF1 = s.IFF2 = 1;
  s.int_line = 1;
  EXPECT_EQ(cpu.step(), 13u);
  EXPECT_EQ(uint16_t{s.PC}, 0x0038);
  EXPECT_EQ(mem_read16(bus, s.SP), 0x3000);
}

// The same cases on DD/IX and FD/IY.
class IndexTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  Cpu cpu;
  CpuState& s = cpu.s;
  uint8_t prefix = GetParam();
  uint16_t index() const { return prefix == 0xDD ? s.IX : s.IY; }
  void setIndex(uint16_t v) {
    if (prefix == 0xDD)
      s.IX = v;
    else
      s.IY = v;
  }
  uint16_t other() const { return prefix == 0xDD ? s.IY : s.IX; }
};

TEST_P(IndexTest, PrefixBeforeAPlainInstructionIsAnInstructionOfItsOwn) {
  cpu.load(0x1000, {prefix, 0x00});
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1001);
  EXPECT_EQ(s.R, 2);
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(s.R, 3);
  EXPECT_EQ(uint16_t{s.PC}, 0x1002);

  uint8_t last = prefix == 0xDD ? 0xFD : 0xDD;  // only the last prefix of a chain acts
  cpu.load(0x1000, {prefix, last, 0x21, 0x34, 0x12});
  setIndex(0x5555);
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(cpu.step(), 14u);
  EXPECT_EQ(other(), 0x1234);
  EXPECT_EQ(index(), 0x5555);
}

TEST_P(IndexTest, HAndLBesideAnIndexedOperandAreTheMainRegisters) {
  cpu.load(0x1000, {prefix, 0x66, 0x05, prefix, 0x75, 0x06});  // LD H,(X+5); LD (X+6),L
  setIndex(0x4000);
  cpu.bus.memory[0x4005] = 0x77;
  s.L = 0x99;
  EXPECT_EQ(cpu.step(), 19u);
  EXPECT_EQ(s.H, 0x77);
  EXPECT_EQ(index(), 0x4000);
  EXPECT_EQ(cpu.step(), 19u);
  EXPECT_EQ(cpu.bus.memory[0x4006], 0x99);
}

TEST_P(IndexTest, HalvesAndSelfLoads) {
  cpu.load(0x1000, {prefix, 0x64, prefix, 0x6D, prefix, 0x65, prefix, 0x2C, prefix, 0x7C});
  setIndex(0x12FF);
  EXPECT_EQ(cpu.step(), 8u);  // LD Xh,Xh
  EXPECT_EQ(cpu.step(), 8u);  // LD Xl,Xl
  EXPECT_EQ(index(), 0x12FF);
  cpu.step();  // LD Xh,Xl
  EXPECT_EQ(index(), 0xFFFF);
  cpu.step();  // INC Xl
  EXPECT_EQ(index(), 0xFF00);
  EXPECT_EQ(s.F & (FLAG_Z | FLAG_H), FLAG_Z | FLAG_H);
  cpu.step();  // LD A,Xh
  EXPECT_EQ(s.A, 0xFF);
}

TEST_P(IndexTest, DisplacementWrapsBothWays) {
  cpu.load(0x1000, {prefix, 0x7E, 0x01, prefix, 0x7E, 0xFF});
  cpu.bus.memory[0x0000] = 0xA1;
  cpu.bus.memory[0xFFFF] = 0xB2;
  setIndex(0xFFFF);
  cpu.step();
  EXPECT_EQ(s.A, 0xA1);
  setIndex(0x0000);
  cpu.step();
  EXPECT_EQ(s.A, 0xB2);
}

TEST_P(IndexTest, IndexedCbCopiesIntoTheRegisterAndBitTakesYXFromTheByte) {
  cpu.load(0x1000, {prefix, 0xCB, 0x02, 0x00});  // RLC (X+2) -> B
  setIndex(0x4000);
  cpu.bus.memory[0x4002] = 0x80;
  EXPECT_EQ(cpu.step(), 23u);
  EXPECT_EQ(cpu.bus.memory[0x4002], 0x01);
  EXPECT_EQ(s.B, 0x01);
  EXPECT_EQ(s.F & FLAG_C, FLAG_C);

  cpu.load(0x1000, {prefix, 0xCB, 0x02, 0x06});  // RLC (X+2): memory only
  s.B = 0x55;
  cpu.step();
  EXPECT_EQ(cpu.bus.memory[0x4002], 0x02);
  EXPECT_EQ(s.B, 0x55);

  cpu.bus.memory[0x4002] = 0xFF;
  for (uint8_t op : {0x46, 0x40}) {  // BIT 0,(X+2)
    cpu.load(0x1000, {prefix, 0xCB, 0x02, op});
    s.F = FLAG_C;
    EXPECT_EQ(cpu.step(), 20u);
    EXPECT_EQ(s.F, (op == 0x46 ? 0x10 : 0x38) | FLAG_C);
  }
}

TEST_P(IndexTest, ArithmeticOnTheIndexedByte) {
  cpu.load(0x1000, {prefix, 0x96, 0xFE});  // SUB
  setIndex(0x4002);
  cpu.bus.memory[0x4000] = 0x01;
  s.A = 0x80;
  EXPECT_EQ(cpu.step(), 19u);
  EXPECT_EQ(s.A, 0x7F);
  EXPECT_EQ(s.F, 0x3E);
}

TEST_P(IndexTest, StackAndJumpForms) {
  cpu.load(0x1000, {prefix, 0xE5, prefix, 0xE3, prefix, 0xE1, prefix, 0xE9});
  s.SP = 0x8000;
  setIndex(0x1234);
  EXPECT_EQ(cpu.step(), 15u);  // PUSH
  EXPECT_EQ(mem_read16(cpu.bus, 0x7FFE), 0x1234);
  mem_write16(cpu.bus, 0x7FFE, 0xBEEF);
  EXPECT_EQ(cpu.step(), 23u);  // EX (SP),X
  EXPECT_EQ(index(), 0xBEEF);
  EXPECT_EQ(mem_read16(cpu.bus, 0x7FFE), 0x1234);
  EXPECT_EQ(cpu.step(), 14u);  // POP
  EXPECT_EQ(index(), 0x1234);
  EXPECT_EQ(uint16_t{s.SP}, 0x8000);
  EXPECT_EQ(cpu.step(), 8u);  // JP (X)
  EXPECT_EQ(uint16_t{s.PC}, 0x1234);
}

INSTANTIATE_TEST_SUITE_P(BothIndexRegisters, IndexTest, ::testing::Values(0xDD, 0xFD));

}  // namespace
}  // namespace z80test
