/*
 * Finds a byte's position in two parallel tables and adds it to a base code, byte by byte, so
 * strings keep their length.
 */
#include "asm/TargetChar.h"

namespace {
// Capitals first, in the order of their target codes.
constexpr uint8_t kCapitals[9] = {0xC1, 0xC9, 0xCD, 0xD3, 0xD6, 0xD5, 0xDA, 0xDC, 0xDB};
// Must keep kCapitals' order: 0xE9, index 1, gives 91h as 0xC9 gives 81h.
constexpr uint8_t kSmall[9] = {0xE1, 0xE9, 0xED, 0xF3, 0xF6, 0xF5, 0xFA, 0xFC, 0xFB};
}  // namespace

uint8_t HungarianToTargetChar(uint8_t c) {
  // 0xC1 is the lowest byte in either table.
  if (c < 0xC1) return c;
  for (int i = 0; i < 9; ++i) {
    if (kCapitals[i] == c) return static_cast<uint8_t>(0x80 + i);
    if (kSmall[i] == c) return static_cast<uint8_t>(0x90 + i);
  }
  return c;
}

std::string HungarianToTargetString(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(HungarianToTargetChar(static_cast<uint8_t>(ch)));
  return out;
}
