// Programs compiled with the Fast C compiler, assembled by our assembler and
// run on our Z80 core; each program's globals are compared with the same
// program compiled by Small C (and with the values C gives them).
#include <gtest/gtest.h>

#include <map>

#include "base/Text.h"
#include "tests/lib/LibHarness.h"

namespace {

struct Case {
  const char* name;
  const char* source;
  std::map<std::string, int16_t> expected;  // global -> value as a signed word
};

std::map<std::string, int16_t> runProgram(const Case& c, libtest::Compiler compiler, int optimize,
                                          int linkerMode) {
  const std::string source = base::text::utf8ToCp1250(c.source);
  const libtest::Program program = compiler == libtest::Compiler::FastC
                                       ? libtest::compileFastC(source, optimize, linkerMode)
                                       : libtest::compileSmallC(source, optimize, linkerMode);
  std::map<std::string, int16_t> values;
  EXPECT_EQ(program.errors, 0) << c.name << "\n" << program.errorText << "\n" << program.source;
  if (program.errors) return values;
  libtest::Machine m(program, compiler);
  EXPECT_TRUE(m.callC("qmain", {}, 50000000)) << c.name << "\n" << program.source;
  for (const auto& [name, value] : c.expected)
    values[name] = static_cast<int16_t>(m.word(program.symbol("q" + name)));
  return values;
}

const Case kPrograms[] = {
    {"arithmetic, globals and calls",
     "int a, b, c, d, e, f, g, h;\n"
     "int add(int x, int y) { return x + y; }\n"
     "int twice(int x) { return x * 2; }\n"
     "main() {\n"
     "  int x; int y;\n"
     "  x = 7; y = -2;\n"
     "  a = x / y;\n"
     "  b = -x % 3;\n"
     "  c = x * y + 100;\n"
     "  d = (x << 3) | 1;\n"
     "  e = add(x, twice(y)) - 1;\n"
     "  f = x & 3 ^ 1;\n"
     "  g = x > y && y < 0;\n"
     "  h = !x || x == 7;\n"
     "}\n",
     {{"a", -3}, {"b", -1}, {"c", 86}, {"d", 57}, {"e", 2}, {"f", 2}, {"g", 1}, {"h", 1}}},
};

class FastCRun : public ::testing::TestWithParam<int> {};

TEST_P(FastCRun, SameResultsAsSmallC) {
  const int optimize = GetParam();
  for (const Case& c : kPrograms) {
    const auto fast = runProgram(c, libtest::Compiler::FastC, optimize, 0);
    const auto small = runProgram(c, libtest::Compiler::SmallC, 1, 0);
    for (const auto& [name, value] : c.expected) {
      EXPECT_EQ(fast.count(name) ? fast.at(name) : -9999, value)
          << c.name << ": " << name << " (optimize " << optimize << ")";
      EXPECT_EQ(small.count(name) ? small.at(name) : -9999, value) << c.name << ": " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OptimizeLevels, FastCRun, ::testing::Values(0, 1));

}  // namespace
