#include "emu/host/CharConv.h"

#include "base/TargetCharset.h"

namespace emu::host {

using base::text::targetAccentToCp1250;

uint8_t tvc_char_to_ansi(uint8_t code) {
  uint8_t out;
  if (targetAccentToCp1250(code, out)) return out;
  if (code < 0x20) return code + 0x40;
  if (code >= 0x80) return code - 0x20;
  return code;
}

uint8_t printer_char_to_ansi(uint8_t code) {
  uint8_t out;
  return targetAccentToCp1250(code, out) ? out : code;
}

std::string tvcTextToAnsi(const uint8_t* bytes, size_t count) {
  std::string text(count, '\0');
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>(tvc_char_to_ansi(bytes[i]));
  return text;
}

}  // namespace emu::host
