// "#" lines inside "#asm" and "#options" blocks, written as assembly programmers write them: an
// indented one is the assembler's own directive and reaches it as written, while one in column 1
// is C's (its conditionals and "#undef"). Each program is built by both compilers at both
// optimisation levels and run on our Z80 core: main's value shows which branch was kept, and by
// whom.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

struct DirectiveCase {
  const char* what;
  std::string source;
  int16_t expected;
};

void expectCases(const std::vector<DirectiveCase>& cases) {
  for (const DirectiveCase& c : cases) {
    for (const difftest::Build& build : difftest::kBuilds) {
      int16_t value = 0;
      std::string error;
      if (!difftest::runMain(c.source, build, &value, &error)) {
        ADD_FAILURE() << c.what << ", " << build.name() << ": " << error << "\n" << c.source;
        continue;
      }
      EXPECT_EQ(value, c.expected) << c.what << ", " << build.name() << "\n" << c.source;
    }
  }
}

const char* const kCallAnswer = "int answer(void);\nmain()\n{\n  return answer();\n}\n";

TEST(AsmBlockDirectives, IndentedLinesAreTheAssemblersAndColumnOneIsCs) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("answer.inc")) << "qanswer:\n\tld hl,AVAL\n\tret\n";
  expectCases({
      {"the assembler's define tested by indented conditionals",
       std::string(kCallAnswer) +
           "#asm\n    #define AVAL 42\nqanswer:\n    #ifdef AVAL\n    ld hl,AVAL\n    #else\n"
           "    ld hl,1\n    #endif\n    ret\n#endasm\n",
       42},
      {"tabs, #ifndef",
       std::string(kCallAnswer) +
           "#asm\n\t#define AVAL 42\nqanswer:\n\t#ifndef AVAL\n\tld hl,1\n\t#else\n\tld hl,AVAL\n"
           "\t#endif\n\tret\n#endasm\n",
       42},
      {"an indented #undef is the assembler's: C's macro of that name stays",
       "#define SPEED 3\nint answer();\n#asm\n  #define SPEED 8\n  #undef SPEED\nqanswer:\n"
       "  #ifdef SPEED\n  ld hl,1\n  #else\n  ld hl,2\n  #endif\n  ret\n#endasm\nmain()\n{\n"
       "  return SPEED * 100 + answer();\n}\n",
       302},
      {"an indented #include reads the assembler's file",
       std::string(kCallAnswer) + "#asm\n\t#define AVAL 42\n \t#include \"" +
           dir.file("answer.inc") + "\"\n#endasm\n",
       42},
      {"a block in a body, ended by an indented #endasm",
       "int r;\nmain()\n{\n  #asm\n\t#define TWICE\n\t#ifdef TWICE\n\tld hl,84\n\t#else\n"
       "\tld hl,42\n\t#endif\n\tld (qr),hl\n  #endasm\n  return r;\n}\n",
       84},
      {"a C define tested in column 1",
       "#define USE_C\n" + std::string(kCallAnswer) +
           "#asm\nqanswer:\n#ifdef USE_C\n\tld hl,7\n#else\n\tld hl,9\n#endif\n\tret\n#endasm\n",
       7},
      {"the assembler's define tested in column 1 is C's test, which never saw it",
       std::string(kCallAnswer) +
           "#asm\n#define AONLY 1\nqanswer:\n#ifdef AONLY\n\tld hl,1\n#else\n\tld hl,5\n#endif\n"
           "\tret\n#endasm\n",
       5},
      {"the assembler's conditionals inside C's",
       "#define FAST\n" + std::string(kCallAnswer) +
           "#asm\n\t#define LEVEL 30\nqanswer:\n#ifdef FAST\n\t#ifdef LEVEL\n\tld hl,LEVEL\n"
           "\t#else\n\tld hl,1\n\t#endif\n#else\n\tld hl,2\n#endif\n\tret\n#endasm\n",
       30},
      {"a block the conditions skip keeps its indented lines the assembler's",
       "#define SPEED 3\nint answer();\n#ifdef NEVER\n#asm\n    #if 1\nqanswer: ld hl,1\n"
       "    #else\n    #undef SPEED\n    #endif\n#endasm\n#else\n#asm\nqanswer:\n\tld hl,4\n"
       "\tret\n#endasm\n#endif\nmain()\n{\n  return SPEED * 100 + answer();\n}\n",
       304},
  });
}

// The C wizard writes its flags as "#define PK_..." lines at the top of an "#options" block;
// indented conditionals there test them as the assembler's.
TEST(AsmBlockDirectives, OptionsFlagsTestedByIndentedConditionals) {
  const std::string use =
      "int r;\nmain()\n{\n#asm\n\tld hl,MIRRORV\n\tld (qr),hl\n#endasm\n  return r;\n}\n";
  const std::string test =
      "  #ifdef PK_TILT_MIRROR\nMIRRORV equ 42\n  #else\nMIRRORV equ 1\n  #endif\n#endoptions\n";
  expectCases({
      {"the flag set", "#options\n#define PK_TILT_MIRROR\n" + test + use, 42},
      {"another flag set", "#options\n#define PK_TILT_EXTRA_WIDTH\n" + test + use, 1},
      {"tabs, #ifndef, an indented #endoptions",
       "#options\n#define PK_TILT_MIRROR\n\t#ifndef PK_TILT_MIRROR\nMIRRORV equ 1\n\t#else\n"
       "MIRRORV equ 42\n\t#endif\n\t#endoptions\n" +
           use,
       42},
  });
}

}  // namespace
