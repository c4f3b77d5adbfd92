// The one map between code page 1250 and the target machine's character set.
// Only the accented Hungarian letters differ: Á É Í Ó Ö Ő Ú Ü Ű are 80h..88h on
// the machine, their small letters 90h..98h; every other code is the same on
// both sides. The assembler's strings and character constants, the compilers'
// character literals, the machine's typed text and the emulator's clipboard
// and printer output all read it from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base::text {

// The capitals and the small letters in the order of their machine codes.
inline constexpr uint8_t kTargetCapitals[9] = {0xC1, 0xC9, 0xCD, 0xD3, 0xD6,
                                               0xD5, 0xDA, 0xDC, 0xDB};
inline constexpr uint8_t kTargetSmalls[9] = {0xE1, 0xE9, 0xED, 0xF3, 0xF6, 0xF5, 0xFA, 0xFC, 0xFB};

// The machine's code of a CP1250 character.
constexpr uint8_t cp1250ToTarget(uint8_t c) {
  if (c < 0xC1) return c;
  for (int i = 0; i < 9; ++i) {
    if (kTargetCapitals[i] == c) return static_cast<uint8_t>(0x80 + i);
    if (kTargetSmalls[i] == c) return static_cast<uint8_t>(0x90 + i);
  }
  return c;
}

inline std::string cp1250ToTargetString(std::string_view cp1250) {
  std::string out(cp1250);
  for (auto& ch : out) ch = static_cast<char>(cp1250ToTarget(static_cast<uint8_t>(ch)));
  return out;
}

// The CP1250 letter of one of the machine's 18 accented-letter codes; false,
// with out untouched, for any other code.
constexpr bool targetAccentToCp1250(uint8_t code, uint8_t& out) {
  if (code >= 0x80 && code <= 0x88) {
    out = kTargetCapitals[code - 0x80];
    return true;
  }
  if (code >= 0x90 && code <= 0x98) {
    out = kTargetSmalls[code - 0x90];
    return true;
  }
  return false;
}

}  // namespace base::text
