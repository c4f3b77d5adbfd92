// The output pane as a C program's build writes to it. The compiler's
// success line waits until the compile has ended, so that a failed compile
// shows none; the assembler's report of a missing label of the generated text
// that stands for a C name ("q" and the name) names the C function or
// variable, at the C line that uses it. Every other report of the assembler
// about a line of the generated text names the generated text's tab and the
// line there, where a double click on the report shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/OutputLog.h"

namespace ide {

class CBuildLog : public base::OutputLog {
 public:
  explicit CBuildLog(base::OutputLog* pane) : pane_(pane) {}

  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override;
  void clear() override;
  void repaint() override;

  // The compile has ended with errors errors: the held lines go to the pane,
  // without the success line after errors.
  void CompileEnded(int errors);
  // The generated text (CP1250 lines) of the C source (CP1250 lines) is
  // assembled under path (UTF-8); the text stands in the tab generatedTab.
  void AssemblyStarts(std::string path, std::string generatedTab, std::vector<std::string> cSource,
                      const std::vector<std::string>& generated);

 private:
  struct Held {
    std::string text;
    uint32_t color;
    bool bold;
    int size;
  };
  struct PlacedReport {
    std::string body;  // the text before " [Sor: "
    std::string lineText;
    int line = 0;
    std::string module;
  };
  struct MissingLabel {
    std::string prefix;  // "Hiba!!  " or ""
    std::string label;   // the C name (without its "q")
    std::string code;    // "   Hibakód: N"
  };
  static std::optional<PlacedReport> Placed(std::string_view text);
  static std::optional<MissingLabel> MissingLabelOf(std::string_view body);
  // The line with a missing C name told at its C line; the line itself when
  // it is no such report.
  std::string ForC(std::string_view line) const;
  // A report's text with every place in the C file's rows (the generated
  // text, assembled under the C file's path) named as the generated tab.
  std::string InGeneratedTab(const std::string& text) const;

  base::OutputLog* pane_;
  bool holding_ = false;
  std::vector<Held> held_;
  std::string path_;
  std::string generatedTab_;
  std::vector<int> cLineOf_;  // per generated line, the C line (1-based), 0 none
};

}  // namespace ide
