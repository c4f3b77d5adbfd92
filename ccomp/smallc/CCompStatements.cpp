// Small C statements and the "#asm" block.
#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

void CComp::EmitLabel(int label) { OutText(InternalLabelName(label) + ":\n"); }

void CComp::EmitJump(int label) { OutLine("JP " + InternalLabelName(label)); }

StatementKind CComp::Statement() {
  DepthGuard guard(*this);
  if (!SkipBlanks() && Stop) {
    LastStatement = StatementKind::Expression;
    return LastStatement;
  }
  if (RefuseForeignWord(true)) return LastStatement;
  const TypeCode t = ReadTypeKeyword();
  if (IsBasicType(t)) {
    DeclareLocals(t, nullptr);
    return LastStatement;
  }
  if (t == TypeCode::Struct || t == TypeCode::Union) {
    const std::string name = ReadSymbolName();
    tag_symbol* tag = FindTag(name);
    if (!tag) tag = DefineStruct(name, 1, t == TypeCode::Struct);
    DeclareLocals(TypeCode::Struct, tag);
    return LastStatement;
  }
  if (DeclaredLocals >= 0) {
    // The block's first statement: reserve its locals.
    if (BlockLevel > 1) InnerBlockLocals = DeclaredLocals;
    StackLevel = AdjustStack(StackLevel - DeclaredLocals, false);
    DeclaredLocals = -1;
  }
  StatementKind kind = StatementKind::None;
  if (CurChar() == '#' && MatchText("#asm")) {
    AsmBlock();
    kind = StatementKind::Asm;
  } else if (MatchChar(';')) {
  } else if (MatchWord("break")) {
    BreakStatement();
    NeedSemicolon();
    kind = StatementKind::Break;
  } else if (MatchWord("case")) {
    CaseLabel();
    return LabelledStatement(StatementKind::Case);
  } else if (MatchWord("continue")) {
    ContinueStatement();
    NeedSemicolon();
    kind = StatementKind::Continue;
  } else if (MatchWord("do")) {
    DoStatement();
    kind = StatementKind::Do;
  } else if (MatchWord("default")) {
    DefaultLabelStatement();
    return LabelledStatement(StatementKind::Default);
  } else if (MatchWord("for")) {
    ForStatement();
    kind = StatementKind::For;
  } else if (MatchWord("goto")) {
    GotoStatement();
    kind = StatementKind::Goto;
  } else if (MatchWord("if")) {
    IfStatement();
    kind = StatementKind::If;
  } else if (MatchWord("return")) {
    ReturnStatement();
    NeedSemicolon();
    kind = StatementKind::Return;
  } else if (MatchWord("switch")) {
    SwitchStatement();
    kind = StatementKind::Switch;
  } else if (MatchWord("while")) {
    WhileStatement();
    kind = StatementKind::While;
  } else if (MatchChar('{')) {
    CompoundStatement();
  } else if (TryLabel()) {
    kind = StatementKind::Label;
  } else {
    const int line = LineNumber, pos = LinePos;
    ExpressionStatement(false);
    // A refused expression is left at what ends it; when that ends nothing here (a stray
    // ")" or ":"), it goes, so that the next statement starts after it.
    if (!NeedSemicolon() && line == LineNumber && pos == LinePos) SkipToken();
    kind = StatementKind::Expression;
  }
  if (kind != StatementKind::None) LastStatement = kind;
  return LastStatement;
}

// A case or default label labels the statement after it, so that a switch body without braces
// ("switch (x) case 1: return 1;") keeps that statement inside the switch. A label right before
// the "}" of its block labels nothing.
StatementKind CComp::LabelledStatement(StatementKind label) {
  LastStatement = label;
  if ((!SkipBlanks() && Stop) || CurChar() == '}') return LastStatement;
  return Statement();
}

void CComp::CompoundStatement() {
  const int savedLevel = StackLevel;
  symb* const firstLocal = LocalNext;
  DeclaredLocals = 0;
  ++BlockLevel;
  while (!MatchChar('}')) {
    if (InputDone()) {
      Error("Hiányzó záró '}' !");
      break;
    }
    Statement();
  }
  --BlockLevel;
  if (!LastStatementLeaves()) AdjustStack(savedLevel, false);
  StackLevel = savedLevel;
  // The block's locals go; its C labels stay for gotos elsewhere in the function.
  symb* keep = firstLocal;
  for (symb* s = firstLocal; s < LocalNext; ++s) {
    if (s->Identity != IdentityCode::Label) continue;
    symb label{};
    label.Name = s->Name;
    label.Offset = s->Offset;
    *keep++ = std::move(label);
  }
  for (symb* s = keep; s < LocalNext; ++s) *s = symb{};
  LocalNext = keep;
  DeclaredLocals = -1;
}

void CComp::IfStatement() {
  int falseLabel = NewLabel();
  TestJump(falseLabel, true);
  Statement();
  if (MatchWord("else")) {
    const int endLabel = NewLabel();
    if (!LastStatementLeaves()) EmitJump(endLabel);
    EmitLabel(falseLabel);
    Statement();
    falseLabel = endLabel;
  }
  EmitLabel(falseLabel);
}

void CComp::WhileStatement() {
  while_tab loop;
  PushLoop(loop);
  EmitLabel(loop.LoopLabel);
  TestJump(loop.ExitLabel, true);
  Statement();
  EmitJump(loop.LoopLabel);
  EmitLabel(loop.ExitLabel);
  PopLoop();
}

void CComp::DoStatement() {
  while_tab loop;
  PushLoop(loop);
  const int top = NewLabel();
  EmitLabel(top);
  Statement();
  NeedText("while");
  EmitLabel(loop.LoopLabel);
  TestJump(loop.ExitLabel, true);
  EmitJump(top);
  EmitLabel(loop.ExitLabel);
  PopLoop();
  NeedSemicolon();
}

void CComp::ForStatement() {
  while_tab loop;
  PushLoop(loop);
  const int condition = NewLabel();
  const int body = NewLabel();
  NeedChar('(');
  if (!MatchChar(';')) {
    ExpressionStatement(false);
    NeedChar(';');
  }
  EmitLabel(condition);
  if (!MatchChar(';')) {
    TestJump(loop.ExitLabel, false);
    NeedChar(';');
  }
  EmitJump(body);
  EmitLabel(loop.LoopLabel);
  if (!MatchChar(')')) {
    ExpressionStatement(false);
    NeedChar(')');
  }
  EmitJump(condition);
  EmitLabel(body);
  Statement();
  EmitJump(loop.LoopLabel);
  EmitLabel(loop.ExitLabel);
  PopLoop();
}

void CComp::SwitchStatement() {
  const bool savedInSwitch = InSwitch;
  const int savedDefault = DefaultLabel;
  const size_t savedCases = Cases.size();
  while_tab loop;
  PushLoop(loop);
  Loops.back().LoopLabel = 0;  // "continue" looks further out
  NeedChar('(');
  // The cases are ints: a double is not switched on, as C says.
  if (ExpressionStatement() == TypeCode::Double) Error("double értéken nem lehet switch");
  NeedChar(')');
  DefaultLabel = 0;
  InSwitch = true;
  const int table = NewLabel();
  EmitJump(table);
  Statement();
  EmitJump(loop.ExitLabel);
  EmitLabel(table);
  CallRoutine("CCSWITCH");
  for (size_t i = savedCases; i < Cases.size(); ++i)
    OutLine("DW " + InternalLabelName(Cases[i].Label) + "," + std::to_string(Cases[i].Value));
  OutLine("DW 0");
  if (DefaultLabel) EmitJump(DefaultLabel);
  EmitLabel(loop.ExitLabel);
  PopLoop();
  DefaultLabel = savedDefault;
  InSwitch = savedInSwitch;
  Cases.resize(savedCases);
}

void CComp::CaseLabel() {
  if (!InSwitch) Error("nincs 'switch'");
  const int label = NewLabel();
  EmitLabel(label);
  long long value = 0;
  ConstExpression(value);
  if (InSwitch) Cases.push_back({label, static_cast<int>(value)});
  NeedChar(':');
}

void CComp::DefaultLabelStatement() {
  if (!InSwitch)
    Error("nincs 'switch'");
  else if (DefaultLabel)
    Error("többször szerepel a 'default'");
  NeedChar(':');
  const int label = NewLabel();
  if (InSwitch && !DefaultLabel) DefaultLabel = label;
  EmitLabel(label);
}

void CComp::GotoStatement() {
  if (InnerBlockLocals > 0)
    Error("nem engedélyezett block-local viszonylatban");
  else
    GotoUsed = true;
  const std::string name = ReadSymbolName();
  if (name.empty())
    Error("hibás címke");
  else
    EmitJump(LabelNumber(name));
  NeedSemicolon();
}

bool CComp::TryLabel() {
  SkipBlanks();
  const int saved = LinePos;
  const std::string name = ReadSymbolName();
  if (!name.empty() && TakeChar() == ':' && CurChar() != ':') {
    EmitLabel(LabelNumber(name));
    return true;
  }
  LinePos = saved;
  return false;
}

int CComp::LabelNumber(const std::string& name) {
  if (symb* s = FindLocal(name)) {
    if (s->Identity != IdentityCode::Label) Error("nem címke");
    return s->Offset;
  }
  symb* s = AddLocal(name, IdentityCode::Label, 0, 0, TypeCode::None);
  const int label = NewLabel();
  if (s) s->Offset = label;
  return label;
}

void CComp::ReturnStatement() {
  if (AtStatementEnd()) {
    EmitReturn(false);
    return;
  }
  bool valueUnsigned = false;
  const TypeCode valueType = ExpressionStatement(true, &valueUnsigned);
  TypeCode wanted = TypeCode::Int;
  if (CurrentFunction && !CurrentFunction->IndirectType) wanted = CurrentFunction->Type;
  const bool wantedUnsigned =
      CurrentFunction && CurrentFunction->Unsigned && wanted == TypeCode::Int;
  ConvertValue(wanted, valueType, wantedUnsigned, valueUnsigned);
  // A char function returns its value as a char: the low byte, widened by the char's sign.
  if (wanted == TypeCode::Char) {
    if (CurrentFunction->Unsigned) {
      OutLine("LD H,0");
    } else {
      OutLine("LD A,L");
      CallRoutine("CC_SFETCH_HL");
    }
  }
  EmitReturn(true);
}

void CComp::EmitReturn(bool keepValue) {
  AdjustStack(0, keepValue);
  OutLine("RET");
}

void CComp::BreakStatement() {
  const int i = OuterLoop(static_cast<int>(Loops.size()));
  if (i < 0) return;
  AdjustStack(Loops[static_cast<size_t>(i)].StackLevel, false);
  EmitJump(Loops[static_cast<size_t>(i)].ExitLabel);
}

void CComp::ContinueStatement() {
  int i = OuterLoop(static_cast<int>(Loops.size()));
  while (i >= 0 && Loops[static_cast<size_t>(i)].LoopLabel == 0) i = OuterLoop(i);
  if (i < 0) return;
  AdjustStack(Loops[static_cast<size_t>(i)].StackLevel, false);
  EmitJump(Loops[static_cast<size_t>(i)].LoopLabel);
}

TypeCode CComp::ExpressionStatement(bool valueUsed, bool* unsignedValue) {
  TypeCode valueType = TypeCode::Int;
  bool more = false;
  do {
    char *before, *start;
    SetStage(before, start);
    widenedCharEnd_ = nullptr;
    valueType = Expression(nullptr, nullptr, unsignedValue);
    more = MatchChar(',');
    // A char store's widening is only needed by a value that is used.
    if ((more || !valueUsed) && widenedCharEnd_ && widenedCharEnd_ == StageNext)
      StageNext = widenedCharStart_;
    ClearStage(before, start);
  } while (more);
  return valueType;
}

void CComp::AsmBlock() {
  // Not staged: the lines go straight into the current section.
  CopyBlockLines("#endasm", [this](const char* line) { writeLines(TabifyAsmLine(line, true)); });
  ClearLine();
  EchoEnabled = true;
}

}  // namespace ccomp
