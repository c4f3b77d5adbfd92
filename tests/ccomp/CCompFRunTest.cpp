// Programs compiled with the Fast C compiler, assembled by our assembler and
// run on our Z80 core; each program's globals are compared with the same
// program compiled by Small C (and with the values C gives them).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/Text.h"
#include "ccomp/fastc/CCompFOperatorTable.h"
#include "tests/lib/LibHarness.h"

namespace {

// A program to run plus the globals to inspect afterwards. Its main takes no arguments and leaves
// its results in globals, because runProgram calls "qmain" with an empty argument list and then
// reads memory, not a return value.
struct Case {
  // Printed in front of each failure; it plays no part in compiling or in finding symbols.
  const char* name;
  const char* source;
  // The names are those of the C source, without the "q" that the symbols carry; runProgram adds
  // it. Only globals listed here are read back by name, and each is read as a full 16-bit word, so
  // a char global would bring its neighbouring byte along. Naming an array reads its first
  // element: {"mul", 74} is mul[0] = 37 * 2.
  std::map<std::string, int16_t> expected;  // global -> value as a signed word
};

// Compiles c with the chosen compiler, runs its main on a fresh machine and returns the globals
// found in memory, keyed by their C names. When compilation fails the result is an empty map, so
// callers must look names up with a fallback instead of calling at() directly. The caller does the
// comparing; here only a compile error or a run that does not succeed is reported.
std::map<std::string, int16_t> runProgram(const Case& c, libtest::Compiler compiler, int optimize,
                                          int linkerMode) {
  // Done once, before the choice of compiler, so both compilers get the same bytes.
  const std::string source = base::text::utf8ToCp1250(c.source);
  const libtest::Program program = compiler == libtest::Compiler::FastC
                                       ? libtest::compileFastC(source, optimize, linkerMode)
                                       : libtest::compileSmallC(source, optimize, linkerMode);
  std::map<std::string, int16_t> values;
  // EXPECT and not ASSERT: the ASSERT macros of GoogleTest return without a value, which a
  // function returning a map cannot do. The early return on the next line does that job by hand.
  EXPECT_EQ(program.errors, 0) << c.name << "\n" << program.errorText << "\n" << program.source;
  if (program.errors) return values;
  // The machine also has to know which compiler made the program, so the same value that picked
  // the compile function above is passed on here.
  libtest::Machine m(program, compiler);
  // A failed run does not stop the function: the globals are still read below, and the caller then
  // reports those that differ, in addition to this message.
  EXPECT_TRUE(m.callC("qmain", {}, 50000000)) << c.name << "\n" << program.source;
  // Symbols of the compiled program are the C names with a "q" in front, as in "qmain" and in the
  // "qr5" that one program's #asm block stores to. The cast turns the raw word into the signed
  // value used in the table: 0xFFFD becomes -3.
  for (const auto& [name, value] : c.expected)
    values[name] = static_cast<int16_t>(m.word(program.symbol("q" + name)));
  // Arrays named mul and dv are compared element by element with the other compiler.
  for (const char* array : {"mul", "dv"}) {
    // Most programs have neither array, and asking for the address of an absent symbol has to be
    // avoided, hence the test before the loop.
    if (!program.has(std::string("q") + array)) continue;
    // The 20 matches the declarations int mul[20] and int dv[20]; a program that uses one of these
    // names for a shorter array would have unrelated memory compared. Elements are 2 bytes apart,
    // so dv[3] is at the address of qdv plus 6 and is stored under the key "dv3". Elements the
    // program never assigns are globals without an initialiser, so both compilers should leave
    // them 0.
    for (int i = 0; i < 20; ++i)
      values[std::string(array) + std::to_string(i)] =
          static_cast<int16_t>(m.word(uint16_t(program.symbol(std::string("q") + array) + 2 * i)));
  }
  // Holds the listed globals and, for a program with the arrays, also the keys "mul0" to "mul19"
  // and "dv0" to "dv19", which expected does not contain.
  return values;
}

// Both compilers must accept each program, as both run the whole table. Expected values follow
// 16-bit int and signed char. For instance sw2 is 1 + 10 for i = 0 (case 0 falls through), 10 for
// i = 1 and 4 * 100 for i = 2, where continue skips j = 3: 421. In the program with big[1600], 'a'
// + i wraps to a zero byte at i = 159, so strlen gives 159, not 1500; big[1499] is 1596 - 6 * 256
// = 60, and r1 is 219.
const Case kPrograms[] = {
    {"arithmetic, globals and calls",
     "int a, b, c, d, e, f, g, h, q1, q2;\n"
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
     "  x = -7; q1 = x / 2; x /= 4; q2 = x;\n"
     "}\n",
     {{"a", -3},
      {"b", -1},
      {"c", 86},
      {"d", 57},
      {"e", 2},
      {"f", 2},
      {"g", 1},
      {"h", 1},
      {"q1", -3},
      {"q2", -1}}},
    {"loops, switch, break and continue",
     "int sum, fact, cnt, sw, sw2, k;\n"
     "int arr[10];\n"
     "int pick(int v) {\n"
     "  int r;\n"
     "  switch (v) { case 1: r = 10; break; case -1: r = 20; break;\n"
     "    case 'a': r = 30; break; default: r = 40; }\n"
     "  return r;\n"
     "}\n"
     "main() {\n"
     "  int i; int j;\n"
     "  for (i = 0; i < 10; i++) arr[i] = i * i;\n"
     "  sum = 0; i = 0;\n"
     "  while (i < 10) { sum += arr[i]; i++; }\n"
     "  fact = 1; i = 1;\n"
     "  do { fact = fact * i; i++; } while (i <= 7);\n"
     "  cnt = 0;\n"
     "  for (i = 0; i < 20; i++) { if (i % 2) continue; if (i > 12) break; cnt++; }\n"
     "  sw = pick(1) + pick(-1) + pick(97) + pick(5);\n"
     "  sw2 = 0;\n"
     "  for (i = 0; i < 3; i++) {\n"
     "    switch (i) { case 0: sw2 += 1; case 1: sw2 += 10; break; case 2:\n"
     "      for (j = 0; j < 5; j++) { switch (j) { case 3: continue; } sw2 += 100; } }\n"
     "  }\n"
     "  k = 0; for (;;) { if (++k == 5) break; }\n"
     "}\n",
     {{"sum", 285}, {"fact", 5040}, {"cnt", 7}, {"sw", 100}, {"sw2", 421}, {"k", 5}}},
    {"pointers, arrays and strings through the library",
     "int r1, r2, r3, r4, r5, r6, r7, r8, r9;\n"
     "char buf[20];\n"
     "char name[8] = \"abc\";\n"
     "int vals[5] = {3, 1, 4};\n"
     "char *msg = \"hello\";\n"
     "int slen(char *s) { int n; n = 0; while (*s++) n++; return n; }\n"
     "main() {\n"
     "  int *p; int *q; char *c;\n"
     "  p = vals; q = &vals[3];\n"
     "  r1 = q - p;\n"
     "  r2 = *p + 1;\n"
     "  r3 = p[2] + 1;\n"
     "  p[1] += 5; r4 = vals[1];\n"
     "  *q = 9; r5 = vals[3] + *(p + 3);\n"
     "  strcpy(buf, name); strcat(buf, msg);\n"
     "  r6 = strlen(buf) * 10 + slen(msg);\n"
     "  r7 = strcmp(name, \"abd\") < 0;\n"
     "  memset(buf, 'x', 3); c = buf; r8 = c[2] + (c[3] == 'h');\n"
     "  memcpy(buf + 10, name, 4); r9 = buf[11];\n"
     "}\n",
     {{"r1", 3},
      {"r2", 4},
      {"r3", 5},
      {"r4", 6},
      {"r5", 18},
      {"r6", 85},
      {"r7", 1},
      {"r8", 121},
      {"r9", 98}}},
    {"structs, members and member arrays",
     "struct pt { int x; int y; char tag; int arr[4]; };\n"
     "struct pt pts[3];\n"
     "struct pt one;\n"
     "int r1, r2, r3, r4, r5, r6, r7;\n"
     "main() {\n"
     "  struct pt *q; int *p; int i;\n"
     "  pts[1].x = 10; pts[1].y = 20; pts[1].tag = 'z';\n"
     "  q = &pts[1];\n"
     "  r1 = q->x + q->y;\n"
     "  r2 = q->tag;\n"
     "  one.x = 5; one.y = one.x * 3; r3 = one.y;\n"
     "  for (i = 0; i < 4; i++) one.arr[i] = i + 100;\n"
     "  r4 = one.arr[2];\n"
     "  p = one.arr; r5 = p[3];\n"
     "  q->arr[1] = 77; r6 = pts[1].arr[1];\n"
     "  q->x++; r7 = pts[1].x;\n"
     "}\n",
     {{"r1", 30}, {"r2", 122}, {"r3", 15}, {"r4", 102}, {"r5", 103}, {"r6", 77}, {"r7", 11}}},
    {"compound assignment, conditional, unary and goto",
     "int t1, t2, t3, t4, t5, t6, t7, t8;\n"
     "main() {\n"
     "  int a; int b; int *p;\n"
     "  a = 5; a += 2; a -= 10; a *= 4; t1 = a;\n"
     "  b = 100; b /= 8; b %= 5; t2 = b;\n"
     "  a = 6; b = a > 3 ? a * 2 : a - 1; t3 = b;\n"
     "  t4 = -a + ~a + !a;\n"
     "  a = 1; b = 0;\n"
     "again:\n"
     "  b += a; a++;\n"
     "  if (a <= 4) goto again;\n"
     "  t5 = b;\n"
     "  a = 3; p = &a; *p += 4; t6 = a;\n"
     "  a = 0x10 | 010; t7 = a << 2 >> 1;\n"
     "  b = 7; t8 = b++ + ++b;\n"
     "}\n",
     {{"t1", -12},
      {"t2", 2},
      {"t3", 12},
      {"t4", -13},
      {"t5", 10},
      {"t6", 7},
      {"t7", 52},
      {"t8", 16}}},
    {"unsigned values and the library's Min and Max",
     "unsigned char uc; char sc; unsigned int u;\n"
     "int r1, r2, r3, r4, r5, r6;\n"
     "main() {\n"
     "  uc = 200; sc = 200;\n"
     "  r1 = uc + sc;\n"
     "  u = 40000; r2 = u / 8; r3 = u % 7;\n"
     "  r4 = u > 30000;\n"
     "  r5 = Min(3, -4) * 10 + Max(3, -4);\n"
     "  r6 = UMax(3, 40000) == 40000;\n"
     "}\n",
     {{"r1", 144}, {"r2", 5000}, {"r3", 2}, {"r4", 1}, {"r5", -37}, {"r6", 1}}},
    {"nested calls of one function",
     "int r1, r2, r3;\n"
     "int sub(int a, int b) { return a - b; }\n"
     "int add3(int a, int b, int c) { return a + b * 10 + c * 100; }\n"
     "main() {\n"
     "  r1 = sub(100, sub(10, 3));\n"
     "  r2 = add3(1, add3(2, 0, 0), 3);\n"
     "  r3 = sub(r1 ? 50 : 60, r2 > 300 ? (r1 < 0 ? 1 : 2) : 3);\n"
     "}\n",
     {{"r1", 93}, {"r2", 321}, {"r3", 48}}},
    {"function pointers, prototypes and a lone array as a value",
     "int r1, r2, r3, r4;\n"
     "int vals[4] = {5, 6, 7, 8};\n"
     "int add(int a, int b);\n"
     "int neg(int a) { return -a; }\n"
     "int seven() { return 7; }\n"
     "int *table() { return vals; }\n"
     "main() {\n"
     "  int (*fp)(); int (*gp)(); int *p;\n"
     "  fp = add; gp = seven;\n"
     "  r1 = fp(2, 3) + add(10, 20);\n"
     "  r2 = gp() * neg(2);\n"
     "  p = table(); r3 = p[2];\n"
     "  fp = neg; r4 = fp(9);\n"
     "}\n"
     "int add(int a, int b) { return a + b; }\n",
     {{"r1", 35}, {"r2", -14}, {"r3", 7}, {"r4", -9}}},
    {"every fast multiplication and division by a power of two",
     "int mul[20]; int dv[20]; int x; char c;\n"
     "main() {\n"
     "  x = 37; c = -3;\n"
     "  mul[0] = x * 2; mul[1] = x * 3; mul[2] = x * 4; mul[3] = x * 5; mul[4] = x * 6;\n"
     "  mul[5] = x * 7; mul[6] = x * 8; mul[7] = x * 9; mul[8] = x * 10; mul[9] = x * 12;\n"
     "  mul[10] = x * 14; mul[11] = x * 15; mul[12] = x * 16; mul[13] = x * 32; mul[14] = x * 64;\n"
     "  mul[15] = x * 128; mul[16] = x * 256; mul[17] = c * 3; mul[18] = x * 1; mul[19] = x * 11;\n"
     "  dv[0] = x / 4; dv[1] = x / 1; dv[2] = x % 1; dv[3] = x / 16; dv[4] = x % 8; dv[5] = x / "
     "3;\n"
     "}\n",
     {{"mul", 74}, {"x", 37}}},
    {"locals beyond the heap, nested blocks and strings in a function",
     "int r1, r2, r3;\n"
     "int fill(char *s, int n) { int i; for (i = 0; i < n; i++) s[i] = 'a' + i; s[n] = 0; return "
     "n; }\n"
     "main() {\n"
     "  char big[1600]; char small[10]; int i;\n"
     "  fill(big, 1500); fill(small, 5);\n"
     "  r1 = big[1499] + strlen(big);\n"
     "  { int k; k = 3; r2 = small[k]; }\n"
     "  r3 = strcmp(small, \"abcde\");\n"
     "}\n",
     {{"r1", 219}, {"r2", 100}, {"r3", 0}}},
    {"sorting, reversing and initialised structs",
     "struct pair { int k; char *name; };\n"
     "struct pair pr = {7, 0};\n"
     "int v[6] = {5, -3, 9, 0, 12, -7};\n"
     "char word[8] = \"stressed\";\n"
     "int r1, r2, r3, r4, r5, r6;\n"
     "sort(int *a, int n) {\n"
     "  int i; int j; int t;\n"
     "  for (i = 0; i < n - 1; i++)\n"
     "    for (j = 0; j < n - 1 - i; j++)\n"
     "      if (a[j] > a[j + 1]) { t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }\n"
     "}\n"
     "reverse(char *s) {\n"
     "  char *e; char c;\n"
     "  e = s; while (*e) e++; e--;\n"
     "  while (s < e) { c = *s; *s = *e; *e = c; s++; e--; }\n"
     "}\n"
     "int classify(int x) {\n"
     "  switch (x > 0 ? 1 : x < 0 ? -1 : 0) { case 1: return 100; case -1: return -100; }\n"
     "  return 0;\n"
     "}\n"
     "main() {\n"
     "  pr.name = \"seven\";\n"
     "  sort(v, 6);\n"
     "  r1 = v[0] * 100 + v[5];\n"
     "  reverse(word);\n"
     "  r2 = word[0] * 256 + word[7];\n"
     "  r3 = pr.k + strlen(pr.name);\n"
     "  r4 = classify(5) + classify(-5) * 2 + classify(0);\n"
     "  r5 = (v[1] < 0 && v[2] >= 0) || v[3] == 99;\n"
     "  r6 = pr.name[1];\n"
     "}\n",
     {{"r1", -688}, {"r2", 25715}, {"r3", 12}, {"r4", -100}, {"r5", 1}, {"r6", 101}}},
    {"the library's Fast C entries: itoa, abs, FindByte, Poke, PokeW, SortByInt",
     "char txt[10]; int arr[5] = {40, -2, 7, 19, 3};\n"
     "char bytes[6] = {1, 2, 3, 4, 5, 6};\n"
     "int r1, r2, r3, r4, r5, r6, r7;\n"
     "main() {\n"
     "  itoa(-1234, txt); r1 = strlen(txt) * 100 + txt[1];\n"
     "  r2 = abs(-77) + abs(5);\n"
     "  r3 = FindByte(bytes, 6, 4);\n"
     "  Poke(bytes + 1, 99); r4 = bytes[1];\n"
     "  PokeW(arr, 555); r5 = arr[0];\n"
     "  SortByInt(arr, 5, 2, 1); r6 = arr[0]; r7 = arr[4];  /* as signed ints */\n"
     "}\n",
     {{"r1", 549}, {"r2", 82}, {"r4", 99}, {"r5", 555}, {"r6", -2}, {"r7", 555}}},
    {"char and pointer-to-pointer parameters, local structs, do with continue, #asm",
     "struct pt { int x; int y; };\n"
     "char *names[3];\n"
     "int r1, r2, r3, r4, r5;\n"
     "int sc(char c, unsigned char u) { return c * 1000 + u; }\n"
     "int first(char **list, int i) { char *p; p = list[i]; return p[0]; }\n"
     "main() {\n"
     "  struct pt s; int i; int n;\n"
     "  s.x = 3; s.y = s.x * 7;\n"
     "  r1 = s.x + s.y;\n"
     "  r2 = sc(-2, 200);\n"
     "  names[0] = \"ab\"; names[1] = \"cd\"; names[2] = \"ef\";\n"
     "  r3 = first(names, 2);\n"
     "  i = 0; n = 0;\n"
     "  do { i++; if (i == 3) continue; n += i; } while (i < 6);\n"
     "  r4 = n;\n"
     "#asm\n"
     "\tld hl,4321\n"
     "\tld (qr5),hl\n"
     "#endasm\n"
     "}\n",
     {{"r1", 24}, {"r2", -1800}, {"r3", 101}, {"r4", 18}, {"r5", 4321}}},
    // A lone operand of any kind is loaded where its value is needed: a
    // returned string literal or address, a literal as a condition.
    {"string literals and addresses returned or tested alone",
     "char *own() { return \"own\"; }\n"
     "char *pick(int i) { if (i) return (\"yes\"); return \"no\"; }\n"
     "int g; char buf[4];\n"
     "int *gaddr() { return &g; }\n"
     "char *elem() { return &buf[2]; }\n"
     "int r1, r2, r3, r4, r5, r6, r7, r8;\n"
     "main() {\n"
     "  char *p; int *ip;\n"
     "  r8 = 9; p = own(); r1 = p[0] * 256 + p[2]; r2 = p[3];\n"
     "  r3 = *pick(1); r4 = pick(0)[1];\n"
     "  ip = gaddr(); *ip = 77; r5 = g;\n"
     "  p = elem(); *p = 5; r6 = buf[2];\n"
     "  r7 = 1; if (\"\") r7 = 2;\n"
     "  r8 = 0; while (\"w\") { r8 = r8 + 1; if (r8 > 2) break; }\n"
     "}\n",
     {{"r1", 111 * 256 + 110},
      {"r2", 0},
      {"r3", 121},
      {"r4", 111},
      {"r5", 77},
      {"r6", 5},
      {"r7", 2},
      {"r8", 3}}},
};

// The parameter is the optimisation level, 0 or 1, as listed in the instantiation below. The
// fixture holds no state; each program gets its own machine inside runProgram.
class FastCRun : public ::testing::TestWithParam<int> {};

// Checks three things for each program: Fast C gives the expected values, Small C gives them too,
// and the two agree on whatever else was read. A mismatch therefore shows whether Fast C, Small C
// or the table itself is out of step: if both compilers give the same other value, suspect the
// expected one.
TEST_P(FastCRun, SameResultsAsSmallC) {
  const int optimize = GetParam();
  for (const Case& c : kPrograms) {
    // The one parameter serves twice, as optimisation level and as linker mode, so only the pairs
    // 0/0 and 1/1 are run here, not the mixed ones.
    const auto fast = runProgram(c, libtest::Compiler::FastC, optimize, optimize);
    // The reference is built with the same settings whatever the parameter is, so that between the
    // two instances of this test only the Fast C side changes.
    const auto small = runProgram(c, libtest::Compiler::SmallC, 1, 0);
    for (const auto& [name, value] : c.expected) {
      // A name is missing when the program did not compile. The stand-by value -9999 is not among
      // the expected values, so a missing result fails instead of matching by accident; a new case
      // must not expect -9999.
      EXPECT_EQ(fast.count(name) ? fast.at(name) : -9999, value)
          << c.name << ": " << name << " (optimize " << optimize << ")";
      // The message leaves out the level because the Small C run does not depend on it.
      EXPECT_EQ(small.count(name) ? small.at(name) : -9999, value) << c.name << ": " << name;
    }
    // Walks what Small C produced, not expected, because the elements of mul and dv are only in
    // the run results. This is where x * 7 or x % 8 gets checked, with no value written in the
    // table: mul5 has to be equal on both sides. The listed globals are compared once more on the
    // way. If Small C failed to compile, the map is empty and the loop checks nothing, but the
    // lookups above have already failed.
    for (const auto& [name, value] : small)
      EXPECT_EQ(fast.count(name) ? fast.at(name) : -9999, value)
          << c.name << ": " << name << " (optimize " << optimize << ")";
  }
}

// Optimisation off with sequential linking, on with all routines at the back.
INSTANTIATE_TEST_SUITE_P(OptimizeLevels, FastCRun, ::testing::Values(0, 1));

// Small programs whose value comes back from main: ordinary C that Fast C
// once compiled to code that ran and returned a wrong value.
struct ReturnCase {
  // Shown in failure messages only, together with the optimisation level.
  const char* name;
  // Must define main without parameters and return an int-sized value from it; other functions and
  // globals may come before main.
  const char* source;
  // Compared as a signed word, so a result above 32767 has to be written as the negative number
  // with the same bits.
  int16_t expected;
};

// Operands are chosen so that the wrong reading of an operator gives another number. For -f() / 3
// with f() = 12004, the unsigned negation is 65536 - 12004 = 53532 and a third of it is 17844;
// signed division would give -4001. For !~u > b with u = 65535, ~u is 0 and !0 is the int 1,
// greater than -5; compared as unsigned, -5 would be 65531 and the answer 0. Storing 300 through a
// char pointer keeps 300 - 256 = 44, hence 44 * 10 + 1 = 441.
const ReturnCase kReturns[] = {
    // A constant folded from an expression is loaded where its value is needed.
    {"folded return", "int main() { int x; x = 100; return 2*3; }", 6},
    {"folded complement", "int main() { int x; x = 100; return ~0; }", -1},
    {"folded negation", "int main() { int x; x = 100; return -(5); }", -5},
    {"folded if", "int main() { int x; x = 100; if (1-1) return 1; return 2; }", 2},
    {"folded while", "int main() { int x; x = 7; while (2-2) { x = 9; break; } return x; }", 7},
    {"folded switch", "int main() { int x; x = 5; switch (1+1) { case 2: return 20; } return 30; }",
     20},
    {"unary plus alone", "int main() { int x; int y; x = 4; y = 100; return +x; }", 4},
    // The peephole pass keeps the pointer that waits in HL.
    {"pointer plus product plus int",
     "int a[20]; int main() { int *v; int *w; int r; int k;\n"
     "  v = a; r = 2; k = 3; w = v + r*5 + k; return w - a; }",
     13},
    {"pointer plus product plus char",
     "int a[20]; int main() { int *v; int *w; int r; char k;\n"
     "  v = a; r = 2; k = 3; w = v + r*5 + k; return w - a; }",
     13},
    {"pointer plus product plus unsigned char",
     "int a[20]; int main() { int *v; int *w; int r; unsigned char k;\n"
     "  v = a; r = 2; k = 3; w = v + r*5 + k; return w - a; }",
     13},
    // A store through a pointer to a pointer.
    {"store through two stars",
     "int main() { int x; int *p; int **pp; x = 5; p = &x; pp = &p; **pp = 1; return x; }", 1},
    {"load through two stars",
     "int main() { int x; int *p; int **pp; x = 5; p = &x; pp = &p; return **pp; }", 5},
    {"char through two stars",
     "char buf[4]; int main() { char *cp; char **cpp; int r; buf[0] = 65; buf[1] = 66;\n"
     "  cp = buf; cpp = &cp; r = **cpp; **cpp = 67; return r * 100 + buf[0] * 10 + buf[1]; }",
     7236},
    {"char through an array of pointers",
     "char *names[3]; int main() { names[1] = \"xyz\"; return *names[1] * 10 + *names[1]; }", 1320},
    {"char through a pointer to pointers parameter",
     "int first(char **list, int i) { return *list[i]; }\n"
     "char *names[2]; int main() { names[0] = \"ab\"; names[1] = \"cd\"; return first(names, 1); }",
     99},
    // && and || run their right side only when it decides.
    {"and skips its right side",
     "int n; int bump() { n = n + 1; return 1; }\n"
     "int main() { int r; n = 0; r = 0 && bump(); return n * 10 + r; }",
     0},
    {"or skips its right side",
     "int n; int bump() { n = n + 1; return 1; }\n"
     "int main() { int r; n = 0; r = 1 || bump(); return n * 10 + r; }",
     1},
    {"and runs its right side once",
     "int n; int bump() { n = n + 1; return 7; }\n"
     "int main() { int r; n = 0; r = 3 && bump(); return n * 10 + r; }",
     11},
    {"or runs its right side once",
     "int n; int bump() { n = n + 1; return 0; }\n"
     "int main() { int r; n = 0; r = 0 || bump(); return n * 10 + r; }",
     10},
    {"null pointer guard",
     "struct s { int x; }; struct s *p; int reads;\n"
     "int get(struct s *q) { reads = reads + 1; return q->x; }\n"
     "int main() { p = 0; reads = 0; if (p && get(p)) return 1; return reads + 40; }",
     40},
    {"logic inside arithmetic",
     "int main() { int a; int b; a = 3; b = 0; return 100 + (a && b) * 10 + (a || b); }", 101},
    {"nested logic", "int main() { int a; a = 2; return (a > 1 && (a < 3 || a == 9)) + 4; }", 5},
    // A pointer difference counts elements; an integer added to it is not scaled.
    {"difference of element addresses", "int x[3]; int main() { return &x[1] - &x[0]; }", 1},
    {"difference of element addresses apart", "int a[6]; int main() { return &a[4] - &a[1]; }", 3},
    {"difference scaled into an integer",
     "int a[6]; int main() { int *p; int *q; int s; p = &a[3]; q = &a[1]; s = 5;\n"
     "  return s + (p - q) * 100; }",
     205},
    // Unsigned values stay unsigned through operators and calls.
    {"unsigned sum compared",
     "int main() { unsigned u; int i; u = 40000; i = 1; return u + i > 0; }", 1},
    {"unsigned result compared", "unsigned f() { return 40000; } int main() { return f() > 5; }",
     1},
    {"unsigned shifted right", "int main() { unsigned u; u = 0x8000; return u >> 8; }", 128},
    {"unsigned sum shifted right", "int main() { unsigned u; u = 0x8000; return (u + 0) >> 8; }",
     128},
    {"unsigned parameter shifted right",
     "int sh(unsigned v) { return v >> 8; } int main() { return sh(0x8000); }", 128},
    {"unsigned result shifted right",
     "unsigned f() { return 0x8000; } int main() { return f() >> 8; }", 128},
    {"unsigned sum divided",
     "int main() { unsigned u; int i; u = 65534; i = 0; return (u + i) / 1000; }", 65},
    {"unsigned product compared", "int main() { unsigned u; u = 20000; return u * 2 > 100; }", 1},
    {"unsigned result negated and divided",
     "unsigned f() { return 12004; } int main() { return -f() / 3; }", 17844},
    {"not of an unsigned value is an int",
     "int main() { unsigned u; int b; u = 65535; b = -5; return !~u > b; }", 1},
    // A remainder stays a remainder under a following constant operation.
    {"remainder times a constant", "int main() { int x; x = 145; return (x % 100) * 7; }", 315},
    {"remainder plus a constant", "int main() { int x; x = 145; return x % 100 + 2; }", 47},
    // Calls through (*f)(...) as through f(...).
    {"call through star with arguments",
     "int add(int a, int b) { return a + b; }\n"
     "int main() { int (*f)(); f = add; return (*f)(2, 3); }",
     5},
    {"call through a star parameter",
     "int twice(int v) { return v * 2; }\n"
     "int apply(int (*f)(), int v) { return (*f)(v) + 1; }\n"
     "int main() { return apply(twice, 20); }",
     41},
    {"call through star without arguments",
     "int seven() { return 7; }\n"
     "int main() { int (*g)(); g = seven; return (*g)() * 10; }",
     70},
    // What a call returns is read through "*", parenthesised or not.
    {"star of a parenthesised char pointer call",
     "char s[3]; char *f() { return s; }\n"
     "int main() { s[0] = 7; s[1] = 9; return *(f()) * 10 + *((f())) + s[1]; }",
     86},
    {"star of a char pointer call",
     "char s[2]; char *f() { return s; } int main() { s[0] = -3; return *f(); }", -3},
    {"star of an unsigned char pointer call",
     "unsigned char s[2]; unsigned char *f() { return s; }\n"
     "int main() { s[0] = 200; return *f() + 1; }",
     201},
    {"star of an int pointer call",
     "int v[2]; int *f() { return v; } int main() { v[0] = 1234; return *f() - 4; }", 1230},
    {"store through a char pointer call",
     "char s[2]; char *f() { return s; } int main() { s[1] = 1; *f() = 300; return s[0] * 10 + "
     "s[1]; }",
     441},
    {"stores through an int pointer call with an argument",
     "int v[4]; int *g(int i) { return &v[i]; }\n"
     "int main() { v[1] = 6; *g(2) = 3; *g(1) += 4; return v[2] * 100 + v[1]; }",
     310},
    // A store through the pointer a conditional picks.
    {"store through a conditional pointer",
     "int a; int b; int main() { int *p; int *q; int c; p = &a; q = &b; a = 1; b = 2;\n"
     "  c = 1; *(c ? p : q) = 5; c = 0; *(c ? p : q) = 7; return a * 10 + b; }",
     57},
    {"store through a conditional char pointer",
     "char s[2]; int main() { char *p; int c; p = s; s[0] = 1; s[1] = 2;\n"
     "  c = 0; *(c ? p : p + 1) = 9; return s[0] * 10 + s[1]; }",
     19},
    {"compound stores through conditional pointers",
     "int v[4]; int *g(int i) { return &v[i]; }\n"
     "int main() { int c; int *ip; c = 0; v[3] = 1; *(c ? g(0) : g(3)) += 2;\n"
     "  ip = v; *(c ? ip : ip + 1) += 10; return v[3] * 100 + v[1] * 10 + v[0]; }",
     400},
    // A subscript of a pointer that an expression in parentheses computes.
    {"subscript of a conditional pointer",
     "int a[3]; int b[3]; int main() { int *p; int *q; int c; int i; p = a; q = b; a[1] = 4;\n"
     "  b[1] = 6; b[2] = 8; c = 0; i = 2; return (c ? p : q)[1] * 100 + (c ? p : q)[i] * 10\n"
     "  + (1 ? p : q)[1]; }",
     684},
    {"store into a subscript of a conditional pointer",
     "int a[3]; int b[3]; int main() { int *p; int *q; int c; int i; p = a; q = b; c = 1;\n"
     "  (c ? p : q)[1] = 5; c = 0; i = 2; (c ? p : q)[i] = 7; (c ? p : q)[1] += 3;\n"
     "  return a[1] * 100 + b[2] * 10 + b[1]; }",
     573},
    {"subscript of an element address",
     "int ia[4]; int main() { int i; ia[2] = 9; ia[3] = 4; i = 2; (&ia[1])[2] = 5;\n"
     "  return (&ia[1])[1] * 10 + (&ia[0])[i + 1]; }",
     95},
    // A call's pointer result subscripted, and in pointer arithmetic.
    {"subscript of a char pointer call",
     "char s[4]; char *f() { return s; }\n"
     "int main() { int i; s[1] = 7; s[2] = 3; i = 2; f()[3] = 1; f()[i] += 2;\n"
     "  return f()[1] * 100 + f()[i] * 10 + s[3]; }",
     751},
    {"subscript of an int pointer call with arguments",
     "int v[4]; int *f0(int a, int *g0) { return g0 + a; }\n"
     "int main() { v[1] = 300; v[2] = 40; f0(1, v)[2] = 5; return f0(1, v)[0] + f0(0, v)[2] + "
     "v[3]; }",
     345},
    {"int pointer call in arithmetic",
     "int v[4]; int *f() { return v; }\n"
     "int main() { int i; v[1] = 20; v[2] = 3; i = 2; *(f() + 3) = 100;\n"
     "  return *(f() + 1) + *(f() + i) + v[3]; }",
     123},
    {"member of a struct pointer call",
     "struct S { int a; char c; int b; } sv[2], *sp; struct S *g() { return sp; }\n"
     "int main() { int x; sp = &sv[1]; g()->b = 4; g()->c = 7; g()->a = 2; g()->b += 1;\n"
     "  x = g()->b; return x * 100 + g()->c * 10 + sv[1].a; }",
     572},
    // The pointers that a pointer to pointers or an array of pointers holds,
    // subscripted.
    {"subscripts of unsigned char pointers held in pointers",
     "unsigned char buf[4]; unsigned char *tab[2]; unsigned char **t;\n"
     "int main() { int i; buf[1] = 200; tab[1] = buf; t = tab; i = 1; t[1][0] = 3;\n"
     "  tab[1][2] = 250; return t[1][1] + tab[1][0] * 1000 + t[i][i + 1]; }",
     3450},
    // A string literal is the address of its chars.
    {"string literals dereferenced and subscripted",
     "int main() { int c; c = 0; return *\"zw\" + \"abc\"[2] * 10 + (c ? \"ab\" : \"cd\")[1]; }",
     1212},
    {"string literals subscripted by a variable",
     "int main() { int c; int i; c = 1; i = 1; return \"abc\"[i] * 10 + (c ? \"ab\" : \"cd\")[i];\n"
     "}",
     1078},
    // A conditional between a struct pointer and an element's address as
    // the target of a member store.
    {"store through a member of a conditional struct address",
     "struct S { int a; int b; } sv[2], *sp;\n"
     "int main() { int c; sp = &sv[0]; c = 1; (c ? sp : &sv[1])->a = 7; c = 0;\n"
     "  (c ? sp : &sv[1])->b = 5; (c ? sp : &sv[1])->a += 2; (c ? sp : sv + 1)->b += 1;\n"
     "  return sv[0].a * 100 + sv[1].a * 10 + sv[1].b; }",
     726},
    {"subscripts of unsigned char pointers held in a member",
     "unsigned char buf[4]; unsigned char *tab[2]; struct H { int a; unsigned char **b; } h[2];\n"
     "int main() { buf[2] = 201; tab[1] = buf; h[1].b = tab; h[1].b[1][3] = 4;\n"
     "  return h[1].b[1][2] * 10 + buf[3]; }",
     2014},
    {"unsigned ints through an unsigned pointer call",
     "unsigned w[2]; unsigned *f() { return w; }\n"
     "int main() { w[1] = 40000; return (*(f() + 1) / 20000) * 10 + (f()[1] > 1); }",
     21},
    {"pointers held in arrays of pointers and pointers to pointers step by what they point to",
     "int a[3]; int *ia[2]; int **pp; char s[4]; char *ca[2];\n"
     "int main() { a[1] = 7; a[2] = 9; s[2] = 5; ia[0] = a; ia[1] = a + 2; ca[1] = s;"
     " pp = ia;\n"
     "  return *(ia[0] + 1) * 1000 + *(ca[1] + 2) * 100 + (ia[1] - ia[0]) * 10"
     " + *(*pp + 2) + (*(ia[0] + 1) + 1 == 8) * 20000; }",
     27529},
    {"pointers held in an array compare as addresses",
     "char *ca[2]; int *ia[2]; char *cp;\n"
     "int main() { cp = 0; ca[0] = cp + 0x7FF0; ca[1] = cp + 0x8010;"
     " ia[0] = ca[0]; ia[1] = ca[1];\n"
     "  return (ca[0] < ca[1]) + (ca[1] > ca[0]) * 2 + (ia[0] <= ia[1]) * 4"
     " + (ca[1] >= ca[0]) * 8; }",
     15},
    {"a signed char read through a held pointer stays signed",
     "char s[2]; char *ca[1];\n"
     "int main() { s[0] = -3; ca[0] = s; return (*ca[0] < 0) + (*ca[0] + 1 == -2) * 2; }",
     3},
};

// Separate from FastCRun because its cases are judged by main's return value and are compiled by
// Fast C alone. The parameter is again the optimisation level.
class FastCReturn : public ::testing::TestWithParam<int> {};

// Runs the whole table at one optimisation level. Small C is not involved: the expected number is
// the only reference.
TEST_P(FastCReturn, MainReturnsTheValueCGives) {
  const int optimize = GetParam();
  for (const ReturnCase& c : kReturns) {
    // The linker mode stays 0 at both levels, unlike in FastCRun, where it follows the parameter.
    const libtest::Program program =
        libtest::compileFastC(base::text::utf8ToCp1250(c.source), optimize, 0);
    // A case that does not compile is reported and skipped, and the later cases still run.
    EXPECT_EQ(program.errors, 0) << c.name << "\n" << program.errorText;
    if (program.errors) continue;
    libtest::Machine m(program, libtest::Compiler::FastC);
    // Being an ASSERT, this leaves the test at the first program that does not run to its end, so
    // the cases after it are not tried at this level. HL would hold no return value to compare
    // after such a run.
    ASSERT_TRUE(m.callC("qmain", {}, 5000000)) << c.name << "\n" << program.source;
    // The return value of main is taken from HL straight after the call, before anything else runs
    // on the machine. The register is an unsigned word, so without the cast 0xFFFF would not equal
    // the -1 expected of ~0.
    EXPECT_EQ(static_cast<int16_t>(m.hl()), c.expected)
        << c.name << " (optimize " << optimize << ")";
  }
}

// Each value makes one test that goes through all of kReturns; a failure names its case through
// c.name.
INSTANTIATE_TEST_SUITE_P(OptimizeLevels, FastCReturn, ::testing::Values(0, 1));

// An operand of the folding test: a 16-bit value as an int or as an unsigned int.
struct FoldOperand {
  // Held in the host's wider int so that both ranges fit, -32768 to 32767 and 0 to 65535, and so
  // that defined can compare it without 16-bit wrapping.
  int value;
  // Part of the operand's identity: 7 as an int and 7 as an unsigned int are two operands, since
  // the type can change the result of a division, a comparison or a right shift.
  bool isUnsigned;
};

// The operand as a constant expression of its type: an unsigned int below 0x8000 can only be
// written as the result of an unsigned operation.
std::string constantText(const FoldOperand& o) {
  // 0xFFFF does not fit a 16-bit int, so the hexadecimal constant is unsigned and makes the
  // difference unsigned too. The value 7 becomes "(0xFFFF - 65528)" and 0x8000 becomes "(0xFFFF -
  // 32767)". The parentheses keep the subtraction together when an operator is put beside it.
  if (o.isUnsigned) return "(0xFFFF - " + std::to_string(0xFFFF - o.value) + ")";
  // C has no negative literals: -32768 is a minus applied to 32768, which is already too large for
  // a 16-bit int and would not have type int. -32767 - 1 stays within int all the way.
  if (o.value == -32768) return "(-32767 - 1)";
  // Negative values come out without parentheses, as in "-7"; foldedText has to keep the sign
  // apart from the operator before it.
  return std::to_string(o.value);
}

// The operation on constants, which the compiler folds.
std::string foldedText(const ccomp::syOperator& op, const FoldOperand& a, const FoldOperand& b) {
  // The added parentheses keep a minus from meeting the sign of its operand: negating -7 gives
  // "-(-7)", whereas "--7" would be read as a decrement.
  if (op.Unary) return op.Text + ("(" + constantText(a) + ")");
  // The spaces matter for the same reason: 1 minus -7 is written "1 - -7".
  return constantText(a) + " " + op.Text + " " + constantText(b);
}

// Whether C defines the operation on 16-bit ints: no division by 0, no quotient beyond int, a
// shift count from 0 to 15.
bool defined(const ccomp::syOperator& op, const FoldOperand& a, const FoldOperand& b) {
  // Only the count is checked, whatever its type and whatever is shifted. Of the operands in the
  // test this keeps the counts 0, 1, 2, 7 and 15.
  if (op.Kind == ccomp::OperatorKind::Shift) return b.value >= 0 && b.value <= 15;
  // -32768 / -1 would be 32768, which an int cannot hold; it is left out for the remainder as
  // well. As soon as either side is unsigned the case is kept, because -1 is then converted to
  // 65535 and the quotient fits.
  if (op.Code == ccomp::FOp::Divide || op.Code == ccomp::FOp::Modulo)
    return b.value != 0 && (a.isUnsigned || b.isUnsigned || a.value != -32768 || b.value != -1);
  // Everything else is let through, including int sums and products that overflow, such as 32767 +
  // 1. For these the test asks that folding and generated code wrap to the same word.
  return true;
}

// Every operator that folds, over operands at the edges of 16-bit int and unsigned int and of
// each byte, and over every mix of the two types: the value folded into an initialiser is the
// one the generated code computes from the same operands at run time.
TEST(FastCFolding, AgreesWithTheRunTimeCode) {
  // All operands of both types in one list; the groups below pick from it by type. The int 0 must
  // stay in the list, since it is the partner that unary operators are paired with.
  std::vector<FoldOperand> operands;
  // Thirteen ints, so an operator without excluded cases gets 13 * 13 = 169 pairs in its int/int
  // group. Repeating a value here would only repeat cases.
  for (const int v : {0, 1, 2, 7, 15, -1, -7, 255, 256, 1000, 32767, -32767, -32768})
    operands.push_back({v, false});
  // Several values also appear in the int list, so that the same bits are tried under both types;
  // 0x8000 and above are the ones that would turn negative if the type were lost.
  for (const int v : {0, 1, 7, 15, 255, 256, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF})
    operands.push_back({v, true});
  // Counts the operators actually tested, for the check at the end that the loop did not skip its
  // work.
  int folding = 0;
  for (const ccomp::syOperator& op : ccomp::OperatorTable()) {
    // The table's own marking decides what is tested, so an operator newly marked as folding is
    // picked up here without a change to the test.
    if (op.Fold != ccomp::FoldRule::Fold) continue;
    ++folding;
    // One group of cases per mix of operand types; each case is folded into f<group> and
    // computed from l<group> (and r<group>) into z<group>.
    std::vector<std::vector<std::pair<FoldOperand, FoldOperand>>> groups;
    // The groups come in the order int/int, int/unsigned, unsigned/int, unsigned/unsigned.
    // Splitting by type is needed because each group's operands are stored in arrays, and an array
    // has one element type.
    for (const bool leftUnsigned : {false, true})
      for (const bool rightUnsigned : {false, true}) {
        // A unary operator has no right operand, so it gets two groups, one for each type of its
        // left operand.
        if (op.Unary && rightUnsigned) continue;
        // The reference is valid only until the next group is appended, which may move the
        // vector's elements; it is used within this round of the loop only.
        auto& g = groups.emplace_back();
        // Pairs each left operand with each right one and keeps those of this group's types that C
        // defines. For a unary operator the right side is pinned to the int 0, so each operand
        // occurs once and not thirteen times.
        for (const FoldOperand& a : operands)
          for (const FoldOperand& b : operands)
            if (a.isUnsigned == leftUnsigned && b.isUnsigned == rightUnsigned &&
                (op.Unary ? b.value == 0 : defined(op, a, b)))
              g.push_back({a, b});
      }
    // One program is built per operator: source collects the array definitions, code the loops
    // that go into its main.
    std::string source, code;
    for (size_t i = 0; i < groups.size(); ++i) {
      const std::string n = std::to_string(i), size = std::to_string(groups[i].size());
      // The first pair speaks for the whole group, as the grouping gave all its pairs the same
      // types. This relies on no group being empty; a change to the operands or to defined must
      // leave at least one pair in each.
      const char* left = groups[i][0].first.isUnsigned ? "unsigned" : "int";
      const char* right = groups[i][0].second.isUnsigned ? "unsigned" : "int";
      std::string folded, lefts, rights;
      // The three lists grow together, so line k of each belongs to pair k, which is what lets the
      // results be matched by index later. The plain number is enough for lefts and rights,
      // because there the array's declaration sets the type.
      for (const auto& [a, b] : groups[i]) {
        folded += foldedText(op, a, b) + ",\n";
        lefts += std::to_string(a.value) + ",\n";
        rights += std::to_string(b.value) + ",\n";
      }
      // An initialiser of a global must be a constant, so the compiler has to work these out
      // itself. The array is int even for unsigned operators' results; the conversion keeps the 16
      // bits, and only those are compared.
      source += "int f" + n + "[" + size + "] = {\n" + folded + "};\n";
      source += std::string(left) + " l" + n + "[" + size + "] = {\n" + lefts + "};\n";
      // Written for unary operators too, filled with zeros, although their loop does not read it.
      source += std::string(right) + " r" + n + "[" + size + "] = {\n" + rights + "};\n";
      // Int like f, so that both results pass through the same conversion when stored.
      source += "int z" + n + "[" + size + "];\n";
      // For int/int addition this gives "for (k = 0; k < 169; k++) z0[k] = l0[k] + r0[k];", and
      // for a unary operator "z0[k] = ~l0[k];". Indexing with the variable k makes the operands
      // come from memory, so the operation is left to the generated code.
      code += "  for (k = 0; k < " + size + "; k++) z" + n + "[k] = " +
              (op.Unary ? op.Text + std::string("l") + n + "[k]"
                        : "l" + n + "[k] " + op.Text + " r" + n + "[k]") +
              ";\n";
    }
    // k is declared once here and shared by the loops of all groups, which run one after the
    // other.
    source += "main() { int k;\n" + code + "}\n";
    // Compiled at level 1 only, with linker mode 0.
    const libtest::Program program = libtest::compileFastC(source, 1, 0);
    // Ends the whole test, so operators later in the table are not tried after a failure here; the
    // values could not be read without a program.
    ASSERT_EQ(program.errors, 0) << op.Text << "\n" << program.errorText;
    libtest::Machine m(program, libtest::Compiler::FastC);
    ASSERT_TRUE(m.callC("qmain", {}, 50000000)) << op.Text;
    for (size_t i = 0; i < groups.size(); ++i) {
      // Both addresses are looked up once per group; the elements then lie 2 bytes apart in the
      // order in which the pairs were written out.
      const uint16_t folded = program.symbol("qf" + std::to_string(i));
      const uint16_t computed = program.symbol("qz" + std::to_string(i));
      for (size_t k = 0; k < groups[i].size(); ++k) {
        const auto& [a, b] = groups[i][k];
        // The raw words are compared, so no signed view is needed. This demands agreement between
        // folding and run time, not a particular value: an error made the same way in both would
        // not show. The message prints the constant expression, such as "1 - -7".
        EXPECT_EQ(m.word(uint16_t(folded + 2 * k)), m.word(uint16_t(computed + 2 * k)))
            << foldedText(op, a, b);
      }
    }
  }
  // The 19 are 5 arithmetic operators, 2 shifts, 6 comparisons, 3 bitwise ones and 3 unary ones. A
  // lower bound lets the table grow, while a table that is empty or has lost its marking fails
  // instead of passing with nothing checked.
  EXPECT_GE(folding, 19);  // "*", "/", "%", "+", "-", shifts, comparisons, bitwise; "!", "~", "-"
}

}  // namespace
