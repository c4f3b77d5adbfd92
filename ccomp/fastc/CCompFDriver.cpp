// The Fast C compiler object and its side of the compile run (CCompBase::Compile).
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

CCompF::CCompF(AutoLinker* linker, base::OutputLog* log) : CCompBase(linker, log) {
  int power = 2;
  // Entry i ends up as 2 to the power i + 1: the first is 2, the second 4, the third 8; 1 is not
  // in the table.
  for (int& p : PowersOfTwo) {
    p = power;
    power *= 2;
  }
  DataAreaSuffix = "_data_area";
  FastMultiplyComment = base::text::msg("Gyors szorzás a következő konstans értékkel: ");
}

CCompF::~CCompF() { ClearAll(); }

// Leaves Symbols without even slot 0, so index 0 is invalid until the table is refilled, as
// ResetTables does.
void CCompF::ClearAll() {
  ReleaseBuffers();
  Symbols.clear();
  freeSlotHint_ = 1;
  slotsOfName_.clear();
  ExprStack.Clear();
  Postfix.Clear();
  TernaryLabels.Clear();
}

void CCompF::ResetTables() {
  CurrentFunction = 0;
  // Slot 0 stays a blank entry because the expression parser takes symbol index 0 as "not found".
  Symbols.assign(1, FSYMBOL{});
  freeSlotHint_ = 1;
  slotsOfName_.clear();
  OperatorStartLine = 0;
  ExprStack.Clear();
  Postfix.Clear();
  TernaryLabels.Clear();
  LogicLabels.Clear();
  callGraph_.clear();
  callPlaces_.clear();
  addressTaken_.clear();
  pointerCalls_.clear();
  cellOwners_.clear();
}

// The result is true even for an empty source.
bool CCompF::BeginParse() {
  SkipBlanks();  // an empty source has nothing to parse
  return true;
}

void CCompF::WriteCommentLine(std::string_view text) { EmitText(std::string(text) + "\n", true); }

// The newline is added here, so the line must come without one.
void CCompF::CopySourceLine(std::string_view line) { EmitText(std::string(line) + "\n", false); }

void CCompF::WriteEndOfCompilation() {
  EmitInstruction("", "--- End of Compilation ---");
  EmitText("\n", false);
}

std::string CCompF::SymbolCountLine() const {
  return "Szimbólumok száma: " + std::to_string(CountSymbols(SymbolScope::InUse));
}

}  // namespace ccomp
