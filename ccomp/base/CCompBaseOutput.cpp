// The writing side of the compiler base: errors and log, labels, loop tables,
// routine requests and the assembly lines of the current section.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "asm/AsmUtil.h"
#include "asm/CalcExpr.h"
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
  for (const auto& noted : undefinedNames_)
    if (noted.first == name) return;
  undefinedNames_.emplace_back(name, currentPlace());
}

void CCompBase::reportUndefinedNames() {
  // After another error a name may be undeclared only through it (a refused declaration).
  if (ErrorCount != 0) return;
  // The labels the output defines: the first word of every line that starts in column 1.
  std::set<std::string, std::less<>> defined;
  for (const std::string& line : OutputList) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';') continue;
    defined.insert(line.substr(0, line.find_first_of(": \t")));
  }
  for (const auto& [name, place] : undefinedNames_)
    if (!defined.contains(GlobalLabel(name)))
      errorAt(place, base::text::msg("Nem definiált függvény vagy változó: ") + name);
  undefinedNames_.clear();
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

void CCompBase::StructValueError() {
  Error(
      "struktúra nem másolható és nem adható át érték szerint: az elemei vagy a címe (&) "
      "használható");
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
  if (Linker) Linker->SupplyRoutine(SymbolLabel(name));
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

bool CCompBase::MblockPragma(std::string& operand, bool& converted, long long& value) {
  const char* rest = Line + LinePos;
  converted = false;
  if (rest[0] != ' ' || !IsDigit(rest[1])) {
    Error("Hibásan megadott 'mblock' pragma!");
    return false;
  }
  operand = rest + 1;
  if (operand.size() > 2 && operand[0] == '0' && operand[1] == 'x') {
    char* end = nullptr;
    value = std::strtoll(operand.c_str() + 2, &end, 16);
    converted = *end == 0 && end != operand.c_str() + 2;
    operand.erase(0, 1);
    operand[0] = '$';
  } else {
    converted = textutil::parseInt(operand, value);
  }
  // The assembler reads the operand as its block's start address: an expression from 1 to
  // FFFFh. What it would refuse whatever the program defines (a malformed number or expression,
  // address 0, an address beyond 16 bits) is said here, at the C line. A name only an "#asm"
  // block of the program can define: with one, the name and the value of an expression that
  // holds it are the assembler's to know. "$", the address the directive stands at, is
  // somewhere in the program (from 19EFh on).
  CalcExpr start;
  start.OnLocation = [] { return static_cast<uint16_t>(0x19EF); };
  start.Evaluate(asmtext::trim(asmtext::memBlockStart(operand, nullptr)));
  const auto holdsAsmBlock = [](const SourceText& s) {
    return s.Bytes.find("#asm") != std::string::npos;
  };
  if (start.Error == CalcExpr::kUndefined &&
      (holdsAsmBlock(SourceStream) || holdsAsmBlock(IncludeStream)))
    return true;
  if (start.Error != CalcExpr::kOk || start.Value <= 0 || start.Value > 0xFFFF) {
    Error("Hibásan megadott 'mblock' pragma!");
    return false;
  }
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
