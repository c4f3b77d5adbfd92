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

void CCompF::GenerateBinary(const ExprElement& left, const ExprElement& right,
                            const ExprElement& op) {
  // An element reached through a pointer or array is a plain value here.
  FSYMBOL ls = Sym(left.Symbol), rs = Sym(right.Symbol);
  if (left.Element) ls.Identity = IdentityCode::Variable;
  if (right.Element) rs.Identity = IdentityCode::Variable;
  // An array name is the address of its first element, and "&" gives the
  // address of its operand: both scale as a pointer.
  if (ls.isArray() || left.AddressOf) ls.Identity = IdentityCode::Pointer;
  if (rs.isArray() || right.AddressOf) rs.Identity = IdentityCode::Pointer;
  // The pointer a call returned has no symbol: what it points to tells its
  // element size.
  const auto sizeOf = [this](const ExprElement& x) {
    const TypeCode pointee = x.HeldPointer ? Sym(x.Symbol).InnerPointee : x.Pointee;
    if (!x.HeldPointer && (x.Symbol || pointee == TypeCode::None)) return ElementSize(x.Symbol);
    return PointeeSize(pointee, x.HeldPointer ? Sym(x.Symbol).Tag : x.PointeeTag);
  };
  // One of the pointers an array of pointers or a pointer to pointers holds.
  if (left.HeldPointer) ls.Identity = IdentityCode::Pointer;
  if (right.HeldPointer) rs.Identity = IdentityCode::Pointer;
  if (!left.Symbol && left.Pointee != TypeCode::None) ls.Identity = IdentityCode::Pointer;
  if (!right.Symbol && right.Pointee != TypeCode::None) rs.Identity = IdentityCode::Pointer;
  // Only an unsigned int makes the operation unsigned: a char of either kind
  // is promoted to int first.
  const bool uns =
      ls.isUnsignedInt() || rs.isUnsignedInt() || left.UnsignedValue || right.UnsignedValue;
  // Addresses compare without sign.
  const bool unsCompare = uns || ls.isPointer() || rs.isPointer();
  const std::string& t = op.Text;
  const bool rightNumber = right.Kind == ElementKind::Number;
  const bool leftNumber = left.Kind == ElementKind::Number;
  // The left value into HL, the constant's load already deleted. A trailing
  // "EX DE,HL" is undone only when this operator's operand load wrote it: one
  // written before (the remainder's, as in x % 10 * 3) is part of the value.
  const auto leftIntoHL = [&]() {
    if (!left.isHL()) {
      EmitInstruction("EX DE,HL", "");
    } else if (LastInstructionLine() >= OperatorStartLine &&
               CleanLine(LastInstructionLine()) == "EX DE,HL") {
      DeleteLine(LastInstructionLine());
    }
  };
  const auto scaleIndex = [&](int s) {
    if (s == 1 || HasFastMultiply(static_cast<unsigned>(s))) {
      FastMultiply(s);
    } else {
      EmitInstruction("PUSH DE", "");
      EmitInstruction("LD DE," + std::to_string(s), "");
      EmitCall("CCMULT");
      EmitInstruction("POP DE", "");
    }
  };
  if (t == "+") {
    if (rightNumber) {
      int v = numberValue(right.Text);
      if (ls.isPointer()) {
        v = wrappedConstant(static_cast<long long>(v) * sizeOf(left));
        PatchConstant(LastInstructionLine(), v);
      }
      if (v >= 0 && v < 5) {
        DeleteLine(LastInstructionLine());
        leftIntoHL();
        for (int i = 0; i < v; ++i) EmitInstruction("INC HL", "");
      } else {
        EmitInstruction("ADD HL,DE", "");
      }
    } else if (ls.isPointer() && !rs.isPointer()) {
      if (left.isHL() && left.Deref == kDerefNone) EmitInstruction("EX DE,HL", "");
      scaleIndex(sizeOf(left));
      EmitInstruction("ADD HL,DE", "");
    } else {
      EmitInstruction("ADD HL,DE", "");
    }
  } else if (t == "-") {
    if (rightNumber) {
      int v = numberValue(right.Text);
      if (ls.isPointer()) v = wrappedConstant(static_cast<long long>(v) * sizeOf(left));
      if (v >= 0 && v < 5) {
        DeleteLine(LastInstructionLine());
        leftIntoHL();
        for (int i = 0; i < v; ++i) EmitInstruction("DEC HL", "");
      } else {
        PatchConstant(LastInstructionLine(), wrappedConstant(-static_cast<long long>(v)));
        EmitInstruction("ADD HL,DE", "");
      }
    } else if (leftNumber) {
      if (rs.isPointer())
        PatchConstant(
            LastInstructionLine() - 1,
            wrappedConstant(static_cast<long long>(numberValue(left.Text)) * sizeOf(right)));
      EmitCall("CCSUB");
    } else if (ls.isPointer() && !rs.isPointer()) {
      scaleIndex(sizeOf(left));
      EmitCall("CCSUB");
    } else if (rs.isPointer() && !ls.isPointer()) {
      const int s = sizeOf(right);
      if (s == 1 || HasFastMultiply(static_cast<unsigned>(s))) {
        EmitInstruction("EX DE,HL", "");
        FastMultiply(s);
        EmitInstruction("EX DE,HL", "");
      } else {
        EmitInstruction("PUSH HL", "");
        EmitInstruction("LD HL," + std::to_string(s), "");
        EmitCall("CCMULT");
        EmitInstruction("EX DE,HL", "");
        EmitInstruction("POP HL", "");
      }
      EmitCall("CCSUB");
    } else {
      EmitCall("CCSUB");
      const int s = sizeOf(left);
      if (ls.isPointer() && rs.isPointer() && s > 1) {
        EmitInstruction("EX DE,HL", "");
        EmitInstruction("LD HL," + std::to_string(s), "");
        EmitCall("CCDIV");
      }
    }
  } else if (t == "*") {
    const int v = rightNumber ? numberValue(right.Text) : 0;
    if (rightNumber && (v == 1 || (v > 0 && HasFastMultiply(static_cast<unsigned>(v))))) {
      DeleteLine(LastInstructionLine());
      leftIntoHL();
      FastMultiply(v);
    } else {
      EmitCall("CCMULT");
    }
  } else if (t == "/" || t == "%") {
    bool mod = t == "%";
    const std::string divide = uns ? "CCUDIV" : "CCDIV";
    const int power = rightNumber ? PowerOfTwoIndex(numberValue(right.Text)) : -1;
    if (!rightNumber) {
      EmitCall(divide);
    } else if (numberValue(right.Text) == 1 && !mod) {
      DeleteLine(LastInstructionLine());
      if (left.isHL())
        DeleteLine(LastInstructionLine());
      else
        EmitInstruction("EX DE,HL", "");
    } else if (power >= 0 && uns) {
      // A signed quotient truncates toward zero, as the constant folding and
      // the runtime division do; a shift would round negative ones down, so
      // only unsigned operands take the shortcut.
      base::StringList& s = *CurrentSection;
      if (!s.empty() && s[s.count() - 1].empty()) {
        std::string clean = CleanLine(LastInstructionLine());
        for (char& c : clean) c = ToUpper(c);
        if (clean.find("LD HL,") != std::string::npos) DeleteLine(LastInstructionLine());
      }
      if (mod) {
        EmitMaskModulo(PowersOfTwo[power]);
        mod = false;
      } else {
        EmitShiftDivide(power);
      }
    } else {
      EmitCall(divide);
    }
    if (mod) EmitInstruction("EX DE,HL", "");
  } else if (t == "<<") {
    EmitCall("CCASL");
  } else if (t == ">>") {
    // An unsigned char is promoted to int: "~" or "-" of one is negative.
    EmitCall(ls.isUnsignedInt() || left.UnsignedValue ? "CLOGSR" : "CCASR");
  } else if (t == "&") {
    EmitCall("CCAND");
  } else if (t == "^") {
    EmitCall("CCXOR");
  } else if (t == "|") {
    EmitCall("CCOR");
  } else if (t == "&&") {
    EmitCall("CCLAND");
  } else if (t == "||") {
    EmitCall("CCLOR");
  } else if (t == "<") {
    EmitCall(unsCompare ? "CCULT" : "CCLT");
  } else if (t == ">") {
    EmitCall(unsCompare ? "CCUGT" : "CCGT");
  } else if (t == "<=") {
    EmitCall(unsCompare ? "CCULE" : "CCLE");
  } else if (t == ">=") {
    EmitCall(unsCompare ? "CCUGE" : "CCGE");
  } else if (t == "==") {
    EmitCall("CCEQ");
  } else if (t == "!=") {
    EmitCall("CCNE");
  }
  // A pointer plus or minus an integer is a pointer of the same kind; every
  // other result, a difference of two pointers included, is an integer.
  const ExprElement* pointer = nullptr;
  if (ls.isPointer() && !rs.isPointer() && (t == "+" || t == "-"))
    pointer = &left;
  else if (rs.isPointer() && !ls.isPointer() && t == "+")
    pointer = &right;
  PushResult(pointer ? pointer->Symbol : 0, kDerefNone, op.AssignTarget);
  if (pointer) {
    ExprStack.Top().AddressOf = pointer->AddressOf;
    ExprStack.Top().Pointee = pointer->Pointee;
    // Moved along, a held pointer still points to what its symbol's pointers do.
    if (pointer->HeldPointer) {
      ExprStack.Top().Element = true;
      ExprStack.Top().HeldPointer = true;
    }
  } else if (t != "&&" && t != "||" && t != "<" && t != ">" && t != "<=" && t != ">=" &&
             t != "==" && t != "!=") {
    // Unsigned int when an operand is one (the shifts: the left operand);
    // an unsigned char is promoted to int.
    ExprStack.Top().UnsignedValue =
        IsUnsignedIntValue(left) || (t != "<<" && t != ">>" && IsUnsignedIntValue(right));
  }
}

bool CCompF::IsUnsignedIntValue(const ExprElement& e) const {
  const FSYMBOL& s = Sym(e.Symbol);
  return e.UnsignedValue || (s.Unsigned && !s.isChar() && (e.Element || !s.isPointer()));
}

}  // namespace ccomp
