#include <cstring>

#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

TEST(CpuState, PairsReadTheRecordInPlaceLittleEndian) {
  CpuState s{};
  s.setAf(0x1234);
  s.setBc(0x5678);
  s.setHl(0x9ABC);
  s.IX = 0xDEF0;
  s.tstates = 0x0102030405060708ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  uint16_t af, bc, hl, ix;
  std::memcpy(&af, bytes + 0, 2);
  std::memcpy(&bc, bytes + 2, 2);
  std::memcpy(&hl, bytes + 6, 2);
  std::memcpy(&ix, bytes + 8, 2);
  EXPECT_EQ(af, 0x1234);
  EXPECT_EQ(bc, 0x5678);
  EXPECT_EQ(hl, 0x9ABC);
  EXPECT_EQ(ix, 0xDEF0);
  EXPECT_EQ(bytes[41], 0x08);
  EXPECT_EQ(bytes[48], 0x01);
}

TEST(CpuState, ResetKeepsTheGeneralRegistersTimeAndBreakpoint) {
  CpuState s{};
  s.setBc(0x1111);
  s.IX = 0x2222;
  s.HL_alt = 0x3333;
  s.PC = 0x4000;
  s.SP = 0x8000;
  s.IFF1 = s.IFF2 = 1;
  s.IM = 2;
  s.I = 5;
  s.R = 9;
  s.int_line = s.nmi_request = s.nmi_taken = 1;
  s.tstates = 777;
  s.clock_hz = CPU_CLOCK_HZ;
  s.break_address = 0x1234;
  s.break_enabled = 1;
  cpu_reset(s);
  EXPECT_EQ(s.af(), 0xFFFF);
  EXPECT_EQ(uint16_t{s.SP}, 0xFFFF);
  EXPECT_EQ(uint16_t{s.PC}, 0);
  EXPECT_EQ(s.I | s.R | s.IFF1 | s.IFF2 | s.IM, 0);
  EXPECT_EQ(s.int_line | s.nmi_request | s.nmi_taken, 0u);
  EXPECT_EQ(s.bc(), 0x1111);
  EXPECT_EQ(uint16_t{s.IX}, 0x2222);
  EXPECT_EQ(uint16_t{s.HL_alt}, 0x3333);
  EXPECT_EQ(uint64_t{s.tstates}, 777u);
  EXPECT_EQ(uint64_t{s.clock_hz}, CPU_CLOCK_HZ);
  EXPECT_EQ(uint16_t{s.break_address}, 0x1234);
  EXPECT_EQ(uint32_t{s.break_enabled}, 1u);
}

TEST(CpuState, BreakpointToggleCheckAndAtPc) {
  CpuState s{};
  cpu_break_toggle(s, 0x1234);
  cpu_break_toggle(s, 0x1234);
  EXPECT_EQ(uint16_t{s.break_address}, 0x1234);
  EXPECT_EQ(uint32_t{s.break_enabled}, 0u);
  cpu_break_toggle(s, 0x1234);
  EXPECT_EQ(uint32_t{s.break_enabled}, 1u);
  cpu_break_toggle(s, 0x4000);
  EXPECT_EQ(uint16_t{s.break_address}, 0x4000);
  EXPECT_EQ(uint32_t{s.break_enabled}, 1u);

  s.PC = 0x3FFF;
  EXPECT_EQ(cpu_break_check(s), 0);
  EXPECT_EQ(cpu_break_at_pc(s), 0);
  s.PC = 0x4000;
  EXPECT_EQ(cpu_break_check(s), 1);
  EXPECT_EQ(uint32_t{s.break_hit}, 1u);
  EXPECT_EQ(cpu_break_check(s), 0);  // reached once; never cleared by the core
  s.break_enabled = 0;
  EXPECT_EQ(cpu_break_at_pc(s), 1);
}

}  // namespace
}  // namespace z80test
