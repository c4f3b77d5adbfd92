// A call inside a later argument of another call, which may reach the outer callee (directly,
// through other functions, through a function pointer, inside the routine library) and use the
// parameter cells Fast C keeps each function's arguments in, leaves the outer call's arguments
// as they were computed. Each program is built by both compilers at both optimisation levels
// and run on our Z80 core, and by SDCC, the reference (the library's Min and Max, which SDCC
// lacks, are written out for it): the values in r must be the reference's.
#include <gtest/gtest.h>

#include <string>

#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

struct CallProgram {
  const char* name;
  const char* source;  // stores its values into int r[8]
};

const char kReferenceLibrary[] =
    "#ifdef __SDCC\n"
    "int Min(int a, int b) { return a < b ? a : b; }\n"
    "int Max(int a, int b) { return a > b ? a : b; }\n"
    "#endif\n";

const CallProgram kCallPrograms[] = {
    {"the callee reached through another function",
     "int r[8];\n"
     "int h(int a, int b) { return a * 10 + b; }\n"
     "int h3(int a, int b, int c) { return a * 100 + b * 10 + c; }\n"
     "int g(int x) { return h(x, x + 1) + h3(x, x, x); }\n"
     "int main() {\n"
     "  int c; c = 1;\n"
     "  r[0] = h(1, g(2));\n"
     "  r[1] = h3(1, 2, g(1));\n"
     "  r[2] = h3(1, g(1), 2);\n"
     "  r[3] = h(1, 2 + g(3));\n"
     "  r[4] = h(1, c ? g(2) : 0);\n"
     "  r[5] = h(1, h(2, g(3)));\n"
     "  r[6] = h(g(1), 5);\n"
     "  r[7] = h3(c, c && g(1), g(2));\n"
     "  return 0;\n"
     "}\n"},
    {"calls through a function pointer",
     "int r[8];\n"
     // SDCC calls through a pointer only with the parameters it declares, which the dialect
     // does not write.
     "#ifdef __SDCC\n"
     "int (*fp)(int, int);\n"
     "#else\n"
     "int (*fp)();\n"
     "#endif\n"
     "int h(int a, int b) { return a * 10 + b; }\n"
     "int g(int x) { return h(x, x + 1); }\n"
     "int k(int x) { return fp(x, 4); }\n"
     "int main() {\n"
     "  fp = h;\n"
     "  r[0] = fp(1, g(2));\n"
     "  r[1] = h(1, fp(2, 3));\n"
     "  r[2] = fp(1, fp(2, 3));\n"
     "  r[3] = h(1, k(5));\n"
     "  r[4] = (*fp)(2, k(1));\n"
     "  r[5] = fp(g(1), 5);\n"
     "  return 0;\n"
     "}\n"},
    {"library routines that call the library routine",
     "int r[8];\n"
     "int clamp(int v) { return Max(0, Min(v, 7)); }\n"
     "int main() {\n"
     "  r[0] = Min(3, clamp(20));\n"
     "  r[1] = Max(9, clamp(-5));\n"
     "  r[2] = Min(7, clamp(20)) * 100 + Max(3, clamp(-5));\n"
     "  r[3] = Max(Min(4, clamp(5)), clamp(6));\n"
     "  r[4] = Min(clamp(9), 5);\n"
     "  return 0;\n"
     "}\n"},
};

TEST(ArgumentCells, ACallInALaterArgumentLeavesTheEarlierArguments) {
  if (!difftest::haveSdcc()) GTEST_SKIP() << "sdcc is missing (scripts/install-deps.sh)";
  tvc::test::TempDir dir;
  const std::vector<difftest::GlobalCell> cells = {{"r", 16}};
  for (const CallProgram& p : kCallPrograms) {
    const difftest::Outcome reference =
        difftest::runSdcc(std::string(kReferenceLibrary) + p.source, cells, dir.path());
    ASSERT_TRUE(reference.ok) << p.name << ": " << reference.error;
    for (const difftest::Build& build : difftest::kBuilds) {
      const difftest::Outcome o = difftest::runOurs(p.source, cells, build);
      ASSERT_TRUE(o.ok) << p.name << ", " << build.name() << ": " << o.error;
      EXPECT_EQ(difftest::difference(cells, o, reference), "") << p.name << ", " << build.name();
    }
  }
}

}  // namespace
