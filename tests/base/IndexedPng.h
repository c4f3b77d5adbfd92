// Reads the 8-bit indexed PNG files that tools/tvcrun writes: size, palette
// and rows, each row prefixed by its filter byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Files.h"

namespace tvc::test {

// An 8-bit indexed PNG as its size, palette and filter-byte-prefixed rows.
struct IndexedPicture {
  uint32_t width = 0, height = 0;
  std::string palette, rows;
};

inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline std::optional<IndexedPicture> readIndexedPng(const std::string& path) {
  const auto file = base::files::readFile(path);
  if (!file || file->size() < 8) return std::nullopt;
  const std::vector<uint8_t>& b = *file;
  IndexedPicture p;
  std::string idat;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(b, at);
    if (n > b.size() - at - 12) return std::nullopt;
    const std::string type(b.begin() + at + 4, b.begin() + at + 8);
    const std::string body(b.begin() + at + 8, b.begin() + at + 8 + n);
    if (type == "IHDR" && n >= 8) {
      p.width = be32(b, at + 8);
      p.height = be32(b, at + 12);
    } else if (type == "PLTE") {
      p.palette = body;
    } else if (type == "IDAT") {
      idat += body;
    }
    at += 12 + n;
  }
  uLongf size = uLongf(p.height) * (p.width + 1);
  p.rows.resize(size);
  if (uncompress(reinterpret_cast<Bytef*>(p.rows.data()), &size,
                 reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      size != p.rows.size())
    return std::nullopt;
  return p;
}

}  // namespace tvc::test
