// Declarations, macros, #include and the data of globals.
#include <gtest/gtest.h>

#include <fstream>

#include "CCompTestSupport.h"
#include "tests/base/TempDir.h"

namespace {

using cctest::compile;

TEST(CCompDeclarations, FunctionsPrototypesAndParameters) {
  const auto r = compile(
      "int f();\n"
      "f() { return 1; }\n"
      "f() { return 2; }\n"
      "int g(int a, char *b);\n"
      "main() { g(1, 0); }\n"
      "k(char *s, double d, int n) { n = s; }\n");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(r.log.find("[Sor: 3], (f) + 0: már definiálva"), std::string::npos) << r.log;
  // A prototype with parameters writes nothing.
  EXPECT_NE(r.main().find(";int g(int a, char *b);\n;main() { g(1, 0); }\nqmain:\n"),
            std::string::npos)
      << r.main();
  // n lies at 2, d at 4, s at 10 (12 once the address of n is pushed).
  EXPECT_EQ(r.function("qk"),
            "qk:\n"
            "\tLD\tHL,2\n"
            "\tADD\tHL,SP\n"
            "\tPUSH\tHL\n"
            "\tLD\tHL,12\n"
            "\tADD\tHL,SP\n"
            "\tCALL\tCC_HL_FROM_ADDR_HL\n"
            "\tCALL\tCC_STORE_HL_TO_ADDR_FROM_STACK\n"
            "\tRET\n");
}

TEST(CCompDeclarations, StructsUnionsAndLongNames) {
  const auto r = compile(
      "struct pt { int x; int y; } a;\n"
      "union u { char c; int i; };\n"
      "int aVeryLongFunctionNameThatGoesOnAndOnForMoreThan48Chars() { }\n"
      "int exactlyFortyEightCharactersLongNameForTheTest1() { }\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  const std::string main = r.main();
  // A union is written with the same assembler directive as a struct; the suffix is b for a char
  // and w for an int.
  EXPECT_NE(main.find("\tstruct\tpt,\n\tx.w,\n\ty.w\n;union u { char c; int i; };\n"
                      "\tstruct\tu,\n\tc.b,\n\ti.w\n"),
            std::string::npos)
      << main;
  // A name over the limit is cut to 48 characters and put in capitals, so this label ends in the 4
  // of "48". The shorter name below keeps its own case.
  EXPECT_NE(main.find("\nqAVERYLONGFUNCTIONNAMETHATGOESONANDONFORMORETHAN4:\n"), std::string::npos);
  EXPECT_NE(main.find("\nqexactlyFortyEightCharactersLongNameForTheTest1:\n"), std::string::npos);
}

TEST(CCompDeclarations, MacrosAndConditionals) {
  // The same "#ifdef N" stands on both sides of "#undef N", so the first block must be compiled
  // and the second skipped.
  const auto r = compile(
      "#define N 10\n"
      "int x;\n"
      "main() { x = N; }\n"
      "#ifdef N\n"
      "int shown;\n"
      "#endif\n"
      "#undef main\n"
      "#undef N\n"
      "#ifdef N\n"
      "int hidden;\n"
      "#endif\n"
      "main() { }\n");
  // "#undef" of a function leaves it: the second main is a redefinition.
  EXPECT_EQ(r.errors, 1) << r.log;
  EXPECT_NE(r.log.find("már definiálva"), std::string::npos);
  EXPECT_NE(r.main().find("\tLD\tHL,10\n\tLD\t(qx),HL\n"), std::string::npos);
  EXPECT_NE(r.main().find("qshown:"), std::string::npos);
  EXPECT_EQ(r.main().find("qhidden:"), std::string::npos);
}

TEST(CCompDeclarations, IncludeFiles) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("lib.h")) << "int fromLib;\n";
  std::ofstream(dir.file("nest.h")) << "#include \"lib.h\"\n";
  // One byte more than 1 MiB, which the loop below expects to be refused like a file that is not
  // there.
  std::ofstream(dir.file("big.h")) << std::string(1024 * 1024 + 1, ' ');
  const auto r = compile("#include \"lib.h\"\nmain() { fromLib = 1; }\n", {0, 0, dir.path()});
  EXPECT_EQ(r.errors, 0) << r.log;
  EXPECT_NE(r.main().find("qfromLib:"), std::string::npos);
  // nest.h itself is found; the error comes from the "#include" inside it.
  const auto nested = compile("#include \"nest.h\"\nmain() { }\n", {0, 0, dir.path()});
  EXPECT_NE(nested.log.find("egymásba ágyazott file-ok include-olása nem megengedett"),
            std::string::npos);
  // The "." names a folder, so it exists and yet cannot be read as an include file.
  for (const char* name : {"missing.h", "big.h", "."}) {
    const auto bad =
        compile(std::string("#include <") + name + ">\nmain() { }\n", {0, 0, dir.path()});
    EXPECT_NE(bad.log.find("Nem lehet megnyitni az include file-t"), std::string::npos) << name;
  }
}

TEST(CCompGlobals, InitialisedData) {
  const auto r = compile(
      "int x = 5;\n"
      "int a[5] = {1, 2};\n"
      "char s[] = \"ab\";\n"
      "char s10[10] = \"ab\";\n"
      "char *p = \"ab\";\n"
      "char *t[] = {\"ab\", \"c\"};\n"
      "int v[25] = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25};\n"
      "struct pt { int x; char c; } o = {1, 2};\n"
      "int *q = 0;\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  const std::string main = r.main();
  // Missing array elements become a DS: three ints of a make 6 bytes, and s10 has 10 - 3 = 7 left
  // after "ab" and its 0. A single pointer addresses the text right behind its own two-byte word,
  // hence $+2. An array of pointers shares one labelled pool, where "c" starts at 3 because "ab"
  // fills 0 to 2. Long lists break after ten values.
  for (const char* part : {
           "qx:\tDW\t5\n",
           "qa:\tDW\t1,2\n\tDS\t6\n",
           "qs:\tDB\t97,98,0\n",
           "qs10:\tDB\t97,98,0\n\tDS\t7\n",
           "qp:\tDW\t$+2\n\tDB\t97,98,0\n",
           "qt:\tDW\tcc6+0\n\tDW\tcc6+3\ncc6:\tDB\t97,98,0,99,0\n",
           "qv:\tDW\t1,2,3,4,5,6,7,8,9,10\n\tDW\t11,12,13,14,15,16,17,18,19,20\n\tDW\t21,22,23,24,"
           "25\n",
           "qo:\tDW\t1\n\tDB\t2\n",
           "qq:\tDW\t0\n",
       })
    EXPECT_NE(main.find(part), std::string::npos) << part << "\n" << main;
  // One error for each line: a struct list shorter than its members, a number other than 0 for a
  // pointer, and a string for a plain int. An array list, by contrast, may be short, as a[5] above
  // shows.
  const auto bad = compile("struct pt { int x; int y; } o = {1};\nint *q = 5;\nint i = \"s\";\n");
  EXPECT_EQ(bad.errors, 3) << bad.log;
  EXPECT_NE(bad.log.find("túl sok adat"), std::string::npos);
  EXPECT_NE(bad.log.find("nem rendelhető a pointer-hez"), std::string::npos);
  EXPECT_NE(bad.log.find("char pointer vagy array hozzárendelés kell"), std::string::npos);
}

TEST(CCompGlobals, HeapBlock) {
  const auto r = compile(
      "int g;\n"
      "char big[1533];\n"
      "int over;\n"
      "#pragma mblock 16384\n"
      "int inBlock;\n"
      "#pragma endmb\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  EXPECT_EQ(r.main(),
            "\tmblock $0EAC\n"
            "; --- GLOBAL HEAP ---\n"
            ";int g;\n"
            "qg:\tDW\t0\n"
            ";char big[1533];\n"
            "qbig:\tDS\t1533\n"
            "\tendmb\n"
            ";int over;\n"
            "qover:\tDW\t0\n"
            ";#pragma mblock 16384\n"
            "\tmblock\t16384\n"
            ";int inBlock;\n"
            "qinBlock:\tDW\t0\n"
            ";#pragma endmb\n"
            "\tendmb\n"
            "\n"
            "; --- End of Compilation ---\n"
            "\n");
}

TEST(CCompGlobals, HeapLinesStayInTheirSection) {
  const auto r = compile("int a;\n#pragma link back\nint b;\n#pragma link\nint c;\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  const std::string all = r.all();
  const size_t mainEnd = all.find("FŐSZEKCIÓ VÉGE");
  // If a label were missing, find would return npos, the largest size_t, and these two comparisons
  // would fail as well.
  EXPECT_LT(all.find("qa:\tDW\t0"), all.find("\tendmb"));
  EXPECT_LT(all.find("qc:\tDW\t0"), all.find("\tendmb"));
  EXPECT_GT(all.find("qb:\tDW\t0"), mainEnd);  // written in place in Back
}

}  // namespace
