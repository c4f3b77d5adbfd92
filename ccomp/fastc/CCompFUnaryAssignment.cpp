// Fast C assignments and compound assignments, and the unary operators.
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

const ExprElement* CCompF::ResultConsumer() const {
  // Walk the rest of the postfix list counting the operands each element
  // takes and leaves; the first to take the bottom one takes this result.
  int height = 1;
  for (int k = PostfixPos + 1; k < Postfix.Count(); ++k) {
    const ExprElement& e = Postfix.At(k);
    int takes = 0, leaves = 1;
    if (e.Kind == ElementKind::Call) {
      takes = e.ArgCount ? 1 : 0;
    } else if (e.Kind == ElementKind::Operator) {
      const std::string& t = e.Text;
      if (t == "," || t == "?" || t == ":") {
        takes = 1;
        leaves = 0;
      } else if (t == ":::" || e.Unary) {
        takes = 1;
      } else {
        takes = 2;
        if (IsAssignmentOperator(t)) leaves = 0;
      }
    }
    if (takes >= height) return &e;
    height += leaves - takes;
  }
  return nullptr;
}

bool CCompF::IsAssignmentOperator(const std::string& text) {
  static const char* const kOps[] = {
      "=", "+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", ">>=", "<<="};
  for (const char* o : kOps)
    if (text == o) return true;
  return false;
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
  if (!IsAssignmentOperator(op.Text)) return false;
  const FSYMBOL& ls = Sym(left.Symbol);
  if (left.Kind == ElementKind::Identifier && left.Symbol && !ls.isArray() &&
      ls.Identity != IdentityCode::Function) {
    storeRightIntoHL(right, op);
    GenerateCompoundStep(left, right, StoreTarget::Cell, op);
    storeHLInCell(left);
    return true;
  }
  const bool byteTarget = left.Deref == kDerefSignedChar || left.Deref == kDerefUnsignedChar;
  if (left.isHL() && (byteTarget || left.Deref == kDerefWord)) {
    EmitInstruction("EX DE,HL", "");
    storeRightIntoHL(right, op);
    const bool pushed = GenerateCompoundStep(left, right, StoreTarget::AddressInDE, op);
    if (byteTarget) {
      if (pushed) EmitInstruction("POP DE", "");
      EmitInstruction("LD A,L", "");
      EmitInstruction("LD (DE),A", "");
    } else {
      EmitCall(pushed ? "CC_STORE_HL_TO_ADDR_FROM_STACK" : "CC_STORE_HL_TO_ADDR_DE");
    }
    return true;
  }
  if (left.isPushed() && (byteTarget || left.Deref == kDerefWord)) {
    storeRightIntoHL(right, op);
    GenerateCompoundStep(left, right, StoreTarget::AddressPushed, op);
    if (byteTarget) {
      EmitInstruction("POP DE", "");
      EmitInstruction("LD A,L", "");
      EmitInstruction("LD (DE),A", "");
    } else {
      EmitCall("CC_STORE_HL_TO_ADDR_FROM_STACK");
    }
    return true;
  }
  SyntaxError();
  return false;
}

bool CCompF::GenerateCompoundStep(ExprElement& left, ExprElement& right, StoreTarget target,
                                  const ExprElement& op) {
  if (op.Text == "=") return false;
  char c = op.Text[0];
  const FSYMBOL& ls = Sym(left.Symbol);
  // An element reached through a pointer to unsigned chars (or an array of
  // them) is an unsigned char, promoted to int: the address's own
  // unsignedness does not count.
  const bool uns = IsUnsignedIntValue(left) || IsUnsignedIntValue(right);
  // A pointer named by the target, or one of the pointers its symbol holds (ia[0], *pp).
  bool ptr = (ls.isPointer() && !left.Element) || left.HeldPointer;
  const int stepSize = left.HeldPointer ? HeldPointeeSize(left.Symbol) : ElementSize(left.Symbol);
  if (target == StoreTarget::Cell) {
    const std::string label = OperandLabel(left);
    if (ls.isChar() && !ls.isPointer()) {
      LoadCharCell(label, ls.Unsigned != 0, true);
    } else {
      EmitInstruction("LD DE,(" + label + ")", "");
    }
  } else {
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
  const bool result = target != StoreTarget::Cell;
  const bool number = right.Kind == ElementKind::Number;
  const std::string load = "LD HL," + right.Text;
  if ((c == '+' || c == '-') && number) {
    int v = numberValue(right.Text);
    if (ptr) v = wrappedConstant(static_cast<long long>(v) * stepSize);
    if (c == '-') v = wrappedConstant(-static_cast<long long>(v));
    if (v > 3 || v < -3) {
      c = '+';
      if (const int line = FindOperatorLine(load)) PatchConstant(line, v);
      ptr = false;
    } else {
      RemoveOperatorLine(load);
      EmitInstruction("EX DE,HL", "");
      AddToHL(v);
      return result;
    }
  } else if (c == '*' && number && numberValue(right.Text) > 0 &&
             HasFastMultiply(static_cast<unsigned>(numberValue(right.Text)))) {
    RemoveOperatorLine(load);
    EmitInstruction("EX DE,HL", "");
    FastMultiply(numberValue(right.Text));
    return result;
  } else if ((c == '/' || c == '%') && number) {
    const int v = numberValue(right.Text);
    const int power = PowerOfTwoIndex(v);
    // Signed quotients truncate toward zero: only unsigned ones are shifted.
    if (power >= 0 && c == '/' && uns) {
      RemoveOperatorLine(load);
      EmitShiftDivide(power);
      return result;
    }
    if (power >= 0 && uns) {
      RemoveOperatorLine(load);
      EmitMaskModulo(v);
      return result;
    }
  }
  if (ptr && (c == '+' || c == '-') && stepSize > 1) ScaleHL(stepSize, true);
  switch (c) {
    case '+':
      EmitInstruction("ADD HL,DE", "");
      break;
    case '-':
      EmitCall("CCSUB");
      break;
    case '*':
      EmitCall("CCMULT");
      break;
    case '/':
      EmitCall(uns ? "CCUDIV" : "CCDIV");
      break;
    case '%':
      EmitCall(uns ? "CCUDIV" : "CCDIV");
      EmitInstruction("EX DE,HL", "");
      break;
    case '<':
      EmitCall("CCASL");
      break;
    case '>':
      EmitCall(ls.Unsigned ? "CLOGSR" : "CCASR");
      break;
    case '&':
      EmitCall("CCAND");
      break;
    case '|':
      EmitCall("CCOR");
      break;
    case '^':
      EmitCall("CCXOR");
      break;
    default:
      break;
  }
  return result;
}

void CCompF::GenerateUnary(ExprElement& operand, const ExprElement& op) {
  const std::string& t = op.Text;
  const FSYMBOL& s = Sym(operand.Symbol);
  if (t == "+") {
    ExprStack.Push(operand);
    return;
  }
  if (t == "~" || t == "-" || t == "!") {
    const ElementDeref deref = operand.Deref;
    LoadOperand(operand, op, false, false);
    EmitCall(t == "~" ? "CCCOM" : t == "-" ? "CCNEG" : "CCLNEG");
    // "-" and "~" keep the operand's type; "!" gives an int.
    PushResult(t == "!" ? 0 : operand.Symbol, op.AssignTarget ? deref : kDerefNone,
               op.AssignTarget);
    ExprStack.Top().Element = true;
    ExprStack.Top().UnsignedValue = t != "!" && operand.UnsignedValue;
    return;
  }
  if (t == "++" || t == "--") {
    const ExprElement* previous = PostfixPos > 0 ? &Postfix.At(PostfixPos - 1) : nullptr;
    if (!previous || !(previous->Kind == ElementKind::Identifier || previous->Text == "." ||
                       previous->Text == "->")) {
      ErrorCp(base::text::msg("ilyen kontextusban nem használható a következő operátor: ") + t);
      return;
    }
    int step = s.isPointer() && !operand.Element ? ElementSize(operand.Symbol) : 1;
    if (t == "--") step = -step;
    const bool postfix = op.Priority == kPriorityPostfix;
    const ElementDeref deref = operand.Deref;
    // The new value of a char is its stored byte; a statement of its own drops it.
    const ExprElement* consumer = ResultConsumer();
    const bool valueUsed = consumer && consumer->Text != ",";
    if (operand.isHL() && deref != kDerefNone) {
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
    } else if (operand.Symbol && operand.Kind == ElementKind::Identifier) {
      LoadOperand(operand, op, false, false);
      const bool big = step > 3 || step < -3;
      if (postfix && big) EmitInstruction("PUSH HL", "");
      AddToHL(step);
      storeHLInCell(operand);
      if (!postfix && valueUsed && s.isChar() && !s.isPointer()) widenStoredChar(s.Unsigned != 0);
      if (postfix) {
        if (big)
          EmitInstruction("POP HL", "");
        else
          AddToHL(-step);
      }
    } else {
      return;
    }
    PushResult(operand.Symbol, op.AssignTarget ? deref : kDerefNone, op.AssignTarget);
    return;
  }
  if (t == "*") {
    // A string literal is the address of its chars.
    if (operand.Kind == ElementKind::String) operand.Pointee = TypeCode::Char;
    const ElementDeref deref = operand.Deref;
    const bool hasSymbol = operand.Symbol != 0;
    LoadOperand(operand, op, false, false);
    bool charPointee =
        hasSymbol ? s.isChar() : deref == kDerefSignedChar || deref == kDerefUnsignedChar;
    bool unsignedPointee = hasSymbol ? s.Unsigned != 0 : deref == kDerefUnsignedChar;
    // One of the pointers that a pointer to pointers or an array of pointers
    // holds (as *pp or names[i]): it points to the declared type.
    if (hasSymbol && operand.Element && s.InnerPointee != TypeCode::None) {
      charPointee = s.InnerPointee == TypeCode::Char || s.InnerPointee == TypeCode::UnsignedChar;
      unsignedPointee = s.InnerPointee == TypeCode::UnsignedChar;
    }
    // The pointer a call returned.
    const bool returnedPointer = !hasSymbol && operand.Pointee != TypeCode::None;
    if (returnedPointer) {
      charPointee = operand.Pointee == TypeCode::Char || operand.Pointee == TypeCode::UnsignedChar;
      unsignedPointee = operand.Pointee == TypeCode::UnsignedChar;
    }
    // The address is kept for a store, a member access or "&"; an operator
    // that takes the value (an outer "*" as in **pp = 1) gets it fetched.
    const ExprElement* consumer = op.AssignTarget ? ResultConsumer() : nullptr;
    const bool keepAddress =
        op.AssignTarget &&
        (!consumer || IsAssignmentOperator(consumer->Text) || consumer->Text == "." ||
         consumer->Text == "->" || (consumer->Text == "&" && consumer->Unary));
    if (keepAddress) {
      EmitInstruction("PUSH HL", "");
      ExprElement r(ExprElement::kPushed, ExprElement::kNoSeq, ElementKind::Computed, 0, 0, false);
      r.AssignTarget = true;
      r.Deref =
          charPointee ? (unsignedPointee ? kDerefUnsignedChar : kDerefSignedChar) : kDerefWord;
      r.Symbol = operand.Symbol;
      r.Element = true;
      r.HeldPointer = hasSymbol && !operand.Element && s.InnerPointee != TypeCode::None;
      ExprStack.Push(r);
      return;
    }
    if (!hasSymbol && deref == kDerefNone && !returnedPointer) {
      SyntaxError();
      return;
    }
    if (charPointee && unsignedPointee) {
      EmitInstruction("LD L,(HL)", "Fetch UCHAR");
      EmitInstruction("LD H,0", "");
    } else if (charPointee) {
      EmitCall("CC_LOAD_SCHAR_HL");
    } else if (!(hasSymbol && s.Type == TypeCode::Struct && s.PointeeTag == 0) &&
               !(hasSymbol && operand.Element &&
                 (s.InnerPointee == TypeCode::Struct || s.InnerPointee == TypeCode::Union))) {
      // A struct (also one a held pointer points to) is its address: nothing to fetch.
      EmitCall("CC_HL_FROM_ADDR_HL");
    }
    PushResult(operand.Symbol, kDerefNone, op.AssignTarget);
    ExprStack.Top().Element = true;
    ExprStack.Top().HeldPointer = hasSymbol && !operand.Element && s.InnerPointee != TypeCode::None;
    ExprStack.Top().UnsignedValue = returnedPointer && operand.Pointee == TypeCode::UnsignedInt;
    return;
  }
  if (t == "&") {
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
    return;
  }
  SyntaxError();
}

}  // namespace ccomp
