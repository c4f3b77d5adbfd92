#include "ide/CBuildLog.h"

#include <regex>

#include "ide/debug/BreakpointList.h"

namespace ide {
namespace {

constexpr std::string_view kCompileDone = "C fordítás kész!";

}  // namespace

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
  if (!holding_) pane_->repaint();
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
  // "Hiba!!  " (not on the repeated last error), the message with the
  // label, the error code, the line of the generated text and the module.
  static const std::regex missing(
      "^(Hiba!!  )?Hiányzó címke(?: vagy referencia)?: q([^ ]+)(   Hibakód: [0-9]+) "
      "\\[Sor: ([0-9]+)\\]  \\[Modul: (.*)\\]$");
  // Any report of a line: the line of the generated text, assembled under the C file's name.
  static const std::regex placed("^(.*) \\[Sor: ([0-9]+)\\]  \\[Modul: (.*)\\]$");
  const std::string text(line);
  std::smatch m;
  if (std::regex_match(text, m, missing) && m[5].str() == path_) {
    const int generatedLine = std::stoi(m[4].str());
    const int cLine = generatedLine >= 1 && generatedLine <= static_cast<int>(cLineOf_.size())
                          ? cLineOf_[static_cast<size_t>(generatedLine - 1)]
                          : 0;
    if (cLine >= 1)
      return m[1].str() + "Nem definiált függvény vagy változó: " + m[2].str() + m[3].str() +
             " [Sor: " + std::to_string(cLine) + "]  [Modul: " + path_ + "]";
  }
  if (!generatedTab_.empty() && std::regex_match(text, m, placed) && m[3].str() == path_)
    return m[1].str() + " [Sor: " + m[2].str() + "]  [Modul: " + generatedTab_ + "]";
  return text;
}

}  // namespace ide
