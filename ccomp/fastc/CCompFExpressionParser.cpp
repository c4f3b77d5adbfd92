// The Fast C expression parser: an operator-precedence (shunting-yard) pass
// that turns the source expression into a postfix list of elements, the
// operator reader with its prefix-position rule, constant folding on 32-bit
// values, constant expressions, and sizeof.
//
// How an expression becomes code, first half: the parse (the second half,
// the code, is told atop CCompFCodegen.cpp).
//
// ParseExpression reads the expression once, token by token, and numbers
// every element it makes (ElementSeq, in source order). The operator reader
// (MatchOperator) turns each operator's spelling into its code (FOp) with
// the one operator table (CCompFOperatorTable.h), the prefix form where it
// stands in front of an operand ("-x" is FOp::Negate, "*p" FOp::Dereference,
// "++i" FOp::PreIncrement); every operator element carries its code
// (ExprElement::Op), and what comes after the parse works on the code, never
// on the spelling, which the element keeps as its Text. Operands (numbers,
// strings, names, member names) go straight to the postfix list Postfix.
// Operators wait on ExprStack, the operator stack: an arriving operator
// first moves to Postfix every waiting one that binds at least as tightly
// (Priority; 1 binds tightest, and of equal ones only the left-to-right
// ones move). An open "(" or "[" (kPriorityBracket) stops that: it holds
// what is inside until its ")" or "]". So "a + b * c" becomes "a b c * +".
//
// Besides the source's operators the list holds elements of its own:
// - A call: the name (Kind Call) and its "(" (Kind CallParen) wait on the
//   stack; each "," becomes a comma element that carries the called function
//   (Callee), the call's number (CallSeq) and the index of the argument it
//   stores (ArgCount); the call element follows its last argument.
//   "x = f(a, b) + 1" is "x a ,0 b f 1 + =": the comma stores a into f's
//   first parameter cell, the call passes b in HL.
// - "]" carries the number of its "[" (OpenSeq): the elements numbered
//   between the two are the subscript.
// - ":::", the end mark of a "?:": stacked when its ":" is read, it leaves
//   the stack after the third operand, where the generator places the end
//   label. "c ? a : b" is "c ? a : b :::".
// - FOp::AndTest and FOp::OrTest ("#AND#", "#OR#") after the left operand of
//   "&&" and "||": there the generator tests that operand and jumps past the
//   right one when the left one decides the result. "a && b" is
//   "a #AND# b &&".
// - FOp::Sequence ("#SEQ#") for a "," between parentheses that are not a
//   call's: the comma operator, which drops the value of the operand before
//   it. "x = (a, b)" is "x a #SEQ# b =".
// These marks are numbered ExprElement::kNoSeq, outside the source order,
// but "#SEQ#", which stands for the source's "," and is numbered as it.
//
// The parse also marks the elements that form the left side of an
// assignment (AssignTarget, MarkAssignmentTarget): for them the generators
// keep the address instead of fetching the value; a call, a conditional in
// parentheses after "*" or before "->", and a parenthesised pointer that is
// subscripted stay values there (TargetSkips): they give the address that
// the store goes through. It allows one assignment
// per expression, looks up the names in the symbol table, and tells the
// caller whether the expression is a constant candidate (ParseOutcome).
// An operator without the operand it takes, or a "?" without its ":", is
// reported there once and the expression is read to its end and refused
// whole (ParseOutcome::Refused): no code and no folding see the gap.
// FoldConstant then uses ExprStack as an operand stack: it replaces an
// operator over number operands by the resulting number where the table's
// Fold column says so, both for constant expressions (EvalConstExpression)
// and while code is generated.
#include <cstdlib>

#include "ccomp/fastc/CCompF.h"

namespace ccomp {

int CCompF::FindOpenParen() {
  for (int i = ExprStack.Count() - 1; i >= 0; --i)
    if (ExprStack.At(i).Op == FOp::OpenParen) return i;
  return -1;
}

int CCompF::FindPreviousArgument(const std::string& callee) {
  // The call's own number tells its commas from those of a call of the same
  // function nested in one of its arguments.
  const int open = FindOpenParen();
  const int callSeq = open >= 0 ? ExprStack.At(open).CallSeq : -1;
  for (int i = Postfix.Count() - 1; i >= 0; --i) {
    const ExprElement& e = Postfix.At(i);
    if (callSeq >= 0) {
      if (e.Op == FOp::Comma && e.CallSeq == callSeq) return i;
      continue;
    }
    if (e.Text == callee) return -1;
    if (e.Op == FOp::Comma && e.Callee == callee) return i;
  }
  return -1;
}

ExprElement* CCompF::FindElementBySeq(int n) {
  // While an expression is parsed, every element is numbered below
  // ElementSeq and the stack holds them in the order of their numbers, the
  // ":::" marks (all numbered kNoSeq) aside: below an element numbered
  // lower than n none is numbered n.
  constexpr int kMarkSeq = ExprElement::kNoSeq;
  if (n >= ElementSeq && n != kMarkSeq) return nullptr;
  for (int i = ExprStack.Count() - 1; i >= 0; --i) {
    const ExprElement& e = ExprStack.At(i);
    if (e.Seq == n) return &ExprStack.At(i);
    if (e.Seq < n && e.Seq != kMarkSeq && n != kMarkSeq) break;
  }
  for (int i = Postfix.Count() - 1; i >= 0; --i)
    if (Postfix.At(i).Seq == n) return &Postfix.At(i);
  return nullptr;
}

void CCompF::MarkAssignmentTarget(int n) {
  for (int k = n; k >= 0; --k) {
    // A whole value that ends here: the walk goes on in front of it.
    if (const auto skip = TargetSkips.find(k + 1); skip != TargetSkips.end()) {
      k = skip->second;
      continue;
    }
    ExprElement* e = FindElementBySeq(k);
    if (!e) continue;
    if (e->Op == FOp::Question || e->Op == FOp::Colon || e->Op == FOp::ConditionalEnd ||
        e->Kind == ElementKind::Call)
      return;
    // An element already marked was reached by an earlier assignment's walk,
    // which went on from there exactly as this one would: a chain of
    // assignments stays linear in its length.
    if (e->AssignTarget) return;
    e->AssignTarget = true;
    // The subscript of the target is a value, whatever it holds ("?:", "*p"):
    // the walk goes on with the array or pointer in front of it.
    if (e->Op == FOp::Subscript && e->OpenSeq >= 0) k = e->OpenSeq;
  }
}

const syOperator* CCompF::MatchOperator() {
  const syOperator* found = nullptr;
  for (const syOperator* row : OperatorsByLength()) {
    if (MatchText(row->Text)) {
      found = row;
      break;
    }
  }
  if (!found) return nullptr;
  bool prefix = ElementSeq == 0;
  // A postfix "++" or "--" just before ends an operand: what follows it is binary.
  if (!prefix && !ExprStack.IsEmpty() && ExprStack.Top().Seq == ElementSeq - 1 &&
      ExprStack.Top().Op != FOp::PostIncrement && ExprStack.Top().Op != FOp::PostDecrement)
    prefix = true;
  if (!prefix && !Postfix.IsEmpty()) {
    const ExprElement& last = Postfix.Top();
    if (last.Seq == ElementSeq - 1 &&
        (last.Op == FOp::Question || last.Op == FOp::Colon || last.Op == FOp::ConditionalEnd ||
         last.Op == FOp::Comma || last.Op == FOp::Sequence))
      prefix = true;
  }
  if (prefix && found->Prefix != FOp::None) return &OperatorRow(found->Prefix);
  return found;
}

void CCompF::FloatConstantError() {
  Error("lebegőpontos konstans nem használható a Fast C-ben");
  // The fraction and the exponent go with it.
  while (
      IsAlnum(CurChar()) || CurChar() == '.' ||
      ((CurChar() == '+' || CurChar() == '-') && LinePos > 0 && (Line[LinePos - 1] | 0x20) == 'e'))
    ++LinePos;
}

void CCompF::ReadStarCall() {
  // "(*f)(...)" calls through f as "f(...)" does: the "(" and the "*" in
  // front of the name are dropped with the ")" after it.
  const int n = ExprStack.Count();
  if (n < 2) return;
  const ExprElement& star = ExprStack.At(n - 1);
  const ExprElement& open = ExprStack.At(n - 2);
  if (star.Op != FOp::Dereference || star.Seq != ElementSeq - 1 || open.Op != FOp::OpenParen ||
      open.Kind != ElementKind::Operator || open.Seq != ElementSeq - 2)
    return;
  int pos = LinePos;
  while (Line[pos] == ' ' || Line[pos] == '\t') ++pos;
  if (Line[pos] != ')') return;
  int next = pos + 1;
  while (Line[next] == ' ' || Line[next] == '\t') ++next;
  if (Line[next] != '(') return;
  ExprStack.Pop();
  ExprStack.Pop();
  LinePos = pos + 1;
}

void CCompF::popToPostfix() { Postfix.Push(ExprStack.Pop()); }

void CCompF::OpenCall(const std::string& name) {
  ExprElement call(name, ElementSeq++, ElementKind::Call, 1, kPriorityPostfix, false);
  call.CallSeq = call.Seq;
  // A call inside a later argument of a call still open around it may reach that callee,
  // directly, through other functions, through a pointer or inside a library routine, and
  // write the cells its arguments so far were stored in: that outer call keeps all its
  // arguments on the stack until its CALL. (A call inside the first argument runs before
  // anything is stored.)
  for (int i = 0; i < ExprStack.Count(); ++i) {
    ExprElement& outer = ExprStack.At(i);
    if (outer.Kind == ElementKind::Call && outer.ArgCount > 1) outer.SaveArguments = true;
  }
  ExprStack.Push(call);
  // The "(" itself is read as an operator and stacked as the call's own.
  MatchOperator();
  ExprElement paren(FOp::OpenParen, ElementSeq++, ElementKind::CallParen);
  paren.Callee = name;
  paren.CallSeq = call.CallSeq;
  ExprStack.Push(paren);
}

std::string CCompF::ReadNumberText(long long& wide) {
  const char c = CurChar();
  std::string text;
  wide = 0;
  if (c == '0' && (NextChar() == 'x' || NextChar() == 'X')) {
    text += TakeChar();
    text += TakeChar();
    std::string digits;
    while (IsHexDigit(CurChar())) {
      const char h = TakeChar();
      digits += h;
      wide = fold::appendDigit(wide, 16, IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    if (digits.empty()) {
      Error("hibás hexa szám");
    } else {
      const size_t nz = digits.find_first_not_of('0');
      const bool beyond = nz != std::string::npos && digits.size() - nz > 4;
      const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 16);
      text = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v)));
      if (beyond) Warning("figyelmeztetés: a konstans nem fér el 16 biten");
    }
  } else {
    while (IsDigit(CurChar())) {
      text += TakeChar();
      wide = fold::appendDigit(wide, 10, text.back() - '0');
    }
    // No octal: 010 is ten.
    const size_t nz = text.find_first_not_of('0');
    text = nz == std::string::npos ? "0" : text.substr(nz);
    if (CurChar() == '.') FloatConstantError();
    if (text.size() > 5 || std::stol(text) > 0xFFFF) {
      // Beyond 16 bits: warned of, and held to 32 bits as folding counts.
      Warning("figyelmeztetés: a konstans nem fér el 16 biten");
      text = std::to_string(numberValue(text));
    }
  }
  return text;
}

std::string CCompF::ReadStringText() {
  std::string text(1, TakeChar());
  while (CurChar()) {
    const char k = TakeChar();
    text += k;
    if (k == '\\' && CurChar()) {
      text += TakeChar();
      continue;
    }
    if (k == '"') break;
  }
  return text;
}

void CCompF::PlaceOperator(const syOperator& op) {
  switch (op.Code) {
    case FOp::OpenParen:
      ExprStack.Push(ExprElement(FOp::OpenParen, ElementSeq++));
      break;
    case FOp::CloseParen:
      PlaceCloseParen();
      break;
    case FOp::OpenBracket:
      PlaceOpenBracket();
      break;
    case FOp::Subscript:
      PlaceSubscript();
      break;
    case FOp::Comma:
      PlaceComma();
      break;
    case FOp::Question:
    case FOp::Colon:
      PlaceConditional(op);
      break;
    default:
      PlaceStacked(op);
      break;
  }
}

void CCompF::PlaceCloseParen() {
  if (!ExprStack.IsEmpty() && ExprStack.Top().Kind == ElementKind::CallParen &&
      ExprStack.Top().Seq == ElementSeq - 1) {
    ExprStack.Pop();
    if (!ExprStack.IsEmpty()) {
      ExprElement call = ExprStack.Pop();
      call.ArgCount = 0;
      Postfix.Push(call);
      TargetSkips[ElementSeq] = call.Seq;
    }
  } else {
    while (!ExprStack.IsEmpty()) {
      if (ExprStack.Top().Op == FOp::OpenParen) {
        const ExprElement open = ExprStack.Pop();
        ParenCloseNext = ElementSeq;
        ParenCloseOpen = open.Seq;
        ParenCloseQuestion = !QuestionSeqs.empty() && QuestionSeqs.back() > open.Seq;
        if (open.Kind == ElementKind::CallParen)
          TargetSkips[ElementSeq] = open.CallSeq;
        else if (!QuestionSeqs.empty() && QuestionSeqs.back() > open.Seq && !ExprStack.IsEmpty() &&
                 ExprStack.Top().Op == FOp::Dereference && ExprStack.Top().Seq == open.Seq - 1)
          TargetSkips[ElementSeq] = open.Seq;
        break;
      }
      popToPostfix();
    }
  }
}

void CCompF::PlaceOpenBracket() {
  // "(...)[i]": the pointer in the parentheses is a value in a target too.
  // A call whose arguments the ")" closed waits on the stack: its result
  // is the pointer, so it goes before the subscript.
  if (ParenCloseNext == ElementSeq) {
    TargetSkips.emplace(ElementSeq, ParenCloseOpen);
    if (!ExprStack.IsEmpty() && ExprStack.Top().Kind == ElementKind::Call) popToPostfix();
  }
  // "s.m[i][j]": the member access waits for its first subscript only; the
  // next one subscripts the element it gives.
  if (!ExprStack.IsEmpty() && !Postfix.IsEmpty() && Postfix.Top().Op == FOp::Subscript &&
      Postfix.Top().Seq == ElementSeq - 1 &&
      (ExprStack.Top().Op == FOp::Dot || ExprStack.Top().Op == FOp::Arrow))
    popToPostfix();
  ExprStack.Push(ExprElement(FOp::OpenBracket, ElementSeq++));
}

void CCompF::PlaceSubscript() {
  int openSeq = -1;
  while (!ExprStack.IsEmpty()) {
    if (ExprStack.Top().Op == FOp::OpenBracket) {
      openSeq = ExprStack.Pop().Seq;
      break;
    }
    popToPostfix();
  }
  ExprElement close(FOp::Subscript, ElementSeq++);
  close.OpenSeq = openSeq;
  Postfix.Push(close);
}

void CCompF::PlaceComma() {
  while (!ExprStack.IsEmpty() && ExprStack.Top().Op != FOp::OpenParen) popToPostfix();
  // Between parentheses of its own, not a call's, "," is the comma operator: the operand
  // before it is complete, its value is dropped, and the one after it is the value.
  if (!ExprStack.IsEmpty() && ExprStack.Top().Kind != ElementKind::CallParen) {
    Postfix.Push(ExprElement(FOp::Sequence, ElementSeq++));
    return;
  }
  std::string callee;
  int callSeq = -1;
  if (!ExprStack.IsEmpty()) {
    callee = ExprStack.Top().Callee;
    callSeq = ExprStack.Top().CallSeq;
  }
  const int previous = FindPreviousArgument(callee);
  const int index = previous < 0 ? 0 : Postfix.At(previous).ArgCount + 1;
  ExprElement comma(FOp::Comma, ElementSeq++);
  comma.ArgCount = index;
  comma.Callee = callee;
  comma.CallSeq = callSeq;
  Postfix.Push(comma);
  if (ExprStack.Count() >= 2) ExprStack.At(ExprStack.Count() - 2).ArgCount += 1;
}

void CCompF::PlaceConditional(const syOperator& op) {
  const FOp code = op.Code;
  // A ":" ends the conditionals that stand complete between it and its
  // own "?" ("c ? d ? 1 : 2 : 3"); their end marks were stacked after that
  // "?". A mark stacked before it ends later ("c ? 1 : d ? 2 : 3").
  int ownQuestion = -1;
  if (code == FOp::Colon) {
    int open = 0;
    for (int i = Postfix.Count() - 1; i >= 0 && ownQuestion < 0; --i) {
      const ExprElement& e = Postfix.At(i);
      if (e.Kind != ElementKind::Operator) continue;
      if (e.Op == FOp::Colon) ++open;
      if (e.Op == FOp::Question && open-- == 0) ownQuestion = e.Seq;
    }
  }
  // An open "(" or "[" holds the conditional inside it.
  while (!ExprStack.IsEmpty() && ExprStack.Top().Priority != kPriorityBracket &&
         (ExprStack.Top().Priority < op.Priority ||
          (ExprStack.Top().Op == FOp::ConditionalEnd && ownQuestion >= 0 &&
           ExprStack.Top().OpenSeq > ownQuestion)))
    popToPostfix();
  if (code == FOp::Question) QuestionSeqs.push_back(ElementSeq);
  Postfix.Push(ExprElement(code, ElementSeq++));
  if (code == FOp::Colon) {
    ExprElement mark(FOp::ConditionalEnd, ExprElement::kNoSeq);
    mark.OpenSeq = ElementSeq - 1;
    ExprStack.Push(mark);
  }
}

void CCompF::PlaceStacked(const syOperator& op) {
  const FOp code = op.Code;
  while (!ExprStack.IsEmpty() && ExprStack.Top().Priority != kPriorityBracket &&
         (ExprStack.Top().Priority < op.Priority ||
          (ExprStack.Top().Priority == op.Priority && op.LeftToRight)))
    popToPostfix();
  if (code == FOp::Arrow && ParenCloseNext == ElementSeq && ParenCloseQuestion)
    TargetSkips.emplace(ElementSeq, ParenCloseOpen);
  if (op.Kind == OperatorKind::Assignment) MarkAssignmentTarget(ElementSeq);
  // The left operand of "&&" and "||" is complete here: a test after it
  // decides whether the right one runs at all.
  if (code == FOp::LogicalAnd || code == FOp::LogicalOr)
    Postfix.Push(
        ExprElement(code == FOp::LogicalAnd ? FOp::AndTest : FOp::OrTest, ExprElement::kNoSeq));
  ExprStack.Push(ExprElement(code, ElementSeq++));
}

ParseOutcome CCompF::ParseExpression(const std::string& terminators) {
  ExprStack.Clear();
  Postfix.Clear();
  const int errorsBefore = ErrorCount;
  ElementSeq = 0;
  UnmatchedParen = false;
  TargetSkips.clear();
  ParenCloseNext = -1;
  QuestionSeqs.clear();
  bool constant = true;
  const auto outcome = [&constant]() {
    return constant ? ParseOutcome::Constant : ParseOutcome::NonConstant;
  };
  // Whether the last thing read ends an operand (a name, a literal, ")", "]",
  // a postfix "++"): another operand right after it ("a b") has no operator
  // to join it and would be dropped without a word.
  bool operandEnded = false;
  int tokenStart = LinePos;
  // False when the expression ends before the operand: outside brackets, a second operand is
  // where a ';' is missing, which the statement reports (once) before it reads on from there.
  const auto startOperand = [&]() {
    if (!operandEnded) {
      operandEnded = true;
      return true;
    }
    bool bracketOpen = false;
    for (int i = 0; i < ExprStack.Count(); ++i)
      bracketOpen = bracketOpen || ExprStack.At(i).Priority == kPriorityBracket;
    if (!bracketOpen) {
      LinePos = tokenStart;
      return false;
    }
    SyntaxError();
    return true;
  };
  // An operator without the operand it takes ("a +", "/ b", "f(1,)", "()") is reported once,
  // here, and the rest of the expression is read without a word: the expression is refused
  // whole, so that neither folding nor the code meets the gap.
  bool missingOperand = false;
  int openQuestions = 0;  // "?" read, less ":" read
  const auto operandMissing = [&]() {
    if (!missingOperand) SyntaxError();
    missingOperand = true;
  };
  for (;;) {
    SkipBlanks();
    tokenStart = LinePos;
    const std::string name = ReadSymbolName();
    if (!name.empty()) {
      if (!startOperand()) break;
      if (name != "sizeof") ReadStarCall();
      if (name == "sizeof") {
        ParseSizeof();
      } else if (SkipBlanks() == '(') {
        OpenCall(name);
        operandEnded = false;  // the arguments follow
      } else {
        const bool member = !ExprStack.IsEmpty() &&
                            (ExprStack.Top().Op == FOp::Dot || ExprStack.Top().Op == FOp::Arrow) &&
                            ExprStack.Top().Seq == ElementSeq - 1;
        Postfix.Push(ExprElement(name, ElementSeq++,
                                 member ? ElementKind::Member : ElementKind::Identifier, 0, 0,
                                 false));
      }
      constant = false;
      continue;
    }
    const char c = CurChar();
    // A ":" that ends a constant expression ("case 1:") belongs to a "?" still open.
    const bool conditionalColon = c == ':' && openQuestions > 0;
    if (c == 0 || (terminators.find(c) != std::string::npos && !conditionalColon)) break;
    if (c == ')' && FindOpenParen() < 0) {
      UnmatchedParen = true;
      break;
    }
    if (c == ',' && FindOpenParen() < 0) break;
    if (IsDigit(c)) {
      if (!startOperand()) break;
      long long wide = 0;
      std::string text = ReadNumberText(wide);
      // A number beyond int is an unsigned int (the dialect has no long); a sign before one
      // stays an operator, folded as unsigned.
      const bool isUnsigned = numberValue(text) > 32767 || numberValue(text) < -32768;
      if (!isUnsigned && !ExprStack.IsEmpty() &&
          (ExprStack.Top().Op == FOp::Negate || ExprStack.Top().Op == FOp::UnaryPlus)) {
        if (ExprStack.Top().Op == FOp::Negate) {
          text = text[0] == '-' ? text.substr(1) : "-" + text;
          wide = -wide;
        }
        ExprStack.Pop();
        --ElementSeq;
      }
      Postfix.Push(ExprElement(text, ElementSeq++, ElementKind::Number, 0, 0, false));
      Postfix.Top().UnsignedValue = isUnsigned;
      Postfix.Top().WideValue = wide;
      continue;
    }
    if (c == '\'') {
      if (!startOperand()) break;
      TakeChar();
      const int value = static_cast<signed char>(ReadLiteralChar());
      NeedChar('\'');
      Postfix.Push(
          ExprElement(std::to_string(value), ElementSeq++, ElementKind::Number, 0, 0, false));
      continue;
    }
    if (c == '"') {
      if (!startOperand()) break;
      const std::string text = ReadStringText();
      Postfix.Push(ExprElement(text, ElementSeq++, ElementKind::String, 0, 0, false));
      constant = false;
      continue;
    }
    if (c == '.' && IsDigit(NextChar())) {
      FloatConstantError();
      operandEnded = true;  // refused already, it stands in the operand's place
      continue;
    }
    const syOperator* op = MatchOperator();
    if (!op) {
      Error("szintaktikailag hibás a kifejezés");
      return ParseOutcome::Error;
    }
    // Everything but a prefix operator and "(" follows an operand; ")" right after its call's
    // "(" closes an empty argument list.
    const bool emptyCall = op->Code == FOp::CloseParen && !ExprStack.IsEmpty() &&
                           ExprStack.Top().Kind == ElementKind::CallParen &&
                           ExprStack.Top().Seq == ElementSeq - 1;
    if (!operandEnded && op->Code != FOp::OpenParen && op->Form != OperatorForm::Prefix &&
        op->Kind != OperatorKind::Unary && !emptyCall)
      operandMissing();
    // After ")", "]" and a postfix "++" or "--" an operand has ended; after
    // any other operator one is still to come.
    operandEnded = op->Code == FOp::CloseParen || op->Code == FOp::Subscript ||
                   op->Code == FOp::PostIncrement || op->Code == FOp::PostDecrement;
    if (op->Code == FOp::Question) ++openQuestions;
    if (op->Code == FOp::Colon) --openQuestions;
    PlaceOperator(*op);
  }
  // The expression ends where an operand, or the ":" of a "?", is still to come.
  if (ElementSeq > 0 && (!operandEnded || openQuestions > 0)) operandMissing();
  if (missingOperand) return ParseOutcome::Refused;
  while (!ExprStack.IsEmpty()) popToPostfix();
  int assignments = 0, parens = 0;
  for (int i = 0; i < Postfix.Count(); ++i) {
    const ExprElement& e = Postfix.At(i);
    if (e.OpKind() == OperatorKind::Assignment) ++assignments;
    if (e.Op == FOp::OpenParen) ++parens;
  }
  if (parens) {
    Error("Szintaktikai hiba. Hiányzó ')'..");
    return ParseOutcome::Refused;
  }
  if (assignments > 1) {
    Error("többszörös hozzárendelés nem lehetséges");
    return ParseOutcome::Error;
  }
  // The dialect takes an assignment only as a whole expression: its value is used by nothing.
  if (assignments == 1 && Postfix.Top().OpKind() != OperatorKind::Assignment) {
    Error("az értékadás értéke nem használható fel: az értékadás csak önálló kifejezés lehet");
    return ParseOutcome::Error;
  }
  for (int i = 0; i < Postfix.Count(); ++i) {
    ExprElement& e = Postfix.At(i);
    if (e.Kind == ElementKind::Identifier) {
      e.Symbol = LookupElement(e);
      if (!e.Symbol || Sym(e.Symbol).Storage == SymbolStorage::DeclaredOnly)
        NoteNameNotYetDefined(e.Text);
    }
    if (e.Kind == ElementKind::Call) {
      const int s = LookupName(e.Text);
      if (!s || Sym(s).Storage == SymbolStorage::DeclaredOnly) NoteNameNotYetDefined(e.Text);
    }
    if (e.Kind == ElementKind::Call && e.SaveArguments) {
      for (int k = 0; k < i; ++k)
        if (Postfix.At(k).Op == FOp::Comma && Postfix.At(k).CallSeq == e.CallSeq)
          Postfix.At(k).SaveArguments = true;
    }
  }
  if (ErrorCount != errorsBefore) return ParseOutcome::Error;
  // A whole struct used as a value: the expression has been read to its end.
  RefuseWholeStructValues();
  if (ErrorCount != errorsBefore) return ParseOutcome::Refused;
  NoteAddressesTaken();
  return outcome();
}

void CCompF::RefuseWholeStructValues() {
  // What each operand on the walk's stack is: a whole struct, the address of one (a pointer to
  // structs, an array of them, "&" of one) with the tag, or anything else.
  enum class Shape { Other, Whole, Address };
  struct Operand {
    Shape shape = Shape::Other;
    int tag = 0;
  };
  const auto ofSymbol = [this](const FSYMBOL& s) {
    const bool structType = s.Type == TypeCode::Struct || s.Type == TypeCode::Union;
    if (!structType || !s.Tag || s.InnerPointee != TypeCode::None) return Operand{};
    return Operand{s.Identity == IdentityCode::Variable ? Shape::Whole : Shape::Address, s.Tag};
  };
  std::vector<Operand> stack;
  // The second operands of the "?:" whose third is still to come, innermost last.
  std::vector<Operand> chosen;
  const auto take = [&stack]() {
    const Operand o = stack.back();
    stack.pop_back();
    return o;
  };
  for (int i = 0; i < Postfix.Count(); ++i) {
    const ExprElement& e = Postfix.At(i);
    const OperandCount n = OperandsOf(e);
    // A list this walk does not follow: nothing refused.
    if (stack.size() < static_cast<size_t>(n.takes)) return;
    Operand result;
    if (e.Kind == ElementKind::Identifier) {
      result = ofSymbol(Sym(e.Symbol));
    } else if (e.Kind == ElementKind::Call) {
      if (n.takes && take().shape == Shape::Whole) return StructValueError();
    } else if (n.takes == 1) {
      // The value of "#SEQ#"'s operand is dropped: a whole struct there is no copy.
      const Operand o = take();
      // A whole struct has no value for an operator ("!", "-", "~", "++"), a condition ("?",
      // "&&", "||") or an argument: only "&" takes it, and the second and third operands of
      // "?:" choose one.
      const bool takesWhole = e.Op == FOp::Sequence || e.Op == FOp::AddressOf ||
                              e.Op == FOp::Dereference || e.Op == FOp::Colon ||
                              e.Op == FOp::ConditionalEnd;
      if (o.shape == Shape::Whole && !takesWhole) return StructValueError();
      if (e.Op == FOp::Dereference && o.shape == Shape::Address) result = {Shape::Whole, o.tag};
      if (e.Op == FOp::AddressOf && o.shape == Shape::Whole) result = {Shape::Address, o.tag};
      if (e.Op == FOp::Colon) chosen.push_back(o);
      if (e.Op == FOp::ConditionalEnd && !chosen.empty()) {
        // "?:" gives what its second and third operands are: two whole structs give a whole
        // struct (its members can be read, nothing else), the address of one and another value
        // an address; a whole struct beside anything else would be taken as a value.
        const Operand second = chosen.back();
        chosen.pop_back();
        if ((second.shape == Shape::Whole) != (o.shape == Shape::Whole)) return StructValueError();
        if (second.shape == Shape::Whole && second.tag != o.tag)
          return MixedStructChoiceError(Sym(second.tag).Name, Sym(o.tag).Name);
        if (second.shape != Shape::Other)
          result = second;
        else if (o.shape != Shape::Other)
          result = o;
      }
    } else if (n.takes == 2) {
      const Operand right = take(), left = take();
      const ExprElement* member = i > 0 ? &Postfix.At(i - 1) : nullptr;
      // Nor for an assignment, arithmetic, a comparison or a subscript's index: only a member
      // access or a subscript takes it on its left.
      const bool access = e.Op == FOp::Dot || e.Op == FOp::Arrow || e.Op == FOp::Subscript;
      if ((!access && left.shape == Shape::Whole) || right.shape == Shape::Whole)
        return StructValueError();
      if (e.Op == FOp::Subscript && left.shape == Shape::Address) result = {Shape::Whole, left.tag};
      if ((e.Op == FOp::Dot || e.Op == FOp::Arrow) && left.shape != Shape::Other &&
          member->Kind == ElementKind::Member)
        if (const int m = FindMember(left.tag, member->Text)) result = ofSymbol(Sym(m));
    }
    if (n.leaves) stack.push_back(result);
  }
  if (stack.size() == 1 && stack.back().shape == Shape::Whole) StructValueError();
}

bool CCompF::FoldConstant(const ExprElement& e) {
  const syOperator& op = OperatorRow(e.Op);
  if (op.Fold == FoldRule::Skip) return false;
  const int need = e.Unary ? 1 : 2;
  if (ExprStack.Count() < need) {
    Error("konstans számítás: stack méret hiba");
    return false;
  }
  for (int k = 0; k < need; ++k)
    if (ExprStack.At(ExprStack.Count() - 1 - k).Kind != ElementKind::Number) return false;
  if (op.Fold == FoldRule::Keep) return false;
  if (e.Unary) {
    FoldUnary(op);
  } else {
    FoldBinary(op);
  }
  return true;
}

namespace {

// The fold of a folded operator of the table.
fold::Operation foldOperationOf(FOp op) {
  switch (op) {
    case FOp::Complement:
      return fold::Operation::Complement;
    case FOp::Negate:
      return fold::Operation::Negate;
    case FOp::Not:
      return fold::Operation::Not;
    case FOp::BitOr:
      return fold::Operation::Or;
    case FOp::BitXor:
      return fold::Operation::Xor;
    case FOp::BitAnd:
      return fold::Operation::And;
    case FOp::Multiply:
      return fold::Operation::Multiply;
    case FOp::Divide:
      return fold::Operation::Divide;
    case FOp::Modulo:
      return fold::Operation::Remainder;
    case FOp::Add:
      return fold::Operation::Add;
    case FOp::Subtract:
      return fold::Operation::Subtract;
    case FOp::ShiftLeft:
      return fold::Operation::ShiftLeft;
    case FOp::ShiftRight:
      return fold::Operation::ShiftRight;
    case FOp::Equal:
      return fold::Operation::Equal;
    case FOp::NotEqual:
      return fold::Operation::NotEqual;
    case FOp::Less:
      return fold::Operation::Less;
    case FOp::LessEqual:
      return fold::Operation::LessEqual;
    case FOp::Greater:
      return fold::Operation::Greater;
    default:
      return fold::Operation::GreaterEqual;
  }
}

fold::Constant foldConstantOf(const ExprElement& e) {
  const long long value = numberValue(e.Text);
  return {value, e.WideValue.value_or(value), e.UnsignedValue};
}

// The number element e becomes the folded constant c.
void setFoldedConstant(ExprElement& e, const fold::Constant& c) {
  e.Text = std::to_string(c.value);
  e.Kind = ElementKind::Number;
  e.UnsignedValue = c.isUnsigned;
  e.WideValue = c.wide;
}

}  // namespace

void CCompF::FoldUnary(const syOperator& op) {
  ExprElement a = ExprStack.Pop();
  if (op.Fold == FoldRule::Refuse) {
    // "++" and "--" need a variable.
    Error(std::string("A következő operátor nem használható ebben a kontextusban: ") + op.Text);
    setFoldedConstant(a, {0, 0, a.UnsignedValue});
  } else {
    setFoldedConstant(a, fold::unary(foldOperationOf(op.Code), foldConstantOf(a)).constant);
  }
  ExprStack.Push(a);
}

void CCompF::FoldBinary(const syOperator& op) {
  const ExprElement right = ExprStack.Pop();
  ExprElement left = ExprStack.Pop();
  // As the run-time code computes: on 16-bit values, unsigned when either operand is an
  // unsigned int (a shift follows its left operand), wrapping at 16 bits.
  const fold::Result r =
      fold::binary(foldOperationOf(op.Code), foldConstantOf(left), foldConstantOf(right));
  if (r.fault == fold::Fault::DivisionByZero) Error("osztás nullával");
  if (r.fault == fold::Fault::QuotientOverflow) Error("konstans számítás: túlcsordulás");
  setFoldedConstant(left, r.constant);
  ExprStack.Push(left);
}

bool CCompF::EvalConstExpression(int& value, const char* terminators, long long* wide) {
  const ParseOutcome r = ParseExpression(terminators);
  if (r != ParseOutcome::Constant) {
    if (r == ParseOutcome::NonConstant) Error("konstans kifejezésnek kell lennie");
    ExprStack.Clear();
    return false;
  }
  ExprStack.Clear();
  for (int i = 0; i < Postfix.Count(); ++i) {
    const ExprElement& e = Postfix.At(i);
    if (e.Kind == ElementKind::Number) {
      ExprStack.Push(e);
    } else if (!FoldConstant(e)) {
      ExprStack.Push(e);
    }
  }
  const bool ok = ExprStack.Count() == 1 && ExprStack.Top().Kind == ElementKind::Number;
  if (ok) value = numberValue(ExprStack.Top().Text);
  if (ok && wide) *wide = foldConstantOf(ExprStack.Top()).wide;
  ExprStack.Clear();
  if (!ok) Error("konstans kifejezésnek kell lennie");
  return ok;
}

void CCompF::ParseSizeof() {
  NeedText("(");
  const TypeCode type = ReadType();
  int size = BasicTypeSize(type);
  switch (type) {
    case TypeCode::Struct:
    case TypeCode::Union: {
      const std::string name = ReadSymbolName();
      if (name.empty()) {
        IllegalSymbolError();
      } else if (const int tag = FindStructTag(name)) {
        size = Symbols[tag].Size;
      } else {
        Error("ismeretlen struct");
      }
      break;
    }
    default:
      break;
  }
  if (size && MatchChar('*')) {
    size = 2;
    MatchChar('*');
  }
  if (size == 0) Error("meg kell adni a típust");
  NeedText(")");
  Postfix.Push(ExprElement(std::to_string(size), ElementSeq++, ElementKind::Number, 0, 0, false));
}

}  // namespace ccomp
