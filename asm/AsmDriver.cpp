// The assembly driver and the include expansion.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

namespace {
// Silences the pane of a background pass for the length of a call.
class SilentLog {
 public:
  SilentLog(z80asm& a, bool silent) : a_(a), saved_(a.OutputLog) {
    if (silent) a_.OutputLog = nullptr;
  }
  ~SilentLog() { a_.OutputLog = saved_; }

 private:
  z80asm& a_;
  base::OutputLog* saved_;
};

// Whether a line holds a line break of its own (a list's line may).
bool holdsLineBreak(std::string_view line) {
  return line.find_first_of("\r\n") != std::string_view::npos;
}

// The lines of a UTF-8 source whose code holds a character that CP1250
// lacks (it reaches the assembler as "?"): each line number (1-based) with
// its text and the first such character; outside quotes also the word that
// holds it and the code points of all such characters of that word.
struct LossyLine {
  int Line;
  std::string Text;  // a copy: the file's text is not kept
  uint32_t CodePoint;
  bool InName = false;
  std::string Word;   // UTF-8
  std::string Codes;  // "U+0434 U+043E"
};

// The word of a line around the byte at i: its letters, digits and the
// bytes of characters beyond ASCII.
std::string_view wordAround(std::string_view l, size_t i) {
  const auto inWord = [](char c) { return (c & 0x80) != 0 || isWordChar(c) || c == '.'; };
  size_t a = i, b = i;
  while (a > 0 && inWord(l[a - 1])) --a;
  while (b < l.size() && inWord(l[b])) ++b;
  return l.substr(a, b - a);
}
std::vector<LossyLine> linesLosingCharacters(std::string_view text) {
  std::vector<LossyLine> out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line = 1;
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(start, end - start);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    char quote = 0;
    for (size_t i = 0; i < l.size();) {
      const char c = l[i];
      char32_t cp = 0;
      const size_t n = base::text::utf8CharAt(l, i, cp);
      if (quote && c == quote) {
        quote = 0;
      } else if (!quote && c == ';') {
        break;
      } else if (!quote && isQuote(c) && !afApostrophe(l, i)) {
        quote = c;
      } else if (quote && base::text::lacksCp1250Form(l.substr(i, n))) {
        out.push_back({line, std::string(l), static_cast<uint32_t>(cp), false, {}, {}});
        break;
      } else if (!quote && base::text::lacksCp1250Form(l.substr(i, n))) {
        LossyLine lost{line, std::string(l), static_cast<uint32_t>(cp), true, {}, {}};
        const std::string_view word = wordAround(l, i);
        lost.Word = word;
        for (size_t k = 0; k < word.size();) {
          char32_t wordCp = 0;
          const size_t m = base::text::utf8CharAt(word, k, wordCp);
          if (base::text::lacksCp1250Form(word.substr(k, m))) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(wordCp));
            lost.Codes += (lost.Codes.empty() ? "" : " ") + std::string(code);
          }
          k += m;
        }
        out.push_back(std::move(lost));
        break;
      }
      i += n;
    }
  }
  return out;
}

// The lossy lines of the file at path (UTF-8), when a pane will show them.
std::vector<LossyLine> lossyLinesOf(const std::string& path) {
  const auto bytes = base::files::readText(path);
  if (!bytes ||
      std::none_of(bytes->begin(), bytes->end(), [](char c) { return (c & 0x80) != 0; }) ||
      !base::text::isValidUtf8(*bytes))
    return {};
  return linesLosingCharacters(*bytes);
}

}  // namespace

bool z80asm::Assemble(const base::StringList& lines, const std::string& fileName) {
  return Assemble(base::StringList(lines), fileName);
}

bool z80asm::Assemble(base::StringList&& lines, const std::string& fileName) {
  // Lines without line breaks of their own are one text with a "\n" after
  // each line.
  bool joinable = true;
  size_t size = 0;
  for (const auto& line : lines) {
    joinable = joinable && !holdsLineBreak(line);
    size += line.size() + 1;
  }
  if (!joinable) return AssembleSource(nullptr, &lines, fileName);
  std::string text;
  text.reserve(size);
  for (auto& line : lines) {
    text += line;
    text += '\n';
    std::string().swap(line);
  }
  lines.clear();
  return AssembleSource(&text, nullptr, fileName);
}

bool z80asm::AssembleText(std::string text, const std::string& fileName) {
  return AssembleSource(&text, nullptr, fileName);
}

bool z80asm::AssembleSource(std::string* text, const base::StringList* list,
                            const std::string& fileName) {
  const auto started = std::chrono::steady_clock::now();
  SilentLog silent(*this, Thread != nullptr || InputsOnly);
  Reset();
  SourceLines source;
  if (text) {
    // The pool keeps a "\n" after the last line, where a line's end is looked for.
    source.Size = text->size();
    if (text->empty() || (text->back() != '\n' && text->back() != '\r')) *text += '\n';
    size_t breaks = 16;
    for (const char* p = text->data();
         (p = static_cast<const char*>(std::memchr(p, '\n', text->size() - (p - text->data()))));
         ++p)
      ++breaks;
    Rows.reserve(breaks);
    source.Handle = Rows.pool().adopt(std::move(*text));
  } else {
    source.List = list;
    Rows.reserve(static_cast<size_t>(list->count()) + 16);
  }
  FileName = base::text::utf8ToCp1250(fileName);
  InputFiles.push_back({fileName, -1});
  for (const auto& other : OtherInputs) InputFiles.push_back({other, -1});
  {
    const std::string folder = base::files::folderOf(base::files::normalizeSeparators(fileName));
    SourceDir = folder.empty() ? "" : folder + "/";
  }
  if (OutputLog) {
    OutputLog->addLine("", base::colors::kBlack);
    OutputLog->repaint();
  }
  DeferDiagnostics = true;

  ExpandIncludes(source, FileName);
  if (!Thread) CollectIncbinFiles();
  if (InputsOnly) {
    DeferDiagnostics = false;
    return ErrorCount > 0;
  }
  ExpandMacros();
  BuildRowIndex(ProcessedLines.count());
  LogLine(msg("EQU direktívák feldolgozása.."), base::colors::kBlack, false);
  Address = 0;
  LineAddress = 0;
  LinePastEnd = false;
  PrepassConstants();
  while (!StopRequested() && ResolvePendingSymbols() > 0) {
  }
  // A constant whose name a call made names its expansion's labels in its
  // expression only.
  for (size_t i = 0; i < Symbols.size() && !PrepassMacroLabels; ++i)
    PrepassMacroLabels = Symbols.Name(i).substr(0, 7) == "@Macro_" ||
                         (Symbols.record(i).State == 2 &&
                          Symbols.Expression(i).find("@Macro_") != std::string_view::npos);
  if (StopRequested()) {
    FlushDiagnostics();
    return Abandoned();
  }

  // Errors found so far do not end the run: pass 1 names the others, and
  // the run ends with its verdict. Only a source cut short by its bounds
  // (an include loop, too many lines) is not assembled.
  if (!Budget.Exhausted) {
    ResetDefines(true);
    Address = Origin;
    LogLine("Pass 1..", base::colors::kBlack, false);
    std::string line;
    for (int i = 0; i < ProcessedLines.count(); ++i) {
      if (StopRequested()) break;
      ShowProgress(i);
      line = ProcessedLines[i];
      AssembleLine(line, i);
    }
    // The symbols taken out in pass 1 leave the table before anyone reads it.
    Symbols.compact({&PrepassConstantsFrom, &PrepassConstantsTo, &FirstLocalSymbol});
    if (Abandoned()) {
      FlushDiagnostics();
      return true;
    }
    WarnOverwrittenBytes();
    if (!StopRequested()) ReportOpenConditions();
    // Every label and constant has its place now.
    FinishWaitingLayouts(true, true);

    for (int pass = 2; pass <= 4; ++pass) {
      LogLine(std::to_string(ProcessedLines.count()) + " sor feldolgozva", base::colors::kBlack,
              false);
      LogLine("Pass " + std::to_string(pass) + "..", base::colors::kBlack, false);
      // A chain of constants resolves one level a sweep: sweep while one
      // resolves, so a chain of any depth ends here.
      while (!StopRequested() && ResolvePendingSymbols() > 0) {
      }
      ResolveReferences();
      if (FirstPendingReference() < 0) break;
    }
  }

  if (EntryForward && !EntryExpression.empty()) {
    NamedPastEnd.clear();
    const uint16_t v = Expr.Evaluate(EntryValued.empty() ? EntryExpression : EntryValued);
    EntryAddress = Expr.Error == CalcExpr::kOk ? v : -1;
    // Checked as an entry known at its line is.
    if (EntryAddress >= 0 && !PastEndLabel(Expr.Value, RefKind::Word, EntryExpression, EntryLine))
      WarnUnlessFits(Expr.Value, 16, EntryExpression, EntryLine);
    if (EntryAddress < 0) ReportError(AsmError::EntryUndefined, EntryLine, {EntryExpression});
  }
  ReportMissingReferences();
  DropKeptExpansionConstants();
  if (!Budget.Exhausted) {
    EndAddress = Address;
    if (!ProgramRangeSane())
      ReportError(AsmError::ProgramBelowOrigin, Wrapped ? WrapLine : ProcessedLines.count() - 1);
    else
      WarnBytesOutsideProgram();
  }
  FlushDiagnostics();
  if (Abandoned()) return true;

  // The output files come before the result line: a build whose files could
  // not be written has failed, and the CAS file, last, is only written when
  // everything else was.
  if (!Thread && (!OutputsWanted || OutputsWanted(*this))) WriteOutputs();
  if (ErrorCount != 0) {
    LogLine(LastError, base::colors::kRed, false);
    LogLine(msg("A program fordítása nem sikerült!"), base::colors::kRed, true);
  } else {
    LogLine(msg("Sikeres fordítás!"), base::colors::kGreen, true);
  }
  if (!Thread) FillLabelGrid();
  ResetDefines(true);
  if (OutputLog) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    OutputLog->addLine("Fordítási idő (ms):  " + std::to_string(ms), base::colors::kBlack);
  }
  return ErrorCount > 0;
}

std::vector<std::string> z80asm::FilesReadBy(base::StringList lines, const std::string& fileName) {
  InputsOnly = true;
  InputsExpanded.clear();
  Assemble(std::move(lines), fileName);
  InputsOnly = false;
  InputsExpanded.clear();
  std::vector<std::string> files;
  for (const InputFile& input : InputFiles)
    if (input.Row >= 0) files.push_back(input.Path);
  return files;
}

bool z80asm::ProgramRangeSane() const {
  if (Wrapped) return Address == 0 && Origin != 0;
  return Address >= Origin;
}

void z80asm::WarnBytesOutsideProgram() {
  if (!OutputLog) return;
  const int start = Origin, end = start + ProgramLength();
  AsmRowStruct row;
  for (int i = 0; i < Rows.count(); ++i) {
    const auto [at, size] = RowBytes(i);
    if (size == 0 || at < 0) continue;
    // The first of the line's bytes outside the range, as an address.
    int outside = -1;
    for (int k = 0; k < size && outside < 0; ++k) {
      const int a = (at + k) & 0xFFFF;
      if (a < start || a >= end) outside = a;
    }
    if (outside < 0) continue;
    // A ds without a fill value only reserves room, and so do zeros in a
    // memory block (variables, as the compilers lay them out): nothing is
    // lost there.
    SplitLine(ProcessedLines[i], row, -1);
    if (row.Directive == "ds" && row.Operand1.find(',') == std::string::npos) continue;
    const bool inBlock = std::any_of(MemBlocks.begin(), MemBlocks.end(), [&](const auto& b) {
      return at >= b.Start && at + size <= b.End;
    });
    bool zeros = true;
    for (int k = 0; k < size && zeros; ++k) zeros = Memory[(at + k) & 0xFFFF] == 0;
    if (inBlock && zeros) continue;
    char text[96];
    std::snprintf(text, sizeof text, "$%04X - $%04X", start, end - 1);
    char address[8];
    std::snprintf(address, sizeof address, "$%04X", outside);
    ReportWarning(AsmWarning::ByteOutsideProgram, i, {address, text});
  }
}

int z80asm::ProgramLength() const {
  if (!ProgramRangeSane()) return -1;
  return Address == 0 && Wrapped ? 0x10000 - Origin : Address - Origin;
}

std::vector<uint8_t> z80asm::ProgramBytes() const {
  const int n = ProgramLength();
  if (n <= 0) return {};
  return std::vector<uint8_t>(Memory + Origin, Memory + Origin + n);
}

bool z80asm::TakeLine(size_t lineBytes, int line) {
  if (Budget.Exhausted) return false;
  if (Budget.Take(lineBytes)) return true;
  Budget.Exhausted = true;
  if (Budget.Lines > kMaxProcessedLines)
    ReportError(AsmError::TooManyLines, line);
  else
    ReportError(AsmError::SourceTooBig, line, {std::to_string(kMaxProcessedBytes >> 20)});
  return false;
}

bool z80asm::IsIncludeDirective(std::string_view code, size_t at) {
  const size_t end = at + 7;
  if (end < code.size() && code[end] != ' ' && code[end] != '\t') return false;
  if (at > 0 && code[at - 1] == '#') --at;
  if (at > 0 && code[at - 1] != ' ' && code[at - 1] != '\t') return false;
  // Before the word: nothing, or one word (a label).
  const std::string_view before = trimmedView(code.substr(0, at));
  return before.find_first_of(" \t") == std::string_view::npos;
}

void z80asm::ExpandIncludes(const SourceLines& lines, const std::string& fileName, int depth) {
  using Row = asmtext::SourceRows::Row;
  const char* text = lines.List ? nullptr : Rows.pool().at(lines.Handle);
  size_t at = 0;  // in text: where the next line begins
  // Lines whose strings lost a character on the way in: only a file whose
  // text on disk is what was handed over can tell (a pane shows them).
  // A lost character arrives as "?": a text without one lost none, and the
  // file (as large as the text) is not read a second time.
  bool holdsQuestionMark = false;
  if (lines.List) {
    for (const auto& l : *lines.List)
      if ((holdsQuestionMark = l.find('?') != std::string::npos)) break;
  } else {
    holdsQuestionMark = std::memchr(text, '?', lines.Size) != nullptr;
  }
  const std::vector<LossyLine> lossy = holdsQuestionMark
                                           ? lossyLinesOf(base::text::cp1250ToUtf8(fileName))
                                           : std::vector<LossyLine>();
  size_t nextLossy = 0;
  for (int i = 0;; ++i) {
    if (Budget.Exhausted) return;
    // The next line and its row's source part.
    std::string_view line;
    Row part;
    if (lines.List) {
      if (i >= lines.List->count()) break;
      line = (*lines.List)[i];
      if (holdsLineBreak(line)) {
        part = Rows.SidePart(line, i + 1);
        line = Rows.rawOf(part);
      } else {
        part = Rows.SourcePart(Rows.pool().add(line, true), i + 1);
        line = Rows.rawOf(part);
      }
    } else {
      if (at >= lines.Size) break;
      size_t end = at;
      while (text[end] != '\n' && text[end] != '\r') ++end;
      line = std::string_view(text + at, end - at);
      part = Rows.SourcePart(lines.Handle + static_cast<uint32_t>(at), i + 1);
      at = end + 1;
      if (text[end] == '\r' && at < lines.Size && text[at] == '\n') ++at;
    }
    const int here = Rows.count();
    const int cp = CommentPos(line);
    const size_t codeLength = cp > 0 ? static_cast<size_t>(cp - 1) : line.size();
    const size_t inc = findFolded(line, codeLength, "include");
    if (inc != std::string::npos) {
      const std::string code(line.substr(0, codeLength));
      Rows.add(part);
      Rows.setProcessed(here, CollapseBlanks(code));
      if (!TakeLine(ProcessedLines[here].size(), here)) return;
      std::string name = code.substr(inc + 7);
      for (char& c : name)
        if (c == '\t') c = ' ';
      name = trim(name);
      if (!isQuotedText(name)) {
        // The directive's file name stands in quotes; a word that merely
        // holds "include" names nothing.
        if (IsIncludeDirective(code, inc)) ReportError(AsmError::BadIncludeParam, here);
      } else if (depth >= kMaxIncludeDepth && !InputsOnly) {
        ReportError(AsmError::IncludeTooDeep, here);
        Budget.Exhausted = true;  // a deeper nesting is a loop: the expansion ends
        return;
      } else {
        const std::string path = FindIncludeFile(name.substr(1, name.size() - 2), here);
        std::optional<std::string> included;
        // A file the build looks for is its input, even one it then refuses:
        // no output is written over it nor removed in its place.
        if (!path.empty()) InputFiles.push_back({path, here});
        if (path.empty()) {
          // reported by the search
        } else if (InputsOnly &&
                   (depth >= kMaxIncludeDepth || !InputsExpanded.insert(path).second)) {
          // Searched already, or nested too deep to be assembled: what follows is searched on.
        } else if (base::files::isLargerThan(path, base::files::kMaxWholeFileSize)) {
          ReportError(AsmError::FileTooBig, here,
                      {std::to_string(base::files::kMaxWholeFileSize >> 20),
                       base::text::utf8ToCp1250(path)});
        } else if (!(included = base::loadSourceText(path))) {
          // It is there (the search found it) but cannot be read.
          ReportError(AsmError::FileNotReadable, here, {base::text::utf8ToCp1250(path)});
        } else if (Rows.pool().wouldOverflow(included->size())) {
          ReportError(AsmError::SourceTooBig, here, {std::to_string(kMaxProcessedBytes >> 20)});
          Budget.Exhausted = true;
          return;
        } else {
          const std::string pathText = base::text::utf8ToCp1250(path);
          std::string base = base::files::fileNameOf(path);
          base = base::text::utf8ToCp1250(
              base.substr(0, base.size() - base::files::extensionOf(base).size()));
          Rows.add(Rows.MarkerPart("**** " + pathText + " ****"), "");
          Rows.add(Rows.MarkerPart("####define " + base), "#define " + base);
          SourceLines inner;
          inner.Size = included->size();
          if (included->empty() || (included->back() != '\n' && included->back() != '\r'))
            *included += '\n';
          inner.Handle = Rows.pool().adopt(std::move(*included));
          ExpandIncludes(inner, pathText, depth + 1);
          if (Budget.Exhausted) return;
          Rows.add(Rows.MarkerPart("####undef " + base), "#undef " + base);
          Rows.add(Rows.MarkerPart("**** " + fileName + " ****"), "");
        }
      }
    } else {
      // The row comes first: an error of the line names its place.
      Rows.add(part);
      // A character the file holds that the text handed over lacks.
      while (nextLossy < lossy.size() && lossy[nextLossy].Line < i + 1) ++nextLossy;
      if (nextLossy < lossy.size() && lossy[nextLossy].Line == i + 1 &&
          base::text::utf8ToCp1250(lossy[nextLossy].Text) == line) {
        const LossyLine& lost = lossy[nextLossy];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", lost.CodePoint);
        // Outside quotes it would make names of different characters one.
        if (lost.InName)
          ReportError(AsmError::NameNotRepresentable, here,
                      {base::text::utf8ToCp1250(lost.Word), lost.Codes});
        else
          ReportWarning(AsmWarning::CharacterNotInCodePage, here, {code});
      }
      const std::string text = NormaliseCode(line, line.substr(0, codeLength), here, false);
      // Mostly the line's code without its indentation: then the row points there.
      const std::string_view code = trimmedView(line.substr(0, codeLength));
      Rows.setProcessed(here, text == code ? code : std::string_view(text));
      if (!TakeLine(ProcessedLines[here].size(), here)) return;
    }
    if (StopRequested()) return;
  }
}

std::string z80asm::FindIncludeFile(const std::string& name, int lineIndex) {
  std::string found = LookUpIncludeFile(name);
  if (found.empty()) ReportError(AsmError::FileNotFound, lineIndex, {name});
  return found;
}

std::string z80asm::LookUpIncludeFile(const std::string& name) const {
  const std::string n = base::files::normalizeSeparators(base::text::cp1250ToUtf8(name));
  if (!n.empty()) {
    std::vector<std::string> folders;
    if (n[0] == '/') {
      folders.push_back("");
    } else {
      // A source named without a folder lies in the current one, where an
      // empty folder text leads.
      folders.push_back(SourceDir);
      size_t start = 0;
      while (start < IncludeDirs.size()) {
        size_t end = IncludeDirs.find_first_of("\r\n", start);
        if (end == std::string::npos) end = IncludeDirs.size();
        const std::string dir = trim(IncludeDirs.substr(start, end - start));
        if (!dir.empty()) folders.push_back(dir);
        start = end + 1;
      }
      folders.push_back(base::files::programFolder());
    }
    for (const auto& folder : folders) {
      if (auto found = base::files::resolveInFolder(folder, n);
          found && base::files::isRegularFile(*found))
        return *found;
    }
  }
  return "";
}
