// Library routines that share their code with sibling entries (the number conversions, the
// two key waits, the interrupt routines) beside a program that writes one of the siblings
// itself: the program's routine is the program's, every other entry stays the library's. Each
// program is built by both compilers at both optimisation levels and run on our Z80 core; main
// gives one bit for each check that held.
#include <gtest/gtest.h>

#include <string>

#include "tests/ccomp/CCompTestSupport.h"
#include "tests/ccomp/Differential.h"

namespace {

struct OwnRoutine {
  const char* name;   // the entry the program writes itself
  const char* own;    // its definition
  const char* calls;  // main's body: the library's siblings and the own routine, one bit each
  int16_t expected;
};

// The checks of the number conversions: "own" where the program's routine answers.
std::string conversionChecks(const std::string& own) {
  const auto text = [&](const char* name, const char* call, const char* library) {
    return std::string("  if (!strcmp(") + call + ", \"" + (own == name ? "own" : library) +
           "\")) r = r | ";
  };
  return text("itoa", "itoa(-123, b)", "-123") + "1;\n" + text("utoa", "utoa(40000, b)", "40000") +
         "2;\n" + text("itos", "itos(-5)", "-5") + "4;\n" + text("utos", "utos(65535)", "65535") +
         "8;\n";
}

// The program's conversions write "own" (returning the literal itself would not show Fast C's
// text of the body; the library's answers are checked against literals).
const std::string kConversionFrame =
    "char b[8];\n"
    "int hits;\n"
    "char *mine(char *p) { p[0] = 'o'; p[1] = 'w'; p[2] = 'n'; p[3] = 0; return p; }\n";

const OwnRoutine kOwnRoutines[] = {
    {"itoa", "char *itoa(int v, char *p) { return mine(p); }\n", nullptr, 15},
    {"utoa", "char *utoa(int v, char *p) { return mine(p); }\n", nullptr, 15},
    {"itos", "char *itos(int v) { return mine(b); }\n", nullptr, 15},
    {"utos", "char *utos(int v) { return mine(b); }\n", nullptr, 15},
    // Key 0x180 is row 1's bit 128; the matrix row lies at 0B51h + 1. With the key down
    // SleepKeyDown answers 1 at once; with it up and no time to wait SleepKeyPress answers 0.
    {"SleepKeyDown", "int SleepKeyDown(int val, int key) { return 7; }\n",
     "  Poke(0x0B52, 0);\n"
     "  if (SleepKeyPress(0, 0x180) == 0) r = r | 1;\n"
     "  if (SleepKeyDown(0, 0x180) == 7) r = r | 2;\n",
     3},
    {"SleepKeyPress", "int SleepKeyPress(int val, int key) { return 7; }\n",
     "  Poke(0x0B52, 0x80);\n"
     "  if (SleepKeyDown(100, 0x180) == 1) r = r | 1;\n"
     "  if (SleepKeyPress(0, 0x180) == 7) r = r | 2;\n"
     "  Poke(0x0B52, 0);\n",
     3},
    // InitInterrupt writes a jump to the handler at 0038h and keeps the three bytes it found
    // there; CloseInterrupt writes them back. Interrupts stay off: the handler never runs.
    {"InitInterrupt", "int InitInterrupt(int f) { return 7; }\n",
     "  Poke(0x38, 0x11);\n"
     "  if (InitInterrupt(DefUserIT) == 7) r = r | 1;\n"
     "  if (Peek(0x38) == 0x11) r = r | 2;\n"
     "  CloseInterrupt();\n"
     "  if (Peek(0x38) == 0) r = r | 4;\n",
     7},
    {"CloseInterrupt", "int CloseInterrupt() { return 7; }\n",
     "  Poke(0x38, 0x11);\n"
     "  DI();\n"
     "  InitInterrupt(DefUserIT);\n"
     "  DI();\n"
     "  h = DefUserIT;\n"
     "  if (Peek(0x38) == 0xC3 && PeekW(0x39) == h) r = r | 1;\n"
     "  if (CloseInterrupt() == 7) r = r | 2;\n"
     "  if (Peek(0x38) == 0xC3) r = r | 4;\n",
     7},
    {"DefUserIT", "int DefUserIT() { return 7; }\n",
     "  Poke(0x38, 0x11);\n"
     "  InitInterrupt(DefUserIT);\n"
     "  DI();\n"
     "  h = DefUserIT;\n"
     "  if (Peek(0x38) == 0xC3 && PeekW(0x39) == h) r = r | 1;\n"
     "  CloseInterrupt();\n"
     "  if (Peek(0x38) == 0x11) r = r | 2;\n"
     "  if (DefUserIT() == 7) r = r | 4;\n",
     7},
    // The library's routines that use another entry's work: TrimLeftRight trims with the
    // library's TrimLeft and TrimRight, the interrupt handler (called here as a function)
    // counts and reads the keys with the library's IncTimer and ReadKeyMatrix.
    {"TrimLeft", "char *TrimLeft(char *s) { hits = 1; return s; }\n",
     "  strcpy(b, \"  ab  \");\n"
     "  TrimLeftRight(b);\n"
     "  if (!strcmp(b, \"ab\")) r = r | 1;\n"
     "  if (hits == 0) r = r | 2;\n"
     "  strcpy(b, \" x \");\n"
     "  TrimRight(b);\n"
     "  if (!strcmp(b, \" x\")) r = r | 4;\n",
     7},
    {"TrimRight", "char *TrimRight(char *s) { hits = 1; return s; }\n",
     "  strcpy(b, \"  ab  \");\n"
     "  TrimLeftRight(b);\n"
     "  if (!strcmp(b, \"ab\")) r = r | 1;\n"
     "  if (hits == 0) r = r | 2;\n"
     "  strcpy(b, \" x \");\n"
     "  TrimLeft(b);\n"
     "  if (!strcmp(b, \"x \")) r = r | 4;\n",
     7},
    {"IncTimer", "int IncTimer() { hits = hits + 1; return 7; }\n",
     "  h = PeekW(2845);\n"
     "  DefUserIT();\n"
     "  DI();\n"
     "  if (PeekW(2845) == h + 1) r = r | 1;\n"
     "  if (hits == 0) r = r | 2;\n"
     "  if (IncTimer() == 7 && hits == 1) r = r | 4;\n",
     7},
    {"ReadKeyMatrix", "int ReadKeyMatrix() { hits = hits + 1; return 7; }\n",
     "  h = PeekW(2845);\n"
     "  DefUserIT();\n"
     "  DI();\n"
     "  if (PeekW(2845) == h + 1) r = r | 1;\n"
     "  if (hits == 0) r = r | 2;\n"
     "  if (ReadKeyMatrix() == 7 && hits == 1) r = r | 4;\n",
     7},
};

// The program's routine before main, or after it behind a declaration (so that main's calls
// link the library's siblings before the program's routine is met).
std::string program(const OwnRoutine& routine, bool ownFirst) {
  const std::string own = routine.own;
  const std::string declaration = own.substr(0, own.find(')') + 1) + ";\n";
  const std::string main = std::string("main() {\n  int r, h;\n  r = 0;\n") +
                           (routine.calls ? routine.calls : conversionChecks(routine.name)) +
                           "  return r;\n}\n";
  // The library's interrupt handler calls the program's ItCallBack.
  const std::string frame =
      std::string(routine.calls ? "ItCallBack() {}\n" : "") + kConversionFrame;
  return frame + (ownFirst ? own + main : declaration + main + own);
}

TEST(LibraryEntries, AProgramsOwnRoutineLeavesTheLibrarysSiblingsWhole) {
  for (const OwnRoutine& routine : kOwnRoutines)
    for (const bool ownFirst : {true, false}) {
      const std::string source = program(routine, ownFirst);
      for (const difftest::Build& build : difftest::kBuilds) {
        int16_t value = 0;
        std::string error;
        const std::string where = std::string("own ") + routine.name +
                                  (ownFirst ? " before main, " : " after main, ") + build.name() +
                                  "\n" + source;
        if (!difftest::runMain(source, build, &value, &error, 4000000)) {
          ADD_FAILURE() << where << error;
          continue;
        }
        EXPECT_EQ(value, routine.expected) << where;
      }
    }
}

// A library whose entries share one body behind an alias (the test library's keydown and
// keypress) cannot give one of them beside the program's own routine of the other's name: the
// build is refused, naming both, at the call or at the definition that met the other.
TEST(LibraryEntries, AnAliasBodyBesideAProgramsOwnSiblingIsRefusedNamingBoth) {
  const char* kMessage =
      "a könyvtár keypress rutinja egy törzsben van a(z) keydown rutinnal, és a program saját "
      "keydown rutint ír: a kettő együtt nem használható";
  const struct {
    const char* source;
    int line;
  } kRefused[] = {
      {"keydown() { return 1; }\nmain() { keypress(); }\n", 2},
      {"main() { keypress(); }\nkeydown() { return 1; }\n", 2},
      {"keydown();\nmain() { keypress(); keydown(); }\nkeydown() { return 1; }\n", 3},
  };
  for (const auto& refused : kRefused)
    for (int compiler : {0, 1}) {
      const cctest::Compiled c = cctest::compileWith(compiler, refused.source, {});
      EXPECT_EQ(c.errors, 1) << compiler << "\n" << refused.source << c.log;
      EXPECT_NE(c.log.find("[Sor: " + std::to_string(refused.line) + "]"), std::string::npos)
          << compiler << "\n"
          << refused.source << c.log;
      EXPECT_NE(c.log.find(kMessage), std::string::npos) << compiler << "\n"
                                                         << refused.source << c.log;
    }
  // Both of the library's, or the program's own without the other (also called before its
  // body, which takes the library's body back): nothing to refuse.
  for (const char* source :
       {"main() { keydown(); keypress(); }\n", "keydown() { return 1; }\nmain() { keydown(); }\n",
        "main() { keydown(); }\nkeydown() { return 1; }\n"})
    for (int compiler : {0, 1}) {
      const cctest::Compiled c = cctest::compileWith(compiler, source, {});
      EXPECT_EQ(c.errors, 0) << compiler << "\n" << source << c.log;
    }
}

}  // namespace
