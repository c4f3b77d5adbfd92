// Fast C subscripts and member access: "[]", "." and "->".
#include <optional>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

// A struct, a pointer to one, or an array of (or a pointer to) pointers to one: its members
// are found by its tag.
bool reachesStruct(const FSYMBOL& s) {
  return s.Tag && (s.Type == TypeCode::Struct || s.InnerPointee == TypeCode::Struct ||
                   s.InnerPointee == TypeCode::Union);
}

}  // namespace

int CCompF::FindStackMember(const std::string& name) {
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const FSYMBOL& s = Sym(ExprStack.At(i).Symbol);
    if (reachesStruct(s))
      if (const int m = FindMember(s.Tag, name)) return m;
  }
  return 0;
}

int CCompF::FindMemberOwner(int member) {
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const FSYMBOL& s = Sym(ExprStack.At(i).Symbol);
    if (!reachesStruct(s)) continue;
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

void CCompF::GenerateComputedSubscript(ExprElement& left, ExprElement& right, const ExprElement& op,
                                       bool keep) {
  // The pointer is a computed value: a call's result, a "?:", an address
  // taken with "&" or an element that is itself a pointer. What it points to
  // comes from the call, from the symbol it was reached through, or from the
  // type the pointers of a pointer to pointers point to.
  const FSYMBOL& s = Sym(left.Symbol);
  TypeCode pointee = TypeCode::None;
  int size = 0;
  if (!left.Symbol) {
    pointee = left.Pointee;
  } else if (left.Element || (s.InnerPointee != TypeCode::None && !left.AddressOf)) {
    if (left.Element) pointee = s.InnerPointee;
    if (!left.Element && (s.isPointer() || s.isArray())) size = 2;
  } else if (s.isPointer() || s.isArray() || left.AddressOf) {
    size = ElementSize(left.Symbol);
  }
  const int tag = left.Symbol ? Sym(left.Symbol).Tag : left.PointeeTag;
  const bool structPointee = pointee == TypeCode::Struct || pointee == TypeCode::Union;
  if (pointee != TypeCode::None) size = PointeeSize(pointee, tag);
  if (!size) {
    SyntaxError();
    return;
  }
  const bool isUnsigned =
      pointee != TypeCode::None ? pointee == TypeCode::UnsignedChar : size == 1 && s.Unsigned != 0;
  // A struct element is its address.
  ElementDeref deref =
      structPointee ? kDerefOther
      : pointee != TypeCode::None || left.Element
          ? (size == 1 ? (isUnsigned ? kDerefUnsignedChar : kDerefSignedChar) : kDerefWord)
          : elementDeref(size, isUnsigned);
  AddComputedIndex(left, right, op, size);
  // The walk over an assignment's target marks the subscript, not the
  // pointer in front of it, which is a value.
  if (!keep && !op.AssignTarget) {
    fetchIntoHL(deref);
    deref = kDerefNone;
  }
  PushResult(left.Symbol, deref, op.AssignTarget);
  ExprStack.Top().Element = true;
  ExprStack.Top().UnsignedValue = !left.Symbol && pointee == TypeCode::UnsignedInt;
  if (!left.Symbol) ExprStack.Top().Pointee = TypeCode::None;
  // A struct element of a returned pointer: its members are found by the tag.
  if (!left.Symbol && structPointee) ExprStack.Top().PointeeTag = tag;
}

void CCompF::AddComputedIndex(ExprElement& left, ExprElement& right, const ExprElement& op,
                              int size) {
  if (left.isHL()) {
    fetchIntoHL(left.Deref);
    if (right.Kind == ElementKind::Number) {
      AddToHL(wrappedConstant(static_cast<long long>(numberValue(right.Text)) * size));
    } else {
      EmitInstruction("PUSH HL", "");
      left.Text = ExprElement::kPushed;
      left.Deref = kDerefNone;
    }
  }
  if (left.isPushed()) {
    // The index into HL, scaled; then the pointer from the stack.
    if (right.Kind == ElementKind::Number) {
      EmitInstruction("LD HL," + std::to_string(wrappedConstant(
                                     static_cast<long long>(numberValue(right.Text)) * size)),
                      "");
    } else {
      LoadOperand(right, op, false, false);
      if (right.isHL()) fetchIntoHL(right.Deref);
      ScaleHL(size, false);
    }
    if (left.Deref != kDerefNone) {
      EmitInstruction("EX (SP),HL", "");
      fetchIntoHL(left.Deref);
      EmitInstruction("POP DE", "");
    } else {
      EmitInstruction("POP DE", "");
    }
    EmitInstruction("ADD HL,DE", "");
  }
}

bool CCompF::GenerateAccess(ExprElement& left, ExprElement& right, const ExprElement& op) {
  if (op.OpKind() != OperatorKind::Access) return false;
  const ExprElement* next =
      PostfixPos + 1 < Postfix.Count() ? &Postfix.At(PostfixPos + 1) : nullptr;
  // The address is kept for an assignment, "&" and "++" or "--".
  const bool keep =
      left.AssignTarget ||
      (next && (next->Op == FOp::AddressOf || next->OpKind() == OperatorKind::Increment));
  if (op.Op == FOp::Subscript)
    GenerateSubscript(left, right, op, keep, next);
  else
    GenerateMemberAccess(left, right, op, keep, next);
  return true;
}

void CCompF::PushAccessResult(int symbol, ElementDeref deref, bool element, bool keep,
                              const ExprElement& op) {
  if (!keep) {
    fetchIntoHL(deref);
    deref = kDerefNone;
  }
  PushResult(symbol, deref, op.AssignTarget);
  ExprStack.Top().Element = element;
  ExprStack.Top().HeldPointer = element && Sym(symbol).InnerPointee != TypeCode::None;
}

void CCompF::GenerateSubscript(ExprElement& left, ExprElement& right, const ExprElement& op,
                               bool keep, const ExprElement* next) {
  if (left.Kind == ElementKind::String) {
    // A string literal is the address of its chars: the index in HL, the
    // literal's address added.
    LoadOperand(right, op, false, false);
    if (right.isHL()) fetchIntoHL(right.Deref);
    LoadOperand(left, op, true, false);
    EmitInstruction("ADD HL,DE", "");
    left.Text = ExprElement::kInHL;
    left.Kind = ElementKind::Computed;
    left.Pointee = TypeCode::Char;
    left.Deref = kDerefNone;
    ExprElement zero("0", ExprElement::kNoSeq, ElementKind::Number, 0, 0, false);
    GenerateComputedSubscript(left, zero, op, keep);
  } else if (left.isHL() || left.isPushed()) {
    GenerateComputedSubscript(left, right, op, keep);
  } else {
    GenerateNamedSubscript(left, right, op, keep, next);
  }
}

int CCompF::SubscriptedSymbol(const ExprElement& left) {
  const bool member = left.Kind == ElementKind::Member;
  if (left.Kind != ElementKind::Identifier && !member) {
    SyntaxError();
    return 0;
  }
  int s = left.Symbol;
  if (member) {
    s = FindStackMember(left.Text);
    if (!s) {
      ErrorCp(base::text::msg("a következő struktúra elem nem található: ") + left.Text);
      return 0;
    }
  }
  if (!s) {
    OperandError(left);
    return 0;
  }
  if (!Sym(s).isArray() && !Sym(s).isPointer()) {
    ErrorCp(base::text::msg("a következő változó nem tömb és nem pointer: ") + left.Text);
    return 0;
  }
  return s;
}

bool CCompF::LoadSubscriptIndex(ExprElement& right, int size, bool member,
                                std::optional<int>& smallOffset) {
  smallOffset.reset();
  if (right.Kind == ElementKind::Number) {
    const int off = wrappedConstant(static_cast<long long>(numberValue(right.Text)) * size);
    // A small offset of a named array is added to its address in HL.
    if (off >= -3 && off <= 3 && !member)
      smallOffset = off;
    else
      EmitInstruction("LD HL," + std::to_string(off), "");
  } else if (right.Kind == ElementKind::Identifier) {
    // A name nothing has declared yet is read as an int cell, as in any other operand: the
    // compile tells it when nothing defines it.
    const FSYMBOL& is = Sym(right.Symbol);
    const std::string label = OperandLabel(right);
    if (!right.Symbol) {
      EmitInstruction("LD HL,(" + label + ")", "");
    } else if (is.isArray() ||
               (is.Identity == IdentityCode::Variable && is.Type == TypeCode::Struct)) {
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
    return false;
  }
  return true;
}

void CCompF::GenerateNamedSubscript(ExprElement& left, ExprElement& right, const ExprElement& op,
                                    bool keep, const ExprElement* next) {
  const int s = SubscriptedSymbol(left);
  if (!s) return;
  if (Sym(s).isPointer()) {
    const int owner = FindMemberOwner(s);
    if (owner >= 0) ExprStack.At(owner).LoadPointer = true;
  }
  const int size = ElementSize(s);
  const bool member = left.Kind == ElementKind::Member;
  std::optional<int> smallOffset;
  if (!LoadSubscriptIndex(right, size, member, smallOffset)) return;
  const ElementDeref deref = elementDeref(size, Sym(s).Unsigned != 0);
  if (member) {
    // Only the element's offset so far: the member access adds the
    // member's address and fetches.
    PushResult(s, deref, op.AssignTarget);
    ExprStack.Top().Element = true;
    return;
  }
  if (Sym(s).isPointer())
    EmitInstruction("LD DE,(" + OperandLabel(left) + ")", "");
  else
    EmitInstruction("LD DE," + OperandLabel(left), "");
  if (smallOffset) {
    RetargetLoad(LastInstructionLine(), "DE", "HL");
    AddToHL(*smallOffset);
  } else {
    EmitInstruction("ADD HL,DE", "");
  }
  if (next && next->Kind == ElementKind::Member) keep = true;
  PushAccessResult(s, deref, true, keep, op);
}

void CCompF::GenerateMemberAccess(ExprElement& left, ExprElement& right, const ExprElement& op,
                                  bool keep, const ExprElement* next) {
  // The right operand is the member name, or the offset of an element of a
  // member array or pointer (left by the subscript).
  const bool indexed = right.isHL();
  const bool arrow = op.Op == FOp::Arrow;
  std::optional<int> found;
  if (left.isPushed()) {
    found = MemberOfPushed(left, right, arrow, indexed);
  } else if (left.isHL() && !left.Symbol && left.PointeeTag && arrow != left.Element) {
    found = MemberOfReturnedPointer(left, right);
  } else if (left.isHL()) {
    found = MemberOfComputed(left, right, arrow);
  } else {
    found = MemberOfNamed(left, right, arrow, indexed);
  }
  if (!found) return;
  const int member = *found;
  // A call or a conditional in parentheses is a value even in a target: the
  // walk marked the access, not the pointer.
  if (left.isHL()) keep = keep || op.AssignTarget;
  if (indexed) {
    PushAccessResult(member, right.Deref, true, keep, op);
    return;
  }
  const FSYMBOL& m = Sym(member);
  if (m.isArray() || (m.Identity == IdentityCode::Variable && m.Type == TypeCode::Struct))
    keep = true;
  if (next && next->Kind == ElementKind::Member) keep = true;
  PushAccessResult(member, memberDeref(m), false, keep, op);
}

void CCompF::AddMemberOffset(const ExprElement& left, int member, bool indexed) {
  AddToHL(Sym(member).Value);
  if (left.LoadPointer && Sym(member).isPointer()) EmitCall("CC_HL_FROM_ADDR_HL");
  if (indexed) {
    EmitInstruction("POP DE", "");
    EmitInstruction("ADD HL,DE", "");
  }
}

std::optional<int> CCompF::MemberOfPushed(const ExprElement& left, const ExprElement& right,
                                          bool arrow, bool indexed) {
  const int base = left.Symbol;
  if (!base) {
    Error("Hibás tömb elem");
    return std::nullopt;
  }
  const int member = indexed ? right.Symbol : FindMember(Sym(base).Tag, right.Text);
  if (indexed && !member) {
    Error("Hibás tömb elem");
    return std::nullopt;
  }
  // The element's offset waits on the stack while the member's address
  // is formed (AddToHL may use DE).
  EmitInstruction(indexed ? "EX (SP),HL" : "POP HL", "");
  if (arrow && left.Deref != kDerefNone) EmitCall("CC_HL_FROM_ADDR_HL");
  AddMemberOffset(left, member, indexed);
  return member;
}

std::optional<int> CCompF::MemberOfReturnedPointer(const ExprElement& left,
                                                   const ExprElement& right) {
  // The struct pointer a call returned is in HL, or the address of the
  // struct it is subscripted to.
  const int member =
      right.Kind == ElementKind::Member ? FindMember(left.PointeeTag, right.Text) : 0;
  if (!member) {
    ErrorCp(base::text::msg("hibás struktúra tag: ") + right.Text);
    return std::nullopt;
  }
  AddToHL(Sym(member).Value);
  return member;
}

std::optional<int> CCompF::MemberOfComputed(const ExprElement& left, const ExprElement& right,
                                            bool arrow) {
  if (!left.Symbol || right.Kind != ElementKind::Member) {
    SyntaxError();
    return std::nullopt;
  }
  const int member = FindMember(Sym(left.Symbol).Tag, right.Text);
  if (!member) {
    ErrorCp(base::text::msg("hibás struktúra tag: ") + right.Text);
    return std::nullopt;
  }
  // A pending word fetch means HL holds the address of the pointer.
  if (arrow && left.Deref == kDerefWord) EmitCall("CC_HL_FROM_ADDR_HL");
  AddToHL(Sym(member).Value);
  return member;
}

std::optional<int> CCompF::MemberOfNamed(const ExprElement& left, const ExprElement& right,
                                         bool arrow, bool indexed) {
  const FSYMBOL& s = Sym(left.Symbol);
  if (arrow && !s.isPointer()) {
    Error("hibás operátor a kifejezésben: '->'");
    return std::nullopt;
  }
  if (!arrow && s.isPointer()) {
    Error("hibás operátor a kifejezésben: '.'");
    return std::nullopt;
  }
  const int member = indexed ? right.Symbol : FindMember(s.Tag, right.Text);
  if (!member) {
    ErrorCp(base::text::msg("hibás struktúra tag: ") + right.Text);
    return std::nullopt;
  }
  if (indexed) EmitInstruction("PUSH HL", "");
  const std::string label = SymbolLabel(s.Name);
  if (s.isPointer())
    EmitInstruction("LD HL,(" + label + ")", "");
  else
    EmitInstruction("LD HL," + label, "");
  AddMemberOffset(left, member, indexed);
  return member;
}

}  // namespace ccomp
