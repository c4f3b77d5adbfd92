// Target character codes to Windows-1250 on the way out of the machine: the
// clipboard copy of the screen RAM and the printer port.
#pragma once

#include <cstdint>
#include <string>

namespace emu::host {

// Clipboard form: accented letters by table, control codes shown as the
// characters 40h-5Fh, the rest of the upper half moved down by 20h.
uint8_t tvc_char_to_ansi(uint8_t code);
// Printer form: only the 18 accented letters change.
uint8_t printer_char_to_ansi(uint8_t code);
// The bytes as the clipboard receives them (one character per byte).
std::string tvcTextToAnsi(const uint8_t* bytes, size_t count);

}  // namespace emu::host
