// The Fast C compiler: one C source to Z80 assembly text, with parameters and
// locals in static labelled cells instead of stack frames. Every expression is
// parsed into a postfix list first and then generated operator by operator.
//
// Usage (one object per build, as with Small C):
//   ccomp::CCompF cc(&linker, &outputLog);       // log may be null
//   cc.AddSource(cp1250Source, false);
//   cc.OptimizeLevel = 1; cc.AutoLinkerMode = 0; cc.HeapStart = 3756; cc.HeapSize = 1536;
//   cc.Compile();
//   cc.GetErrorCount(); cc.GetOutput();           // assembly lines, CP1250
//
// Calling convention: a function f with n parameters has n word cells right
// in front of its entry label qf (the first at qf-2, the second at qf-4, ...).
// A caller stores every argument but the last into those cells and passes the
// last one in HL; f stores HL into its last cell on entry. There is no frame,
// so a function must not call itself while its cells are in use.
//
// The files, one per stage: CCompFDriver (object, compile run), CCompFSymbols
// (table, labels, macro hooks), CCompFDeclarations (types, globals, data),
// CCompFFunctions (function definitions, locals, statement dispatch,
// directives), CCompFStatements (control statements), CCompFOperatorTable
// (the operator codes FOp and the one table of their spellings, priorities,
// kinds, folding and routines), CCompFExpressionParser (postfix parse,
// folding), CCompFCodegen (the walk over the postfix list,
// operator dispatch, operands, calls), CCompFBinaryOperators (arithmetic,
// shifts, bitwise and logical operators, comparisons), CCompFAccessOperators
// (subscripts, members), CCompFUnaryAssignment (assignments, unary
// operators), CCompFConditionalOperators ("?:", "&&", "||"),
// CCompFMultiplyPatching (inline multiplication, division by powers of two,
// editing of lines just written), CCompFOptimizer (peephole).
//
// Known gaps: no floating point (double, float and floating constants are
// refused), no casts, no recursion (a call that enters a function again is
// warned about), no local initialisers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ccomp/base/CCompBase.h"
#include "ccomp/base/ConstantFold.h"
#include "ccomp/fastc/CCompFOperatorTable.h"

namespace ccomp {

// Constant arithmetic of the code generator on 32 bits that wraps, as the
// generated 16-bit arithmetic does with the low half the assembler keeps.
inline int wrappedConstant(long long value) {
  return static_cast<int>(static_cast<uint32_t>(value));
}

// The value of a number element's text (decimal, folded or not) on 32 bits:
// longer digit strings wrap.
inline int numberValue(const std::string& text) {
  return wrappedConstant(std::strtoll(text.c_str(), nullptr, 10));
}

// FSYMBOL::Scope: whether an entry is in use, and as what.
enum class SymbolScope : int {
  Free = 0,    // free ("#undef" frees an entry); reused before the table grows
  InUse = 1,   // every symbol but a member, parameters and locals included
  Member = 4,  // a struct or union member
};

// FSYMBOL::Storage.
enum class SymbolStorage : int {
  None = 0,          // tags, members, parameters, locals and macros
  DeclaredOnly = 1,  // an extern declaration or a function prototype
  DefinedHere = 2,   // a global with storage, a function that has been defined
};

// The FSYMBOL::Value of a global and of a function keeps the StorageClass
// (CCompBase.h) it was read with: kStorageExtern for a function only declared
// so far, kStorageDefinition once its body has been read. A tag's and a
// macro's Value is kStorageDefinition too.

// One name of a Fast C compile.
struct FSYMBOL {
  std::string Name;  // parameters and locals under their function-local name
  IdentityCode Identity = IdentityCode::Label;
  TypeCode Type = TypeCode::None;  // a parameter may keep UnsignedChar/UnsignedInt
  SymbolStorage Storage = SymbolStorage::None;
  int Unsigned = 0;
  int Value = 0;       // globals and functions: a StorageClass; members: byte offset
  int PointeeTag = 0;  // tag of a pointer-to-pointer parameter
  int Tag = 0;         // struct or union tag index
  std::string MacroText;
  int Flags = 0;  // kFunctionPointer for "(*name)()"
  // A pointer to pointers or an array of pointers: the type those pointers
  // point to (the symbol's own type is int then); a function that returns a
  // pointer: the type it points to; None otherwise.
  TypeCode InnerPointee = TypeCode::None;
  SymbolScope Scope = SymbolScope::Free;
  int Size = 0;  // tags: bytes
  int FirstMember = 0;
  int EndMember = 0;

  static constexpr int kFunctionPointer = 6;
  bool isChar() const { return Type == TypeCode::Char || Type == TypeCode::UnsignedChar; }
  bool isPointer() const { return Identity == IdentityCode::Pointer; }
  bool isArray() const { return Identity == IdentityCode::Array; }
  // An unsigned char value is promoted to (signed) int: only an unsigned int (or an address)
  // makes an operator unsigned.
  bool isUnsignedInt() const { return Unsigned && !(isChar() && !isPointer() && !isArray()); }
};

// What ParseExpression found.
enum class ParseOutcome : int {
  Constant = 1,     // no identifier and no string literal: a constant candidate
  NonConstant = 2,  // at least one identifier or string literal
  Error = 3,        // an error was reported during the parse
  Refused = 4,      // a malformed expression, reported once and read to its end: no code
};

// What an expression element is.
enum class ElementKind : int {
  Number = 0,
  String = 1,
  Identifier = 2,
  Member = 3,  // an identifier right after "." or "->"
  Call = 4,
  Operator = 5,
  CallParen = 6,  // the "(" of a call
  Computed = 7,   // ExprElement::kInHL or ExprElement::kPushed
};

// A pending fetch of a value whose address is in HL (or pushed).
enum ElementDeref : int {
  kDerefNone = 0,
  kDerefSignedChar = 1,
  kDerefUnsignedChar = 2,
  kDerefWord = 3,
  kDerefOther = 4,  // an array or struct: the address is the value
};

struct ExprElement {
  ExprElement() = default;
  ExprElement(std::string text, int seq, ElementKind kind, int argCount, int priority, bool unary)
      : Text(std::move(text)),
        Seq(seq),
        Kind(kind),
        ArgCount(argCount),
        Priority(priority),
        Unary(unary) {}
  // An operator (or the "(" of a call, Kind CallParen) with its text, priority
  // and unary flag from the operator table.
  ExprElement(FOp op, int seq, ElementKind kind = ElementKind::Operator)
      : ExprElement(OperatorRow(op).Text, seq, kind, 0, OperatorRow(op).Priority,
                    OperatorRow(op).Unary) {
    Op = op;
  }

  std::string Text;
  int Seq = 0;
  ElementKind Kind = ElementKind::Number;
  int ArgCount = 0;  // call: arguments; comma: index of the argument it stores
  int Priority = 0;
  bool Unary = false;
  // The operator's code: set on every operator element and on the "(" of a
  // call; None on operands.
  FOp Op = FOp::None;
  bool AssignTarget = false;
  ElementDeref Deref = kDerefNone;
  bool Local = true;
  int Symbol = 0;
  bool LoadPointer = false;
  std::string Callee;  // call parenthesis and comma: the called function
  // A call with a call inside an argument after its first: it keeps its
  // arguments on the Z80 stack until its CALL, since the inner call may
  // write the same parameter cells.
  int CallSeq = -1;            // call parenthesis, call and comma: the call's number
  bool SaveArguments = false;  // call and comma of such an outer call
  // The value is an element reached through its symbol (a subscript or "*"),
  // not the pointer or array the symbol names: no pointer scaling for it.
  bool Element = false;
  // The value is the address of an object of the symbol's type ("&"): it
  // scales as a pointer to that type.
  bool AddressOf = false;
  // The value is one of the pointers its symbol holds (names[i] of an array
  // of pointers, *pp or pp[i] of a pointer to pointers): it scales and
  // compares as a pointer to the symbol's InnerPointee.
  bool HeldPointer = false;
  // A computed value of type unsigned int (an operator's or a call's result).
  bool UnsignedValue = false;
  // A number: its value without the 16-bit limit of the folds that made it (fold::Constant::
  // wide), where that is not the value its text gives; what an array's size is read from.
  std::optional<long long> WideValue;
  // A call's result that is a pointer: the type it points to (the value has
  // no symbol of its own to tell it).
  TypeCode Pointee = TypeCode::None;
  // A call's result that is a pointer to a struct: the struct's tag.
  int PointeeTag = 0;
  // "]": the number the "[" it closes had; the elements numbered between the
  // two are the subscript. ":::": the number of the ":" that put it on the
  // stack.
  int OpenSeq = -1;

  // The texts of computed operands: the value is in HL, or on the Z80 stack
  // (with a Deref: its address is, the fetch is still to come).
  static constexpr const char* kInHL = "#HL#";
  static constexpr const char* kPushed = "#PUSH#";
  // The number of the elements that stand for no token of the source: the
  // parser's marks and tests, and the computed operands.
  static constexpr int kNoSeq = 1000;

  bool isHL() const { return Text == kInHL; }
  bool isPushed() const { return Text == kPushed; }
  // What the operator does (OperatorKind::None for an operand).
  OperatorKind OpKind() const { return OperatorRow(Op).Kind; }
};

// The growable stack of the expression stages: doubles when full, halves when
// a pop leaves a quarter in use, never below one element. The vector's size
// is the capacity; the elements at and above count are spare.
template <class T>
class Stack {
 public:
  Stack() { Clear(); }
  void Clear() {
    items_.assign(1, T{});
    count_ = 0;
  }
  void Push(const T& e) {
    if (count_ == static_cast<int>(items_.size())) Resize(2 * count_);
    items_[count_++] = e;
  }
  T Pop() {
    T e = items_[--count_];
    const int capacity = static_cast<int>(items_.size());
    if (count_ > 0 && capacity / 4 == count_) Resize(capacity / 2);
    return e;
  }
  T& Top() { return items_[count_ - 1]; }
  T& At(int i) { return items_[i]; }
  const T& At(int i) const { return items_[i]; }
  int Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  int Capacity() const { return static_cast<int>(items_.size()); }

 private:
  void Resize(int n) { items_.resize(static_cast<size_t>(std::max(n, 1))); }
  std::vector<T> items_;
  int count_ = 0;
};

// The labels of one open "?:".
struct CElement {
  int ElseLabel = 0;
  int EndLabel = 0;
  // "?:": the operand after "?" is an unsigned int, which makes the result one.
  bool UnsignedValue = false;
};

// The two operands of a binary operator as its arithmetic sees them.
struct BinaryOperands {
  const ExprElement& left;
  const ExprElement& right;
  // The operands' symbols with the Identity the arithmetic counts: Pointer
  // for whatever scales as one (an array name, an address, a held or returned
  // pointer), Variable for an element reached through one.
  FSYMBOL ls;
  FSYMBOL rs;
  bool isUnsigned = false;       // an unsigned int operand makes the operation unsigned
  bool unsignedCompare = false;  // and addresses compare without sign
};

class CCompF : public CCompBase {
 public:
  CCompF(AutoLinker* linker, base::OutputLog* log);
  ~CCompF() override;

  std::vector<FSYMBOL> Symbols;
  int ElementSeq = 0;
  Stack<ExprElement> ExprStack;
  Stack<ExprElement> Postfix;
  int PostfixPos = 0;
  Stack<CElement> TernaryLabels;
  // The labels of the open "&&" and "||" operators: the jump target of the
  // test after the left operand, and the end.
  Stack<CElement> LogicLabels;
  // The operand element that stands for the left operand of "&&" and "||",
  // tested already (FOp::AndTest, FOp::OrTest), until the operator.
  static constexpr const char* kLogicLeft = "#LOGIC#";
  std::string DataAreaSuffix;
  std::string FastMultiplyComment;  // CP1250
  int OperatorStartLine = 0;
  int CurrentFunction = 0;
  bool LocalHeapOpen = false;
  int LocalsLine = 0;
  int HeapLocalsLine = 0;
  int DataEndLine = 0;
  int EntryLine = 0;
  std::string LastParameter;
  // The faults of a function's head that only a body makes faults: the head of a function
  // defined already with each of its parameters met again, a parameter without a name.
  std::vector<HeadFault> faultsIfBody_;
  bool headOfDefinedFunction_ = false;
  int PowersOfTwo[14] = {};

  // Driver (the compile run is CCompBase::Compile; this compiler's hooks are at the end).
  void ClearAll();

  // Symbols.
  int FindSymbol(const std::string& name, SymbolScope scope) const;
  int FindGlobal(const std::string& name) const { return FindSymbol(name, SymbolScope::InUse); }
  int FindLocal(const std::string& name) const {
    return FindSymbol(LocalName(name), SymbolScope::InUse);
  }
  int FindStructTag(const std::string& name) const;
  int FindMember(int tag, const std::string& name) const;
  int FindFreeSlot() const;
  int AllocSymbol(SymbolScope scope);
  // Gives a symbol's slot back to the table.
  void FreeSymbol(int index);
  // No slot below this index is free, so the search for one starts here: a program's symbols
  // are allocated one after another, and each search from the start would take time growing
  // with the square of their number.
  mutable size_t freeSlotHint_ = 1;
  // The slots each name was given, for FindSymbol: a search of the whole table for every name
  // read would take time growing with the square of the program. A slot whose name or scope
  // changed since is dropped when it is met.
  mutable std::unordered_map<std::string, std::vector<int>> slotsOfName_;
  int CountSymbols(SymbolScope scope) const;
  void FillSymbol(int index, const std::string& name, int tag, int pointeeTag,
                  SymbolStorage storage, TypeCode type, IdentityCode identity);
  int AddSymbol(const std::string& name, IdentityCode identity, const std::string& macroText,
                int tag, int pointeeTag, int value, SymbolStorage storage, TypeCode type);
  int AddLocal(const std::string& name, IdentityCode identity, int tag, int pointeeTag,
               TypeCode type);
  int AddMember(const std::string& name, IdentityCode identity, int tag, int pointeeTag, int offset,
                SymbolStorage storage, TypeCode type);
  std::string LocalName(const std::string& name) const { return FunctionName + "_" + name; }
  std::string OperandLabel(const ExprElement& e) const;
  void EmitCall(const std::string& name);
  void IndirectionCheck(DeclaratorCode declarator);
  // The member entries of a tag that belong to it directly, not to a tag
  // nested in its body.
  std::vector<int> DirectMembers(int tag) const;
  const FSYMBOL& Sym(int index) const;

  std::string GetMacroText(const std::string& name) override;
  void DefineMacro() override;
  void UndefineMacro() override;
  int GetMacroValue(const std::string& name) override;

  // Declarations and data.
  // A type keyword; double and float are refused.
  TypeCode ReadType();
  bool ParseDeclaration(int storage, int enclosingTag, bool isStruct);
  int DefineStructTag(const std::string& name, int storage, bool isStruct);
  void DeclareList(TypeCode type, int storage, bool isStruct, int tag, int enclosingTag);
  void DefineGlobal(const std::string& name, TypeCode type, int tag, int count,
                    IdentityCode identity);
  void StructInitialiser(int tag);
  void InitialiserList(int elementSize, TypeCode type, int tag, int& count, IdentityCode identity);
  void InitialiserItem(int elementSize, IdentityCode identity, bool inlineItem, int& count);
  int ArraySize();
  // Reports "túl sok adat" for an object larger than 64 KB.
  void ScaleBySize(TypeCode type, int tag, int& count);
  void WriteLiteralPool(int elementSize, bool withLabel);
  void ReserveRest(int elementSize, int count);
  int WriteStringLiteral(const std::string& quoted, int& line);
  void EmitStructDirectives();

  // Functions, locals, statement dispatch, directives.
  // True when the head was a prototype of a declaration list (givenName), which goes on with
  // the "," or ";" after it.
  bool DefineFunction(const std::string& givenName, bool parametersRead);
  // The slot the parameter was given, 0 when it was given none of its own.
  int DeclareParameter(TypeCode type, int tag);
  void DeclareLocals(TypeCode type, int tag);
  StatementKind CompileStatement();
  StatementKind LabelledStatement(StatementKind label);
  void CompoundStatement();
  void CopyAsm();

  // Statements.
  void EmitLabel(int n);
  void EmitJump(int n);
  // The modes of CompileExpression, as TestAndJump and ExpressionList pass them.
  enum class ExpressionMode : int {
    Plain = 0,           // ended by ";" or ","
    ParenCondition = 1,  // "(" required before, ")" after
    EndsWithParen = 2,   // ")" required after unless a "," follows
  };
  void TestAndJump(int n, ExpressionMode mode);
  void FinalFetch();
  // valueUsed: the statement takes the value of the expressions (a return or switch value).
  void ExpressionList(ExpressionMode mode, bool valueUsed = false);
  void IfStatement();
  void WhileStatement();
  void DoStatement();
  void ForStatement();
  void SwitchStatement();
  void CaseStatement();
  void DefaultStatement();
  void BreakStatement();
  void ContinueStatement();
  void ReturnStatement();
  void GotoStatement();
  bool TryLabelStatement();

  // Expression parser and folding.
  ParseOutcome ParseExpression(const std::string& terminators);
  // Refuses a whole struct or union where the postfix list uses it as a value: either side of
  // an assignment, an argument, the value of the whole expression.
  void RefuseWholeStructValues();
  // After a name followed by "(": stacks the call and its "(".
  void OpenCall(const std::string& name);
  // A decimal or hexadecimal constant as the decimal text of its value (32 bits of it);
  // `wide` receives its whole value (held at the limits of long long).
  std::string ReadNumberText(long long& wide);
  // A string literal as written, quotes and escapes kept.
  std::string ReadStringText();
  // An operator read by MatchOperator: onto the operator stack, or into the
  // postfix list with what it closes.
  void PlaceOperator(const syOperator& op);
  // By kind: ")" closes a parenthesis or a call's empty argument list, "["
  // opens a subscript and "]" applies it, "," stores an argument, "?" and ":"
  // go to the postfix list at once, every other operator waits on the stack.
  void PlaceCloseParen();
  void PlaceOpenBracket();
  void PlaceSubscript();
  void PlaceComma();
  void PlaceConditional(const syOperator& op);
  void PlaceStacked(const syOperator& op);
  // After a name: turns "(*name)(" into a call of name.
  void ReadStarCall();
  // Reports a floating constant and skips its fraction and exponent.
  void FloatConstantError();
  // The operator at the cursor, read whole, as it stands there: its prefix
  // form in front of an operand. Null when none is there.
  const syOperator* MatchOperator();
  // Replaces an operator over number operands on ExprStack by the number it
  // gives; false when it is left to the code generator.
  bool FoldConstant(const ExprElement& op);
  // The folding of a unary and of a two-operand operator over the numbers on
  // top of ExprStack.
  void FoldUnary(const syOperator& op);
  void FoldBinary(const syOperator& op);
  // A constant expression up to one of the terminators (a "," outside brackets ends it too);
  // a case label ends at its ":", an initialiser or array size takes ":" as part of "?:".
  // `wide`, when given, receives its value without the 16-bit limit of the folds.
  bool EvalConstExpression(int& value, const char* terminators = ":}];", long long* wide = nullptr);
  int FindOpenParen();
  int FindPreviousArgument(const std::string& callee);
  ExprElement* FindElementBySeq(int n);
  void MarkAssignmentTarget(int n);
  void ParseSizeof();
  bool UnmatchedParen = false;
  // The parts of the expression read so far that an assignment's target walk
  // (MarkAssignmentTarget) passes over whole, by the number that follows
  // their last element: a call with its arguments, and a parenthesised
  // conditional right after a "*", and a parenthesised pointer that is
  // subscripted, and a parenthesised conditional before "->", are values
  // even in a target ("*f(x) = 1", "*(c ? p : q) = 1", "(c ? p : q)[1] = 1",
  // "(c ? p : &s)->a = 1"). Each maps to the number in
  // front of which the walk goes on.
  std::map<int, int> TargetSkips;
  // The last ")" read that closed a parenthesis of its own: the number the
  // element after it gets, and the number of its "(".
  int ParenCloseNext = -1;
  int ParenCloseOpen = -1;
  // Whether a "?" stood inside those parentheses.
  bool ParenCloseQuestion = false;
  // The numbers of the "?" elements read so far, in order.
  std::vector<int> QuestionSeqs;

  // Expression code: the walk over the postfix list, dispatch, operands, calls.
  // valueUsed: the statement takes the expression's value (a condition, a return or switch
  // value), so that a char stored by it is its value cut to 8 bits, as an operand's is.
  int CompileExpression(ExpressionMode mode, bool valueUsed = false);
  void SpillHL(int n);
  void GenerateOperator(const ExprElement& e);
  // A comma: stores its argument into the callee's parameter cell.
  void GenerateArgumentStore(const ExprElement& e);
  // A call: the last argument into HL, the saved arguments into their cells, the CALL.
  void GenerateCall(const ExprElement& e);
  // The address of a function's parameter cell: the one of index i (from 0)
  // lies 2 * (i + 1) bytes in front of its entry label.
  static std::string ParameterCell(const std::string& function, int index) {
    return SymbolLabel(function) + "-" + std::to_string(2 * index + 2);
  }
  // What LoadOperand did with a first operand already in HL.
  enum class OperandLoad : int {
    Loaded = 1,          // the operand is where the operator wants it
    FirstStaysInHL = 2,  // a commutative operator's: the second operand goes to DE
  };
  OperandLoad LoadOperand(ExprElement& e, const ExprElement& op, bool toDE, bool first);
  // Loads the char in the cell at label into DE or HL as a 16-bit value:
  // zero-extended for an unsigned char (the line of the zero carries
  // unsignedNote), sign-extended by the runtime routine otherwise.
  void LoadCharCell(const std::string& label, bool isUnsigned, bool toDE,
                    const std::string& unsignedNote = kWidenNote);
  static constexpr const char* kWidenNote = "UFetch  (előjel nélküli byte 16 bitre bővítés)";
  // The note of the widening of a statement's lone char operand.
  static constexpr const char* kShortWidenNote = "UFetch..";
  int LookupElement(ExprElement& e);
  int LookupName(const std::string& name);
  // Puts a computed value in HL on the operand stack.
  void PushResult(int symbol, ElementDeref deref, bool assignTarget);
  void SyntaxError();
  // An operand that cannot be generated: a name nothing declares is told by its name, anything
  // else is a syntax error.
  void OperandError(const ExprElement& operand);

  // Binary operators: the arithmetic with its pointer scaling and constant
  // shortcuts, shifts, comparisons, bitwise and logical operators.
  void GenerateBinary(const ExprElement& left, const ExprElement& right, const ExprElement& op);
  BinaryOperands ViewOperands(const ExprElement& left, const ExprElement& right) const;
  void GenerateAddition(const BinaryOperands& o);
  void GenerateSubtraction(const BinaryOperands& o);
  void GenerateMultiplication(const BinaryOperands& o);
  // "/" and "%".
  void GenerateDivision(const BinaryOperands& o, FOp op);
  // The result in HL onto the operand stack, with what it points to.
  void PushBinaryResult(const BinaryOperands& o, const ExprElement& op);
  // The code of an operator with DE and HL loaded: its runtime routine (the
  // signed or the unsigned one), ADD HL,DE for "+"; "%" takes the remainder.
  void EmitOperatorCode(FOp op, bool isUnsigned);
  // A left operand that LoadOperand put into DE back into HL, after the
  // right operand's constant load was deleted.
  void LeftIntoHL(const ExprElement& left);
  // DE times size, HL kept.
  void ScaleDE(int size);
  // What a pointer operand steps by.
  int PointerStep(const ExprElement& x) const;
  // Whether an operand's value is an unsigned int (an unsigned char is
  // promoted to int; an address is not counted).
  bool IsUnsignedIntValue(const ExprElement& e) const;
  int ElementSize(int symbol) const;
  // The size of an object of type `pointee` (a struct's or union's by its tag): what a
  // pointer to it steps by.
  int PointeeSize(TypeCode pointee, int tag) const;
  // What one of the pointers `symbol` holds (an array of pointers, a pointer to pointers)
  // steps by.
  int HeldPointeeSize(int symbol) const {
    return PointeeSize(Sym(symbol).InnerPointee, Sym(symbol).Tag);
  }

  // Subscripts and members: false when op is neither.
  bool GenerateAccess(ExprElement& left, ExprElement& right, const ExprElement& op);
  // The result of a subscript or member access onto the operand stack,
  // fetched unless its address is kept.
  void PushAccessResult(int symbol, ElementDeref deref, bool element, bool keep,
                        const ExprElement& op);
  // "]" of a string literal, of a computed pointer and of a named array or
  // pointer.
  void GenerateSubscript(ExprElement& left, ExprElement& right, const ExprElement& op, bool keep,
                         const ExprElement* next);
  void GenerateNamedSubscript(ExprElement& left, ExprElement& right, const ExprElement& op,
                              bool keep, const ExprElement* next);
  // The array or pointer a named subscript indexes; 0 after its error.
  int SubscriptedSymbol(const ExprElement& left);
  // The index times the element size into HL; a small constant offset of a
  // named array is handed back instead. False after a syntax error.
  bool LoadSubscriptIndex(ExprElement& right, int size, bool member,
                          std::optional<int>& smallOffset);
  // "." and "->": the member's address into HL from the struct reached
  // through the left operand (on the stack, a call's result, a computed
  // pointer, a named struct or pointer). Each gives the member's entry (0
  // for a name a struct on the stack lacks), none after its error.
  void GenerateMemberAccess(ExprElement& left, ExprElement& right, const ExprElement& op, bool keep,
                            const ExprElement* next);
  // HL, the struct's address, moved on to the member (through it when the
  // subscripted member is a pointer), and the element's offset on the stack
  // added when there is one.
  void AddMemberOffset(const ExprElement& left, int member, bool indexed);
  std::optional<int> MemberOfPushed(const ExprElement& left, const ExprElement& right, bool arrow,
                                    bool indexed);
  std::optional<int> MemberOfReturnedPointer(const ExprElement& left, const ExprElement& right);
  std::optional<int> MemberOfComputed(const ExprElement& left, const ExprElement& right,
                                      bool arrow);
  std::optional<int> MemberOfNamed(const ExprElement& left, const ExprElement& right, bool arrow,
                                   bool indexed);
  void GenerateComputedSubscript(ExprElement& left, ExprElement& right, const ExprElement& op,
                                 bool keep);
  // The pointer in HL or on the stack plus the index times size, into HL.
  void AddComputedIndex(ExprElement& left, ExprElement& right, const ExprElement& op, int size);
  int FindStackMember(const std::string& name);
  int FindMemberOwner(int member);

  // Assignments and unary operators.
  // Where an assignment stores: the named cell, the address in DE, or the
  // address on the Z80 stack.
  enum class StoreTarget { Cell, AddressInDE, AddressPushed };
  bool GenerateAssignment(ExprElement& left, ExprElement& right, const ExprElement& op);
  // The value of a compound assignment ("+=" ...) into HL, the old value
  // fetched from the target; true when the target's address waits on the
  // Z80 stack for the store.
  bool GenerateCompoundStep(ExprElement& left, ExprElement& right, StoreTarget target,
                            const ExprElement& op);
  // The target's old value into DE (its address, when it has one, waits on
  // the Z80 stack).
  void LoadCompoundTarget(const ExprElement& left, StoreTarget target);
  // A compound assignment by a constant: true when its shortcut wrote the
  // whole step; a larger "+=" or "-=" step becomes an addition of the scaled
  // constant (applied and ptr change then).
  bool CompoundByConstant(FOp& applied, bool& ptr, int value, const std::string& load, int stepSize,
                          bool uns);
  // The unary operators, by kind: "~", "-" and "!" through their routine,
  // "++" and "--" before or after the operand, "*" and "&".
  void GenerateUnary(ExprElement& operand, const ExprElement& op);
  void GenerateRoutineUnary(ExprElement& operand, const ExprElement& op);
  void GenerateIncrement(ExprElement& operand, const ExprElement& op);
  // The value whose address is in HL stepped in place; HL the new value (the
  // old one after the operand).
  void IncrementThroughAddress(ElementDeref deref, int step, bool postfix, bool valueUsed);
  // A named variable stepped in its cell.
  void IncrementCell(ExprElement& operand, const ExprElement& op, int step, bool postfix,
                     bool valueUsed);
  void GenerateDereference(ExprElement& operand, const ExprElement& op);
  // What "*" fetches: a char or a word, signed or not, and whether the
  // pointer is one a call returned.
  struct DereferencedType {
    bool isChar = false;
    bool isUnsigned = false;
    bool returned = false;
  };
  DereferencedType DereferencedTypeOf(const ExprElement& operand, ElementDeref deref) const;
  // Whether a "*" in an assignment's target leaves the address for its taker.
  bool KeepsDereferencedAddress(const ExprElement& op) const;
  void GenerateAddressOf(ExprElement& operand, const ExprElement& op);
  // How many operands a postfix element takes from the operand stack and how many results it
  // leaves there (an operand 0 and 1; a comma, "#SEQ#", "?", ":" and an assignment leave none).
  struct OperandCount {
    int takes = 0;
    int leaves = 1;
  };
  static OperandCount OperandsOf(const ExprElement& e);
  // The postfix element that takes the result of the element at PostfixPos
  // as an operand, null when none does.
  const ExprElement* ResultConsumer() const;
  // Whether the result of the element at PostfixPos is used: by an operator, a call, an
  // argument's store, or as the value of the whole expression that its statement takes.
  bool ResultValueUsed() const;

  // Conditional operators.
  void GenerateTernary(const ExprElement& op);
  // Draws an else and an end label, loads the operand into HL and jumps to
  // the else label on the condition ("Z" or "NZ") of its test against 0.
  CElement TestAndBranch(ExprElement& operand, const ExprElement& op, const std::string& condition);
  // "&&" and "||": the test of the left operand, then the right operand's.
  void GenerateLogicTest(ExprElement& left, const ExprElement& test);
  void GenerateLogicEnd(ExprElement& right, const ExprElement& op);

  // Multiply helpers and line patching.
  bool FastMultiply(int n);
  // The index in PowersOfTwo of a power of two from 2 to 16384, -1 for any
  // other value.
  int PowerOfTwoIndex(int value) const;
  // An unsigned DE divided by PowersOfTwo[index] into HL, as a right shift.
  void EmitShiftDivide(int index);
  // An unsigned DE modulo a power of two into HL, as a mask.
  void EmitMaskModulo(int divisor);
  void ScaleHL(int size, bool saveDE);
  void AddToHL(int n);
  void PatchConstant(int index, int value);
  void RetargetLoad(int index, const std::string& from, const std::string& to);
  int FindOperatorLine(const std::string& prefix);
  void RemoveOperatorLine(const std::string& prefix);
  int LastInstructionLine() const;  // the line before the open line, -1 when none
  void DeleteLine(int index);
  std::string CleanLine(int index) const;

  // Peephole optimiser.
  int OptimizeListing(base::StringList& listing);
  static std::string NextInstruction(const base::StringList& window, int& index);
  static std::string MirrorComparison(const std::string& line, std::string& mirrored);

 private:
  // Completes a pending fetch of the value whose address is in HL.
  void fetchIntoHL(ElementDeref deref);
  void popToPostfix();
  void storeRightIntoHL(ExprElement& right, const ExprElement& op);
  // Whether the statement being compiled takes the value of its whole expression.
  bool expressionValueUsed_ = false;
  // Stores HL into the cell of a named variable (its low byte for a char).
  void storeHLInCell(const ExprElement& target);
  // HL becomes the char byte just stored from A, widened by the char's sign.
  void widenStoredChar(bool isUnsigned);
  int cLabel(const std::string& name);
  std::map<std::string, int> cLabels_;  // the C labels of the function being compiled
  bool poolOfWords_ = false;            // a pointer's initialiser was a number, not a string
  // The recursion warnings (CCompFRecursion.cpp). The functions each function calls by name;
  // the functions whose address the program takes (any name used as a value that is no
  // variable: it may name a function defined later); the calls through a pointer.
  std::map<std::string, std::set<std::string>> callGraph_;
  // Where each function first calls each of its callees by name (caller, callee).
  std::map<std::pair<std::string, std::string>, SourcePlace> callPlaces_;
  std::set<std::string> addressTaken_;
  // The calls through a pointer, each at its place (whose function is the caller).
  std::vector<SourcePlace> pointerCalls_;
  // The function whose cell each parameter or local symbol is, by its slot: a function has
  // cells while one of its slots is here (a prototype's parameters leave with their slots).
  std::map<int, std::string> cellOwners_;
  void NoteCall(const std::string& callee);
  void NotePointerCall();
  // Notes the functions an expression's postfix list names as values.
  void NoteAddressesTaken();
  // Warns at each call through a pointer whose caller a function whose address is taken may
  // reach: the call may enter that function again. Known only once the whole source is read.
  void WarnRecursionThroughPointers();
  // Warns of each routine with cells (the program's functions and the library's routines) that
  // both the interrupt callback ItCallBack and main reach by their calls (a call through a
  // pointer reaching every function whose address is taken): an interrupt during the main
  // program's call enters it again. Known only once the whole source is read.
  void WarnRoutinesSharedWithTheInterrupt();

  // Hooks of the compile run.
  std::string CompilerMacro() const override { return "FAST_C"; }
  void ResetTables() override;
  bool BeginParse() override;
  bool GlobalDeclaration(int storage) override { return ParseDeclaration(storage, 0, false); }
  void WriteStructDirectives() override { EmitStructDirectives(); }
  void FunctionDefinition() override { DefineFunction("", false); }
  void AsmDirective() override { CopyAsm(); }
  bool ReadConstantExpression(long long& value) override {
    int folded = 0;
    return EvalConstExpression(folded, ";", &value);
  }
  void EndParse() override {
    CurrentSection = &Linker->Main;
    WarnRecursionThroughPointers();
    WarnRoutinesSharedWithTheInterrupt();
  }
  void WriteCommentLine(std::string_view text) override;
  void CopySourceLine(std::string_view line) override;
  void WriteDirectiveLine(std::string_view text) override { EmitInstruction(text, ""); }
  void WriteEndOfCompilation() override;
  int OptimizeOutput() override { return OptimizeListing(OutputList); }
  std::string SymbolCountLine() const override;
};

}  // namespace ccomp
