// Fast C assignments and compound assignments, and the unary operators.
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

CCompF::OperandCount CCompF::OperandsOf(const ExprElement& e) {
  if (e.Kind == ElementKind::Call) return {e.ArgCount ? 1 : 0, 1};
  if (e.Kind != ElementKind::Operator) return {0, 1};
  if (e.Op == FOp::Comma || e.Op == FOp::Sequence || e.Op == FOp::Question || e.Op == FOp::Colon)
    return {1, 0};
  if (e.Op == FOp::ConditionalEnd || e.Unary) return {1, 1};
  return {2, e.OpKind() == OperatorKind::Assignment ? 0 : 1};
}

const ExprElement* CCompF::ResultConsumer() const {
  // Walk the rest of the postfix list counting the operands each element
  // takes and leaves; the first to take the bottom one takes this result.
  int height = 1;
  for (int k = PostfixPos + 1; k < Postfix.Count(); ++k) {
    const ExprElement& e = Postfix.At(k);
    const OperandCount n = OperandsOf(e);
    if (n.takes >= height) return &e;
    height += n.leaves - n.takes;
  }
  return nullptr;
}

bool CCompF::ResultValueUsed() const {
  const ExprElement* consumer = ResultConsumer();
  return consumer ? consumer->Op != FOp::Sequence : expressionValueUsed_;
}

void CCompF::storeHLInCell(const ExprElement& target) {
  const FSYMBOL& s = Sym(target.Symbol);
  const std::string label = OperandLabel(target);
  if (s.isChar() && !s.isPointer()) {
    EmitInstruction("LD A,L", "");
    EmitInstruction("LD (" + label + "),A", "");
  } else {
    EmitInstruction("LD (" + label + "),HL", "");
  }
}

void CCompF::widenStoredChar(bool isUnsigned) {
  // A holds the byte just stored.
  if (isUnsigned) {
    EmitInstruction("LD H,0", "");
  } else {
    EmitInstruction("RLA", "");
    EmitInstruction("SBC A,A", "");
    EmitInstruction("LD H,A", "");
  }
}

void CCompF::storeRightIntoHL(ExprElement& right, const ExprElement& op) {
  if (right.Kind == ElementKind::Number)
    EmitInstruction("LD HL," + right.Text, "");
  else
    LoadOperand(right, op, false, false);
}

bool CCompF::GenerateAssignment(ExprElement& left, ExprElement& right, const ExprElement& op) {
  if (op.OpKind() != OperatorKind::Assignment) return false;
  const FSYMBOL& ls = Sym(left.Symbol);
  bool charTarget = left.Deref == kDerefSignedChar || left.Deref == kDerefUnsignedChar;
  bool unsignedTarget = left.Deref == kDerefUnsignedChar;
  if (left.Kind == ElementKind::Identifier && left.Symbol && !ls.isArray() &&
      ls.Identity != IdentityCode::Function) {
    storeRightIntoHL(right, op);
    GenerateCompoundStep(left, right, StoreTarget::Cell, op);
    storeHLInCell(left);
    charTarget = ls.isChar() && !ls.isPointer();
    unsignedTarget = ls.Unsigned != 0;
  } else if (left.isHL() && (charTarget || left.Deref == kDerefWord)) {
    EmitInstruction("EX DE,HL", "");
    storeRightIntoHL(right, op);
    const bool pushed = GenerateCompoundStep(left, right, StoreTarget::AddressInDE, op);
    if (charTarget) {
      if (pushed) EmitInstruction("POP DE", "");
      EmitInstruction("LD A,L", "");
      EmitInstruction("LD (DE),A", "");
    } else {
      EmitCall(pushed ? "CC_STORE_HL_TO_ADDR_FROM_STACK" : "CC_STORE_HL_TO_ADDR_DE");
    }
  } else if (left.isPushed() && (charTarget || left.Deref == kDerefWord)) {
    storeRightIntoHL(right, op);
    GenerateCompoundStep(left, right, StoreTarget::AddressPushed, op);
    if (charTarget) {
      EmitInstruction("POP DE", "");
      EmitInstruction("LD A,L", "");
      EmitInstruction("LD (DE),A", "");
    } else {
      EmitCall("CC_STORE_HL_TO_ADDR_FROM_STACK");
    }
  } else {
    SyntaxError();
    return false;
  }
  // The value of an assignment to a char is the byte it stored (still in A), as a read of the
  // char gives it.
  if (charTarget && ResultValueUsed()) widenStoredChar(unsignedTarget);
  return true;
}

bool CCompF::GenerateCompoundStep(ExprElement& left, ExprElement& right, StoreTarget target,
                                  const ExprElement& op) {
  if (op.Op == FOp::Assign) return false;
  const FSYMBOL& ls = Sym(left.Symbol);
  // An element reached through a pointer to unsigned chars (or an array of
  // them) is an unsigned char, promoted to int: the address's own
  // unsignedness does not count.
  const bool uns = IsUnsignedIntValue(left) || IsUnsignedIntValue(right);
  // A pointer named by the target, or one of the pointers its symbol holds (ia[0], *pp).
  bool ptr = (ls.isPointer() && !left.Element) || left.HeldPointer;
  const int stepSize = left.HeldPointer ? HeldPointeeSize(left.Symbol) : ElementSize(left.Symbol);
  LoadCompoundTarget(left, target);
  const bool result = target != StoreTarget::Cell;
  FOp applied = OperatorRow(op.Op).Applies;
  if (right.Kind == ElementKind::Number && CompoundByConstant(applied, ptr, numberValue(right.Text),
                                                              "LD HL," + right.Text, stepSize, uns))
    return result;
  const bool additive = applied == FOp::Add || applied == FOp::Subtract;
  if (ptr && additive && stepSize > 1) ScaleHL(stepSize, true);
  EmitOperatorCode(applied, applied == FOp::ShiftRight ? ls.Unsigned != 0 : uns);
  return result;
}

void CCompF::LoadCompoundTarget(const ExprElement& left, StoreTarget target) {
  if (target == StoreTarget::Cell) {
    const FSYMBOL& ls = Sym(left.Symbol);
    const std::string label = OperandLabel(left);
    if (ls.isChar() && !ls.isPointer()) {
      LoadCharCell(label, ls.Unsigned != 0, true);
    } else {
      EmitInstruction("LD DE,(" + label + ")", "");
    }
    return;
  }
  // The address stays on the stack for the store.
  if (target == StoreTarget::AddressInDE) {
    EmitInstruction("PUSH DE", "");
  } else {
    EmitInstruction("POP DE", "");
    EmitInstruction("PUSH DE", "");
  }
  if (left.Deref == kDerefUnsignedChar) {
    EmitInstruction("LD A,(DE)", "");
    EmitInstruction("LD E,A", "");
    EmitInstruction("LD D,0", "");
  } else if (left.Deref == kDerefSignedChar) {
    EmitCall("CC_LOAD_SCHAR_DE");
  } else {
    EmitCall("CC_DE_FROM_ADDR_DE");
  }
}

bool CCompF::CompoundByConstant(FOp& applied, bool& ptr, int value, const std::string& load,
                                int stepSize, bool uns) {
  if (applied == FOp::Add || applied == FOp::Subtract) {
    int v = value;
    if (ptr) v = wrappedConstant(static_cast<long long>(v) * stepSize);
    if (applied == FOp::Subtract) v = wrappedConstant(-static_cast<long long>(v));
    if (v >= -3 && v <= 3) {
      RemoveOperatorLine(load);
      EmitInstruction("EX DE,HL", "");
      AddToHL(v);
      return true;
    }
    // A larger step is added, its load patched to the scaled value with its sign.
    if (const int line = FindOperatorLine(load)) PatchConstant(line, v);
    applied = FOp::Add;
    ptr = false;
    return false;
  }
  if (applied == FOp::Multiply && value > 0 && HasFastMultiply(static_cast<unsigned>(value))) {
    RemoveOperatorLine(load);
    EmitInstruction("EX DE,HL", "");
    FastMultiply(value);
    return true;
  }
  if (applied == FOp::Divide || applied == FOp::Modulo) {
    const int power = PowerOfTwoIndex(value);
    // Signed quotients truncate toward zero: only unsigned ones are shifted.
    if (power < 0 || !uns) return false;
    RemoveOperatorLine(load);
    if (applied == FOp::Divide)
      EmitShiftDivide(power);
    else
      EmitMaskModulo(value);
    return true;
  }
  return false;
}

void CCompF::GenerateUnary(ExprElement& operand, const ExprElement& op) {
  switch (op.Op) {
    case FOp::UnaryPlus:
      ExprStack.Push(operand);
      break;
    case FOp::Complement:
    case FOp::Negate:
    case FOp::Not:
      GenerateRoutineUnary(operand, op);
      break;
    case FOp::PreIncrement:
    case FOp::PreDecrement:
    case FOp::PostIncrement:
    case FOp::PostDecrement:
      GenerateIncrement(operand, op);
      break;
    case FOp::Dereference:
      GenerateDereference(operand, op);
      break;
    case FOp::AddressOf:
      GenerateAddressOf(operand, op);
      break;
    default:
      SyntaxError();
      break;
  }
}

void CCompF::GenerateRoutineUnary(ExprElement& operand, const ExprElement& op) {
  LoadOperand(operand, op, false, false);
  EmitCall(OperatorRow(op.Op).Routine);
  // "-" and "~" keep the operand's type; "!" gives an int.
  const bool isNot = op.Op == FOp::Not;
  // HL holds the computed value, not an address: nothing is left to fetch or store through,
  // also where the operator stands in a store's address ("*(p + -a[i]) = v").
  PushResult(isNot ? 0 : operand.Symbol, kDerefNone, op.AssignTarget);
  ExprStack.Top().Element = true;
  ExprStack.Top().UnsignedValue = !isNot && operand.UnsignedValue;
}

void CCompF::GenerateIncrement(ExprElement& operand, const ExprElement& op) {
  const ExprElement* previous = PostfixPos > 0 ? &Postfix.At(PostfixPos - 1) : nullptr;
  if (!previous || !(previous->Kind == ElementKind::Identifier || previous->Op == FOp::Dot ||
                     previous->Op == FOp::Arrow)) {
    ErrorCp(base::text::msg("ilyen kontextusban nem használható a következő operátor: ") + op.Text);
    return;
  }
  const FSYMBOL& s = Sym(operand.Symbol);
  int step = s.isPointer() && !operand.Element ? ElementSize(operand.Symbol) : 1;
  if (op.Op == FOp::PreDecrement || op.Op == FOp::PostDecrement) step = -step;
  const bool postfix = op.Op == FOp::PostIncrement || op.Op == FOp::PostDecrement;
  const ElementDeref deref = operand.Deref;
  // The new value of a char is its stored byte; a statement of its own drops it.
  const bool valueUsed = ResultValueUsed();
  if (operand.isHL() && deref != kDerefNone) {
    IncrementThroughAddress(deref, step, postfix, valueUsed);
  } else if (operand.Symbol && operand.Kind == ElementKind::Identifier) {
    IncrementCell(operand, op, step, postfix, valueUsed);
  } else {
    return;
  }
  // HL holds the old or the new value, not an address.
  PushResult(operand.Symbol, kDerefNone, op.AssignTarget);
}

void CCompF::IncrementThroughAddress(ElementDeref deref, int step, bool postfix, bool valueUsed) {
  EmitInstruction("PUSH HL", "");
  if (deref == kDerefSignedChar) {
    EmitCall("CC_LOAD_SCHAR_HL");
  } else if (deref == kDerefUnsignedChar) {
    EmitInstruction("LD L,(HL)", "");
    EmitInstruction("LD H,0", "");
  } else {
    EmitCall("CC_HL_FROM_ADDR_HL");
  }
  AddToHL(step);
  if (deref == kDerefWord || deref == kDerefOther) {
    EmitCall("CC_STORE_HL_TO_ADDR_FROM_STACK");
  } else {
    EmitInstruction("POP DE", "");
    EmitInstruction("LD A,L", "");
    EmitInstruction("LD (DE),A", "");
    if (!postfix && valueUsed) widenStoredChar(deref == kDerefUnsignedChar);
  }
  if (postfix) AddToHL(-step);
}

void CCompF::IncrementCell(ExprElement& operand, const ExprElement& op, int step, bool postfix,
                           bool valueUsed) {
  LoadOperand(operand, op, false, false);
  const bool big = step > 3 || step < -3;
  if (postfix && big) EmitInstruction("PUSH HL", "");
  AddToHL(step);
  storeHLInCell(operand);
  const FSYMBOL& s = Sym(operand.Symbol);
  if (!postfix && valueUsed && s.isChar() && !s.isPointer()) widenStoredChar(s.Unsigned != 0);
  if (postfix) {
    if (big)
      EmitInstruction("POP HL", "");
    else
      AddToHL(-step);
  }
}

void CCompF::GenerateDereference(ExprElement& operand, const ExprElement& op) {
  // A string literal is the address of its chars.
  if (operand.Kind == ElementKind::String) operand.Pointee = TypeCode::Char;
  const ElementDeref deref = operand.Deref;
  const bool hasSymbol = operand.Symbol != 0;
  LoadOperand(operand, op, false, false);
  const FSYMBOL& s = Sym(operand.Symbol);
  const DereferencedType pointee = DereferencedTypeOf(operand, deref);
  // One of the pointers a pointer to pointers or an array of pointers holds.
  const bool heldPointer = hasSymbol && !operand.Element && s.InnerPointee != TypeCode::None;
  if (KeepsDereferencedAddress(op)) {
    EmitInstruction("PUSH HL", "");
    ExprElement r(ExprElement::kPushed, ExprElement::kNoSeq, ElementKind::Computed, 0, 0, false);
    r.AssignTarget = true;
    r.Deref =
        pointee.isChar ? (pointee.isUnsigned ? kDerefUnsignedChar : kDerefSignedChar) : kDerefWord;
    r.Symbol = operand.Symbol;
    r.Element = true;
    r.HeldPointer = heldPointer;
    ExprStack.Push(r);
    return;
  }
  if (!hasSymbol && deref == kDerefNone && !pointee.returned) {
    OperandError(operand);
    return;
  }
  if (pointee.isChar && pointee.isUnsigned) {
    EmitInstruction("LD L,(HL)", "Fetch UCHAR");
    EmitInstruction("LD H,0", "");
  } else if (pointee.isChar) {
    EmitCall("CC_LOAD_SCHAR_HL");
  } else if (!(hasSymbol && s.Type == TypeCode::Struct && s.PointeeTag == 0) &&
             !(hasSymbol && operand.Element &&
               (s.InnerPointee == TypeCode::Struct || s.InnerPointee == TypeCode::Union))) {
    // A struct (also one a held pointer points to) is its address: nothing to fetch.
    EmitCall("CC_HL_FROM_ADDR_HL");
  }
  PushResult(operand.Symbol, kDerefNone, op.AssignTarget);
  ExprStack.Top().Element = true;
  ExprStack.Top().HeldPointer = heldPointer;
  ExprStack.Top().UnsignedValue = pointee.returned && operand.Pointee == TypeCode::UnsignedInt;
}

CCompF::DereferencedType CCompF::DereferencedTypeOf(const ExprElement& operand,
                                                    ElementDeref deref) const {
  const FSYMBOL& s = Sym(operand.Symbol);
  const bool hasSymbol = operand.Symbol != 0;
  DereferencedType t;
  t.isChar = hasSymbol ? s.isChar() : deref == kDerefSignedChar || deref == kDerefUnsignedChar;
  t.isUnsigned = hasSymbol ? s.Unsigned != 0 : deref == kDerefUnsignedChar;
  // One of the pointers that a pointer to pointers or an array of pointers
  // holds (as *pp or names[i]): it points to the declared type.
  if (hasSymbol && operand.Element && s.InnerPointee != TypeCode::None) {
    t.isChar = s.InnerPointee == TypeCode::Char || s.InnerPointee == TypeCode::UnsignedChar;
    t.isUnsigned = s.InnerPointee == TypeCode::UnsignedChar;
  }
  // The pointer a call returned.
  t.returned = !hasSymbol && operand.Pointee != TypeCode::None;
  if (t.returned) {
    t.isChar = operand.Pointee == TypeCode::Char || operand.Pointee == TypeCode::UnsignedChar;
    t.isUnsigned = operand.Pointee == TypeCode::UnsignedChar;
  }
  return t;
}

bool CCompF::KeepsDereferencedAddress(const ExprElement& op) const {
  // The address is kept for a store, a member access or "&"; an operator
  // that takes the value (an outer "*" as in **pp = 1) gets it fetched.
  if (!op.AssignTarget) return false;
  const ExprElement* consumer = ResultConsumer();
  return !consumer || consumer->OpKind() == OperatorKind::Assignment || consumer->Op == FOp::Dot ||
         consumer->Op == FOp::Arrow || consumer->Op == FOp::AddressOf;
}

void CCompF::GenerateAddressOf(ExprElement& operand, const ExprElement& op) {
  if (operand.Kind == ElementKind::Number || operand.Kind == ElementKind::String ||
      (!operand.Symbol && !operand.isHL())) {
    SyntaxError();
    return;
  }
  if (operand.AssignTarget) {
    Error("Értékadás esetéb a '&' operátor nem szerepelhet az egyenlőségjel bal ildalán");
    return;
  }
  if (operand.Kind == ElementKind::Identifier) {
    EmitInstruction("LD HL," + OperandLabel(operand), "");
  } else if (operand.isPushed()) {
    EmitInstruction("POP HL", "");
  }
  // A pointer to the operand's type, which its symbol gives (for an
  // element or a member, the element's or the member's).
  PushResult(operand.Symbol, kDerefNone, op.AssignTarget);
  ExprStack.Top().AddressOf = operand.Symbol != 0;
}

}  // namespace ccomp
