// The compile as a whole: prelude, sections, statistics, brace balance, limits.
#include <gtest/gtest.h>

#include <fstream>

#include "CCompTestSupport.h"
#include "ccomp/fastc/CCompFOperatorTable.h"
#include "tests/base/TempDir.h"

namespace {

using cctest::compile;

TEST(CCompDriver, EmptySourceStillWritesTheFrame) {
  const auto r = compile("");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(r.log.find("Nem megengedett funkció vagy deklaráció"), std::string::npos);
  EXPECT_EQ(r.all(),
            "\t#define SMALL_C\n"
            "\n"
            "\tORG\t6639\n"
            "KeyDownFlag:\tDB\t0\n"
            "QERR:\tRET\n"
            ";  =============  FRONT SZEKCIÓ VÉGE  =============  \n"
            "; --- End of Compilation ---\n"
            "\n"
            ";  =============  FŐSZEKCIÓ VÉGE  =============  \n");
  EXPECT_EQ(r.log.find("Indul az asm fordítás.."), std::string::npos);
}

TEST(CCompDriver, StatisticsAndConstantsOfTheLibraries) {
  const auto r = compile("main() { }\n");
  EXPECT_EQ(r.errors, 0);
  // Z80, SMALL_C, three type symbols, KEY_7, SION and main.
  EXPECT_NE(r.log.find("Globális szimbólumok száma: 8\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Optimalizáció...\n  Felszabadított byte-ok száma: 0\n"), std::string::npos);
  EXPECT_NE(r.log.find("Indul az asm fordítás..\n"), std::string::npos);
  const auto k = compile("int x;\nmain() { x = KEY_7 + SION; }\n");
  EXPECT_NE(k.main().find("\tLD\tHL,639\n"), std::string::npos) << k.main();
}

TEST(CCompDriver, BraceBalanceCountsOnlyCode) {
  const auto ok = compile("char *s = \"{\"; // {\n/* } */ main() { if (1) { } }\nchar c = '{';\n");
  EXPECT_EQ(ok.errors, 0) << ok.log;
  const auto bad = compile("main() {\n");
  EXPECT_EQ(bad.errors, 2);
  EXPECT_NE(bad.log.find("A kezdő '{'-ek és a záró '}'-ek száma nem egyezik!\n"),
            std::string::npos);
  EXPECT_NE(bad.log.find("Hiányzó záró '}' !"), std::string::npos);
  EXPECT_TRUE(bad.lines.empty());
}

TEST(CCompDriver, MissingBraceAtTheEndIsAnErrorNotAHang) {
  // Balanced in the text (the "}" stands in an assembly block), open in the code.
  const auto r = compile("main() {\n#asm\n}\n#endasm\n");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(r.log.find("Hiányzó záró '}' !"), std::string::npos);
}

TEST(CCompDriver, TableLimits) {
  std::string locals = "f() {\n";
  for (int i = 0; i < 56; ++i) locals += "int v" + std::to_string(i) + ";\n";
  locals += "}\n";
  const auto r = compile(locals);
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(r.log.find("[Sor: 57], (f) + 56: symbol tábla túlcsordult"), std::string::npos)
      << r.log;

  std::string tags;
  for (int i = 0; i < 101; ++i) tags += "struct s" + std::to_string(i) + " { int a; };\n";
  tags += "main() { }\n";
  const auto t = compile(tags);
  EXPECT_EQ(t.errors, 2);  // the overflow, then the abort
  EXPECT_NE(t.log.find("[Sor: 101], file kezdete + 101: symbol tábla túlcsordult\n"),
            std::string::npos);
  EXPECT_NE(t.log.find("A fordítás megszakadt"), std::string::npos);
  EXPECT_NE(t.all().find("; --- End of Compilation ---"), std::string::npos);
}

TEST(CCompDriver, DeepNestingIsRefused) {
  const std::string deep =
      "int x;\nmain() { x = " + std::string(400, '(') + "1" + std::string(400, ')') + "; }\n";
  const auto r = compile(deep);
  EXPECT_GE(r.errors, 1);
  EXPECT_NE(r.log.find("túl mély egymásba ágyazás"), std::string::npos);
  const std::string blocks = "main() " + std::string(300, '{') + std::string(300, '}') + "\n";
  EXPECT_NE(compile(blocks).log.find("túl mély egymásba ágyazás"), std::string::npos);
  const std::string unary = "int x;\nmain() { x = " + std::string(600, '-') + "x; }\n";
  EXPECT_NE(compile(unary).log.find("túl mély egymásba ágyazás"), std::string::npos);
}

// A statement's code that outgrows the staging buffer (a sum of thousands of terms over many
// lines; one line's expression always fits) is reported once.
TEST(CCompDriver, StagingOverflowIsReportedOncePerStatement) {
  std::string sum = "int x;\nmain() { x = x";
  for (int i = 0; i < 8000; ++i) sum += i % 20 ? " + x" : "\n + x";
  sum += "; x = x";
  for (int i = 0; i < 8000; ++i) sum += i % 20 ? " + x" : "\n + x";
  sum += "; }\n";
  const auto r = compile(sum);
  EXPECT_EQ(r.errors, 2) << r.log;
}

}  // namespace

// A name that no declaration, definition, "#asm" block or library routine gives is reported by
// its C name at the line of its first use, every such name of the program, by both compilers
// alike; nothing is assembled. Names defined after their use, in an "#asm" block or by the
// library are not reported.
TEST(CCompDriver, UndefinedNamesAreReportedByNameAtTheirLines) {
  const std::string source =
      "int a;\n"
      "main()\n"
      "{\n"
      "  a = b + 1;\n"
      "  a = toupper(a);\n"
      "  a = puts(\"x\") + later(a);\n"
      "  a = c + b;\n"
      "  a = fromasm(a) + toupper(c);\n"
      "}\n"
      "int later(int x) { return x; }\n"
      "#asm\n"
      "qfromasm:\n"
      "\tret\n"
      "#endasm\n";
  const char* kReports[] = {"[Sor: 4], (main) + 2: Nem definiált függvény vagy változó: b\n",
                            "[Sor: 5], (main) + 3: Nem definiált függvény vagy változó: toupper\n",
                            "[Sor: 7], (main) + 5: Nem definiált függvény vagy változó: c\n"};
  for (int compiler : {0, 1}) {
    for (int optimize : {0, 1}) {
      cctest::Options options;
      options.optimize = optimize;
      const auto r = cctest::compileWith(compiler, source, options);
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, 3) << which << r.log;
      size_t from = 0;
      for (const char* report : kReports) {
        const size_t at = r.log.find(report, from);
        EXPECT_NE(at, std::string::npos) << which << report << r.log;
        from = at == std::string::npos ? from : at;
      }
      EXPECT_EQ(r.log.find("Hiányzó címke"), std::string::npos) << which << r.log;
    }
  }
}

// A function declared but never defined, or an "extern" global nothing defines, is told by its
// C name at the line of its first use, by both compilers, as a name never declared is (also as
// an index or through "*"); one defined later, by the library or by an "#asm" block is not. A Small
// C name longer than 48 characters (its label is cut to them) used before its definition is found
// defined too.
TEST(CCompDriver, DeclaredNamesNothingDefinesAreReportedAtTheirFirstUse) {
  const std::string longName(50, 'n');
  struct Case {
    std::string source;
    const char* report;  // null: the program compiles
  };
  const Case kCases[] = {
      {"int r;\nint f();\nmain() {\n  r = 1;\n  r = f();\n  r = f();\n}\n",
       "[Sor: 5], (main) + 2: Nem definiált függvény vagy változó: f\n"},
      {"extern int v;\nint r;\nmain() {\n  r = v + 1;\n}\n",
       "[Sor: 4], (main) + 1: Nem definiált függvény vagy változó: v\n"},
      {"extern char *names[];\nchar *p;\nmain() {\n  p = names[1];\n}\n",
       "[Sor: 4], (main) + 1: Nem definiált függvény vagy változó: names\n"},
      {"int r;\nint f();\nint (*fp)();\nmain() {\n  fp = f;\n}\n",
       "[Sor: 5], (main) + 1: Nem definiált függvény vagy változó: f\n"},
      // Names never declared, as a subscript's index and through "*".
      {"int t[4], r;\nmain() {\n  r = 1;\n  t[x] = 1;\n}\n",
       "[Sor: 4], (main) + 2: Nem definiált függvény vagy változó: x\n"},
      {"int r;\nmain() {\n  r = *q;\n}\n",
       "[Sor: 3], (main) + 1: Nem definiált függvény vagy változó: q\n"},
      {"int r;\nint f();\nmain() {\n  r = f();\n}\nint f() { return 2; }\n", nullptr},
      {"extern int v;\nint r;\nmain() {\n  r = v;\n}\nint v;\n", nullptr},
      {"int r;\nint puts();\nmain() {\n  r = puts(\"x\");\n}\n", nullptr},
      {"int r;\nint fromasm();\nmain() {\n  r = fromasm();\n}\n#asm\nqfromasm:\n\tret\n#endasm\n",
       nullptr},
      {"int r;\nint f();\nmain() {\n  r = 1;\n}\n", nullptr},  // declared, never used
      {"int r;\nmain() {\n  r = " + longName + "();\n}\nint " + longName + "() { return 3; }\n",
       nullptr},
  };
  for (const Case& c : kCases) {
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(compiler, c.source, {});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, c.report ? 1 : 0) << which << c.source << "\n" << r.log;
      if (c.report) {
        EXPECT_NE(r.log.find(c.report), std::string::npos) << which << r.log;
      }
    }
  }
}

// A name declared in C whose label an "#asm" block defines is defined when the assembler defines
// the label from the block and the files it includes, however the label is written: in column 1
// or indented, with a colon or without. A name whose label the assembler would not define (no
// block has it, it stands only in a macro never called, or in a branch of an included file the
// assembler skips) is reported at the C line of its first use. Both compilers alike.
TEST(CCompDriver, AsmBlockLabelsAreThoseTheAssemblerDefines) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("labels.inc")) << "\tqball:\n\tdb 7\n  qfive\n\tld hl,5\n\tret\n";
  std::ofstream(dir.file("hidden.inc")) << "#ifdef NEVER\nqfive:\n\tret\n#endif\n";
  const std::string head =
      "extern char ball[];\nint five();\nint r;\nmain()\n{\n  r = ball[0] + five();\n}\n#asm\n";
  struct Case {
    std::string block;
    bool defined;  // false: five is reported at line 6
  };
  const Case kCases[] = {
      {"qball:\n\tdb 7\nqfive:\n\tret\n", true},
      {"qball\tdb 7\nqfive\tret\n", true},
      {"\tqball:\n\tdb 7\n  qfive:\n\tret\n", true},
      {"\tqball\tdb 7\n\tqfive\tret\n", true},
      {"\tinclude \"" + dir.file("labels.inc") + "\"\n", true},
      {"qball:\n\tdb 7\n", false},
      {"qball:\n\tdb 7\n#macro NEVERCALLED\nqfive:\n\tret\n#endm\n", false},
      {"qball:\n\tdb 7\n\tinclude \"" + dir.file("hidden.inc") + "\"\n", false},
  };
  for (const Case& c : kCases) {
    for (int compiler : {0, 1}) {
      const std::string source = head + c.block + "#endasm\n";
      const auto r = cctest::compileWith(compiler, source, {});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, c.defined ? 0 : 1) << which << source << "\n" << r.log;
      if (!c.defined) {
        EXPECT_NE(r.log.find("[Sor: 6], (main) + 2: Nem definiált függvény vagy változó: five\n"),
                  std::string::npos)
            << which << r.log;
      }
      EXPECT_EQ(r.log.find(": ball\n"), std::string::npos) << which << r.log;
    }
  }
}

// A file that an "#asm" block includes and the assembler cannot read (missing, unreadable, or
// including itself) is named, with the assembler's message, at the C line of the first name it
// leaves undefined, before that name. Both compilers alike.
TEST(CCompDriver, AnUnreadableIncludeOfAnAsmBlockIsNamed) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("loop.inc")) << "qtab:\n\tdw 5\n\tinclude \"loop.inc\"\n";
  const struct {
    const char* file;
    const char* message;
  } kCases[] = {
      {"missing.inc", "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem létezik"},
      // There, but no read can take it (a kernel file that refuses reads).
      {"/proc/self/clear_refs",
       "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem olvasható"},
      {"loop.inc", "Az include fájlok túl mélyen ágyazódnak egymásba (legfeljebb 32 szint)!"},
  };
  for (const auto& c : kCases) {
    const std::string source = std::string("extern int tab;\nint r;\n#asm\n\tinclude \"") + c.file +
                               "\"\n#endasm\nmain() {\n  r = tab;\n}\n";
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(compiler, source, {.folder = dir.path()});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, 2) << which << source << "\n" << r.log;
      const size_t named =
          r.log.find(std::string("[Sor: 7], (main) + 1: ") + c.file + ": " + c.message + "\n");
      const size_t undefined =
          r.log.find("[Sor: 7], (main) + 1: Nem definiált függvény vagy változó: tab\n");
      EXPECT_NE(named, std::string::npos) << which << r.log;
      EXPECT_NE(undefined, std::string::npos) << which << r.log;
      EXPECT_LT(named, undefined) << which << r.log;
    }
  }
}

// "(void)" in a function's head or prototype says what "()" says: no parameters. A program that
// writes it compiles to the code it compiles to with "()", by both compilers; so do prototypes
// with parameters beside it, and calls with another number of arguments than declared, which
// both compilers take.
TEST(CCompDriver, VoidParameterListsMeanNoParameters) {
  const char* const kPrograms[] = {
      "int seven(void);\nint r;\nmain()\n{\n  r = seven();\n}\nint seven(void) { return 7; }\n",
      "int eight(void)\n{\n  return 8;\n}\nmain()\n{\n  return eight();\n}\n",
      "int one(void) { return 1; }\nint (*fp)(void);\nmain() {\n  fp = one;\n  return "
      "(*fp)();\n}\n",
      "int add(int a, int b);\nint seven( void );\nmain()\n{\n  return add(seven(), 1);\n}\n"
      "int add(int a, int b) { return a + b; }\nint seven( void ) { return 7; }\n",
      "int seven(void);\nmain()\n{\n  return seven(1);\n}\nint seven(void) { return 7; }\n",
      "int add(int a, int b);\nmain()\n{\n  return add(1);\n}\nint add(int a, int b) { return a; "
      "}\n",
  };
  // The code without the source lines echoed as comments.
  const auto code = [](const cctest::Compiled& r) {
    std::string out;
    for (const std::string& line : r.lines) out += line.substr(0, line.find(';')) + "\n";
    return out;
  };
  for (const char* program : kPrograms) {
    std::string empty = program;
    for (size_t at; (at = empty.find("void")) != std::string::npos;) empty.erase(at, 4);
    for (int compiler : {0, 1}) {
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      const auto withVoid = cctest::compileWith(compiler, program, {});
      const auto withEmpty = cctest::compileWith(compiler, empty, {});
      EXPECT_EQ(withVoid.errors, 0) << which << program << withVoid.log;
      EXPECT_EQ(withEmpty.errors, 0) << which << empty << withEmpty.log;
      EXPECT_EQ(code(withVoid), code(withEmpty)) << which << program;
    }
  }
}

// A prototype that lists its parameters and a definition of the function with another number of
// them: a warning at the definition's line, once, whichever comes first, in both compilers; the
// build goes on. A prototype with "()" or "(void)" says nothing of the parameters.
TEST(CCompDriver, ParameterCountsOfAPrototypeAndItsDefinitionThatDifferAreWarned) {
  const std::string kWarning =
      "figyelmeztetés: a függvény paramétereinek száma eltér a prototípusáétól: ";
  struct Case {
    const char* source;
    std::vector<std::string> warnings;  // each after "[Sor: N], (name) + 0: "
  };
  const Case kCases[] = {
      {"int f(int a);\n\nint f(int a, int b)\n{\n  return a + b;\n}\nmain() { return f(1, 2); }\n",
       {"[Sor: 3], (f) + 0: " + kWarning + "f (prototípus: 1, definíció: 2)"}},
      {"int f(int a, int b) { return a + b; }\nint g;\nint f(int a);\nint f(int a);\n"
       "main() { return f(1, 2); }\n",
       {"[Sor: 1], (f) + 0: " + kWarning + "f (prototípus: 1, definíció: 2)"}},
      {"extern int f(int a, int b);\nint n, h(int a), k;\nmain() { return f(1, 2) + h(2); }\n"
       "int f(int a) { return a; }\nint h(int a, int b) { return a; }\nint f(int a, int b);\n",
       {"[Sor: 4], (f) + 0: " + kWarning + "f (prototípus: 2, definíció: 1)",
        "[Sor: 5], (h) + 0: " + kWarning + "h (prototípus: 1, definíció: 2)"}},
      {"int f(int a);\nf(int a, int b) { return a; }\nint g(char *s);\nint g() { return 1; }\n"
       "main() { return f(1, 2) + g(); }\n",
       {"[Sor: 2], (f) + 0: " + kWarning + "f (prototípus: 1, definíció: 2)",
        "[Sor: 4], (g) + 0: " + kWarning + "g (prototípus: 1, definíció: 0)"}},
      {"int f();\nint f(int a) { return a; }\nint g(int, int);\nint g(int b, int c) { return b; }\n"
       "int h(void);\nint h() { return 1; }\nextern int k(char *s, int n), m;\n"
       "int k(char *t, int i) { return i; }\nmain() { return f(1) + g(2, 3) + h() + k(\"\", 1); "
       "}\n",
       {}},
  };
  for (const Case& c : kCases) {
    for (int compiler : {0, 1}) {
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      const auto r = cctest::compileWith(compiler, c.source, {});
      EXPECT_EQ(r.errors, 0) << which << c.source << r.log;
      for (const std::string& warning : c.warnings)
        EXPECT_NE(r.log.find(warning + "\n"), std::string::npos)
            << which << c.source << warning << "\n"
            << r.log;
      size_t count = 0;
      for (size_t at = r.log.find(kWarning); at != std::string::npos;
           at = r.log.find(kWarning, at + 1))
        ++count;
      EXPECT_EQ(count, c.warnings.size()) << which << c.source << r.log;
    }
  }
}

// C allows blanks before a directive's "#": each program builds with its directives indented by
// blanks or a tab to the code it builds to with them in column 1, by both compilers (a number in
// a pragma's comment or address is no C number, a skipped branch is skipped, a block ends).
TEST(CCompDriver, IndentedDirectivesReadAsFromColumnOne) {
  const char* const kPrograms[] = {
      "#pragma rem 2nd version, buffer 80h bytes\nint x;\nmain() {\n}\n",
      "#pragma mblock 4000h\nint table[4];\n#pragma endmb\nmain() {\n  table[1] = 2;\n}\n",
      "#define ONE 1\n#ifdef TWO\nint bad = ;\n#else\nint x;\n#endif\nmain() {\n  x = "
      "ONE;\n}\n",
      "#ifndef ONE\n#define ONE 1\n#endif\n#undef ONE\n#ifdef ONE\nint bad = ;\n#endif\nmain() "
      "{\n}\n",
      "int x;\nmain() {\n#asm\n\tld hl,5\n\tld (qx),hl\n#endasm\n}\n",
      "#options\n\tdefb 1\n#endoptions\nmain() {\n}\n",
  };
  // The code without the source lines echoed as comments.
  const auto code = [](const cctest::Compiled& r) {
    std::string out;
    for (const std::string& line : r.lines) out += line.substr(0, line.find(';')) + "\n";
    return out;
  };
  for (const char* program : kPrograms) {
    for (const char* indent : {"  ", "\t"}) {
      std::string indented;
      for (const char* at = program; *at; ++at) {
        if (*at == '#' && (at == program || at[-1] == '\n')) indented += indent;
        indented += *at;
      }
      for (int compiler : {0, 1}) {
        const std::string which = compiler ? "Fast C: " : "Small C: ";
        const auto plain = cctest::compileWith(compiler, program, {});
        const auto moved = cctest::compileWith(compiler, indented, {});
        EXPECT_EQ(plain.errors, 0) << which << program << plain.log;
        EXPECT_EQ(moved.errors, 0) << which << indented << moved.log;
        EXPECT_EQ(code(moved), code(plain)) << which << indented;
      }
    }
  }
}

// Small C writes a global's label from the first 48 characters of a longer name, in capitals:
// two globals whose labels would be one are refused at the line of the second, by both names.
// Names that differ within their first 48 characters keep labels of their own.
TEST(CCompDriver, SmallCGlobalsSharingALabelAreRefused) {
  const std::string stem(48, 'a'), upper(48, 'A');
  const char* kClash =
      "a két globális név címkéje azonos (az első 48 karakter számít, a kis- és "
      "nagybetű nem): ";
  struct Case {
    std::string source;
    const char* line;     // null: the program compiles
    std::string message;  // after kClash
  };
  const Case kCases[] = {
      {"int " + stem + "x;\nint " + stem + "y;\nmain() {\n}\n", "[Sor: 2]",
       stem + "x, " + stem + "y"},
      {"int " + upper + ";\nmain() {\n}\nint " + stem + "q() { return 1; }\n", "[Sor: 4]",
       upper + ", " + stem + "q"},
      {"int " + stem + "x;\nmain() {\n  " + stem + "y();\n}\n", "[Sor: 3]",
       stem + "x, " + stem + "y"},
      {"int " + stem + "x;\nint " + std::string(47, 'a') + "bx;\nmain() {\n  " + stem +
           "x = 1;\n}\n",
       nullptr, ""},
      {"int " + stem + ";\nint " + std::string(47, 'a') + "b;\nmain() {\n}\n", nullptr, ""},
  };
  for (const Case& c : kCases) {
    const auto r = cctest::compile(c.source);
    EXPECT_EQ(r.errors, c.line ? 1 : 0) << c.source << "\n" << r.log;
    if (!c.line) continue;
    const size_t at = r.log.find(kClash + c.message);
    EXPECT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.log.rfind(c.line, at), r.log.rfind("[Sor: ", at)) << r.log;
  }
}

// A GLOBAL HEAP block in the system's memory (below 0C00h) is refused by both compilers at the
// line of the first variable that would go into it; a program that puts nothing there, and a
// heap from 0C00h on, compile.
TEST(CCompDriver, HeapInTheSystemAreaIsRefusedAtItsFirstVariable) {
  struct Case {
    int start;
    const char* source;
    const char* report;  // null: the program compiles
  };
  const Case kCases[] = {
      {1, "int k = 1;\nint g, h;\nmain() {\n  g = k;\n}\n",
       "[Sor: 2], file kezdete + 2: a HEAP nem kezdődhet a 1 címen (a rendszer területe: "
       "$0000-$0BFF)\n"},
      {0x0BFF, "int g;\nmain() {\n  g = 1;\n}\n",
       "[Sor: 1], file kezdete + 1: a HEAP nem kezdődhet a 3071 címen"},
      {1, "int k = 1;\nmain() {\n  k = 2;\n}\n", nullptr},
      {0x0C00, "int g;\nmain() {\n  g = 1;\n}\n", nullptr},
  };
  for (const Case& c : kCases) {
    for (int compiler : {0, 1}) {
      toolchain::BuildSettings settings;
      settings.CompilerType = compiler;
      settings.HeapStart = c.start;
      base::RecordingOutputLog log;
      const auto result = toolchain::Toolchain().Compile(c.source, settings, "", &log);
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(result.errors, c.report ? 1 : 0) << which << c.source << log.text();
      if (c.report) {
        EXPECT_NE(log.text().find(c.report), std::string::npos) << which << log.text();
      }
    }
  }
}

// The dialects neither copy a struct nor pass one by value: every form that would (a struct on
// either side of an assignment, as an argument, a returned or tested value, an operand of an
// operator or a condition, a subscript's index, a by-value parameter, a whole struct chosen by
// "?:" and used so) is refused with the one message at its line by both compilers; its members
// and its address are taken as before, also through "?:".
TEST(CCompDriver, WholeStructsAreRefusedAtTheirLines) {
  const std::string head =
      "struct pt { int x; int y; };\n"
      "struct ln { struct pt s; struct pt *q; int k; };\n"
      "struct pt a, b, t[3], *p;\n"
      "struct ln l;\n"
      "int v, n[4];\n"
      "int f(struct pt *q) { return q->x; }\n"
      "int g(int n, struct pt *q) { return n + q->y; }\n";
  const char* kForms[] = {
      "b = a;", "t[1] = t[0];", "*p = a;", "l.s = a;", "a = 5;", "a += 1;", "v = a;", "v = t[2];",
      "v = *p;", "v = l.s;", "v = *l.q;", "p->x = *p;", "v = f(a);", "v = g(1, t[0]);",
      "v = g(l.s, p);", "return a;", "if (a) v = 1;", "(*p) = b;", "t[v] = l.s;", "v = p[1];",
      "return (v, a);", "if ((v, b)) v = 1;",
      // An operand of an operator or a condition.
      "v = t[0] == t[1];", "v = !a;", "v = -a;", "v = a + 1;", "v = a ? 1 : 2;", "v = ~*p;",
      "v = v && a;", "v = 3 * t[1];", "v = (p[0] || v) + 1;", "v = a < b;",
      // A subscript's index.
      "t[a].x = 5;", "v = t[t[1]].y;", "v = t[*p].x;", "v = p[l.s].y;", "p[*l.q].x = v;",
      // A whole struct chosen by "?:", or beside another value there.
      "n[v ? a : b] = 5;", "v = v ? a : b;", "v = *(n + (v ? a : b));", "v = v ? t[1] : *p;",
      "v = v ? 1 : a;", "v = v ? p : b;", "v = f(v ? a : b);", "return v ? l.s : a;",
      "if (v ? a : b) v = 1;", "v = (v ? p : t)[1];", "v = *(v ? p : &a);",
      "v = v ? (v ? a : b) : t[2];", "n[v ? t[0] : *p] = v;", "v = (v, v ? a : b);",
      "v = !(v ? a : b);", "b = v ? a : *p;", "v ? a : b;"};
  const std::string kMessage =
      "struktúra nem másolható és nem adható át érték szerint: az elemei vagy a címe (&) "
      "használható";
  for (const char* form : kForms) {
    const std::string source = head + "int h() {\n  struct pt c;\n  " + form + "\n  return 0;\n}\n";
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(compiler, source, {});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, 1) << which << form << "\n" << r.log;
      EXPECT_NE(r.log.find("[Sor: 10], (h) + 2: " + kMessage), std::string::npos)
          << which << form << "\n"
          << r.log;
    }
  }
  // A local struct, a struct parameter declared by value, a global initialised with a struct.
  const std::string local = head + "int h() {\n  struct pt c;\n  c = a;\n  return c.x;\n}\n";
  const std::string parameter = head + "int h(int n,\n  struct pt c) {\n  return n;\n}\n";
  const std::string global = head + "int w = 1;\nint u = a;\n";
  for (int compiler : {0, 1}) {
    for (const auto& [source, line] :
         {std::pair{local, "[Sor: 10], (h) + "}, std::pair{parameter, "[Sor: 9], (h) + "},
          std::pair{global, "[Sor: 9], "}}) {
      const auto r = cctest::compileWith(compiler, source, {});
      EXPECT_EQ(r.errors, 1) << compiler << source << r.log;
      EXPECT_NE(r.log.find(line), std::string::npos) << r.log;
      EXPECT_NE(r.log.find(kMessage), std::string::npos) << r.log;
    }
    // Members, addresses and pointers of every kind of struct operand are taken.
    const auto r = cctest::compileWith(
        compiler,
        head +
            "int h() {\n  p = &a; l.q = &l.s; p = t;\n"
            "  v = p->x + a.y + t[1].x + l.s.x + l.q->x + (*p).x + p[1].y + f(&a) + f(t)\n"
            "    + f(&t[2]) + f(&l.s) + f(p) + g(a.x, l.q) + (&a)->x + t[a.x].y + p[l.q->y].x\n"
            "    + (v ? a : b).x + (v ? t[1] : *p).y + (v ? p : &a)->x + (v ? t : p)[1].y\n"
            "    + (*(v ? &a : p)).x + f(v ? p : &a) + (v ? (v ? a : b) : l.s).y\n"
            "    + n[(v ? a : *l.q).y] + (v ? n[1] : v);\n"
            "  a.x = 1; t[0].y = 2; p->y = 3; l.s.y = 4; (*p).x = 5; l.q->x = 6; p[2].x = 7;\n"
            "  return v;\n}\n",
        {});
    EXPECT_EQ(r.errors, 0) << compiler << r.log;
  }
  // Whole structs of two types chosen by "?:" have no one layout to read a member by.
  for (const char* form : {"v = (v ? a : l).x;", "v = (v ? l : *p).k;", "n[(v ? l.s : l).y] = 1;",
                           "return (v ? (v ? a : b) : l).x;"}) {
    const std::string source = head + "int h() {\n  struct pt c;\n  " + form + "\n  return 0;\n}\n";
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(compiler, source, {});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, 1) << which << form << "\n" << r.log;
      EXPECT_NE(r.log.find("[Sor: 10], (h) + 2: a ?: két ága különböző típusú struktúra: "),
                std::string::npos)
          << which << form << "\n"
          << r.log;
    }
  }
}

// What the dialects do not take is refused with one message that names it, at its own line,
// by both compilers alike; nothing is assembled.
TEST(CCompDriver, FormsOutsideTheDialectsAreNamed) {
  const char* kBadHexEscape =
      "hibás hexa escape szekvencia: hexa számjegy kell, értéke legfeljebb FFh";
  struct Case {
    const char* source;
    const char* message;  // the one error
    const char* line = "[Sor: 2]";
  };
  const Case kCases[] = {
      {"int x;\ntypedef int T;\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: typedef"},
      {"int x;\nenum e { A, B };\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: enum"},
      {"int x;\nlong n;\n", "a fordító nyelvjárása nem ismeri a következő kulcsszót: long"},
      {"int x;\nvoid f() {\n}\n", "a fordító nyelvjárása nem ismeri a következő kulcsszót: void"},
      {"int x;\n#define SQ(a) ((a) * (a))\nint f() { return SQ(2); }\n",
       "a fordító nyelvjárása nem ismeri a paraméteres makrót: SQ"},
      // One missing ';' is one error (at the token that shows it missing).
      {"int x, y;\nint f() { x = 1\n  y = 2; return x; }\n", "hiányzó ';'", "[Sor: 3]"},
      {"int x;\nint f() { x = 1 return x; }\n", "hiányzó ';'"},
      // A hex escape needs its digits and a value that fits a byte.
      {"int x;\nint y = '\\x';\n", kBadHexEscape},
      {"int x;\nchar *s = \"a\\x100\";\n", kBadHexEscape},
      {"int x;\nint f() { puts(\"\\xg\"); return 0; }\n", kBadHexEscape},
      // Common C the dialects lack: one message that names the form, at its line.
      {"int x;\nint f() { x = 40000u; return x; }\n",
       "a fordító nyelvjárása nem ismeri a szám utótagját: 40000u"},
      {"int x;\nint f() { x = 100L; return x; }\n",
       "a fordító nyelvjárása nem ismeri a szám utótagját: 100L"},
      {"int x;\nint f() {\n  int y = 5;\n  return y;\n}\n",
       "a fordító nyelvjárása nem ismeri a helyi változó kezdőértékét", "[Sor: 3]"},
      {"int x;\nint f() {\n  char s[] = \"hi\";\n  return 0;\n}\n",
       "a fordító nyelvjárása nem ismeri a helyi változó kezdőértékét", "[Sor: 3]"},
      {"int x;\nint m[2][3];\n", "a fordító nyelvjárása nem ismeri a többdimenziós tömböt: [2][3]"},
      {"int x;\nint f() {\n  int m[2][3];\n  return 0;\n}\n",
       "a fordító nyelvjárása nem ismeri a többdimenziós tömböt: [2][3]", "[Sor: 3]"},
      {"int x;\nchar *s = \"ab\" \"cd\";\n",
       "a fordító nyelvjárása nem ismeri az egymás után írt szövegkonstansok összefűzését"},
      {"int x;\nunsigned long n;\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: long"},
      {"int x;\nint f() {\n  register int r;\n  return 0;\n}\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: register", "[Sor: 3]"},
      {"int x;\nint f() {\n  auto int r;\n  return 0;\n}\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: auto", "[Sor: 3]"},
      {"int x;\nint f() { x = (int)x; return x; }\n",
       "a fordító nyelvjárása nem ismeri a típuskényszerítést: (int)"},
      {"int x;\nchar *f() { return (char *)&x; }\n",
       "a fordító nyelvjárása nem ismeri a típuskényszerítést: (char *)"},
      {"int x;\n#if 1 + 1\nint y;\n#else\nint z;\n#endif\n",
       "a fordító nyelvjárása nem ismeri a következő direktívát: #if"},
      {"int x;\nint f() { x = 0b101; return x; }\n",
       "a fordító nyelvjárása nem ismeri a kettes számrendszerbeli számot: 0b101"},
      {"int x;\ninline int f() { return 1; }\n",
       "a fordító nyelvjárása nem ismeri a következő kulcsszót: inline"},
      // A word made of digits and letters is no number: said by what it is, not by the
      // operator that is missing after its digits.
      {"int x;\nint f() { x = 0x9uf; return x; }\n", "hibás hexa szám: 0x9uf"},
      {"int x;\nint f() { x = 0xg + 1; return x; }\n", "hibás hexa szám: 0xg"},
      {"int x;\nint f() { x = 12abc; return x; }\n", "hibás szám: 12abc"},
      {"int x;\nint f() { x = 1_000; return x; }\n", "hibás szám: 1_000"},
      // The loop compiles as "for (;;)" around its body: nothing else is reported.
      {"int x;\nint f() {\n  for (int i = 0; i < 3; i++) x += i;\n  return x;\n}\n",
       "a fordító nyelvjárása nem ismeri a for fejében deklarált változót: int i", "[Sor: 3]"},
      {"int t[3];\nint f() {\n  for (int i = 0; i < 3; i++)\n    t[i] = i;\n  return t[2];\n}\n",
       "a fordító nyelvjárása nem ismeri a for fejében deklarált változót: int i", "[Sor: 3]"},
      {"char s[4];\nint f() {\n  for (char *p = s; *p; p++) {\n    if (s[0]) break;\n  }\n"
       "  return 0;\n}\n",
       "a fordító nyelvjárása nem ismeri a for fejében deklarált változót: char *p", "[Sor: 3]"},
  };
  for (const Case& c : kCases) {
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(compiler, c.source, {});
      const std::string which = compiler ? "Fast C: " : "Small C: ";
      EXPECT_EQ(r.errors, 1) << which << c.source << "\n" << r.log;
      const size_t at = r.log.find(c.message);
      EXPECT_NE(at, std::string::npos) << which << c.source << "\n" << r.log;
      EXPECT_EQ(r.log.rfind(c.line, at), r.log.rfind("[Sor: ", at)) << which << r.log;
      EXPECT_EQ(r.log.find("Indul az asm fordítás.."), std::string::npos) << which << c.source;
    }
  }
  // Neither dialect takes a floating constant: each compiler names it, once, at its line.
  for (const char* constant : {"1.5", "1e3", ".5", "2.5e-3f", "1.", "7E+2", "3.25L", "0x1p3",
                               "0X1.8P-2", "0x.8p1f", "0x1.8"}) {
    for (int compiler : {0, 1}) {
      const auto r = cctest::compileWith(
          compiler, "int x;\nint f() {\n  x = 2 * " + std::string(constant) + ";\n  return x;\n}\n",
          {});
      EXPECT_EQ(r.errors, 1) << constant << r.log;
      EXPECT_NE(
          r.log.find(std::string("[Sor: 3], (f) + 1: lebegőpontos konstans nem használható a ") +
                     (compiler ? "Fast C" : "Small C") + "-ben: " + constant + "\n"),
          std::string::npos)
          << r.log;
    }
  }
  // Small C reads a float as its double, Fast C names the floating type it lacks.
  for (int compiler : {0, 1}) {
    const auto r = cctest::compileWith(compiler, "int x;\nfloat f;\n", {});
    EXPECT_EQ(r.errors, 1) << r.log;
    EXPECT_NE(r.log.find(compiler ? "[Sor: 2], file kezdete + 2: lebegőpontos típus nem használható"
                                  : "[Sor: 2], file kezdete + 2: a fordító nyelvjárása nem ismeri "
                                    "a következő kulcsszót: float"),
              std::string::npos)
        << r.log;
  }
  // Inside a function a local of such a type is refused in the same words.
  for (int compiler : {0, 1}) {
    const auto r = cctest::compileWith(compiler, "int f() {\n  long n;\n  return 0;\n}\n", {});
    EXPECT_EQ(r.errors, 1) << r.log;
    EXPECT_NE(r.log.find("[Sor: 2], (f) + 1: a fordító nyelvjárása nem ismeri a következő "
                         "kulcsszót: long"),
              std::string::npos)
        << r.log;
  }
}

// An expression with a gap (an operator without its operand, empty parentheses, a stray or
// trailing comma, a "?:" missing a part) is one fault wherever it stands: each compiler
// reports it once, at its own line, and never with a message about its constant folding.
TEST(CCompDriver, MalformedExpressionGivesOneErrorAtItsLine) {
  using ccomp::OperatorKind;
  std::vector<std::string> expressions;
  for (const ccomp::syOperator& row : ccomp::OperatorTable()) {
    const OperatorKind k = row.Kind;
    const bool binary = k == OperatorKind::Arithmetic || k == OperatorKind::Shift ||
                        k == OperatorKind::Comparison || k == OperatorKind::Bitwise ||
                        k == OperatorKind::Logical || k == OperatorKind::Assignment;
    if (row.Form != ccomp::OperatorForm::Written || row.Unary || !binary) continue;
    // An assignment's left operand is a variable: its only fault is the missing right one.
    expressions.push_back(std::string(k == OperatorKind::Assignment ? "x " : "2 ") + row.Text);
    // Without a left operand, unless the spelling means something else in front of one.
    if (row.Prefix == ccomp::FOp::None) expressions.push_back(std::string(row.Text) + " 2");
  }
  for (const std::string op : {"-", "!", "~", "*", "&", "++", "--", "+"})
    for (const std::string& e : {op, "(" + op + ")", "2 + " + op}) expressions.push_back(e);
  for (const char* e : {"()", "2 + ()", "f(2,)", "f(,2)", "f(2,,3)", "(2,)", "1 ? : 2",
                        "1 ? 2 :", "? 1 : 2", ": 2", "1 ? 2", "(1 ? 2 :)", "1 ? 2 : : 3",
                        // What is passed over after the fault may hold a ";" in a literal.
                        "/ \";\"", "f(, ';')"})
    expressions.push_back(e);

  struct Place {
    const char* before;
    const char* after;
    const char* line;
  };
  const std::string head = "int x;\nint f(int a, int b) { return a; }\n";
  const Place kPlaces[] = {
      {"int g = ", ";\nmain() { return 0; }\n", "[Sor: 3]"},        // a global's initialiser
      {"main() {\n  int l = ", ";\n  return 0;\n}\n", "[Sor: 4]"},  // a local's
      {"main() {\n  x = ", ";\n  return x;\n}\n", "[Sor: 4]"},      // a statement
  };
  for (const std::string& e : expressions) {
    for (const Place& p : kPlaces) {
      const std::string source = head + p.before + e + p.after;
      for (int compiler : {0, 1}) {
        const auto r = cctest::compileWith(compiler, source, {});
        const std::string which = compiler ? "Fast C: " : "Small C: ";
        EXPECT_EQ(r.errors, 1) << which << source << "\n" << r.log;
        EXPECT_EQ(r.log.find("stack méret"), std::string::npos) << which << source << r.log;
        EXPECT_EQ(r.log.find("[Sor: "), r.log.find(p.line)) << which << source << r.log;
      }
    }
  }
}
