// Fast C inline multiplication by a constant, unsigned division and modulo by
// a power of two, small additions to HL, and the editing of lines an
// operator's operand loads have just written.
#include <iterator>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

// Emits code that multiplies HL by n through 16-bit doublings and additions, using BC as a copy of
// an earlier value, so BC is lost for factors that are not plain doublings or 256. An unlisted n
// returns false with no instruction emitted, though the comment line is already written.
bool CCompF::FastMultiply(int n) {
  static const char* const D = "ADD HL,HL";
  static const char* const A = "ADD HL,BC";
  const auto copy = [this]() {
    EmitInstruction("LD B,H", "");
    EmitInstruction("LD C,L", "");
  };
  const auto d = [this](int times) {
    for (int i = 0; i < times; ++i) EmitInstruction(D, "");
  };
  const auto a = [this]() { EmitInstruction(A, ""); };
  const auto t3 = [&]() {
    copy();
    a();
    a();
  };
  const auto t5 = [&]() {
    copy();
    d(2);
    a();
  };
  // BC still holds the starting value after this, so one more a() turns 6x into 7x.
  const auto t6 = [&]() {
    t3();
    d(1);
  };
  if (n != 1) EmitText(";\t" + FastMultiplyComment + std::to_string(n) + "\n", true);
  bool known = true;
  switch (n) {
    case 1:
      break;
    case 2:
      d(1);
      break;
    case 3:
      t3();
      break;
    case 4:
      d(2);
      break;
    case 5:
      t5();
      break;
    case 6:
      t6();
      break;
    case 7:
      t6();
      a();
      break;
    case 8:
      d(3);
      break;
    // The second t3 copies the new HL into BC, so the factors multiply: 3x becomes 9x.
    case 9:
      t3();
      t3();
      break;
    case 10:
      t5();
      d(1);
      break;
    case 12:
      d(1);
      t6();
      break;
    // Doubling first makes BC hold 2x: t6 gives 12x and the last addition 14x.
    case 14:
      d(1);
      t6();
      a();
      break;
    case 15:
      t3();
      t5();
      break;
    case 16:
      d(4);
      break;
    case 32:
      d(5);
      break;
    case 64:
      d(6);
      break;
    case 128:
      d(7);
      break;
    case 256:
      EmitInstruction("LD H,L", "");
      EmitInstruction("LD L,0", "");
      break;
    default:
      known = false;
      break;
  }
  EmitText("\n", false);
  return known;
}

// Returns the position in PowersOfTwo, or -1 when value is not in the table.
int CCompF::PowerOfTwoIndex(int value) const {
  const int* const end = std::end(PowersOfTwo);
  const int* const at = std::find(std::begin(PowersOfTwo), end, value);
  return at == end ? -1 : static_cast<int>(at - std::begin(PowersOfTwo));
}

void CCompF::EmitShiftDivide(int index) {
  EmitInstruction("LD HL," + std::to_string(index + 1), base::text::msg("FastDiv belépési pont.."));
  EmitCall("CLOGSR");
}

// For a power of two, the unsigned remainder is the low bits: divisor 8 gives mask 7, and 20
// leaves 4. The load overwrites HL, so the dividend must already be elsewhere.
void CCompF::EmitMaskModulo(int divisor) {
  EmitInstruction("LD HL," + std::to_string(divisor - 1),
                  base::text::msg("FastMod belépési pont.."));
  EmitCall("CCAND");
}

void CCompF::ScaleHL(int size, bool saveDE) {
  if (size == 1 || HasFastMultiply(static_cast<unsigned>(size))) {
    FastMultiply(size);
    return;
  }
  // Only this path loads DE; the inline multiplication above leaves it alone, so it needs no save.
  if (saveDE) EmitInstruction("PUSH DE", "");
  EmitInstruction("LD DE," + std::to_string(size), "");
  EmitCall("CCMULT");
  if (saveDE) EmitInstruction("POP DE", "");
}

// Up to three steps, INC or DEC is no longer than the load and addition and keeps DE; any larger n
// overwrites DE. Zero emits nothing.
void CCompF::AddToHL(int n) {
  if (n >= 1 && n <= 3) {
    for (int i = 0; i < n; ++i) EmitInstruction("INC HL", "");
  } else if (n <= -1 && n >= -3) {
    for (int i = 0; i < -n; ++i) EmitInstruction("DEC HL", "");
  } else if (n != 0) {
    EmitInstruction("LD DE," + std::to_string(n), "");
    EmitInstruction("ADD HL,DE", "");
  }
}

// The last entry is the open line still being written, so the last complete one is at count - 2. A
// section that is too short gives a negative index, which the line editors here reject.
int CCompF::LastInstructionLine() const {
  if (!CurrentSection) return -1;
  return CurrentSection->count() - 2;
}

// Later lines move down by one, so indexes kept for them no longer fit.
void CCompF::DeleteLine(int index) {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return;
  CurrentSection->remove(index);
}

std::string CCompF::CleanLine(int index) const {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return {};
  return StripAsmLine((*CurrentSection)[index]);
}

// Everything after the first comma is replaced, including a trailing comment; a line without LD or
// a comma stays as it is.
void CCompF::PatchConstant(int index, int value) {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return;
  std::string& line = (*CurrentSection)[index];
  if (line.find("LD\t") == std::string::npos && line.find("LD ") == std::string::npos) return;
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return;
  line = line.substr(0, comma + 1) + std::to_string(value);
}

void CCompF::RetargetLoad(int index, const std::string& from, const std::string& to) {
  // The comma limits the match to a destination: "HL," matches in "LD HL,5" but not in "LD
  // A,(HL)". Names must not be empty, since back() needs a character.
  const auto complete = [](const std::string& r) { return r.back() == ',' ? r : r + ","; };
  const std::string f = complete(from), t = complete(to);
  if (CurrentSection && index >= 0 && index < CurrentSection->count()) {
    std::string& line = (*CurrentSection)[index];
    if (line.find("LD\t") != std::string::npos || line.find("LD ") != std::string::npos) {
      // The search resumes after the inserted text, so a replacement is never matched again.
      for (size_t at = line.find(f); at != std::string::npos; at = line.find(f, at + t.size()))
        line.replace(at, f.size(), t);
      return;
    }
  }
  // With no load to rewrite, the registers are exchanged at run time instead.
  EmitInstruction("EX DE,HL", "");
}

int CCompF::FindOperatorLine(const std::string& prefix) {
  if (!CurrentSection) return 0;
  const int last = CurrentSection->count() - 1;
  const int stop = OperatorStartLine > 1 ? OperatorStartLine : 1;
  for (int i = last; i >= stop; --i)
    if (CleanLine(i).rfind(prefix, 0) == 0) return i;
  return 0;
}

void CCompF::RemoveOperatorLine(const std::string& prefix) {
  if (const int i = FindOperatorLine(prefix)) DeleteLine(i);
}

}  // namespace ccomp
