/*
 * Builds a whole PNG in memory as one byte string. encodePng puts a filter byte before each pixel
 * row and wraps the rows in a zlib stream; chunk then appends each part to the output with its
 * length and checksum.
 */
#include "tools/tvcrun/PngWriter.h"

#include <array>

namespace tvcrun {
namespace {

uint32_t crc32(const std::string& data, size_t from) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i)
    c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and zlib require: 640 goes out as 00 00 02 80.
void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void chunk(std::string& out, const char* type, const std::string& body) {
  put32(out, static_cast<uint32_t>(body.size()));
  // The CRC covers type and body but not the length, so the start is taken here.
  const size_t start = out.size();
  out += type;
  out += body;
  put32(out, crc32(out, start));
}

// A zlib stream of stored deflate blocks.
std::string zlibStored(const std::string& raw) {
  std::string z = "\x78\x01";
  size_t pos = 0;
  // A stored block holds at most 65535 bytes: 70000 become 65535 and 4465. Empty input still gets
  // its one final block.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the raw bytes, without the block headers.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  put32(z, b << 16 | a);
  return z;
}

}  // namespace

std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                      const std::vector<uint32_t>& palette) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // The explicit length 5 keeps the zero bytes, where a plain literal would end.
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed, no interlace
  chunk(out, "IHDR", ihdr);
  std::string plte;
  for (uint32_t rgb : palette) {
    plte.push_back(static_cast<char>(rgb >> 16));
    plte.push_back(static_cast<char>(rgb >> 8));
    plte.push_back(static_cast<char>(rgb));
  }
  chunk(out, "PLTE", plte);
  std::string raw;
  raw.reserve((width + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.append(reinterpret_cast<const char*>(pixels.data()) + size_t{y} * width, width);
  }
  chunk(out, "IDAT", zlibStored(raw));
  chunk(out, "IEND", "");
  return out;
}

}  // namespace tvcrun
