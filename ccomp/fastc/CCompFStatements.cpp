// Fast C control statements: if, while, do, for, switch with case and
// default, break, continue, return, goto with C labels, expression lists, the
// condition test and the final fetch of a lone operand.
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

void CCompF::EmitLabel(int n) { EmitText(InternalLabelName(n) + ":\n", false); }

void CCompF::EmitJump(int n) { EmitInstruction("JP " + InternalLabelName(n), ""); }

void CCompF::TestAndJump(int n, ExpressionMode mode) {
  CompileExpression(mode, true);
  FinalFetch();
  EmitInstruction("LD A,H", "");
  EmitInstruction("OR L", "");
  EmitInstruction("JP Z," + InternalLabelName(n), "");
}

void CCompF::FinalFetch() {
  if (Postfix.Count() != 1) {
    // A longer expression leaves its value in HL, unless the operators
    // folded into a constant or passed an operand on unchanged (unary "+"):
    // then the value is still to be loaded.
    if (ExprStack.Count() != 1) return;
    ExprElement rest = ExprStack.Top();
    if (rest.isHL() && rest.Deref == kDerefNone) return;
    ExprStack.Pop();
    LoadOperand(rest, ExprElement(), false, false);
    PushResult(0, kDerefNone, false);
    return;
  }
  ExprElement e = Postfix.At(0);
  if (e.Kind == ElementKind::Number) {
    Postfix.Clear();
    EmitInstruction("LD HL," + e.Text, "");
    return;
  }
  if (e.Kind == ElementKind::String) {
    // The value of a string literal is its address in the function's data.
    Postfix.Clear();
    LoadOperand(e, ExprElement(), false, false);
    return;
  }
  if (e.Kind != ElementKind::Identifier) return;
  if (e.Symbol == 0) {
    // A library routine or data label: its address, as the operand loader does.
    Postfix.Clear();
    EmitInstruction("LD HL," + SymbolLabel(e.Text), "");
    LinkRoutine(SymbolLabel(e.Text));
    return;
  }
  Postfix.Clear();
  const FSYMBOL& s = Sym(e.Symbol);
  const std::string label = OperandLabel(e);
  if (s.Identity == IdentityCode::Array || s.Identity == IdentityCode::Function ||
      (s.Identity == IdentityCode::Variable && s.Type == TypeCode::Struct)) {
    // The value of an array, a struct or a function is its address.
    EmitInstruction("LD HL," + label, "");
  } else if (s.Identity == IdentityCode::Variable && s.isChar()) {
    LoadCharCell(label, s.Unsigned != 0, false, kShortWidenNote);
  } else {
    EmitInstruction("LD HL,(" + label + ")", "");
  }
}

void CCompF::ExpressionList(ExpressionMode mode, bool valueUsed) {
  for (;;) {
    if (CompileExpression(mode, valueUsed) == 0) return;
    const char c = SkipBlanks();
    if (c == ')') {
      Error("hiányzó kezdő zárójel '('");
      SkipToken();
      return;
    }
    if (c != ',') {
      FinalFetch();
      return;
    }
    MatchChar(',');
  }
}

void CCompF::IfStatement() {
  int a = NewLabel();
  TestAndJump(a, ExpressionMode::ParenCondition);
  CompileStatement();
  if (MatchWord("else")) {
    const int b = NewLabel();
    if (!LastStatementLeaves()) EmitJump(b);
    EmitLabel(a);
    CompileStatement();
    a = b;
  }
  EmitLabel(a);
}

void CCompF::WhileStatement() {
  while_tab loop;
  PushLoop(loop);
  const while_tab l = Loops.back();
  EmitLabel(l.LoopLabel);
  TestAndJump(l.ExitLabel, ExpressionMode::ParenCondition);
  CompileStatement();
  EmitJump(l.LoopLabel);
  EmitLabel(l.ExitLabel);
  PopLoop();
}

void CCompF::DoStatement() {
  while_tab loop;
  PushLoop(loop);
  const while_tab l = Loops.back();
  const int body = NewLabel();
  EmitLabel(body);
  CompileStatement();
  if (!MatchWord("while")) Error("hiányzó token");
  EmitLabel(l.LoopLabel);
  TestAndJump(l.ExitLabel, ExpressionMode::ParenCondition);
  EmitJump(body);
  EmitLabel(l.ExitLabel);
  PopLoop();
  NeedSemicolon();
}

void CCompF::ForStatement() {
  while_tab loop;
  PushLoop(loop);
  const while_tab l = Loops.back();
  const int test = NewLabel();
  const int body = NewLabel();
  NeedChar('(');
  if (!MatchChar(';')) {
    ExpressionList(ExpressionMode::Plain);
    NeedSemicolon();
  }
  EmitLabel(test);
  if (!MatchChar(';')) {
    TestAndJump(l.ExitLabel, ExpressionMode::Plain);
    NeedSemicolon();
  }
  EmitJump(body);
  EmitLabel(l.LoopLabel);
  if (!MatchChar(')')) ExpressionList(ExpressionMode::EndsWithParen);
  EmitJump(test);
  EmitLabel(body);
  CompileStatement();
  EmitJump(l.LoopLabel);
  EmitLabel(l.ExitLabel);
  PopLoop();
}

void CCompF::SwitchStatement() {
  const bool savedInSwitch = InSwitch;
  const int savedDefault = DefaultLabel;
  const size_t savedCases = Cases.size();
  while_tab loop;
  PushLoop(loop);
  Loops.back().LoopLabel = 0;
  const int exitLabel = Loops.back().ExitLabel;
  NeedChar('(');
  ExpressionList(ExpressionMode::EndsWithParen, true);
  DefaultLabel = 0;
  InSwitch = true;
  const int table = NewLabel();
  EmitJump(table);
  CompileStatement();
  EmitJump(exitLabel);
  EmitLabel(table);
  EmitCall("CCSWITCH");
  for (size_t i = savedCases; i < Cases.size(); ++i)
    EmitInstruction(
        "DW " + InternalLabelName(Cases[i].Label) + "," + std::to_string(Cases[i].Value), "");
  EmitInstruction("DW 0", "");
  if (DefaultLabel) EmitJump(DefaultLabel);
  EmitLabel(exitLabel);
  PopLoop();
  DefaultLabel = savedDefault;
  InSwitch = savedInSwitch;
  Cases.resize(savedCases);
}

void CCompF::CaseStatement() {
  if (!InSwitch) Error("nincs 'switch'");
  Cases.push_back({});
  const int label = NewLabel();
  Cases.back().Label = label;
  EmitLabel(label);
  int value = 0;
  if (EvalConstExpression(value)) Cases.back().Value = value;
  NeedChar(':');
}

void CCompF::DefaultStatement() {
  if (!InSwitch)
    Error("nincs 'switch'");
  else if (DefaultLabel)
    Error("többször szerepel a 'default'");
  NeedChar(':');
  DefaultLabel = NewLabel();
  EmitLabel(DefaultLabel);
}

void CCompF::BreakStatement() {
  const int i = OuterLoop(static_cast<int>(Loops.size()));
  if (i >= 0) EmitJump(Loops[i].ExitLabel);
}

void CCompF::ContinueStatement() {
  int i = static_cast<int>(Loops.size());
  for (;;) {
    i = OuterLoop(i);
    if (i < 0) return;
    if (Loops[i].LoopLabel != 0) break;
  }
  EmitJump(Loops[i].LoopLabel);
}

void CCompF::ReturnStatement() {
  if (!AtStatementEnd()) {
    ExpressionList(ExpressionMode::Plain, true);
    // A char function returns its value converted to a char, widened again
    // as a char operand is, since the caller takes the whole of HL.
    const FSYMBOL& f = Sym(CurrentFunction);
    if (CurrentFunction && f.Identity == IdentityCode::Function && f.isChar()) {
      if (f.Unsigned) {
        EmitInstruction("LD H,0", "");
      } else {
        EmitInstruction("LD A,L", "");
        EmitCall("CC_SFETCH_HL");
      }
    }
  }
  EmitInstruction("RET", "");
}

int CCompF::cLabel(const std::string& name) {
  auto it = cLabels_.find(name);
  if (it != cLabels_.end()) return it->second;
  const int n = NewLabel();
  cLabels_[name] = n;
  return n;
}

void CCompF::GotoStatement() {
  // Fast C has no frames to unwind: a goto is a jump to the label.
  const std::string name = ReadSymbolName();
  if (name.empty())
    Error("hibás címke");
  else
    EmitJump(cLabel(name));
  NeedSemicolon();
}

bool CCompF::TryLabelStatement() {
  SkipBlanks();
  const int saved = LinePos;
  const std::string name = ReadSymbolName();
  if (!name.empty() && TakeChar() == ':' && CurChar() != ':') {
    EmitLabel(cLabel(name));
    return true;
  }
  LinePos = saved;
  return false;
}

}  // namespace ccomp
