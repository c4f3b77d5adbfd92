// The Small C compiler: one C source to Z80 assembly text in the assembler's
// dialect, with library routines pulled through the AutoLinker.
//
// Usage (one object per build):
//   ccomp::CComp cc(&linker, &outputLog);        // log may be null
//   cc.AddSource(cp1250Source, false);
//   cc.OptimizeLevel = ...; cc.AutoLinkerMode = ...;   // kDefaultCompileOptions unless set
//   cc.HeapStart = ...; cc.HeapSize = ...;
//   cc.SourceFolder = "/path/of/the/c/file";     // for #include "name"
//   cc.Compile();
//   cc.GetErrorCount(); cc.GetOutput();           // assembly lines, CP1250
// Errors are counted and logged; nothing throws out of Compile.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ccomp/base/CCompBase.h"
#include "ccomp/base/ConstantFold.h"

namespace ccomp {

// What one parameter of a function defined in this compile takes.
struct ParameterType {
  TypeCode Type = TypeCode::Int;  // Double for a double, else Int (a word: int, char, pointer)
  bool Unsigned = false;          // an unsigned int
};

// A name known to the compiler: variable, function, macro, type symbol, label
// or struct member.
struct symb {
  std::string Name;
  IdentityCode Identity = IdentityCode::Label;
  TypeCode Type = TypeCode::None;  // Double, Int, Char or Struct (also a union)
  int Storage = 0;
  int Unsigned = 0;
  int Offset = 0;
  int IndirectType = 0;
  int TagIndex = 0;
  std::string Text;
  bool PointsToFunction = false;  // declared as "(*name)()"
  // A function whose definition has been read: its parameters in order. A later call converts
  // each argument to its parameter's type, as a prototype makes C do.
  std::vector<ParameterType> Parameters;
};

// A struct or union tag; its members are one run of CComp::Members.
struct tag_symbol {
  std::string Name;
  int Size = 0;
  symb* FirstMember = nullptr;
  symb* EndMembers = nullptr;
};

// The code routines of the two-operand operators.
enum class Op {
  None,
  CCOR,
  CCXOR,
  CCAND,
  CCEQ,
  CCNE,
  CCLE,
  CCGE,
  CCLT,
  CCGT,
  CCULE,
  CCUGE,
  CCULT,
  CCUGT,
  CCASR,
  CLOGSR,
  CCASL,
  AddHLDE,
  CCSUB,
  CCMULT,
  CCDIV,
  CCUDIV,
  CCMOD,
  CCUMOD,
  DEQ,
  DNE,
  DLE,
  DGE,
  DLT,
  DGT,
  DADD,
  DSUB,
  DMUL,
  DDIV,
};

// Where the value of an expression's operand is.
enum class ValueKind : int {
  None = 0,
  Address = 1,       // a global or a computed address
  LocalAddress = 2,  // the address of a stack local
  Constant = 3,      // a constant or a function
};

// The value record passed between the levels of the expression parser.
struct lval {
  symb* Symbol = nullptr;
  TypeCode FetchType = TypeCode::None;    // the object whose address HL holds
  TypeCode PointerType = TypeCode::None;  // what the value points to
  int Constant = 0;
  long long ConstantValue = 0;
  // A constant's value without the 16-bit limit of its folds (fold::Constant::wide): what an
  // array's size is read from.
  long long WideValue = 0;
  tag_symbol* Tag = nullptr;
  Op LastOperator = Op::None;
  char* ZeroStage = nullptr;
  TypeCode ValueType = TypeCode::None;  // Double, Int (also pointers) or Char
  ValueKind Kind = ValueKind::None;
  int Unsigned = 0;
  // With a type symbol as Symbol (the value is a pointer read from a word of an array, a
  // pointer to pointer or a function's result): whether the char or int it points to is
  // unsigned, which the type symbol, shared by signed and unsigned, cannot tell.
  bool PointeeUnsigned = false;
  // The value is a whole struct or union (a variable, an element, a member, what a pointer
  // points to), which the dialect neither copies nor passes by value: HL holds its address.
  bool WholeStruct = false;

  // An unsigned char is promoted to (signed) int: only an unsigned int value makes an operator
  // unsigned.
  bool unsignedInt() const { return Unsigned && ValueType != TypeCode::Char; }
};

class CComp : public CCompBase {
 public:
  static constexpr int kGlobalCount = 3072;
  static constexpr int kLocalCount = 55;
  static constexpr int kTagCount = 100;
  static constexpr int kMemberCount = 300;
  // The staged code of one expression: room for what the longest line's expression (kLineSize
  // characters, each term of which may take dozens of bytes of code) compiles to.
  static constexpr int kStageSize = 1 << 17;

  CComp(AutoLinker* linker, base::OutputLog* log);
  ~CComp() override;

  // Where "#include" looks first (UTF-8 path); then each of IncludeFolders.
  std::string SourceFolder;
  std::vector<std::string> IncludeFolders;

  std::vector<symb> GlobalSymbols;
  symb* GlobalNext = nullptr;
  std::vector<symb> LocalSymbols;
  symb* LocalNext = nullptr;
  int StructCount = 0;
  int FirstStructType = 4;
  std::vector<symb*> TypeSymbols;
  std::vector<tag_symbol> Tags;
  tag_symbol* TagNext = nullptr;
  std::vector<symb> Members;
  symb* MemberNext = nullptr;
  std::vector<char> Stage;
  char* StageNext = nullptr;
  char* StageLimit = nullptr;
  int InnerBlockLocals = 0;
  symb* CurrentFunction = nullptr;

  // Driver (the compile run is CCompBase::Compile; this compiler's hooks are at the end).
  void CheckBraceBalance(const SourceText& source);
  [[noreturn]] void Abort();
  void ReleaseTables();

  // Symbol tables and hooks.
  symb* FindGlobal(const std::string& name);
  symb* FindLocal(const std::string& name);
  tag_symbol* FindTag(const std::string& name);
  symb* FindMember(tag_symbol* tag, const std::string& name);
  symb* AddGlobal(const std::string& name, IdentityCode identity, const std::string& text,
                  int tagIndex, int indirectType, int offset, int storage, TypeCode type);
  symb* AddLocal(const std::string& name, IdentityCode identity, int tagIndex, int indirectType,
                 TypeCode type);
  symb* AddMember(const std::string& name, IdentityCode identity, int tagIndex, int indirectType,
                  int offset, TypeCode type);
  static void InitSymbol(symb& s, const std::string& name, IdentityCode identity, TypeCode type,
                         int storage, int indirectType, int tagIndex);
  // The next free slot of a symbol table (next up to end) for a new name;
  // nullptr when the name was found there already or the table is full, both
  // reported.
  symb* TakeSlot(const symb* found, symb*& next, const symb* end, std::string_view fullMessage);
  std::string GetMacroText(const std::string& name) override;
  void DefineMacro() override;
  void UndefineMacro() override;
  int GetMacroValue(const std::string& name) override;
  void EchoSourceLine() override;
  int TypeIndex(TypeCode typeCode, tag_symbol* tag) const;
  // The type index of double, int or char: its type code.
  static constexpr int BasicTypeIndex(TypeCode type) { return static_cast<int>(type); }
  int ElementSize(TypeCode type, tag_symbol* tag, int count) const;
  int TagIndexOf(const tag_symbol* tag) const;
  tag_symbol* TagAt(int index);

  // Declarations.
  bool DeclareGlobal(int storage, tag_symbol* definingTag, bool isStruct);
  tag_symbol* DefineStruct(const std::string& name, int storage, bool isStruct);
  void DeclareVariables(TypeCode type, int storage, bool isStruct, tag_symbol* declaredTag,
                        tag_symbol* definingTag);
  long long ReadArraySize();
  // The element count of an array of `count` elements of the type, refused when its bytes do not
  // fit in the 64 KB address space (then as many as fit).
  int FitArrayCount(long long count, TypeCode elementType, tag_symbol* tag);
  void CheckIndirection();
  // A function's parameter list as read: each parameter's type for the argument conversions,
  // whether all of them were counted ("..." or a parameter without a type leaves them
  // uncounted), and the faults that only a body makes faults. Its named parameters are the
  // locals from LocalSymbols on.
  struct FunctionHead {
    std::vector<ParameterType> Types;
    bool Counted = true;
    bool Closed = false;  // its ")" was found
    std::vector<HeadFault> Faults;
    void fault(const SourcePlace& place, std::string_view utf8Message);
  };
  // The list after its "(" up to and with its ")", over lines and remarks.
  void ReadParameterList(FunctionHead& head);
  void ReadParameter(TypeCode typeCode, tag_symbol* tag, FunctionHead& head);
  // Passes over the rest of a parameter, over lines too, up to the "," or ")" that ends it, or
  // to a ";" or brace, where a list that never closed ends.
  void SkipParameterRest();
  // A declaration of the function `name` with the parameters of `head`: their types are kept
  // for the calls that follow and their count for the definition's; the locals are let go. A
  // list that never closed declares nothing and has its faults reported.
  void DeclareFunction(const std::string& name, FunctionHead& head);
  // The declarator and the name of one declared item; the ")()" after the
  // name of a function pointer "(*name)()" is read too. A missing name is
  // reported and comes back empty.
  DeclaratorCode ReadNamedDeclarator(std::string& name);
  // What the stars of a declarator ("*", "**") make of a name of `type`. After
  // a suffix ("[", "(", a parameter's "[]") the elements or the result become
  // pointer words to `type`; on a plain name "*" makes a pointer to `type` and
  // "**" a pointer to pointer words.
  void ApplyStars(DeclaratorCode declarator, bool suffixed, TypeCode type, tag_symbol* tag,
                  IdentityCode& identity, TypeCode& elementType, int& indirect);
  void DeclareLocals(TypeCode type, tag_symbol* tag);
  // A function's head and, unless a ";" (or in a declaration list a ",") follows its parameter
  // list, its body. `name` null: the head starts with the name (no type). True when the head was
  // a declaration.
  bool DefineFunction(const std::string* name);
  // A function's label as written into a section: the line it went into and what that line
  // held before, so that a head that turns out to be a declaration takes it back.
  struct WrittenLabel {
    base::StringList* Section = nullptr;
    int Line = 0;
    std::string Before;
  };
  WrittenLabel WriteFunctionLabel(const std::string& name);
  void WithdrawLabel(const WrittenLabel& label);
  void IncludeFile();
  // The files "#include" with this name (the rest of its line, CP1250, bare
  // or in quotes or angle brackets) may read: each regular file of that name
  // in SourceFolder and then in IncludeFolders, in that order.
  std::vector<std::string> IncludeCandidates(const std::string& written) const;
  void ResetFunctionContext();
  void EmitStructDefinitions();
  // The fields of the assembler's "struct" directive of a tag: each member's name and bytes (the
  // distance to the next member's offset, to the tag's size for the last; at least one).
  std::vector<std::pair<std::string, int>> StructFields(const tag_symbol& t) const;

  // Statements and directives.
  StatementKind Statement();
  StatementKind LabelledStatement(StatementKind label);
  void CompoundStatement();
  void IfStatement();
  void WhileStatement();
  void DoStatement();
  void ForStatement();
  void SwitchStatement();
  void CaseLabel();
  void DefaultLabelStatement();
  void GotoStatement();
  bool TryLabel();
  int LabelNumber(const std::string& name);
  void ReturnStatement();
  void EmitReturn(bool keepValue);
  void BreakStatement();
  void ContinueStatement();
  // `valueUsed` false: the value of the (last) expression is dropped.
  TypeCode ExpressionStatement(bool valueUsed = true, bool* unsignedValue = nullptr);
  void AsmBlock();
  void EmitLabel(int label);
  void EmitJump(int label);

  // Expressions.
  void SetStage(char*& before, char*& start);
  void ClearStage(char* before, char* start);
  void StageByte(char c);
  // The value type: Double, else Int.
  TypeCode Expression(int* constant = nullptr, long long* value = nullptr,
                      bool* unsignedValue = nullptr);
  // `wide`, when given, receives the value without the 16-bit limit of the folds.
  bool ConstExpression(long long& value, long long* wide = nullptr);
  void TestJump(int label, bool parentheses);
  int ParseOperand(int (CComp::*level)(lval&), lval& v);
  int Assignment(lval& v);
  int Conditional(lval& v);
  int LogicalOr(lval& v);
  int LogicalAnd(lval& v);
  int BitwiseOr(lval& v);
  int BitwiseXor(lval& v);
  int BitwiseAnd(lval& v);
  int BitwiseLevel(lval& v, char op, Op code, int (CComp::*next)(lval&));
  int Equality(lval& v);
  int Relational(lval& v);
  int Shift(lval& v);
  int Additive(lval& v);
  int Multiplicative(lval& v);
  int Unary(lval& v);
  int Postfix(lval& v);
  int Primary(lval& v);
  void ApplyOperator(lval& left, lval& right, Op doubleOp, Op unsignedOp, Op signedOp,
                     int (CComp::*next)(lval&));
  void AdditiveOperator(lval& left, lval& right, Op doubleOp, Op intOp, int (CComp::*next)(lval&));
  // Folds `left` op `right` (both constants) into `left`, with the unsigned operator when
  // either operand is an unsigned int.
  bool FoldConstants(lval& left, const lval& right, Op signedOp, Op unsignedOp);
  // v becomes the folded constant c (value, wide value and signedness).
  static void setFoldedConstant(lval& v, const fold::Constant& c);
  int Skim(lval& v, bool isOr, int (CComp::*next)(lval&));
  // A whole struct as an operator's operand (a comparison, arithmetic, "!", a condition): the
  // dialect has no value for it. One message; the operand goes on as a plain value.
  void RefuseStructOperand(lval& v);
  // The result of "?:" whose second or third operand is a whole struct: a whole struct when
  // both are (true, v set); the struct message when only one is (false).
  bool ChooseWholeStruct(lval& v, lval& second, lval& third);
  void Dereference(lval& v);
  // "++"/"--" on a double lvalue whose value has been read into FA (its address pushed when it
  // is reached through one): steps it by 1.0 and stores it; FA is the new value, or with
  // `postfix` the old one.
  void StepDouble(const lval& target, bool increment, bool postfix);
  bool Constant(lval& v);
  // `wide` receives the number's whole value (held at the limits of long long).
  bool ReadNumber(long long& value, long long& wide);
  void SizeofOperator(lval& v);
  void InvalidExpression(lval& v);
  void SkipExpressionRest();
  int OpenConditionals = 0;  // "?" whose ":" is still to come
  void CallFunction(symb* function);

  // Code generator and output layer.
  void OutByte(char c);
  void OutText(std::string_view text);
  void NewLine() { OutByte('\n'); }
  void OutTab() { OutByte('\t'); }
  void OutColon() { OutByte(':'); }
  void OutInstr(std::string_view text);
  void OutLine(std::string_view text);
  void OutChar(char c);
  void WriteSectionText(std::string_view text);
  void OutName(const std::string& name);
  static std::string LabelName(const std::string& name);
  std::string GlobalLabel(const std::string& name) const override { return LabelName(name); }
  void LoadHL(long long n);
  void LoadDE(long long n);
  void LoadAddress(const std::string& name);
  void LocalAddress(const symb* s, int extra);
  void LoadStatic(const symb* s);
  void LoadIndirect(const lval& v);
  void StoreStatic(const symb* s);
  void StoreIndirect(TypeCode fetchType);
  void Fetch(const lval& v);
  void Store(const lval& v);
  // After a store through `target`: when it is a char, HL becomes the stored byte widened by
  // the char's sign, which is the value of the assignment or of ++/--.
  void WidenStoredChar(const lval& target);
  void PushHL();
  void PopHL();
  void PopDE();
  void DPush();
  void DPush2();
  void ExSpHL();
  void ExDEHL();
  void AddOffset(long long n);
  void EmitCall(const std::string& name);
  void CallRoutine(const std::string& routine);
  void CallOperator(Op op);
  void LoadArgCount(int bytes);
  int AdjustStack(int newLevel, bool preserveHL);
  void ScaleIndex(TypeCode type, tag_symbol* tag);
  bool FastMultiply(unsigned n);
  bool TryFastMultiply(const lval& left, const lval& right, Op op, char* leftLoad, char* pushLine,
                       char* loadLine, char* popLine);
  bool TryFastDivide(const lval& left, const lval& right, Op op, char* pushLine, char* loadLine,
                     char* popLine);
  bool PromoteToDouble(lval& left, lval& right);
  // Converts HL to FA or back when the types differ; an unsigned int side converts as unsigned.
  void ConvertValue(TypeCode wanted, TypeCode actual, bool wantedUnsigned, bool actualUnsigned);
  // A read value (HL, or FA for a double) as a truth value: HL is 0 exactly when the value is 0.
  void ConvertToTruthValue(TypeCode actual);
  static bool IsFormatFunction(const std::string& name);

  // Peephole optimiser.
  int OptimizeListing(base::StringList& listing);

  // Global data.
  void DefineGlobalData(const std::string& name, TypeCode elementType, tag_symbol* tag,
                        int indirectType, int count, IdentityCode identity);
  void EmitDataList(bool word, bool withLabel);
  void EmitSpace(int size, int count);
  void InitValue(bool word, IdentityCode identity, bool direct, int indirectType, int& count);
  void InitList(bool word, TypeCode elementType, tag_symbol* tag, int indirectType, int& count,
                IdentityCode identity);
  void InitStruct(tag_symbol* tag);

 private:
  // Past the line break that ends the staged line at `line` (StageNext for the open line).
  char* stagedLineEnd(char* line) const;
  void removeStagedLine(char* lineStart);
  // Takes back the code staged from a position on, keeping the echoed source
  // lines in it (lines that begin with ";").
  void dropStaged(char* from);
  // The staged lines of the last WidenStoredChar, taken back when the value goes unused.
  char* widenedCharStart_ = nullptr;
  char* widenedCharEnd_ = nullptr;
  // Appends text as whole lines (after an empty open line, in its place).
  void writeLines(std::string_view text);
  void recordOperator(lval& left, Op op, bool leftWasZero);
  // The type symbol a pointer symbol's IndirectType names, or null (also for null).
  symb* pointedType(const symb* s) const;
  bool isTypeSymbol(const symb* s) const;
  // Constants are computed in 32 bits and written as they are: where a word is
  // stored the assembler takes the low 16 bits. A folded value or a literal
  // beyond 16 bits gets a warning line, not an error.
  static long long wrap32(long long value);
  void warnBeyond16Bits(long long value);

  // Name -> position in GlobalSymbols, kept with the table: every identifier
  // of every line is looked up as a possible macro.
  std::unordered_map<std::string, int> globalIndex_;
  // Label -> name of each global whose name is long enough to be cut to its first 48
  // characters (LabelName): two such names may come to the same label.
  std::unordered_map<std::string, std::string> longLabelOwners_;
  void CheckLabelClash(const std::string& name);
  bool stageOverflowReported_ = false;

  // Hooks of the compile run.
  std::string CompilerMacro() const override { return "SMALL_C"; }
  void ResetTables() override;
  void PredefineSymbols() override;
  bool BeginParse() override;
  bool GlobalDeclaration(int storage) override;
  void WriteStructDirectives() override { EmitStructDefinitions(); }
  void FunctionDefinition() override { DefineFunction(nullptr); }
  void AsmDirective() override { AsmBlock(); }
  bool IncludeDirective() override;
  void SkippedLine() override;
  bool ReadConstantExpression(long long& value) override {
    long long folded = 0;
    return ConstExpression(folded, &value);
  }
  void EndParse() override { StageNext = nullptr; }
  void WriteCommentLine(std::string_view text) override;
  void CopySourceLine(std::string_view line) override;
  void WriteDirectiveLine(std::string_view text) override { OutLine(text); }
  void WriteEndOfCompilation() override;
  int OptimizeOutput() override { return OptimizeListing(OutputList); }
  std::string SymbolCountLine() const override;
};

}  // namespace ccomp
