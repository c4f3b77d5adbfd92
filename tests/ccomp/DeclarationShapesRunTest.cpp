// Function declarations in the shapes C programs write them: the parameter list over several
// lines, remarks between its parameters, CR LF line ends, without the return type, in a
// declaration list, as extern, before an "#asm" routine, with the body further down or never.
// A ";" after the parameter list declares the function and writes nothing, so a declared
// library routine stays the library's. Each program is built by both compilers at both
// optimisation levels and run on our Z80 core; main's value is the one gcc gives for the same
// program (the values fit in 16 bits; the "#asm" routine's is worked out by hand).
#include <gtest/gtest.h>

#include <string>

#include "tests/ccomp/CCompTestSupport.h"
#include "tests/ccomp/Differential.h"

namespace {

struct DeclarationShape {
  const char* name;
  const char* source;
  int16_t expected;
};

const DeclarationShape kShapes[] = {
    {"a library routine's parameters over two lines",
     "int memcmp(char *a, char *b,\n"
     "           int len);\n"
     "main() { return memcmp(\"abc\", \"abi\", 3); }\n",
     -6},
    {"a remark after each parameter",
     "int memcmp(char *a,  // the first\n"
     "           char *b,  // the second\n"
     "           int len); // how many\n"
     "main() { return memcmp(\"abc\", \"abi\", 3); }\n",
     -6},
    {"block remarks between the parameters, one over lines",
     "int memcmp(char *a, /* the first */ char *b /* the second,\n"
     "   still the remark */, int len\n"
     "  /* the count */ ) /* before the ; */ ;\n"
     "main() { return memcmp(\"abc\", \"abi\", 3); }\n",
     -6},
    {"the list's parentheses each on a line of its own",
     "int memcmp\n"
     "(\n"
     "  char *a,\n"
     "  char *b,\n"
     "  int len\n"
     ")\n"
     ";\n"
     "main() { return memcmp(\"abc\", \"abi\", 3); }\n",
     -6},
    {"no return type, a parameter",
     "strlen(char *s);\n"
     "main() { return strlen(\"hello\"); }\n",
     5},
    {"no return type, no parameters",
     "strlen();\n"
     "main() { return strlen(\"hello\"); }\n",
     5},
    {"no return type, the body further down",
     "twice(int a);\n"
     "main() { return twice(21); }\n"
     "twice(int a) { return a * 2; }\n",
     42},
    {"over lines with remarks, the body further down",
     "int add3(int a, /* one */\n"
     "         int b, // two\n"
     "         int c\n"
     "        );\n"
     "main() { return add3(1, 20, 300); }\n"
     "int add3(int a, int b, int c) { return a + b + c; }\n",
     321},
    {"unnamed parameters over lines, the body further down",
     "int sub(int,\n"
     "        int);\n"
     "main() { return sub(50, 8); }\n"
     "int sub(int a, int b) { return a - b; }\n",
     42},
    {"extern, over lines",
     "extern int add(int a,\n"
     "               int b);\n"
     "main() { return add(40, 2); }\n"
     "int add(int a, int b) { return a + b; }\n",
     42},
    {"in a declaration list with a variable",
     "int f(int a,\n"
     "      int b), g(int c), n;\n"
     "main() { n = 3; return f(1, 2) * 10 + g(n); }\n"
     "int f(int a, int b) { return a + b; }\n"
     "int g(int c) { return c; }\n",
     33},
    {"after the body, over lines",
     "int sq(int a) { return a * a; }\n"
     "int sq(int a\n"
     "      );\n"
     "main() { return sq(7); }\n",
     49},
    {"declared, never defined and never called",
     "int unused(int a,\n"
     "           int b);\n"
     "unused2();\n"
     "main() { return 7; }\n",
     7},
    {"a definition's head over lines, remarks before its body",
     "int add(int a,\n"
     "        int b) // the sum\n"
     "/* of the two */\n"
     "{\n"
     "  return a + b;\n"
     "}\n"
     "main() { return add(40, 2); }\n",
     42},
    {"\"(void)\" over lines in a declaration, the body further down",
     "int four(\n"
     "  void\n"
     ");\n"
     "main() { return four() * 10 + four(); }\n"
     "int four() { return 4; }\n",
     44},
    {"\"(void)\" over lines with a remark, a definition's head",
     "int four(\n"
     "  void // none\n"
     ") {\n"
     "  return 4;\n"
     "}\n"
     "main() { return four() + 1; }\n",
     5},
    {"\"(void)\" over lines without a return type, declared and defined",
     "five(\n"
     "  /* none */ void\n"
     ");\n"
     "main() { return five() * 2; }\n"
     "five(\n"
     "  void\n"
     ") { return 5; }\n",
     10},
    {"\"(void)\" over lines in a declaration list with a variable",
     "int six(\n"
     "  void), n;\n"
     "main() { n = 1; return six() + n; }\n"
     "int six(void) { return 6; }\n",
     7},
    {"an \"#asm\" routine declared over lines",
     "int plus1(\n"
     "  int a);\n"
     "main() { return plus1(41); }\n"
     "#asm\n"
     "qplus1:\n"
     "#ifdef SMALL_C\n"
     "\tpop bc\n"
     "\tpop hl\n"
     "\tpush hl\n"
     "\tpush bc\n"
     "#endif\n"
     "\tinc hl\n"
     "\tret\n"
     "#endasm\n",
     42},
};

std::string withCrLfLines(const std::string& source) {
  std::string out;
  for (const char c : source) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(DeclarationShapes, DeclareTheFunctionAndRunAsGccRunsThem) {
  for (const DeclarationShape& shape : kShapes)
    for (const std::string& source : {std::string(shape.source), withCrLfLines(shape.source)})
      for (const difftest::Build& build : difftest::kBuilds) {
        int16_t value = 0;
        std::string error;
        const bool crlf = source.find('\r') != std::string::npos;
        if (!difftest::runMain(source, build, &value, &error)) {
          ADD_FAILURE() << shape.name << (crlf ? " (CR LF)" : "") << ", " << build.name() << ": "
                        << error;
          continue;
        }
        EXPECT_EQ(value, shape.expected)
            << shape.name << (crlf ? " (CR LF)" : "") << ", " << build.name();
      }
}

// A function declared in any of these shapes and called, but defined nowhere, is named.
TEST(DeclarationShapes, AFunctionDeclaredButNeverDefinedIsNamed) {
  const char* kSources[] = {
      "int missing(int a,\n             int b);\nmain() { return missing(1, 2); }\n",
      "int missing(int a, // one\n             int b); // two\nmain() { return missing(1, 2); }\n",
      "missing(int a);\nint r;\nmain() { return missing(1); }\n",
      "missing();\nint r;\nmain() { return missing(); }\n",
      "extern int missing(int a,\n                    int b);\nmain() { return missing(1, 2); }\n",
  };
  for (const char* source : kSources)
    for (const difftest::Build& build : difftest::kBuilds) {
      const libtest::Program program = build.compiler == libtest::Compiler::FastC
                                           ? libtest::compileFastC(source, build.optimize, 0)
                                           : libtest::compileSmallC(source, build.optimize, 0);
      EXPECT_EQ(program.errors, 1) << build.name() << "\n" << source << program.errorText;
      EXPECT_NE(program.errorText.find("[Sor: 3], (main) + 0: Nem definiált függvény vagy "
                                       "változó: missing"),
                std::string::npos)
          << build.name() << "\n"
          << source << program.errorText;
    }
}

// A parameter list that a ";" breaks off before its ")" declares nothing: the build is refused
// at the ";"'s line, in every shape of declaration.
TEST(DeclarationShapes, AListThatNeverClosesIsRefused) {
  const char* kSources[] = {
      "f(int a ;\nmain() { return 0; }\n",
      "int f(int a,\n      int b\n;\nmain() { return 0; }\n",
      "extern int f(int a // one\n;\nmain() { return 0; }\n",
  };
  for (const char* source : kSources)
    for (int compiler : {0, 1}) {
      const cctest::Compiled c = cctest::compileWith(compiler, source, {});
      EXPECT_GE(c.errors, 1) << compiler << "\n" << source << c.log;
      EXPECT_NE(c.log.find("hiányzó token"), std::string::npos) << compiler << "\n"
                                                                << source << c.log;
    }
}

// A declaration over lines and a body with another parameter count: the warning names both
// counts at the body's line, and the program is built.
TEST(DeclarationShapes, ADifferentCountOfTheBodyIsWarnedAtItsLine) {
  const char* source =
      "int f(int a,\n"
      "      int b);\n"
      "int r;\n"
      "main() { r = f(1, 2); }\n"
      "int f(int a) { return a; }\n";
  for (int compiler : {0, 1}) {
    const cctest::Compiled c = cctest::compileWith(compiler, source, {});
    EXPECT_EQ(c.errors, 0) << c.log;
    EXPECT_NE(c.log.find("[Sor: 5], (f) + 0: figyelmeztetés: a függvény paramétereinek száma "
                         "eltér a prototípusáétól: f (prototípus: 2, definíció: 1)"),
              std::string::npos)
        << compiler << "\n"
        << c.log;
  }
}

// A declaration over lines writes no label: the "#asm" routine's is the only one, and the
// library routine declared so is linked once, not replaced by an empty one.
TEST(DeclarationShapes, ADeclarationOverLinesWritesNothing) {
  const char* source =
      "int puts(char *a // the text\n"
      "         );\n"
      "int own(int a, /* one */\n"
      "        int b);\n"
      "main() { puts(\"a\"); return own(1, 2); }\n"
      "#asm\n"
      "qown:\n"
      "\tret\n"
      "#endasm\n";
  for (int compiler : {0, 1}) {
    const cctest::Compiled c = cctest::compileWith(compiler, source, {});
    EXPECT_EQ(c.errors, 0) << c.log;
    int putsLabels = 0, ownLabels = 0;
    for (const std::string& line : c.lines) {
      putsLabels += line.rfind("qputs:", 0) == 0;
      ownLabels += line == "qown:";
    }
    EXPECT_EQ(ownLabels, 1) << compiler << "\n" << c.all();
    // The test library's routine is its one line ("qputs:" and "RET"), no empty one of the
    // declaration's.
    EXPECT_EQ(putsLabels, 1) << compiler << "\n" << c.all();
    EXPECT_EQ(c.all().find("qputs:\n"), std::string::npos) << compiler << "\n" << c.all();
  }
}

// A program with a strlen of its own prints with the library's routines, which measure their
// text with the library's own entry: both the program's strlen and the printed length are right.
TEST(DeclarationShapes, ThePrintRoutinesMeasureWithTheLibrarysOwnEntry) {
  const char* source =
      "int strlen(char *s) { int n; n = 0; while (*s++) n++; return n + 100; }\n"
      "main() {\n"
      "  PrintStr(\"hello\");\n"
      "  PrnConsole(\"hi\");\n"
      "  return strlen(\"abc\");\n"
      "}\n";
  for (const difftest::Build& build : difftest::kBuilds) {
    const libtest::Program program = build.compiler == libtest::Compiler::FastC
                                         ? libtest::compileFastC(source, build.optimize, 0)
                                         : libtest::compileSmallC(source, build.optimize, 0);
    ASSERT_EQ(program.errors, 0) << build.name() << "\n" << program.errorText;
    libtest::Machine m(program, build.compiler);
    ASSERT_TRUE(m.callC("qmain", {}, 2000000)) << build.name();
    EXPECT_EQ(m.hl(), 103) << build.name();
    ASSERT_EQ(m.systemCalls.size(), 2u) << build.name();
    EXPECT_EQ(m.systemCalls[0].code, 2) << build.name();
    EXPECT_EQ(m.systemCalls[0].bc, 5) << build.name();
    EXPECT_EQ(m.string(m.systemCalls[0].de), "hello") << build.name();
    EXPECT_EQ(m.systemCalls[1].code, 0x22) << build.name();
    EXPECT_EQ(m.systemCalls[1].bc, 2) << build.name();
  }
}

}  // namespace
