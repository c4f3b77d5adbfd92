// Byte and word arrays as assembler data lines ("db" and "dw"), the one shape
// every data table the suite writes into a source text has. The workbench, the
// graphics encoder and the sound tools all format through these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmtext {

// "\t\t\t\tdb\t" lines of lastIndex + 1 decimal values separated by ",". A
// full line ends with CR LF; a last line that is not full ends with its last
// value. byteCount grows by the number of bytes written.
std::string FormatDbLines(const std::vector<uint8_t>& values, int& byteCount, int lastIndex);
// The same with "dw" and unsigned 16-bit values; byteCount grows by two a word.
std::string FormatDwLines(const std::vector<uint16_t>& values, int& byteCount, int lastIndex);

}  // namespace asmtext
