// An array's size is the value of its constant expression as written, without the 16-bit limit
// of int: a size whose arithmetic passes 65535 in between still gives the array it names (a
// size that ends beyond 65535 is refused, see CcbuildTest), and one whose arithmetic stays
// within 16 bits gives what C gives. Everywhere else (initialisers, case labels, the code) the
// same expressions keep the value C gives on a 16-bit int machine. Built by both compilers at
// both optimisation levels and run on our Z80 core.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/lib/LibHarness.h"

namespace {

struct BuildOf {
  libtest::Compiler compiler;
  int optimize;
};

constexpr BuildOf kSizeBuilds[] = {{libtest::Compiler::SmallC, 0},
                                   {libtest::Compiler::SmallC, 1},
                                   {libtest::Compiler::FastC, 0},
                                   {libtest::Compiler::FastC, 1}};

libtest::Program buildWith(const BuildOf& b, const std::string& source) {
  return b.compiler == libtest::Compiler::FastC ? libtest::compileFastC(source, b.optimize, 0)
                                                : libtest::compileSmallC(source, b.optimize, 0);
}

std::string buildName(const BuildOf& b) {
  return std::string(b.compiler == libtest::Compiler::FastC ? "Fast C" : "Small C") + " --opt " +
         std::to_string(b.optimize);
}

struct SizeCase {
  const char* size;
  int elements;
};

const SizeCase kSizes[] = {
    // Within 16 bits: what C gives, as before.
    {"2 * 3 + 1", 7},
    {"0x10 * 0x10", 256},
    {"-1 + 0xFFFF - 0xFF00", 254},  // unsigned: 65534 - 65280
    {"0 - 0xFB00", 1280},           // an unsigned int wraps below 0
    {"~0xFC00", 1023},
    {"(0 - 0x8000) >> 6", 512},
    {"-1 / 0x8000 * 100", 100},  // -1 is 65535 as an unsigned int
    {"'a' * 3", 291},
    // Passing 16 bits in between: the size as written (as a 16-bit int, 320 * 240 is 11264).
    {"320 * 240 / 64", 1200},
    {"0x4000 * 2 / 32", 1024},
    {"(0xFFFF + 1) / 64", 1024},
};

// Every element of the array is written; the global after it keeps its value.
void fillArray(const SizeCase& c, const BuildOf& b) {
  const std::string source = std::string("char buf[") + c.size +
                             "];\n"
                             "int after;\n"
                             "int n = " +
                             std::to_string(c.elements) +
                             ";\n"
                             "main() {\n"
                             "  int i;\n"
                             "  after = 1234;\n"
                             "  for (i = 0; i < n; i++) buf[i] = i;\n"
                             "  return after;\n"
                             "}\n";
  const libtest::Program program = buildWith(b, source);
  ASSERT_EQ(program.errors, 0) << program.errorText;
  EXPECT_EQ(program.symbol("qafter") - program.symbol("qbuf"), c.elements);
  libtest::Machine m(program, b.compiler);
  ASSERT_TRUE(m.callC("qmain", {}, 5000000));
  EXPECT_EQ(m.hl(), 1234);
  EXPECT_EQ(m.memory[program.symbol("qbuf") + c.elements - 1], (c.elements - 1) & 0xFF);
}

TEST(ConstantSizes, AnArrayHasTheSizeItsExpressionGives) {
  for (const SizeCase& c : kSizes) {
    for (const BuildOf& b : kSizeBuilds) {
      SCOPED_TRACE(buildName(b) + ": " + c.size);
      fillArray(c, b);
    }
  }
}

// The same kind of expressions as values keep the 16-bit result C gives them.
TEST(ConstantSizes, ElsewhereConstantsKeepTheirSixteenBitValues) {
  const std::string source =
      "int i1 = 256 * 256;\n"
      "int i2 = 320 * 240 / 64;\n"
      "unsigned u1 = 0xFFFF + 1;\n"
      "int i3 = -1;\n"
      "unsigned u2 = 0xFFFF;\n"
      "int i4 = ~0x8000;\n"
      "int i5 = (0 - 0x8000) >> 1;\n"
      "int r1, r2, r3;\n"
      "main() {\n"
      "  int x;\n"
      "  x = 0;\n"
      "  switch (x) {\n"
      "    case 256 * 256: r1 = 1; break;\n"
      "    default: r1 = 2;\n"
      "  }\n"
      "  r2 = 300 * 300;\n"
      "  x = 256;\n"
      "  r3 = x * 256 == 256 * 256;\n"
      "}\n";
  const std::map<std::string, int16_t> expected = {
      {"i1", 0},     {"i2", 176},   {"u1", 0}, {"i3", -1},    {"u2", -1},
      {"i4", 32767}, {"i5", 16384}, {"r1", 1}, {"r2", 24464}, {"r3", 1}};
  for (const BuildOf& b : kSizeBuilds) {
    SCOPED_TRACE(buildName(b));
    const libtest::Program program = buildWith(b, source);
    ASSERT_EQ(program.errors, 0) << program.errorText;
    libtest::Machine m(program, b.compiler);
    ASSERT_TRUE(m.callC("qmain", {}, 5000000));
    for (const auto& [name, value] : expected)
      EXPECT_EQ(static_cast<int16_t>(m.word(program.symbol("q" + name))), value) << name;
  }
}

}  // namespace
