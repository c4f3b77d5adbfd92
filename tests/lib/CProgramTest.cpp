// Whole C programs that call the library: compiled by Small C, assembled, and run on the Z80
// core from the machine code behind the BASIC line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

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
  EXPECT_EQ(at(0), 4);   // 4.5 without its fraction
  EXPECT_EQ(at(1), -1);  // -1.5 without its fraction: C truncates toward zero
  EXPECT_EQ(at(2), 1);
  EXPECT_EQ(at(3), 1);
  EXPECT_EQ(at(4), 1);
  EXPECT_EQ(at(5), -4);  // -4.5 truncated
  EXPECT_EQ(at(6), 0);
}

// The library's comparisons, copies and sort under both compilers against the host's C library:
// bytes compare as unsigned, a length of 0 touches and compares nothing, keys sort as signed.
class CProgramLibrary : public ::testing::TestWithParam<std::tuple<Compiler, int>> {};

TEST_P(CProgramLibrary, ComparesCopiesAndSortsAsC) {
  const auto [compiler, optimize] = GetParam();
  const std::string source =
      "int r[8];\n"
      "int keys[8];\n"
      "char s1[4];\n"
      "char s2[4];\n"
      "char fill[4];\n"
      "main()\n"
      "{\n"
      "  s1[0] = 'a'; s1[1] = 225; s1[2] = 0;\n"
      "  s2[0] = 'a'; s2[1] = 'z'; s2[2] = 0;\n"
      "  fill[0] = 1; fill[1] = 2;\n"
      "  r[0] = strcmp(s1, s2);\n"
      "  r[1] = strcmp(s2, s1);\n"
      "  r[2] = memcmp(s1, s2, 3);\n"
      "  r[3] = memcmp(s1, s2, 0);\n"
      "  memset(fill, 9, 0);\n"
      "  memcpy(fill, s1, 0);\n"
      "  r[4] = fill[0] * 10 + fill[1];\n"
      "  keys[0] = -100; keys[1] = 9; keys[2] = 32767; keys[3] = -32768;\n"
      "  keys[4] = 0; keys[5] = -1; keys[6] = 1; keys[7] = 300;\n"
      "  SortByInt(keys, 8, 2, 1);\n"
      "}\n";
  const Program p = compiler == Compiler::SmallC ? compileSmallC(source, optimize, 0)
                                                 : compileFastC(source, optimize, 0);
  ASSERT_EQ(p.errors, 0) << p.errorText;
  Machine m(p, compiler);
  ASSERT_TRUE(m.callC("qmain", {}, 20000000));
  auto at = [&](const char* array, int i) {
    return int16_t(m.word(uint16_t(p.symbol(array) + 2 * i)));
  };
  const char s1[] = {'a', char(225), 0}, s2[] = "az";
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  EXPECT_EQ(at("qr", 0), 225 - 'z');
  EXPECT_EQ(sign(at("qr", 0)), sign(std::strcmp(s1, s2)));
  EXPECT_EQ(sign(at("qr", 1)), sign(std::strcmp(s2, s1)));
  EXPECT_EQ(sign(at("qr", 2)), sign(std::memcmp(s1, s2, 3)));
  EXPECT_EQ(at("qr", 3), std::memcmp(s1, s2, 0));
  EXPECT_EQ(at("qr", 4), 12);
  std::vector<int16_t> keys = {-100, 9, 32767, -32768, 0, -1, 1, 300};
  std::sort(keys.begin(), keys.end());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(at("qkeys", i), keys[size_t(i)]) << i;
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, CProgramLibrary,
                         ::testing::Combine(::testing::Values(Compiler::SmallC, Compiler::FastC),
                                            ::testing::Values(0, 1)));

// Small C's conversion of a double to int drops the fraction, as the host's C does.
TEST(CProgram, SmallCConvertsDoublesToIntTowardZero) {
  const int numerators[] = {-5, -1, 5, 1, -7, 7, -65535, 65535, -32767, 0};
  std::string source = "int r[10];\nmain()\n{\n  double d; int n;\n";
  for (size_t i = 0; i < std::size(numerators); ++i)
    source += "  n = " + std::to_string(numerators[i] / 2) +
              "; d = n; d = d + d;\n  n = " + std::to_string(numerators[i] % 2) +
              "; d = d + n; n = 2; d = d / n; r[" + std::to_string(i) + "] = d;\n";
  source += "}\n";
  for (int optimize : {0, 1}) {
    const Program p = compileSmallC(source, optimize, 0);
    ASSERT_EQ(p.errors, 0) << p.errorText;
    Machine m(p, Compiler::SmallC);
    ASSERT_TRUE(m.callC("qmain", {}, 20000000));
    for (size_t i = 0; i < std::size(numerators); ++i)
      EXPECT_EQ(int16_t(m.word(uint16_t(p.symbol("qr") + 2 * i))),
                static_cast<int>(numerators[i] / 2.0))
          << numerators[i] << "/2";
  }
}

// Unsigned ints above 32767 convert to and from doubles as their unsigned values: through `=`,
// an operator with a double on either side, `?:` and a comparison.
TEST(CProgram, SmallCConvertsUnsignedIntsToAndFromDoublesAsUnsigned) {
  const std::string source =
      "unsigned u[6]; int r[3];\n"
      "main()\n{\n  double d; unsigned v; int n;\n"
      "  v = 40000; d = v; u[0] = d;\n"
      "  n = 2; d = d / n; u[1] = d; r[0] = d;\n"
      "  v = 65535; d = v; u[2] = d;\n"
      "  v = 32768; n = 0; d = n; d = d + v; u[3] = d;\n"
      "  v = 50000; d = n; d = v + d; u[4] = d;\n"
      "  n = 1; d = n; r[1] = d < v;\n"
      "  d = n ? v : d; u[5] = d;\n"
      "  v = 0; d = v; r[2] = d;\n"
      "}\n";
  for (int optimize : {0, 1}) {
    const Program p = compileSmallC(source, optimize, 0);
    ASSERT_EQ(p.errors, 0) << p.errorText;
    Machine m(p, Compiler::SmallC);
    ASSERT_TRUE(m.callC("qmain", {}, 20000000)) << "the machine did not come back";
    const uint16_t u = p.symbol("qu"), r = p.symbol("qr");
    const std::vector<uint16_t> unsignedWant = {40000, 20000, 65535, 32768, 50000, 50000};
    for (size_t i = 0; i < unsignedWant.size(); ++i)
      EXPECT_EQ(m.word(uint16_t(u + 2 * i)), unsignedWant[i]) << "u[" << i << "]";
    EXPECT_EQ(m.word(r), 20000);
    EXPECT_EQ(m.word(uint16_t(r + 2)), 1) << "1.0 < 50000u";
    EXPECT_EQ(m.word(uint16_t(r + 4)), 0);
  }
}

}  // namespace
}  // namespace libtest
