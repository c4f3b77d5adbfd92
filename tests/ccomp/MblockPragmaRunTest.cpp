// "#pragma mblock" in programs of both compilers, assembled and run on our Z80
// core: the program's own memory blocks and the GLOBAL HEAP assemble side by
// side, each global lands at the address the source gives it, and main's
// stores reach it there.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/lib/LibHarness.h"

namespace {

using libtest::Compiler;

constexpr uint16_t kHeap = 3756;  // the GLOBAL HEAP's default address

struct BlockCase {
  const char* source;  // globals only; the test adds a main that stores into them
  std::vector<std::pair<std::string, uint16_t>> placed;  // assembly label and its address
};

const BlockCase kBlocks[] = {
    {"#pragma mblock 0x4000\nint a;\nint b;\n#pragma endmb\nint h;\n",
     {{"qa", 0x4000}, {"qb", 0x4002}, {"qh", kHeap}}},
    {"#pragma mblock 16384\nint a;\n#pragma endmb\nint h;\n", {{"qa", 0x4000}, {"qh", kHeap}}},
    // Addresses the compiler does not read as a number: the assembler does.
    {"#pragma mblock 4000h\nint a;\nint b;\n#pragma endmb\nint h;\n",
     {{"qa", 0x4000}, {"qb", 0x4002}, {"qh", kHeap}}},
    {"#pragma mblock 0x4000,vars\nint a;\nint b;\n#pragma endmb\nint h;\n",
     {{"vars", 0x4000}, {"qa", 0x4000}, {"qb", 0x4002}, {"qh", kHeap}}},
    // A C constant expression, C hexadecimal numbers anywhere in it: its value as C folds it
    // ("^" before "|", "%"), not as the assembler would read the text.
    {"#pragma mblock 0x4000 + 0x10\nint a;\n#pragma endmb\nint h;\n",
     {{"qa", 0x4010}, {"qh", kHeap}}},
    {"#pragma mblock 2*0x2000\nint a;\n#pragma endmb\nint h;\n", {{"qa", 0x4000}, {"qh", kHeap}}},
    {"#pragma mblock 0X4000\nint a;\n#pragma endmb\nint h;\n", {{"qa", 0x4000}, {"qh", kHeap}}},
    {"#pragma mblock 0x4030 ^ 0x10 | 0x20,vars\nint a;\n#pragma endmb\nint h;\n",
     {{"vars", 0x4020}, {"qa", 0x4020}, {"qh", kHeap}}},
    {"#pragma mblock 0x4000 + 0x100 % 0x30\nint a;\n#pragma endmb\nint h;\n",
     {{"qa", 0x4010}, {"qh", kHeap}}},
    // A name of an "#asm" block in the address: the assembler's expression, hexadecimal as C
    // writes it there too.
    {"#pragma mblock 0+BASE+0x10\nint a;\n#pragma endmb\nint h;\n#asm\nBASE\tequ\t4000h\n#endasm\n",
     {{"qa", 0x4010}, {"qh", kHeap}}},
    // A block opened again goes on after what it holds; so does the heap.
    {"#pragma mblock 0x4000\nint a;\n#pragma endmb\nint h;\n"
     "#pragma mblock 0x4000\nint b;\n#pragma endmb\nint k;\n",
     {{"qa", 0x4000}, {"qb", 0x4002}, {"qh", kHeap}, {"qk", kHeap + 2}}},
};

class MblockPragma : public ::testing::TestWithParam<Compiler> {
 protected:
  libtest::Program compile(const std::string& source) const {
    return GetParam() == Compiler::SmallC ? libtest::compileSmallC(source, 1, 0)
                                          : libtest::compileFastC(source, 1, 0);
  }
};

TEST_P(MblockPragma, GlobalsLandInTheirBlocks) {
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(c.source);
    std::string source = std::string(c.source) + "main() {\n";
    for (const auto& [label, address] : c.placed)
      if (label[0] == 'q')
        source += "  " + label.substr(1) + " = " + std::to_string(address) + ";\n";
    source += "}\n";
    const libtest::Program program = compile(source);
    ASSERT_EQ(program.errors, 0) << program.errorText << program.source;
    for (const auto& [label, address] : c.placed)
      EXPECT_EQ(program.symbol(label), address) << label << "\n" << program.source;
    libtest::Machine m(program, GetParam());
    ASSERT_TRUE(m.callC("qmain", {}));
    for (const auto& [label, address] : c.placed) {
      if (label[0] == 'q') {
        EXPECT_EQ(m.word(address), address) << label;
      }
    }
  }
}

// A function defined inside the program's block: its code lies in the block,
// and so do the cells of its parameters and locals (Fast C keeps them in
// labelled cells in front of the code), which must not open a block of
// their own there. main, outside, calls it.
TEST_P(MblockPragma, FunctionLiesInItsBlock) {
  constexpr uint16_t kBlock = 0x4000, kBlockEnd = 0x4100;
  const libtest::Program program = compile(
      "#pragma mblock 0x4000\n"
      "int scaled(int a, int b) {\n  int t;\n  char c;\n  int v[3];\n"
      "  t = a + b;\n  c = 3;\n  v[2] = t * c;\n  return v[2] - 1;\n}\n"
      "#pragma endmb\n"
      "int h;\n"
      "main() {\n  h = scaled(4, 5);\n  return h + scaled(1, 1);\n}\n");
  ASSERT_EQ(program.errors, 0) << program.errorText << program.source;
  std::vector<std::string> inBlock = {"qscaled"};
  if (GetParam() == Compiler::FastC)
    inBlock.insert(inBlock.end(),
                   {"qscaled_a", "qscaled_b", "qscaled_t", "qscaled_c", "qscaled_v"});
  for (const std::string& label : inBlock) {
    const uint16_t address = program.symbol(label);
    EXPECT_GE(address, kBlock) << label << "\n" << program.source;
    EXPECT_LT(address, kBlockEnd) << label << "\n" << program.source;
  }
  const uint16_t mainAt = program.symbol("qmain");
  EXPECT_TRUE(mainAt < kBlock || mainAt >= kBlockEnd) << program.source;
  EXPECT_EQ(program.symbol("qh"), kHeap);
  libtest::Machine m(program, GetParam());
  ASSERT_TRUE(m.callC("qmain", {}));
  EXPECT_EQ(m.hl(), 26 + 5);
  EXPECT_EQ(m.word(kHeap), 26);
}

// The assembler takes no block at address 0: the compile fails at the pragma's
// line, and a block given next is taken as usual.
TEST_P(MblockPragma, BlockAtZeroIsRefusedAtItsLine) {
  for (const char* address : {"0", "0x0000"}) {
    SCOPED_TRACE(address);
    const libtest::Program refused = compile(std::string("int g;\n#pragma mblock ") + address +
                                             "\nint a;\n#pragma endmb\nmain() { a = 1; }\n");
    EXPECT_EQ(refused.errors, 1) << refused.errorText;
    EXPECT_NE(refused.errorText.find("[Sor: 2]"), std::string::npos) << refused.errorText;
    EXPECT_NE(refused.errorText.find("Hibásan megadott 'mblock' pragma!"), std::string::npos)
        << refused.errorText;
  }
  const libtest::Program fixed =
      compile("int g;\n#pragma mblock 0x4000\nint a;\n#pragma endmb\nmain() { a = 1; }\n");
  ASSERT_EQ(fixed.errors, 0) << fixed.errorText;
  EXPECT_EQ(fixed.symbol("qa"), 0x4000);
  EXPECT_EQ(fixed.symbol("qg"), kHeap);
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, MblockPragma,
                         ::testing::Values(Compiler::SmallC, Compiler::FastC),
                         libtest::compilerName);

}  // namespace
