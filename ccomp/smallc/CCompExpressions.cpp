// The Small C expression parser: recursive descent over fifteen levels,
// writing code as it goes into a staging buffer so that code already written
// for a constant operand, an unneeded push or a comparison with 0 can be taken
// back.
#include <algorithm>
#include <cstring>

#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

namespace {

bool isComparison(Op op) {
  switch (op) {
    case Op::CCEQ:
    case Op::CCNE:
    case Op::CCLE:
    case Op::CCGE:
    case Op::CCLT:
    case Op::CCGT:
    case Op::CCULE:
    case Op::CCUGE:
    case Op::CCULT:
    case Op::CCUGT:
      return true;
    default:
      return false;
  }
}

bool isDoubleComparison(Op op) {
  return op == Op::DEQ || op == Op::DNE || op == Op::DLE || op == Op::DGE || op == Op::DLT ||
         op == Op::DGT;
}

// "0 < x" is "x > 0": the operator seen from the other side.
Op mirrored(Op op) {
  switch (op) {
    case Op::CCLT:
      return Op::CCGT;
    case Op::CCGT:
      return Op::CCLT;
    case Op::CCLE:
      return Op::CCGE;
    case Op::CCGE:
      return Op::CCLE;
    case Op::CCULT:
      return Op::CCUGT;
    case Op::CCUGT:
      return Op::CCULT;
    case Op::CCULE:
      return Op::CCUGE;
    case Op::CCUGE:
      return Op::CCULE;
    default:
      return op;
  }
}

// What "++" and "--" add: the size of what a pointer points to, else 1.
long long stepSize(const lval& v) {
  switch (v.PointerType) {
    case TypeCode::Double:
      return 6;
    case TypeCode::Int:
      return 2;
    case TypeCode::Struct:
      return v.Tag ? v.Tag->Size : 1;
    default:
      return 1;
  }
}

}  // namespace

// --- Staging -------------------------------------------------------------------

void CComp::SetStage(char*& before, char*& start) {
  before = StageNext;
  if (!StageNext) {
    StageNext = Stage.data();
    stageOverflowReported_ = false;
  }
  start = StageNext;
}

void CComp::ClearStage(char* before, char* start) {
  if (!StageNext) return;
  *StageNext = 0;
  char* end = StageNext;
  StageNext = before;
  if (!before && start && end > start) WriteSectionText(std::string_view(start, end - start));
}

void CComp::dropStaged(char* from) {
  if (!StageNext || !from || from >= StageNext) return;
  char* out = from;
  for (char* line = from; line < StageNext;) {
    char* const end = stagedLineEnd(line);
    if (*line == ';') {
      std::memmove(out, line, static_cast<size_t>(end - line));
      out += end - line;
    }
    line = end;
  }
  StageNext = out;
}

void CComp::StageByte(char c) {
  if (StageNext >= StageLimit) {
    if (!stageOverflowReported_) {
      stageOverflowReported_ = true;
      char* saved = StageNext;
      StageNext = nullptr;  // the report's own text must not be staged
      Error("a kifejezés kódja túl hosszú, az átmeneti kódpuffer túlcsordult");
      StageNext = saved;
    }
    return;
  }
  *StageNext++ = c;
}

// --- Entry points --------------------------------------------------------------

// expr = assign
TypeCode CComp::Expression(int* constant, long long* value, bool* unsignedValue) {
  lval v;
  if (Assignment(v)) Fetch(v);
  if (v.WholeStruct) StructValueError();
  if (constant) *constant = v.Constant;
  if (value) *value = v.ConstantValue;
  if (unsignedValue) *unsignedValue = v.unsignedInt();
  return v.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int;
}

bool CComp::ConstExpression(long long& value, long long* wide) {
  char *before, *start;
  SetStage(before, start);
  lval v;
  const int errorsBefore = ErrorCount;
  Assignment(v);
  dropStaged(start);
  ClearStage(before, start);
  if (!v.Constant) {
    // A refused expression has had its message.
    if (ErrorCount == errorsBefore) {
      if (v.WholeStruct)
        StructValueError();
      else
        Error("konstans kifejezésnek kell lennie");
    }
    return false;
  }
  value = v.ConstantValue;
  if (wide) *wide = v.WideValue;
  return true;
}

int CComp::ParseOperand(int (CComp::*level)(lval&), lval& v) {
  char *before, *start;
  SetStage(before, start);
  const int k = (this->*level)(v);
  if (v.Constant) dropStaged(start);  // a constant is loaded again where it is used
  return k;
}

void CComp::recordOperator(lval& left, Op op, bool leftWasZero) {
  left.LastOperator = leftWasZero ? mirrored(op) : op;
}

// --- Two-operand operators -------------------------------------------------------

namespace {

// The fold of the operator whose routines these are.
fold::Operation foldOperationOf(Op op) {
  switch (op) {
    case Op::CCOR:
      return fold::Operation::Or;
    case Op::CCXOR:
      return fold::Operation::Xor;
    case Op::CCAND:
      return fold::Operation::And;
    case Op::CCMULT:
      return fold::Operation::Multiply;
    case Op::CCDIV:
    case Op::CCUDIV:
      return fold::Operation::Divide;
    case Op::CCMOD:
    case Op::CCUMOD:
      return fold::Operation::Remainder;
    case Op::CCASR:
    case Op::CLOGSR:
      return fold::Operation::ShiftRight;
    case Op::CCASL:
      return fold::Operation::ShiftLeft;
    case Op::CCEQ:
      return fold::Operation::Equal;
    case Op::CCNE:
      return fold::Operation::NotEqual;
    case Op::CCLE:
    case Op::CCULE:
      return fold::Operation::LessEqual;
    case Op::CCGE:
    case Op::CCUGE:
      return fold::Operation::GreaterEqual;
    case Op::CCLT:
    case Op::CCULT:
      return fold::Operation::Less;
    case Op::CCGT:
    case Op::CCUGT:
      return fold::Operation::Greater;
    case Op::CCSUB:
      return fold::Operation::Subtract;
    default:
      return fold::Operation::Add;  // "ADD HL,DE"
  }
}

fold::Constant foldConstantOf(const lval& v) {
  return {v.ConstantValue, v.WideValue, v.unsignedInt()};
}

}  // namespace

bool CComp::FoldConstants(lval& left, const lval& right, Op signedOp, Op /*unsignedOp*/) {
  // The operation the run-time code would do: unsigned when either operand is an unsigned
  // int (a shift follows its left operand), on 16-bit values, wrapping at 16 bits.
  const fold::Result r =
      fold::binary(foldOperationOf(signedOp), foldConstantOf(left), foldConstantOf(right));
  if (r.fault == fold::Fault::DivisionByZero) {
    Error("osztás nullával");
    left.ConstantValue = left.WideValue = 0;
    return false;
  }
  // A signed result beyond int is worth a word; an unsigned one wraps as C says.
  if (!r.constant.isUnsigned) warnBeyond16Bits(r.unwrapped);
  setFoldedConstant(left, r.constant);
  return true;
}

void CComp::setFoldedConstant(lval& v, const fold::Constant& c) {
  v.Unsigned = c.isUnsigned;
  v.ConstantValue = c.value;
  v.WideValue = c.wide;
}

long long CComp::wrap32(long long value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void CComp::warnBeyond16Bits(long long value) {
  if (value < -32768 || value > 65535) Warning("figyelmeztetés: a konstans nem fér el 16 biten");
}

void CComp::ApplyOperator(lval& left, lval& right, Op doubleOp, Op unsignedOp, Op signedOp,
                          int (CComp::*next)(lval&)) {
  if (signedOp == Op::CCASR) unsignedOp = Op::CLOGSR;
  char *before, *start;
  SetStage(before, start);
  left.ZeroStage = nullptr;
  right = lval{};
  char *leftLoad = nullptr, *pushLine = nullptr, *loadLine = nullptr, *popLine = nullptr;
  bool leftWasZero = false;
  char* zeroStage = nullptr;
  if (left.Constant) {
    if (ParseOperand(next, right)) Fetch(right);
    if (left.ConstantValue == 0) {
      zeroStage = StageNext;
      leftWasZero = true;
    }
    leftLoad = StageNext;
    LoadDE(left.ConstantValue);
    if (right.ValueType == TypeCode::Double) Error("egész konstans a double kifejezésben");
  } else {
    pushLine = StageNext;
    if (left.ValueType == TypeCode::Double)
      DPush();
    else
      PushHL();
    if (ParseOperand(next, right)) Fetch(right);
    if (right.Constant) {
      if (right.ConstantValue == 0) zeroStage = start;
      loadLine = StageNext;
      LoadHL(right.ConstantValue);
      if (left.ValueType == TypeCode::Double) Error("egész konstans a double kifejezésben");
    }
    if (left.ValueType != TypeCode::Double && right.ValueType != TypeCode::Double) {
      popLine = StageNext;
      PopDE();
    }
  }
  const bool bothConstant = left.Constant && right.Constant;
  const bool anyDouble = left.ValueType == TypeCode::Double || right.ValueType == TypeCode::Double;
  const int leftConstant = left.Constant;
  left.Constant = 0;
  if (anyDouble && doubleOp == Op::None) {
    Error("operandusnak int-nek kell lennie");
  } else if (anyDouble) {
    PromoteToDouble(left, right);
    CallOperator(doubleOp);
    left.ValueType = isDoubleComparison(doubleOp) ? TypeCode::Int : TypeCode::Double;
    left.Symbol = nullptr;
    left.FetchType = left.PointerType = TypeCode::None;
    return;
  }
  // Only a comparison may be replaced by a test of the other operand.
  auto keepZeroStage = [&](Op op) {
    left.ZeroStage = isComparison(op) ? zeroStage : nullptr;
    recordOperator(left, op, leftWasZero);
  };
  if (left.PointerType != TypeCode::None || right.PointerType != TypeCode::None ||
      (right.Symbol && right.Symbol->Identity == IdentityCode::Pointer)) {
    CallOperator(unsignedOp);
    keepZeroStage(unsignedOp);
  } else if (bothConstant) {
    left.Constant = 1;
    FoldConstants(left, right, signedOp, unsignedOp);
    dropStaged(start);
    left.ZeroStage = nullptr;
  } else {
    // A shift has the type of its left operand; the other operators are unsigned when either
    // operand is.
    const bool shift = signedOp == Op::CCASR || signedOp == Op::CCASL;
    const bool anyUnsigned = left.unsignedInt() || (!shift && right.unsignedInt());
    const Op op = anyUnsigned ? unsignedOp : signedOp;
    lval parsedLeft = left;  // a constant on the left takes the first fast entry
    parsedLeft.Constant = leftConstant;
    if (!TryFastMultiply(parsedLeft, right, op, leftLoad, pushLine, loadLine, popLine) &&
        !TryFastDivide(left, right, op, pushLine, loadLine, popLine))
      CallOperator(op);
    keepZeroStage(op);
    left.Unsigned = isComparison(op) ? 0 : anyUnsigned;
  }
  left.ValueType = TypeCode::Int;
  left.Symbol = nullptr;
  left.FetchType = left.PointerType = TypeCode::None;
  left.Tag = nullptr;
  (void)before;
}

void CComp::AdditiveOperator(lval& left, lval& right, Op doubleOp, Op intOp,
                             int (CComp::*next)(lval&)) {
  char *before, *start;
  SetStage(before, start);
  left.ZeroStage = nullptr;
  right = lval{};
  bool rightConstantDone = false;
  auto elementOf = [&](const lval& v) { return ElementSize(v.PointerType, v.Tag, 1); };
  if (left.Constant) {
    if (ParseOperand(next, right)) Fetch(right);
    long long value = left.ConstantValue;
    if (right.PointerType != TypeCode::None && right.PointerType != TypeCode::Char &&
        left.PointerType == TypeCode::None)
      value = wrap32(value * elementOf(right));
    LoadDE(value);
    if (right.ValueType == TypeCode::Double) Error("egész konstans a double kifejezésben");
  } else {
    char *before2, *start2;
    SetStage(before2, start2);
    if (left.ValueType == TypeCode::Double)
      DPush();
    else
      PushHL();
    if (ParseOperand(next, right)) Fetch(right);
    if (right.Constant) {
      long long value = right.ConstantValue;
      if (left.PointerType != TypeCode::None && left.PointerType != TypeCode::Char &&
          right.PointerType == TypeCode::None)
        value = wrap32(value * elementOf(left));
      if (intOp == Op::CCSUB) value = wrap32(-value);
      dropStaged(start2);  // the push goes too
      StackLevel += left.ValueType == TypeCode::Double ? 6 : 2;
      AddOffset(value);
      if (left.ValueType == TypeCode::Double) Error("egész konstans a double kifejezésben");
      rightConstantDone = true;
    } else {
      // A pointer moves by whole elements: a double cannot move it.
      if ((left.PointerType != TypeCode::None && right.ValueType == TypeCode::Double) ||
          (right.PointerType != TypeCode::None && left.ValueType == TypeCode::Double))
        Error("pointerhez nem adható double");
      if (left.PointerType != TypeCode::None && left.PointerType != TypeCode::Char &&
          right.PointerType == TypeCode::None)
        ScaleIndex(left.PointerType, left.Tag);
      if (left.ValueType == TypeCode::Double || right.ValueType == TypeCode::Double) {
        PromoteToDouble(left, right);
        CallOperator(doubleOp);
        left.ValueType = TypeCode::Double;
        left.Constant = 0;
        left.Symbol = nullptr;
        left.FetchType = left.PointerType = TypeCode::None;
        return;
      }
      PopDE();
      if (right.PointerType != TypeCode::None && right.PointerType != TypeCode::Char &&
          left.PointerType == TypeCode::None) {
        ExDEHL();
        ScaleIndex(right.PointerType, right.Tag);
        if (intOp == Op::CCSUB) ExDEHL();
      }
    }
  }
  if (left.Constant && right.Constant) {
    FoldConstants(left, right, intOp, intOp);
    dropStaged(start);
    return;
  }
  left.Constant = 0;
  if (!rightConstantDone) CallOperator(intOp);
  if (intOp == Op::CCSUB && left.PointerType != TypeCode::None &&
      right.PointerType != TypeCode::None && left.PointerType == right.PointerType &&
      left.PointerType != TypeCode::Char) {
    ExDEHL();
    if (left.PointerType == TypeCode::Int) {
      LoadHL(1);
      CallRoutine("CCASR");
    } else {
      LoadHL(left.PointerType == TypeCode::Double ? 6 : (left.Tag ? left.Tag->Size : 1));
      CallRoutine("CCDIV");
    }
  }
  // The sum of an unsigned int and an int is unsigned; a pointer difference is an int.
  left.Unsigned = left.PointerType != TypeCode::None && right.PointerType != TypeCode::None
                      ? 0
                      : left.unsignedInt() || right.unsignedInt();
  if (left.PointerType != TypeCode::None && right.PointerType != TypeCode::None) {
    left.PointerType = TypeCode::None;
    left.Symbol = nullptr;
    left.FetchType = TypeCode::None;
  } else if (right.PointerType != TypeCode::None) {
    left.PointerType = right.PointerType;
    left.Symbol = right.Symbol;
    left.FetchType = right.FetchType;
    left.Tag = right.Tag;
    left.PointeeUnsigned = right.PointeeUnsigned;
  }
  left.ValueType = TypeCode::Int;
  (void)before;
}

// --- Levels ----------------------------------------------------------------

namespace {

// The routines of one two-operand operator: for double, unsigned and signed operands.
// "+" and "-" are additive: they scale a pointer's other operand.
struct OpSet {
  Op dbl, uns, sgn;
  bool additive = false;
};

// Applies the operator to v and the operand that `next` reads after it.
void applyOperator(CComp& c, lval& v, const OpSet& ops, int (CComp::*next)(lval&)) {
  // One message for the operator, whichever operand is a whole struct.
  const bool refused = v.WholeStruct;
  c.RefuseStructOperand(v);
  lval right;
  if (ops.additive)
    c.AdditiveOperator(v, right, ops.dbl, ops.sgn, next);
  else
    c.ApplyOperator(v, right, ops.dbl, ops.uns, ops.sgn, next);
  if (!refused) c.RefuseStructOperand(right);
  v.WholeStruct = false;
}

// One level of left-associative operators: operands of `next` joined by the operators that
// `match` reads (it moves past one and sets its routines, or answers false). Returns 1 while
// v is still an lvalue, as the levels do.
template <class Match>
int operatorLevel(CComp& c, lval& v, int (CComp::*next)(lval&), Match match) {
  const int k = c.ParseOperand(next, v);
  bool first = true;
  OpSet ops{};
  while (match(ops)) {
    if (first && k) c.Fetch(v);
    first = false;
    applyOperator(c, v, ops, next);
  }
  return first ? k : 0;
}

}  // namespace

// assign    = conditional (assign-op assign)?
// assign-op = "=" | "|=" | "^=" | "&=" | "+=" | "-=" | "*=" | "/=" | "%=" | ">>=" | "<<="
int CComp::Assignment(lval& v) {
  DepthGuard guard(*this);
  char *before, *start;
  SetStage(before, start);
  int k = ParseOperand(&CComp::Conditional, v);
  if (v.Constant) LoadHL(v.ConstantValue);
  SkipBlanks();
  const char c = CurChar(), n = NextChar();
  if (c == '=' && n != '=') {
    ++LinePos;
    const bool structTarget = v.WholeStruct;
    if (structTarget)
      StructValueError();
    else if (!k)
      Error("LValue-nak kell lennie");
    if (v.FetchType != TypeCode::None) PushHL();
    lval right;
    if (Assignment(right)) Fetch(right);
    if (right.WholeStruct && !structTarget) StructValueError();
    if (structTarget || right.WholeStruct) k = 0;
    v.WholeStruct = false;
    ConvertValue(v.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int,
                 right.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int,
                 v.unsignedInt(), right.unsignedInt());
    if (k) {
      Store(v);
      WidenStoredChar(v);
    }
    v.Constant = 0;
    v.ZeroStage = nullptr;
    return 0;
  }
  struct Compound {
    const char* text;
    OpSet ops;
  };
  static constexpr Compound kCompound[] = {
      {"|=", {Op::None, Op::CCOR, Op::CCOR}},
      {"^=", {Op::None, Op::CCXOR, Op::CCXOR}},
      {"&=", {Op::None, Op::CCAND, Op::CCAND}},
      {"+=", {Op::DADD, Op::AddHLDE, Op::AddHLDE, true}},
      {"-=", {Op::DSUB, Op::CCSUB, Op::CCSUB, true}},
      {"*=", {Op::DMUL, Op::CCMULT, Op::CCMULT}},
      {"/=", {Op::DDIV, Op::CCUDIV, Op::CCDIV}},
      {"%=", {Op::None, Op::CCUMOD, Op::CCMOD}},
      {">>=", {Op::None, Op::CLOGSR, Op::CCASR}},
      {"<<=", {Op::None, Op::CCASL, Op::CCASL}},
  };
  for (const auto& cop : kCompound) {
    if (!PrefixLength(Line + LinePos, cop.text)) continue;
    LinePos += static_cast<int>(std::strlen(cop.text));
    if (v.WholeStruct) {
      StructValueError();
      v.WholeStruct = false;
      k = 0;
    } else if (!k) {
      Error("LValue-nak kell lennie");
    }
    if (v.FetchType != TypeCode::None) PushHL();
    const lval target = v;
    Fetch(v);
    applyOperator(*this, v, cop.ops, &CComp::Assignment);
    if (v.Constant) LoadHL(v.ConstantValue);
    // An int target with a double operand is computed in double: the result is converted
    // back to the target's type before it is stored.
    ConvertValue(target.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int,
                 v.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int,
                 target.unsignedInt(), v.unsignedInt());
    if (k) {
      Store(target);
      WidenStoredChar(target);
    }
    // The value is the target's new value, of the target's type: an unsigned int stays
    // unsigned and a pointer stays a pointer in the operator around ("(u += 1) > 9",
    // "(p += 2) - base"); a char is promoted to int.
    v = lval{};
    v.ValueType = target.ValueType == TypeCode::Double ? TypeCode::Double : TypeCode::Int;
    v.Unsigned = target.unsignedInt();
    v.PointerType = target.PointerType;
    v.Tag = target.Tag;
    v.PointeeUnsigned = target.PointeeUnsigned;
    if (target.PointerType != TypeCode::None) v.Symbol = target.Symbol;
    return 0;
  }
  return k;
}

// conditional = logor ("?" assign ":" conditional)?
int CComp::Conditional(lval& v) {
  int k = ParseOperand(&CComp::LogicalOr, v);
  if (!MatchChar('?')) return k;
  RefuseStructOperand(v);
  if (k)
    Fetch(v);
  else if (v.Constant)
    LoadHL(v.ConstantValue);
  ConvertToTruthValue(v.ValueType);
  const int falseLabel = NewLabel();
  OutLine("LD A,H");
  OutLine("OR L");
  OutLine("JP Z," + InternalLabelName(falseLabel));
  // A whole struct operand stays its address, which HL holds: it is not read.
  lval second;
  ++OpenConditionals;
  if (Assignment(second) && !second.WholeStruct) Fetch(second);
  --OpenConditionals;
  const bool colon = NeedChar(':');
  int endLabel = NewLabel();
  EmitJump(endLabel);
  EmitLabel(falseLabel);
  lval third;
  // Without its ":" the third operand is not there to read: the message about it is the one.
  if (!colon)
    third.ValueType = TypeCode::Int;
  else if (ParseOperand(&CComp::Conditional, third) && !third.WholeStruct)
    Fetch(third);
  else if (third.Constant)
    LoadHL(third.ConstantValue);
  const bool secondDouble = second.ValueType == TypeCode::Double,
             thirdDouble = third.ValueType == TypeCode::Double;
  if (secondDouble && !thirdDouble) {
    ConvertValue(TypeCode::Double, TypeCode::Int, false, third.unsignedInt());
  } else if (thirdDouble && !secondDouble) {
    const int end2 = NewLabel();
    EmitJump(end2);
    EmitLabel(endLabel);
    ConvertValue(TypeCode::Double, TypeCode::Int, false, second.unsignedInt());
    endLabel = end2;
  }
  EmitLabel(endLabel);
  v = lval{};
  if (ChooseWholeStruct(v, second, third)) return 0;
  // A pointer on either side makes the result that pointer's value: it can be dereferenced,
  // subscripted and stepped by what it points to.
  if (const lval* pointer = second.PointerType != TypeCode::None  ? &second
                            : third.PointerType != TypeCode::None ? &third
                                                                  : nullptr) {
    v.Symbol = pointer->Symbol;
    v.PointerType = pointer->PointerType;
    v.Tag = pointer->Tag;
    v.PointeeUnsigned = pointer->PointeeUnsigned;
    v.Kind = ValueKind::Address;
  }
  v.ValueType = secondDouble || thirdDouble ? TypeCode::Double : TypeCode::Int;
  // An unsigned int on either side makes the result unsigned.
  v.Unsigned = second.unsignedInt() || third.unsignedInt();
  return 0;
}

void CComp::RefuseStructOperand(lval& v) {
  if (!v.WholeStruct) return;
  StructValueError();
  v.WholeStruct = false;
}

bool CComp::ChooseWholeStruct(lval& v, lval& second, lval& third) {
  if (!second.WholeStruct && !third.WholeStruct) return false;
  if (!second.WholeStruct || !third.WholeStruct) {
    // A whole struct beside a value of another kind: the struct would be taken as a value.
    RefuseStructOperand(second);
    RefuseStructOperand(third);
    return false;
  }
  // Both are whole structs: HL holds the address of the chosen one, which stays a whole struct
  // (its members can be read, every other use of it is refused as the struct's own would be).
  if (second.Tag && third.Tag && second.Tag != third.Tag)
    MixedStructChoiceError(second.Tag->Name, third.Tag->Name);
  v.WholeStruct = true;
  v.Tag = second.Tag ? second.Tag : third.Tag;
  v.PointerType = TypeCode::Struct;
  v.ValueType = TypeCode::Int;
  v.Kind = ValueKind::Address;
  return true;
}

int CComp::Skim(lval& v, bool isOr, int (CComp::*next)(lval&)) {
  int k = ParseOperand(next, v);
  const char* op = isOr ? "||" : "&&";
  if (!MatchText(op)) return k;
  const int jumpLabel = NewLabel();
  const std::string jump = std::string(isOr ? "JP NZ," : "JP Z,") + InternalLabelName(jumpLabel);
  auto testValue = [&] {
    RefuseStructOperand(v);
    if (k)
      Fetch(v);
    else if (v.Constant)
      LoadHL(v.ConstantValue);
    ConvertToTruthValue(v.ValueType);
    OutLine("LD A,H");
    OutLine("OR L");
    OutLine(jump);
  };
  do {
    testValue();
    v = lval{};
    k = ParseOperand(next, v);
  } while (MatchText(op));
  testValue();
  LoadHL(isOr ? 0 : 1);
  const int endLabel = NewLabel();
  EmitJump(endLabel);
  EmitLabel(jumpLabel);
  LoadHL(isOr ? 1 : 0);
  EmitLabel(endLabel);
  v = lval{};
  v.ValueType = TypeCode::Int;
  return 0;
}

// logor = logand ("||" logand)*
int CComp::LogicalOr(lval& v) { return Skim(v, true, &CComp::LogicalAnd); }
// logand = bitor ("&&" bitor)*
int CComp::LogicalAnd(lval& v) { return Skim(v, false, &CComp::BitwiseOr); }

namespace {
// "|", "^", "&" alone: not doubled and not an assignment.
bool singleOperator(const char* at, char op) { return at[0] == op && at[1] != op && at[1] != '='; }
}  // namespace

// One level of "|", "^" or "&": operands of the next level joined by op.
int CComp::BitwiseLevel(lval& v, char op, Op code, int (CComp::*next)(lval&)) {
  return operatorLevel(*this, v, next, [&](OpSet& ops) {
    if (!SkipBlanks() || !singleOperator(Line + LinePos, op)) return false;
    ++LinePos;
    ops = {Op::None, code, code};
    return true;
  });
}

// bitor = bitxor ("|" bitxor)*
int CComp::BitwiseOr(lval& v) { return BitwiseLevel(v, '|', Op::CCOR, &CComp::BitwiseXor); }

// bitxor = bitand ("^" bitand)*
int CComp::BitwiseXor(lval& v) { return BitwiseLevel(v, '^', Op::CCXOR, &CComp::BitwiseAnd); }

// bitand = equality ("&" equality)*
int CComp::BitwiseAnd(lval& v) { return BitwiseLevel(v, '&', Op::CCAND, &CComp::Equality); }

// equality = relational ("==" relational | "!=" relational)*
int CComp::Equality(lval& v) {
  return operatorLevel(*this, v, &CComp::Relational, [&](OpSet& ops) {
    if (MatchText("=="))
      ops = {Op::DEQ, Op::CCEQ, Op::CCEQ};
    else if (MatchText("!="))
      ops = {Op::DNE, Op::CCNE, Op::CCNE};
    else
      return false;
    return true;
  });
}

// relational = shift ("<" shift | "<=" shift | ">" shift | ">=" shift)*
int CComp::Relational(lval& v) {
  return operatorLevel(*this, v, &CComp::Shift, [&](OpSet& ops) {
    SkipBlanks();
    const char* at = Line + LinePos;
    if (at[0] == '<' && at[1] == '=') {
      ops = {Op::DLE, Op::CCULE, Op::CCLE};
      LinePos += 2;
    } else if (at[0] == '>' && at[1] == '=') {
      ops = {Op::DGE, Op::CCUGE, Op::CCGE};
      LinePos += 2;
    } else if (at[0] == '<' && at[1] != '<') {
      ops = {Op::DLT, Op::CCULT, Op::CCLT};
      LinePos += 1;
    } else if (at[0] == '>' && at[1] != '>') {
      ops = {Op::DGT, Op::CCUGT, Op::CCGT};
      LinePos += 1;
    } else {
      return false;
    }
    return true;
  });
}

// shift = add ("<<" add | ">>" add)*
int CComp::Shift(lval& v) {
  return operatorLevel(*this, v, &CComp::Additive, [&](OpSet& ops) {
    SkipBlanks();
    const char* at = Line + LinePos;
    if (at[0] == '>' && at[1] == '>' && at[2] != '=')
      ops = {Op::None, Op::CLOGSR, Op::CCASR};
    else if (at[0] == '<' && at[1] == '<' && at[2] != '=')
      ops = {Op::None, Op::CCASL, Op::CCASL};
    else
      return false;
    LinePos += 2;
    return true;
  });
}

// add = mul ("+" mul | "-" mul)*
int CComp::Additive(lval& v) {
  return operatorLevel(*this, v, &CComp::Multiplicative, [&](OpSet& ops) {
    SkipBlanks();
    const char* at = Line + LinePos;
    if ((at[0] != '+' && at[0] != '-') || at[1] == '=') return false;
    ops = at[0] == '+' ? OpSet{Op::DADD, Op::AddHLDE, Op::AddHLDE, true}
                       : OpSet{Op::DSUB, Op::CCSUB, Op::CCSUB, true};
    ++LinePos;
    return true;
  });
}

// mul = unary ("*" unary | "/" unary | "%" unary)*
int CComp::Multiplicative(lval& v) {
  return operatorLevel(*this, v, &CComp::Unary, [&](OpSet& ops) {
    SkipBlanks();
    const char* at = Line + LinePos;
    if (at[1] == '=') return false;
    if (at[0] == '*')
      ops = {Op::DMUL, Op::CCMULT, Op::CCMULT};
    else if (at[0] == '/')
      ops = {Op::DDIV, Op::CCUDIV, Op::CCDIV};
    else if (at[0] == '%')
      ops = {Op::None, Op::CCUMOD, Op::CCMOD};
    else
      return false;
    ++LinePos;
    return true;
  });
}

symb* CComp::pointedType(const symb* s) const {
  if (!s || s->IndirectType <= 0 || s->IndirectType >= static_cast<int>(TypeSymbols.size()))
    return nullptr;
  return TypeSymbols[static_cast<size_t>(s->IndirectType)];
}

bool CComp::isTypeSymbol(const symb* s) const {
  return s && std::find(TypeSymbols.begin(), TypeSymbols.end(), s) != TypeSymbols.end();
}

void CComp::Dereference(lval& v) {
  symb* s = v.Symbol;
  if (symb* type = pointedType(s)) {
    v.PointeeUnsigned = s->Unsigned;
    v.Symbol = type;
    v.FetchType = TypeCode::Int;
    v.PointerType = type->Type;
    v.ValueType = TypeCode::Int;
    v.Tag = type->Type == TypeCode::Struct ? TagAt(type->TagIndex) : nullptr;
  } else if (s) {
    v.FetchType = s->Type;
    v.ValueType = s->Type;
    v.Unsigned = isTypeSymbol(s) ? v.PointeeUnsigned : s->Unsigned;
    if (s->Type == TypeCode::Struct) v.Tag = TagAt(s->TagIndex);
    v.Symbol = nullptr;
    v.PointerType = TypeCode::None;
  } else {
    v.FetchType = v.PointerType != TypeCode::None ? v.PointerType : TypeCode::Int;
    v.ValueType = v.FetchType;
    v.PointerType = TypeCode::None;
  }
  v.Kind = ValueKind::Address;
  v.WholeStruct = v.ValueType == TypeCode::Struct;
  v.Constant = 0;
  v.ZeroStage = nullptr;
}

void CComp::StepDouble(const lval& target, bool increment, bool postfix) {
  const bool viaAddress = target.FetchType != TypeCode::None;
  if (postfix) {
    // The old value is kept under the target's address, which the store takes off.
    if (viaAddress)
      DPush2();
    else
      DPush();
  }
  DPush();
  LoadHL(increment ? 1 : -1);
  ConvertValue(TypeCode::Double, TypeCode::Int, false, false);
  CallOperator(Op::DADD);
  Store(target);
  if (postfix) {
    // FA takes the old value back; the new one left on the stack goes.
    CallRoutine("DSWAP");
    StackLevel = AdjustStack(StackLevel + 6, false);
  }
}

// unary = ("++" | "--" | "~" | "!" | "-" | "*" | "&") unary
//       | postfix ("++" | "--")?
int CComp::Unary(lval& v) {
  DepthGuard guard(*this);
  SkipBlanks();
  const char c = CurChar(), n = NextChar();
  if ((c == '+' && n == '+') || (c == '-' && n == '-')) {
    LinePos += 2;
    const bool increment = c == '+';
    const int errorsBefore = ErrorCount;
    const int k = Unary(v);
    RefuseStructOperand(v);
    // An operand refused already has had its message.
    if (!k && ErrorCount != errorsBefore) return 0;
    if (!k) {
      Error("LValue-nak kell lennie");
      return 0;
    }
    if (v.FetchType != TypeCode::None) PushHL();
    const lval target = v;
    Fetch(v);
    if (v.ValueType == TypeCode::Double) {
      StepDouble(target, increment, false);
    } else {
      AddOffset(increment ? stepSize(v) : -stepSize(v));
      Store(target);
      WidenStoredChar(target);
    }
    v.ZeroStage = nullptr;
    v.Constant = 0;
    return 0;
  }
  if (c == '~' || c == '!' || (c == '-' && n != '-')) {
    ++LinePos;
    const int k = Unary(v);
    RefuseStructOperand(v);
    v.ZeroStage = nullptr;
    if (v.Constant) {
      const fold::Operation op = c == '~'   ? fold::Operation::Complement
                                 : c == '!' ? fold::Operation::Not
                                            : fold::Operation::Negate;
      setFoldedConstant(v, fold::unary(op, foldConstantOf(v)).constant);
      v.ValueType = TypeCode::Int;
      return 0;
    }
    if (k) Fetch(v);
    if (c == '~') {
      if (v.ValueType == TypeCode::Double) Error("operandusnak int-nek kell lennie");
      CallRoutine("CCCOM");
    } else if (c == '!') {
      ConvertToTruthValue(v.ValueType);
      CallRoutine("CCLNEG");
      v.ValueType = TypeCode::Int;
    } else if (v.ValueType == TypeCode::Double) {
      CallRoutine("MINUSFA");
    } else {
      CallRoutine("CCNEG");
    }
    // The operand was promoted to int: an unsigned char gives an int, "!" always an int.
    v.Unsigned = c != '!' && v.unsignedInt();
    if (v.ValueType == TypeCode::Char) v.ValueType = TypeCode::Int;
    v.Symbol = nullptr;
    v.FetchType = v.PointerType = TypeCode::None;
    return 0;
  }
  if (c == '*') {
    ++LinePos;
    const int errorsBefore = ErrorCount;
    const int k = Unary(v);
    if (k) Fetch(v);
    if (v.Symbol && (v.Symbol->Identity == IdentityCode::Function || v.Symbol->PointsToFunction)) {
      // "*" of a function or of a pointer to one is the function itself: HL
      // holds its address, which a call uses as it is.
      v.Constant = 0;
      v.ZeroStage = nullptr;
      return 0;
    }
    if (!v.Symbol && v.PointerType == TypeCode::None) {
      if (ErrorCount != errorsBefore) return 0;  // the operand was refused
      Error("nem pointer, nem dereferálható");
      SkipToken();
      return 0;
    }
    Dereference(v);
    return 1;
  }
  if (c == '&' && n != '&') {
    ++LinePos;
    const int k = Unary(v);
    v.ZeroStage = nullptr;
    v.WholeStruct = false;
    if (k) {
      if (v.Symbol && v.FetchType == TypeCode::None) {
        LoadAddress(v.Symbol->Name);
        v.FetchType = v.Symbol->Type;
      }
      v.PointerType = v.Symbol ? v.Symbol->Type : v.FetchType;
      v.ValueType = TypeCode::Int;
    }
    return 0;
  }
  int k = Postfix(v);
  SkipBlanks();
  const char p = CurChar(), q = NextChar();
  if ((p == '+' && q == '+') || (p == '-' && q == '-')) {
    LinePos += 2;
    if (!k) {
      Error("LValue-nak kell lennie");
      return 0;
    }
    if (v.FetchType != TypeCode::None) PushHL();
    const lval target = v;
    Fetch(v);
    v.ZeroStage = nullptr;
    if (v.ValueType == TypeCode::Double) {
      StepDouble(target, p == '+', true);
      v.Symbol = nullptr;
      v.FetchType = TypeCode::None;
      v.Kind = ValueKind::Address;
      return 0;
    }
    const long long step = p == '+' ? stepSize(v) : -stepSize(v);
    // The new value is stored, then HL goes back to the old one.
    AddOffset(step);
    Store(target);
    AddOffset(-step);
    v.Symbol = target.Symbol;
    v.FetchType = TypeCode::None;
    v.Kind = ValueKind::Address;
    return 0;
  }
  return k;
}

// postfix = primary ("[" assign "]" | "(" args? ")" | "." ident | "->" ident)*
// args    = assign ("," assign)*
int CComp::Postfix(lval& v) {
  char* exprStart = StageNext;
  int k = Primary(v);
  bool any = false;
  for (;;) {
    SkipBlanks();
    const char c = CurChar();
    if (c == '[') {
      ++LinePos;
      any = true;
      v.ZeroStage = nullptr;
      symb* s = v.Symbol;
      // A pointer without a symbol (an element's address, a conditional of pointers) is
      // subscripted by what it points to.
      const bool bare = !s && v.PointerType != TypeCode::None;
      if (!bare &&
          (!s || (s->Identity != IdentityCode::Array && s->Identity != IdentityCode::Pointer))) {
        Error("nem tömb és nem pointer, nem indexelhető");
        if (!s) SkipToken();
        Expression();
        NeedChar(']');
        continue;
      }
      if ((bare || s->Identity == IdentityCode::Pointer) && k) Fetch(v);
      char *before, *start;
      SetStage(before, start);
      PushHL();
      lval index;
      if (ParseOperand(&CComp::Assignment, index)) Fetch(index);
      RefuseStructOperand(index);
      if (index.ValueType == TypeCode::Double) Error("double nem lehet tömbindex");
      NeedChar(']');
      const TypeCode elementType = bare ? v.PointerType : s->IndirectType ? TypeCode::Int : s->Type;
      tag_symbol* tag = bare ? v.Tag : s->Type == TypeCode::Struct ? TagAt(s->TagIndex) : nullptr;
      if (index.Constant) {
        const long long offset = wrap32(index.ConstantValue * ElementSize(elementType, tag, 1));
        StackLevel += 2;
        if (s && s->Identity == IdentityCode::Array && v.Kind == ValueKind::LocalAddress) {
          dropStaged(exprStart);
          LocalAddress(s, static_cast<int>(offset));
        } else {
          dropStaged(before);
          AddOffset(offset);
        }
      } else {
        ScaleIndex(elementType, tag);
        PopDE();
        OutLine("ADD HL,DE");
      }
      Dereference(v);
      k = 1;
    } else if (c == '(') {
      ++LinePos;
      any = true;
      symb* s = v.Symbol;
      symb* function = s && s->Identity == IdentityCode::Function ? s : nullptr;
      if (!function && k) Fetch(v);
      CallFunction(function);
      lval result;
      if (symb* type = pointedType(function)) {
        result.Symbol = type;
        result.FetchType = result.PointerType = type->Type;
        result.Tag = type->Type == TypeCode::Struct ? TagAt(type->TagIndex) : nullptr;
        result.ValueType = TypeCode::Int;
        result.PointeeUnsigned = function->Unsigned;
      } else {
        result.ValueType = function ? function->Type : TypeCode::Int;
        result.Unsigned = function ? function->Unsigned : 0;
      }
      result.Kind = ValueKind::Address;
      v = result;
      k = 0;
    } else if (c == '.' || (c == '-' && NextChar() == '>')) {
      const bool arrow = c == '-';
      LinePos += arrow ? 2 : 1;
      any = true;
      v.ZeroStage = nullptr;
      tag_symbol* tag = v.Tag;
      if (!tag && v.Symbol && v.Symbol->Type == TypeCode::Struct) tag = TagAt(v.Symbol->TagIndex);
      if (!tag) {
        Error("nem struktúra, nincs eleme");
        ReadSymbolName();
        continue;
      }
      const std::string name = ReadSymbolName();
      symb* m = FindMember(tag, name);
      if (!m) {
        Error("ismeretlen struktúra elem");
        if (name.empty()) SkipToken();
        continue;
      }
      if (arrow && k) Fetch(v);
      AddOffset(m->Offset);
      v.Symbol = m;
      v.Kind = ValueKind::Address;
      v.Unsigned = m->Unsigned;
      v.Tag = m->Type == TypeCode::Struct ? TagAt(m->TagIndex) : nullptr;
      v.WholeStruct = false;
      if (m->Identity == IdentityCode::Pointer) {
        v.FetchType = TypeCode::Int;
        v.PointerType = m->Type;
        v.ValueType = TypeCode::Int;
        k = 1;
      } else if (m->Identity == IdentityCode::Array || m->Type == TypeCode::Struct) {
        v.FetchType = m->Type;
        v.PointerType = m->Type;
        v.ValueType = TypeCode::Int;
        v.WholeStruct = m->Identity != IdentityCode::Array;
        k = 0;
      } else {
        v.FetchType = m->Type;
        v.ValueType = m->Type;
        v.PointerType = TypeCode::None;
        k = 1;
      }
    } else {
      break;
    }
  }
  if (!any && v.Symbol && v.Symbol->Identity == IdentityCode::Function &&
      v.Kind == ValueKind::Constant) {
    LoadAddress(v.Symbol->Name);
    LinkRoutine(SymbolLabel(v.Symbol->Name));
    v.Kind = ValueKind::Address;
    return 0;
  }
  return k;
}

// primary = "(" assign ("," assign)* ")"
//         | "sizeof" "(" type-name ")"
//         | ident | number | char-literal | string-literal
int CComp::Primary(lval& v) {
  if (MatchChar('(')) {
    int k = 0;
    int operands = 0;
    do {
      v = lval{};
      k = Assignment(v);
      ++operands;
    } while (MatchChar(','));
    NeedChar(')');
    // After a comma the code of the operands before the last one must run: the value is no
    // constant whose code a taker may drop and load again.
    if (operands > 1) v.Constant = 0;
    return k;
  }
  v = lval{};
  const std::string name = ReadSymbolName();
  if (name.empty()) {
    if (Constant(v)) return 0;
    InvalidExpression(v);
    return 0;
  }
  if (name == "sizeof") {
    SizeofOperator(v);
    return 0;
  }
  if (symb* s = FindLocal(name)) {
    if (s->Identity == IdentityCode::Label) {
      InvalidExpression(v);
      return 0;
    }
    LocalAddress(s, 0);
    v.Symbol = s;
    v.FetchType = s->Type;
    v.ValueType = s->Type;
    v.Kind = ValueKind::LocalAddress;
    v.Unsigned = s->Unsigned;
    if (s->Type == TypeCode::Struct) v.Tag = TagAt(s->TagIndex);
    if (s->Identity == IdentityCode::Pointer) {
      v.FetchType = TypeCode::Int;
      v.PointerType = s->Type;
      v.ValueType = TypeCode::Int;
      return 1;
    }
    if (s->Identity == IdentityCode::Array ||
        (s->Type == TypeCode::Struct && s->Identity == IdentityCode::Variable)) {
      v.PointerType = s->Type;
      v.ValueType = TypeCode::Int;
      v.WholeStruct = s->Identity == IdentityCode::Variable;
      return 0;
    }
    return 1;
  }
  symb* g = FindGlobal(name);
  if (!g) g = AddGlobal(name, IdentityCode::Function, "", 0, 0, 3, 1, TypeCode::Int);
  // Declared only so far (offset 3): a later definition, the library or an "#asm" block must
  // give its label.
  if (g && g->Offset == 3) NoteNameNotYetDefined(name);
  if (!g || g->Identity == IdentityCode::Function) {
    v.Symbol = g;
    v.FetchType = TypeCode::None;
    v.ValueType = TypeCode::Int;
    v.Kind = ValueKind::Constant;
    return 0;
  }
  v.Symbol = g;
  v.FetchType = TypeCode::None;
  v.ValueType = g->Type;
  v.Kind = ValueKind::Address;
  v.Unsigned = g->Unsigned;
  if (g->Type == TypeCode::Struct) v.Tag = TagAt(g->TagIndex);
  if (g->Identity == IdentityCode::Array ||
      (g->Type == TypeCode::Struct && g->Identity == IdentityCode::Variable)) {
    LoadAddress(g->Name);
    v.PointerType = g->Type;
    v.FetchType = g->Type;
    v.ValueType = TypeCode::Int;
    v.WholeStruct = g->Identity == IdentityCode::Variable;
    return 0;
  }
  if (g->Identity == IdentityCode::Pointer) {
    v.PointerType = g->Type;
    v.ValueType = TypeCode::Int;
  }
  return 1;
}

bool CComp::ReadNumber(long long& value, long long& wide) {
  SkipBlanks();
  int pos = LinePos;
  bool negative = false;
  while (Line[pos] == '+' || Line[pos] == '-') {
    if (Line[pos] == '-') negative = !negative;
    ++pos;
  }
  // 32-bit arithmetic: digits beyond it wrap around. A number beyond 16 bits, also one
  // beyond 32, is warned of at its line.
  uint32_t v = 0;
  long long whole = 0;
  bool beyond = false;
  const bool hex = Line[pos] == '0' && (Line[pos + 1] == 'x' || Line[pos + 1] == 'X') &&
                   IsHexDigit(Line[pos + 2]);
  if (hex) {
    pos += 2;
    while (IsHexDigit(Line[pos])) {
      const char h = Line[pos++];
      beyond = beyond || v > 0xFFF;
      const int digit = IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
      v = v * 16 + static_cast<uint32_t>(digit);
      whole = fold::appendDigit(whole, 16, digit);
    }
    beyond = beyond || v > 0xFFFF;
  } else if (IsDigit(Line[pos])) {
    while (IsDigit(Line[pos])) {
      beyond = beyond || v > 6553;
      const int digit = Line[pos++] - '0';
      v = v * 10 + static_cast<uint32_t>(digit);
      whole = fold::appendDigit(whole, 10, digit);
    }
    if (negative) whole = -whole;
    beyond = beyond || v > (negative ? 0x8000u : 0xFFFFu);
    if (negative) v = 0u - v;
  } else {
    return false;
  }
  LinePos = pos;
  value = wrap32(v);
  wide = whole;
  if (beyond) warnBeyond16Bits(0x10000);
  return true;
}

bool CComp::Constant(lval& v) {
  long long n = 0, wide = 0;
  int c = 0;
  int index = 0;
  if (ReadNumber(n, wide) || ReadCharConstant(c)) {
    if (!n && c) n = wide = c;
    v.Constant = 1;
    v.ConstantValue = n;
    v.WideValue = wide;
    v.ValueType = TypeCode::Int;
    // A number beyond int is taken as an unsigned int (the dialect has no long).
    v.Unsigned = n > 32767;
    v.Kind = ValueKind::Constant;
    LoadHL(n);
    return true;
  }
  if (ReadStringLiteral(index)) {
    OutLine("LD HL," + InternalLabelName(LiteralLabel) + "+" + std::to_string(index));
    v.ValueType = TypeCode::Int;
    v.PointerType = TypeCode::Char;  // the address of its first char
    v.Kind = ValueKind::Address;
    return true;
  }
  return false;
}

// type-name = ("double" | "int" | "char" | "uchar" | "uint" | "unsigned" ("char" | "int")?
//              | ("struct" | "union") ident) ("*" | "**")?
void CComp::SizeofOperator(lval& v) {
  NeedChar('(');
  const TypeCode t = ReadTypeKeyword();
  long long size = BasicTypeSize(t);
  switch (t) {
    case TypeCode::Struct:
    case TypeCode::Union: {
      const tag_symbol* tag = FindTag(ReadSymbolName());
      if (tag)
        size = tag->Size;
      else
        Error("ismeretlen struct");
      break;
    }
    default:
      break;
  }
  if (MatchText("**") || MatchChar('*')) size = 2;
  if (t == TypeCode::None) Error("meg kell adni a típust");
  NeedChar(')');
  v = lval{};
  v.Constant = 1;
  v.ConstantValue = v.WideValue = size;
  v.ValueType = TypeCode::Int;
  v.Kind = ValueKind::Constant;
  LoadHL(size);
}

void CComp::InvalidExpression(lval& v) {
  Error("hibás kifejezés");
  LoadHL(0);
  SkipExpressionRest();
  v = lval{};
  v.ValueType = TypeCode::Int;
}

void CComp::SkipExpressionRest() {
  // The rest of a refused expression is passed over unread, so that one fault gives one
  // message: up to what ends it outside brackets (";", ",", the ":" of an open "?") or the
  // bracket that closes around it.
  const auto ends = [this](char c) {
    return c == 0 || std::strchr(";,)]}", c) || (c == ':' && OpenConditionals > 0);
  };
  int depth = 0;
  for (char c = CurChar(); c != 0 && !(depth == 0 && ends(c)); c = CurChar()) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c != '"' && c != '\'')
      ++LinePos;
    else if (!SkipQuoted())
      break;
  }
}

void CComp::TestJump(int label, bool parentheses) {
  if (parentheses) NeedChar('(');
  lval v;
  char *before = nullptr, *start = nullptr;
  for (;;) {
    SetStage(before, start);
    v = lval{};
    if (Assignment(v)) Fetch(v);
    if (v.WholeStruct) StructValueError();
    if (!MatchChar(',')) break;
    ClearStage(before, start);
  }
  if (parentheses) NeedChar(')');
  const std::string target = InternalLabelName(label);
  if (v.Constant) {
    dropStaged(start);
    ClearStage(before, start);
    if (!v.ConstantValue) EmitJump(label);
    return;
  }
  if (v.ZeroStage) {
    dropStaged(v.ZeroStage);
    switch (v.LastOperator) {
      case Op::CCEQ:
      case Op::CCULE:
        OutLine("LD A,H"), OutLine("OR L"), OutLine("JP NZ," + target);
        break;
      case Op::CCGT:
        OutLine("XOR A"), OutLine("OR H"), OutLine("JP M," + target), OutLine("OR L"),
            OutLine("JP Z," + target);
        break;
      case Op::CCGE:
        OutLine("XOR A"), OutLine("OR H"), OutLine("JP M," + target);
        break;
      case Op::CCUGE:
        break;
      case Op::CCLT:
        OutLine("XOR A"), OutLine("OR H"), OutLine("JP P," + target);
        break;
      case Op::CCULT:
        OutLine("JP " + target);
        break;
      case Op::CCLE:
        OutLine("LD A,H"), OutLine("OR L"), OutLine("JR Z,$+7"), OutLine("XOR A"), OutLine("OR H"),
            OutLine("JP P," + target);
        break;
      default:  // CCNE, CCUGT and the rest
        OutLine("LD A,H"), OutLine("OR L"), OutLine("JP Z," + target);
        break;
    }
  } else {
    ConvertToTruthValue(v.ValueType);
    OutLine("LD A,H");
    OutLine("OR L");
    OutLine("JP Z," + target);
  }
  ClearStage(before, start);
}

}  // namespace ccomp
