// Byte and word arrays as assembler data lines ("db" and "dw"), the one shape
// every data table the suite writes into a source text has, and the column
// layout text of the tools' grids. The workbench, the graphics encoder and the
// sound tools all format through these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace asmtext {

// "\t\t\t\tdb\t" lines of lastIndex + 1 decimal values separated by ",". A
// full line ends with CR LF; a last line that is not full ends with its last
// value. byteCount grows by the number of bytes written.
std::string FormatDbLines(const std::vector<uint8_t>& values, int& byteCount, int lastIndex);
// The same with "dw" and unsigned 16-bit values; byteCount grows by two a word.
std::string FormatDwLines(const std::vector<uint16_t>& values, int& byteCount, int lastIndex);

// A label for a data block named after something the user chose (a file
// name, say), which our assembler defines as written and an operand can name:
// ASCII and CP1250 letters, digits and "_" stay; every run of other characters
// (blanks, hyphens, dots, "@", "$") becomes one "_"; a name that would start
// with a digit, or that is a mnemonic, directive, register, condition,
// function or hexadecimal number word in any letter case, gets "_" in front.
// A name that is already such a label comes back unchanged; an empty one
// gives fallback. Name and result are CP1250.
std::string LabelFromName(std::string_view name, std::string_view fallback);

// One column of a grid layout text.
struct GridColumn {
  int Column = 0;
  int Width = 0;
  bool HasTitle = false;  // false: the header cell stays as it is ("-")
  std::string Title;
};

// A grid layout text: items separated by ";", item k for column k, each
// "width,title" (the width may be preceded by blanks, the title loses its
// leading blanks). An item without a comma changes nothing but still takes
// its column position. The whole text is checked before anything is laid out:
// a width that is no decimal integer, or a column at or beyond columnCount,
// gives std::nullopt and the reason in *error (UTF-8).
std::optional<std::vector<GridColumn>> SetupGridColumns(std::string_view spec, int columnCount,
                                                        std::string* error = nullptr);

}  // namespace asmtext
