// The Fast C compiler object and the run of one compile.
#include <algorithm>
#include <cstring>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

CCompF::CCompF(AutoLinker* linker, base::OutputLog* log) : CCompBase(linker, log) {
  int power = 2;
  for (int& p : PowersOfTwo) {
    p = power;
    power *= 2;
  }
  DataAreaSuffix = "_data_area";
  FastMultiplyComment = base::text::msg("Gyors szorzás a következő konstans értékkel: ");
  for (const char* t : {"(", ")", "["}) AddOperator(t, 1, 0, 1);
  AddOperator("]", 1, 0, 0);
  AddOperator("->", 2, 0, 1);
  AddOperator(".", 2, 0, 1);
  AddOperator("++", 2, 1, 1);
  AddOperator("--", 2, 1, 1);
  AddOperator("!", 3, 1, 0);
  AddOperator("~", 3, 1, 0);
  for (const char* t : {"*", "/", "%"}) AddOperator(t, 5, 0, 1);
  for (const char* t : {"+", "-"}) AddOperator(t, 6, 0, 1);
  for (const char* t : {"<<", ">>"}) AddOperator(t, 7, 0, 1);
  for (const char* t : {"<", ">", "<=", ">="}) AddOperator(t, 9, 0, 1);
  for (const char* t : {"==", "!="}) AddOperator(t, 10, 0, 1);
  AddOperator("&", 11, 0, 1);
  AddOperator("^", 12, 0, 1);
  AddOperator("|", 13, 0, 1);
  AddOperator("&&", 14, 0, 1);
  AddOperator("||", 15, 0, 1);
  AddOperator("?", 16, 1, 1);
  AddOperator(":", 16, 1, 1);
  for (const char* t : {"=", "+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", "<<=", ">>="})
    AddOperator(t, 17, 0, 0);
  AddOperator(",", 1, 0, 1);
  // Longer texts first, equal lengths in table order, so that the reader
  // finds "<<=" before "<<" and "<<" before "<".
  std::stable_sort(
      Operators.begin(), Operators.end(),
      [](const syOperator& a, const syOperator& b) { return a.Text.size() > b.Text.size(); });
}

CCompF::~CCompF() { ClearAll(); }

void CCompF::ClearAll() {
  ReleaseBuffers();
  Symbols.clear();
  ExprStack.Clear();
  Postfix.Clear();
  TernaryLabels.Clear();
}

void CCompF::AddOperator(const std::string& text, int priority, int unary, int leftToRight) {
  Operators.push_back(
      {text, priority, static_cast<uint8_t>(leftToRight), static_cast<uint8_t>(unary)});
}

void CCompF::Compile() {
  ResetState();
  LogLine("Indul a C fordítás..", kLogBlue);
  LineNumber = 0;
  CurrentFunction = 0;
  Symbols.assign(1, FSYMBOL{});
  ClearLine();
  OperatorStartLine = 0;
  OutputList.clear();
  Cases.clear();
  ExprStack.Clear();
  Postfix.Clear();
  TernaryLabels.Clear();
  LogicLabels.Clear();
  FunctionName.clear();
  heapSection_ = nullptr;
  callGraph_.clear();
  if (!Linker) {
    Error("internal error");
    return;
  }
  CurrentSection = &Linker->Main;
  PredefineMacros();
  LinkPrelude();
  ClearLine();
  Stop = false;
  StructNames.clear();
  CurrentSection = &Linker->Main;
  Linker->Main.clear();
  try {
    ParseTopLevel();
  } catch (const AbortParse&) {
    // the reason has been reported
  } catch (...) {
    // A fault of the compiler: counted, so that nothing is assembled from a
    // half-done output.
    Error("internal error");
  }
  CurrentSection = &Linker->Main;
  FinishCompilation();
}

void CCompF::PredefineMacros() {
  Predefine("Z80");
  Predefine("FAST_C");
  for (const auto& line : Linker->DefLines) {
    std::string text;
    if (!AutoLinker::DefLineText(line, text)) continue;  // the linker reported it
    std::strncpy(Line, text.c_str(), kLineSize - 1);
    Line[kLineSize - 1] = 0;
    LinePos = 0;
    DefineMacro();
  }
  ClearLine();
}

void CCompF::LinkPrelude() {
  Linker->ClearLinkLists();
  Linker->Front.add("\t#define FAST_C");
  Linker->Front.add("");
  Linker->LinkRoutine("MIAINSEQ", nullptr);
  Linker->LinkRoutine("MINDIG", nullptr);
}

void CCompF::ParseTopLevel() {
  SkipBlanks();  // an empty source has nothing to parse
  while (!InputDone()) {
    if (MatchWord("extern")) {
      ParseDeclaration(3, 0, false);
    } else if (ParseDeclaration(1, 0, false)) {
      EmitStructDirectives();
    } else if (CurChar() != '#') {
      DefineFunction("", false);
    } else if (MatchText("#options")) {
      CopyOptions();
    } else if (MatchText("#asm")) {
      CopyAsm();
    } else if (MatchText("#define")) {
      DefineMacro();
    } else if (MatchText("#pragma")) {
      HandlePragma();
    } else {
      DefineFunction("", false);
    }
    SkipBlanks();
  }
}

void CCompF::FinishCompilation() {
  EmitInstruction("", "--- End of Compilation ---");
  EmitText("\n", false);
  FlushDeferred();
  Linker->WriteSections(OutputList);
  const int saved = OptimizeListing(OutputList);
  LogCompileSummary("Szimbólumok száma: " + std::to_string(CountSymbols(1)), saved);
}

}  // namespace ccomp
