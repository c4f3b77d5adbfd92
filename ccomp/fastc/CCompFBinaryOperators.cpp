// Fast C binary operators: arithmetic with pointer scaling and constant
// shortcuts, shifts, bitwise and logical operators and comparisons.
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

int CCompF::ElementSize(int symbol) const {
  const FSYMBOL& s = Sym(symbol);
  if (s.isChar()) return 1;
  if (s.Type == TypeCode::Struct && s.Tag) return Sym(s.Tag).Size;
  return 2;
}

int CCompF::PointeeSize(TypeCode pointee, int tag) const {
  if (pointee == TypeCode::Char || pointee == TypeCode::UnsignedChar) return 1;
  if ((pointee == TypeCode::Struct || pointee == TypeCode::Union) && tag) return Sym(tag).Size;
  return 2;
}

BinaryOperands CCompF::ViewOperands(const ExprElement& left, const ExprElement& right) const {
  BinaryOperands o{left, right, Sym(left.Symbol), Sym(right.Symbol)};
  FSYMBOL& ls = o.ls;
  FSYMBOL& rs = o.rs;
  // An element reached through a pointer or array is a plain value here.
  if (left.Element) ls.Identity = IdentityCode::Variable;
  if (right.Element) rs.Identity = IdentityCode::Variable;
  // An array name is the address of its first element, and "&" gives the
  // address of its operand: both scale as a pointer.
  if (ls.isArray() || left.AddressOf) ls.Identity = IdentityCode::Pointer;
  if (rs.isArray() || right.AddressOf) rs.Identity = IdentityCode::Pointer;
  // One of the pointers an array of pointers or a pointer to pointers holds.
  if (left.HeldPointer) ls.Identity = IdentityCode::Pointer;
  if (right.HeldPointer) rs.Identity = IdentityCode::Pointer;
  // The pointer a call returned has no symbol: what it points to tells its
  // element size.
  if (!left.Symbol && left.Pointee != TypeCode::None) ls.Identity = IdentityCode::Pointer;
  if (!right.Symbol && right.Pointee != TypeCode::None) rs.Identity = IdentityCode::Pointer;
  // Only an unsigned int makes the operation unsigned: a char of either kind
  // is promoted to int first.
  o.isUnsigned =
      ls.isUnsignedInt() || rs.isUnsignedInt() || left.UnsignedValue || right.UnsignedValue;
  // Addresses compare without sign.
  o.unsignedCompare = o.isUnsigned || ls.isPointer() || rs.isPointer();
  return o;
}

int CCompF::PointerStep(const ExprElement& x) const {
  const TypeCode pointee = x.HeldPointer ? Sym(x.Symbol).InnerPointee : x.Pointee;
  if (!x.HeldPointer && (x.Symbol || pointee == TypeCode::None)) return ElementSize(x.Symbol);
  return PointeeSize(pointee, x.HeldPointer ? Sym(x.Symbol).Tag : x.PointeeTag);
}

void CCompF::LeftIntoHL(const ExprElement& left) {
  // The constant's load is deleted already. A trailing "EX DE,HL" is undone
  // only when this operator's operand load wrote it: one written before (the
  // remainder's, as in x % 10 * 3) is part of the value.
  if (!left.isHL()) {
    EmitInstruction("EX DE,HL", "");
  } else if (LastInstructionLine() >= OperatorStartLine &&
             CleanLine(LastInstructionLine()) == "EX DE,HL") {
    DeleteLine(LastInstructionLine());
  }
}

void CCompF::EmitOperatorCode(FOp op, bool isUnsigned) {
  if (op == FOp::Add) {
    EmitInstruction("ADD HL,DE", "");
    return;
  }
  const syOperator& row = OperatorRow(op);
  EmitCall(isUnsigned ? row.UnsignedRoutine : row.Routine);
  // The division leaves the remainder in DE.
  if (op == FOp::Modulo) EmitInstruction("EX DE,HL", "");
}

void CCompF::GenerateBinary(const ExprElement& left, const ExprElement& right,
                            const ExprElement& op) {
  const BinaryOperands o = ViewOperands(left, right);
  switch (op.OpKind()) {
    case OperatorKind::Arithmetic:
      if (op.Op == FOp::Add) {
        GenerateAddition(o);
      } else if (op.Op == FOp::Subtract) {
        GenerateSubtraction(o);
      } else if (op.Op == FOp::Multiply) {
        GenerateMultiplication(o);
      } else {
        GenerateDivision(o, op.Op);
      }
      break;
    case OperatorKind::Shift:
      // An unsigned char is promoted to int: "~" or "-" of one is negative.
      EmitOperatorCode(op.Op, o.ls.isUnsignedInt() || left.UnsignedValue);
      break;
    case OperatorKind::Comparison:
      EmitOperatorCode(op.Op, o.unsignedCompare);
      break;
    case OperatorKind::Bitwise:
    case OperatorKind::Logical:
      EmitOperatorCode(op.Op, o.isUnsigned);
      break;
    default:  // a bracket left open: there is nothing to compute
      break;
  }
  PushBinaryResult(o, op);
}

void CCompF::GenerateAddition(const BinaryOperands& o) {
  if (o.right.Kind == ElementKind::Number) {
    int v = numberValue(o.right.Text);
    if (o.ls.isPointer()) {
      v = wrappedConstant(static_cast<long long>(v) * PointerStep(o.left));
      PatchConstant(LastInstructionLine(), v);
    }
    if (v >= 0 && v < 5) {
      DeleteLine(LastInstructionLine());
      LeftIntoHL(o.left);
      for (int i = 0; i < v; ++i) EmitInstruction("INC HL", "");
      return;
    }
  } else if (o.ls.isPointer() && !o.rs.isPointer()) {
    if (o.left.isHL() && o.left.Deref == kDerefNone) EmitInstruction("EX DE,HL", "");
    ScaleHL(PointerStep(o.left), true);
  }
  EmitOperatorCode(FOp::Add, o.isUnsigned);
}

void CCompF::GenerateSubtraction(const BinaryOperands& o) {
  const bool leftPointer = o.ls.isPointer(), rightPointer = o.rs.isPointer();
  if (o.right.Kind == ElementKind::Number) {
    int v = numberValue(o.right.Text);
    if (leftPointer) v = wrappedConstant(static_cast<long long>(v) * PointerStep(o.left));
    if (v >= 0 && v < 5) {
      DeleteLine(LastInstructionLine());
      LeftIntoHL(o.left);
      for (int i = 0; i < v; ++i) EmitInstruction("DEC HL", "");
    } else {
      // A larger constant is added with the opposite sign.
      PatchConstant(LastInstructionLine(), wrappedConstant(-static_cast<long long>(v)));
      EmitOperatorCode(FOp::Add, o.isUnsigned);
    }
    return;
  }
  if (o.left.Kind == ElementKind::Number) {
    if (rightPointer)
      PatchConstant(
          LastInstructionLine() - 1,
          wrappedConstant(static_cast<long long>(numberValue(o.left.Text)) * PointerStep(o.right)));
  } else if (leftPointer && !rightPointer) {
    ScaleHL(PointerStep(o.left), true);
  } else if (rightPointer && !leftPointer) {
    ScaleDE(PointerStep(o.right));
  }
  EmitOperatorCode(FOp::Subtract, o.isUnsigned);
  // The difference of two pointers counts elements.
  const int s = PointerStep(o.left);
  if (o.left.Kind != ElementKind::Number && leftPointer && rightPointer && s > 1) {
    EmitInstruction("EX DE,HL", "");
    EmitInstruction("LD HL," + std::to_string(s), "");
    EmitCall("CCDIV");
  }
}

void CCompF::ScaleDE(int size) {
  if (size == 1 || HasFastMultiply(static_cast<unsigned>(size))) {
    EmitInstruction("EX DE,HL", "");
    FastMultiply(size);
    EmitInstruction("EX DE,HL", "");
  } else {
    EmitInstruction("PUSH HL", "");
    EmitInstruction("LD HL," + std::to_string(size), "");
    EmitCall("CCMULT");
    EmitInstruction("EX DE,HL", "");
    EmitInstruction("POP HL", "");
  }
}

void CCompF::GenerateMultiplication(const BinaryOperands& o) {
  const bool rightNumber = o.right.Kind == ElementKind::Number;
  const int v = rightNumber ? numberValue(o.right.Text) : 0;
  if (rightNumber && (v == 1 || (v > 0 && HasFastMultiply(static_cast<unsigned>(v))))) {
    DeleteLine(LastInstructionLine());
    LeftIntoHL(o.left);
    FastMultiply(v);
  } else {
    EmitOperatorCode(FOp::Multiply, o.isUnsigned);
  }
}

void CCompF::GenerateDivision(const BinaryOperands& o, FOp op) {
  const bool rightNumber = o.right.Kind == ElementKind::Number;
  const int v = rightNumber ? numberValue(o.right.Text) : 0;
  const int power = rightNumber ? PowerOfTwoIndex(v) : -1;
  if (rightNumber && v == 1 && op == FOp::Divide) {
    // x / 1 is x: the constant's load goes and x comes back into HL.
    DeleteLine(LastInstructionLine());
    if (o.left.isHL())
      DeleteLine(LastInstructionLine());
    else
      EmitInstruction("EX DE,HL", "");
  } else if (power >= 0 && o.isUnsigned) {
    // A signed quotient truncates toward zero, as the constant folding and
    // the runtime division do; a shift would round negative ones down, so
    // only unsigned operands take the shortcut.
    base::StringList& s = *CurrentSection;
    if (!s.empty() && s[s.count() - 1].empty()) {
      std::string clean = CleanLine(LastInstructionLine());
      for (char& c : clean) c = ToUpper(c);
      if (clean.find("LD HL,") != std::string::npos) DeleteLine(LastInstructionLine());
    }
    if (op == FOp::Modulo)
      EmitMaskModulo(PowersOfTwo[power]);
    else
      EmitShiftDivide(power);
  } else {
    EmitOperatorCode(op, o.isUnsigned);
  }
}

void CCompF::PushBinaryResult(const BinaryOperands& o, const ExprElement& op) {
  // A pointer plus or minus an integer is a pointer of the same kind; every
  // other result, a difference of two pointers included, is an integer.
  const ExprElement* pointer = nullptr;
  if (o.ls.isPointer() && !o.rs.isPointer() && (op.Op == FOp::Add || op.Op == FOp::Subtract))
    pointer = &o.left;
  else if (o.rs.isPointer() && !o.ls.isPointer() && op.Op == FOp::Add)
    pointer = &o.right;
  PushResult(pointer ? pointer->Symbol : 0, kDerefNone, op.AssignTarget);
  const OperatorKind kind = op.OpKind();
  if (pointer) {
    ExprStack.Top().AddressOf = pointer->AddressOf;
    ExprStack.Top().Pointee = pointer->Pointee;
    // Moved along, a held pointer still points to what its symbol's pointers do.
    if (pointer->HeldPointer) {
      ExprStack.Top().Element = true;
      ExprStack.Top().HeldPointer = true;
    }
  } else if (kind != OperatorKind::Logical && kind != OperatorKind::Comparison) {
    // Unsigned int when an operand is one (the shifts: the left operand);
    // an unsigned char is promoted to int.
    ExprStack.Top().UnsignedValue =
        IsUnsignedIntValue(o.left) || (kind != OperatorKind::Shift && IsUnsignedIntValue(o.right));
  }
}

bool CCompF::IsUnsignedIntValue(const ExprElement& e) const {
  const FSYMBOL& s = Sym(e.Symbol);
  return e.UnsignedValue || (s.Unsigned && !s.isChar() && (e.Element || !s.isPointer()));
}

}  // namespace ccomp
