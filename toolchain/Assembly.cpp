// The assembly half of the pipeline: it needs no compiler and no routine
// library, so the assembler's tool links without them.
#include <algorithm>

#include "base/Files.h"
#include "base/Text.h"
#include "base/Worker.h"
#include "toolchain/TeeLog.h"
#include "toolchain/Toolchain.h"

namespace toolchain {

namespace {

std::string_view trimmedLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The name a line defines: its first word, without the colon.
std::string definedName(std::string_view line) {
  line = trimmedLeft(line);
  size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ':' &&
         line[end] != ';')
    ++end;
  return std::string(line.substr(0, end));
}

// The source line of a row as written (the line map's entry without its
// "N:<tab>" in front).
std::string sourceLine(const z80asm& a, int row) {
  std::string entry(a.LineMap[row]);
  const size_t colon = entry.find(":\t");
  return colon == std::string::npos ? entry : entry.substr(colon + 2);
}

// What stands at a row of the generated text of a C program, for a label that
// stands for the C name `name` ("q" and the name): a sprite of the graphics
// export (the rows between its markers) or a C function (its header, kept as
// a comment, right before the label). Empty when neither.
std::string whatDefines(const z80asm& a, int row, const std::string& label) {
  if (label.size() < 2 || label[0] != 'q') return {};
  const std::string name = label.substr(1);
  for (int r = row - 1; r >= 0; --r) {
    const std::string line = sourceLine(a, r);
    if (line.find("END_GFX_DATA") != std::string::npos) break;
    if (line.find("START_GFX_DATA") != std::string::npos)
      return "a(z) \"" + name + "\" sprite a grafikus exportban";
  }
  for (int r = row - 1; r >= 0; --r) {
    const std::string text = sourceLine(a, r);
    const std::string_view line = trimmedLeft(text);
    // Fast C puts the function's data area between its header and its label.
    if (line.empty() || line.substr(0, label.size() + 10) == label + "_data_area") continue;
    if (line.front() != ';') break;
    const size_t at = line.find(name);
    if (at != std::string_view::npos && line.find('(', at) != std::string_view::npos)
      return "a(z) " + name + "() C függvény";
    break;
  }
  return {};
}

// "23. sorban (prog.c, a(z) main() C függvény)": where a row stands.
std::string place(const z80asm& a, int row, const std::string& label) {
  const RowIndexElement where = a.RowIndex[static_cast<size_t>(row)];
  std::string text = std::to_string(where.Line) + ". sorban (";
  if (where.Module >= 0 && static_cast<size_t>(where.Module) < a.RowModules.size())
    text += base::text::cp1250ToUtf8(a.RowModules[static_cast<size_t>(where.Module)]);
  const std::string what = whatDefines(a, row, label);
  if (!what.empty()) text += ", " + what;
  return text + ")";
}

// A label defined twice: the assembler's message names the second place only;
// this line names both, and in a C program what stands there (a sprite of
// the graphics export, a C function), so that the user knows which to rename.
void tellBothPlaces(const z80asm& a, base::OutputLog* log) {
  if (!log) return;
  for (const ErrorListElement& e : a.ErrorList) {
    if (e.Error != AsmError::LabelExists || e.Row < 0 || e.Row >= a.ProcessedLines.count())
      continue;
    const std::string label = definedName(a.ProcessedLines[e.Row]);
    const int symbol = label.empty() ? -1 : a.FindSymbol(label);
    if (symbol < 0) continue;
    const int first = a.Symbols.record(static_cast<size_t>(symbol)).Line;
    if (first < 0 || first >= a.ProcessedLines.count() || first == e.Row) continue;
    const std::string name = base::text::cp1250ToUtf8(label);
    log->addLine("A(z) " + name + " címke kétszer szerepel: először a(z) " +
                     place(a, first, label) + ", másodszor a(z) " + place(a, e.Row, label) + ".",
                 base::colors::kRed);
  }
}

// One run of assembler with the settings' autostart mark and CAS file and
// the log as its output pane; run starts it.
template <typename Run>
bool assembleWith(z80asm& assembler, const BuildSettings& settings, base::OutputLog* log, Run run) {
  assembler.AutoRun = settings.AutoRun;
  assembler.CasFile = settings.CasFile;
  assembler.OtherInputs = settings.OtherInputs;
  assembler.OutputLog = log;
  run(assembler);
  tellBothPlaces(assembler, log);
  assembler.OutputLog = nullptr;
  assembler.CasFile.clear();
  assembler.OtherInputs.clear();
  return assembler.ErrorCount == 0;
}

// A pane that keeps the lines it gets until it is told where they go: on to the next pane
// (release, after which it passes every line straight on) or nowhere (drop).
class HeldLog : public base::OutputLog {
 public:
  explicit HeldLog(base::OutputLog* next) : next_(next) {}
  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override {
    if (released_) {
      if (next_) next_->addLine(utf8, color, bold, size);
    } else if (!dropped_) {
      held_.addLine(utf8, color, bold, size);
    }
  }
  void clear() override {
    held_.clear();
    if (released_ && next_) next_->clear();
  }
  void repaint() override {
    if (released_ && next_) next_->repaint();
  }
  void release() {
    if (dropped_ || released_) return;
    released_ = true;
    if (next_)
      for (const auto& line : held_.lines)
        next_->addLine(line.text, line.color, line.bold, line.size);
    held_.clear();
  }
  void drop() {
    dropped_ = true;
    held_.clear();
  }

 private:
  base::OutputLog* next_;
  base::RecordingOutputLog held_;
  bool released_ = false, dropped_ = false;
};

template <typename Run>
BuildResult buildWith(const BuildSettings& settings, base::OutputLog* log, Run run) {
  BuildResult result;
  TeeLog tee(result.log, log);
  result.assembler = NewAssembler(settings);
  if (assembleWith(*result.assembler, settings, &tee, run)) CasImage(*result.assembler, result.cas);
  return result;
}
}  // namespace

BuildResult BuildAsm(base::StringList lines, const std::string& fileName,
                     const BuildSettings& settings, base::OutputLog* log) {
  return buildWith(settings, log, [&](z80asm& a) { a.Assemble(std::move(lines), fileName); });
}

std::unique_ptr<z80asm> NewAssembler(const BuildSettings& settings) {
  auto assembler = std::make_unique<z80asm>();
  assembler->IncludeDirs = settings.IncludeDirs;
  return assembler;
}

std::vector<std::optional<int64_t>> ValuesAfterReading(const base::StringList& lines,
                                                       const std::vector<std::string>& expressions,
                                                       const std::string& fileName,
                                                       const BuildSettings& settings,
                                                       std::vector<std::string>* unreadFiles,
                                                       const std::atomic<bool>* stop) {
  const auto assembler = NewAssembler(settings);
  assembler->StopFlag = stop;
  // A run with a worker is a background pass: it writes no file and no pane line. This worker
  // never starts, so the run is never asked to stop.
  const base::Worker background;
  assembler->Thread = &background;
  assembler->Assemble(lines, fileName);
  assembler->Thread = nullptr;
  if (unreadFiles) {
    for (const ErrorListElement& error : assembler->ErrorList) {
      const bool unread =
          error.Error == AsmError::FileNotFound || error.Error == AsmError::FileNotReadable ||
          error.Error == AsmError::IncludeTooDeep || error.Error == AsmError::FileTooBig;
      if (!unread || error.Row < 0 || error.Row >= assembler->ProcessedLines.count()) continue;
      // The file as the line names it, in quotes.
      const std::string line(assembler->ProcessedLines[error.Row]);
      const size_t open = line.find('"');
      const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      // The assembler's message without its mark, code and place (the place is in the text
      // the compiler made, which is not written yet).
      std::string message = error.Text.substr(error.Text.starts_with("Hiba!!  ") ? 8 : 0);
      message = message.substr(0, message.find(base::text::msg("   Hibakód: ")));
      const std::string name = line.substr(open + 1, close - open - 1);
      // The file stands in front; a message that names it at its end as well
      // (a missing one) does not name it twice.
      if (message.ends_with(": " + name)) message.resize(message.size() - name.size() - 2);
      const std::string text = name + ": " + message;
      if (std::find(unreadFiles->begin(), unreadFiles->end(), text) == unreadFiles->end())
        unreadFiles->push_back(text);
    }
  }
  std::vector<std::optional<int64_t>> values;
  for (const std::string& expression : expressions) {
    assembler->Expr.Evaluate(expression);
    values.push_back(assembler->Expr.Error == CalcExpr::kOk
                         ? std::optional<int64_t>(assembler->Expr.Value)
                         : std::nullopt);
  }
  return values;
}

std::vector<std::string> FilesAssemblyReads(base::StringList lines, const std::string& fileName,
                                            const BuildSettings& settings) {
  return NewAssembler(settings)->FilesReadBy(std::move(lines), fileName);
}

bool Assemble(z80asm& assembler, base::StringList lines, const std::string& fileName,
              const BuildSettings& settings, base::OutputLog* log) {
  return assembleWith(assembler, settings, log,
                      [&](z80asm& a) { a.Assemble(std::move(lines), fileName); });
}

std::string AssembleChecked(z80asm& assembler, base::StringList lines, const std::string& fileName,
                            const BuildSettings& settings, base::OutputLog* log,
                            const std::function<std::string(const z80asm&)>& check) {
  HeldLog held(log);
  std::string refusal;
  assembler.OutputsWanted = [&](const z80asm& a) {
    refusal = check(a);
    if (!refusal.empty()) {
      held.drop();
      return false;
    }
    held.release();
    return true;
  };
  assembleWith(assembler, settings, &held,
               [&](z80asm& a) { a.Assemble(std::move(lines), fileName); });
  assembler.OutputsWanted = nullptr;
  // A run that never came to its outputs (one stopped) tells what it said.
  held.release();
  return refusal;
}

bool AssembleText(z80asm& assembler, std::string text, const std::string& fileName,
                  const BuildSettings& settings, base::OutputLog* log) {
  return assembleWith(assembler, settings, log,
                      [&](z80asm& a) { a.AssembleText(std::move(text), fileName); });
}

bool CasImage(const z80asm& assembler, std::vector<uint8_t>& out) {
  out.clear();
  return assembler.WriteCas(out);
}

void LogCasWritten(const z80asm& assembler, const std::string& path, base::OutputLog* log) {
  if (!log) return;
  std::vector<uint8_t> cas;
  assembler.WriteCas(cas);
  log->addPlain("CAS kiírása: " + path);
  log->addPlain("Legenerált CAS mérete: " + std::to_string(cas.size()));
}

}  // namespace toolchain
