// The run of one compile, shared by both compilers: resets, predefined macros,
// the prelude of the sections, the top-level parse with its line directives
// ("#options", "#pragma"), and the end of the output with the optimiser and
// the summary in the pane. Each compiler fills in the hooks (CCompBase.h).
#include <algorithm>
#include <cstring>

#include "ccomp/base/CCompBase.h"

namespace ccomp {

void CCompBase::Compile() {
  ResetState();
  LogLine("Indul a C fordítás..", kLogBlue);
  LastStatement = StatementKind::None;
  FunctionName.clear();
  Cases.clear();
  GotoUsed = false;
  OutputList.clear();
  undeclaredNames_.clear();
  heapSection_ = nullptr;
  heapLines_.clear();
  ResetTables();
  if (!Linker) {
    Error("belső hiba");
    return;
  }
  CurrentSection = &Linker->Main;
  PredefineMacros();
  LinkPrelude();
  ClearLine();
  if (!BeginParse()) return;
  StructNames.clear();
  try {
    ParseTopLevel();
  } catch (const AbortParse&) {
    // the reason has been reported
  } catch (...) {
    // Anything else is a fault of the compiler: count it, so that nothing is
    // assembled from a half-done output.
    Error("belső hiba");
  }
  EndParse();
  FinishCompilation();
}

void CCompBase::Predefine(const std::string& spec) {
  const size_t eq = spec.find('=');
  DefineMacroText(spec.substr(0, eq) + " " + (eq == std::string::npos ? "1" : spec.substr(eq + 1)));
}

void CCompBase::DefineMacroText(std::string_view text) {
  text = text.substr(0, kLineSize - 1);
  std::memcpy(Line, text.data(), text.size());
  Line[text.size()] = 0;
  LinePos = 0;
  DefineMacro();
}

void CCompBase::PredefineMacros() {
  Predefine("Z80");
  Predefine(CompilerMacro());
  PredefineSymbols();
  for (const auto& line : Linker->DefLines) {
    std::string text;
    // The linker keeps only the lines it can read.
    if (AutoLinker::DefLineText(line, text)) DefineMacroText(text);
  }
  ClearLine();
}

void CCompBase::LinkPrelude() {
  Linker->ClearLinkLists();
  Linker->Front.add("\t#define " + CompilerMacro());
  Linker->Front.add("");
  Linker->LinkRoutine("MIAINSEQ", nullptr);
  Linker->LinkRoutine("MINDIG", nullptr);
}

bool CCompBase::RefuseForeignWord(bool inStatement) {
  // Words whose declaration is passed over: it declares nothing the dialects could use.
  static constexpr std::string_view kSkipped[] = {"typedef", "enum"};
  // Words read on as the nearest thing the dialects have, so that the declaration after them
  // (a function's body too) gives no second error: a size as int, a qualifier as nothing.
  static constexpr std::string_view kReadOn[] = {"long",  "short",  "void",    "signed",
                                                 "const", "static", "volatile"};
  const auto refuse = [this](std::string_view word) {
    Error("a fordító nyelvjárása nem ismeri a következő kulcsszót: " + std::string(word));
  };
  for (const std::string_view word : kSkipped) {
    if (!MatchWord(word)) continue;
    refuse(word);
    if (!inStatement) {
      ClearLine();
      return true;
    }
    while (CurChar() && CurChar() != ';') TakeChar();
    if (CurChar() == ';') TakeChar();
    return true;
  }
  for (const std::string_view word : kReadOn) {
    SkipBlanks();
    const int at = LinePos;
    if (!MatchWord(word)) continue;
    refuse(word);
    // The word is blanked out of the line; a size with no type after it becomes "int".
    const int end = LinePos;
    std::fill(Line + at, Line + end, ' ');
    const bool size = word == "long" || word == "short";
    if (size && !MatchWord("int") && !MatchWord("unsigned") && !MatchWord("char"))
      std::copy_n("int", 3, Line + end - 3);
    LinePos = at;
    return false;
  }
  return false;
}

bool CCompBase::RefuseFunctionLikeMacro(const std::string& name) {
  if (CurChar() != '(') return false;
  Error("a fordító nyelvjárása nem ismeri a paraméteres makrót: " + name);
  ClearLine();
  return true;
}

void CCompBase::ParseTopLevel() {
  while (!InputDone()) {
    if (RefuseForeignWord(false)) {
      // reported; the next line is read
    } else if (MatchWord("extern")) {
      GlobalDeclaration(kStorageExtern);
    } else if (GlobalDeclaration(kStorageDefinition)) {
      WriteStructDirectives();
    } else if (CurChar() != '#') {
      FunctionDefinition();
    } else if (MatchText("#options")) {
      OptionsBlock();
    } else if (MatchText("#asm")) {
      AsmDirective();
    } else if (IncludeDirective()) {
      // the included text is read next
    } else if (MatchText("#define")) {
      DefineMacro();
    } else if (MatchText("#pragma")) {
      HandlePragma();
    } else {
      FunctionDefinition();
    }
    SkipBlanks();
  }
}

void CCompBase::FunctionDefinition() {
  Error("Nem megengedett funkció vagy deklaráció");
  ClearLine();
}

void CCompBase::FlushHeapLines() {
  if (heapSection_ && !heapLines_.empty()) {
    std::vector<std::string>& lines = heapSection_->lines();
    const int at = std::clamp(HeapEndLine, 0, heapSection_->count());
    lines.insert(lines.begin() + at, std::make_move_iterator(heapLines_.begin()),
                 std::make_move_iterator(heapLines_.end()));
    HeapEndLine = at + heapLines_.count();
  }
  heapLines_.clear();
}

void CCompBase::FinishCompilation() {
  FlushHeapLines();
  WriteEndOfCompilation();
  FlushDeferred();
  Linker->WriteSections(OutputList);
  reportUndefinedNames();
  const int saved = OptimizeOutput();
  LogCompileSummary(SymbolCountLine(), saved);
}

void CCompBase::CopyBlockLines(std::string_view endWord,
                               const std::function<void(const char*)>& copy) {
  EchoEnabled = false;
  for (;;) {
    ReadLine();
    // An empty line is the end of the input: the reader skips empty lines.
    if (!Line[0] || std::strncmp(Line, endWord.data(), endWord.size()) == 0) break;
    copy(Line);
    if (Stop) break;
  }
}

void CCompBase::OptionsBlock() {
  SwitchSection(&Linker->Front);
  WriteCommentLine(";#options");
  CopyBlockLines("#endoptions", [this](const char* line) { CopySourceLine(line); });
  WriteCommentLine(";#endoptions");
  CurrentSection = &Linker->Main;
  FlushDeferred();
  ClearLine();
  EchoEnabled = true;
}

void CCompBase::HandlePragma() {
  const std::string word = directiveName();
  if (word == "mblock") {
    std::string operand;
    bool converted = false;
    long long value = 0;
    if (MblockPragma(operand, converted, value)) {
      // The block is open whatever its address reads as: while it is, no
      // global goes into the GLOBAL HEAP, whose own block would end the
      // program's block in the assembler.
      MblockOpen = converted && value > 0 && value <= 0xFFFF ? static_cast<int>(value) : 1;
      WriteDirectiveLine("mblock " + operand);
    }
  } else if (word == "endmb") {
    WriteDirectiveLine("endmb");
    MblockOpen = 0;
  } else if (word == "link") {
    PragmaLink();
  } else if (word != "rem") {
    Error("Hibás pragma!");
  }
  ClearLine();
  EchoEnabled = true;
}

}  // namespace ccomp
