// Both C compilers against damaged sources: every input ends with its errors
// counted, each reported in the output pane with its line, or with none and
// assembly that the assembler takes, but for what only the assembler can
// tell (a name never defined, a program too large). One toolchain serves
// every input, as the workbench's does build after build. It runs in a
// folder of its own holding one include file, so that include lines can find
// something.
#include <cctype>
#include <cstdint>
#include <string>

#include "FuzzDriver.h"
#include "asm/AsmErrors.h"
#include "base/Files.h"
#include "tests/base/TempDir.h"
#include "toolchain/Toolchain.h"

namespace {

// What only the assembler can tell of a program that compiled: a name it
// uses and never defines (main among them), and a program larger than the
// memory above its start.
bool leftToTheAssembler(int code) {
  return code == AsmErrorCode(AsmError::MissingReference) ||
         code == AsmErrorCode(AsmError::ProgramBelowOrigin);
}

// Fast C passes the digits of a number on as they stand, so a number of the
// source beyond 32 bits reaches the assembler, which refuses it; the input's
// hexadecimal and decimal digit runs, read without regard to what is around
// them, tell whether it has one.
bool hasNumberBeyond32Bits(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const bool hex = s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0;
    const size_t from = hex ? i + 2 : i;
    size_t end = from;
    uint64_t value = 0;
    while (end < s.size() && value <= 0xFFFFFFFFu &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[end]))
                : std::isdigit(static_cast<unsigned char>(s[end])))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[end])));
      value = value * (hex ? 16 : 10) + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++end;
    }
    if (value > 0x7FFFFFFF) return true;
    i = end > i ? end : i + 1;
  }
  return false;
}

// Whether an mblock pragma of the text names a label after its address ("...,name" or
// "... as name").
bool namesABlockLabel(const std::string& s) {
  for (size_t at = s.find("mblock"); at != std::string::npos; at = s.find("mblock", at + 1)) {
    const std::string line = s.substr(at, s.find('\n', at) - at);
    if (line.find(',') != std::string::npos || line.find(" as ") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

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
      "int seven(void);\nextern char ball[];\n#pragma mblock 0x4000 + 2*0X10,blk\nchar b[4];\n"
      "#pragma endmb\n#ifdef NEVER\n#asm\n incbin \"defs.h\"\n#endasm\n#endif\n"
      "main() { b[1] = ball[0] + seven(); }\nint seven(void) { return 7; }\n"
      "#asm\n\tqball:\n\tdb 7\n#endasm\n",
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
      "0x1p3",
      "(void)",
      "\tq",
      " incbin \"defs.h\"\n",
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
      base::RecordingOutputLog log;
      const toolchain::CompileResult compiled = tc.Compile(input, settings, folder, &log);
      int reported = 0;
      for (const auto& line : log.lines)
        if (line.color == base::colors::kRed && line.text.starts_with("[Sor: ")) ++reported;
      if (reported != compiled.errors) fuzz::fail("an error without its message line");
      if (compiled.errors > 0) continue;
      const toolchain::BuildResult built =
          toolchain::BuildAsm(compiled.output, fileName, settings, nullptr);
      // Inline assembly and "#options" blocks are the programmer's own lines,
      // passed through as they are: only the assembler checks them; so is the
      // label an mblock pragma names after its address. The compilers read
      // the text without its carriage returns ("#a\rsm" is "#asm" to them).
      std::string read = input;
      std::erase(read, '\r');
      if (read.find("#asm") != std::string::npos || read.find("#options") != std::string::npos ||
          namesABlockLabel(read) || hasNumberBeyond32Bits(read))
        continue;
      for (const auto& e : built.assembler->ErrorList)
        if (!leftToTheAssembler(e.Code))
          fuzz::fail(std::string(compiler ? "Fast C" : "Small C") +
                     " wrote assembly that does not assemble: " + e.Text);
    }
  };
  return fuzz::run(argc, argv, target);
}
