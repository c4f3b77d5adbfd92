// The Small C output layer and the instruction writers of its code generator.
#include <cstring>

#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

// --- Output layer ----------------------------------------------------------

void CComp::OutByte(char c) {
  if (!c) return;
  // While StageNext is set and a section is open, text collects in the stage buffer, where
  // removeStagedLine can still take lines out. Otherwise it goes straight to the section.
  if (StageNext && CurrentSection)
    StageByte(c);
  else
    OutChar(c);
}

void CComp::OutText(std::string_view text) {
  for (char c : text) OutByte(c);
}

void CComp::OutInstr(std::string_view text) {
  OutTab();
  OutText(text);
}

void CComp::OutLine(std::string_view text) {
  OutInstr(text);
  NewLine();
}

void CComp::OutChar(char c) { WriteSectionText(std::string_view(&c, 1)); }

void CComp::WriteSectionText(std::string_view text) {
  if (!CurrentSection) return;
  base::StringList& s = *CurrentSection;
  // The last entry of a section is its open line. A single character extends or closes that line,
  // while a text of another length is handed to writeLines and handled as whole lines.
  if (text.size() != 1) {
    writeLines(text);
    return;
  }
  if (text[0] == '\n') {
    // A line is tabified once it is complete. The empty entry added after it becomes the new open
    // line, so the next character starts there.
    if (!s.empty()) s.put(s.count() - 1, TabifyAsmLine(s[s.count() - 1], true));
    s.add("");
  } else if (s.empty()) {
    s.add(std::string(text));
  } else {
    s[s.count() - 1] += text[0];
  }
}

void CComp::writeLines(std::string_view text) {
  if (!CurrentSection || text.empty()) return;
  base::StringList& s = *CurrentSection;
  std::string t;
  t.reserve(text.size());
  // Only a CR directly before an LF is dropped; a lone CR stays in the text.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) t += text[i];
  // "A\nB\n" becomes the entries A, B and an empty open line, so later single characters do not
  // run on into B. Without the final break, B itself stays open.
  const bool endsWithLineBreak = !t.empty() && t.back() == '\n';
  if (endsWithLineBreak) t.pop_back();
  // The text takes the place of an empty open line.
  if (!s.empty() && s[s.count() - 1].empty()) s.remove(s.count() - 1);
  size_t start = 0;
  for (;;) {
    const size_t nl = t.find('\n', start);
    s.add(TabifyAsmLine(
        std::string_view(t).substr(start, nl == std::string::npos ? t.npos : nl - start), true));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (endsWithLineBreak) s.add("");
}

// Names up to 48 characters pass unchanged. Longer ones are cut and upper-cased, so two that
// differ only in case or after the 48th character get the same label; CheckLabelClash reports that
// for globals.
std::string CComp::LabelName(const std::string& name) {
  if (name.size() <= 48) return SymbolLabel(name);
  std::string cut = name.substr(0, 48);
  for (char& c : cut) c = ToUpper(c);
  return SymbolLabel(cut);
}

void CComp::OutName(const std::string& name) { OutText(LabelName(name)); }

// --- Instruction writers ------------------------------------------------------

void CComp::LoadHL(long long n) { OutLine("LD HL," + std::to_string(n)); }
void CComp::LoadDE(long long n) { OutLine("LD DE," + std::to_string(n)); }
void CComp::LoadAddress(const std::string& name) { OutLine("LD HL," + LabelName(name)); }

void CComp::LocalAddress(const symb* s, int extra) {
  // Symbol offsets count from SP at function entry, where StackLevel is 0, and StackLevel goes
  // down as the stack grows. The last parameter has offset 2; after one PUSH HL the level is -2,
  // so its address is SP+4.
  LoadHL(static_cast<long long>(s ? s->Offset : 0) + extra - StackLevel);
  OutLine("ADD HL,SP");
}

void CComp::LoadStatic(const symb* s) {
  if (!s) return;
  const std::string label = LabelName(s->Name);
  // Identity is tested along with the type because a pointer is a word even when it points to a
  // char or a double.
  if (s->Identity == IdentityCode::Pointer ||
      (s->Type != TypeCode::Double && s->Type != TypeCode::Char)) {
    OutLine("LD HL,(" + label + ")");
  } else if (s->Type == TypeCode::Double) {
    OutLine("LD HL," + label);
    CallRoutine("DLOAD");
  } else {
    // An absolute byte can only be loaded through A. An unsigned one is widened inline with H = 0,
    // a signed one by the routine.
    OutLine("LD A,(" + label + ")");
    if (s->Unsigned) {
      OutLine("LD L,A\t;Fetch UCHAR");
      OutLine("LD H,0");
    } else {
      CallRoutine("CC_SFETCH_HL");
    }
  }
}

// Expects the address in HL and replaces it with the value, except for a double, which DLOAD
// fetches.
void CComp::LoadIndirect(const lval& v) {
  if (v.FetchType == TypeCode::Double) {
    CallRoutine("DLOAD");
  } else if (v.FetchType == TypeCode::Char) {
    if (v.Unsigned || (v.Symbol && v.Symbol->Unsigned)) {
      // L is read first because H is still half of the address until the read is done.
      OutLine("LD L,(HL)\t;Fetch UCHAR");
      OutLine("LD H,0");
    } else {
      CallRoutine("CC_LOAD_SCHAR_HL");
    }
  } else {
    CallRoutine("CC_HL_FROM_ADDR_HL");
  }
}

void CComp::StoreStatic(const symb* s) {
  if (!s) return;
  const std::string label = LabelName(s->Name);
  if (s->Type == TypeCode::Double && s->Identity != IdentityCode::Pointer) {
    OutLine("LD HL," + label);
    CallRoutine("DSTORE");
  } else if (s->Type == TypeCode::Char && s->Identity != IdentityCode::Pointer) {
    // The byte goes through A, and WidenStoredChar relies on finding it there afterwards.
    OutLine("LD A,L");
    OutLine("LD (" + label + "),A");
  } else {
    OutLine("LD (" + label + "),HL");
  }
}

// The target address was pushed before the value was computed. A char store pops it into DE so
// that HL keeps the value; a double store can use HL for it, since the value is not there.
void CComp::StoreIndirect(TypeCode fetchType) {
  if (fetchType == TypeCode::Double) {
    PopHL();
    CallRoutine("DSTORE");
  } else if (fetchType == TypeCode::Char) {
    PopDE();
    OutLine("LD A,L");
    OutLine("LD (DE),A");
  } else {
    CallRoutine("CC_STORE_HL_TO_ADDR_FROM_STACK");
    // The routine takes the address off the stack itself, so the level is corrected by hand here;
    // PopHL and PopDE do it for the other two cases.
    StackLevel += 2;
  }
}

void CComp::Fetch(const lval& v) {
  if (!v.Symbol || v.FetchType != TypeCode::None)
    LoadIndirect(v);
  else
    LoadStatic(v.Symbol);
}

void CComp::Store(const lval& v) {
  if (v.FetchType != TypeCode::None)
    StoreIndirect(v.FetchType);
  else
    StoreStatic(v.Symbol);
}

// Makes HL hold what a char target really received, so that the value of the assignment is the
// stored char and not the wider int.
void CComp::WidenStoredChar(const lval& target) {
  const bool viaAddress = target.FetchType != TypeCode::None;
  const symb* s = target.Symbol;
  if (viaAddress ? target.FetchType != TypeCode::Char
                 : !s || s->Type != TypeCode::Char || s->Identity == IdentityCode::Pointer)
    return;
  const bool isUnsigned = viaAddress ? target.Unsigned || (s && s->Unsigned) : s->Unsigned;
  // A holds the stored byte (both stores go through LD A,L).
  widenedCharStart_ = StageNext;
  // With HL = 0x01FF the stored byte is 0xFF. Unsigned, H becomes 0 and the value is 255; signed,
  // RLA moves bit 7 into carry, SBC A,A gives 0xFF and the value is -1.
  if (isUnsigned) {
    OutLine("LD H,0");
  } else {
    OutLine("RLA");
    OutLine("SBC A,A");
    OutLine("LD H,A");
  }
  // Both marks are copies of StageNext, so they bracket just the widening lines. An early return
  // above leaves them as they were.
  widenedCharEnd_ = StageNext;
}

// StackLevel must follow each push and pop that outlasts its own step, or LocalAddress computes
// wrong offsets.
void CComp::PushHL() {
  OutLine("PUSH HL");
  StackLevel -= 2;
}

void CComp::PopHL() {
  OutLine("POP HL");
  StackLevel += 2;
}

void CComp::PopDE() {
  OutLine("POP DE");
  StackLevel += 2;
}

void CComp::DPush() {
  CallRoutine("DPUSH");
  StackLevel -= 6;
}

void CComp::DPush2() {
  CallRoutine("DPUSH2");
  StackLevel -= 6;
}

void CComp::ExSpHL() { OutLine("EX (SP),HL"); }
void CComp::ExDEHL() { OutLine("EX DE,HL"); }

// Offsets up to 3 either way leave DE alone; larger ones overwrite it. A negative offset works
// through 16-bit wraparound, and zero writes nothing.
void CComp::AddOffset(long long n) {
  if (n >= 1 && n <= 3) {
    for (long long i = 0; i < n; ++i) OutLine("INC HL");
  } else if (n <= -1 && n >= -3) {
    for (long long i = 0; i < -n; ++i) OutLine("DEC HL");
  } else if (n != 0) {
    LoadDE(n);
    OutLine("ADD HL,DE");
  }
}

void CComp::EmitCall(const std::string& name) {
  OutLine("CALL " + LabelName(name));
  // The CALL uses the possibly shortened label, while the link request carries the full name.
  LinkRoutine(SymbolLabel(name));
}

void CComp::CallRoutine(const std::string& routine) {
  OutLine("CALL " + routine);
  LinkRoutine(routine);
}

void CComp::CallOperator(Op op) {
  static constexpr struct {
    Op op;
    const char* name;
  } kNames[] = {
      {Op::CCOR, "CCOR"},   {Op::CCXOR, "CCXOR"},   {Op::CCAND, "CCAND"},   {Op::CCEQ, "CCEQ"},
      {Op::CCNE, "CCNE"},   {Op::CCLE, "CCLE"},     {Op::CCGE, "CCGE"},     {Op::CCLT, "CCLT"},
      {Op::CCGT, "CCGT"},   {Op::CCULE, "CCULE"},   {Op::CCUGE, "CCUGE"},   {Op::CCULT, "CCULT"},
      {Op::CCUGT, "CCUGT"}, {Op::CCASR, "CCASR"},   {Op::CLOGSR, "CLOGSR"}, {Op::CCASL, "CCASL"},
      {Op::CCSUB, "CCSUB"}, {Op::CCMULT, "CCMULT"}, {Op::CCDIV, "CCDIV"},   {Op::CCUDIV, "CCUDIV"},
      {Op::CCMOD, "CCDIV"}, {Op::CCUMOD, "CCUDIV"}, {Op::DEQ, "DEQ"},       {Op::DNE, "DNE"},
      {Op::DLE, "DLE"},     {Op::DGE, "DGE"},       {Op::DLT, "DLT"},       {Op::DGT, "DGT"},
      {Op::DADD, "DADD"},   {Op::DSUB, "DSUB"},     {Op::DMUL, "DMUL"},     {Op::DDIV, "DDIV"}};
  if (op == Op::AddHLDE) {
    OutLine("ADD HL,DE");
    return;
  }
  for (const auto& n : kNames) {
    if (n.op != op) continue;
    CallRoutine(n.name);
    // The division routines leave the quotient in HL and the remainder in DE, so modulo shares
    // them and swaps the registers.
    if (op == Op::CCMOD || op == Op::CCUMOD) ExDEHL();
    // This depends on the order of Op: the double operators must stand from DEQ on, and no integer
    // operator in the table may follow it.
    if (op >= Op::DEQ)
      StackLevel += 6;  // the double routines take their left operand off the stack
    return;
  }
}

// The count is in words: a double and an int take 8 bytes and give 4.
void CComp::LoadArgCount(int bytes) { OutLine("LD A," + std::to_string(bytes / 2)); }

// A positive difference frees stack, a negative one allocates it. StackLevel itself is not changed
// here; the caller has to store the result.
int CComp::AdjustStack(int newLevel, bool preserveHL) {
  if (newLevel == StackLevel) return newLevel;
  const int n = newLevel - StackLevel;
  // Single pushes and pops are worth it for longer when HL must survive, because the general form
  // then needs two more exchanges.
  const int limit = preserveHL ? 11 : 9;
  if (n > 0) {
    OutLine(base::text::msg(";  Stack felszabadítása"));
    if (n < limit) {
      // Freeing 5 bytes gives one INC SP and two POP BC, so BC is lost on this path.
      if (n & 1) OutLine("INC SP");
      for (int i = 0; i < n / 2; ++i) OutLine("POP BC");
      return newLevel;
    }
  } else {
    OutLine(base::text::msg(";  Stack allokálás"));
    if (n > -limit) {
      if (-n & 1) OutLine("DEC SP");
      for (int i = 0; i < -n / 2; ++i) OutLine("PUSH BC");
      return newLevel;
    }
  }
  // HL is parked in DE while SP is computed, so this path overwrites DE.
  if (preserveHL) ExDEHL();
  LoadHL(n);
  OutLine("ADD HL,SP");
  OutLine("LD SP,HL");
  if (preserveHL) ExDEHL();
  return newLevel;
}

namespace {
// Both sequences leave the value they started from in BC, and the cases for 7 and 14 add it once
// more.
constexpr const char* kTimes3[] = {"LD B,H", "LD C,L", "ADD HL,BC", "ADD HL,BC"};
constexpr const char* kTimes5[] = {"LD B,H", "LD C,L", "ADD HL,HL", "ADD HL,HL", "ADD HL,BC"};
}  // namespace

bool CComp::FastMultiply(unsigned n) {
  if (!HasFastMultiply(n)) return false;
  OutText(";\t" + base::text::msg("Gyors szorzás a következő konstans értékkel: ") +
          std::to_string(n) + "\n");
  auto times3 = [&] {
    for (const char* l : kTimes3) OutLine(l);
  };
  auto times5 = [&] {
    for (const char* l : kTimes5) OutLine(l);
  };
  auto times6 = [&] {
    times3();
    OutLine("ADD HL,HL");
  };
  switch (n) {
    case 3:
      times3();
      break;
    case 5:
      times5();
      break;
    case 6:
      times6();
      break;
    case 7:
      times6();
      OutLine("ADD HL,BC");
      break;
    case 9:
      // The second pass copies 3x into BC, giving 9x.
      times3();
      times3();
      break;
    case 10:
      times5();
      OutLine("ADD HL,HL");
      break;
    case 12:
      OutLine("ADD HL,HL");
      times6();
      break;
    case 14:
      // Doubling first makes BC hold 2x, so 12x + 2x gives 14x.
      OutLine("ADD HL,HL");
      times6();
      OutLine("ADD HL,BC");
      break;
    case 15:
      times3();
      times5();
      break;
    case 256:
      // The low byte moves up and the old high byte is lost, as in a 16-bit product: 0x1234
      // becomes 0x3400.
      OutLine("LD H,L");
      OutLine("LD L,0");
      break;
    default:
      // Right for powers of two only, 8 giving three doublings. Another factor accepted by
      // HasFastMultiply needs its own case above.
      for (unsigned v = n; v > 1; v >>= 1) OutLine("ADD HL,HL");
      break;
  }
  return true;
}

char* CComp::stagedLineEnd(char* line) const {
  char* end = line;
  while (end < StageNext && *end != '\n') ++end;
  return end < StageNext ? end + 1 : end;
}

void CComp::removeStagedLine(char* lineStart) {
  if (!lineStart || !StageNext || lineStart >= StageNext) return;
  char* const end = stagedLineEnd(lineStart);
  // The tail moves down over the removed line, so pointers to later staged lines no longer fit;
  // the ranges may overlap, hence memmove.
  std::memmove(lineStart, end, static_cast<size_t>(StageNext - end));
  StageNext -= end - lineStart;
}

bool CComp::TryFastMultiply(const lval& left, const lval& right, Op op, char* leftLoad,
                            char* pushLine, char* loadLine, char* popLine) {
  // Exactly one operand must be constant. The checks all come before the first removal, so a
  // refusal leaves the staged code intact for the general multiplication.
  if (op != Op::CCMULT || left.Constant == right.Constant) return false;
  const long long value = left.Constant ? left.ConstantValue : right.ConstantValue;
  if (value < 0 || !HasFastMultiply(static_cast<unsigned>(value))) return false;
  // The lines that loaded the constant are taken out by their positions, so
  // nothing else written in between (a source comment) goes with them.
  if (left.Constant) {
    removeStagedLine(leftLoad);
    OutLine(base::text::msg("; Fast Mul(1) belépési pont"));
  } else {
    // Removal runs from the last line to the first, because each one shifts what follows it. What
    // remains leaves the left operand in HL.
    removeStagedLine(popLine);
    removeStagedLine(loadLine);
    removeStagedLine(pushLine);
    OutLine(base::text::msg("; Fast Mul(2) belépési pont"));
  }
  FastMultiply(static_cast<unsigned>(value));
  return true;
}

bool CComp::TryFastDivide(const lval& left, const lval& right, Op op, char* pushLine,
                          char* loadLine, char* popLine) {
  if ((op != Op::CCDIV && op != Op::CCUDIV) || left.Constant || !right.Constant) return false;
  int shift = 0;
  // Only 2 to 32768 match, so 8 gives shift 3 and a divisor of 1 is refused.
  for (int k = 1; k <= 15; ++k)
    if (right.ConstantValue == (1LL << k)) shift = k;
  if (!shift) return false;
  removeStagedLine(popLine);
  removeStagedLine(loadLine);
  removeStagedLine(pushLine);
  OutLine(base::text::msg("; Fast Div belépési pont"));
  if (op == Op::CCDIV) {
    // A signed division truncates toward zero: a negative dividend is moved up
    // by divisor - 1 before the arithmetic shift.
    OutLine("BIT 7,H");
    // The 6 covers JR itself (2 bytes), LD DE,nn (3) and ADD HL,DE (1), and must change if the
    // lines between do.
    OutLine("JR Z,$+6");
    // For -7 / 4 the shift is 2: -7 + 3 = -4, shifted to -1. Without the addition the result would
    // be -2.
    LoadDE((1LL << shift) - 1);
    OutLine("ADD HL,DE");
  }
  // The shift routines take the value in DE and the count in HL.
  PushHL();
  LoadHL(shift);
  PopDE();
  CallRoutine(op == Op::CCUDIV ? "CLOGSR" : "CCASR");
  return true;
}

void CComp::ScaleIndex(TypeCode type, tag_symbol* tag) {
  if (type == TypeCode::Double) {
    for (const char* l : kTimes3) OutLine(l);
    OutLine("ADD HL,HL");
  } else if (type == TypeCode::Int) {
    OutLine("ADD HL,HL");
  } else if (type == TypeCode::Struct) {
    const int size = tag ? tag->Size : 0;
    if (size <= 1) return;
    if (!FastMultiply(static_cast<unsigned>(size))) {
      // DE is saved because the multiplication needs it. The pair is written directly, without
      // StackLevel, since it cancels out within this step.
      OutLine("PUSH DE");
      LoadDE(size);
      CallRoutine("CCMULT");
      OutLine("POP DE");
    }
  }
}

bool CComp::PromoteToDouble(lval& left, lval& right) {
  if (left.ValueType != TypeCode::Double && right.ValueType != TypeCode::Double) return false;
  if (right.ValueType == TypeCode::Double && left.ValueType != TypeCode::Double) {
    // The left integer is on the stack and the right double in the accumulator. The double is
    // saved, the integer popped and converted, and DSWAP restores the order: left on the stack,
    // right in the accumulator.
    DPush2();
    PopHL();
    ConvertValue(TypeCode::Double, left.ValueType, false, left.unsignedInt());
    CallRoutine("DSWAP");
    left.ValueType = TypeCode::Double;
  } else if (left.ValueType == TypeCode::Double && right.ValueType != TypeCode::Double) {
    ConvertValue(TypeCode::Double, right.ValueType, false, right.unsignedInt());
    right.ValueType = TypeCode::Double;
  }
  return true;
}

// --- Conversions --------------------------------------------------------------
// Every place where a value meets a type it does not have (an assignment, a compound
// assignment, an argument, a return value, an operand of a double operator or "?:") converts
// it here; every place that tests a value
// (a condition, "!", "?:", "&&", "||") turns it into a truth value below.

void CComp::ConvertValue(TypeCode wanted, TypeCode actual, bool wantedUnsigned,
                         bool actualUnsigned) {
  // The sign comes from the integer side: the source's when converting to double, the target's
  // when converting from it. Char and int need no step, as both are words in HL.
  if (wanted == TypeCode::Double && actual != TypeCode::Double)
    CallRoutine(actualUnsigned ? "QUFLOAT" : "QFLOAT");
  else if (wanted != TypeCode::Double && actual == TypeCode::Double)
    CallRoutine(wantedUnsigned ? "QUIFIX" : "QIFIX");
}

void CComp::ConvertToTruthValue(TypeCode actual) {
  if (actual != TypeCode::Double) return;
  // The double itself is tested, not its int conversion (0.5 is true, 65536.0 does not
  // overflow): its exponent byte is 0 exactly for 0.0.
  LinkRoutine("QFLOAT");  // the floating accumulator's package
  OutLine("LD A,(FA+5)");
  OutLine("LD L,A");
  OutLine("LD H,0");
}

bool CComp::IsFormatFunction(const std::string& name) {
  return name == "printf" || name == "fprintf" || name == "sprintf" || name == "scanf" ||
         name == "fscanf" || name == "sscanf";
}

void CComp::CallFunction(symb* function) {
  int bytes = 0;
  int arguments = 0;
  for (bool first = true;; first = false) {
    const char c = SkipBlanks();
    // An empty list; after a "," an argument must follow.
    if (first && (c == ')' || c == ';' || c == 0)) break;
    if (function) {
      bool argumentUnsigned = false;
      TypeCode passed = Expression(nullptr, nullptr, &argumentUnsigned);
      // A function defined already has its parameters' types: the argument is converted to
      // its parameter's, as a prototype makes C do.
      const size_t index = static_cast<size_t>(arguments++);
      // Arguments beyond the known parameters, or for a function with none recorded, are pushed in
      // their own type.
      if (index < function->Parameters.size()) {
        const ParameterType& parameter = function->Parameters[index];
        ConvertValue(parameter.Type, passed, parameter.Unsigned, argumentUnsigned);
        passed = parameter.Type;
      }
      if (passed == TypeCode::Double) {
        DPush();
        bytes += 6;
      } else {
        PushHL();
        bytes += 2;
      }
    } else {
      // The function's address is in HL: keep it on top and swap each argument under it.
      PushHL();
      if (Expression() == TypeCode::Double)
        Error("double argumentum nem adható át függvény pointeren keresztül");
      // The argument takes the address's slot and the address returns to HL, so each round adds
      // just 2 bytes and HL is ready for CCDCAL after the last one.
      ExSpHL();
      bytes += 2;
    }
    if (!MatchChar(',')) break;
  }
  NeedChar(')');
  if (function) {
    // A tells these functions how many argument words were pushed, since their lists vary in
    // length.
    if (IsFormatFunction(function->Name)) LoadArgCount(bytes);
    EmitCall(function->Name);
  } else {
    LoadArgCount(bytes);
    CallRoutine("CCDCAL");
  }
  // The caller removes the arguments, three ints by three POP BC, and HL is preserved because it
  // carries the return value.
  StackLevel = AdjustStack(StackLevel + bytes, true);
}

}  // namespace ccomp
