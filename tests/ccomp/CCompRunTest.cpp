// C programs compiled with the built-in library, assembled by our assembler
// and run on our Z80 core; their globals hold the results.
#include <gtest/gtest.h>

#include <map>

#include "tests/lib/LibHarness.h"

namespace {

struct Case {
  const char* name;
  const char* source;
  std::map<std::string, int16_t> expected;  // global -> value as a signed word
};

void runProgram(const Case& c, int optimize, int linkerMode) {
  const libtest::Program program = libtest::compileSmallC(c.source, optimize, linkerMode);
  ASSERT_EQ(program.errors, 0) << c.name << "\n" << program.errorText;
  libtest::Machine m(program, libtest::Compiler::SmallC);
  ASSERT_TRUE(m.callC("qmain", {}, 20000000)) << c.name;
  for (const auto& [name, value] : c.expected)
    EXPECT_EQ(static_cast<int16_t>(m.word(program.symbol("q" + name))), value)
        << c.name << ": " << name << " (optimize " << optimize << ", linker mode " << linkerMode
        << ")";
}

const Case kCorpus[] = {
    {"operators",
     "int a, b, c, d, e, f, g, h;\n"
     "main() {\n"
     "  int x; int y;\n"
     "  x = 7; y = -2;\n"
     "  a = x / y;\n"
     "  b = x % y;\n"
     "  c = x * y + 100;\n"
     "  d = (x << 3) | 1;\n"
     "  e = -x >> 1;\n"
     "  f = x & 3 ^ 1;\n"
     "  g = x > y && y < 0;\n"
     "  h = !x || x == 7;\n"
     "}\n",
     {{"a", -3}, {"b", -1}, {"c", 86}, {"d", 57}, {"e", -4}, {"f", 2}, {"g", 1}, {"h", 1}}},
    {"loops, switch, recursion and pointers",
     "int sum, fact, cnt, arr[10], sw;\n"
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "main() {\n"
     "  int i; int *p;\n"
     "  for (i = 0; i < 10; i++) arr[i] = i * i;\n"
     "  sum = 0; p = arr;\n"
     "  while (p < arr + 10) sum += *p++;\n"
     "  fact = 1; i = 1;\n"
     "  do { fact = fact * i; i++; } while (i <= 7);\n"
     "  cnt = 0;\n"
     "  for (i = 0; i < 20; i++) { if (i % 2) continue; if (i > 12) break; cnt++; }\n"
     "  switch (fib(10)) { case 55: sw = 1; break; case 0: sw = 2; break; default: sw = 3; }\n"
     "}\n",
     {{"sum", 285}, {"fact", 5040}, {"cnt", 7}, {"sw", 1}}},
    {"chars, strings and structs",
     "struct pt { int x; int y; char tag; };\n"
     "struct pt pts[3];\n"
     "int r1, r2, r3, len;\n"
     "char name[8] = \"abc\";\n"
     "unsigned char uc;\n"
     "char sc;\n"
     "int slen(char *s) { int n; n = 0; while (*s++) n++; return n; }\n"
     "main() {\n"
     "  struct pt *q;\n"
     "  pts[1].x = 10; pts[1].y = 20; pts[1].tag = 'z';\n"
     "  q = &pts[1];\n"
     "  r1 = q->x + q->y;\n"
     "  r2 = q->tag;\n"
     "  len = slen(name) + strlen(name);\n"
     "  uc = 200; sc = 200;\n"
     "  r3 = uc + sc;\n"
     "}\n",
     {{"r1", 30}, {"r2", 122}, {"len", 6}, {"r3", 144}}},
    {"compound assignment, conditional and goto",
     "int t1, t2, t3, t4;\n"
     "main() {\n"
     "  int i; int j;\n"
     "  i = 5; j = 3;\n"
     "  i += j; i -= 1; i *= 3; i /= 2; i %= 7;\n"
     "  t1 = i;\n"
     "  j <<= 4; j >>= 1; j |= 1; j &= 0x1d; j ^= 4;\n"
     "  t2 = j;\n"
     "  t3 = i > j ? i : j;\n"
     "  i = 0;\n"
     "loop:\n"
     "  i++;\n"
     "  if (i < 10) goto loop;\n"
     "  t4 = i;\n"
     "}\n",
     {{"t1", 3}, {"t2", 29}, {"t3", 29}, {"t4", 10}}},
    {"division by powers of two and tests against 0",
     "int d1, d2, d3, d4, d5, d6; unsigned u1;\n"
     "main() {\n"
     "  int x; int y; unsigned u;\n"
     "  x = -7; y = 3; u = 40000;\n"
     "  d1 = x / 2; d2 = x / 4; d3 = x * 8;\n"
     "  if (0 < x) d4 = 5;\n"
     "  if (0 < y) d5 = 1;\n"
     "  if (x <= 0) d6 = 1;\n"
     "  u1 = u / 8;\n"
     "}\n",
     {{"d1", -3}, {"d2", -1}, {"d3", -56}, {"d4", 0}, {"d5", 1}, {"d6", 1}, {"u1", 5000}}},
    {"doubles",
     "double a; int r1, r2, r3;\n"
     "main() {\n"
     "  int seven; int two;\n"
     "  seven = 7; two = 2;\n"
     "  a = 3; a = a * seven; r1 = a;\n"
     "  a = a / two; r2 = a;\n"
     "  a = -a; r3 = a;\n"
     "}\n",
     {{"r1", 21}, {"r2", 10}, {"r3", -11}}},
};

TEST(CCompRun, CorpusGivesItsResults) {
  for (const auto& c : kCorpus) {
    runProgram(c, 0, 0);  // routines after each function
    runProgram(c, 1, 1);  // optimised, routines after all the C code
  }
}

}  // namespace
