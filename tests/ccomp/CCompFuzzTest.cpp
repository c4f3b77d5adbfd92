// Damaged sources: the compiler reports errors and ends, whatever the input.
#include <gtest/gtest.h>

#include <random>

#include "CCompTestSupport.h"

namespace {

const char* const kSeeds[] = {
    "struct pt { int x; char *n; } a[2] = {{1, \"a\"}, {2, \"b\"}};\n"
    "int f(int *p, double d) { int i; for (i = 0; i < 4; i++) p[i] += i * 3; return d; }\n"
    "main() { int q[4]; switch (f(q, 0)) { case 1: break; default: goto e; } e: ; }\n",
    "#define N 3\n#ifdef N\nchar s[] = \"x//y\";\n#else\nint y;\n#endif\n"
    "int (*fp)();\nmain() { fp = main; while (N) { if (s[0] == 'x') break; else continue; } }\n",
    "#asm\n\tnop\n#endasm\n#pragma mblock 0x100\nint z;\n#pragma endmb\n"
    "union u { char c; int i; } v;\nmain() { v.i = sizeof(union u) ? -1 : ~0; do v.c++; while "
    "(v.c); }\n",
    "struct s { int a[3]; char *p; struct s *n; } g, *gp = 0;\n"
    "int f(int x, int y) { return x ? y : -x; }\n"
    "main() { int (*h)(); h = f; g.a[1] = f(1, f(2, 3)) + h(4, 5);\n"
    "  gp = &g; gp->a[2] += g.p[1] * 10 / 4 % 8; gp->n->a[0]++; x: goto x; }\n",
};

// Both compilers read the same damaged sources.
TEST(CCompFuzz, DamagedSourcesEnd) {
  std::mt19937 rng(12345);
  int refused = 0;
  const std::string alphabet = "{}()[];,:'\"\\/*#+-<>=!&|?.0x9aZ_ \t\n";
  for (const char* seed : kSeeds) {
    for (int round = 0; round < 1000; ++round) {
      std::string s = seed;
      const int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 4) {
          case 0:
            s.erase(at, 1 + rng() % 8);
            break;
          case 1:
            s.insert(at, 1, alphabet[rng() % alphabet.size()]);
            break;
          case 2:
            s[at] = alphabet[rng() % alphabet.size()];
            break;
          default:
            s.resize(at);
            break;
        }
      }
      // Each compile ends, every error it counts stands on its own line in the
      // pane naming the source line, and one without errors writes its program.
      for (const cctest::Compiled& c :
           {cctest::compile(s), cctest::compileFast(s, {round % 2, 0, {}})}) {
        int reported = 0;
        for (size_t at = c.log.find("[Sor: "); at != std::string::npos;
             at = c.log.find("[Sor: ", at + 1))
          ++reported;
        ASSERT_EQ(reported, c.errors) << s << "\n" << c.log;
        if (c.errors > 0)
          ++refused;
        else
          ASSERT_FALSE(c.lines.empty()) << s;  // a program without errors is written
      }
    }
  }
  // The damage is real: many of the sources are refused.
  EXPECT_GT(refused, 1000);
}

}  // namespace
