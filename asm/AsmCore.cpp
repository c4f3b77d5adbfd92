// The assembler object: construction, reset, the define table and the
// conditional stack, the per-line records and the diagnostics.
#include <algorithm>
#include <climits>
#include <cstring>
#include <ranges>

#include "asm/AsmUtil.h"
#include "asm/Z80Instructions.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/Worker.h"

using namespace asmtext;

using base::text::msg;

RowIndexElement RowIndexList::operator[](size_t i) const {
  const int row = static_cast<int>(i);
  RowIndexElement r;
  r.Clocks = rows_.clocks(row);
  r.Address = rows_.address(row);
  r.Size = rows_.row(row).Size;
  r.Module = rows_.module(row);
  r.Line = static_cast<int>(rows_.row(row).Line);
  return r;
}

z80asm::z80asm() {
  for (const auto& w : z80vocab::kDirectives)
    if (w.Uses & z80vocab::kAssembler) Directives.add(std::string(w.Text));
  for (const auto c : z80vocab::kConditions) ConditionList.add(std::string(c));
  for (const auto c : z80vocab::kCbGroup) CbGroupList.add(std::string(c));
  for (const auto c : z80vocab::kAluGroup) AluGroupList.add(std::string(c));
  CbGroupIndex = asmtext::WordTable(CbGroupList);
  AluGroupIndex = asmtext::WordTable(AluGroupList);
  // 'a' where the instruction table writes the accumulator first (add a,r),
  // '1' where the one operand stands alone (sub r).
  for (const auto g : z80vocab::kAluGroup)
    AluShape += z80vocab::FormIndex(g, "a,r0") >= 0 ? 'a' : '1';
  // Mnemonics in 5-character slots, register names in 4-character slots.
  for (const auto& m : z80vocab::kMnemonics) {
    MnemonicTable += m.Text;
    MnemonicTable.append(5 - m.Text.size(), ' ');
  }
  for (int code = 0; code < z80vocab::kRegisterCodes; ++code) {
    const std::string_view name = z80vocab::RegisterName(code);
    RegisterTable += name;
    RegisterTable.append(4 - name.size(), ' ');
  }
  Expr.OnLocation = [this] { return GetLocation(); };
  Expr.OnSymbol = [this](const std::string& name, int64_t& value) {
    return GetSymbolValue(name, value);
  };
  Expr.OnSizeof = [this](const std::string& name) { return GetStructSize(name); };
  Reset();
}

z80asm::~z80asm() = default;

void z80asm::Reset() {
  // Lists and tables.
  Rows.clear();
  ListingLines.clear();
  DebugSourceLines.clear();
  MemBlockDetails.clear();
  MemBlockSummary.clear();
  ErrorList.clear();
  Symbols.clear();
  WaitingLayouts.clear();
  References.clear();
  PendingReferences.clear();
  LocalReferences.clear();
  FirstLocalSymbol = 0;
  MacroCallRows.clear();
  Expansions.clear();
  MadeNames.clear();
  PrepassMacroLabels = false;
  PrepassConstantsFrom = PrepassConstantsTo = 0;
  ReferenceTexts.clear();
  WrittenReferences.clear();
  RowModules.clear();
  ClearMacros();
  Structs.clear();
  MemBlocks.clear();
  IncbinBytes.clear();
  InputFiles.clear();
  ResetDefines(false);
  // The image and where it lies.
  std::memset(Memory, 0, sizeof Memory);
  Origin = 0x19EF;
  OrgSeen = false;
  Address = 0;
  LineAddress = 0;
  LinePastEnd = false;
  EndAddress = -1;
  PhaseOffset = 0;
  OpenBlockStart = 0;
  BlockResume = 0;
  Wrapped = false;
  PastMemoryEnd = false;
  BlockResumePastEnd = false;
  LabelsPastEnd.clear();
  NamedPastEnd.clear();
  WrapLine = 0;
  BlockFull = false;
  BlockOverrunLine = -1;
  ByteWritten.reset();
  Overwrites.clear();
  WriterRow = -1;
  EntryAddress = -1;
  EntryExpression.clear();
  EntryValued.clear();
  EntryLine = -1;
  EntryForward = false;
  OutputFlags = 0;
  CompatMode = false;
  // The encoder's state between the parts of one instruction.
  IndexPrefix = 0;
  Displacement = 0x100;
  HalfIndexRegister = false;
  HasDisplacement = false;
  CbGroup = false;
  // The run itself.
  FileName.clear();
  SourceDir.clear();
  CurrentLine = 0;
  ErrorCount = 0;
  LastError.clear();
  DeferDiagnostics = false;
  Warnings.clear();
  WarningWords.clear();
  Budget = SourceBudget{};
}

void z80asm::ResetDefines(bool predefine) {
  Defines.clear();
  CondStack.clear();
  CondLevels.clear();
  if (predefine) Defines.push_back({"Quorvant", "1"});
}

int z80asm::FindDefine(const std::string& name) const {
  for (size_t i = 0; i < Defines.size(); ++i)
    if (Defines[i].Name == name) return static_cast<int>(i);
  return -1;
}

int z80asm::PushCondition(bool skip) { return PushCondition(skip, -1, false); }

int z80asm::PushCondition(bool skip, int line, bool macro) {
  CondStack.push_back(skip);
  CondLevels.push_back({line, macro, -1});
  return static_cast<int>(CondStack.size()) - 1;
}

void z80asm::PopCondition() {
  if (!CondStack.empty()) CondStack.pop_back();
  if (!CondLevels.empty()) CondLevels.pop_back();
}

void z80asm::ReportOpenConditions() {
  // A "#macro" level left open is the macro collection's to report.
  for (const CondLevel& level : CondLevels)
    if (!level.Macro) ReportError(AsmError::MissingEndif, level.Line);
}

void z80asm::BuildRowIndex(int count) {
  // A row's module is the file the last file marker above it names: the
  // rows keep the runs between the markers.
  RowModules.assign(1, plainFileName(FileName));
  std::vector<std::pair<int, int>> runs{{0, 0}};
  int module = 0;
  for (int i = 0; i < count; ++i) {
    if (!Rows.isFileMarker(i)) continue;
    std::string name = plainFileName(withoutStars(std::string(Rows.raw(i))));
    if (name != RowModules[static_cast<size_t>(module)]) {
      module = static_cast<int>(RowModules.size());
      RowModules.push_back(std::move(name));
      runs.emplace_back(i + 1, module);
    }
  }
  Rows.setModuleRuns(std::move(runs));
}

const std::string& z80asm::RowModule(int row) const {
  static const std::string none;
  if (row < 0 || row >= Rows.count()) return none;
  const int m = Rows.module(row);
  return m < 0 ? none : RowModules[static_cast<size_t>(m)];
}

void z80asm::SetRowInfo(int line, std::string_view clocks, int size) {
  if (line < 0 || line >= Rows.count()) return;
  Rows.setClocks(line, clocks);
  Rows.setSize(line, size);
}

void z80asm::LogLine(const std::string& text, uint32_t color, bool bold) {
  if (!OutputLog) return;
  OutputLog->addLine(base::text::cp1250ToUtf8(text), color, bold, bold ? 12 : 0);
  OutputLog->repaint();
}

void z80asm::ReportError(const std::string& message, int code, int line) {
  if (line < 0) return;
  ++ErrorCount;
  const int n = SourceLineOfLine(line);
  const std::string m = ModuleOfLine(line);
  const std::string shown = NamesAsWritten(message);
  LastError = shown + MadeNameNote(line, shown) + MacroCallNote(line) + msg("   Hibakód: ") +
              std::to_string(code) + msg(" [Sor: ") + std::to_string(n) + "]  " + msg("[Modul: ") +
              m + "]";
  const std::string text = "Hiba!!  " + LastError;
  if (OutputLog && !DeferDiagnostics)
    OutputLog->addLine(base::text::cp1250ToUtf8(text), base::colors::kRed, false);
  ErrorList.push_back({text, n, m, code, line, std::nullopt});
  IndexPrefix = 0;
  HasDisplacement = false;
}

std::vector<int> z80asm::MacroCallChain(int row) const {
  // Each call inside a body lies in its caller's expansion: follow them out
  // to the user's own line.
  std::vector<int> chain;
  for (int call = MacroCallOf(row); call >= 0; call = MacroCallOf(call)) chain.push_back(call);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::string z80asm::MadeNameNote(int line, std::string_view message) const {
  const auto [first, last] =
      std::equal_range(MadeNames.begin(), MadeNames.end(), MadeName{line, {}, {}},
                       [](const MadeName& a, const MadeName& b) { return a.Row < b.Row; });
  std::string note;
  for (auto m = first; m != last; ++m) {
    // The made name as a whole name of the message, not a part of a longer one.
    const auto nameChar = [](char c) { return isWordChar(c) || c == '.'; };
    for (size_t at = message.find(m->Made); at != std::string_view::npos;
         at = message.find(m->Made, at + 1)) {
      const size_t end = at + m->Made.size();
      if ((at == 0 || !nameChar(message[at - 1])) &&
          (end == message.size() || !nameChar(message[end]))) {
        note += msg(" (a makró törzsében: ") + m->Written + msg(", a paraméter cseréje után: ") +
                m->Made + ")";
        break;
      }
    }
  }
  return note;
}

std::string z80asm::NamesAsWritten(std::string_view message) const {
  // A name a macro body defines is its expansion's own, "@Macro_<k>_name" in
  // the symbol table; the user wrote "name", and the note on the call says
  // which expansion the line is of.
  // Most messages name none: the text is searched for the prefix only, and
  // copied in pieces between its places.
  static constexpr std::string_view kMacroPrefix = "@Macro_";
  size_t at = message.find(kMacroPrefix);
  if (at == std::string_view::npos) return std::string(message);
  std::string shown;
  shown.reserve(message.size());
  size_t from = 0;
  for (; at != std::string_view::npos; at = message.find(kMacroPrefix, at + 1)) {
    if ((at > 0 && isWordChar(message[at - 1])) || ExpansionOfName(message.substr(at)) < 0)
      continue;
    shown.append(message.substr(from, at - from));
    from = message.find('_', at + kMacroPrefix.size()) + 1;
    at = from - 1;
  }
  shown.append(message.substr(from));
  return shown;
}

std::string z80asm::MacroCallNote(int line) const {
  const std::vector<int> chain = MacroCallChain(line);
  if (chain.empty()) return "";
  std::string note = msg(" (makróhívás: ");
  for (size_t k = 0; k < chain.size(); ++k) {
    if (k > 0) note += " -> ";
    note += std::to_string(SourceLineOfLine(chain[k])) + msg(". sor, ") + ModuleOfLine(chain[k]);
  }
  return note + ")";
}

int z80asm::MacroCallOf(int row) const {
  // Expansions lie in row order, an inner one inside its outer one: every
  // expansion that holds the row holds the last one that begins at or before
  // it (or is that one), so the walk goes outward from there, as deep as
  // calls nest, whatever number of expansions lies before the row.
  const auto numbers = std::views::iota(size_t{0}, Expansions.size());
  const auto after =
      std::ranges::upper_bound(numbers, row, {}, [&](size_t k) { return Expansions[k].First; });
  int e = static_cast<int>(after - numbers.begin()) - 1;
  while (e >= 0 && row > Expansions[static_cast<size_t>(e)].Last)
    e = Expansions[static_cast<size_t>(e)].Outer;
  return e < 0 ? -1 : Expansions[static_cast<size_t>(e)].Call;
}

void z80asm::ReportError(AsmError error, int line, std::initializer_list<std::string_view> words) {
  if (line < 0) return;
  ReportError(AsmErrorMessage(error, words), AsmErrorCode(error), line);
  ErrorList.back().Error = error;
}

void z80asm::ReportWarning(AsmWarning warning, int line,
                           std::initializer_list<std::string_view> words) {
  if (!OutputLog || line < 0) return;
  if (!DeferDiagnostics) {
    OutputLog->addLine(
        base::text::cp1250ToUtf8(WarningLine(warning, line, words.begin(), words.size())),
        base::colors::kMaroon, false);
    return;
  }
  std::string counted(1, static_cast<char>(words.size()));
  for (const std::string_view word : words) {
    appendCount(counted, word.size());
    counted += word;
  }
  Warnings.push_back({line, WarningWords.add(counted), warning});
}

std::string z80asm::WarningLine(AsmWarning warning, int line, const std::string_view* words,
                                size_t count) const {
  return msg("Figyelem!!  ") + NamesAsWritten(AsmWarningMessage(warning, words, count)) +
         MacroCallNote(line) + msg(" [Sor: ") + std::to_string(SourceLineOfLine(line)) + "]  " +
         msg("[Modul: ") + ModuleOfLine(line) + "]";
}

std::string z80asm::WarningLine(const Warning& warning) const {
  const char* p = WarningWords.at(warning.Words);
  const size_t count = static_cast<unsigned char>(*p++);
  std::string_view words[9];
  for (size_t k = 0; k < count && k < std::size(words); ++k) {
    const size_t n = takeCount(p);
    words[k] = {p, n};
    p += n;
  }
  return WarningLine(warning.Kind, warning.Row, words, std::min(count, std::size(words)));
}

void z80asm::RenumberDiagnostics(const std::vector<int>& newRow, size_t errors, size_t warnings) {
  const auto renumber = [&](int& row) {
    if (row >= 0 && static_cast<size_t>(row) < newRow.size())
      row = newRow[static_cast<size_t>(row)];
  };
  for (size_t i = 0; i < errors; ++i) renumber(ErrorList[i].Row);
  for (size_t i = 0; i < warnings; ++i) renumber(Warnings[i].Row);
}

void z80asm::FlushDiagnostics() {
  DeferDiagnostics = false;
  const auto byRow = [](const auto& x, const auto& y) { return x.Row < y.Row; };
  // Mostly they come in line order already: then no sort needs a buffer as
  // large as the list beside it.
  const auto sortByRow = [&](auto& list) {
    if (!std::is_sorted(list.begin(), list.end(), byRow))
      std::stable_sort(list.begin(), list.end(), byRow);
  };
  sortByRow(ErrorList);
  ErrorList.erase(std::unique(ErrorList.begin(), ErrorList.end(),
                              [](const auto& x, const auto& y) { return x.Row == y.Row; }),
                  ErrorList.end());
  ErrorCount = static_cast<int>(ErrorList.size());
  if (!ErrorList.empty()) LastError = ErrorList.back().Text.substr(8);  // after "Hiba!!  "
  sortByRow(Warnings);
  if (OutputLog) {
    // Errors and warnings merged by line; at one line the error comes first.
    size_t w = 0;
    const auto warnUpTo = [&](int row) {
      for (; w < Warnings.size() && Warnings[w].Row < row && !Abandoned(); ++w)
        OutputLog->addLine(base::text::cp1250ToUtf8(WarningLine(Warnings[w])),
                           base::colors::kMaroon, false);
    };
    for (const auto& e : ErrorList) {
      if (Abandoned()) break;
      warnUpTo(e.Row);
      OutputLog->addLine(base::text::cp1250ToUtf8(e.Text), base::colors::kRed, false);
    }
    warnUpTo(INT_MAX);
  }
  std::vector<Warning>().swap(Warnings);
  WarningWords.clear();
}

std::string z80asm::ModuleOfLine(int line) const {
  if (line < 0 || line >= Rows.count()) return "";
  const int marker = Rows.fileMarkerAtOrBefore(line);
  return marker < 0 ? FileName : withoutStars(std::string(Rows.raw(marker)));
}

int z80asm::SourceLineOfLine(int line) const {
  if (line < 0 || line >= Rows.count()) return -1;
  const int n = static_cast<int>(Rows.row(line).Line);
  return n > 0 ? n : -1;
}

std::string z80asm::ErrorTextForLine(int lineNumber, const std::string& file) const {
  for (const auto& e : ErrorList)
    if (e.Line == lineNumber && plainFileName(e.Module) == plainFileName(file)) return e.Text;
  return "";
}

bool z80asm::StopRequested() const { return Abandoned() || (Thread && Thread->Terminated()); }

void z80asm::ShowProgress(int line) {
  // Every 1024th line: the pane measures itself how often it is brought up to date.
  if (OutputLog && (line & 0x3FF) == 0) OutputLog->repaint();
}
