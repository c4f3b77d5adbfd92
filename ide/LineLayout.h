// The editor's line layout: a line is re-laid on its tab stops only when the
// assembler takes it and the re-laid line reads back as the same words,
// operands and comment. A line the assembler refuses, or the formatter would
// read differently (an empty operand dropped, two words joined), stays as
// typed, with its fault named. A blank line is laid out empty.
#pragma once

#include <string>
#include <vector>

class z80asm;

namespace base {
class StringList;
}

namespace ide {

struct LaidOutLine {
  std::string text;   // the line to put in the editor (CP1250)
  std::string fault;  // why the line was kept as typed; empty when it was not
};

// What the formatter needs of the rest of a source to judge one line of it:
// whether the line lies in a macro definition (where parameters stand for
// operands, read only where the macro is called) and the source's "#define"
// lines (a defined word may stand for a register).
struct LineContext {
  bool inMacroDefinition = false;
  const std::vector<std::string>* defines = nullptr;
  const std::vector<std::string>* defineNames = nullptr;  // lower case, one a define line
  // Register and condition words (lower case) that the source defines as
  // labels: only these may stand for an address ("jr z" jumps to a label z).
  const std::vector<std::string>* registerLabels = nullptr;
  // The assembler's message when an assembly of the whole source refused
  // this line; empty when it was taken or not assembled.
  std::string refusedInSource;
};

// The contexts of every line of a source, read once.
class SourceContext {
 public:
  explicit SourceContext(const base::StringList& lines);
  LineContext of(int index) const;

 private:
  std::vector<bool> inMacro_;
  std::vector<std::string> defines_;
  std::vector<std::string> defineNames_;
  std::vector<std::string> registerLabels_;
};

// The assembler's first message for each line of a source (indexed by line,
// empty where it took the line), from an assembly of the whole source as a
// build makes it; nothing is written. path names the source's file;
// settingsFrom gives the include folders.
std::vector<std::string> RefusalsInSource(const z80asm& settingsFrom, const base::StringList& lines,
                                          const std::string& path);

// flags and the tab width 8 as z80asm::FormatLine takes them. An instruction
// line the assembler refuses on its own (in its context) is kept as typed
// with the assembler's message.
LaidOutLine LayOutSourceLine(z80asm& assembler, const std::string& line, int flags,
                             const LineContext& context = {});

// What a line says, blanks and letter case of keywords aside: the words,
// quoted texts and punctuation of its code (a leading clock-cycle annotation
// left out), then its comment.
std::vector<std::string> LineReading(const std::string& line);

}  // namespace ide
