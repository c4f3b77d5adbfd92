// Fast C function definitions with their data areas (parameter cells, local
// cells, string literals), the statement dispatcher and compound statement,
// and the "#asm" block.
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

bool CCompF::DefineFunction(const std::string& givenName, bool parametersRead) {
  std::string name = givenName;
  if (name.empty()) {
    name = ReadSymbolName();
    if (name.empty()) {
      Error("Nem megengedett funkció vagy deklaráció");
      ClearLine();
      return false;
    }
  }
  LastStatement = StatementKind::None;
  LiteralPool.clear();
  LiteralLabel = NewLabel();
  FunctionLine = LineNumber;
  InFunction = true;
  CurrentFunction = FindGlobal(name);
  int savedValue = 0;
  SymbolStorage savedStorage = SymbolStorage::None;
  if (CurrentFunction) {
    savedValue = Symbols[CurrentFunction].Value;
    savedStorage = Symbols[CurrentFunction].Storage;
    Symbols[CurrentFunction].Storage = SymbolStorage::DefinedHere;
  }
  if (givenName.empty()) {
    if (CurrentFunction) {
      FSYMBOL& s = Symbols[CurrentFunction];
      if (s.Identity != IdentityCode::Function || s.Type != TypeCode::Int || s.PointeeTag != 0)
        AlreadyDefinedError();
      if (s.Value != kStorageExtern)
        AlreadyDefinedError();
      else
        s.Value = kStorageDefinition;
    } else {
      CurrentFunction = AddSymbol(name, IdentityCode::Function, "", 0, 0, kStorageDefinition,
                                  SymbolStorage::DefinedHere, TypeCode::Int);
      savedValue = kStorageExtern;
      savedStorage = SymbolStorage::DeclaredOnly;
    }
  } else if (!CurrentFunction) {
    Error("hiányzó deklaráció");
  } else if (Symbols[CurrentFunction].Value == kStorageDefinition) {
    // A head with parameters after the body may still be a prototype: the fault is told once
    // a body follows it.
    if (parametersRead) {
      AlreadyDefinedError();
    } else {
      headOfDefinedFunction_ = true;
      faultsIfBody_.push_back({currentPlace(), base::text::msg("már definiálva")});
    }
  } else {
    Symbols[CurrentFunction].Value = kStorageDefinition;
  }
  FunctionName = name;
  const SourcePlace head = currentPlace();
  cLabels_.clear();
  if (!givenName.empty() || MatchChar('(')) {
    LastParameter.clear();
    base::StringList& s = *CurrentSection;
    if (s.empty() || !s[s.count() - 1].empty()) EmitText("\n", false);
    const int dataAreaLine = s.count() - 1;
    std::vector<int> parameterSlots;
    EmitText(SymbolLabel(name) + DataAreaSuffix + ":\n", false);
    LocalHeapOpen = false;
    HeapLocalsLine = s.count() - 1;
    s.add("");
    LocalsLine = DataEndLine = s.count() - 1;
    s.add("");
    EntryLine = s.count() - 1;
    EmitText(SymbolLabel(name) + ":\n", false);
    bool listed = false;
    // "void" alone in the list, wherever its lines break, says what "()" says.
    bool voidList = false;
    if (!parametersRead) {
      while (!InputDone() && !MatchChar(')')) {
        const bool voidWord = !listed && MatchWord("void");
        if (voidWord && SkipBlanks() == ')') {
          voidList = MatchChar(')');
          break;
        }
        listed = true;
        const TypeCode type = voidWord ? TypeCode::None : ReadType();
        if (type == TypeCode::Struct || type == TypeCode::Union) {
          const std::string tagName = ReadSymbolName();
          if (tagName.empty()) {
            IllegalSymbolError();
          } else {
            int tag = FindStructTag(tagName);
            if (!tag) tag = DefineStructTag(tagName, kStorageDefinition, type == TypeCode::Struct);
            parameterSlots.push_back(DeclareParameter(TypeCode::Struct, tag));
          }
        } else if (type != TypeCode::None) {
          parameterSlots.push_back(DeclareParameter(type, 0));
        } else {
          Error("hibás paraméter: típus kell");
          if (!voidWord) SkipToken();
        }
        const char c = SkipBlanks();
        if (c == ';' || InputDone()) {
          // The list never closed: its ")" is missing before the ";".
          if (c == ';') Error("hiányzó token");
          break;
        }
        if (c != ')' && !MatchChar(',')) Error("hiányzó ','");
      }
    }
    // What follows the list, wherever the lines break: a ";" makes the head a declaration, also
    // one without a type or parameters ("f();").
    const char after = listed || voidList || givenName.empty() ? SkipBlanks() : 0;
    if (after == ';' || (after == ',' && !givenName.empty())) {
      // A prototype with its parameters: it only declares the function. In a declaration list
      // the list reads the "," or ";" after it. A typed "(void)" says nothing of the
      // parameters, as a typed "()" does.
      if (givenName.empty()) MatchChar(';');
      if (!voidList || givenName.empty())
        NotePrototypeParameters(name, static_cast<int>(parameterSlots.size()));
      while (s.count() > dataAreaLine) s.remove(s.count() - 1);
      s.add("");
      // Its parameters' slots are free again; a slot freed by an earlier prototype may have
      // been taken, so the slots are the ones the parameters were given, wherever they lie.
      for (const int slot : parameterSlots)
        if (slot > 0) FreeSymbol(slot);
      if (CurrentFunction) {
        const bool defined = savedValue == kStorageDefinition;
        Symbols[CurrentFunction].Value = defined ? kStorageDefinition : kStorageExtern;
        Symbols[CurrentFunction].Storage = defined ? savedStorage : SymbolStorage::DeclaredOnly;
      }
      InFunction = false;
      CurrentFunction = 0;
      FunctionName.clear();
      faultsIfBody_.clear();
      headOfDefinedFunction_ = false;
      return !givenName.empty();
    }
    NoteDefinitionParameters(name, static_cast<int>(parameterSlots.size()), head);
    for (const auto& [place, message] : faultsIfBody_) errorAt(place, message);
    faultsIfBody_.clear();
    headOfDefinedFunction_ = false;
    if (!LastParameter.empty()) EmitInstruction("LD (" + SymbolLabel(LastParameter) + "),HL", "");
    DefinesFunction(name);
    // A header at the end of the source has no body: no function is defined.
    // An error that ended the input has failed the compile already.
    SkipBlanks();
    if (InputDone() && ErrorCount == 0) Error("Hiányzó kezdő '{' !");
    CompileStatement();
    if (!LastStatementLeaves()) EmitInstruction("RET", "");
    WriteLiteralPool(1, true);
    InFunction = false;
    Linker->FlushPending(*CurrentSection);
    // The routines came as whole lines: what follows on the source line of the "}" (a global's
    // label) goes on an open line of its own, not onto their last one.
    if (!CurrentSection->empty() && !(*CurrentSection)[CurrentSection->count() - 1].empty())
      CurrentSection->add("");
    CurrentSection = &Linker->Main;
    FlushDeferred();
    return false;
  }
  Error("hiányzó kezdő zárójel");
  Stop = true;
  return false;
}

int CCompF::DeclareParameter(TypeCode type, int tag) {
  const DeclaratorCode declarator = ReadDeclarator();
  const SourcePlace namePlace = currentPlace();
  const std::string name = ReadSymbolName();
  int flags = 0;
  bool pointer = declarator == DeclaratorCode::Pointer;
  bool pointerToPointer = declarator == DeclaratorCode::PointerToPointer;
  if (declarator == DeclaratorCode::FunctionPointer) {
    if (name.empty() && !(CurChar() == ')' && NextChar() == '(')) {
      IllegalSymbolError();
      return 0;
    }
    NeedText(")()");
    flags = FSYMBOL::kFunctionPointer;
    pointer = true;
  }
  if (MatchChar('[')) {
    IndirectionCheck(declarator);
    while (CurChar() && CurChar() != ']' && CurChar() != ';') ++LinePos;
    MatchChar(']');
    if (pointer) pointerToPointer = true;
    pointer = true;
  }
  if (name.empty()) {
    // A prototype may leave a parameter unnamed; a body cannot.
    const char next = SkipBlanks();
    if (next != ',' && next != ')') {
      IllegalSymbolError();
      return 0;
    }
    faultsIfBody_.push_back({namePlace, base::text::msg("illegális symbol név")});
    if (tag && !pointer) StructValueError();
    return 0;
  }
  // A prototype after the body names the body's parameters again.
  const int existing = FindGlobal(LocalName(name));
  const bool redeclared = existing != 0 && headOfDefinedFunction_;
  if (redeclared) faultsIfBody_.push_back({currentPlace(), base::text::msg("már definiálva")});
  const int i = redeclared ? existing : AddLocal(name, IdentityCode::Variable, 0, 0, type);
  FSYMBOL& s = Symbols[i];
  FillSymbol(i, LocalName(name), 0, 0, SymbolStorage::None, type, IdentityCode::Variable);
  s.Flags = flags;
  if (pointerToPointer) {
    s.Identity = IdentityCode::Pointer;
    s.Type = TypeCode::Int;
    s.Unsigned = 0;
    s.PointeeTag = tag;
    s.InnerPointee = type;
  } else {
    s.Identity = pointer ? IdentityCode::Pointer : IdentityCode::Variable;
  }
  InsertLine("DW\t0", EntryLine, true);
  InsertLine(SymbolLabel(LocalName(name)) + ":", EntryLine, false);
  LastParameter = LocalName(name);
  if (tag && !pointerToPointer) {
    // A struct is not passed by value; the parameter is read on as a pointer to it.
    if (!pointer) StructValueError();
    s.Tag = tag;
    s.Identity = IdentityCode::Pointer;
    s.Type = TypeCode::Struct;
  }
  return existing == 0 ? i : 0;
}

void CCompF::DeclareLocals(TypeCode type, int tag) {
  if (InSwitch) Error("ezen a helyen nem engedélyezett (switch/goto)");
  if (DeclaredLocals < 0) Error("először deklarálni kell a blokkban");
  for (;;) {
    if (InputDone()) break;
    const DeclaratorCode declarator = ReadDeclarator();
    const std::string name = ReadSymbolName();
    if (name.empty()) {
      IllegalSymbolError();
      break;
    }
    int flags = 0;
    IdentityCode identity = IdentityCode::Variable;
    TypeCode elementType = type;
    int size = 0;
    if (declarator == DeclaratorCode::FunctionPointer) {
      NeedText(")()");
      flags = FSYMBOL::kFunctionPointer;
    }
    if (MatchChar('[')) {
      IndirectionCheck(declarator);
      if (declarator == DeclaratorCode::Pointer) elementType = TypeCode::Int;
      size = ArraySize();
      ScaleBySize(elementType, tag, size);
      identity = IdentityCode::Array;
    } else if (declarator != DeclaratorCode::Plain) {
      size = 2;
      identity = IdentityCode::Pointer;
      if (declarator == DeclaratorCode::PointerToPointer) elementType = TypeCode::Int;
    } else {
      size = 1;
      ScaleBySize(type, tag, size);
    }
    if (DeclaredLocals >= 0) DeclaredLocals += size;
    // Inside the program's own "#pragma mblock" block the cells stay with
    // the function: a heap block of their own would end the program's block
    // in the assembler, and the rest of the function would leave it.
    const bool inHeap = MblockOpen == 0 && HeapUsed + size < HeapSize;
    if (inHeap) {
      HeapUsed += size;
      if (!LocalHeapOpen) {
        LocalHeapOpen = true;
        InsertLine("endmb", HeapLocalsLine, true);
        InsertLine(HeapBlockStart(), HeapLocalsLine, true);
        HeapLocalsLine += 1;
        LocalsLine += 3;
        DataEndLine += 3;
      }
    }
    const int i = AddLocal(name, identity, tag, 0, elementType);
    FillSymbol(i, LocalName(name), tag, 0, SymbolStorage::None, elementType, identity);
    Symbols[i].Flags = flags;
    if (declarator == DeclaratorCode::PointerToPointer ||
        (identity == IdentityCode::Array && declarator == DeclaratorCode::Pointer))
      Symbols[i].InnerPointee = type;
    const std::string cell = size == 1   ? "DB\t0"
                             : size == 2 ? "DW\t0"
                                         : "DS\t" + std::to_string(size);
    const int at = inHeap ? HeapLocalsLine : LocalsLine;
    InsertLine(cell, at, true);
    InsertLine(SymbolLabel(LocalName(name)) + ":", at, false);
    if (inHeap) HeapLocalsLine += 2;
    LocalsLine += 2;
    DataEndLine += 2;
    if (!MatchChar(',')) break;
  }
  EndLocalDeclaration();
}

StatementKind CCompF::CompileStatement() {
  const DepthGuard guard(*this);
  SkipBlanks();
  if (InputDone()) {
    LastStatement = StatementKind::Expression;
    return LastStatement;
  }
  StatementKind code = LastStatement;
  if (RefuseForeignWord(true)) return code;
  const TypeCode type = ReadType();
  if (type == TypeCode::Struct || type == TypeCode::Union) {
    const std::string tagName = ReadSymbolName();
    int tag = 0;
    if (tagName.empty()) {
      IllegalSymbolError();
    } else {
      tag = FindStructTag(tagName);
      if (!tag) tag = DefineStructTag(tagName, kStorageDefinition, type == TypeCode::Struct);
    }
    DeclareLocals(TypeCode::Struct, tag);
    return code;
  }
  if (type != TypeCode::None) {
    DeclareLocals(type, 0);
    return code;
  }
  if (DeclaredLocals >= 0) DeclaredLocals = -1;
  if (CurChar() == '#') {
    if (MatchText("#asm")) {
      CopyAsm();
      code = StatementKind::Asm;
    } else {
      ExpressionList(ExpressionMode::Plain);
      NeedSemicolon();
      code = StatementKind::Expression;
    }
  } else if (MatchChar(';')) {
  } else if (MatchWord("break")) {
    BreakStatement();
    NeedSemicolon();
    code = StatementKind::Break;
  } else if (MatchWord("case")) {
    CaseStatement();
    return LabelledStatement(StatementKind::Case);
  } else if (MatchWord("continue")) {
    ContinueStatement();
    NeedSemicolon();
    code = StatementKind::Continue;
  } else if (MatchWord("do")) {
    DoStatement();
    code = StatementKind::Do;
  } else if (MatchWord("default")) {
    DefaultStatement();
    return LabelledStatement(StatementKind::Default);
  } else if (MatchWord("for")) {
    ForStatement();
    code = StatementKind::For;
  } else if (MatchWord("goto")) {
    GotoStatement();
    code = StatementKind::Goto;
  } else if (MatchWord("if")) {
    IfStatement();
    code = StatementKind::If;
  } else if (MatchWord("return")) {
    ReturnStatement();
    NeedSemicolon();
    code = StatementKind::Return;
  } else if (MatchWord("switch")) {
    SwitchStatement();
    code = StatementKind::Switch;
  } else if (MatchWord("while")) {
    WhileStatement();
    code = StatementKind::While;
  } else if (MatchChar('{')) {
    CompoundStatement();
    code = LastStatement;
  } else if (TryLabelStatement()) {
    // A C label: the statement after it is the next one.
    code = StatementKind::Label;
  } else {
    const int errorsBefore = ErrorCount;
    ExpressionList(ExpressionMode::Plain);
    // An expression that stopped the compile has been reported: its line is gone.
    if (!Stop || ErrorCount == errorsBefore) NeedSemicolon();
    code = StatementKind::Expression;
  }
  LastStatement = code;
  return code;
}

// A case or default label labels the statement after it, so that a switch body without braces
// ("switch (x) case 1: return 1;") keeps that statement inside the switch. A label right before
// the "}" of its block labels nothing.
StatementKind CCompF::LabelledStatement(StatementKind label) {
  LastStatement = label;
  SkipBlanks();
  if (InputDone() || CurChar() == '}') return label;
  return CompileStatement();
}

void CCompF::CompoundStatement() {
  DeclaredLocals = 0;
  ++BlockLevel;
  bool closed = false;
  while (!InputDone() && !(closed = MatchChar('}'))) CompileStatement();
  // A block still open at the end of the source is no complete program. An
  // error in an expression also ends the input (see CompileExpression): then
  // that error has failed the compile already.
  if (!closed && ErrorCount == 0) Error("Hiányzó záró '}' !");
  --BlockLevel;
  DeclaredLocals = -1;
}

void CCompF::CopyAsm() {
  EmitText("\n", false);
  EmitText(";#asm\n", true);
  CopyBlockLines("#endasm",
                 [this](const char* line) { EmitText(std::string(line) + "\n", false); });
  EmitText(";#endasm\n", true);
  ClearLine();
  EchoEnabled = true;
}

}  // namespace ccomp
