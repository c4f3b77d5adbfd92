#include "ide/CBuildLog.h"

#include <algorithm>
#include <cctype>

#include "base/Files.h"
#include "ide/debug/BreakpointList.h"

namespace ide {
namespace {

constexpr std::string_view kCompileDone = "C fordítás kész!";

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// "<body> [Sor: N]  [Modul: M]": any report of a line.
std::optional<CBuildLog::PlacedReport> CBuildLog::Placed(std::string_view text) {
  constexpr std::string_view kModule = "]  [Modul: ", kLine = " [Sor: ";
  if (text.empty() || text.back() != ']') return std::nullopt;
  const size_t module = text.rfind(kModule);
  if (module == std::string_view::npos) return std::nullopt;
  const size_t line = text.rfind(kLine, module);
  if (line == std::string_view::npos) return std::nullopt;
  const std::string_view number = text.substr(line + kLine.size(), module - line - kLine.size());
  if (!allDigits(number) || number.size() > 9) return std::nullopt;
  PlacedReport r;
  r.body = std::string(text.substr(0, line));
  r.lineText = std::string(number);
  r.line = std::stoi(r.lineText);
  const size_t name = module + kModule.size();
  r.module = std::string(text.substr(name, text.size() - 1 - name));
  return r;
}

// "Hiba!!  " (not on the repeated last error), the message with the label,
// and the error code.
std::optional<CBuildLog::MissingLabel> CBuildLog::MissingLabelOf(std::string_view body) {
  MissingLabel m;
  constexpr std::string_view kError = "Hiba!!  ", kCode = "   Hibakód: ";
  if (body.substr(0, kError.size()) == kError) {
    m.prefix = std::string(kError);
    body.remove_prefix(kError.size());
  }
  bool known = false;
  for (std::string_view message : {"Hiányzó címke vagy referencia: q", "Hiányzó címke: q"})
    if (body.substr(0, message.size()) == message) {
      body.remove_prefix(message.size());
      known = true;
      break;
    }
  const size_t end = body.find(' ');
  if (!known || end == 0 || end == std::string_view::npos) return std::nullopt;
  const std::string_view code = body.substr(end);
  if (code.substr(0, kCode.size()) != kCode || !allDigits(code.substr(kCode.size())))
    return std::nullopt;
  m.label = std::string(body.substr(0, end));
  m.code = std::string(code);
  return m;
}

void CBuildLog::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  if (utf8 == kCompileDone) holding_ = true;
  if (holding_) {
    held_.push_back({std::string(utf8), color, bold, size});
    return;
  }
  pane_->addLine(path_.empty() ? std::string(utf8) : ForC(utf8), color, bold, size);
}

void CBuildLog::clear() {
  held_.clear();
  holding_ = false;
  pane_->clear();
}

void CBuildLog::repaint() {
  // The held lines stay held; the pane still shows what it has and keeps
  // its window answering.
  pane_->repaint();
}

void CBuildLog::CompileEnded(int errors) {
  holding_ = false;
  for (const Held& h : held_)
    if (errors == 0 || h.text != kCompileDone) pane_->addLine(h.text, h.color, h.bold, h.size);
  held_.clear();
  pane_->repaint();
}

void CBuildLog::AssemblyStarts(std::string path, std::string generatedTab,
                               std::vector<std::string> cSource,
                               const std::vector<std::string>& generated) {
  path_ = std::move(path);
  generatedTab_ = std::move(generatedTab);
  cLineOf_ = debug::CLineOfEachLine(cSource, generated);
}

std::string CBuildLog::ForC(std::string_view line) const {
  // Plain string work, no regular expressions: a build may log tens of
  // thousands of reports.
  const std::optional<PlacedReport> report = Placed(line);
  if (!report) return std::string(line);
  if (report->module == path_) {
    const std::optional<MissingLabel> missing = MissingLabelOf(report->body);
    const int generatedLine = report->line;
    const int cLine =
        missing && generatedLine >= 1 && generatedLine <= static_cast<int>(cLineOf_.size())
            ? cLineOf_[static_cast<size_t>(generatedLine - 1)]
            : 0;
    if (cLine >= 1)
      return missing->prefix + "Nem definiált függvény vagy változó: " + missing->label +
             missing->code + " [Sor: " + std::to_string(cLine) + "]  [Modul: " + path_ + "]";
  }
  if (generatedTab_.empty()) return std::string(line);
  return InGeneratedTab(report->body) + " [Sor: " + report->lineText +
         "]  [Modul: " + (report->module == path_ ? generatedTab_ : report->module) + "]";
}

std::string CBuildLog::InGeneratedTab(const std::string& text) const {
  // The assembler names the C file's rows by its path (a report's module, a
  // macro call) or by its file name before the line ("a(z) b.c 12. sora" of
  // bytes written over): each such place is a line of the generated text.
  std::string out;
  const std::string byName = "a(z) " + base::files::fileNameOf(path_) + " ";
  const auto endsName = [&](size_t at) {
    return at == text.size() || std::string_view(")],; ").find(text[at]) != std::string::npos;
  };
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, path_.size(), path_) == 0 && endsName(i + path_.size())) {
      out += generatedTab_;
      i += path_.size();
    } else if (text.compare(i, byName.size(), byName) == 0 && i + byName.size() < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[i + byName.size()]))) {
      out += "a(z) " + generatedTab_ + " ";
      i += byName.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace ide
