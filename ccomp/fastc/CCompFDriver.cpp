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
  int unary;
  int leftToRight;
};

constexpr OperatorGroup kOperatorGroups[] = {
    {"( ) [", kPriorityBracket, 0, 1},
    {"]", kPriorityBracket, 0, 0},
    {"-> .", kPriorityPostfix, 0, 1},
    {"++ --", kPriorityPostfix, 1, 1},
    {"! ~", kPriorityPrefix, 1, 0},
    {"* / %", kPriorityMultiply, 0, 1},
    {"+ -", kPriorityAdditive, 0, 1},
    {"<< >>", kPriorityShift, 0, 1},
    {"< > <= >=", kPriorityRelational, 0, 1},
    {"== !=", kPriorityEquality, 0, 1},
    {"&", kPriorityBitAnd, 0, 1},
    {"^", kPriorityBitXor, 0, 1},
    {"|", kPriorityBitOr, 0, 1},
    {"&&", kPriorityLogicalAnd, 0, 1},
    {"||", kPriorityLogicalOr, 0, 1},
    {"? :", kPriorityConditional, 1, 1},
    {"= += -= *= /= %= &= ^= |= <<= >>=", kPriorityAssignment, 0, 0},
    {",", kPriorityBracket, 0, 1},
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
  return "Szimbólumok száma: " + std::to_string(CountSymbols(SymbolScope::InUse));
}

}  // namespace ccomp
