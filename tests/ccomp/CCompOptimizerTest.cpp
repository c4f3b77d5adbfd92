// The peephole optimiser over listings as the output layer stores them.
#include <gtest/gtest.h>

#include "CCompTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Feeds assembler listings to the optimiser and checks the rewritten lines together with the saved
// count it returns. The helper builds a fresh compiler for each call, sets the level and
// overwrites the caller's lines with the result. The second test runs a whole compile, where the
// same rewrite has to show in the program and in the log.
int optimize(Lines& lines, int level = 1) {
  ccomp::AutoLinker linker(nullptr);
  ccomp::CComp cc(&linker, nullptr);
  cc.OptimizeLevel = level;
  base::StringList list(lines);
  const int saved = cc.OptimizeListing(list);
  lines = list.lines();
  return saved;
}

TEST(CCompOptimizer, Patterns) {
  struct Case {
    const char* name;
    Lines in;
    Lines out;
    // The first case trades two one-byte instructions, PUSH HL and POP DE, for a single EX DE,HL,
    // so it expects 1.
    int saved;
  };
  // The trailing empty lines keep a pattern from starting within the last three lines, where the
  // last case shows it is left alone. Without them the two comment cases could pass for that
  // reason instead of their own.
  const Case cases[] = {
      {"push, load, pop",
       {"\tPUSH\tHL", "\tLD\tHL,11", "\tPOP\tDE", "\tCALL\tCCMULT", "", ""},
       {"\tEX\tDE,HL", "\tLD\tHL,11\t; push hl - ld hl,n - pop de  (1)", "\tCALL\tCCMULT", "", ""},
       1},
      {"top of stack",
       {"\tLD\tHL,0", "\tADD\tHL,SP", "\tCALL\tCC_HL_FROM_ADDR_HL", "", ""},
       {"\tPOP\tHL\t\t; ld hl,0 - add sp,hl - call CC_HL_FROM_ADDR_HL  (5)", "\tPUSH\tHL", "", ""},
       5},
      {"second word of the stack",
       {"\tLD\tHL,2", "\tADD\tHL,SP", "\tCALL\tCC_HL_FROM_ADDR_HL", "", ""},
       {"\tPOP\tBC\t\t; ld hl,2 - add sp,hl - call CC_HL_FROM_ADDR_HL  (3)", "\tPOP\tHL",
        "\tPUSH\tHL", "\tPUSH\tBC", "", ""},
       3},
      {"load and push a double",
       {"\tCALL\tDLOAD", "\tCALL\tDPUSH", "\tRET", ""},
       {"\tCALL\tDLDPSH\t; call dload - call dpush (3)", "\tRET", ""},
       3},
      {"three exchanges",
       {"\tEX\tDE,HL", "\tEX\tDE,HL", "\tEX\tDE,HL", "\tRET", ""},
       {"\tEX\tDE,HL", "\tRET", ""},
       2},
      {"load into DE",
       {"\tEX\tDE,HL", "\tLD\tHL,(qHLINE)", "\tEX\tDE,HL", "\tRET", ""},
       {"\tLD\tDE,(qHLINE)\t; ex de,hl - ld hl,x - ex de,hl (2)", "\tRET", ""},
       2},
      {"a comment line between breaks the pattern",
       {"\tPUSH\tHL", ";  x", "\tLD\tHL,1", "\tPOP\tDE", "", ""},
       {"\tPUSH\tHL", ";  x", "\tLD\tHL,1", "\tPOP\tDE", "", ""},
       0},
      {"an instruction named only in a comment does not match",
       {"\tPUSH\tHL", "\tLD\tA,B\t; LD HL,5", "\tPOP\tDE", "", ""},
       {"\tPUSH\tHL", "\tLD\tA,B\t; LD HL,5", "\tPOP\tDE", "", ""},
       0},
      {"a pattern in the last three lines stays",
       {"\tRET", "\tPUSH\tHL", "\tLD\tHL,1", "\tPOP\tDE"},
       {"\tRET", "\tPUSH\tHL", "\tLD\tHL,1", "\tPOP\tDE"},
       0},
  };
  for (const auto& c : cases) {
    Lines lines = c.in;
    EXPECT_EQ(optimize(lines), c.saved) << c.name;
    EXPECT_EQ(lines, c.out) << c.name;
  }
  // This input saves 1 at level 1, so an unchanged listing shows that level 0 switches the
  // rewriting off.
  Lines off = cases[0].in;
  EXPECT_EQ(optimize(off, 0), 0);
  EXPECT_EQ(off, cases[0].in);
}

TEST(CCompOptimizer, CompileReportsTheSavedBytes) {
  cctest::Options options;
  options.optimize = 1;
  const auto r = cctest::compile("int x;\nf() { x = x * 11; }\n", options);
  EXPECT_NE(
      r.main().find("\tLD\tHL,(qx)\n\tEX\tDE,HL\n\tLD\tHL,11\t; push hl - ld hl,n - pop de  (1)\n"
                    "\tCALL\tCCMULT\n"),
      std::string::npos)
      << r.main();
  // The space before the digit and the line break after it pin the total to exactly 1, not 11 or
  // 21.
  EXPECT_NE(r.log.find("  Felszabadított byte-ok száma: 1\n"), std::string::npos);
}

}  // namespace
