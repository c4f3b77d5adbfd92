// A ZX7 stream decoder written from the format's description, to check the
// compressor's streams independently of it: first byte plain; then per element
// a flag bit (0 a literal byte, 1 a match); a match's length - 1 in
// Elias-gamma code (n zero bits, a one bit, n further bits), its offset - 1 in
// one byte, or in a byte with bit 7 set plus four bits (bits 10-7 of
// offset - 129); sixteen or more zero bits end the stream. Flag bits come
// from bit bytes read MSB first at the moment the first of their bits is
// needed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace gfxtest {

// One match as the stream holds it.
struct Zx7Match {
  uint32_t offset, length;
  uint8_t offsetByte;
};

inline std::optional<std::vector<uint8_t>> zx7Decode(const std::vector<uint8_t>& in,
                                                     std::vector<Zx7Match>* matches = nullptr) {
  size_t pos = 0;
  int mask = 0;
  uint8_t bitByte = 0;
  bool bad = false;
  auto byte = [&]() -> uint8_t {
    if (pos >= in.size()) {
      bad = true;
      return 0;
    }
    return in[pos++];
  };
  auto bit = [&]() -> int {
    if (mask == 0) {
      bitByte = byte();
      mask = 128;
    }
    const int b = (bitByte & mask) ? 1 : 0;
    mask >>= 1;
    return b;
  };
  std::vector<uint8_t> out;
  if (in.empty()) return std::nullopt;
  out.push_back(byte());
  while (!bad) {
    if (!bit()) {
      out.push_back(byte());
      continue;
    }
    int zeros = 0;
    while (!bad && !bit()) ++zeros;
    if (zeros >= 16) break;  // end marker
    uint32_t value = 1;
    for (int k = 0; k < zeros; ++k) value = value * 2 + bit();
    const uint32_t length = value + 1;
    uint32_t off = byte();
    const auto offsetByte = static_cast<uint8_t>(off);
    if (off & 0x80) {
      uint32_t hi = 0;
      for (int k = 0; k < 4; ++k) hi = hi * 2 + bit();
      off = ((off & 0x7F) | (hi << 7)) + 128;
    }
    const uint32_t offset = off + 1;
    if (offset > out.size()) return std::nullopt;
    if (matches) matches->push_back({offset, length, offsetByte});
    for (uint32_t k = 0; k < length; ++k) out.push_back(out[out.size() - offset]);
  }
  if (bad || pos != in.size()) return std::nullopt;
  return out;
}

}  // namespace gfxtest
