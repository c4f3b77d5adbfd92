// The output pane as the assembler and the compilers see it. Text is UTF-8.
// The workbench implements it on its output widget; tests and command-line
// tools use RecordingOutputLog.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Colours as 0xRRGGBB.
namespace colors {
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kNavy = 0x000080;
constexpr uint32_t kMaroon = 0x800000;
constexpr uint32_t kPurple = 0x800080;
constexpr uint32_t kGray = 0x808080;
}  // namespace colors

class OutputLog {
 public:
  virtual ~OutputLog() = default;
  // size is in points; 0 means the pane's normal size.
  virtual void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) = 0;
  void addPlain(std::string_view utf8) { addLine(utf8, colors::kBlack); }
  virtual void clear() = 0;
  // Lets the pane show what was added while a long job goes on.
  virtual void repaint() {}
};

class RecordingOutputLog : public OutputLog {
 public:
  struct Line {
    std::string text;
    uint32_t color;
    bool bold;
    int size;
  };
  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override {
    lines.push_back({std::string(utf8), color, bold, size});
  }
  void clear() override { lines.clear(); }

  // All lines joined with "\n".
  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += l.text + "\n";
    return out;
  }

  std::vector<Line> lines;
};

// Prints each line to standard output, for the command-line tools.
class StdoutOutputLog : public OutputLog {
 public:
  void addLine(std::string_view utf8, uint32_t, bool = false, int = 0) override {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
  }
  void clear() override {}
};

}  // namespace base
