// A source of thousands of macro calls and messages, as a large program is:
// its rows run over many of the blocks the assembler keeps them in, and its
// warnings wait until the end of the run. Every byte, every row's text and
// every message's place must be what the same program written out gives.
#include <gtest/gtest.h>

#include "AsmTestUtil.h"

using namespace tvc::test;

namespace {

constexpr int kLines = 6000;

// The program's lines after its header: mostly calls of put(), now and then
// a value a byte cannot hold, written out or through the macro; with
// faults, now and then an offset out of range.
std::vector<std::string> program(bool expanded, bool faults) {
  std::vector<std::string> lines = {" org 8000h", "#macro put(v)", " db v", "#endm"};
  if (expanded) lines = {" org 8000h", ";", ";", ";"};
  for (int i = 0; i < kLines; ++i) {
    const std::string value = i % 1000 == 500 ? "300" : std::to_string(i & 0xFF);
    if (faults && i % 1500 == 3)
      lines.push_back(" ld a,(ix+200)");
    else if (i % 1000 == 7)
      lines.push_back(" db 300");
    else
      lines.push_back(expanded ? " db " + value : " put(" + value + ")");
  }
  return lines;
}

std::string warned(int line, int call) {
  return "Figyelem!!  A(z) '300' értéke (300) nem fér el a(z) 8 bites mezőben, csak az alsó 8 "
         "bitje (2Ch) kerül be" +
         (call ? " (makróhívás: " + std::to_string(call) + ". sor, /tmp/big.zq80asm)" : "") +
         " [Sor: " + std::to_string(line) + "]  [Modul: /tmp/big.zq80asm]";
}

}  // namespace

TEST(LargeSources, ThousandsOfMacroCallsAndMessagesKeepEveryRowInItsPlace) {
  const auto run = [](z80asm& a, const std::vector<std::string>& lines) {
    base::RecordingOutputLog log;
    a.OutputLog = &log;
    a.Assemble(cpLines(lines), "/tmp/big.zq80asm");
    a.OutputLog = nullptr;
    std::vector<std::string> messages;
    for (const auto& l : log.lines)
      if (l.text.rfind("Figyelem!!", 0) == 0 || l.text.rfind("Hiba!!", 0) == 0)
        messages.push_back(l.text);
    return messages;
  };
  std::vector<std::string> expected;
  for (int i = 0; i < kLines; ++i) {
    const int line = i + 5;
    if (i % 1000 == 7) expected.push_back(warned(line, 0));
    if (i % 1000 == 500) expected.push_back(warned(3, line));
  }
  z80asm written, a;
  EXPECT_EQ(run(written, program(true, false)).size(), expected.size());
  // Twice on one object, with a run of errors between: each run starts clean.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run(a, program(false, false)), expected) << round;
    EXPECT_EQ(a.ErrorCount, 0);
    EXPECT_EQ(a.ProgramBytes(), written.ProgramBytes()) << round;
    // Each call is its row, a marker, the body's line and the freeing line.
    ASSERT_EQ(a.ProcessedLines.count(), 4 + 4 * kLines - 3 * (kLines / 1000));
    const int last = a.ProcessedLines.count() - 1;
    EXPECT_EQ(a.ProcessedLines[last - 1], "db " + std::to_string((kLines - 1) & 0xFF));
    EXPECT_EQ(a.LineMap[last], "####undef Macro_put");
    EXPECT_EQ(a.RowIndex[static_cast<size_t>(last - 1)].Line, 3);
    if (round == 0) {
      const std::vector<std::string> errors = run(a, program(false, true));
      std::vector<int> refused;
      for (const auto& e : errors)
        if (e.rfind("Hiba!!", 0) == 0) refused.push_back(sourceLineNamed(e));
      EXPECT_EQ(refused, (std::vector<int>{8, 1508, 3008, 4508}));
    }
  }
}
