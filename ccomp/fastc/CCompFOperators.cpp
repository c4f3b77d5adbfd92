// Fast C subscripts and member access, assignments and compound
// assignments, the unary operators and the conditional operator.
#include <cstdlib>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

// Decimal only: reading stops at the first character that is not a digit, and a text without
// leading digits gives 0. Callers that multiply the result by an element size widen it to long
// long first, so the product cannot overflow an int.
int toInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// Needed because a subscript on a member runs before the member access does: in s.a[i] the struct
// is still waiting on the stack when "]" is handled. The search goes from the top down, so the
// innermost waiting struct that has the member wins. 0 means not found.
int CCompF::FindStackMember(const std::string& name) {
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const FSYMBOL& s = Sym(ExprStack.At(i).Symbol);
    if (s.Type == TypeCode::Struct && s.Tag)
      if (const int m = FindMember(s.Tag, name)) return m;
  }
  return 0;
}

// The members of a tag have consecutive symbol numbers in a half-open range: with FirstMember 40
// and EndMember 43, members 40 to 42 belong to it. The result is a stack position, where 0 is
// valid, so failure is -1 here and not 0.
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
int elementDeref(int size, bool isUnsigned) {
  if (size == 1) return isUnsigned ? kDerefUnsignedChar : kDerefSignedChar;
  return size == 2 ? kDerefWord : kDerefOther;
}

// The pending fetch of a member: arrays and structs are their address.
int memberDeref(const FSYMBOL& m) {
  // The order of the tests matters. A char array must be caught before the char test, or its first
  // byte would be fetched in place of its address, and a char pointer must be caught as a pointer,
  // or half of it would be lost.
  if (m.isArray()) return kDerefOther;
  if (m.isPointer()) return kDerefWord;
  if (m.isChar()) return m.Unsigned ? kDerefUnsignedChar : kDerefSignedChar;
  if (m.Type == TypeCode::Int) return kDerefWord;
  return kDerefOther;
}

}  // namespace

// Handles "]", "." and "->" and pushes one element for the result: either the fetched value, or an
// address in HL whose Deref tells the consumer what is still to be fetched. False means the
// operator is none of these three; after a reported error the method still returns true, with
// nothing pushed.
bool CCompF::GenerateAccess(ExprElement& left, ExprElement& right, const ExprElement& op) {
  const std::string& t = op.Text;
  if (t != "]" && t != "." && t != "->") return false;
  const ExprElement* next =
      PostfixPos + 1 < Postfix.Count() ? &Postfix.At(PostfixPos + 1) : nullptr;
  // The address has to survive when the result is stored to, has its address taken, or is stepped,
  // as in s.n++: once the value is fetched over it, there is nowhere left to write. Unary is
  // checked because a binary "&" wants the value.
  bool keep =
      left.AssignTarget ||
      (next && ((next->Text == "&" && next->Unary) || next->Text == "++" || next->Text == "--"));
  int deref = kDerefNone;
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
    // For s.p[3] the base is the pointer stored in the member, not the member's own address. The
    // struct's stack element is marked here, and the "." or "->" that follows reads the mark and
    // loads the pointer before adding the offset.
    if (Sym(s).isPointer()) {
      const int owner = FindMemberOwner(s);
      if (owner >= 0) ExprStack.At(owner).LoadPointer = true;
    }
    const int size = ElementSize(s);
    bool constantIndex = false;
    int off = 0;
    if (right.Kind == ElementKind::Number) {
      // The index becomes a byte offset at compile time: index 5 with 2-byte elements gives 10. An
      // offset from -3 to 3 emits no load and is added to the base further down. A member's offset
      // is loaded even then, because the member access expects it in HL.
      off = wrappedConstant(static_cast<long long>(toInt(right.Text)) * size);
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
        EmitInstruction("LD A,(" + label + ")", "");
        if (is.Unsigned) {
          EmitInstruction("LD L,A",
                          base::text::msg("UFetch  (előjel nélküli byte 16 bitre bővítés)"));
          EmitInstruction("LD H,0", "");
        } else {
          EmitCall("CC_SFETCH_HL");
        }
      } else {
        EmitInstruction("LD HL,(" + label + ")", "");
      }
      ScaleHL(size, false);
    } else if (right.isHL() || right.isPushed()) {
      if (right.isPushed()) EmitInstruction("POP HL", "");
      fetchIntoHL(right.Deref, false);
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
      ExprElement r("#HL#", 1000, ElementKind::Computed, 0, 0, false);
      // The symbol travels with the offset, so the member access takes the member from here and
      // does no second lookup by name. It also takes over Deref, which describes the element and
      // not the whole array.
      r.Symbol = s;
      r.Deref = elementDeref(size, Sym(s).Unsigned != 0);
      r.AssignTarget = op.AssignTarget;
      r.Element = true;
      ExprStack.Push(r);
      return true;
    }
    if (Sym(s).isPointer())
      EmitInstruction("LD DE,(" + OperandLabel(left) + ")", "");
    else
      EmitInstruction("LD DE," + OperandLabel(left), "");
    if (constantIndex) {
      // With a small constant index nothing was loaded into HL, so an ADD would use a stale
      // register. The base load just emitted is redirected from DE to HL instead. This must
      // directly follow that load, since it works on the last instruction line.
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
      // With a fetch still pending, HL holds the address where the pointer lies, so "->" has to
      // load the pointer before the member's offset means anything.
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
      // Loading the struct's address overwrites HL, so the element's offset waits on the machine
      // stack. For s.a[2] with 2-byte elements: LD HL,4, PUSH HL, LD HL with the address of s, add
      // the member's offset, POP DE, ADD HL,DE.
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
  // Clearing deref after the fetch tells the consumer that HL now holds a value; otherwise it
  // would fetch again, using that value as an address.
  if (!keep) {
    fetchIntoHL(deref, false);
    deref = kDerefNone;
  }
  ExprElement r("#HL#", 1000, ElementKind::Computed, 0, 0, false);
  r.Symbol = symbol;
  r.Deref = deref;
  r.AssignTarget = op.AssignTarget;
  r.Element = element;
  ExprStack.Push(r);
  return true;
}

// Finds which later element uses the value being generated, without generating anything. In *p = a
// + b, seen from the "*", height goes 1, 2 (a), 3 (b), 2 (after "+"), and "=" takes two, which
// reaches down to this result. Null means that nothing takes it.
const ExprElement* CCompF::ResultConsumer() const {
  // Walk the rest of the postfix list counting the operands each element
  // takes and leaves; the first to take the bottom one takes this result.
  int height = 1;
  for (int k = PostfixPos + 1; k < Postfix.Count(); ++k) {
    const ExprElement& e = Postfix.At(k);
    int takes = 0, leaves = 1;
    if (e.Kind == ElementKind::Call) {
      // Each "," has already taken one argument and left nothing, so a call with arguments finds
      // just the last one still waiting.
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

// The whole text is compared. A test for a trailing "=" would also accept "==", "!=", "<=" and
// ">=".
bool CCompF::IsAssignmentOperator(const std::string& text) {
  static const char* const kOps[] = {
      "=", "+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", ">>=", "<<="};
  for (const char* o : kOps)
    if (text == o) return true;
  return false;
}

// GenerateCompoundStep later looks for this load by its exact text in order to patch or remove it,
// so the spelling here and there must stay the same.
void CCompF::storeRightIntoHL(ExprElement& right, const ExprElement& op) {
  if (right.Kind == ElementKind::Number)
    EmitInstruction("LD HL," + right.Text, "");
  else
    LoadOperand(right, op, false, false);
}

// The target may be a named variable, an address in HL or an address on the machine stack;
// GenerateCompoundStep gets these as modes 0, 1 and 2. No element is pushed for the result, which
// is why ResultConsumer counts an assignment as leaving nothing.
bool CCompF::GenerateAssignment(ExprElement& left, ExprElement& right, const ExprElement& op) {
  if (!IsAssignmentOperator(op.Text)) return false;
  const FSYMBOL& ls = Sym(left.Symbol);
  if (left.Kind == ElementKind::Identifier && left.Symbol && !ls.isArray() &&
      ls.Identity != IdentityCode::Function) {
    storeRightIntoHL(right, op);
    GenerateCompoundStep(left, right, 0, op);
    const std::string label = OperandLabel(left);
    if (ls.isChar() && !ls.isPointer()) {
      // Storing HL would also overwrite the byte behind the char, so just the low byte goes out:
      // 300 is 012C in hex and stores 2C, which is 44.
      EmitInstruction("LD A,L", "");
      EmitInstruction("LD (" + label + "),A", "");
    } else {
      EmitInstruction("LD (" + label + "),HL", "");
    }
    return true;
  }
  const bool byteTarget = left.Deref == kDerefSignedChar || left.Deref == kDerefUnsignedChar;
  if (left.isHL() && (byteTarget || left.Deref == kDerefWord)) {
    // The right operand is loaded into HL, so the target address moves to DE first. A compound
    // step needs DE for the old value and leaves the address on the stack instead; its return
    // value says which of the two places to store through.
    EmitInstruction("EX DE,HL", "");
    storeRightIntoHL(right, op);
    const bool pushed = GenerateCompoundStep(left, right, 1, op);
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
    // The return value is not needed: for "=" the address was never taken off the stack, and a
    // compound step puts it back.
    GenerateCompoundStep(left, right, 2, op);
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

// Expects the right operand in HL, brings the old value into DE and leaves the combined value in
// HL. True means the target address is on the machine stack and the caller must remove it; for "="
// and for a named variable it is false.
bool CCompF::GenerateCompoundStep(ExprElement& left, ExprElement& right, int mode,
                                  const ExprElement& op) {
  if (op.Text == "=") return false;
  char c = op.Text[0];
  const FSYMBOL& ls = Sym(left.Symbol);
  // An element reached through a pointer to unsigned chars (or an array of
  // them) is an unsigned char, promoted to int: the address's own
  // unsignedness does not count.
  const bool uns = IsUnsignedIntValue(left) || IsUnsignedIntValue(right);
  // Only a pointer variable itself moves in whole elements. In p[0] += 1 the symbol is also a
  // pointer, but the target is an element, so 1 is added unscaled.
  bool ptr = ls.isPointer() && !left.Element;
  if (mode == 0) {
    const std::string label = OperandLabel(left);
    if (ls.isChar() && !ls.isPointer()) {
      EmitInstruction("LD A,(" + label + ")", "");
      if (ls.Unsigned) {
        EmitInstruction("LD E,A",
                        base::text::msg("UFetch  (előjel nélküli byte 16 bitre bővítés)"));
        EmitInstruction("LD D,0", "");
      } else {
        EmitCall("CC_SFETCH_DE");
      }
    } else {
      EmitInstruction("LD DE,(" + label + ")", "");
    }
  } else {
    if (mode == 1) {
      EmitInstruction("PUSH DE", "");
    } else {
      // Popping and pushing again copies the address into DE and leaves it on the stack for the
      // final store.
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
  const bool result = mode != 0;
  const bool number = right.Kind == ElementKind::Number;
  const std::string load = "LD HL," + right.Text;
  if ((c == '+' || c == '-') && number) {
    int v = toInt(right.Text);
    // For p += 2 with 2-byte elements v becomes 4. Being above 3, it replaces the 2 in the load
    // already emitted, and ptr is cleared so that the variable-operand scaling below does not
    // double it again. A subtraction is turned into adding the negative number.
    if (ptr) v = wrappedConstant(static_cast<long long>(v) * ElementSize(left.Symbol));
    if (c == '-') v = wrappedConstant(-static_cast<long long>(v));
    if (v > 3 || v < -3) {
      c = '+';
      if (const int line = FindOperatorLine(load)) PatchConstant(line, v);
      ptr = false;
    } else {
      // A step from -3 to 3 needs no second register: the constant's load is dropped, the old
      // value moves to HL and the step is added there.
      RemoveOperatorLine(load);
      EmitInstruction("EX DE,HL", "");
      AddToHL(v);
      return result;
    }
  } else if (c == '*' && number && toInt(right.Text) > 0 &&
             HasFastMultiply(static_cast<unsigned>(toInt(right.Text)))) {
    RemoveOperatorLine(load);
    EmitInstruction("EX DE,HL", "");
    FastMultiply(toInt(right.Text));
    return result;
  } else if ((c == '/' || c == '%') && number) {
    const int v = toInt(right.Text);
    int power = -1;
    for (int i = 0; i < 14; ++i)
      if (PowersOfTwo[i] == v) power = i;
    // Signed quotients truncate toward zero: only unsigned ones are shifted.
    if (power >= 0 && c == '/' && uns) {
      RemoveOperatorLine(load);
      EmitInstruction("LD HL," + std::to_string(power + 1),
                      base::text::msg("FastDiv belépési pont.."));
      EmitCall("CLOGSR");
      return result;
    }
    if (power >= 0 && uns) {
      RemoveOperatorLine(load);
      // For an unsigned value the remainder by a power of two is its low bits: a divisor of 8
      // becomes a mask of 7.
      EmitInstruction("LD HL," + std::to_string(v - 1), base::text::msg("FastMod belépési pont.."));
      EmitCall("CCAND");
      return result;
    }
  }
  if (ptr && (c == '+' || c == '-')) {
    const int s = ElementSize(left.Symbol);
    if (s > 1) ScaleHL(s, true);
  }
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
      // The division leaves its remainder in DE, while the store that follows takes HL.
      EmitInstruction("EX DE,HL", "");
      break;
    case '<':
      EmitCall("CCASL");
      break;
    case '>':
      // The target alone decides between the two shifts, so an unsigned shift count does not turn
      // a signed shift into an unsigned one.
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

// Compares the spelling, so "++" before and after its operand share one branch and are told apart
// by priority. The unary "+" emits no code and passes its operand on unchanged.
void CCompF::GenerateUnary(ExprElement& operand, const ExprElement& op) {
  const std::string& t = op.Text;
  const FSYMBOL& s = Sym(operand.Symbol);
  if (t == "+") {
    ExprStack.Push(operand);
    return;
  }
  if (t == "~" || t == "-" || t == "!") {
    const int deref = operand.Deref;
    LoadOperand(operand, op, false, false);
    EmitCall(t == "~" ? "CCCOM" : t == "-" ? "CCNEG" : "CCLNEG");
    // "-" and "~" keep the operand's type; "!" gives an int.
    PushResult(t == "!" ? 0 : operand.Symbol, op.AssignTarget ? deref : kDerefNone,
               op.AssignTarget);
    // Marks the result as something other than the symbol's own variable, so that later steps do
    // not scale by the element size of a pointer symbol.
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
    // A pointer variable moves by the size of what it points to, so one to 2-byte elements steps
    // by 2; anything else steps by 1.
    int step = s.isPointer() && !operand.Element ? ElementSize(operand.Symbol) : 1;
    if (t == "--") step = -step;
    const bool postfix = op.Priority == 2;
    const int deref = operand.Deref;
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
      }
      // The old value is regained from the new one still in HL. This works across a byte's wrap
      // too: an unsigned char of 255 becomes 256 in HL, stores 0, and yields 255 again.
      if (postfix) AddToHL(-step);
    } else if (operand.Symbol && operand.Kind == ElementKind::Identifier) {
      LoadOperand(operand, op, false, false);
      // For a larger step, such as a pointer to a 10-byte struct, the old value is saved on the
      // stack and popped after the store instead of being computed back.
      const bool big = step > 3 || step < -3;
      if (postfix && big) EmitInstruction("PUSH HL", "");
      AddToHL(step);
      const std::string label = OperandLabel(operand);
      if (s.isChar() && !s.isPointer()) {
        EmitInstruction("LD A,L", "");
        EmitInstruction("LD (" + label + "),A", "");
      } else {
        EmitInstruction("LD (" + label + "),HL", "");
      }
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
    const int deref = operand.Deref;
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
    // The address is kept for a store, a member access or "&"; an operator
    // that takes the value (an outer "*" as in **pp = 1) gets it fetched.
    const ExprElement* consumer = op.AssignTarget ? ResultConsumer() : nullptr;
    // With no consumer found the address is kept as well. In **pp = 1 the inner "*" is consumed by
    // the outer one, so it fetches; the outer one is consumed by "=" and keeps its address.
    const bool keepAddress =
        op.AssignTarget &&
        (!consumer || IsAssignmentOperator(consumer->Text) || consumer->Text == "." ||
         consumer->Text == "->" || (consumer->Text == "&" && consumer->Unary));
    if (keepAddress) {
      // Putting the address on the machine stack frees HL for the right operand. The matching POP
      // comes from whoever consumes the "#PUSH#" element.
      EmitInstruction("PUSH HL", "");
      ExprElement r("#PUSH#", 100, ElementKind::Computed, 0, 0, false);
      r.AssignTarget = true;
      r.Deref =
          charPointee ? (unsignedPointee ? kDerefUnsignedChar : kDerefSignedChar) : kDerefWord;
      r.Symbol = operand.Symbol;
      r.Element = true;
      ExprStack.Push(r);
      return;
    }
    if (!hasSymbol && deref == kDerefNone) {
      SyntaxError();
      return;
    }
    if (charPointee && unsignedPointee) {
      // L has to be loaded before H is cleared, because H is still half of the address being read.
      EmitInstruction("LD L,(HL)", "Fetch UCHAR");
      EmitInstruction("LD H,0", "");
    } else if (charPointee) {
      EmitCall("CC_LOAD_SCHAR_HL");
    } else if (!(hasSymbol && s.Type == TypeCode::Struct && s.PointeeTag == 0)) {
      EmitCall("CC_HL_FROM_ADDR_HL");
    }
    PushResult(operand.Symbol, kDerefNone, op.AssignTarget);
    ExprStack.Top().Element = true;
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
      // A named variable needs its address loaded and a pushed one is popped. An operand in HL
      // needs no code, since GenerateAccess left the address there when it saw the "&" coming.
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

// Loads the operand and jumps to ElseLabel on the given condition. EndLabel is merely reserved for
// the caller. The test changes A and the flags but not HL, and GenerateLogicEnd relies on that.
CElement CCompF::TestAndBranch(ExprElement& operand, const ExprElement& op,
                               const std::string& condition) {
  CElement pair;
  pair.ElseLabel = NewLabel();
  pair.EndLabel = NewLabel();
  LoadOperand(operand, op, false, false);
  EmitInstruction("LD A,H", "");
  // Both halves must be combined: 0100 in hex has a low byte of 0 but is not zero.
  EmitInstruction("OR L", "");
  EmitInstruction("JP " + condition + "," + InternalLabelName(pair.ElseLabel), "");
  return pair;
}

// Runs three times for one "?:", at "?", ":" and ":::". The label pair on TernaryLabels carries
// the state: a nonzero ElseLabel means the ":" is still awaited, 0 means it was seen. Being a
// stack, it lets a "?:" nest inside another.
void CCompF::GenerateTernary(const ExprElement& op) {
  if (ExprStack.IsEmpty()) {
    SyntaxError();
    return;
  }
  ExprElement operand = ExprStack.Pop();
  if (op.Text == "?") {
    const CElement pair = TestAndBranch(operand, op, "Z");
    TernaryLabels.Push(pair);
    return;
  }
  if (op.Text == ":") {
    if (TernaryLabels.IsEmpty() || TernaryLabels.Top().ElseLabel == 0) {
      Error("hiányzó '?' operátor");
      return;
    }
    // The middle operand is gone by the time ":::" is handled, so its signedness is saved now for
    // the type of the result.
    TernaryLabels.Top().UnsignedValue = IsUnsignedIntValue(operand);
    LoadOperand(operand, op, false, false);
    EmitInstruction("JP " + InternalLabelName(TernaryLabels.Top().EndLabel), "");
    EmitText(InternalLabelName(TernaryLabels.Top().ElseLabel) + ":\n", false);
    TernaryLabels.Top().ElseLabel = 0;
    return;
  }
  if (TernaryLabels.IsEmpty() || TernaryLabels.Top().ElseLabel != 0) {
    SyntaxError();
    return;
  }
  // The result is an unsigned int when either operand is one.
  const bool unsignedResult = TernaryLabels.Top().UnsignedValue || IsUnsignedIntValue(operand);
  // Both branches leave their value in HL, so the code behind the end label need not know which
  // one ran.
  LoadOperand(operand, op, false, false);
  operand.Text = "#HL#";
  operand.Kind = ElementKind::Computed;
  operand.Deref = kDerefNone;
  operand.UnsignedValue = unsignedResult;
  ExprStack.Push(operand);
  EmitText(InternalLabelName(TernaryLabels.Pop().EndLabel) + ":\n", false);
}

void CCompF::GenerateLogicTest(ExprElement& left, const ExprElement& test) {
  // "&&" ends at once with 0 in HL when its left operand is 0, "||" goes to
  // its result 1 when the left operand is not 0.
  LogicLabels.Push(TestAndBranch(left, test, test.Text == kAndTest ? "Z" : "NZ"));
  // The left operand was used up by the test. This placeholder stands in for it, so that the "&&"
  // or "||" still finds two operands.
  ExprStack.Push(ExprElement(kLogicLeft, 1000, ElementKind::Computed, 0, 0, false));
}

// Turns the right operand into 0 or 1 in HL and joins the path that skipped it. The labels come
// off a stack, so an inner "&&" or "||" finishes with its own pair before the outer one.
void CCompF::GenerateLogicEnd(ExprElement& right, const ExprElement& op) {
  const CElement labels = LogicLabels.Pop();
  LoadOperand(right, op, false, false);
  EmitInstruction("LD A,H", "");
  EmitInstruction("OR L", "");
  if (op.Text == "&&") {
    // Every jump to the label leaves the 0 it tested in HL.
    EmitInstruction("JP Z," + InternalLabelName(labels.ElseLabel), "");
    EmitInstruction("LD HL,1", "");
    EmitLabel(labels.ElseLabel);
  } else {
    EmitInstruction("JP Z," + InternalLabelName(labels.EndLabel), "");
    // A true left operand jumps here with its own value, say 5, in HL, so the label must stand
    // before the load of 1. A right operand of 0 goes past the load and keeps its 0.
    EmitLabel(labels.ElseLabel);
    EmitInstruction("LD HL,1", "");
    EmitLabel(labels.EndLabel);
  }
  PushResult(0, kDerefNone, op.AssignTarget);
}

}  // namespace ccomp
