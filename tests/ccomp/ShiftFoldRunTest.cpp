// A shift of constants is folded in 32 bits with the count taken modulo 32, and cut to the
// expression's 16 bits: for every count up to 31 it gives what the library's shift routines give
// at run time (by 16 or more places every bit has gone: 0, or -1 for a negative value shifted
// right). Built by both compilers at both optimisation levels and run on our Z80 core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ccomp/Differential.h"

namespace {

struct ShiftOperand {
  int value;
  bool isUnsigned;
};

std::string shiftText(const ShiftOperand& o) {
  if (o.isUnsigned) return "(0xFFFF - " + std::to_string(0xFFFF - o.value) + ")";
  if (o.value == -32768) return "(-32767 - 1)";
  return std::to_string(o.value);
}

libtest::Program buildShifts(const difftest::Build& b, const std::string& source) {
  return b.compiler == libtest::Compiler::FastC ? libtest::compileFastC(source, b.optimize, 0)
                                                : libtest::compileSmallC(source, b.optimize, 0);
}

// Each case folded into an initialiser (f), folded in a statement (g) and computed at run time
// from variables (z): the three agree for counts 0 to 31.
TEST(ShiftFolding, AgreesWithTheRunTimeShiftForCountsUpTo31) {
  const std::vector<ShiftOperand> lefts = {{1, false},     {-1, false},     {3, false},
                                           {255, false},   {-5, false},     {-32768, false},
                                           {32767, false}, {0x1234, false}, {0xFFFF, true},
                                           {0x8000, true}, {0x00FF, true}};
  for (const char* op : {"<<", ">>"}) {
    for (const bool unsignedGroup : {false, true}) {
      std::vector<std::pair<ShiftOperand, int>> cases;
      for (const ShiftOperand& a : lefts)
        if (a.isUnsigned == unsignedGroup)
          for (int count = 0; count < 32; ++count) cases.push_back({a, count});
      const std::string size = std::to_string(cases.size());
      std::string folded, values, counts, statements;
      for (size_t k = 0; k < cases.size(); ++k) {
        const std::string text =
            shiftText(cases[k].first) + " " + op + " " + std::to_string(cases[k].second);
        folded += text + ",\n";
        values += std::to_string(cases[k].first.value) + ",\n";
        counts += std::to_string(cases[k].second) + ",\n";
        statements += "  g[" + std::to_string(k) + "] = " + text + ";\n";
      }
      const std::string source =
          "int f[" + size + "] = {\n" + folded + "};\n" + (unsignedGroup ? "unsigned" : "int") +
          " l[" + size + "] = {\n" + values + "};\nint r[" + size + "] = {\n" + counts +
          "};\nint g[" + size + "];\nint z[" + size + "];\nmain() {\n  int k;\n" + statements +
          "  for (k = 0; k < " + size + "; k++) z[k] = l[k] " + op + " r[k];\n}\n";
      for (const difftest::Build& b : difftest::kBuilds) {
        const libtest::Program program = buildShifts(b, source);
        ASSERT_EQ(program.errors, 0) << b.name() << "\n" << program.errorText;
        libtest::Machine m(program, b.compiler);
        ASSERT_TRUE(m.callC("qmain", {}, 50000000)) << b.name();
        const uint16_t f = program.symbol("qf"), g = program.symbol("qg"), z = program.symbol("qz");
        for (size_t k = 0; k < cases.size(); ++k) {
          const std::string what = shiftText(cases[k].first) + " " + op + " " +
                                   std::to_string(cases[k].second) + ", " + b.name();
          const uint16_t run = m.word(uint16_t(z + 2 * k));
          EXPECT_EQ(m.word(uint16_t(f + 2 * k)), run) << what << " (initialiser)";
          EXPECT_EQ(m.word(uint16_t(g + 2 * k)), run) << what << " (statement)";
        }
      }
    }
  }
}

// The shifts by 16 to 31 places that used to fold to another value than the run-time code's:
// folded, and computed with the count in a variable. A decimal 32768 is an unsigned int in the
// dialects, so "-32768 >> 16" shifts in zeros; the int -32768 keeps its sign.
TEST(ShiftFolding, ShiftsBy16To31PlacesFoldToTheRunTimeValues) {
  const char* source =
      "int r[7] = { 1 << 16, -32768 >> 16, 3 << 20, -5 >> 17, 255 << 31, (-32767 - 1) >> 16,\n"
      "             -1 >> 31 };\n"
      "int s[7], t[7];\n"
      "main() {\n"
      "  int n16, n17, n20, n31, x;\n"
      "  n16 = 16; n17 = 17; n20 = 20; n31 = 31; x = -32767 - 1;\n"
      "  s[0] = 1 << 16; s[1] = -32768 >> 16; s[2] = 3 << 20; s[3] = -5 >> 17;\n"
      "  s[4] = 255 << 31; s[5] = (-32767 - 1) >> 16; s[6] = -1 >> 31;\n"
      "  t[0] = 1 << n16; t[1] = -32768 >> n16; t[2] = 3 << n20; t[3] = -5 >> n17;\n"
      "  t[4] = 255 << n31; t[5] = x >> n16; t[6] = -1 >> n31;\n"
      "}\n";
  const int16_t expected[7] = {0, 0, 0, -1, 0, -1, -1};
  for (const difftest::Build& b : difftest::kBuilds) {
    const libtest::Program program = buildShifts(b, source);
    ASSERT_EQ(program.errors, 0) << b.name() << "\n" << program.errorText;
    libtest::Machine m(program, b.compiler);
    ASSERT_TRUE(m.callC("qmain", {}, 2000000)) << b.name();
    for (int k = 0; k < 7; ++k)
      for (const char* table : {"qr", "qs", "qt"})
        EXPECT_EQ(int16_t(m.word(uint16_t(program.symbol(table) + 2 * k))), expected[k])
            << b.name() << " " << table + 1 << "[" << k << "]";
  }
}

}  // namespace
