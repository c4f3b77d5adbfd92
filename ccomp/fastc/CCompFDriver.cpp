// The Fast C compiler object and its side of the compile run (CCompBase::Compile).
#include <algorithm>
#include <sstream>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

// The operators, space-separated texts of one priority in a row.
struct OperatorGroup {
  const char* texts;
  OperatorPriority priority;
  bool unary;
  bool leftToRight;
};

constexpr OperatorGroup kOperatorGroups[] = {
    {"( ) [", kPriorityBracket, false, true},
    {"]", kPriorityBracket, false, false},
    {"-> .", kPriorityPostfix, false, true},
    {"++ --", kPriorityPostfix, true, true},
    {"! ~", kPriorityPrefix, true, false},
    {"* / %", kPriorityMultiply, false, true},
    {"+ -", kPriorityAdditive, false, true},
    {"<< >>", kPriorityShift, false, true},
    {"< > <= >=", kPriorityRelational, false, true},
    {"== !=", kPriorityEquality, false, true},
    {"&", kPriorityBitAnd, false, true},
    {"^", kPriorityBitXor, false, true},
    {"|", kPriorityBitOr, false, true},
    {"&&", kPriorityLogicalAnd, false, true},
    {"||", kPriorityLogicalOr, false, true},
    {"? :", kPriorityConditional, true, true},
    {"= += -= *= /= %= &= ^= |= <<= >>=", kPriorityAssignment, false, false},
    {",", kPriorityBracket, false, true},
};

}  // namespace

CCompF::CCompF(AutoLinker* linker, base::OutputLog* log) : CCompBase(linker, log) {
  int power = 2;
  for (int& p : PowersOfTwo) {
    p = power;
    power *= 2;
  }
  DataAreaSuffix = "_data_area";
  FastMultiplyComment = base::text::msg("Gyors szorzás a következő konstans értékkel: ");
  for (const OperatorGroup& g : kOperatorGroups) {
    std::istringstream texts(g.texts);
    for (std::string t; texts >> t;) AddOperator(t, g.priority, g.unary, g.leftToRight);
  }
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

void CCompF::AddOperator(const std::string& text, int priority, bool unary, bool leftToRight) {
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
  return "Szimbólumok száma: " + std::to_string(CountSymbols(SymbolScope::InUse));
}

}  // namespace ccomp
