// Fast C expression code: the walk over the postfix list, saving HL, the
// operator dispatch with the calling convention (arguments stored straight
// into the callee's parameter cells) and operand loading.
//
// How an expression becomes code, second half: the code (the parse into the
// postfix list is told atop CCompFExpressionParser.cpp).
//
// CompileExpression walks the postfix list once (PostfixPos), now with
// ExprStack as the operand stack. A number, string or name is pushed as it
// stands; nothing is written for it yet. An operator is folded when its
// operands are numbers and the operator table lets it (FoldConstant);
// otherwise GenerateOperator pops its operands and dispatches on the
// operator's code (ExprElement::Op) and its kind in the table: a comma and a
// call below, "?:" and the tests of "&&" and "||" to
// CCompFConditionalOperators.cpp, a one-operand operator to GenerateUnary,
// "]", "." and "->" to GenerateAccess, an assignment to GenerateAssignment,
// the rest to GenerateBinary. Each of those splits again by kind (addition,
// subtraction, multiplication, division, shifts, comparisons; increments,
// dereference, address-of; named, computed and string subscripts, members),
// loads the operands (LoadOperand), writes the code, where a plain operator
// takes its runtime routine from the table (EmitOperatorCode), and pushes
// the result as a computed element:
// - ExprElement::kInHL ("#HL#"): the value is in HL. With a pending Deref HL
//   holds its address and the fetch is left to the element's taker: an
//   assignment stores there instead, "&" takes the address, "++" reads and
//   writes it, anything else fetches (fetchIntoHL).
// - ExprElement::kPushed ("#PUSH#"): the value, or with a Deref its address,
//   is on the Z80 stack. Only one value can be in HL: before an operator
//   writes code, SpillHL pushes a kInHL that lies below its own operands.
// - kLogicLeft ("#LOGIC#"): the left operand of "&&" or "||", tested
//   already.
// A binary operator gets its left operand in DE and its right one in HL, as
// the runtime routines take them (CCSUB computes DE - HL); a commutative
// one (the table's Commutative column) whose left operand is in HL already
// loads the right one into DE.
//
// A comma stores its argument into the callee's parameter cell (qf-2,
// qf-4, ...; through CC_STORE_FUNC_PARAM for a function pointer); the call
// element loads the last argument into HL and calls. When an argument after
// the first holds a call, which may reach the callee and write the same
// cells, the outer call's arguments wait on the Z80 stack (SaveArguments)
// until its CALL.
// "?:", "&&" and "||" write a test and jumps as their elements come; the
// label pairs (CElement) of the open ones wait on TernaryLabels and
// LogicLabels.
//
// Lines edited after they are written. LoadOperand writes the general form
// of a load before the operator looks at its operands; the operator then
// shortens that code when an operand is a constant. Each edit stays within
// the lines written for the current operator (from OperatorStartLine on), so
// the code of earlier operators is never touched:
// - a constant right operand of "+", "-", "*", "/" or "%" (GenerateAddition,
//   GenerateSubtraction, GenerateMultiplication, GenerateDivision):
//   its "LD HL,n" is deleted. For INC HL / DEC HL and for an inline
//   multiplication (FastMultiply) the left operand is brought back into HL
//   (the "EX DE,HL" of its load taken back, or one written); for an
//   unsigned division by a power of two a shift count or a mask takes the
//   constant's place;
// - a pointer plus or minus a constant: the constant's load is patched to
//   the constant times the element size (PatchConstant); a larger "- n"
//   becomes "+ -n";
// - a compound assignment ("+=" ...) searches back to OperatorStartLine for
//   its right operand's "LD HL,n" (FindOperatorLine) and removes or patches
//   it the same way (CompoundByConstant);
// - a subscript with a small constant index turns the "LD DE,array" just
//   written into "LD HL,array" (RetargetLoad, GenerateNamedSubscript) and
//   adds the index with
//   INC HL / DEC HL.
// The last line of the section is the open line that EmitText appends to:
// the last instruction is the one before it (LastInstructionLine). String
// literals do not go into the code: they are inserted into the function's
// data area in front of its entry (at DataEndLine). The peephole optimiser
// (CCompFOptimizer.cpp) works on the joined listing afterwards.
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

int CCompF::CompileExpression(ExpressionMode mode, bool valueUsed) {
  expressionValueUsed_ = valueUsed;
  if (mode == ExpressionMode::ParenCondition) NeedChar('(');
  const ParseOutcome r = ParseExpression(";");
  // After an error nothing further is read: the rest of the line goes too,
  // so that the statements around wind down instead of meeting it again.
  if (r == ParseOutcome::Error) {
    Stop = true;
    ClearLine();
    return 0;
  }
  if (UnmatchedParen && mode == ExpressionMode::Plain && r != ParseOutcome::Refused) {
    Error("hiányzó kezdő zárójel '('");
    Stop = true;
    ClearLine();
    return 0;
  }
  if ((mode == ExpressionMode::ParenCondition || mode == ExpressionMode::EndsWithParen) &&
      SkipBlanks() != ',')
    NeedChar(')');
  ExprStack.Clear();
  // A malformed expression has had its message and was read to its end: the statement
  // goes on after it, with no code for it.
  if (r == ParseOutcome::Refused) {
    Postfix.Clear();
    return 0;
  }
  TernaryLabels.Clear();
  LogicLabels.Clear();
  const int errorsBefore = ErrorCount;
  // An operator refused here pushes no result: the operators after it would only report their
  // operand missing, so the walk ends with the one message.
  for (PostfixPos = 0; PostfixPos < Postfix.Count() && ErrorCount == errorsBefore; ++PostfixPos) {
    const ExprElement e = Postfix.At(PostfixPos);
    if (e.Kind == ElementKind::Operator) {
      if (FoldConstant(e)) continue;
      SpillHL(e.Unary || e.Op == FOp::Comma ? 1 : 2);
      GenerateOperator(e);
    } else if (e.Kind == ElementKind::Call) {
      SpillHL(e.ArgCount ? 1 : 0);
      GenerateOperator(e);
    } else {
      ExprStack.Push(e);
    }
  }
  return 1;
}

void CCompF::SpillHL(int n) {
  for (int i = ExprStack.Count() - 1 - n; i >= 0; --i) {
    ExprElement& e = ExprStack.At(i);
    if (e.isHL()) {
      e.Text = ExprElement::kPushed;
      EmitInstruction("PUSH HL", "");
      return;
    }
  }
}

int CCompF::LookupElement(ExprElement& e) {
  e.Local = true;
  if (const int i = FindLocal(e.Text)) return i;
  e.Local = false;
  return FindGlobal(e.Text);
}

int CCompF::LookupName(const std::string& name) {
  if (const int i = FindLocal(name)) return i;
  return FindGlobal(name);
}

void CCompF::PushResult(int symbol, ElementDeref deref, bool assignTarget) {
  ExprElement r(ExprElement::kInHL, ExprElement::kNoSeq, ElementKind::Computed, 0, 0, false);
  r.Symbol = symbol;
  r.Deref = deref;
  r.AssignTarget = assignTarget;
  ExprStack.Push(r);
}

void CCompF::GenerateArgumentStore(const ExprElement& e) {
  if (ExprStack.IsEmpty()) {
    SyntaxError();
    return;
  }
  ExprElement arg = ExprStack.Pop();
  LoadOperand(arg, e, false, false);
  const int i = e.ArgCount;
  const int f = LookupName(e.Callee);
  if (e.SaveArguments) {
    // A call inside a later argument could overwrite the cell: the value
    // waits on the stack until the outer CALL.
    EmitInstruction("PUSH HL", "");
  } else if (Sym(f).Flags == FSYMBOL::kFunctionPointer) {
    EmitInstruction("LD DE,(" + SymbolLabel(Sym(f).Name) + ")", "");
    EmitInstruction("LD BC,-" + std::to_string(2 * i + 2), "");
    EmitCall("CC_STORE_FUNC_PARAM");
  } else {
    EmitInstruction("LD (" + ParameterCell(e.Callee, i) + "),HL", "");
  }
}

void CCompF::GenerateCall(const ExprElement& e) {
  if (e.ArgCount != 0 && ExprStack.IsEmpty()) {
    SyntaxError();
    return;
  }
  ExprElement call = e;
  const int s = LookupElement(call);
  if (Sym(s).Flags == FSYMBOL::kFunctionPointer) {
    if (e.ArgCount != 0) {
      ExprElement arg = ExprStack.Pop();
      LoadOperand(arg, e, false, false);
      if (e.SaveArguments) {
        // The waiting arguments go into their cells now (the last one first, as they lie
        // on the stack under it), the last argument kept in HL.
        for (int k = e.ArgCount - 2; k >= 0; --k) {
          EmitInstruction("EX (SP),HL", "");
          EmitInstruction("LD DE,(" + OperandLabel(call) + ")", "");
          EmitInstruction("LD BC,-" + std::to_string(2 * k + 2), "");
          EmitCall("CC_STORE_FUNC_PARAM");
          EmitInstruction("POP HL", "");
        }
      }
      EmitInstruction("LD DE,(" + OperandLabel(call) + ")", "");
      EmitInstruction("CALL CC_CALL_PARAM", "");
      EmitCall("CC_CALL_FUNC");
    } else {
      EmitInstruction("LD HL,(" + OperandLabel(call) + ")", "");
      EmitCall("CCDCAL");
    }
    NotePointerCall();
  } else {
    if (e.ArgCount != 0) {
      ExprElement arg = ExprStack.Pop();
      LoadOperand(arg, e, false, false);
    }
    if (e.SaveArguments) {
      for (int k = e.ArgCount - 2; k >= 0; --k) {
        EmitInstruction("POP DE", "");
        EmitInstruction("LD (" + ParameterCell(e.Text, k) + "),DE", "");
      }
    }
    EmitCall(SymbolLabel(e.Text));
    NoteCall(e.Text);
  }
  PushResult(0, kDerefNone, false);
  const FSYMBOL& f = Sym(s);
  ExprStack.Top().UnsignedValue = f.Identity == IdentityCode::Function && f.Unsigned && !f.isChar();
  if (f.Identity == IdentityCode::Function) {
    ExprStack.Top().Pointee = f.InnerPointee;
    if (f.InnerPointee == TypeCode::Struct || f.InnerPointee == TypeCode::Union)
      ExprStack.Top().PointeeTag = f.Tag;
  }
}

void CCompF::GenerateOperator(const ExprElement& e) {
  if (e.Kind == ElementKind::Operator && e.Op == FOp::Comma) {
    GenerateArgumentStore(e);
    return;
  }
  if (e.Kind == ElementKind::Call) {
    GenerateCall(e);
    return;
  }
  if (e.Op == FOp::Sequence) {
    // The dropped operand's code has been written: only its value goes.
    if (ExprStack.IsEmpty())
      SyntaxError();
    else
      ExprStack.Pop();
    return;
  }
  OperatorStartLine = CurrentSection ? CurrentSection->count() - 1 : 0;
  const int need = e.Unary || e.Op == FOp::ConditionalEnd ? 1 : 2;
  if (ExprStack.Count() < need) {
    SyntaxError();
    return;
  }
  if (e.Op == FOp::Question || e.Op == FOp::Colon || e.Op == FOp::ConditionalEnd) {
    GenerateTernary(e);
    return;
  }
  if (e.Op == FOp::AndTest || e.Op == FOp::OrTest) {
    ExprElement left = ExprStack.Pop();
    GenerateLogicTest(left, e);
    return;
  }
  if (e.OpKind() == OperatorKind::Logical && !LogicLabels.IsEmpty() &&
      ExprStack.At(ExprStack.Count() - 2).Text == kLogicLeft) {
    ExprElement right = ExprStack.Pop();
    ExprStack.Pop();
    GenerateLogicEnd(right, e);
    return;
  }
  if (e.Unary) {
    ExprElement operand = ExprStack.Pop();
    GenerateUnary(operand, e);
    return;
  }
  ExprElement l = ExprStack.At(ExprStack.Count() - 2);
  ExprElement r = ExprStack.Top();
  ExprStack.Pop();
  ExprStack.Pop();
  bool exchange = false;
  if ((e.Op == FOp::Add || e.Op == FOp::Multiply) && l.Kind == ElementKind::Number) exchange = true;
  const auto pointerLike = [this](const ExprElement& x) {
    return x.Symbol && !x.Element &&
           (x.AddressOf || Sym(x.Symbol).isPointer() || Sym(x.Symbol).isArray());
  };
  if (e.Op == FOp::Add && l.Symbol && !pointerLike(l) && pointerLike(r)) exchange = true;
  ExprElement& a = exchange ? r : l;
  ExprElement& b = exchange ? l : r;
  if (GenerateAccess(a, b, e)) return;
  if (GenerateAssignment(a, b, e)) return;
  const OperandLoad loaded = LoadOperand(a, e, false, true);
  LoadOperand(b, e, loaded == OperandLoad::FirstStaysInHL, false);
  GenerateBinary(a, b, e);
}

void CCompF::fetchIntoHL(ElementDeref deref) {
  if (deref == kDerefSignedChar) {
    EmitCall("CC_LOAD_SCHAR_HL");
  } else if (deref == kDerefUnsignedChar) {
    EmitInstruction("LD L,(HL)", "");
    EmitInstruction("LD H,0", "");
  } else if (deref == kDerefWord) {
    EmitCall("CC_HL_FROM_ADDR_HL");
  }
  // kDerefOther: an array or a struct, whose value is its address.
}

void CCompF::LoadCharCell(const std::string& label, bool isUnsigned, bool toDE,
                          const std::string& unsignedNote) {
  EmitInstruction("LD A,(" + label + ")", "");
  if (isUnsigned) {
    EmitInstruction(toDE ? "LD E,A" : "LD L,A", base::text::msg(unsignedNote));
    EmitInstruction(toDE ? "LD D,0" : "LD H,0", "");
  } else {
    EmitCall(toDE ? "CC_SFETCH_DE" : "CC_SFETCH_HL");
  }
}

CCompF::OperandLoad CCompF::LoadOperand(ExprElement& e, const ExprElement& op, bool toDE,
                                        bool first) {
  if (e.isHL()) {
    if (e.Deref == kDerefNone) {
      if (!first) return OperandLoad::Loaded;
      if (OperatorRow(op.Op).Commutative) return OperandLoad::FirstStaysInHL;
      EmitInstruction("EX DE,HL", "");
      return OperandLoad::Loaded;
    }
    fetchIntoHL(e.Deref);
    if (first) EmitInstruction("EX DE,HL", "");
    e.Deref = kDerefNone;
    return OperandLoad::Loaded;
  }
  const bool de = first || toDE;
  const std::string reg = de ? "DE" : "HL";
  if (e.isPushed()) {
    if (e.Deref == kDerefNone) {
      EmitInstruction("POP " + reg, "");
      return OperandLoad::Loaded;
    }
    // The stack holds the operand's address (an element kept for a store whose address this
    // operator computes, as in "*(p + (a[i] + a[j])) = v"): its value is fetched. Into DE,
    // HL's own contents go over the stack and come back.
    if (de) {
      EmitInstruction("EX (SP),HL", "");
      fetchIntoHL(e.Deref);
      EmitInstruction("POP DE", "");
      EmitInstruction("EX DE,HL", "");
    } else {
      EmitInstruction("POP HL", "");
      fetchIntoHL(e.Deref);
    }
    e.Deref = kDerefNone;
    return OperandLoad::Loaded;
  }
  switch (e.Kind) {
    case ElementKind::Number:
      EmitInstruction("LD " + reg + "," + e.Text, "");
      break;
    case ElementKind::Identifier: {
      if (!e.Symbol) {
        EmitInstruction("LD " + reg + "," + SymbolLabel(e.Text), "");
        LinkRoutine(SymbolLabel(e.Text));
        break;
      }
      const FSYMBOL& s = Sym(e.Symbol);
      const std::string label = OperandLabel(e);
      if (s.isPointer()) {
        EmitInstruction("LD " + reg + ",(" + label + ")", "");
      } else if (s.isArray() || s.Identity == IdentityCode::Function ||
                 (s.Identity == IdentityCode::Variable && s.Type == TypeCode::Struct)) {
        // The value of an array, a struct or a function name is its address.
        EmitInstruction("LD " + reg + "," + label, "");
      } else if (s.isChar()) {
        LoadCharCell(label, s.Unsigned != 0, de);
      } else if (s.Type == TypeCode::Double) {
      } else {
        EmitInstruction("LD " + reg + ",(" + label + ")", "");
      }
      break;
    }
    case ElementKind::String: {
      const int k = WriteStringLiteral(e.Text, DataEndLine);
      if (k >= 1) EmitInstruction("LD " + reg + "," + InternalLabelName(k), "");
      break;
    }
    default:
      break;
  }
  return OperandLoad::Loaded;
}

void CCompF::SyntaxError() { Error("szintaktikai hiba."); }

void CCompF::OperandError(const ExprElement& operand) {
  if (operand.Kind == ElementKind::Identifier && !operand.Symbol)
    ErrorCp(base::text::msg("Nem definiált függvény vagy változó: ") + operand.Text);
  else
    SyntaxError();
}

}  // namespace ccomp
