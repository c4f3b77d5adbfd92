/*
 * Drives the compiler base's line reader, scanner, error reports and output without a whole
 * compiler. A small subclass supplies the macro hooks, and its readAll runs the line loop from
 * AddSource to Stop. The scanner tests instead put text straight into SourceStream.Bytes and pull
 * tokens from it in text order. Both ways call ResetState after loading, since it starts counters
 * and labels afresh. Error and output tests read what reached a recording log or the linker's Main
 * section.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "base/Text.h"
#include "ccomp/base/CCompBase.h"

namespace {

using ccomp::CCompBase;
using ccomp::DeclaratorCode;
using ccomp::TypeCode;

// A compiler base with plain macros: enough to drive the reader.
class MacroBase : public CCompBase {
 public:
  MacroBase(ccomp::AutoLinker* linker = nullptr, base::OutputLog* log = nullptr)
      : CCompBase(linker, log) {}
  std::map<std::string, std::string> macros;
  std::vector<std::string> echoed;

  std::string GetMacroText(const std::string& name) override {
    auto it = macros.find(name);
    return it == macros.end() ? "" : it->second;
  }
  void DefineMacro() override {
    const std::string name = ReadSymbolName();
    while (CurChar() == ' ') ++LinePos;
    // Takes the rest of the line once the blanks are passed, so "#define N 5" stores "5" under N.
    macros[name] = Line + LinePos;
  }
  void UndefineMacro() override { macros.erase(ReadSymbolName()); }
  // Presence decides here, not the text: a macro defined with an empty body still gives 1, while
  // GetMacroText returns "" both for it and for an unknown name.
  int GetMacroValue(const std::string& name) override { return macros.count(name) ? 1 : 0; }
  void EchoSourceLine() override { echoed.push_back(Line); }

  // Every line the scanner would see, "#define" lines taken as the compilers do; the lines
  // of an "#asm" block are read with the echo off, as the compilers copy them.
  std::vector<std::string> readAll(std::string_view source) {
    // Drops the previous source so that one object can read several in turn. The macros map is not
    // cleared here, so definitions carry over to the next call.
    SourceStream.clear();
    AddSource(source, false);
    ResetState();
    std::vector<std::string> out;
    for (;;) {
      ReadLine();
      // An empty Line is either a blank source line or the end of input, and only Stop tells them
      // apart.
      if (!Line[0]) {
        if (Stop) break;
        continue;
      }
      // Blanks are passed over for the "#asm" and "#endasm" tests only. Line itself stays as read,
      // so an indented "  #endasm" is returned with its indentation.
      const std::string_view text(Line + std::strspn(Line, " \t"));
      // With the echo now off, the "#asm" line falls through to the push below, and a "#define"
      // inside the block is returned as text instead of being defined.
      if (EchoEnabled && text.starts_with("#asm")) EchoEnabled = false;
      if (!EchoEnabled && text.starts_with("#endasm")) {
        out.push_back(Line);
        EchoEnabled = true;
        continue;
      }
      if (EchoEnabled && std::string_view(Line).starts_with("#define")) {
        // 7 is the length of "#define": ReadSymbolName must start right behind the word.
        LinePos = 7;
        DefineMacro();
        continue;
      }
      out.push_back(Line);
      // A last line that arrives together with Stop has been kept by now, so the loop may end
      // without losing it.
      if (Stop) break;
    }
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST(CCompBaseReader, LineCases) {
  struct Case {
    const char* name;
    const char* source;
    Lines lines;
  };
  // Two results worth tracing. In "A B;" the first word becomes B and is not looked up again,
  // while the B written in the source becomes 7, giving "B 7;". A removed comment leaves the blank
  // on each side of it, hence the two blanks in "a  b;", though runs of blanks in plain code
  // shrink to one.
  const Case cases[] = {
      {"LF", "a  =\t b;\nc;\n", {"a = b;", "c;"}},
      {"CR LF", "a  =\t b;\r\nc;\r\n", {"a = b;", "c;"}},
      {"last line without a break is preprocessed", "#define N 5\nx = N; // c", {"x = 5; "}},
      {"comment over three lines joins", "a /* one\ntwo\nthree */ b;\n", {"a  b;"}},
      {"slashes inside a string", "s = \"a//b\"; // gone\n", {"s = \"a//b\"; "}},
      {"slashes inside a character constant", "c = '/'; d = '/';\n", {"c = '/'; d = '/';"}},
      {"macros are replaced once", "#define A B\n#define B 7\nA B;\n", {"B 7;"}},
      {"nested ifdef inside a skipped branch",
       "#ifdef NO\n#ifdef ALSO\nx;\n#endif\ny;\n#else\nz;\n#endif\nw;\n",
       {"z;", "w;"}},
      {"undef in a skipped branch",
       "#define M 1\n#ifdef NO\n#undef M\n#endif\n#ifdef M\nhidden;\n#endif\nshown;\n",
       {"shown;"}},
      {"a directive after blanks reads as from column 1", " #ifdef X\nv;\n\t #endif\nw;\n", {"w;"}},
      {"inside an #asm block an indented # line is the assembler's, as written",
       "#asm\n  #ifdef X\n\tld a,1\n\t#undef Y\n  #endif\n#endasm\n",
       {"#asm", "  #ifdef X", "\tld a,1", "\t#undef Y", "  #endif", "#endasm"}},
      {"inside an #asm block a # line in column 1 is C's",
       "#asm\n#ifdef X\n\tld a,1\n#endif\n\tld a,2\n  #endasm\n",
       {"#asm", "\tld a,2", "  #endasm"}},
      {"the indented # lines of a skipped #asm block are not C's",
       "#define M 1\n#ifdef NO\n#asm\n #if 1\n #undef M\n #else\n#endasm\n#endif\n#ifdef M\n"
       "shown;\n#endif\n",
       {"shown;"}},
      {"a skipped #asm block left open ends with the skip",
       "#ifdef NO\n#asm\n#endif\n  #ifdef NO\nhidden;\n  #endif\nshown;\n",
       {"shown;"}},
  };
  for (const auto& c : cases) {
    // A new object for each case keeps the macros of one, such as M or N, from deciding the
    // conditionals of another.
    MacroBase b;
    EXPECT_EQ(b.readAll(c.source), c.lines) << c.name;
    EXPECT_EQ(b.ErrorCount, 0) << c.name;
  }
}

TEST(CCompBaseReader, LineNumbersAndEcho) {
  MacroBase b;
  b.readAll("\n\na;\n/* x\ny */ b;\n");
  EXPECT_EQ(b.LineNumber, 5);
  // The two empty lines count towards LineNumber but are not echoed, and comment lines are echoed
  // as written, before the comment is removed.
  EXPECT_EQ(b.echoed, (Lines{"a;", "/* x", "y */ b;"}));
  b.readAll("a;\n");  // a second compile counts from 1 again
  EXPECT_EQ(b.LineNumber, 1);
}

TEST(CCompBaseReader, UnbalancedElseAndLongLinesAreErrors) {
  MacroBase b;
  b.readAll("#endif\n#else\n");
  EXPECT_EQ(b.ErrorCount, 2);
  const std::string longLine(2000, 'x');
  const auto lines = b.readAll(longLine + "\ny;\n");
  EXPECT_EQ(b.ErrorCount, 1);  // reported, not split into a second line
  ASSERT_EQ(lines.size(), 2u);
  // The line is cut at 1535 characters and the other 465 are dropped, so "y;" is still the second
  // line.
  EXPECT_EQ(lines[0].size(), 1535u);
  EXPECT_EQ(lines[1], "y;");
  b.readAll("s = \"open;\n");
  EXPECT_EQ(b.ErrorCount, 1);
}

TEST(CCompBaseScanner, LiteralsAndEscapes) {
  MacroBase b;
  struct Case {
    const char* text;
    int value;
  };
  const std::string aacute = base::text::msg("'á'");
  // "\n" gives 13 and "\r" 10, the reverse of ASCII. Two characters pack with the first in the
  // high byte: 97 * 256 + 98 = 24930. Octal 101 is 65, an unknown escape gives its own letter, and
  // -112 is the byte 0x90 taken as signed.
  const Case chars[] = {{"'\\n'", 13},   {"'\\r'", 10},          {"'\\101'", 65}, {"'\\q'", 'q'},
                        {"'ab'", 24930}, {aacute.c_str(), -112}, {"'\\t'", 9}};
  for (const auto& c : chars) {
    b.SourceStream.Bytes = std::string(c.text) + "\n";
    b.ResetState();
    int v = 0;
    ASSERT_TRUE(b.ReadCharConstant(v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // An accented letter after a backslash keeps its CP1250 code.
  b.SourceStream.Bytes = base::text::msg("\"\\á\\b\"\n");
  b.ResetState();
  int index = -1;
  ASSERT_TRUE(b.ReadStringLiteral(index));
  EXPECT_EQ(index, 0);
  // The pool holds sign-extended bytes, so 0xE1 appears as -31; the literal is closed by a 0.
  EXPECT_EQ(b.LiteralPool, (std::vector<int>{static_cast<signed char>(0xE1), 8, 0}));
}

TEST(CCompBaseScanner, WordsTypesAndDeclarators) {
  MacroBase b;
  b.SourceStream.Bytes = "integer int* unsigned long unsigned char ** (* x\n";
  b.ResetState();
  // "int" must not match the start of "integer", and a failed match consumes nothing: the next
  // call still reads the whole word.
  EXPECT_FALSE(b.MatchWord("int"));
  EXPECT_EQ(b.ReadSymbolName(), "integer");
  EXPECT_TRUE(b.MatchWord("int"));
  EXPECT_EQ(b.ReadDeclarator(), DeclaratorCode::Pointer);
  // "unsigned long" is refused by name and read on as unsigned int.
  EXPECT_EQ(b.ReadTypeKeyword(), TypeCode::UnsignedInt);
  EXPECT_EQ(b.ErrorCount, 1);
  EXPECT_EQ(b.ReadTypeKeyword(), TypeCode::UnsignedChar);
  EXPECT_EQ(b.ReadDeclarator(), DeclaratorCode::PointerToPointer);
  EXPECT_EQ(b.ReadDeclarator(), DeclaratorCode::FunctionPointer);
  EXPECT_EQ(b.ReadDeclarator(), DeclaratorCode::Plain);
  EXPECT_EQ(b.ReadSymbolName(), "x");
  EXPECT_EQ(b.ReadSymbolName(), "");  // past the end of input
  EXPECT_TRUE(b.Stop);
}

TEST(CCompBaseErrors, ReportText) {
  base::RecordingOutputLog log;
  MacroBase b(nullptr, &log);
  b.ResetState();
  std::strcpy(b.Line, "\tab;");
  // Index 3 is the ";" behind the tab, "a" and "b". The third log line keeps the tab and turns the
  // two letters into blanks, so it ends just below that place.
  b.LinePos = 3;
  b.LineNumber = 12;
  b.Error("hiányzó ';'");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].text, "[Sor: 12], file kezdete + 12: hiányzó ';'");
  EXPECT_EQ(log.lines[0].color, base::colors::kRed);
  EXPECT_EQ(log.lines[1].text, "\tab;");
  EXPECT_EQ(log.lines[1].color, base::colors::kBlack);
  EXPECT_EQ(log.lines[2].text, "\t  ");
  b.FunctionName = "main";
  b.FunctionLine = 10;
  b.InFunction = true;
  // Each report adds three log entries, so this one starts at index 3 and the next at 6. The
  // offset is 12 - 10 = 2; the name stands in parentheses only while InFunction is set.
  b.Error("x");
  EXPECT_EQ(log.lines[3].text, "[Sor: 12], (main) + 2: x");
  b.InFunction = false;
  b.Error("x");
  EXPECT_EQ(log.lines[6].text, "[Sor: 12], main + 2: x");
  EXPECT_EQ(b.ErrorCount, 3);
  MacroBase quiet;  // no pane: still counted
  quiet.Error("x");
  EXPECT_EQ(quiet.ErrorCount, 1);
}

TEST(CCompBaseOutput, EmissionLabelsAndLoops) {
  ccomp::AutoLinker linker(nullptr);
  MacroBase b(&linker);
  b.ResetState();
  b.EmitInstruction("RET", "");
  // The emitted text ends in a line break, which lines() shows as a last empty entry.
  EXPECT_EQ(linker.Main.lines(), (Lines{"\tRET", ""}));
  b.EmitInstruction("LD HL,5", "five");
  EXPECT_EQ(linker.Main.lines(), (Lines{"\tRET", "\tLD\tHL,5\t; five", ""}));
  b.EmitText("cc1:", false);
  b.EmitText("\n", false);
  EXPECT_EQ(linker.Main.lines(), (Lines{"\tRET", "\tLD\tHL,5\t; five", "cc1:", ""}));
  EXPECT_EQ(b.NewLabel(), 1);
  ccomp::while_tab loop;
  b.PushLoop(loop);
  // Loops draw their labels from the same counter as NewLabel, which has just given 1.
  EXPECT_EQ(loop.LoopLabel, 2);
  EXPECT_EQ(loop.ExitLabel, 3);
  EXPECT_EQ(b.OuterLoop(1), 0);
  EXPECT_EQ(b.OuterLoop(0), -1);
  EXPECT_EQ(b.ErrorCount, 1);
  b.ResetState();
  EXPECT_EQ(b.NewLabel(), 1);
  for (unsigned n : {11u, 13u, 17u, 24u, 512u}) EXPECT_FALSE(CCompBase::HasFastMultiply(n)) << n;
  for (unsigned n : {2u, 10u, 15u, 256u}) EXPECT_TRUE(CCompBase::HasFastMultiply(n)) << n;
}

TEST(CCompBaseOutput, LineCleanUp) {
  // The quoted semicolon is not taken for the start of the comment. The leading tab goes, the one
  // after CP becomes a blank, and the tab before the comment survives.
  EXPECT_EQ(CCompBase::StripAsmLine("\tCP\t';'\t; semicolon"), "CP ';'\t");
  EXPECT_EQ(CCompBase::StripAsmLine("  LD\tA,B ; x"), "LD A,B ");
  // Only the blank behind the mnemonic becomes a tab; those inside the comment stay.
  EXPECT_EQ(CCompBase::TabifyAsmLine("\tLD HL,5 ; a b", true), "\tLD\tHL,5 ; a b");
  EXPECT_EQ(CCompBase::TabifyAsmLine("\tLD\tHL,5", false), "\tLD HL,5");
  EXPECT_EQ(CCompBase::TabifyAsmLine("; a b", true), "; a b");
  EXPECT_EQ(CCompBase::TrimAsmLine(" \t\x01x y"), "x y");
}

}  // namespace
