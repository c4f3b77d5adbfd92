// The writing side of the compiler base: errors and log, labels, loop tables,
// routine requests and the assembly lines of the current section.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asm/MemBlockOperand.h"
#include "base/Text.h"
#include "ccomp/base/CCompBase.h"

namespace ccomp {

void CCompBase::Error(std::string_view utf8Message) { ErrorCp(base::text::msg(utf8Message)); }

CCompBase::SourcePlace CCompBase::currentPlace() const {
  return {LineNumber, FunctionLine, InFunction, FunctionName, Line, LinePos};
}

std::string CCompBase::reportHead(const SourcePlace& place, std::string_view cp1250Message) {
  std::string head = "[Sor: " + std::to_string(place.LineNumber) + "], ";
  if (place.InFunction) head += "(";
  head += place.FunctionName.empty() ? base::text::msg("file kezdete") : place.FunctionName;
  if (place.InFunction) head += ")";
  head += " + " + std::to_string(place.LineNumber - place.FunctionLine) + ": ";
  head += cp1250Message;
  return head;
}

void CCompBase::ErrorCp(std::string_view cp1250Message) { errorAt(currentPlace(), cp1250Message); }

void CCompBase::errorAt(const SourcePlace& place, std::string_view cp1250Message) {
  // Counted with or without a pane: the caller decides by the count whether to assemble.
  ++ErrorCount;
  if (!Log) return;
  std::string marker;
  for (int i = 0; i < place.Pos && i < static_cast<int>(place.Text.size()); ++i)
    marker += place.Text[static_cast<size_t>(i)] == '\t' ? '\t' : ' ';
  Log->addLine(base::text::cp1250ToUtf8(reportHead(place, cp1250Message)), base::colors::kRed);
  Log->addLine(base::text::cp1250ToUtf8(place.Text), base::colors::kBlack);
  Log->addLine(marker, base::colors::kRed);
}

void CCompBase::Warning(std::string_view utf8Message) { warningAt(currentPlace(), utf8Message); }

void CCompBase::warningAt(const SourcePlace& place, std::string_view utf8Message) {
  if (!Log) return;
  Log->addLine(base::text::cp1250ToUtf8(reportHead(place, base::text::msg(utf8Message))),
               kLogWarning);
}

void CCompBase::NoteNameNotYetDefined(const std::string& name) {
  const std::string label = GlobalLabel(name);
  for (const auto& noted : assemblerQuestions_)
    if (!noted.BlockStart && noted.Expression == label) return;
  assemblerQuestions_.push_back(
      {label, currentPlace(), base::text::msg("Nem definiált függvény vagy változó: ") + name});
}

void CCompBase::NotePrototypeParameters(const std::string& name, int count) {
  ParameterCounts& counts = parameterCounts_[name];
  counts.Prototypes.push_back(count);
  if (counts.Definition >= 0) warnParameterCounts(counts, name, count);
}

void CCompBase::NoteDefinitionParameters(const std::string& name, int count,
                                         const SourcePlace& head) {
  ParameterCounts& counts = parameterCounts_[name];
  if (counts.Definition >= 0) return;  // a second body is refused on its own
  counts.Definition = count;
  counts.DefinitionPlace = head;
  for (const int prototype : counts.Prototypes) warnParameterCounts(counts, name, prototype);
}

void CCompBase::warnParameterCounts(ParameterCounts& counts, const std::string& name,
                                    int prototype) {
  if (counts.Warned || prototype == counts.Definition) return;
  counts.Warned = true;
  warningAt(counts.DefinitionPlace,
            "figyelmeztetés: a függvény paramétereinek száma eltér a prototípusáétól: " + name +
                " (prototípus: " + std::to_string(prototype) +
                ", definíció: " + std::to_string(counts.Definition) + ")");
}

void CCompBase::askAssembler() {
  std::vector<AssemblerQuestion> questions;
  questions.swap(assemblerQuestions_);
  // After another error a name may be undeclared only through it (a refused declaration).
  if (ErrorCount != 0 || !AssemblerValues) return;
  // A routine the linker put into the output, or that a function of the program supplies, has
  // its label there: the assembler is asked about the rest.
  std::erase_if(questions, [this](const AssemblerQuestion& q) {
    const base::StringList& linked = Linker->LinkedNames;
    return !q.BlockStart && std::find(linked.begin(), linked.end(), q.Expression) != linked.end();
  });
  if (questions.empty()) return;
  std::vector<std::string> expressions;
  for (const AssemblerQuestion& q : questions) expressions.push_back(q.Expression);
  const AssemblerAnswer answer = AssemblerValues(OutputList, expressions);
  bool filesNamed = false;
  for (size_t i = 0; i < questions.size(); ++i) {
    const std::optional<int64_t> value = i < answer.Values.size() ? answer.Values[i] : std::nullopt;
    const bool answered = value && (!questions[i].BlockStart || (*value > 0 && *value <= 0xFFFF));
    if (answered) continue;
    // The files the assembler could not read come first, at the first name they leave undefined.
    if (!filesNamed)
      for (const std::string& unread : answer.UnreadFiles) errorAt(questions[i].Place, unread);
    filesNamed = true;
    errorAt(questions[i].Place, questions[i].Message);
  }
}

void CCompBase::enterNesting() {
  if (++depth_ > kMaxDepth) {
    --depth_;
    Error("túl mély egymásba ágyazás");
    throw AbortParse{};
  }
}

void CCompBase::IllegalSymbolError() {
  Error("illegális symbol név");
  SkipToken();
}

void CCompBase::AlreadyDefinedError() { Error("már definiálva"); }

void CCompBase::StructValueError() { Error(kStructValueMessage); }

void CCompBase::MixedStructChoiceError(const std::string& first, const std::string& second) {
  ErrorCp(base::text::msg("a ?: két ága különböző típusú struktúra: ") + first + ", " + second);
}

void CCompBase::MissingIfError() { Error("#if direktíva nem található"); }

long long CCompBase::ArrayCount(long long size) {
  if (size >= 0) return size;
  Error("negatív méret illegális");
  return size == LLONG_MIN ? LLONG_MAX : -size;
}

void CCompBase::LogLine(std::string_view utf8Text, uint32_t color, bool bold) {
  if (!Log) return;
  Log->addLine(utf8Text, color, bold);
  Log->repaint();
}

void CCompBase::PushLoop(while_tab& entry) {
  entry.StackLevel = StackLevel;
  entry.LoopLabel = NewLabel();
  entry.ExitLabel = NewLabel();
  Loops.push_back(entry);
}

void CCompBase::PopLoop() {
  if (!Loops.empty()) Loops.pop_back();
}

int CCompBase::OuterLoop(int index) {
  if (index > 0) return index - 1;
  Error("nincs körülvevő ciklus vagy switch");
  return -1;
}

void CCompBase::LinkRoutine(const std::string& name) {
  if (!Linker) return;
  const size_t clashes = Linker->SharedBodyClashes.size();
  linkRoutine(name);
  ReportSharedBodyClashes(clashes);
}

void CCompBase::ReportSharedBodyClashes(size_t from) {
  const auto& clashes = Linker->SharedBodyClashes;
  for (size_t i = from; i < clashes.size(); ++i) {
    const std::string entry(asmtext::CNameOfLabel(clashes[i].LibraryEntry));
    const std::string own(asmtext::CNameOfLabel(clashes[i].ProgramRoutine));
    // Names are CP1250 already; only the words around them are converted.
    ErrorCp(base::text::msg("a könyvtár ") + entry +
            base::text::msg(" rutinja egy törzsben van a(z) ") + own +
            base::text::msg(" rutinnal, és a program saját ") + own +
            base::text::msg(" rutint ír: a kettő együtt nem használható"));
  }
}

void CCompBase::linkRoutine(const std::string& name) {
  base::StringList* target = AutoLinkerMode == 0 ? &Linker->Pending : nullptr;
  base::StringList* deferred = CurrentSection == &Linker->Front  ? &DeferredFront
                               : CurrentSection == &Linker->Back ? &DeferredBack
                                                                 : nullptr;
  if (!deferred) {
    Linker->LinkRoutine(name, target);
    return;
  }
  // The compiler is writing into the section the routine may land in: let the
  // linker write into an empty list and keep its lines aside.
  base::StringList own;
  std::swap(own, *CurrentSection);
  Linker->LinkRoutine(name, target);
  for (auto& line : *CurrentSection) deferred->add(std::move(line));
  std::swap(own, *CurrentSection);
}

void CCompBase::DefinesFunction(const std::string& name) {
  if (!Linker) return;
  const size_t clashes = Linker->SharedBodyClashes.size();
  Linker->SupplyRoutine(SymbolLabel(name));
  ReportSharedBodyClashes(clashes);
}

void CCompBase::AppendLines(base::StringList& section, base::StringList& lines, bool keepOpenLine) {
  if (lines.empty()) return;
  const bool hadOpenLine = !section.empty() && section[section.count() - 1].empty();
  if (hadOpenLine) section.remove(section.count() - 1);
  for (auto& line : lines) section.add(std::move(line));
  lines.clear();
  if (hadOpenLine || keepOpenLine) section.add("");
}

void CCompBase::FlushDeferred() {
  if (!Linker) return;
  AppendLines(Linker->Front, DeferredFront, CurrentSection == &Linker->Front);
  AppendLines(Linker->Back, DeferredBack, CurrentSection == &Linker->Back);
}

void CCompBase::SwitchSection(base::StringList* section) {
  CurrentSection = section;
  if (section && !section->empty() && !(*section)[section->count() - 1].empty()) section->add("");
}

bool CCompBase::HasFastMultiply(unsigned value) {
  switch (value) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 14:
    case 15:
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
      return true;
    default:
      return false;
  }
}

int CCompBase::BasicTypeSize(TypeCode type) {
  switch (type) {
    case TypeCode::Double:
      return 6;
    case TypeCode::Int:
    case TypeCode::UnsignedInt:
      return 2;
    case TypeCode::Char:
    case TypeCode::UnsignedChar:
      return 1;
    default:
      return 0;
  }
}

std::string CCompBase::HeapBlockStart() {
  if (const HeapFault fault = CheckHeap(HeapStart, HeapSize);
      fault != HeapFault::None && !heapFaultReported_) {
    heapFaultReported_ = true;
    Error(HeapFaultText(fault, HeapStart));
  }
  char start[16];
  std::snprintf(start, sizeof start, "%04X", static_cast<unsigned>(HeapStart) & 0xFFFFu);
  return std::string("mblock $") + start;
}

void CCompBase::PragmaLink() {
  if (Line[LinePos] == ' ') ++LinePos;
  const std::string option = textutil::trim(Line + LinePos);
  if (option.empty())
    SwitchSection(&Linker->Main);
  else if (option == "forward" || option == "front")
    SwitchSection(&Linker->Front);
  else if (option == "backward" || option == "back")
    SwitchSection(&Linker->Back);
  else
    Error("Nincs ilyen pragma-link opció!");
  FlushDeferred();
}

namespace {

// The address of an mblock pragma as the compiler reads it.
struct BlockAddress {
  std::string assembler;  // the text with each C number in the assembler's spelling
  bool constant = true;   // C numbers and C operators only: a C constant expression
  bool lone = true;       // a single number
  std::string malformed;  // a word that begins with "0x" but is no C number
};

BlockAddress readBlockAddress(std::string_view text) {
  using C = CCompBase;
  BlockAddress a;
  bool number = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      a.assembler += c;
      ++i;
      continue;
    }
    if (!C::IsAlnum(c)) {
      // "$", quotes and the like belong to the assembler's expressions.
      if (!std::strchr("+-*/%&|^~()<>", c)) a.constant = false;
      a.lone = false;
      a.assembler += c;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && C::IsAlnum(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    a.lone = a.lone && !number;
    number = true;
    const bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    if (hex) {
      // The assembler has no "0x": it reads the digits after "$".
      if (!C::IsCNumber(word)) a.malformed = word;
      a.assembler += "$";
      a.assembler += word.substr(2);
    } else {
      // A name, or a number only the assembler reads ("4000h"), makes it the assembler's.
      if (!C::IsCNumber(word)) a.constant = false;
      a.assembler += word;
    }
    i = end;
  }
  return a;
}

}  // namespace

bool CCompBase::MblockPragma(std::string& operand, bool& converted, long long& value) {
  const char* rest = Line + LinePos;
  converted = false;
  if (rest[0] != ' ' || !IsDigit(rest[1])) {
    Error("Hibásan megadott 'mblock' pragma!");
    return false;
  }
  // The block's label, when the operand names one, goes on as it is written.
  const std::string written = rest + 1;
  const std::string start = asmtext::memBlockStart(written, nullptr);
  const std::string labelPart = written.substr(start.size());
  const BlockAddress address = readBlockAddress(start);
  if (!address.malformed.empty()) {
    ErrorCp(base::text::msg("Hibásan megadott 'mblock' pragma! Hibás szám: ") + address.malformed);
    return false;
  }
  const std::string spelled = textutil::trim(address.assembler);
  if (!address.constant) {
    // A name (or what only the assembler reads): the assembler's to know, asked when the whole
    // output stands.
    assemblerQuestions_.push_back(
        {spelled, currentPlace(), base::text::msg("Hibásan megadott 'mblock' pragma!"), true});
    operand = spelled + labelPart;
    return true;
  }
  // Folded as C folds a constant, with the line cut after the address for the while and the
  // reader held at its end (it would go on to the next line); then the pragma's line comes
  // back whole. A fault the folding reports is the only report.
  const std::string pragmaLine = Line;
  const int pragmaPos = LinePos;
  const bool stopped = Stop;
  const int errorsBefore = ErrorCount;
  Line[LinePos + 1 + start.size()] = 0;
  ++LinePos;
  Stop = true;
  long long folded = 0;
  bool read = ReadConstantExpression(folded);
  skipLineBlanks();
  read = read && !Line[LinePos] && ErrorCount == errorsBefore;
  Stop = stopped;
  std::memcpy(Line, pragmaLine.c_str(), pragmaLine.size() + 1);
  LinePos = pragmaPos;
  // The assembler takes a block's start from 1 to FFFFh; an address that needs more bits, as an
  // array's size that does, is refused rather than cut.
  if (!read || folded < 1 || folded > 0xFFFF) {
    if (ErrorCount == errorsBefore) Error("Hibásan megadott 'mblock' pragma!");
    return false;
  }
  value = folded;
  converted = true;
  char hex[8];
  std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(value));
  operand = (address.lone ? spelled : std::string(hex)) + labelPart;
  return true;
}

void CCompBase::LogCompileSummary(std::string_view symbolCountLine, int bytesSaved) {
  LogLine("C fordítás kész!", kLogGreen);
  LogLine(" ", kLogGreen);
  LogLine(symbolCountLine, kLogGreen);
  LogLine(" ", kLogGreen);
  LogLine("Optimalizáció...", kLogTeal);
  LogLine("  Felszabadított byte-ok száma: " + std::to_string(bytesSaved), kLogTeal);
  LogLine(" ", kLogGreen);
  LogLine(" ", kLogBlue);
  if (ErrorCount == 0) LogLine("Indul az asm fordítás..", kLogBlue);
}

void CCompBase::EmitInstruction(std::string_view instruction, std::string_view comment) {
  if (!CurrentSection) return;
  std::string line(1, '\t');
  line += instruction;
  if (!comment.empty()) {
    if (!instruction.empty()) line += "\t";
    line += "; " + std::string(comment);
  }
  line = TabifyAsmLine(line, true);
  base::StringList& s = *CurrentSection;
  if (!s.empty() && s[s.count() - 1].empty()) {
    s.insert(s.count() - 1, std::move(line));
  } else {
    s.add(std::move(line));
    s.add("");
  }
}

void CCompBase::EmitText(std::string_view text, bool indent) {
  if (!CurrentSection) return;
  base::StringList& s = *CurrentSection;
  if (s.empty()) s.add("");
  if (text == "\n") {
    s.add("");
    return;
  }
  bool newLine = false;
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
    newLine = true;
  }
  std::string& last = s[s.count() - 1];
  if (indent) last += '\t';
  last += text;
  if (newLine) s.add("");
}

void CCompBase::InsertLine(std::string_view text, int index, bool indent) {
  if (!CurrentSection) return;
  base::StringList& s = *CurrentSection;
  if (index < 0) index = 0;
  if (index > s.count()) index = s.count();
  std::string line(indent ? 1 : 0, '\t');
  line += text;
  s.insert(index, std::move(line));
}

void CCompBase::EchoSourceLine() {
  if (!CurrentSection) return;
  std::string echo(1, ';');
  echo += Line;
  CurrentSection->add(std::move(echo));
  CurrentSection->add("");
}

std::string CCompBase::TabifyAsmLine(std::string_view line, bool toTab) {
  std::string out(line);
  const size_t semicolon = out.find(';');
  if (toTab) {
    const size_t blank = out.find(' ');
    if (blank != std::string::npos && blank < semicolon) out[blank] = '\t';
  } else {
    const size_t tab = out.find('\t', 1);
    if (tab != std::string::npos && tab < semicolon) out[tab] = ' ';
  }
  return out;
}

std::string CCompBase::StripAsmLine(std::string_view line) {
  std::string out(line);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != ';') continue;
    if (i > 0 && out[i - 1] == '\'') continue;  // a character operand ';'
    out.resize(i);
    break;
  }
  const size_t start = out.find_first_not_of(" \t");
  out = start == std::string::npos ? std::string() : out.substr(start);
  return TabifyAsmLine(out, false);
}

std::string CCompBase::TrimAsmLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) < 33) ++i;
  return std::string(line.substr(i));
}

}  // namespace ccomp
