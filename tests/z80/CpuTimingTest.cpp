#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

TEST_F(CpuTest, NopTakesFourAndCountsRInItsLowSevenBits) {
  cpu.load(0, {0x00, 0x00});
  s.R = 0x7F;
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(s.R, 0x00);
  s.R = 0xFF;
  cpu.step();
  EXPECT_EQ(s.R, 0x80);
}

}  // namespace
}  // namespace z80test
