// C programs compiled with the built-in library, assembled by our assembler
// and run on our Z80 core; their globals hold the results.
#include <gtest/gtest.h>

#include <map>

#include "tests/lib/LibHarness.h"

namespace {

// Runs small C programs from source to result: each is compiled, loaded into an emulated machine,
// started at its main, and judged by the words left in its globals. A program returns nothing to
// the test, so whatever it computes has to be stored in a global that the case lists with its
// value. The programs run both plain and optimised, with a different linker mode each time, and
// must give the same values.
struct Case {
  const char* name;
  const char* source;
  std::map<std::string, int16_t> expected;  // global -> value as a signed word
};

// The ASSERT macros return from the function they stand in, which is why this one returns void. A
// program that fails to compile or run ends only its own check, and the calling loop goes on with
// the next one.
void runProgram(const Case& c, int optimize, int linkerMode) {
  const libtest::Program program = libtest::compileSmallC(c.source, optimize, linkerMode);
  ASSERT_EQ(program.errors, 0) << c.name << "\n" << program.errorText;
  libtest::Machine m(program, libtest::Compiler::SmallC);
  // Globals are read only after the call to main reports success. C names carry a q in front in
  // the assembler symbols, for main as for the variables below.
  ASSERT_TRUE(m.callC("qmain", {}, 20000000)) << c.name;
  // Memory words come back as 16 bits, so the cast is needed for negative results: -3 is stored as
  // 0xFFFD and would otherwise compare as 65533. Two bytes are read for each name, so list int or
  // unsigned globals here and copy a char into an int first, as r2 = q->tag does.
  for (const auto& [name, value] : c.expected)
    EXPECT_EQ(static_cast<int16_t>(m.word(program.symbol("q" + name))), value)
        << c.name << ": " << name << " (optimize " << optimize << ", linker mode " << linkerMode
        << ")";
}

// Expected values follow 16-bit arithmetic: 300 * 300 is 90000, less 65536 gives 24464. Division
// drops the fraction while a right shift rounds down, so -7 / 2 is -3 but -7 >> 1 is -4. Plain
// char is signed: 200 in sc reads as -56, and 200 - 56 makes 144. d4 is never assigned, because 0
// < -7 is false, so its 0 also relies on globals starting cleared. In the library-name case the
// program's own function wins even when defined after its use: Min(3, 9) gives 27, the product.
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
     {{"a", -3}, {"b", 1}, {"c", 86}, {"d", 57}, {"e", -4}, {"f", 2}, {"g", 1}, {"h", 1}}},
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
     {{"r1", 21}, {"r2", 10}, {"r3", -10}}},  // C drops the fraction: (int)-10.5 is -10
    {"calls through function pointers",
     "struct ops { int (*op)(); int k; };\n"
     "struct ops o;\n"
     "int (*gp)();\n"
     "int r1, r2, r3, r4, r5, r6, r7;\n"
     "int add(int a, int b) { return a + b; }\n"
     "int sub(int a, int b) { return a - b; }\n"
     "int apply(int (*f)(), int a, int b) { return (*f)(a, b); }\n"
     "main() {\n"
     "  int (*fp)();\n"
     "  fp = add;\n"
     "  r1 = (*fp)(3, 4);\n"
     "  r2 = fp(10, 4);\n"
     "  fp = sub;\n"
     "  r3 = (**fp)(10, 4);\n"
     "  r4 = apply(add, 20, 5) + apply(sub, 1, 2) * 100;\n"
     "  r5 = (*add)(1, 1);\n"
     "  gp = sub; o.op = add;\n"
     "  r6 = (*gp)(9, 2) * 10 + (*o.op)(1, 2);\n"
     "  fp = *gp;\n"
     "  r7 = fp == gp;\n"
     "}\n",
     {{"r1", 7}, {"r2", 14}, {"r3", 6}, {"r4", -75}, {"r5", 2}, {"r6", 73}, {"r7", 1}}},
    {"the program's own functions named like library routines",
     "int r1, r2, r3, r4, r5;\n"
     "int isqrt(unsigned n);\n"
     "int abs(int n) { return n + 1000; }\n"
     "main() {\n"
     "  int (*f)();\n"
     "  r1 = isqrt(49);\n"
     "  r2 = abs(-5);\n"
     "  f = Min; r3 = (*f)(3, 9);\n"
     "  r4 = strlen(\"abcd\");\n"
     "  r5 = Max(3, 9);\n"
     "}\n"
     "int isqrt(unsigned n) { return n + 2000; }\n"
     "int Min(int a, int b) { return a * b; }\n",
     {{"r1", 2049}, {"r2", 995}, {"r3", 27}, {"r4", 4}, {"r5", 9}}},
    {"constants: beyond 16 bits, and on the left of a fast multiply",
     "int r1, r2, r3, r4, r5, r6, r7;\n"
     "main() {\n"
     "  int x;\n"
     "  x = -7;\n"
     "  r1 = 300 * 300;\n"
     "  r2 = 70000 + x;\n"
     "  r3 = 8 * x;\n"
     "  r4 = 3 * x;\n"
     "  r5 = 256 * x + 10 * x;\n"
     "  r6 = 15 * x;\n"
     "  r7 = 11 * x;\n"
     "}\n",
     {{"r1", 24464},
      {"r2", 4457},
      {"r3", -56},
      {"r4", -21},
      {"r5", -1862},
      {"r6", -105},
      {"r7", -77}}},
};

// Optimisation and linker mode change together, so a failure in the second run alone does not tell
// which of them caused it; the message prints both settings.
TEST(CCompRun, CorpusGivesItsResults) {
  for (const auto& c : kCorpus) {
    runProgram(c, 0, 0);  // routines after each function
    runProgram(c, 1, 1);  // optimised, routines after all the C code
  }
}

// Each source stops right after the closing brace of main. In the first two that last line holds
// the whole function, in the third only the brace, so losing it would drop either the store to r
// or the end of the body.
TEST(CCompRun, LastLineWithoutALineBreakIsCompiled) {
  for (const char* source : {"int r;\nmain() { r = 5; }", "int r;\nint y;\nmain() { r = 5; }",
                             "int r;\n\nmain() {\n  r = 5;\n}"}) {
    // All three sources share one case name, so the trace is what tells them apart in a failure
    // message.
    SCOPED_TRACE(source);
    const Case c{"no final line break", source, {{"r", 5}}};
    runProgram(c, 0, 0);
    runProgram(c, 1, 1);
  }
}

}  // namespace
