// The Fast C compiler object and its side of the compile run (CCompBase::Compile).
#include <algorithm>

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

void CCompF::ResetTables() {
  CurrentFunction = 0;
  Symbols.assign(1, FSYMBOL{});
  OperatorStartLine = 0;
  ExprStack.Clear();
  Postfix.Clear();
  TernaryLabels.Clear();
  LogicLabels.Clear();
  callGraph_.clear();
}

bool CCompF::BeginParse() {
  SkipBlanks();  // an empty source has nothing to parse
  return true;
}

void CCompF::WriteCommentLine(std::string_view text) { EmitText(std::string(text) + "\n", true); }

void CCompF::CopySourceLine(std::string_view line) { EmitText(std::string(line) + "\n", false); }

void CCompF::WriteEndOfCompilation() {
  EmitInstruction("", "--- End of Compilation ---");
  EmitText("\n", false);
}

std::string CCompF::SymbolCountLine() const {
  return "Szimbólumok száma: " + std::to_string(CountSymbols(1));
}

}  // namespace ccomp
