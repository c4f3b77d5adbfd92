// The characters on the machine's keys, for the tests of the symbolic key
// mapping: a legend of a key, plain or with the machine's own Shift.
#pragma once

#include <cstdint>
#include <string>

#include "base/Text.h"
#include "emu/host/KeyTables.h"

namespace tvc::test {

// The Windows-1250 character the machine's keyboard has for the UTF-8
// character, 0 when it has none.
inline uint8_t machineCharacter(const std::string& utf8) {
  char32_t c = 0;
  if (utf8.empty() || base::text::decodeUtf8At(utf8, 0, c) != utf8.size() || c < 0x20 ||
      c == 0x7F || base::text::lacksCp1250Form(utf8))
    return 0;
  const auto ch = static_cast<uint8_t>(base::text::utf8ToCp1250(utf8)[0]);
  for (size_t i = 0; i < emu::host::SymbolicCharTable.size(); ++i)
    if (i % 80 < 64 && emu::host::SymbolicCharTable[i] == ch) return ch;
  return 0;
}

}  // namespace tvc::test
