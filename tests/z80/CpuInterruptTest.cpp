// HALT, EI delay, the maskable interrupt in its three modes and the NMI.
#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

TEST_F(CpuTest, HaltStaysOnItsOpcodeUntilAnInterruptStepsPastIt) {
  cpu.load(0x1000, {0x76});
  s.SP = 0x8000;
  s.IM = 1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cpu.step(), 4u);
    EXPECT_EQ(uint16_t{s.PC}, 0x1000);
  }
  EXPECT_EQ(s.R, 3);
  s.int_line = 1;  // interrupts still off
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1000);
  s.IFF1 = s.IFF2 = 1;
  EXPECT_EQ(cpu.step(), 13u);
  EXPECT_EQ(uint16_t{s.PC}, 0x0038);
  EXPECT_EQ(mem_read16(bus, s.SP), 0x1001);  // the instruction after the HALT
  EXPECT_EQ(s.IFF1 | s.IFF2, 0);
  EXPECT_EQ(uint32_t{s.int_line}, 1u);  // the device drops its own line
}

TEST_F(CpuTest, InterruptWaitsOneInstructionAfterEi) {
  cpu.load(0x1000, {0xFB, 0x00, 0x00});  // EI; NOP
  s.SP = 0x8000;
  s.IM = 1;
  s.int_line = 1;
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1001);
  EXPECT_EQ(cpu.step(), 13u);
  EXPECT_EQ(uint16_t{s.PC}, 0x0038);
  EXPECT_EQ(mem_read16(bus, s.SP), 0x1002);
}

TEST_F(TraceTest, ModeOneResponsePushesHighByteFirstInNineTstates) {
  for (uint8_t mode : {0, 1}) {
    bus.log.clear();
    cpu.load(0x1234, {0x00});
    s.SP = 0x8000;
    s.IM = mode;
    s.IFF1 = s.IFF2 = 1;
    s.int_line = 1;
    s.tstates = 0;
    s.R = 0;
    EXPECT_EQ(cpu.step(), 13u);
    std::vector<Access> expected = {
        {'r', 0x1234, 0x00, 0}, {'w', 0x7FFF, 0x12, 7}, {'w', 0x7FFE, 0x35, 10}};
    EXPECT_EQ(bus.log, expected);
    EXPECT_EQ(uint16_t{s.PC}, 0x0038);
    EXPECT_EQ(uint16_t{s.SP}, 0x7FFE);
    EXPECT_EQ(s.R, 2);
  }
}

TEST_F(CpuTest, ModeTwoReadsTheVectorAtIAndFFh) {
  struct Case {
    uint8_t i;
    uint16_t low, high;
  } cases[] = {{0x12, 0x12FF, 0x1300}, {0xFF, 0xFFFF, 0x0000}};
  for (const Case& c : cases) {
    cpu.load(0x4000, {0x00});
    bus.memory[c.low] = 0xCD;
    bus.memory[c.high] = 0xAB;
    s.SP = 0x8000;
    s.IM = 2;
    s.I = c.i;
    s.IFF1 = s.IFF2 = 1;
    s.int_line = 1;
    EXPECT_EQ(cpu.step(), 19u);
    EXPECT_EQ(uint16_t{s.PC}, 0xABCD);
  }
}

TEST_F(TraceTest, NmiIsAnsweredOncePerRequestAndKeepsIff2) {
  cpu.load(0x1000, {0x76, 0x00});  // HALT
  s.SP = 0x8000;
  s.IFF1 = s.IFF2 = 1;
  s.nmi_request = 1;
  s.tstates = 0;
  EXPECT_EQ(cpu.step(), 11u);  // 4 + 7
  EXPECT_EQ(uint16_t{s.PC}, 0x0066);
  EXPECT_EQ(s.IFF1, 0);
  EXPECT_EQ(s.IFF2, 1);
  EXPECT_EQ(uint32_t{s.nmi_taken}, 1u);
  std::vector<Access> pushes(bus.log.begin() + 1, bus.log.end());
  std::vector<Access> expected = {{'w', 0x7FFE, 0x01, 4}, {'w', 0x7FFF, 0x10, 4}};
  EXPECT_EQ(pushes, expected);
  bus.memory[0x0066] = 0x00;
  EXPECT_EQ(cpu.step(), 4u);  // the same request is not answered twice
  EXPECT_EQ(uint16_t{s.PC}, 0x0067);
  cpu_reset(s);
  EXPECT_EQ(uint32_t{s.nmi_taken}, 0u);
}

TEST_F(CpuTest, NmiComesBeforeTheMaskableInterrupt) {
  cpu.load(0x1000, {0x00});
  s.SP = 0x8000;
  s.IM = 1;
  s.IFF1 = s.IFF2 = 1;
  s.int_line = 1;
  s.nmi_request = 1;
  EXPECT_EQ(cpu.step(), 11u);
  EXPECT_EQ(uint16_t{s.PC}, 0x0066);
}

}  // namespace
}  // namespace z80test
