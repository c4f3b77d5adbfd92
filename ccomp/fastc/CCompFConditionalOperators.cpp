// Fast C conditional operators: "?:", and "&&" and "||" with their short
// circuit.
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

CElement CCompF::TestAndBranch(ExprElement& operand, const ExprElement& op,
                               const std::string& condition) {
  CElement pair;
  pair.ElseLabel = NewLabel();
  pair.EndLabel = NewLabel();
  LoadOperand(operand, op, false, false);
  EmitInstruction("LD A,H", "");
  EmitInstruction("OR L", "");
  EmitInstruction("JP " + condition + "," + InternalLabelName(pair.ElseLabel), "");
  return pair;
}

void CCompF::GenerateTernary(const ExprElement& op) {
  if (ExprStack.IsEmpty()) {
    SyntaxError();
    return;
  }
  ExprElement operand = ExprStack.Pop();
  if (op.Op == FOp::Question) {
    const CElement pair = TestAndBranch(operand, op, "Z");
    TernaryLabels.Push(pair);
    return;
  }
  if (op.Op == FOp::Colon) {
    if (TernaryLabels.IsEmpty() || TernaryLabels.Top().ElseLabel == 0) {
      Error("hiányzó '?' operátor");
      return;
    }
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
  // Two string literals give the address of chars.
  if (operand.Kind == ElementKind::String) operand.Pointee = TypeCode::Char;
  LoadOperand(operand, op, false, false);
  operand.Text = ExprElement::kInHL;
  operand.Kind = ElementKind::Computed;
  operand.Deref = kDerefNone;
  operand.UnsignedValue = unsignedResult;
  ExprStack.Push(operand);
  EmitText(InternalLabelName(TernaryLabels.Pop().EndLabel) + ":\n", false);
}

void CCompF::GenerateLogicTest(ExprElement& left, const ExprElement& test) {
  // "&&" ends at once with 0 in HL when its left operand is 0, "||" goes to
  // its result 1 when the left operand is not 0.
  LogicLabels.Push(TestAndBranch(left, test, test.Op == FOp::AndTest ? "Z" : "NZ"));
  ExprStack.Push(ExprElement(kLogicLeft, ExprElement::kNoSeq, ElementKind::Computed, 0, 0, false));
}

void CCompF::GenerateLogicEnd(ExprElement& right, const ExprElement& op) {
  const CElement labels = LogicLabels.Pop();
  LoadOperand(right, op, false, false);
  EmitInstruction("LD A,H", "");
  EmitInstruction("OR L", "");
  if (op.Op == FOp::LogicalAnd) {
    // Every jump to the label leaves the 0 it tested in HL.
    EmitInstruction("JP Z," + InternalLabelName(labels.ElseLabel), "");
    EmitInstruction("LD HL,1", "");
    EmitLabel(labels.ElseLabel);
  } else {
    EmitInstruction("JP Z," + InternalLabelName(labels.EndLabel), "");
    EmitLabel(labels.ElseLabel);
    EmitInstruction("LD HL,1", "");
    EmitLabel(labels.EndLabel);
  }
  PushResult(0, kDerefNone, op.AssignTarget);
}

}  // namespace ccomp
