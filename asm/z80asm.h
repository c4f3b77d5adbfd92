// z80asm: the suite's Z80 assembler, as a library object.
//
// What it is: one object holds the whole state of an assembly: the source and
// processed lines, the symbol, reference, macro, structure and memory-block
// tables, the 64 KB memory image and the per-line records the editor and the
// debugger read. All text inside is CP1250 (base::text converts at the edges);
// what goes to OutputLog and LabelGrid is UTF-8.
//
// How to call it:
//   z80asm a;                       // ~64 KB: put it on the heap or embed it
//   a.IncludeDirs = "dir1\r\ndir2";  // optional include folders
//   a.OutputLog = &log;              // optional base::OutputLog (progress, errors)
//   a.Assemble(lines, "/path/prog.zq80asm");   // lines: base::StringList, CP1250
//   (or a.AssembleText(text, ...): the whole source text, taken over as it is)
//   if (a.ErrorCount == 0) { std::vector<uint8_t> cas; a.WriteCas(cas); ... }
// Results to read in place after Assemble: Memory, Origin, Address (after the
// last byte), EndAddress, EntryAddress (-1 when none), ErrorCount, LastError,
// ErrorList, Symbols, LineMap / ProcessedLines / RowIndex (index-parallel; the
// processed-line index is the assembler's one line number). These are views
// of compact records that hand out copies (strings, string_views, elements):
// a large source must not cost a string per line.
// One object gives the same results for any number of Assemble calls: Reset,
// which Assemble calls first, returns every piece of per-run state to its
// start; only the caller's settings (IncludeDirs, AutoRun, CasFile, OutputsWanted,
// OutputLog, LabelGrid, Thread, StopFlag, OnError, ClockViewActive) stay.
// Output files: after a run without errors, the binary and listing the source
// asks for and the CAS file named by CasFile are written before the result
// line; a failed write is an error of the run (1027), so the run ends with
// "A program fordítása nem sikerült!", and so is an output whose path is a
// file the run read (its source, an include or an incbin file): then none is
// written. A run with errors removes those files where an earlier run left
// them, and says so in the pane.
// Bounds: every pass over a source and its include files (Assemble's and
// CollectMacroNames') stops at kMaxIncludeDepth, kMaxProcessedLines and
// kMaxProcessedBytes; one macro expansion produces at most
// kMaxMacroExpansionBytes; include files are read up to
// base::files::kMaxWholeFileSize and incbin takes at most kMaxIncbinBytes.
// A background pass sets Thread to its base::Worker; it then polls the
// worker's stop request between lines, writes no files and leaves the label
// grid to the caller (FillLabelGrid on the GUI thread).
// The assembler never throws for bad input: errors are counted and logged.
// During a run they wait, with the warnings, until its end: then the pane
// gets them in line order, one error a line, before the verdict line. An
// error found before pass 1 does not end the run (only a source cut short by
// its bounds is not assembled), so every failed run names all its lines.
//
// Paths: the fileName given to Assemble, IncludeDirs and SourceDir are UTF-8
// (what the file system sees); FileName and the "[Modul: " texts are CP1250.
//
// Known gaps: "end" does not stop the assembly; the listing shows no bytes for
// an incbin line (the image holds them); OnLoadFile is kept for the workbench
// but never called.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asm/AsmErrors.h"
#include "asm/CalcExpr.h"
#include "asm/SourceRows.h"
#include "asm/SymbolTable.h"
#include "asm/WordTable.h"
#include "base/OutputLog.h"
#include "base/StringList.h"

namespace base {
class Worker;
}

// One record per processed line, parallel to z80asm::LineMap.
struct RowIndexElement {
  ClockText Clocks;  // clock-cycle text of the line's instruction, "" for none
  int Address = -1;  // address of the line's first byte, -1 when nothing emitted
  int Size = 0;      // bytes the line emitted
  int Module = -1;   // the line's file in z80asm::RowModules, -1 on a marker line
  int Line = 0;      // 1-based line number in that file, 0 on a marker line
};

// Read-only views of the assembler's rows (asmtext::SourceRows) in the shapes
// of lists: the processed lines, the line map and the row index.
template <auto Text>
class RowTextList {
 public:
  explicit RowTextList(const asmtext::SourceRows& rows) : rows_(rows) {}
  int count() const { return rows_.count(); }
  bool empty() const { return rows_.count() == 0; }
  auto operator[](int i) const { return (rows_.*Text)(i); }
  // Every line followed by CR LF.
  std::string text() const {
    std::string out;
    for (int i = 0; i < count(); ++i) out.append((*this)[i]).append("\r\n");
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) out.emplace_back((*this)[i]);
    return out;
  }

 private:
  const asmtext::SourceRows& rows_;
};
// The processed lines (string_view) and the line-map entries: "N:<tab>source
// line", or a marker line ("**** file ****", "####define name").
using ProcessedLineList = RowTextList<&asmtext::SourceRows::processed>;
using LineMapList = RowTextList<&asmtext::SourceRows::entry>;

class RowIndexList {
 public:
  explicit RowIndexList(const asmtext::SourceRows& rows) : rows_(rows) {}
  size_t size() const { return static_cast<size_t>(rows_.count()); }
  bool empty() const { return rows_.count() == 0; }
  RowIndexElement operator[](size_t i) const;

  using const_iterator = asmtext::IndexIterator<RowIndexList>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  const asmtext::SourceRows& rows_;
};

struct ErrorListElement {
  std::string Text;               // "Hiba!!  " + the AsmErrorLine
  int Line = 0;                   // source line number shown in the text
  std::string Module;             // module shown in the text
  int Code = 0;                   // the error's code, as the text shows it after "Hibakód: "
  int Row = -1;                   // the processed line it was reported at
  std::optional<AsmError> Error;  // the catalogue's entry; none for the evaluator's errors
};

struct DefineArrayElement {
  std::string Name;
  std::string Value;
};

// What a forward reference fills in once its value is known.
enum class RefKind : uint8_t {
  Patched = 0,       // filled in (or reported missing): nothing left to do
  Word = 2,          // a little-endian word
  Byte = 3,          // the low byte, unchecked
  Relative = 4,      // a relative jump's displacement, range-checked
  Displacement = 5,  // an (ix+d)/(iy+d) displacement, range-checked
  // A byte that, as a constant, is refused when it does not fit: an ALU
  // immediate and a port address. So is the value a reference brings.
  Immediate = 6,
  Port = 7,
};

// A large source makes tens of thousands: the expression's text lies in
// z80asm::ReferenceTexts.
struct ReferenceElement {
  uint32_t ExpressionStart = 0;
  uint32_t ExpressionLength = 0;
  int Line = 0;
  uint16_t PatchAddress = 0;
  uint16_t Location = 0;  // "$" of the line that made the reference
  RefKind Kind = RefKind::Patched;
  bool LocationPastEnd = false;  // "$" is Location + 10000h
  bool Pending() const { return Kind != RefKind::Patched; }
};

struct StructElement {
  std::string Name;
  uint16_t Size = 0;
  std::string Members;  // "name.size" items joined by ","
};

struct MacroElement {
  std::string Name;
  std::string Params;  // "(...)" as written, blanks outside quotes removed
  std::string Module;
  base::StringList Body;
  std::vector<asmtext::SourceRows::Row> BodyMap;  // the source rows of the body lines
};

struct MemBlockElement {
  uint16_t Start = 0;
  uint16_t End = 0;
};

// One split source line.
struct AsmRowStruct {
  bool BadOperands = false;  // an empty operand, or two words with only blanks between
  std::string Label;
  std::string Mnemonic;
  std::string Operand1;
  std::string Operand2;
  std::string Operand3;
  std::string Directive;
  std::string Macro;
};

// The symbol grid of the workbench as the assembler fills it. Row 0 is the
// header; data columns 1..5 are name, value, kind, source line, module.
// Texts are UTF-8.
class LabelGridSink {
 public:
  virtual ~LabelGridSink() = default;
  virtual void setRowCount(int rows) = 0;
  virtual void setCell(int column, int row, const std::string& utf8) = 0;
  virtual void repaint() {}
};

class RecordingLabelGrid : public LabelGridSink {
 public:
  void setRowCount(int rows) override { cells.resize(static_cast<size_t>(rows)); }
  void setCell(int column, int row, const std::string& utf8) override {
    auto& r = cells.at(static_cast<size_t>(row));
    if (r.size() <= static_cast<size_t>(column)) r.resize(static_cast<size_t>(column) + 1);
    r[static_cast<size_t>(column)] = utf8;
  }
  std::string cell(int column, int row) const {
    if (row < 0 || static_cast<size_t>(row) >= cells.size()) return "";
    const auto& r = cells[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : "";
  }
  std::vector<std::vector<std::string>> cells;
};

class z80asm {
 public:
  z80asm();
  ~z80asm();
  z80asm(const z80asm&) = delete;
  z80asm& operator=(const z80asm&) = delete;

  // ---- The main road -------------------------------------------------------
  // Assembles lines (CP1250) as the file fileName (full path; it need not
  // exist). Returns true when the run reached its end with errors; decide by
  // ErrorCount.
  bool Assemble(const base::StringList& lines, const std::string& fileName);
  // The same, taking the lines over instead of copying them.
  bool Assemble(base::StringList&& lines, const std::string& fileName);
  // The same for the whole text of a source (CP1250; lines end at CR LF, LF
  // or CR), taken over as it is: a large source needs no string per line.
  bool AssembleText(std::string text, const std::string& fileName);
  // Appends the CAS image (header + program bytes) to out. False, with nothing
  // written, when the program range is not sane (end below the origin).
  bool WriteCas(std::vector<uint8_t>& out) const;
  // The program bytes Memory[Origin, Address), empty when the range is not sane.
  std::vector<uint8_t> ProgramBytes() const;
  // Length of the program, -1 when the range is not sane.
  int ProgramLength() const;

  // ---- Output files and listing texts --------------------------------------
  bool WriteBinary(const std::string& outputName);
  // The CAS image into the file at path (UTF-8); a failed write is error 1027.
  bool WriteCasFile(const std::string& path);
  bool WriteListing(const std::string& outputName);
  // After a run outside a background pass: without errors the files the
  // run makes (the binary and listing the source asks for, then the CAS
  // file), unless one of them would replace a file the run names (read or
  // not), a file another of them writes, or anything but a regular file.
  // With errors none, and nothing is removed: the pane says which files of
  // an earlier run are older than the sources.
  void WriteOutputs();
  std::string BuildListing(int mode);
  std::string OutputName(const std::string& outputName, const std::string& ext) const;

  // ---- Editor and debugger services ----------------------------------------
  std::string FormatLine(const std::string& line, int flags, int tabWidth);
  bool PrevLineContinues(const base::StringList& lines, int index) const;
  void AnnotateClockCycles(base::StringList& editorLines);
  // Whether the line begins (after blanks) with the note the clock-cycle view
  // puts in front: "[", the clocks, a tab, the address, ":", a tab, the bytes
  // in hex, a tab after fewer than four bytes, "]". A "[" of the user's own
  // ("[TODO]") is no such note.
  static bool BeginsWithClockNote(std::string_view line);
  void ClearLabelGrid();
  int FillLabelGrid();
  uint8_t* GetMemory() { return Memory; }
  int LineInstructionKind(const std::string& line);
  AsmRowStruct& ParseProcessedLine(int index, AsmRowStruct& row);
  StructElement FindStruct(const std::string& name) const;
  std::string LineMapText() const { return LineMap.text(); }
  std::string ProcessedLinesText() const { return ProcessedLines.text(); }
  void CollectMacroNames(const base::StringList& lines);

  // ---- Object, records and diagnostics -------------------------------------
  // Returns every piece of per-run state to its start (see the top).
  void Reset();
  void ResetDefines(bool predefine);
  int FindDefine(const std::string& name) const;
  int PushCondition(bool skip);
  // The same for a level opened at a line: a "#macro" level, or a
  // conditional block that "#else" and "#endif" answer.
  int PushCondition(bool skip, int line, bool macro);
  void PopCondition();
  // Reports each conditional block still open at the end of a pass, at the
  // line that opened it.
  void ReportOpenConditions();
  bool SkipState() const { return !CondStack.empty() && CondStack.back(); }
  void BuildRowIndex(int count);
  void SetRowInfo(int line, std::string_view clocks, int size);
  void LogLine(const std::string& text, uint32_t color, bool bold);
  void ReportError(const std::string& message, int code, int line);
  // The same for an error of the catalogue, with the words its text names.
  void ReportError(AsmError error, int line, std::initializer_list<std::string_view> words = {});
  // A pane line that counts no error: the warning's text, with the words it
  // names, and the line's place.
  void ReportWarning(AsmWarning warning, int line,
                     std::initializer_list<std::string_view> words = {});
  // During a run the errors and warnings wait until the run's end, when
  // they go to the pane in line order, one error a line (the first found
  // there: what follows from it on the same line is no fault of its own).
  void FlushDiagnostics();
  std::string ModuleOfLine(int line) const;
  int SourceLineOfLine(int line) const;
  std::string ErrorTextForLine(int lineNumber, const std::string& file) const;
  bool StopRequested() const;
  // Between lines of a long loop: lets the output pane show what was logged
  // and keep its window answering while the assembly runs on its thread.
  void ShowProgress(int line);
  // Assemble over a text (taken over) or a list of lines.
  bool AssembleSource(std::string* text, const base::StringList* list, const std::string& fileName);

  // ---- Symbols, references, pre-pass ---------------------------------------
  int DefineSymbol(const std::string& name, int64_t value, int kind, int line, int pass);
  int DefineSymbolExpr(const std::string& name, const std::string& expression, int kind, int line,
                       int pass);
  int FindSymbol(const std::string& name) const;
  int FindResolvedSymbol(const std::string& name) const;
  int FindSymbolByValue(uint16_t value) const;
  // The value of an operand for a field of the kind (a forward reference
  // when a symbol is not known yet). A value that does not fit a byte or word
  // field is warned at line, unless warnUnfit is false: the caller refuses it.
  uint16_t EvaluateOperand(const std::string& expression, int line, RefKind kind,
                           bool warnUnfit = true);
  // Whether a value fits a field of that many bits, unsigned or as two's
  // complement.
  static bool FitsField(int64_t value, int bits);
  // Warns at line, naming the value and the field, when it does not fit.
  void WarnUnlessFits(int64_t value, int bits, std::string_view expression, int line);
  void WarnUnlessFits(int64_t value, RefKind kind, std::string_view expression, int line);
  // "$": the line's address, 10000h and on past the end of the memory,
  // where a field too small for it refuses it as it refuses such a label.
  int64_t GetLocation() const;
  // Counts the symbol just given the value Expr holds among the labels past
  // FFFFh when that value named one ("$" or a label) and lies past FFFFh.
  void NotePastEnd(int index);
  // The address the next byte has in the program's view: past FFFFh (10000h
  // and on) after the last byte of the memory, or in a phase block that
  // runs past it.
  int LogicalAddress() const {
    return static_cast<int>(Address) + (PastMemoryEnd ? 0x10000 : 0) - PhaseOffset;
  }
  // The labels whose address lies past FFFFh: they keep it, and a field of
  // 16 bits or fewer that one of them does not fit is refused.
  std::vector<std::string> LabelsPastEnd;
  // The first such label the expression evaluated last named; "" for none.
  mutable std::string NamedPastEnd;
  // When the value, which names a label past FFFFh, does not fit the field
  // of the kind: refused at line (true).
  bool PastEndLabel(int64_t value, RefKind kind, std::string_view expression, int line);
  bool GetSymbolValue(const std::string& name, int64_t& value) const;
  uint16_t GetStructSize(const std::string& name);
  int ResolvePendingSymbols();
  void ResolveReferences();
  // The same over the references of a list (PendingReferences or
  // LocalReferences), which keeps those still pending.
  void ResolveReferenceList(std::vector<uint32_t>& list);
  // Before local labels of the prefix are freed: fills in what can be filled
  // in of the references that may name them.
  void ResolveReferencesBeforeFree(const std::string& prefix);
  int FirstPendingReference() const;
  // At the end of a run: every reference still missing, and every cycle of
  // constants that keeps one from its value, at their lines.
  void ReportMissingReferences();
  // The first name of the expression that has no value yet, "" for none.
  std::string UndefinedNameIn(std::string_view expression);
  // Over the processed lines: enumerations, structures and constants.
  void PrepassConstants();
  // An enumeration or structure of the pre-pass: its items, with the texts
  // of their sizes and values as written (a define's value in its place),
  // and how far its definition has come.
  struct LayoutItem {
    std::string Name;
    std::string Size;   // "" for one byte
    std::string Value;  // an enumeration item's "=" value, "" for the counter
  };
  struct Layout {
    int Row = 0;
    bool IsEnum = false;
    std::string Name;  // of a structure
    std::vector<LayoutItem> Items;
    size_t Next = 0;     // the first item not defined yet
    int32_t Offset = 0;  // the next member's offset, or the enumeration's counter
    std::string Members;
  };
  // Defines the items of the layout from Next on; false when one names a
  // constant not known yet (the definition waits there). On the last try
  // such an item is refused at its line, naming the constant. A size or
  // value beyond 16 bits is refused, never cut.
  bool ContinueLayout(Layout& layout, bool lastTry);
  // Enumerations and structures whose sizes or values name constants not
  // known yet, in their order: a sizeof of such a structure is not known
  // yet either. The pre-pass defines what the constants allow; a constant
  // defined with "=" in pass 1 lets the others go on; after pass 1 the
  // rest is refused.
  std::vector<Layout> WaitingLayouts;
  // Defines the waiting layouts as far as the known constants allow (with
  // lastTry, refuses the rest at their lines and empties the list); the
  // pending constants are resolved first when resolve is set.
  void FinishWaitingLayouts(bool resolve, bool lastTry);
  // The name of an enumeration item or structure member and the text of its
  // size suffix (".b" "1", ".w" "2", ".N" N with a define's value in place).
  std::string SizeSuffixText(const std::string& item, std::string& sizeText) const;
  std::string JoinContinuationLines(int index, std::string definition);
  void FreeLocalLabels(const std::string& prefix, int line);
  // The symbol a name of an expression names (with a byte suffix: the
  // symbol before it), -1 for none.
  int FindNamedSymbol(std::string_view name) const;
  // Whether the expression names a symbol with the prefix that a free of
  // the prefix takes out (keep tells what stays), or such a name no symbol
  // has.
  bool NamesFreedSymbol(std::string_view expression, const std::string& prefix,
                        asmtext::SymbolTable::Keep keep) const;
  // Whether every local ("@") name of the expression, if any, is a constant
  // of an expansion that waits for a value past its expansion's end (one
  // that has ended, or expansion ending, which ends now).
  bool NamesOnlyKeptConstants(std::string_view expression, int ending) const;
  // At the end of expansion k (its labels have the prefix): its constants
  // take their values where they can; those still waiting get the values of
  // the expansion's own symbols in place of their names, and outlive it.
  void ResolveExpansionConstants(const std::string& prefix, int k);
  // After the last pass: the expansions' constants that outlived their
  // expansions (they waited for a value) leave the table too.
  void DropKeptExpansionConstants();
  // The expression with each name that begins with the prefix and has a
  // value (a label's or a constant's) replaced by that value.
  std::string WithValuesOf(const std::string& expression, const std::string& prefix) const;
  // The number of the expansion whose prefix the name begins with, -1 for none.
  int ExpansionOfName(std::string_view name) const;
  // The first constant of the pre-pass defined at or after the row.
  size_t FirstPrepassConstantAt(int row) const;
  // Warns at line when a symbol's name reads as a number.
  void WarnNumberLikeName(const std::string& name, int line);
  // Where in the symbol table the labels a free of prefix removes can begin.
  size_t LocalLabelsFrom(const std::string& prefix) const;
  // The number of the expansion whose labels the prefix "@Macro_<k>_" names,
  // -1 for any other prefix.
  int ExpansionOfPrefix(const std::string& prefix) const;
  // Takes out the symbols with the prefix that the pre-pass defined on the
  // lines of expansion k (its constants), but those still waiting for a value.
  void RemovePrepassLabels(const std::string& prefix, int k);

  // ---- Line normaliser, text functions, emission ---------------------------
  std::string NormaliseLine(const std::string& line, int lineIndex, bool singleLine);
  // NormaliseLine for a line whose code (the text before its comment) is
  // already known.
  std::string NormaliseCode(std::string_view line, std::string_view code, int lineIndex,
                            bool singleLine);
  static int CommentPos(std::string_view text);
  static bool BracketsBalanced(std::string_view text, char open, char close);
  static char OpenQuoteChar(std::string_view text);
  static std::string CollapseBlanks(std::string_view text);
  static std::string RemoveBlanksOutsideQuotes(std::string_view text);
  std::string StripParentheses(const std::string& text, int line);
  static std::string StripDelimiters(const std::string& text, char delimiter);
  static std::string NextDataItem(std::string& rest);
  bool EmitString(const std::string& operand, bool lengthFirst, int line);
  static uint8_t TargetChar(uint8_t c);
  static std::string TargetCharString(const std::string& text);
  void EmitByte(int value);
  void EmitWord(int value);
  void PatchByte(uint16_t address, int value);
  void PatchWord(uint16_t address, int value);
  int EmitOpcode(uint8_t opcode);

  // ---- Driver and includes -------------------------------------------------
  // The lines of one source for ExpandIncludes: a text in the row pool
  // (lines end at CR LF, LF or CR), or a list.
  struct SourceLines {
    uint32_t Handle = 0;  // of the text in the pool
    size_t Size = 0;      // of the text, without the "\n" the pool keeps after it
    const base::StringList* List = nullptr;  // the lines instead of a text
  };
  void ExpandIncludes(const SourceLines& lines, const std::string& fileName, int depth = 0);
  // Whether the code part of an include line names its file as a directive
  // must: the word include (or #include) standing alone, after at most a
  // label. A longer word that holds "include" names nothing.
  static bool IsIncludeDirective(std::string_view code, size_t includePos);
  std::string FindIncludeFile(const std::string& name, int lineIndex);
  // The same search without a report: "" when the file is not found.
  std::string LookUpIncludeFile(const std::string& name) const;
  // Adds to InputFiles every file an incbin could read: on every line, in
  // every branch, and through every call of every definition of a macro
  // (its arguments, macros it calls), taken or not. Runs before the macros
  // expand; ExpandMacros then moves each row to where its line went.
  void CollectIncbinFiles();
  // The files the lines (CP1250) of a run as the file fileName would read or
  // look at, as InputFiles holds them after its include expansion and incbin
  // search (every branch, every macro call; not the source itself), found
  // without assembling the lines: nothing is written, to the pane neither.
  std::vector<std::string> FilesReadBy(base::StringList lines, const std::string& fileName);

  // ---- Preprocessor and macros ---------------------------------------------
  bool Preprocess(const std::string& line, int index);
  void ExpandMacros();
  // A name with a "." whose part after the "." a parameter replaced: as the
  // body wrote it (spr.x) and as the call made it (spr.9), by its row.
  struct MadeName {
    int Row;
    std::string Written, Made;
  };
  // The names so made, in row order: an error at such a row that names one
  // shows what the body wrote beside it.
  std::vector<MadeName> MadeNames;
  // " (a makró törzsében: spr.x, a paraméter cseréje után: spr.9)" for each
  // name so made at the row that the message names; "" else.
  std::string MadeNameNote(int line, std::string_view message) const;
  // Builds the lines (and line-map entries) that replace one call at row j of
  // the file callModule; the call line keeps only its label. notes gets the
  // names made through a "." (Row: the index in lines).
  bool ExpandMacroCall(int j, const std::string& callModule, int& counter, const AsmRowStruct& call,
                       base::StringList& lines, std::vector<asmtext::SourceRows::Row>& map,
                       std::vector<MadeName>& notes);
  static void SortByLength(std::vector<std::string>& list, std::vector<std::string>* paired);
  // How a call's arguments fit a definition's parameters.
  enum class ArgumentFit { Fits, DefinitionParen, CallParen, Count };
  // The parameters of a definition ("(a,b)") and the arguments of a call, in
  // the pairs the expansion replaces them by, longest name first.
  static ArgumentFit PairMacroArguments(const std::string& definitionParams,
                                        const std::string& callArguments,
                                        std::vector<std::string>& params,
                                        std::vector<std::string>& args);
  int FindMacro(const std::string& name) const;
  void ClearMacros() { Macros.clear(); }

  // ---- Line splitting and line assembly ------------------------------------
  bool SplitLine(std::string_view line, AsmRowStruct& row, int lineIndex);
  bool ParseLine(const std::string& line, AsmRowStruct& row, std::string& comment);
  void AssembleLine(const std::string& line, int index);
  // A word alone on an indented source line became a label: the pane says
  // so, naming the word (a mistyped mnemonic would vanish otherwise).
  void WarnIndentedLoneWord(const std::string& word, int index);
  // Whether the source line of a processed line begins with a blank.
  bool IndentedSourceLine(int index) const;
  std::string SubstituteDefine(const std::string& token) const;
  void ApplyDefine(std::string& token) const;
  std::string SplitSizeSuffix(const std::string& item, int& size);

  // ---- Directives and memory blocks ----------------------------------------
  // Runs a directive of pass 1 by its row in the directive table
  // (AsmDirectives.cpp): a word and its handler below.
  bool ExecuteDirective(const std::string& directive, const std::string& operand, int index);
  // The handlers: the directive's word (lower case), its operand text and
  // the line. False ends the line at once (an error was reported).
  bool DirectiveOrg(std::string_view word, const std::string& operand, int index);
  bool DirectivePhase(std::string_view word, const std::string& operand, int index);
  bool DirectiveEndPhase(std::string_view word, const std::string& operand, int index);
  // A directive word that is refused at its line ("#phase", "#endphase").
  bool DirectiveRefused(std::string_view word, const std::string& operand, int index);
  bool DirectiveDs(std::string_view word, const std::string& operand, int index);
  bool DirectiveData(std::string_view word, const std::string& operand, int index);
  bool DirectiveString(std::string_view word, const std::string& operand, int index);
  bool DirectiveFree(std::string_view word, const std::string& operand, int index);
  bool DirectiveFreeMacro(std::string_view word, const std::string& operand, int index);
  bool DirectiveIncbin(std::string_view word, const std::string& operand, int index);
  bool DirectivePrgEntry(std::string_view word, const std::string& operand, int index);
  bool DirectiveGenBinary(std::string_view word, const std::string& operand, int index);
  bool DirectiveGenList(std::string_view word, const std::string& operand, int index);
  bool DirectiveMemBlock(std::string_view word, const std::string& operand, int index);
  bool DirectiveEndMemBlock(std::string_view word, const std::string& operand, int index);
  // A decimal literal operand (org, phase) of 16 bits; false, reported,
  // otherwise.
  bool DirectiveLiteral(std::string_view word, const std::string& operand, int index,
                        uint16_t& value);
  // Whether the value the evaluator gave last is an address or count of 16
  // bits; an error at the directive's line otherwise.
  bool AddressFits(std::string_view word, int index);
  // Ends the memory block in progress, if any: the main image resumes.
  void LeaveMemBlock();
  std::string ParseIncbinParams(const std::string& operand, long long& offset, long long& count,
                                int index);
  int FindMemBlock(uint16_t start) const;
  uint16_t OpenMemBlock(uint16_t start);
  void CloseMemBlock(uint16_t start, uint16_t address);

  // ---- Instruction encoder -------------------------------------------------
  static int MnemonicIndex(std::string_view word);
  // Writes the instruction of a row of the instruction table
  // (asm/Z80Instructions.h) with its field values in operand order, behind
  // the index prefix and displacement the operands set, and lists its size
  // (operand bytes included) and clock count; returns the bytes written. The
  // caller writes the operand bytes after it.
  int EmitForm(int form, int line, int first = 0, int second = 0);
  static int RegisterIndex(const std::string& operand);
  std::string RewriteIndexOperand(const std::string& operand, int line);
  bool EncodeNoOperand(const std::string& mnemonic, int line);
  bool EncodeLd(std::string op1, std::string op2, int line);
  bool EncodeAlu(const std::string& mnemonic, const std::string& op1, int line,
                 const std::string& op2);
  bool EncodePushPopRst(const std::string& mnemonic, const std::string& op, int line);
  bool EncodeInOut(const std::string& mnemonic, const std::string& op1, int line,
                   const std::string& op2);
  bool EncodeRetCondition(const std::string& cond, int line);
  bool EncodeCallJp(const std::string& mnemonic, const std::string& op1, int line,
                    const std::string& op2);
  bool EncodeJrDjnz(const std::string& mnemonic, const std::string& op1, int line,
                    const std::string& op2);
  bool EncodeCbGroup(const std::string& mnemonic, const std::string& op1, int line,
                     const std::string& op3, const std::string& op2);
  bool EncodeMisc(const std::string& mnemonic, const std::string& op1, int line,
                  const std::string& op2);
  // The displacement byte of a relative jump to target from the instruction
  // whose run-time address is next (10000h and on past FFFFh). A target a
  // 16-bit field holds is reached as the processor adds, modulo 64 KB (jr
  // 0FFF0h from 0010h); one beyond 16 bits only at its true distance (jr
  // $+10h from FFF0h), never cut to 16 bits first. Out of range: error 123,
  // and the low 8 bits.
  uint8_t RelativeDisplacement(int64_t target, int64_t next, int line);
  // The run-time address past a relative jump of the line at location (the
  // line's "$", 10000h higher when pastEnd is set).
  static int64_t AfterRelativeJump(uint16_t location, bool pastEnd) {
    return int64_t{location} + (pastEnd ? 0x10000 : 0) + 2;
  }
  // Whether an index displacement's value fits its byte: read as a 16-bit
  // value (FFFFh is -1, as -1 is), it lies within -128..127. A value beyond
  // 16 bits is refused (error 1021 at line), never cut first.
  bool CheckIndexDisplacement(int64_t value, int line);
  uint8_t MemoryPageValue(const std::string& pages, int line);
  void CompatImmediate(int reg, std::string& op2);

  // ---- Tables and state ----------------------------------------------------
  asmtext::SymbolTable Symbols;
  std::deque<ReferenceElement> References;  // no copying as it grows
  std::vector<uint32_t> PendingReferences;  // indexes of those not yet filled in, in order
  // Those of them that name a local ("@") label: the only ones a free of
  // local labels has to look at.
  std::vector<uint32_t> LocalReferences;
  // No symbol before this index is one a free of local labels takes out.
  size_t FirstLocalSymbol = 0;
  std::string ReferenceTexts;
  std::string_view ReferenceExpression(const ReferenceElement& r) const {
    return std::string_view(ReferenceTexts).substr(r.ExpressionStart, r.ExpressionLength);
  }
  // The references whose expressions took the values of an ended
  // expansion's names: reference -> its text as written (start, length in
  // ReferenceTexts), which its messages show.
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> WrittenReferences;
  // The expression of reference k as its line wrote it.
  std::string_view WrittenExpression(uint32_t k) const;
  std::vector<ErrorListElement> ErrorList;
  bool OrgSeen = false;
  base::StringList Directives;
  base::StringList ConditionList;
  base::StringList CbGroupList;
  base::StringList AluGroupList;
  std::string AluShape;
  std::string MnemonicTable;
  std::string RegisterTable;
  // The rows of the run: source, processed text, line map and row index of
  // every processed line; read them through the three views.
  asmtext::SourceRows Rows;
  const ProcessedLineList ProcessedLines{Rows};
  std::vector<MacroElement> Macros;
  // The call row of each expansion, by its number. This table and the next
  // grow with every macro call: in blocks, so that neither stands twice in
  // memory as it grows.
  asmtext::ChunkedVector<int> MacroCallRows;
  // The rows each expansion put after its call, in row order.
  struct Expansion {
    int First = 0;
    int Last = -1;
    int Call = 0;
    int Outer = -1;  // the expansion that holds the call row, -1 for none
  };
  asmtext::ChunkedVector<Expansion> Expansions;
  // The call row whose expansion (the innermost) holds the row; -1 for none.
  int MacroCallOf(int row) const;
  // The call rows whose expansions hold the row, from the user's own line
  // down to the innermost call; empty for a row of no expansion.
  std::vector<int> MacroCallChain(int row) const;
  // The message with each name a macro body defines shown as the body has it,
  // without its expansion's prefix.
  std::string NamesAsWritten(std::string_view message) const;
  // " (makróhívás: N. sor, file)" for a line of an expanded body, naming the
  // call (the body's line alone does not tell which call it was); for a
  // body expanded by a call in another body, every call of the chain from
  // the user's line down: " (makróhívás: 20. sor, a.asm -> 7. sor, m.inc)";
  // "" else.
  std::string MacroCallNote(int line) const;
  // The pre-pass defined a label of an expansion, or a constant naming one.
  bool PrepassMacroLabels = false;
  // The symbols the pre-pass defined with " equ ", in row order: the constants
  // of every expansion lie here, found by their rows.
  size_t PrepassConstantsFrom = 0, PrepassConstantsTo = 0;
  std::vector<StructElement> Structs;
  std::vector<MemBlockElement> MemBlocks;
  // How many bytes each incbin line placed, by its row: its record lists
  // none (the listing shows no file contents), yet they may fall outside the
  // program as any other line's.
  std::unordered_map<int, int> IncbinBytes;
  // The files the run read (UTF-8 paths as found), each with the row that
  // read it (-1 for the source itself): no output may be written over one.
  struct InputFile {
    std::string Path;
    int Row = -1;
  };
  std::vector<InputFile> InputFiles;
  // Files the build read before the assembler ran (a C source's headers),
  // set by the caller: no output may be written over them either.
  std::vector<std::string> OtherInputs;
  uint16_t OpenBlockStart = 0;
  uint16_t BlockResume = 0;
  base::StringList ListingLines;
  base::StringList DebugSourceLines;
  uint16_t IndexPrefix = 0;
  uint16_t Displacement = 0x100;
  bool HasDisplacement = false;
  bool HalfIndexRegister = false;
  bool CbGroup = false;
  uint16_t LineAddress = 0;
  bool LinePastEnd = false;  // the line's address is LineAddress + 10000h
  std::string StringDelimiter = "\"";
  std::vector<DefineArrayElement> Defines;
  std::vector<bool> CondStack;
  // Parallel to CondStack: where each level opened and what it has seen.
  struct CondLevel {
    int Line = -1;
    bool Macro = false;  // a "#macro" level, closed by "#endm"
    int ElseLine = -1;   // the line of the block's "#else", once it has come
  };
  std::vector<CondLevel> CondLevels;
  CalcExpr Expr;
  int CurrentLine = 0;
  std::string FileName;
  std::string EntryExpression;
  int EntryLine = -1;         // the line of the last prgentry
  bool EntryForward = false;  // it names a label further down: the run's end values it
  // The expression with the values of the names of the expansion it stands
  // in, once that has ended (its messages show it as written).
  std::string EntryValued;
  int OutputFlags = 0;
  std::function<void(const std::string&)> OnLoadFile;  // kept for the workbench; unused here
  std::function<void(const std::string&)> OnError;     // single-line error sink (CP1250)
  base::OutputLog* OutputLog = nullptr;
  LabelGridSink* LabelGrid = nullptr;
  std::string LastError;
  int ErrorCount = 0;
  std::string IncludeDirs;  // folders separated by CR LF (or LF)
  std::string SourceDir;
  bool ClockViewActive = false;
  bool CompatMode = false;
  bool AutoRun = false;
  std::string CasFile;  // UTF-8; when set, a run without errors writes its CAS image there
  // Asked, when set, by a run that writes files, once the program is assembled and before
  // its first output is written: false leaves every output unwritten (the caller refuses the
  // program for a reason of its own and says so itself).
  std::function<bool(const z80asm&)> OutputsWanted;
  const base::Worker* Thread = nullptr;
  // A stop request of whoever runs the assembler (set from any thread): once
  // it is true the run's result is no longer wanted (the program ends), and
  // the run stops at its next line and writes nothing.
  const std::atomic<bool>* StopFlag = nullptr;
  bool Abandoned() const { return StopFlag && StopFlag->load(); }
  uint8_t Memory[65536];
  uint16_t Origin = 0x19EF;
  int EndAddress = -1;
  uint16_t Address = 0;
  int PhaseOffset = 0;
  int EntryAddress = -1;
  const LineMapList LineMap{Rows};
  const RowIndexList RowIndex{Rows};
  std::vector<std::string> RowModules;  // file names (no folder) the rows name
  // The file name of a row, "" for a marker line or a row outside the index.
  const std::string& RowModule(int row) const;
  base::StringList MemBlockDetails;
  base::StringList MemBlockSummary;

  // Limits that keep a faulty source from running away.
  static constexpr int kMaxIncludeDepth = 32;
  static constexpr int kMaxProcessedLines = 1000000;
  static constexpr size_t kMaxProcessedBytes = size_t{64} << 20;
  static constexpr int kMaxMacroDepth = 64;
  static constexpr size_t kMaxMacroExpansionBytes = size_t{1} << 20;
  static constexpr size_t kMaxIncbinBytes = 0x10000;  // the whole image

  // What one pass over a source and its include files has taken so far,
  // against the bounds every such pass keeps.
  struct SourceBudget {
    int Lines = 0;
    size_t Bytes = 0;
    bool Exhausted = false;  // a bound was reached (and reported): the pass ends
    // Counts one more line; false when it passes a bound.
    bool Take(size_t lineBytes) {
      return ++Lines <= kMaxProcessedLines && (Bytes += lineBytes) <= kMaxProcessedBytes;
    }
  };

 private:
  bool IsRegisterName(const std::string& lowerOperand) const;
  bool IsDirectiveWord(std::string_view lowerWord) const;
  mutable asmtext::WordTable DirectiveTable;
  // Word -> position in CbGroupList / AluGroupList, filled with them.
  asmtext::WordTable CbGroupIndex;
  asmtext::WordTable AluGroupIndex;
  static int GroupIndex(const base::StringList& list, const asmtext::WordTable& index,
                        const std::string& word);
  bool EvaluateDisplacement(const std::string& expression, int line);
  void CheckIndexOperands(const std::string& mnemonic, const std::string& w1, const std::string& w2,
                          const std::string& r1, const std::string& r2, int line, bool& bad);
  bool UsesLocation(const std::string& expression) const;
  // Reports the evaluator's error (one other than an undefined symbol) at line.
  void ReportExpressionError(int line);
  bool ProgramRangeSane() const;

  // wholeName: the name is kept as given, a ".h" or ".l" at its end too (a
  // structure member); else a ":" and a byte suffix are cut.
  int AddSymbol(const std::string& name, int64_t value, const std::string* pending, int kind,
                int line, int pass, bool wholeName = false);
  // A run may warn tens of thousands of times: a waiting warning keeps only
  // its kind and its words, and its text is made when the pane gets it.
  struct Warning {
    int Row;
    uint32_t Words;  // the handle of its words in WarningWords
    AsmWarning Kind;
  };
  bool DeferDiagnostics = false;  // a run is under way: errors and warnings wait
  bool InputsOnly = false;        // the run ends once its input files are known (FilesReadBy)
  // The include files such a run has expanded: each is searched once, so that a loop or a
  // nesting too deep is cut where it repeats and the search goes on past it.
  std::unordered_set<std::string> InputsExpanded;
  std::vector<Warning> Warnings;  // those waiting
  // The words of the waiting warnings (CP1250), in blocks that never move:
  // for each warning the count of its words, then each word's length and
  // bytes.
  asmtext::TextPool WarningWords;
  // The pane line of a warning at line with its words.
  std::string WarningLine(AsmWarning warning, int line, const std::string_view* words,
                          size_t count) const;
  std::string WarningLine(const Warning& warning) const;
  // Moves what was reported at old rows to their new indexes, for the first
  // errors and warnings of their lists.
  void RenumberDiagnostics(const std::vector<int>& newRow, size_t errors, size_t warnings);
  // Which bytes of the image a line has written, and the runs of bytes
  // lines wrote again, for the warnings (the first writer of each byte is
  // looked up in the rows only then: a table of writers would cost 256 KB).
  struct Overwrite {
    int Row;  // the line that wrote again
    uint16_t From, To;
  };
  std::bitset<0x10000> ByteWritten;
  std::vector<Overwrite> Overwrites;
  int WriterRow = -1;        // the line writing now
  uint32_t WriterCount = 0;  // how many bytes it has written
  // The address of a line's first byte and how many it placed (incbin
  // included), as pass 1 noted them; a size of 0 when it placed none.
  std::pair<int, int> RowBytes(int row) const;
  void NoteByteWritten(uint16_t address);
  // Warns at each line that wrote over bytes another line had written.
  void WarnOverwrittenBytes();
  // The open memory block has its last byte at FFFFh: more bytes are
  // refused (at each line once), not wrapped to 0000h.
  bool BlockFull = false;
  int BlockOverrunLine = -1;
  bool Wrapped = false;  // emission ran past FFFFh
  // The last byte written was at FFFFh: the location counter, now 0000h,
  // stands past the end of the memory until it is moved.
  bool PastMemoryEnd = false;
  bool BlockResumePastEnd = false;  // PastMemoryEnd where the main image resumes
  int WrapLine = 0;                 // the line whose byte reached FFFFh first
  // Warns at each line whose bytes lie outside the program's range, which
  // the binary and the CAS file hold: they would be lost without a word.
  void WarnBytesOutsideProgram();
  SourceBudget Budget;  // of this run's processed lines
  // Counts a line added to the processed lines; once a bound is passed it
  // reports that (once, at line) and every later call answers false.
  bool TakeLine(size_t lineBytes, int line);

  // SplitLine; without operands it stops once the mnemonic is known (the
  // macro scan needs only the kind of the line and its errors).
  bool SplitLineParts(std::string_view line, AsmRowStruct& row, int lineIndex, bool operands);
};
