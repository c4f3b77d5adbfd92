// C programs in the dialect both compilers share, built by ours and by SDCC and run on our
// Z80 core: the globals each program names must end with the same values.
//
// Fast C builds every program that needs no recursion.
//
// SDCC's build is difftest::buildSdcc (Differential.h): the globals are "_" + C name there.
// Ours: compiled with the built-in library and assembled by our assembler ("q" + C name),
// once plain and once optimised. Plain char is signed in our dialect, so SDCC is told
// --fsigned-char.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Files.h"
#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"
#include "tests/lib/LibHarness.h"

namespace {

// One row of the table below. The bare name Program means this struct, while libtest::Program is a
// built image ready to load, so both kinds appear side by side in globals() and in the test.
struct Program {
  // Besides labelling failures, the name steers the test: a name containing "recursion" keeps the
  // row away from Fast C. A new row with a recursive function needs that word in its name, and
  // renaming the existing one would send it to Fast C.
  const char* name;
  // The same text goes unchanged to SDCC and to our compilers, so it has to stay within what all
  // of them accept. It must define main, because our builds are entered at "qmain".
  const char* source;
  // The int globals to compare; "name[n]" compares n words of an int array.
  std::vector<std::string> globals;
};

// No row states its expected values: they come from running SDCC's build. Results are read back as
// 16-bit words, so char data is checked through ints, as when g[i] = text[i] copies the escapes or
// primes counts what sieve left unmarked. Some rows rely on 16-bit wrap-around: y * 2000 with y =
// 37 is 74000, which leaves 8464 in m2. Others rely on plain char being signed: c = 200 becomes
// -56, so chars ends as -56 + -3 * 2 = -62.
const Program kPrograms[] = {
    {"arithmetic, shifts and comparisons",
     "int q1, q2, q3, q4, r1, r2, r3, m1, m2, s1, s2, s3, c1, c2, c3;\n"
     "unsigned u1, u2, u3;\n"
     "int main() {\n"
     "  int x; int y; unsigned u;\n"
     "  x = -1234; y = 37; u = 60000;\n"
     "  q1 = x / y; q2 = y / -5; q3 = x / -7; q4 = -x / 3;\n"
     "  r1 = x % y; r2 = -x % 10; r3 = x % -y;\n"
     "  m1 = x * y; m2 = y * 2000;\n"
     "  s1 = x >> 3; s2 = y << 9; s3 = (x & 0xff0) | (y ^ 5);\n"
     "  u1 = u / 7; u2 = u % 1000; u3 = u >> 4;\n"
     "  c1 = (x < y) + 2 * (u > 50000) + 4 * (x >= -1234) + 8 * (y != 37);\n"
     "  c2 = !x + (x && y) + (0 || y) + ~y;\n"
     "  c3 = -x - -y;\n"
     "  return 0;\n"
     "}\n",
     {"q1", "q2", "q3", "q4", "r1", "r2", "r3", "m1", "m2", "s1", "s2", "s3", "c1", "c2", "c3",
      "u1", "u2", "u3"}},
    {"loops and arrays",
     "int primes, sorted[8], steps, last;\n"
     "char sieve[200];\n"
     "int main() {\n"
     "  int i; int j; int t;\n"
     "  primes = 0;\n"
     "  for (i = 2; i < 200; i++) {\n"
     "    if (sieve[i]) continue;\n"
     "    primes++; last = i;\n"
     "    for (j = i + i; j < 200; j += i) sieve[j] = 1;\n"
     "  }\n"
     "  for (i = 0; i < 8; i++) sorted[i] = (i * 37 + 11) % 17 - 8;\n"
     "  steps = 0;\n"
     "  i = 0;\n"
     "  while (i < 7) {\n"
     "    j = 0;\n"
     "    do {\n"
     "      if (sorted[j] > sorted[j + 1]) {\n"
     "        t = sorted[j]; sorted[j] = sorted[j + 1]; sorted[j + 1] = t; steps++;\n"
     "      }\n"
     "      j++;\n"
     "    } while (j < 7 - i);\n"
     "    i++;\n"
     "  }\n"
     "  return 0;\n"
     "}\n",
     {"primes", "last", "sorted[8]", "steps"}},
    {"pointers and strings",
     "char text[20] = \"Hello, world\";\n"
     "char copy[20];\n"
     "int len, diff, vowels, sum, words[5];\n"
     "int count(char *s, char c) { int n; n = 0; while (*s) if (*s++ == c) n++; return n; }\n"
     "int fill(int *p, int n, int v) { while (n--) { *p++ = v; v = v * 3; } return v; }\n"
     "int main() {\n"
     "  char *p; char *q; int *w;\n"
     "  p = text; q = copy;\n"
     "  while (*q++ = *p++);\n"
     "  len = p - text - 1;\n"
     "  copy[0] = 'J';\n"
     "  diff = copy[0] - text[0];\n"
     "  vowels = count(copy, 'o') + count(text, 'l');\n"
     "  fill(words, 5, -2);\n"
     "  sum = 0;\n"
     "  for (w = &words[4]; w >= words; w--) sum = sum * 2 + *w;\n"
     "  return 0;\n"
     "}\n",
     {"len", "diff", "vowels", "sum", "words[5]"}},
    {"structs",
     "struct item { int key; char tag; int val; };\n"
     "struct item items[4];\n"
     "int total, best, tags, size;\n"
     "int set(struct item *it, int k, char t) { it->key = k; it->tag = t; return it->val = k * t; "
     "}\n"
     "int main() {\n"
     "  int i; struct item *p;\n"
     "  for (i = 0; i < 4; i++) set(&items[i], 10 - 3 * i, 'a' + i);\n"
     "  total = 0; best = 0; tags = 0;\n"
     "  for (p = items; p < items + 4; p++) {\n"
     "    total += p->val;\n"
     "    if (p->key > items[best].key - 5) best = p - items;\n"
     "    tags = tags * 4 + p->tag - 'a';\n"
     "  }\n"
     "  items[2].val = items[1].key;\n"
     "  size = sizeof(struct item);\n"
     "  return 0;\n"
     "}\n",
     {"total", "best", "tags", "size"}},
    {"hex and octal escapes in characters and strings",
     "char text[8] = \"\\x41\\x62Z\\x7a\\101\\xe1\";\n"
     "int c1, c2, c3, c4, s1, s2, s3, g[7];\n"
     "int main() {\n"
     "  char *p; int i;\n"
     "  c1 = '\\x41'; c2 = '\\x7f' + '\\101'; c3 = '\\xe1'; c4 = '\\x0' + '\\x00F';\n"
     "  p = \"\\x41Z\\x7a\\101\\xFF\";\n"
     "  s1 = p[0] + p[1] * 256; s2 = p[2] + p[3] * 256; s3 = p[4] + p[5];\n"
     "  for (i = 0; i < 7; i++) g[i] = text[i];\n"
     "  return 0;\n"
     "}\n",
     {"c1", "c2", "c3", "c4", "s1", "s2", "s3", "g[7]"}},
    {"calls and recursion",
     "int f, g, a, h, m, chars;\n"
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "int gcd(int a, int b) { if (b == 0) return a; return gcd(b, a % b); }\n"
     "int ack(int m, int n) {\n"
     "  if (m == 0) return n + 1;\n"
     "  if (n == 0) return ack(m - 1, 1);\n"
     "  return ack(m - 1, ack(m, n - 1));\n"
     "}\n"
     "int hanoi(int n) { if (n == 0) return 0; return hanoi(n - 1) * 2 + 1; }\n"
     "int mix(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }\n"
     "int sc(char c) { return c; }\n"
     "int main() {\n"
     "  char c;\n"
     "  f = fib(15);\n"
     "  g = gcd(1071, 462);\n"
     "  a = ack(2, 3);\n"
     "  h = hanoi(12);\n"
     "  m = mix(1, 2, 3, gcd(20, 8)) - mix(4, 3, 2, 1);\n"
     "  c = 200;\n"
     "  chars = sc(c) + sc(-3) * 2;\n"
     "  return 0;\n"
     "}\n",
     {"f", "g", "a", "h", "m", "chars"}},
    // Prototypes of every parameter count, in another order than their definitions: declared
    // twice, once after the body, beside a function whose body comes first, with parameters
    // unnamed.
    {"prototypes in any order and number",
     "int p3, p2, p1, p0, pc, tw, sum;\n"
     "int three(int a, int b, int c);\n"
     "int two(int, int);\n"
     "char *at(char *s, int i);\n"
     "int none();\n"
     "int one(int z);\n"
     "int twice(int a) { return a * 2; }\n"
     "int twice(int a);\n"
     "int one(int z);\n"
     "int main() {\n"
     "  p3 = three(1, 2, 3); p2 = two(5, 6); p1 = one(4); p0 = none();\n"
     "  pc = *at(\"abc\", 1); tw = twice(21);\n"
     "  sum = p3 + p2 + p1 + p0 + pc + tw;\n"
     "  return 0;\n"
     "}\n"
     "int none() { return 1000; }\n"
     "int two(int a, int b) { return a * b; }\n"
     "int one(int z) { return z + 100; }\n"
     "char *at(char *s, int i) { return s + i; }\n"
     "int three(int a, int b, int c) { return a * 100 + b * 10 + c; }\n",
     {"p3", "p2", "p1", "p0", "pc", "tw", "sum"}},
    // Prototypes declared "extern", named or not, and among the variables of declaration lists
    // (one of them over three lines).
    {"extern prototypes and prototypes in declaration lists",
     "extern int half(int v), third(int v);\n"
     "extern char *skip(char *, int);\n"
     "int count,\n"
     "    twice(int v, int w),\n"
     "    limit;\n"
     "char c0, *at(char *s, int i), c1;\n"
     "int total, chars;\n"
     "int main() {\n"
     "  count = half(84);\n"
     "  limit = twice(count, 1);\n"
     "  c0 = *at(\"abc\", 2); c1 = *skip(\"xyz\", 1);\n"
     "  chars = c0 * 200 + c1;\n"
     "  total = third(9) + count + limit;\n"
     "  return 0;\n"
     "}\n"
     "int half(int v) { return v / 2; }\n"
     "int third(int v) { return v / 3; }\n"
     "int twice(int v, int w) { return v * 2 + w; }\n"
     "char *at(char *s, int i) { return s + i; }\n"
     "char *skip(char *s, int n) { return s + n; }\n",
     {"count", "limit", "chars", "total"}},
};

// Splits an entry of Program::globals into the C name, which is returned, and the number of words
// to compare, which is stored through `words` (it must not be null). "sorted[8]" gives "sorted"
// and 8; "primes" gives "primes" and 1.
std::string globalName(const std::string& entry, int* words) {
  // Without a bracket this is npos, which the count tests for and which also makes the substr
  // below return the whole entry, so a scalar needs no branch of its own there.
  const size_t bracket = entry.find('[');
  *words = bracket == std::string::npos ? 1 : std::atoi(entry.c_str() + bracket + 1);
  // Drops the bracket and what follows, since the symbol table knows the array by its bare name.
  return entry.substr(0, bracket);
}

// The words of the globals `p` names, as the run left them.
std::vector<int16_t> globals(const libtest::Machine& m, const libtest::Program& program,
                             const std::string& prefix, const Program& p) {
  // Filled in the order of p.globals, with arrays expanded in place. labels() walks the entries
  // the same way, and the test pairs the two by index, so a change to one order must be made in
  // both.
  std::vector<int16_t> values;
  for (const auto& entry : p.globals) {
    int words = 0;
    const std::string name = globalName(entry, &words);
    // The prefix is the only difference between looking a global up in SDCC's build ("_primes")
    // and in ours ("qprimes").
    const uint16_t at = program.symbol(prefix + name);
    // Elements are two bytes apart: "sorted[8]" reads at, at + 2, up to at + 14. The cast shows a
    // word such as 0xFFFF as -1 even for an unsigned global; both sides are cast alike, so
    // equality is unaffected.
    for (int i = 0; i < words; ++i) values.push_back(static_cast<int16_t>(m.word(at + 2 * i)));
  }
  return values;
}

// The label of each compared word, "name" or "name[i]", in the order of globals().
std::vector<std::string> labels(const Program& p) {
  std::vector<std::string> out;
  for (const auto& entry : p.globals) {
    int words = 0;
    const std::string name = globalName(entry, &words);
    // Tests for the bracket and not for words > 1, so that an array of one element would still be
    // labelled "name[0]".
    if (entry.find('[') == std::string::npos)
      out.push_back(name);
    else
      for (int i = 0; i < words; ++i) out.push_back(name + "[" + std::to_string(i) + "]");
  }
  return out;
}

// For each program, SDCC's build runs once to give the expected words, then each of our builds is
// run and compared with them: plain and optimised for both compilers, or for Small C alone when
// the program recurses.
TEST(SdccDifferential, ProgramsEndWithTheSameGlobals) {
  // Without SDCC there is nothing to compare with, so the test is reported as skipped, not failed.
  if (!difftest::haveSdcc()) GTEST_SKIP() << "sdcc is missing (scripts/install-deps.sh)";
  for (const auto& p : kPrograms) {
    tvc::test::TempDir dir;
    const libtest::Program peer = difftest::buildSdcc(p.source, dir.path());
    // An ASSERT leaves the whole test, so a failed build or run also stops the programs after it;
    // the comparisons further down use EXPECT and carry on.
    ASSERT_EQ(peer.errors, 0) << p.name << ": SDCC's build failed\n" << peer.errorText;
    libtest::Machine peerRun(peer, libtest::Compiler::SmallC);
    // SDCC's image is started at address 0 and must reach its "done" label, whereas ours are
    // called at main. The limit turns an endless loop into a failure.
    ASSERT_TRUE(peerRun.runTo(0, peer.symbol("done"), 50000000))
        << p.name << ": SDCC's build did not halt";
    // Read only after the run has ended, as the values are taken from the machine's memory.
    const std::vector<int16_t> expected = globals(peerRun, peer, "_", p);
    const std::vector<std::string> names = labels(p);

    // Fast C keeps parameters in static cells: the recursive program is Small C's alone.
    const bool recursive = std::string(p.name).find("recursion") != std::string::npos;
    for (const auto compiler : {libtest::Compiler::SmallC, libtest::Compiler::FastC}) {
      if (compiler == libtest::Compiler::FastC && recursive) continue;
      const char* which = compiler == libtest::Compiler::FastC ? "Fast C" : "Small C";
      // The flag goes into both optimisation arguments, so they are either both off or both on;
      // mixed settings are not covered here.
      for (int optimize : {0, 1}) {
        const libtest::Program ours = compiler == libtest::Compiler::FastC
                                          ? libtest::compileFastC(p.source, optimize, optimize)
                                          : libtest::compileSmallC(p.source, optimize, optimize);
        ASSERT_EQ(ours.errors, 0) << p.name << ", " << which << " (optimize " << optimize << ")\n"
                                  << ours.errorText;
        // A new machine for each build keeps the globals left by one run from reaching the next.
        libtest::Machine run(ours, compiler);
        ASSERT_TRUE(run.callC("qmain", {}, 50000000))
            << p.name << ", " << which << " (optimize " << optimize << ") did not return";
        const std::vector<int16_t> actual = globals(run, ours, "q", p);
        // Indexing all three vectors by names.size() is sound because each expands the same
        // p.globals. Every differing word is reported, not just the first.
        for (size_t i = 0; i < names.size(); ++i)
          EXPECT_EQ(actual[i], expected[i]) << p.name << ", " << which << ": global " << names[i]
                                            << " (optimize " << optimize << ")";
      }
    }
  }
}

}  // namespace
