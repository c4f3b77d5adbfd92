#include "emu/host/CharConv.h"

namespace emu::host {

namespace {
// Á É Í Ó Ö Ő Ú Ü Ű and their small forms in Windows-1250.
constexpr uint8_t kCapitals[9] = {0xC1, 0xC9, 0xCD, 0xD3, 0xD6, 0xD5, 0xDA, 0xDC, 0xDB};
constexpr uint8_t kSmalls[9] = {0xE1, 0xE9, 0xED, 0xF3, 0xF6, 0xF5, 0xFA, 0xFC, 0xFB};

bool accented(uint8_t code, uint8_t& out) {
  if (code >= 0x80 && code <= 0x88) {
    out = kCapitals[code - 0x80];
    return true;
  }
  if (code >= 0x90 && code <= 0x98) {
    out = kSmalls[code - 0x90];
    return true;
  }
  return false;
}
}  // namespace

uint8_t tvc_char_to_ansi(uint8_t code) {
  uint8_t out;
  if (accented(code, out)) return out;
  if (code < 0x20) return code + 0x40;
  if (code >= 0x80) return code - 0x20;
  return code;
}

uint8_t printer_char_to_ansi(uint8_t code) {
  uint8_t out;
  return accented(code, out) ? out : code;
}

std::string tvcTextToAnsi(const uint8_t* bytes, size_t count) {
  std::string text(count, '\0');
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>(tvc_char_to_ansi(bytes[i]));
  return text;
}

}  // namespace emu::host
