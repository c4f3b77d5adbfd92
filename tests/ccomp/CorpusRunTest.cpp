// The ordinary programs of the golden tests' corpus (tests/golden/c/corpus_*.c: games, a text
// adventure, sorting, fixed point, CRC and RLE, an RPN calculator, and five in doubles under a
// small harness) built by both compilers at both optimisation levels and run on our Z80 core:
// main's value, and for the programs in doubles the ints they leave in out[], must be those
// obtained outside this suite.
//
// How they were obtained: the integer programs were built by SDCC 4.2 for the Z80 (16-bit int,
// --fsigned-char, run to its halt) and by gcc with int, unsigned and char spelled as 16- and
// 8-bit types; both gave the values below. The programs in doubles were built by gcc (double,
// int as 16 bits, TOI as the integer part's low 16 bits); SDCC's 32-bit float is too coarse for
// their cents (it gave 93 and 46 where a wider mantissa gives 94 and 47), and took the first
// three to the same values. Fast C has no double, nor an assignment's value in an expression
// (the Small C idiom of k6_rpn): it refuses those programs by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Files.h"
#include "tests/ccomp/Differential.h"

namespace {

struct CorpusProgram {
  const char* name;                    // tests/golden/c/corpus_<name>.c
  int16_t main;                        // main's value
  std::vector<int16_t> out;            // the ints of outbuf, for a program in doubles
  const char* fastCRefusal = nullptr;  // what Fast C says of a program it does not take
};

const char kNoDouble[] = "lebegőpontos típus nem használható a Fast C-ben: double";

const CorpusProgram kCorpusPrograms[] = {
    {"h1_ballistic",
     16,
     {41, 1005, 772, 41, 80, 1443, 3014, 80, 119, 1404, 6725, 119, 158, 915, 11905, 158},
     kNoDouble},
    {"h2_mandel",
     5282,
     {121, 147, 184, 294, 330, 379, 452, 487, 615, 487, 452, 379, 330, 294, 184, 147, 5282, 182},
     kNoDouble},
    {"h3_scores", 12, {1415, 7075, 4924, 2219, 12, 10, 3, 10, 7, 104, 82, 59, -3, 9490}, kNoDouble},
    {"h4_interest",
     16,
     {1051, 16, 1104, 94, 1161, 47, 1220, 89, 1283, 35, 4387, 13, 36, -225, 833, 15},
     kNoDouble},
    {"h5_particles", 14, {860, 2, 50, 1, 950, 1, 150, 2, 0, -40, 100, -29962, 20, 11}, kNoDouble},
    {"i1_primes", -29783, {}},
    {"i2_text", 21431, {}},
    {"i3_inventory", 27352, {}},
    {"i4_life", -17553, {}},
    {"k1_snake", 10547, {}},
    {"k2_adventure", -10168, {}},
    {"k3_sorts", -27620, {}},
    {"k4_fixed", 23045, {}},
    {"k5_crc_rle", -7354, {}},
    {"k6_rpn",
     -13935,
     {},
     "az értékadás értéke nem használható fel: az értékadás csak önálló kifejezés lehet"},
};

constexpr uint64_t kBudget = 2000000000;

TEST(Corpus, EveryProgramGivesTheValuesObtainedOutside) {
  for (const CorpusProgram& c : kCorpusPrograms) {
    const std::string path =
        std::string(TVC_SOURCE_DIR) + "/tests/golden/c/corpus_" + c.name + ".c";
    const auto source = base::files::readText(path);
    ASSERT_TRUE(source) << path;
    for (const difftest::Build& build : difftest::kBuilds) {
      SCOPED_TRACE(std::string(c.name) + ", " + build.name());
      const bool fast = build.compiler == libtest::Compiler::FastC;
      const libtest::Program program = fast ? libtest::compileFastC(*source, build.optimize, 0)
                                            : libtest::compileSmallC(*source, build.optimize, 0);
      if (fast && c.fastCRefusal) {
        EXPECT_GT(program.errors, 0);
        EXPECT_NE(program.errorText.find(c.fastCRefusal), std::string::npos) << program.errorText;
        continue;
      }
      ASSERT_EQ(program.errors, 0) << program.errorText;
      libtest::Machine m(program, build.compiler);
      ASSERT_TRUE(m.callC("qmain", {}, kBudget));
      EXPECT_EQ(static_cast<int16_t>(m.hl()), c.main);
      if (c.out.empty()) continue;
      std::vector<int16_t> out;
      for (size_t i = 0; i < c.out.size(); ++i)
        out.push_back(static_cast<int16_t>(m.word(program.symbol("qoutbuf") + 2 * i)));
      EXPECT_EQ(out, c.out);
    }
  }
}

}  // namespace
