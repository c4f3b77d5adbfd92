// The base of both C compilers: the source and include streams, a line reader
// with conditional compilation, comment removal and macro replacement, a
// character scanner for recursive-descent parsing, literal reading, error and
// log output, internal labels, loop and case tables, routine requests to the
// AutoLinker and the writing of assembly lines into the current section.
//
// Usage (with a compiler derived from this class; builds go through
// toolchain::Toolchain, which does this and assembles the output):
//   ccomp::CComp cc(&linker, &outputLog);   // the log may be null
//   cc.AddSource(cp1250Text, false);
//   cc.OptimizeLevel = ...; cc.AutoLinkerMode = ...; cc.HeapStart = ...; cc.HeapSize = ...;
//   cc.Compile();                            // unset options: kDefaultCompileOptions
//   if (cc.GetErrorCount() == 0) assemble(cc.GetOutput());
// All texts are CP1250 bytes; the log receives UTF-8. Nothing throws on bad input.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/CSymbolLabel.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "ccomp/base/CompileOptions.h"
#include "ccomp/linker/AutoLinker.h"

namespace ccomp {

// The codes both compilers give names, types and declarators. The numbers are
// those of the compilers' tables; code and tests compare by name.

// What a symbol names.
enum class IdentityCode : int {
  Label = 0,  // a C label (Small C's local table only)
  Variable = 1,
  Array = 2,
  Pointer = 3,  // also a type symbol and, in Fast C, a struct or union tag
  Function = 4,
  Macro = 5,
};

// A type as ReadTypeKeyword reads it. A symbol stores UnsignedChar as Char and
// UnsignedInt as Int with its unsigned flag set, and a union as Struct; the
// first three are also the type indexes of the basic types.
enum class TypeCode : int {
  None = 0,  // no type keyword; labels and macros
  Double = 1,
  Int = 2,
  Char = 3,
  Struct = 4,
  Union = 5,
  UnsignedChar = 6,
  UnsignedInt = 7,
};

// A type keyword of a plain value: double, int, char and their unsigned forms.
constexpr bool IsBasicType(TypeCode t) {
  return t == TypeCode::Double || t == TypeCode::Int || t == TypeCode::Char ||
         t == TypeCode::UnsignedChar || t == TypeCode::UnsignedInt;
}

// What ReadDeclarator read before a declared name.
enum class DeclaratorCode : int {
  Plain = 1,             // nothing
  Pointer = 3,           // "*"
  FunctionPointer = 6,   // "(*", the name followed by ")()"
  PointerToPointer = 7,  // "**"
};

// The kind of a compiled statement, kept as the last one of a block.
enum class StatementKind : int {
  None = 0,  // a block, an empty statement or a declaration
  If = 1,
  While = 2,
  Return = 3,
  Break = 4,
  Continue = 5,
  Asm = 6,
  Expression = 7,  // also the end of the input
  Do = 8,
  For = 9,
  Switch = 10,
  Case = 11,
  Default = 12,
  Goto = 13,
  Label = 14,  // a C label
};

// The storage class a top-level declaration is read with (GlobalDeclaration).
// Plain numbers, since the compilers keep them in their symbols' value fields.
enum StorageClass : int {
  kStorageDefinition = 1,  // defined here
  kStorageExtern = 3,      // "extern": declared only
};

// One open loop or switch.
struct while_tab {
  int StackLevel = 0;
  int LoopLabel = 0;  // continue target; 0 for a switch
  int ExitLabel = 0;  // break target
};

// One case of the current switch.
struct sw_tab {
  int Label = 0;
  int Value = 0;
};

// A source text being read.
struct SourceText {
  std::string Bytes;
  size_t Pos = 0;
  bool empty() const { return Bytes.empty(); }
  void clear() {
    Bytes.clear();
    Pos = 0;
  }
};

class CCompBase {
 public:
  static constexpr int kLineSize = 1536;

  CCompBase(AutoLinker* linker, base::OutputLog* log);
  virtual ~CCompBase();
  CCompBase(const CCompBase&) = delete;
  CCompBase& operator=(const CCompBase&) = delete;

  char Line[kLineSize] = {};
  char ExpandedLine[kLineSize] = {};
  int LinePos = 0;
  int ExpandedPos = 0;
  int LineNumber = 0;
  // Lines of the main source read so far, and the lines whose literals lost a character
  // (line, code point), in order (NoteOriginalText).
  int sourceLinesRead_ = 0;
  std::vector<std::pair<int, uint32_t>> lossyLiterals_;
  size_t nextLossyLiteral_ = 0;
  AutoLinker* Linker;
  base::OutputLog* Log;
  base::StringList* CurrentSection;
  base::StringList OutputList;
  SourceText SourceStream;
  SourceText IncludeStream;
  SourceText* CurrentStream;
  base::StringList StructNames;
  std::string FunctionName;
  std::vector<int> LiteralPool;
  std::vector<while_tab> Loops;
  std::vector<sw_tab> Cases;
  int ErrorCount = 0;
  // Every file the compile read or looked at besides its source (UTF-8
  // paths as found): an "#include" taken, and one in a block the conditions
  // skip, which other defines would take. No output may be written over one.
  std::vector<std::string> ReadFiles;
  // The lines of the program's own assembly ("#asm" and "#options" blocks), in order (CP1250):
  // those copied into the output and every line the conditions skip, where such a block may
  // stand that another set of defines takes. What they would read (an include, an incbin's
  // file) is an input of the build as a header is; the build pipeline asks the assembler which
  // files.
  base::StringList AssemblyLines;
  // What the assembler makes of the finished output (CP1250 lines: the compiled code, the
  // "#asm" and "#options" blocks with the files they include, their macros and conditions, the
  // library's routines): the value each expression has once the whole output is read, none
  // where it names something the output does not define or does not read as an expression.
  // The build pipeline answers it with the assembler, whose code the compilers do not run. It
  // decides, at the end of a compile, whether a name used before any C definition gave it is
  // defined (its label), and whether an mblock pragma's address that names something reads as
  // an address. Unset, the assembler reports those when it runs. Beside the values, what the
  // assembler said of each file it could not read (an include missing or nested in a loop),
  // naming the file: a name such a file would define is undefined through it.
  struct AssemblerAnswer {
    std::vector<std::optional<int64_t>> Values;
    std::vector<std::string> UnreadFiles;  // CP1250, "file: message"
  };
  using AssemblerQuery = std::function<AssemblerAnswer(
      const base::StringList& output, const std::vector<std::string>& expressions)>;
  AssemblerQuery AssemblerValues;
  // Set by whoever runs the compile on another thread: once it turns true,
  // the compile reads no further line and ends without its output (Stopped).
  const std::atomic<bool>* StopFlag = nullptr;
  bool StopRequested() const { return StopFlag && StopFlag->load(); }
  // The last compile ended at a stop request: its output is not complete.
  bool Stopped = false;
  bool Stop = false;
  bool EchoEnabled = true;
  bool InFunction = false;
  int FunctionLine = 0;
  int IfLevel = 0;
  int SkipLevel = 0;
  int LabelCounter = 0;
  int LiteralLabel = 0;
  int DeclaredLocals = -1;
  int StackLevel = 0;
  int DefaultLabel = 0;
  int BlockLevel = 0;
  bool InSwitch = false;
  bool GotoUsed = false;
  int HeapUsed = 0;
  int MblockOpen = 0;
  int HeapEndLine = -1;
  int AutoLinkerMode = kDefaultCompileOptions.AutoLinkerMode;
  int OptimizeLevel = kDefaultCompileOptions.OptimizeLevel;
  int HeapStart = kDefaultCompileOptions.HeapStart;
  int HeapSize = kDefaultCompileOptions.HeapSize;
  StatementKind LastStatement = StatementKind::None;
  // After a return or a goto the code of a block ends without falling through.
  bool LastStatementLeaves() const {
    return LastStatement == StatementKind::Return || LastStatement == StatementKind::Goto;
  }

  // Virtual hooks: macros and the echo of each source line.
  virtual std::string GetMacroText(const std::string& name);
  virtual void DefineMacro();
  virtual void UndefineMacro();
  virtual int GetMacroValue(const std::string& name);
  // Defines a macro from "NAME" (the value 1) or "NAME=VALUE".
  virtual void Predefine(const std::string& spec);
  virtual void EchoSourceLine();
  // Defines a macro from the text "NAME VALUE", read as the rest of a "#define" line.
  void DefineMacroText(std::string_view text);

  // The run of one compile, the same for both compilers; what differs is in
  // the hooks below. Compile resets the state, predefines the macros, writes
  // the prelude of the sections, parses the source to its end and finishes
  // the output with the optimiser and the summary in the pane.
  void Compile();
  // "Z80", the compiler's own macro, its predefined symbols and the constants
  // of the libraries' ";def:" lines.
  void PredefineMacros();
  void LinkPrelude();
  void ParseTopLevel();
  // A C word the dialects do not take (typedef, enum, long, void...) at the reading position:
  // reported by name; in a function the statement is passed over (to its ';' on the line),
  // else the rest of the line. True when there was one.
  bool RefuseForeignWord(bool inStatement);
  // Forms of common C the dialects lack, found in a line as it is read: a number with a suffix
  // ("40000u", "100L"), a floating constant ("1.5", "1e3"), a binary number ("0b101"), string
  // literals written one after the other, a cast ("(int)x"), a variable declared in a for
  // statement's head ("for (int i = 0; ...") and a second array size in a declaration
  // ("int m[2][3]"). Each is refused once, at its line, by name, and taken out of the line (the
  // suffix, the cast, the second size, the for's head; a constant becomes a plain number; the
  // strings are joined), so that the rest of the line compiles without a second message. A
  // "(void)" parameter list of a function's head or prototype is taken as "()", which means the
  // same in the dialects.
  void RefuseForeignForms();
  // After a "#define" name: a parameter list right after it is refused by the macro's name,
  // the rest of the line passed over. True when there was one.
  bool RefuseFunctionLikeMacro(const std::string& name);
  void FinishCompilation();
  // The rest of a "#pragma" line: "mblock", "endmb", "link" or "rem".
  void HandlePragma();
  // An "#options" block: its lines go unchanged into the Front section.
  void OptionsBlock();

  // Lifecycle and feeding.
  void ReleaseBuffers();
  void AddSource(std::string_view text, bool include);
  // The main source as written (UTF-8), when it was: a character in a string or char constant
  // that Windows-1250 lacks reached AddSource as "?", and is warned about at its line.
  void NoteOriginalText(std::string_view utf8Text);
  // The warning about the literal of the main source's line (1-based) that lost a character.
  void warnLossyLiteral(int sourceLine);
  void ResetState();
  int GetErrorCount() const { return ErrorCount; }
  const base::StringList& GetOutput() const { return OutputList; }

  // Reading.
  int ReadSourceByte();
  bool ReadRawLine();  // false when no line was left to read
  void NextActiveLine();
  void ReadLine();
  char CurChar() const;
  char NextChar() const;
  char TakeChar();
  void ClearLine();
  char GetChar();
  char SkipBlanks();
  // The source has ended and the current line is used up. A last line without
  // a line break is read together with the end of the input, so Stop alone
  // does not mean that nothing is left to compile.
  bool InputDone() const { return Stop && !Line[LinePos]; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
  static bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  // Whether a word that begins with a digit is a number the dialects read: decimal digits, or
  // hexadecimal digits after "0x" or "0X".
  static bool IsCNumber(std::string_view word);
  bool MatchText(std::string_view text);
  bool MatchChar(char c);
  bool MatchWord(std::string_view word);
  static int PrefixLength(const char* at, std::string_view text);
  static int WordLength(const char* at, std::string_view word);
  std::string ReadSymbolName();
  bool AtStatementEnd();
  char SkipToken();
  bool NeedText(std::string_view text);
  bool NeedChar(char c);
  bool NeedSemicolon();
  // The end of a local declaration: locals take no initialiser, and the one
  // "hiányzó ';'" at its "=" is all a user sees of it: the initialiser is
  // passed over up to its ";" on the line.
  void EndLocalDeclaration();
  // At a '"' or '\'': passes the literal over whole (a ";" inside it ends nothing); false
  // when the line ends inside it.
  bool SkipQuoted();
  TypeCode ReadTypeKeyword();
  DeclaratorCode ReadDeclarator();
  static int EscapeValue(char c);
  // The escape sequence whose text after the backslash starts at `at` (a text that ends with
  // a 0 byte): an octal escape of up to three digits, "x" and its hex digits, or one character
  // (EscapeValue). Its byte value, -1 for a hex escape without digits or above FFh; `length`
  // gets the number of characters it takes.
  static int EscapeSequence(const char* at, int& length);
  // EscapeSequence with a wrong hex escape reported (its value then 0).
  int TakeEscapeSequence(const char* at, int& length);
  static int TargetCharCode(char c);
  char ReadLiteralChar();
  bool ReadCharConstant(int& value);
  bool ReadStringLiteral(int& index);
  void AddLiteral(int value) { LiteralPool.push_back(value); }

  // Errors and log (messages are UTF-8 literals or CP1250 text, see Error).
  void Error(std::string_view utf8Message);
  void ErrorCp(std::string_view cp1250Message);
  // One line in the pane with the head of an error report; not counted, the
  // build goes on.
  void Warning(std::string_view utf8Message);
  void IllegalSymbolError();
  void AlreadyDefinedError();
  // A whole struct or union where a value is needed: assigned, assigned to something, passed
  // or declared as a parameter by value. The dialects take its members or its address only.
  void StructValueError();
  static constexpr const char* kStructValueMessage =
      "struktúra nem másolható és nem adható át érték szerint: az elemei vagy a címe (&) "
      "használható";
  // "?:" choosing between whole structs or unions of two types (their tags' names): what it
  // gives has no one layout for its members to be read by.
  void MixedStructChoiceError(const std::string& first, const std::string& second);
  // A name that an expression uses before anything defines it: not declared at all, or
  // declared only (a function's prototype, an "extern" global). Its label may still come from a
  // later definition, an "#asm" block or a library routine; a name whose label the finished
  // output does not define, as the assembler reads it (AssemblerValues), is reported by
  // FinishCompilation, once, at the line of its first use (when the compile has had no other
  // error).
  void NoteNameNotYetDefined(const std::string& name);
  void MissingIfError();
  // The element count of an array whose size expression comes to `size` (its value without the
  // 16-bit limit of the folds): a negative size is refused and its magnitude counted.
  long long ArrayCount(long long size);
  void LogLine(std::string_view utf8Text, uint32_t color, bool bold = false);

  // Labels, loops and cases.
  int NewLabel() { return ++LabelCounter; }
  // The assembly label of an internal label number ("cc" and the number) and
  // of a C name, a function's or a global's ("q" and the name).
  static std::string InternalLabelName(int n) { return "cc" + std::to_string(n); }
  static std::string SymbolLabel(const std::string& name) { return asmtext::CSymbolLabel(name); }
  void PushLoop(while_tab& entry);
  void PopLoop();
  int OuterLoop(int index);

  // Library routines.
  void LinkRoutine(const std::string& name);
  // This compile defines the C function itself: its label is not linked from a
  // library, before or after the definition (the program's own definition wins).
  void DefinesFunction(const std::string& name);
  // Routines that the linker put into Front or Back while the compiler was
  // writing there; appended to their section once the compiler's text is in place.
  base::StringList DeferredFront;
  base::StringList DeferredBack;
  void FlushDeferred();
  // Makes the section current; a section that ends in a complete line gets an
  // empty open line first, so the compiler never writes onto a library line.
  void SwitchSection(base::StringList* section);
  // Appends lines after the section's text, keeping the open line last.
  static void AppendLines(base::StringList& section, base::StringList& lines, bool keepOpenLine);
  static bool HasFastMultiply(unsigned value);
  // Bytes of a basic type (double 6, int 2, char 1, their unsigned forms alike); 0 otherwise.
  static int BasicTypeSize(TypeCode type);
  // "mblock $" and HeapStart in at least four upper-case hexadecimal digits: the first line of
  // a heap block, written when a variable goes into it. A heap that the program cannot use (in
  // the system's memory, past FFFFh) is refused then, once, at the line of that variable.
  std::string HeapBlockStart();
  bool heapFaultReported_ = false;
  // The rest of a "#pragma link" line selects the section the compiler writes into.
  void PragmaLink();
  // The operand of a "#pragma mblock" line as the directive's (its address, then the block's
  // label when one is named) and the address's value when the compiler knows it. The address
  // is a C constant expression of numbers, folded as the compiler folds one (a C hexadecimal
  // number may stand anywhere in it, "0x" or "0X"): a lone number is passed on in the
  // assembler's spelling ("0x" becomes "$"), an expression as its value. An address that holds
  // anything else (a name, an assembler number such as "4000h") is the assembler's, passed on
  // with its C numbers so spelled, and asked of AssemblerValues at the end of the compile.
  // False, with the error reported, when no number follows, a C number is malformed, or the
  // address is 0 or past FFFFh, which the assembler refuses as a block's start.
  bool MblockPragma(std::string& operand, bool& converted, long long& value);
  // The closing lines of a compile in the output pane.
  void LogCompileSummary(std::string_view symbolCountLine, int bytesSaved);

  // Writing into the current section.
  void EmitInstruction(std::string_view instruction, std::string_view comment);
  void EmitText(std::string_view text, bool indent);
  void InsertLine(std::string_view text, int index, bool indent);

  // Assembly line clean-up.
  static std::string TabifyAsmLine(std::string_view line, bool toTab);
  static std::string StripAsmLine(std::string_view line);
  static std::string TrimAsmLine(std::string_view line);

  static constexpr uint32_t kLogBlue = 0x0000FF;
  static constexpr uint32_t kLogGreen = 0x008000;
  static constexpr uint32_t kLogTeal = 0x008080;
  static constexpr uint32_t kLogWarning = 0xC06000;

 protected:
  // Hooks of the run: what each compiler does its own way. The defaults do
  // nothing (a bare base reads, it does not compile).
  // The macro that names the compiler to the program and the library: "SMALL_C", "FAST_C".
  virtual std::string CompilerMacro() const { return {}; }
  // Empties the compiler's own tables before a compile.
  virtual void ResetTables() {}
  // Symbols the compiler has before the libraries' constants.
  virtual void PredefineSymbols() {}
  // Called before the top-level parse; false stops the compile, the reason reported.
  virtual bool BeginParse() { return true; }
  // A global declaration of the storage (a StorageClass); false when no type
  // keyword starts one.
  virtual bool GlobalDeclaration(int) { return false; }
  // The structure directives of the tags the last declaration defined.
  virtual void WriteStructDirectives() {}
  // A function definition that starts with its name; it also reports what is
  // neither a declaration nor a definition.
  virtual void FunctionDefinition();
  // An "#asm" block, its first line read.
  virtual void AsmDirective() {}
  // "#include" at the top level: true when the compiler took the line.
  virtual bool IncludeDirective() { return false; }
  // A line of a block the conditions skip, in Line.
  virtual void SkippedLine() {}
  // Reads the C constant expression that fills Line from LinePos, folding it as the compiler
  // folds an array's size: its value without the 16-bit limit of the folds. False, reported,
  // when it is none.
  virtual bool ReadConstantExpression(long long&) { return false; }
  // After the top-level parse, also one cut short by an error.
  virtual void EndParse() {}
  // The run's own lines in the compiler's output layer: a comment line
  // (";#options"), a source line copied as it is, a directive line
  // ("mblock $4000") and the comment that ends the compiled text.
  virtual void WriteCommentLine(std::string_view) {}
  virtual void CopySourceLine(std::string_view) {}
  virtual void WriteDirectiveLine(std::string_view) {}
  virtual void WriteEndOfCompilation() {}
  // The peephole pass over OutputList; the bytes it saved.
  virtual int OptimizeOutput() { return 0; }
  // The pane's line with the number of symbols of the compile.
  virtual std::string SymbolCountLine() const { return {}; }
  // The label the compiler writes for a C name of a function or a global.
  virtual std::string GlobalLabel(const std::string& name) const { return SymbolLabel(name); }

  // Reads the lines of a block with the echo off and hands each to copy (and
  // to AssemblyLines), up to a line that begins with endWord (used up) or the
  // end of the input.
  void CopyBlockLines(std::string_view endWord, const std::function<void(const char*)>& copy);

  // The section holding the GLOBAL HEAP block, null before the block exists.
  base::StringList* heapSection_ = nullptr;
  // Lines of the GLOBAL HEAP block that belong before its "endmb" line (HeapEndLine of
  // heapSection_). They are kept aside until the compile ends: inserting each global into the
  // middle of a long section would move every line after it.
  base::StringList heapLines_;
  void PlaceInHeap(std::string line) { heapLines_.add(std::move(line)); }
  // Puts the kept lines into the block.
  void FlushHeapLines();

  // The line a report points at: its number, text and reading position, and the function
  // it belongs to.
  struct SourcePlace {
    int LineNumber = 0;
    int FunctionLine = 0;
    bool InFunction = false;
    std::string FunctionName;
    std::string Text;
    int Pos = 0;
  };
  SourcePlace currentPlace() const;
  // "[Sor: N], (function) + n: " and the message: the first line of a report.
  static std::string reportHead(const SourcePlace& place, std::string_view cp1250Message);
  // Counts an error and writes its report (head, source line, marker) about the place.
  void errorAt(const SourcePlace& place, std::string_view cp1250Message);
  // What in a function's head is a fault only when a body follows it: a prototype may hold it
  // (a parameter without a name or a type, "..."). Its place and message (CP1250).
  struct HeadFault {
    SourcePlace Place;
    std::string Message;
  };
  // Warning about the place.
  void warningAt(const SourcePlace& place, std::string_view utf8Message);
  // What only the assembler's reading of the finished output tells, in source order: a name
  // used before its definition (the expression is its label: it must be defined) and an mblock
  // pragma's address that names something (it must read as a block's start). Each with the
  // place it is reported at and the message when the answer is no.
  struct AssemblerQuestion {
    std::string Expression;
    SourcePlace Place;
    std::string Message;  // CP1250
    bool BlockStart = false;
  };
  std::vector<AssemblerQuestion> assemblerQuestions_;
  // The parameter count of a function's prototype that lists its parameters, and that of its
  // definition with the place of its head: a prototype and the definition that differ get a
  // warning at the definition's line, once a function. The build goes on, as stored programs
  // may hold such pairs.
  void NotePrototypeParameters(const std::string& name, int count);
  void NoteDefinitionParameters(const std::string& name, int count, const SourcePlace& head);
  struct ParameterCounts {
    std::vector<int> Prototypes;  // the counts of the prototypes that list their parameters
    int Definition = -1;          // -1 before the definition
    SourcePlace DefinitionPlace;
    bool Warned = false;
  };
  std::map<std::string, ParameterCounts> parameterCounts_;
  void warnParameterCounts(ParameterCounts& counts, const std::string& name, int prototype);
  // Asks the assembler (AssemblerValues) and reports each question it answers no, when the
  // compile has had no other error.
  void askAssembler();
  // The end word of an "#asm" or "#options" block that a line the conditions skip opened
  // ("#endasm", "#endoptions"), null outside one: its lines are the assembler's as they are
  // while the block is being copied. followSkippedBlock follows the skipped line in Line.
  const char* skippedBlockEnd_ = nullptr;
  void followSkippedBlock();
  // Keeps a skipped line (in Line) among AssemblyLines, whose files the build's input search
  // looks for: any skipped line may belong to a block of assembly that other defines take.
  void noteSkippedAssembly();
  // Cuts a raw line at its first "//" outside literals and block comments.
  void cutLineComment();
  // Moves past blanks and tabs within the current line.
  void skipLineBlanks() {
    while (Line[LinePos] == ' ' || Line[LinePos] == '\t') ++LinePos;
  }
  // The name after a directive word, read within the current line only.
  std::string directiveName();

  // Parsing nests by recursion (statements, expressions, structures): deeper
  // than kMaxDepth the compile stops with an error instead of running out of
  // stack. Compile catches AbortParse.
  static constexpr int kMaxDepth = 256;
  struct AbortParse {};
  // Counts one level of nesting for its scope.
  struct DepthGuard {
    CCompBase& c;
    explicit DepthGuard(CCompBase& cc) : c(cc) { c.enterNesting(); }
    ~DepthGuard() { --c.depth_; }
  };
  void enterNesting();
  int depth_ = 0;

  bool rawInBlockComment_ = false;  // a "/*" of an earlier raw line is still open

  // LinkRoutine without the report of clashes.
  void linkRoutine(const std::string& name);
  // One error for each of the linker's SharedBodyClashes from `from` on: the library's entry
  // and the program's routine of the same body are named.
  void ReportSharedBodyClashes(size_t from);
};

}  // namespace ccomp
