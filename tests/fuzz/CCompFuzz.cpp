// Both C compilers against damaged sources: every input ends with its errors
// counted, never with a crash. One toolchain serves every input, as the
// workbench's does build after build, and a source that compiles without
// errors is assembled too. It runs in a folder of its own holding one include
// file, so that include lines can find something.
#include "FuzzDriver.h"
#include "base/Files.h"
#include "tests/base/TempDir.h"
#include "toolchain/Toolchain.h"

int main(int argc, char** argv) {
  tvc::test::TempDir dir;
  base::files::writeFile(dir.file("defs.h"),
                         "#define LIMIT 8\nstruct pair { int lo; char hi; };\nint shared;\n");
  const std::string folder = dir.path();
  const std::string fileName = dir.file("fuzz.c");

  fuzz::Target target;
  target.name = "ccomp";
  target.seeds = {
      fuzz::sourceFile("tests/gfx/golden/export.c"),
      "#include \"defs.h\"\nstruct pair table[LIMIT];\nint sum(int n) { int i, s; s = 0;\n"
      "  for (i = 0; i < n; ++i) { if (table[i].lo > 3) continue; s += table[i].lo; }\n"
      "  return s; }\nmain() { table[2].lo = 5; shared = sum(LIMIT); }\n",
      "char *names[] = { \"one\", \"two\" };\nint pick(char *p, int k) {\n"
      "  switch (k) { case 0: return p[0]; case 1: return *p + 1; default: break; }\n"
      "  return k ? 'y' : 'n'; }\nmain() { int v; v = pick(names[1], 2); while (v--) ; }\n",
      "#ifndef FAST_C\nint w = 0x7fff;\n#else\nunsigned w = 65535;\n#endif\n"
      "union cell { int word; char bytes[2]; } c;\nint (*op)();\n"
      "main() { do { c.word = w >> 2 | w << 1 & ~w; } while (!c.bytes[0]);\n"
      "  op = main; if (c.word == 3 && w != 4 || w <= 5) goto out; out: ; }\n",
      "#asm\n\tld a,1\n#endasm\n#pragma mblock 0x9000\nchar buf[16];\n#pragma endmb\n"
      "struct node { int v; struct node *next; } *head;\n"
      "main() { head->next->v = sizeof(struct node) * 2 % 7; buf[3] = head->v / 3; }\n",
  };
  target.dictionary = {
      "{",
      "}",
      "(",
      ")",
      "[",
      "]",
      ";",
      ",",
      "\"",
      "'",
      "\\",
      "/*",
      "*/",
      "//",
      "\n",
      "#define ",
      "#ifdef ",
      "#ifndef ",
      "#else\n",
      "#endif\n",
      "#include \"defs.h\"\n",
      "#asm\n",
      "#endasm\n",
      "#options\n",
      "#endoptions\n",
      "#pragma mblock ",
      "#pragma endmb\n",
      "int ",
      "char ",
      "unsigned ",
      "struct ",
      "union ",
      "double ",
      "extern ",
      "if (",
      "else ",
      "while (",
      "do ",
      "for (;;) ",
      "switch (",
      "case 1: ",
      "default: ",
      "break;",
      "continue;",
      "return ",
      "goto ",
      "sizeof(",
      "->",
      ".",
      "*",
      "&",
      "++",
      "--",
      "<<=",
      "?",
      ":",
      "0x",
      "65535",
      "main()",
      "table[",
      "((((",
      "{{{{",
      "))))",
      "}}}}",
  };
  toolchain::Toolchain tc;
  target.one = [&](const std::string& input) {
    for (int compiler : {0, 1}) {
      toolchain::BuildSettings settings;
      settings.CompilerType = compiler;
      const toolchain::CompileResult compiled = tc.Compile(input, settings, folder, nullptr);
      if (compiled.errors == 0) toolchain::BuildAsm(compiled.output, fileName, settings, nullptr);
    }
  };
  return fuzz::run(argc, argv, target);
}
