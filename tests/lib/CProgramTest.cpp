// Whole C programs that call the library: compiled by Small C, assembled, and run on the Z80
// core from the machine code behind the BASIC line.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

// Runs main through the machine code that the BASIC line calls.
void runMain(Machine& m) {
  m.cpu.SP = Machine::kStackTop - 2;
  m.setWord(m.cpu.SP, Machine::kReturn);
  ASSERT_TRUE(m.runTo(6659, Machine::kReturn, 20000000));
}

TEST(CProgram, SmallCProgramUsesTheRuntimeAndTheCLibrary) {
  const Program p = compileSmallC(
      "int r[14];\n"
      "char buf[10];\n"
      "char s[20];\n"
      "main()\n"
      "{\n"
      "  r[0] = -7 / 2;\n"
      "  r[1] = -7 % 2;\n"
      "  r[2] = strlen(\"hello\");\n"
      "  itoa(-32768, buf);\n"
      "  r[3] = Min(3, -9);\n"
      "  r[4] = Max(3, -9);\n"
      "  r[5] = 32767 < r[13] - 1;\n"
      "  strcpy(s, \"ab\");\n"
      "  strcat(s, \"cd\");\n"
      "  r[6] = strcmp(s, \"abcd\");\n"
      "  r[7] = isqrt(1000);\n"
      "  switch (r[2]) {\n"
      "    case 4: r[8] = 44; break;\n"
      "    case 5: r[8] = 55; break;\n"
      "    default: r[8] = 1;\n"
      "  }\n"
      "  r[9] = r[2] * r[7] << 2;\n"
      "  r[10] = UMax(1, -1);\n"
      "}\n",
      1, 0);
  ASSERT_EQ(p.errors, 0) << p.errorText << "\n" << p.source;
  Machine m(p, Compiler::SmallC);
  // The BASIC line that starts the program.
  const uint8_t basic[] = {0x0F, 0x0A, 0x00, 0xDD, ' ',  'U', 'S', 'R', 0x96, '6',
                           '6',  '5',  '9',  0x95, 0xFF, 0,   0,   0,   0,    0};
  for (size_t i = 0; i < sizeof basic; ++i) EXPECT_EQ(m.memory[6639 + i], basic[i]) << i;
  runMain(m);
  const uint16_t r = p.symbol("qr");
  auto at = [&](int i) { return int16_t(m.word(uint16_t(r + 2 * i))); };
  EXPECT_EQ(at(0), -3);
  EXPECT_EQ(at(1), -1);
  EXPECT_EQ(at(2), 5);
  EXPECT_EQ(m.string(p.symbol("qbuf")), "-32768");
  EXPECT_EQ(at(3), -9);
  EXPECT_EQ(at(4), 3);
  EXPECT_EQ(at(5), 0);
  EXPECT_EQ(m.string(p.symbol("qs")), "abcd");
  EXPECT_EQ(at(6), 0);
  EXPECT_EQ(at(7), 31);
  EXPECT_EQ(at(8), 55);
  EXPECT_EQ(at(9), 5 * 31 << 2);
  EXPECT_EQ(uint16_t(at(10)), 65535);
}

// Small C has no floating constants: the doubles come from ints.
TEST(CProgram, SmallCProgramComputesWithDoubles) {
  const Program p = compileSmallC(
      "int r[7];\n"
      "int i, j;\n"
      "double d, e, f, g, h;\n"
      "main()\n"
      "{\n"
      "  i = 3;\n"
      "  j = 2;\n"
      "  d = i;\n"
      "  e = j;\n"
      "  f = d / e;\n"
      "  g = f * e + f;\n"
      "  r[0] = g;\n"
      "  h = f - g;\n"
      "  r[1] = h / e;\n"
      "  r[2] = g > f;\n"
      "  r[3] = h < f;\n"
      "  r[4] = f * e == d;\n"
      "  r[5] = -g;\n"
      "  r[6] = g != g;\n"
      "}\n",
      1, 0);
  ASSERT_EQ(p.errors, 0) << p.errorText << "\n" << p.source;
  Machine m(p, Compiler::SmallC);
  runMain(m);
  const uint16_t r = p.symbol("qr");
  auto at = [&](int i) { return int16_t(m.word(uint16_t(r + 2 * i))); };
  EXPECT_EQ(at(0), 4);   // floor(4.5)
  EXPECT_EQ(at(1), -2);  // floor(-1.5)
  EXPECT_EQ(at(2), 1);
  EXPECT_EQ(at(3), 1);
  EXPECT_EQ(at(4), 1);
  EXPECT_EQ(at(5), -5);  // floor(-4.5)
  EXPECT_EQ(at(6), 0);
}

}  // namespace
}  // namespace libtest
