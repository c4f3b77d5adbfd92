// The breakpoints of one code tab: 1-based source lines, sorted, without
// duplicates, kept in step with the lines that the editor inserts and
// deletes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ide::debug {

class BreakpointList {
 public:
  // Index of line in the list, or -1.
  int find(int line) const;
  bool contains(int line) const { return find(line) >= 0; }
  void add(int line);
  void remove(int line);
  // Adds the line when absent, removes it when present; true when it is set
  // afterwards.
  bool toggle(int line);
  void clear() { lines_.clear(); }
  bool empty() const { return lines_.empty(); }
  int count() const { return static_cast<int>(lines_.size()); }
  const std::vector<int>& lines() const { return lines_; }

  // count lines were inserted so that the old line first is now first + count:
  // every breakpoint at a line >= first moves down by count.
  void linesInserted(int first, int count);
  // Lines first .. first + count - 1 are gone: their breakpoints go, later
  // ones move up by count, and none stays beyond lastLine.
  void linesDeleted(int first, int count, int lastLine);
  // Drops every breakpoint beyond lastLine (after a whole-text replacement).
  void dropBeyond(int lastLine);

 private:
  std::vector<int> lines_;
};

// For each line of a generated assembly text (index 0-based): the C line
// (1-based) whose echo comment (";" and the line) comes last before it or on
// it, 0 before the first. The comments are matched in order against the C
// source, so a line that occurs twice in the C program finds its own place.
std::vector<int> CLineOfEachLine(const std::vector<std::string>& cSource,
                                 const std::vector<std::string>& text);

// The breakpoints of a generated assembly text carried over to its new
// text after the C program was compiled again (perhaps by the other
// compiler). The generated text repeats each C source line as a comment
// (";" and the line) before that line's code; a breakpoint belongs to the
// C line whose comment comes last before it and to its place among the
// instruction lines after that comment. In the new text it goes to the same
// place under the same C line (the last instruction line there when the new
// code is shorter); the code before the first C line counts as one more
// such line. A breakpoint whose C line has no code any more is dropped.
// Lines are 1-based; the texts
// and the C source are in one encoding; isInstruction tells a line that
// holds an instruction.
std::vector<int> RemapGeneratedBreakpoints(
    const std::vector<std::string>& cSource, const std::vector<std::string>& oldText,
    const std::vector<std::string>& newText, const std::vector<int>& lines,
    const std::function<bool(const std::string&)>& isInstruction);

// The breakpoints of the generated assembly tab belong to the C program
// whose text the tab holds. When another program is compiled into the tab,
// the last one's breakpoints are put aside with its text, and they come back
// with that program's next build.
class GeneratedBreakpointOwners {
 public:
  struct Marks {
    std::vector<std::string> text;  // the generated text the lines were set in
    std::vector<int> lines;
  };
  // The tab gets the text of program, the text it holds now (and its
  // breakpoints) being current: what the new text carries its breakpoints
  // over from. The same program (or the first one the tab meets) carries
  // current; another one gets its own put-aside marks, or none.
  Marks Compiled(const std::string& program, Marks current);
  // The tab was made anew: its text belongs to no program yet.
  void NewTab() { owner_.clear(); }

 private:
  std::string owner_;
  std::map<std::string, Marks> aside_;
};

}  // namespace ide::debug
