// Byte and word arrays as assembler data lines: prefix + "db\t" (or "dw\t"),
// perLine unsigned decimal values separated by ",", CR LF after each full
// line and nothing after the last value; no values give no text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

std::string DbLines(const std::vector<uint8_t>& values, std::string_view prefix, int perLine);
std::string DwLines(const std::vector<uint16_t>& values, std::string_view prefix, int perLine);

}  // namespace sound
