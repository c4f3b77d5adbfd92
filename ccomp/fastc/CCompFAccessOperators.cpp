// Fast C subscripts and member access: "[]", "." and "->".
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

int CCompF::FindStackMember(const std::string& name) {
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const FSYMBOL& s = Sym(ExprStack.At(i).Symbol);
    if (s.Type == TypeCode::Struct && s.Tag)
      if (const int m = FindMember(s.Tag, name)) return m;
  }
  return 0;
}

int CCompF::FindMemberOwner(int member) {
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const FSYMBOL& s = Sym(ExprStack.At(i).Symbol);
    if (s.Type != TypeCode::Struct || !s.Tag) continue;
    const FSYMBOL& tag = Sym(s.Tag);
    if (member >= tag.FirstMember && member < tag.EndMember) return i;
  }
  return -1;
}

namespace {

// The pending fetch of an element of the given size and signedness.
ElementDeref elementDeref(int size, bool isUnsigned) {
  if (size == 1) return isUnsigned ? kDerefUnsignedChar : kDerefSignedChar;
  return size == 2 ? kDerefWord : kDerefOther;
}

// The pending fetch of a member: arrays and structs are their address.
ElementDeref memberDeref(const FSYMBOL& m) {
  if (m.isArray()) return kDerefOther;
  if (m.isPointer()) return kDerefWord;
  if (m.isChar()) return m.Unsigned ? kDerefUnsignedChar : kDerefSignedChar;
  if (m.Type == TypeCode::Int) return kDerefWord;
  return kDerefOther;
}

}  // namespace

bool CCompF::GenerateAccess(ExprElement& left, ExprElement& right, const ExprElement& op) {
  const std::string& t = op.Text;
  if (t != "]" && t != "." && t != "->") return false;
  const ExprElement* next =
      PostfixPos + 1 < Postfix.Count() ? &Postfix.At(PostfixPos + 1) : nullptr;
  bool keep =
      left.AssignTarget ||
      (next && ((next->Text == "&" && next->Unary) || next->Text == "++" || next->Text == "--"));
  ElementDeref deref = kDerefNone;
  int symbol = 0;
  bool element = false;
  if (t == "]") {
    const bool member = left.Kind == ElementKind::Member;
    if (left.Kind != ElementKind::Identifier && !member) {
      SyntaxError();
      return true;
    }
    int s = left.Symbol;
    if (member) {
      s = FindStackMember(left.Text);
      if (!s) {
        ErrorCp(base::text::msg("a következő struktúra elem nem található: ") + left.Text);
        return true;
      }
    }
    if (!s) {
      SyntaxError();
      return true;
    }
    if (!Sym(s).isArray() && !Sym(s).isPointer()) {
      ErrorCp(base::text::msg("a következő változó nem tömb és nem pointer: ") + left.Text);
      return true;
    }
    if (Sym(s).isPointer()) {
      const int owner = FindMemberOwner(s);
      if (owner >= 0) ExprStack.At(owner).LoadPointer = true;
    }
    const int size = ElementSize(s);
    bool constantIndex = false;
    int off = 0;
    if (right.Kind == ElementKind::Number) {
      off = wrappedConstant(static_cast<long long>(numberValue(right.Text)) * size);
      if (off >= -3 && off <= 3 && !member)
        constantIndex = true;
      else
        EmitInstruction("LD HL," + std::to_string(off), "");
    } else if (right.Kind == ElementKind::Identifier && right.Symbol) {
      const FSYMBOL& is = Sym(right.Symbol);
      const std::string label = OperandLabel(right);
      if (is.isArray() || (is.Identity == IdentityCode::Variable && is.Type == TypeCode::Struct)) {
        EmitInstruction("LD HL," + label, "");
      } else if (!is.isPointer() && is.isChar()) {
        LoadCharCell(label, is.Unsigned != 0, false);
      } else {
        EmitInstruction("LD HL,(" + label + ")", "");
      }
      ScaleHL(size, false);
    } else if (right.isHL() || right.isPushed()) {
      if (right.isPushed()) EmitInstruction("POP HL", "");
      fetchIntoHL(right.Deref);
      ScaleHL(size, false);
    } else {
      SyntaxError();
      return true;
    }
    symbol = s;
    element = true;
    if (member) {
      // Only the element's offset so far: the member access adds the
      // member's address and fetches.
      PushResult(s, elementDeref(size, Sym(s).Unsigned != 0), op.AssignTarget);
      ExprStack.Top().Element = true;
      return true;
    }
    if (Sym(s).isPointer())
      EmitInstruction("LD DE,(" + OperandLabel(left) + ")", "");
    else
      EmitInstruction("LD DE," + OperandLabel(left), "");
    if (constantIndex) {
      RetargetLoad(LastInstructionLine(), "DE", "HL");
      AddToHL(off);
    } else {
      EmitInstruction("ADD HL,DE", "");
    }
    if (next && next->Kind == ElementKind::Member) keep = true;
    deref = elementDeref(size, Sym(s).Unsigned != 0);
  } else {
    // Member access: the right operand is the member name, or the offset of
    // an element of a member array or pointer (left by the subscript).
    const bool indexed = right.isHL();
    int member = 0;
    if (left.isPushed()) {
      const int base = left.Symbol;
      if (!base) {
        Error("Hibás tömb elem");
        return true;
      }
      member = indexed ? right.Symbol : FindMember(Sym(base).Tag, right.Text);
      if (indexed && !member) {
        Error("Hibás tömb elem");
        return true;
      }
      // The element's offset waits on the stack while the member's address
      // is formed (AddToHL may use DE).
      EmitInstruction(indexed ? "EX (SP),HL" : "POP HL", "");
      if (t == "->" && left.Deref != kDerefNone) EmitCall("CC_HL_FROM_ADDR_HL");
      AddToHL(Sym(member).Value);
      if (left.LoadPointer && Sym(member).isPointer()) EmitCall("CC_HL_FROM_ADDR_HL");
      if (indexed) {
        EmitInstruction("POP DE", "");
        EmitInstruction("ADD HL,DE", "");
      }
    } else if (left.isHL()) {
      if (!left.Symbol || right.Kind != ElementKind::Member) {
        SyntaxError();
        return true;
      }
      member = FindMember(Sym(left.Symbol).Tag, right.Text);
      if (!member) {
        ErrorCp(base::text::msg("hibás struktúra tag: ") + right.Text);
        return true;
      }
      // A pending word fetch means HL holds the address of the pointer.
      if (t == "->" && left.Deref == kDerefWord) EmitCall("CC_HL_FROM_ADDR_HL");
      AddToHL(Sym(member).Value);
    } else {
      const FSYMBOL& s = Sym(left.Symbol);
      if (t == "->" && !s.isPointer()) {
        Error("hibás operátor a kifejezésben: '->'");
        return true;
      }
      if (t == "." && s.isPointer()) {
        Error("hibás operátor a kifejezésben: '.'");
        return true;
      }
      member = indexed ? right.Symbol : FindMember(s.Tag, right.Text);
      if (!member) {
        ErrorCp(base::text::msg("hibás struktúra tag: ") + right.Text);
        return true;
      }
      if (indexed) EmitInstruction("PUSH HL", "");
      const std::string label = SymbolLabel(s.Name);
      if (s.isPointer())
        EmitInstruction("LD HL,(" + label + ")", "");
      else
        EmitInstruction("LD HL," + label, "");
      AddToHL(Sym(member).Value);
      if (left.LoadPointer && Sym(member).isPointer()) EmitCall("CC_HL_FROM_ADDR_HL");
      if (indexed) {
        EmitInstruction("POP DE", "");
        EmitInstruction("ADD HL,DE", "");
      }
    }
    symbol = member;
    if (indexed) {
      deref = right.Deref;
      element = true;
    } else {
      const FSYMBOL& m = Sym(member);
      if (m.isArray() || (m.Identity == IdentityCode::Variable && m.Type == TypeCode::Struct))
        keep = true;
      if (next && next->Kind == ElementKind::Member) keep = true;
      deref = memberDeref(m);
    }
  }
  if (!keep) {
    fetchIntoHL(deref);
    deref = kDerefNone;
  }
  PushResult(symbol, deref, op.AssignTarget);
  ExprStack.Top().Element = element;
  return true;
}

}  // namespace ccomp
