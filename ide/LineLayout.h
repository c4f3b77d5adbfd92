// The editor's line layout: a line is re-laid on its tab stops only when the
// re-laid line reads back as the same words, operands and comment. A line the
// formatter cannot read, or would read differently (an empty operand dropped,
// two words joined), stays as typed, with its fault named. A blank line is
// laid out empty.
#pragma once

#include <string>
#include <vector>

class z80asm;

namespace ide {

struct LaidOutLine {
  std::string text;   // the line to put in the editor (CP1250)
  std::string fault;  // why the line was kept as typed; empty when it was not
};

// flags and the tab width 8 as z80asm::FormatLine takes them.
LaidOutLine LayOutSourceLine(z80asm& assembler, const std::string& line, int flags);

// What a line says, blanks and letter case of keywords aside: the words,
// quoted texts and punctuation of its code (a leading clock-cycle annotation
// left out), then its comment.
std::vector<std::string> LineReading(const std::string& line);

}  // namespace ide
