// Services for the editor and the debugger: line layout, clock annotation,
// the symbol grid, the memory-block reports and single-line questions.
#include <cstdio>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using namespace asmtext;

namespace {
// Each tab counts a flat tabWidth, whatever column it stands in, so this is a sum and not a
// position: with tabs of 8, "ab<tab>c" gives 11 here and 9 in column().
int textWidth(const std::string& text, int tabWidth) {
  int w = 0;
  for (char c : text) w += c == '\t' ? tabWidth : 1;
  return w;
}

// Column after the text, a tab moving to the next multiple of 8.
int column(const std::string& text) {
  int col = 0;
  // A tab at column 8 goes on to 16, so a tab adds at least one column and FormatLine's padding
  // loop comes to an end.
  for (char c : text) col = c == '\t' ? (col / 8 + 1) * 8 : col + 1;
  return col;
}

// Replaces the blanks before the first ';' with tabs until the code is at least col wide by
// textWidth. Code of width 5 with col 72 and tabs of 8 gets nine tabs and ends at 77, as eight
// give 69.
std::string alignComment(const std::string& line, int col, int tabWidth) {
  const size_t semi = line.find(';');
  if (semi == std::string::npos) return line;
  std::string before = line.substr(0, semi);
  std::string probe;
  for (char c : before)
    if (c != '\t') probe += c;
  size_t a = 0;
  while (a < probe.size() && probe[a] == ' ') ++a;
  // Only blanks stand before the ';', so it is a comment line and keeps its own indentation.
  if (a == probe.size()) return line;
  while (!before.empty() && (before.back() == '\t' || before.back() == ' ')) before.pop_back();
  if (textWidth(before, tabWidth) < col) {
    while (textWidth(before, tabWidth) < col) before += '\t';
  } else {
    // Code that already reaches col still gets one tab, or the comment would touch it.
    before += '\t';
  }
  return before + line.substr(semi);
}

// A line of the user's that starts with a "[...]" note of its own: the
// assembler passes over only the first leading note, so one put in front
// would make it read the user's note as code. Such a line stays as it is.
bool leadsWithNote(const std::string& line) {
  const size_t lead = line.find_first_not_of(" \t");
  return lead != std::string::npos && line[lead] == '[';
}

std::string codePart(const std::string& line) {
  std::string code = line.substr(0, line.find(';'));
  while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.pop_back();
  return code;
}

// The first character that is no blank decides. '#' counts too, so directive lines get no clock
// note, while an empty line gives false.
bool isCommentLine(const std::string& line) {
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    return c == ';' || c == '#';
  }
  return false;
}
}  // namespace

// Bit 1 of flags puts a tab in front, bit 2 asks for the wider label field, and bit 4 skips
// parsing and replaces just the indentation.
std::string z80asm::FormatLine(const std::string& line, int flags, int tabWidth) {
  const bool indent = flags & 1, mnemonicTab = flags & 2;
  if (flags & 4) {
    std::string text = line;
    for (char& c : text)
      if (c == '\t') c = ' ';
    size_t a = 0;
    while (a < text.size() && text[a] == ' ') ++a;
    std::string out;
    if (indent) out += '\t';
    if (mnemonicTab) out += '\t';
    out += "\t\t\t" + text.substr(a);
    return alignComment(out, indent ? 72 : 64, 8);
  }
  AsmRowStruct row;
  std::string comment;
  ParseLine(line, row, comment);
  // The directive comes first because a "#macro" row has both it and a macro name; the name is
  // then written separately below.
  const std::string word = !row.Directive.empty() ? row.Directive
                           : !row.Macro.empty()   ? row.Macro
                                                  : row.Mnemonic;
  if (row.Label.empty() && word.empty() && row.Operand1.empty() && row.Operand2.empty() &&
      row.Macro.empty() && !comment.empty())
    return line;
  // A lone "#" word that names no directive is passed over by the assembler
  // as a comment is: it stays as typed, as a comment line does.
  if (word.empty() && !row.Label.empty() && row.Label[0] == '#' && row.Operand1.empty())
    return line;
  // A word alone without a colon, written at the start of its line, is a
  // label there and only there: indented, the assembler warns of it as a
  // mistyped mnemonic.
  const bool bareLabel = word.empty() && row.Operand1.empty() && !row.Label.empty() &&
                         row.Label.back() != ':' && !line.empty() && line[0] != ' ' &&
                         line[0] != '\t';
  std::string out;
  if (indent && !bareLabel) out += '\t';
  if (!row.Label.empty()) {
    out += row.Label;
    const int len = static_cast<int>(row.Label.size());
    // With tabs of 8 and the wide field, labels of 5, 10 and 16 characters get 3, 2 and 1 tabs,
    // and the word starts 24 columns on in each case. The narrow field does the same for 16
    // columns.
    int tabs;
    if (mnemonicTab)
      tabs = len >= 2 * tabWidth ? 1 : len < tabWidth ? 3 : 2;
    else
      tabs = len < tabWidth ? 2 : 1;
    out.append(static_cast<size_t>(tabs), '\t');
  } else {
    // As many tabs as a short label gets, so words line up with and without a label.
    out += mnemonicTab ? "\t\t\t" : "\t\t";
  }
  out += word;
  if (!row.Macro.empty() && row.Directive == "#macro") {
    out += "\t" + row.Macro + row.Operand1;
  } else if (!row.Macro.empty()) {
    out += row.Operand1;
  } else if (!row.Operand1.empty()) {
    out += "\t" + row.Operand1;
    if (!row.Operand2.empty()) out += "," + row.Operand2;
    if (!row.Operand3.empty()) out += "," + row.Operand3;
  }
  if (!comment.empty()) {
    // column() steps to multiples of 8 whatever tabWidth is. With indentation and a tabWidth of 8
    // the target is 64.
    const int target = indent ? tabWidth + 56 : 56;
    while (column(out) < target) out += '\t';
    out += comment;
  }
  // These two words get the same comment columns as the lines laid out under flags & 4.
  if (word == "struct" || word == "enum") out = alignComment(out, indent ? 72 : 64, 8);
  return out;
}

// Walks upwards from the line before index to the nearest one with code and tells whether it ends
// in a comma. Lines that are empty, hold just a comment or hold a conditional directive are passed
// over.
bool z80asm::PrevLineContinues(const base::StringList& lines, int index) const {
  if (index <= 0) return false;
  for (int i = std::min(index, lines.count()) - 1; i >= 0; --i) {
    const std::string code = trim(codePart(lines[i]));
    if (code.empty()) continue;
    const std::string lower = base::text::lower(code);
    if (lower.find("#if") != std::string::npos || lower.find("#else") != std::string::npos ||
        lower.find("#endif") != std::string::npos)
      continue;
    return code.back() == ',';
  }
  return false;
}

bool z80asm::BeginsWithClockNote(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i++] != '[') return false;
  // Moves i past the accepted characters and returns how many there were, so the checks below must
  // stay in the order of the text. i stays within line.size(), which keeps the substr below from
  // throwing.
  const auto run = [&](auto accept) {
    const size_t from = i;
    while (i < line.size() && accept(line[i])) ++i;
    return i - from;
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto hexDigit = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F'); };
  const auto clockChar = [&](char c) { return digit(c) || c == '/' || c == '+'; };
  if (run(clockChar) == 0 || i >= line.size() || line[i++] != '\t') return false;
  if (run(hexDigit) != 4 || line.substr(i, 2) != ":\t") return false;
  i += 2;
  if (run(hexDigit) % 2 != 0) return false;
  if (i < line.size() && line[i] == '\t') ++i;
  return i < line.size() && line[i] == ']';
}

void z80asm::AnnotateClockCycles(base::StringList& editorLines) {
  // Annotated already: the view's own notes stand in front of the lines. A
  // note of the user's own ("[TODO] ...") is part of the text, and its line
  // gets nothing in front.
  for (const auto& l : editorLines)
    if (BeginsWithClockNote(l)) return;
  base::StringList copy = editorLines;
  // Row of the last line found. It starts at row 0 and moves on within that row's module, so the
  // notes come from that module alone, and from the first row that carries each line number.
  size_t match = 0;
  for (int j = 0; j < copy.count(); ++j) {
    if (match >= RowIndex.size()) break;
    const std::string& module = RowModule(static_cast<int>(match));
    size_t found = RowIndex.size();
    for (size_t k = match; k < RowIndex.size(); ++k)
      if (Rows.row(static_cast<int>(k)).Line == static_cast<uint32_t>(j + 1) &&
          RowModule(static_cast<int>(k)) == module) {
        found = k;
        break;
      }
    if (found == RowIndex.size()) continue;
    match = found;
    const RowIndexElement r = RowIndex[found];
    // A row without clocks gets three tabs, which reach column 24, where the bytes of a short note
    // end too.
    std::string prefix = "\t\t\t";
    if (!r.Clocks.empty()) {
      const int address = r.Address < 0 ? 0 : r.Address;
      prefix = "[";
      prefix.append(r.Clocks.view()).append("\t").append(hex4(address)).append(":\t");
      prefix += hexBytes(Memory, address, r.Size);
      // The bytes start at column 16 after short clocks. Three bytes end at 22 and need the tab to
      // reach 24; four fill the field themselves.
      if (r.Size < 4) prefix += '\t';
      prefix += "]";
    }
    if (!isCommentLine(copy[j]) && !leadsWithNote(copy[j])) copy[j] = prefix + copy[j];
  }
  editorLines = std::move(copy);
}

void z80asm::ClearLabelGrid() {
  if (!LabelGrid) return;
  LabelGrid->setRowCount(2);
  for (int c = 1; c <= 5; ++c) LabelGrid->setCell(c, 1, "");
}

// Names starting with '@' stay out of the grid but count in the result. With a grid, errors or no
// visible symbol end the call early, before the block reports are rebuilt.
int z80asm::FillLabelGrid() {
  int visible = 0;
  for (const auto& s : Symbols)
    if (s.Name.empty() || s.Name[0] != '@') ++visible;
  if (LabelGrid) {
    ClearLabelGrid();
    if (visible == 0 || ErrorCount != 0) return 0;
    LabelGrid->setRowCount(visible + 1);
    int row = 1;
    for (const auto& s : Symbols) {
      if (!s.Name.empty() && s.Name[0] == '@') continue;
      const auto utf8 = [](const std::string& t) { return base::text::cp1250ToUtf8(t); };
      LabelGrid->setCell(1, row, utf8(s.Name));
      std::string value = "$";
      value += hex4(s.Value);
      LabelGrid->setCell(2, row, value);
      LabelGrid->setCell(3, row,
                         !s.StructType.empty() ? utf8(s.StructType)
                         : s.Kind == 1         ? "Konstans"
                                               : "Cimke");
      // s.Line is an index into RowIndex, not a line number; the line shown is taken from that
      // row. An index out of range leaves both cells blank.
      const bool known = s.Line >= 0 && static_cast<size_t>(s.Line) < RowIndex.size();
      LabelGrid->setCell(4, row,
                         known ? std::to_string(RowIndex[static_cast<size_t>(s.Line)].Line) : "");
      LabelGrid->setCell(5, row, known ? utf8(RowModule(s.Line)) : "");
      ++row;
    }
    LabelGrid->repaint();
  }
  MemBlockSummary.clear();
  MemBlockDetails.clear();
  for (size_t i = 0; i < MemBlocks.size(); ++i) {
    const MemBlockElement& b = MemBlocks[i];
    char head[80];
    std::snprintf(head, sizeof head, "%3d.   $%04X - $%04X  hossz: %d", static_cast<int>(i + 1),
                  b.Start, b.End, static_cast<int>(b.End) - static_cast<int>(b.Start));
    MemBlockSummary.add(head);
    MemBlockDetails.add(head);
    for (const auto& s : Symbols) {
      // Both ends belong to the block here, so a symbol at b.End is listed, although the length
      // above is the plain difference: $8000 to $8010 gives 16.
      if (s.Kind != 0 || s.Pass != 0 || s.Value < b.Start || s.Value > b.End) continue;
      std::string name = s.Name.substr(0, 32);
      name.resize(32, ' ');
      MemBlockDetails.add(std::string(10, ' ') + name + "$" + hex4(s.Value));
    }
  }
  return static_cast<int>(Symbols.size());
}

// Gives 0 for a row without a mnemonic, 3 for call, 2 for rst and 1 for the rest.
int z80asm::LineInstructionKind(const std::string& line) {
  AsmRowStruct row;
  std::string comment;
  ParseLine(line, row, comment);
  if (row.Mnemonic.empty()) return 0;
  if (row.Mnemonic == "call") return 3;
  if (row.Mnemonic == "rst") return 2;
  return 1;
}

AsmRowStruct& z80asm::ParseProcessedLine(int index, AsmRowStruct& row) {
  // Cleared before the range check, so a bad index gives an empty row and not what the caller had
  // in it.
  row = AsmRowStruct{};
  if (index < 0 || index >= ProcessedLines.count()) return row;
  std::string comment;
  ParseLine(std::string(ProcessedLines[index]), row, comment);
  return row;
}

StructElement z80asm::FindStruct(const std::string& name) const {
  // Runs from the last to the first, so of two structs with one name the later wins. The test
  // comes before the decrement, which lets the unsigned index stop at 0 and handles an empty list.
  for (size_t i = Structs.size(); i-- > 0;)
    if (Structs[i].Name == name) return Structs[i];
  return StructElement{};
}
