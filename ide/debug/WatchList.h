// The watch variables of the debugger and the texts the memory view shows:
// the variables' grid cells, their records for the bridge, the hex dump,
// the number filter of the range edits and the back-buffer address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/DebugLinkWire.h"

namespace ide::debug {

constexpr int NoReference = 0x10000;

struct DebugVariableElement {
  std::string name;
  int address = 0;     // only the low 16 bits are used
  int value = 0;       // byte, or word (low byte at the address)
  int flags = 0;       // bit 0 word, bit 1 signed display
  int memoryKind = 0;  // 0 RAM, 1 video RAM
  int relation = 0;    // index into WatchRelationNames; 0 not watched
  int reference = NoReference;
  int referenceDisplay = 0;  // bit 0: hex
  // The label the variable was made from (UTF-8), empty for a fixed
  // address: its address is looked up again at each session start, plus
  // symbolOffset (a STRUCT member's place). symbolMissing: the last lookup
  // found no such label; the variable is marked and watches nothing.
  std::string symbol;
  int symbolOffset = 0;
  bool symbolMissing = false;
  bool word() const { return flags & 1; }
  bool isSigned() const { return flags & 2; }
};

// "-", "?", "=", "<", "<=", ">", ">=", "[ ]".
extern const char* const WatchRelationNames[8];
// Titles and widths of the grid's nine columns.
extern const char* const WatchGridColumns;

// A value as the grid shows it: masked to 8 or 16 bits, signed when asked,
// decimal or "$" and 2 or 4 upper-case hex digits ("-$" for a negative
// signed value).
std::string FormatWatchValue(int value, bool word, bool isSigned, bool hex);

// The text of a data cell (column 1 to 8) of a variable.
std::string WatchCellText(const DebugVariableElement& variable, int column);

// Reads every variable's value from the memory mirror; a word's high byte
// at FFFFh + 1 wraps to address 0.
void RefreshVariableValues(std::vector<DebugVariableElement>& variables,
                           std::span<const uint8_t> mirror);

// The records of the variables for the bridge, in list order (the ones not
// watched included; the server leaves them out).
std::vector<base::debuglink::WatchPointRecord> WatchRecords(
    const std::vector<DebugVariableElement>& variables);

// The index of the first variable at address (low 16 bits compared), -1.
int FindVariableAt(const std::vector<DebugVariableElement>& variables, int address);

// Variables of element index of a STRUCT array: members is the structure's
// "name.size" items joined by ","; names are "T.member[index]", a member of
// more than one byte is a word.
struct StructMemberVariable {
  std::string name;
  int address = 0;
  bool word = false;
};
std::vector<StructMemberVariable> ExpandStructArray(const std::string& structName,
                                                    const std::string& members, int structSize,
                                                    int address, int index);

// An address typed into the add-variable dialog: "$" and hex digits, or a
// decimal; nothing when it does not read.
std::optional<int> ParseVariableAddress(std::string_view text);
// A reference typed into the grid: an optional leading "-", "$" marking hex
// digits. nothing when unreadable. The partial texts "", "-", "$", "-$" are
// accepted as typing in progress by IsReferenceTextAcceptable.
std::optional<int> ParseReferenceText(std::string_view text);
bool IsReferenceTextAcceptable(std::string_view text);

// The filter of the range edits: at most four characters, digits (and with
// allowHex the letters a to f, lower-cased) only, "0" when nothing is left.
struct FilteredNumber {
  std::string text;
  bool changed = false;     // differs from the input
  bool selectZero = false;  // the result is "0": select it so typing replaces it
  bool truncated = false;   // five or more characters were cut to four
};
FilteredNumber FilterNumberEdit(std::string_view text, bool allowHex);

// The dump of mirror from start to end inclusive, n bytes a row (at least
// 8): "AAAA:  " and "XX " per byte. Empty when start >= end.
std::string FormatHexDump(std::span<const uint8_t> mirror, int start, int end, int n);

// The back-buffer address of a text: empty gives C000h, "$" and hex digits
// that address, anything else a label looked up by lookup (first exact
// match); C000h when it does not resolve.
template <class Lookup>
uint16_t BackBufferAddressOf(const std::string& text, Lookup lookup) {
  if (text.empty()) return 0xC000;
  if (text[0] == '$') {
    const std::optional<int> value = ParseVariableAddress(text);
    return value ? static_cast<uint16_t>(*value & 0xFFFF) : 0xC000;
  }
  const std::optional<int> found = lookup(text);
  return found ? static_cast<uint16_t>(*found & 0xFFFF) : 0xC000;
}

}  // namespace ide::debug
