// A sprite of an assembled export read back as a program on the target
// reads it: from the bytes at its label, by the formats of its header and
// data, independently of the encoder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/z80asm.h"
#include "tests/gfx/Zx7Decode.h"

namespace gfxtest {

using Bytes = std::vector<uint8_t>;

// Reads the assembled image the way the runtime does.
struct Image {
  const z80asm& a;
  int symbol(const std::string& name) const {
    int64_t value = -1;
    EXPECT_TRUE(a.GetSymbolValue(name, value)) << name;
    return int(value);
  }
  uint8_t byte(int address) const { return a.Memory[address & 0xFFFF]; }
  int word(int address) const { return byte(address) | byte(address + 1) << 8; }
  int signedByte(int address) const { return static_cast<int8_t>(byte(address)); }
};

// Every sprite as a program reads it from the assembled export, knowing only
// which form of header the sprite was made with (its type and the compression
// chosen for it) and obeying what the header's own bytes say: bit 7 of the
// width byte (colour bytes follow), the kind of compression in bits 4-6 of
// the type byte (0: the data follows as it is), the flag byte and the
// lengths. Written from the pixel formats, not from the encoder.
struct DrawnSprite {
  int width = 0, height = 0;  // in pixels, from the header
  std::vector<int> pixels;  // per pixel: 16-colour index, palette entry, or colour (4: transparent)
  int end = 0;              // the address after the last byte read
};

inline int colour16(uint8_t video, bool left) {
  const int b = left ? video >> 1 : video;
  return ((b >> 6) & 1) << 3 | ((b >> 4) & 1) << 2 | ((b >> 2) & 1) << 1 | (b & 1);
}

inline int video16(int i) { return (i & 8) << 3 | (i & 4) << 2 | (i & 2) << 1 | (i & 1); }

inline Bytes rleUnpack(const Image& m, int& at, uint8_t flag, size_t size) {
  Bytes out;
  while (out.size() < size && at < 0x10000) {
    const uint8_t b = m.byte(at++);
    if (b == flag) {
      const uint8_t value = m.byte(at), count = m.byte(at + 1);
      at += 2;
      EXPECT_GT(count, 0);
      out.insert(out.end(), count, value);
    } else {
      out.push_back(b);
    }
  }
  EXPECT_EQ(out.size(), size) << "the RLE data unpacks to its header's length";
  return out;
}

inline Bytes bytesAt(const Image& m, int& at, size_t size) {
  Bytes out;
  for (size_t i = 0; i < size; ++i) out.push_back(m.byte(at++));
  return out;
}

inline Bytes zx7At(const Image& m, int& at, int end, size_t size) {
  const Bytes stream = bytesAt(m, at, static_cast<size_t>(std::max(end - at, 0)));
  const auto plain = zx7Decode(stream);
  EXPECT_TRUE(plain) << "a ZX7 stream";
  EXPECT_EQ(plain ? plain->size() : 0, size) << "the ZX7 stream unpacks to the header's size";
  return plain.value_or(Bytes(size, 0));
}

inline DrawnSprite drawnSprite(const Image& m, int at, int end, uint8_t type, uint8_t compression,
                               const std::array<uint8_t, 4>& palette) {
  DrawnSprite d;
  const uint8_t widthByte = m.byte(at), height = m.byte(at + 1);
  at += 2;
  d.height = height;
  const bool colourBytes = (type <= 1 && compression == 3) || type == 2 || type == 3;
  const int bytesPerRow =
      !colourBytes ? widthByte : (widthByte & 0x7F) / (type == 2 || type == 3 ? 2 : 1);
  const bool paletteFollows = colourBytes && (widthByte & 0x80);
  const size_t n = static_cast<size_t>(bytesPerRow) * height;
  if (type <= 1) {
    d.width = bytesPerRow * 2;
    Bytes video;
    if (compression == 3) {
      std::array<int, 8> colour = {0, 1, 2, 3, 4, 5, 6, 7};
      if (paletteFollows)
        for (int code = 0; code < 8; ++code) {
          const int both = m.byte(at++);
          colour[static_cast<size_t>(code)] = -1;
          for (int c = 0; c < 16; ++c)
            if (video16(c) * 3 == both) colour[static_cast<size_t>(code)] = c;
        }
      for (int row = 0; row < height; ++row)
        for (int done = 0; done < bytesPerRow;) {
          const int b = m.byte(at++);
          const int count = b & 0x80 ? (b >> 3) & 15 : 1;
          const int left = b & 0x80 ? b & 7 : b >> 4, right = b & 0x80 ? b & 7 : b & 15;
          EXPECT_LT(right, 8);
          EXPECT_GT(count, 0);
          for (int k = 0; k < count; ++k) {
            d.pixels.push_back(colour[static_cast<size_t>(left & 7)]);
            d.pixels.push_back(colour[static_cast<size_t>(right & 7)]);
          }
          done += std::max(count, 1);
          EXPECT_LE(done, bytesPerRow) << "a run crosses the row's end";
        }
      d.end = at;
      return d;
    }
    if (compression == 0) {
      video = bytesAt(m, at, n);
    } else if (compression == 4) {
      video = zx7At(m, at, end, n);
    } else {
      const uint8_t typeByte = m.byte(at), flag = m.byte(at + 1);
      const int size = m.word(at + 2);
      at += 4;
      EXPECT_EQ(typeByte & 15, type);
      EXPECT_EQ(static_cast<size_t>(size), n);
      const int kind = typeByte >> 4;
      EXPECT_TRUE(kind == 0 || kind == compression) << "kind " << kind;
      video = kind == 0 ? bytesAt(m, at, n) : rleUnpack(m, at, flag, n);
    }
    for (uint8_t v : video) {
      d.pixels.push_back(colour16(v, true));
      d.pixels.push_back(colour16(v, false));
    }
  } else if (type <= 3) {
    d.width = bytesPerRow * 4;
    if (paletteFollows) {
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m.byte(at++), video16(palette[i]) * 3) << i;
    }
    const Bytes data = compression == 4 ? zx7At(m, at, end, n) : bytesAt(m, at, n);
    EXPECT_TRUE(compression == 0 || compression == 4);
    for (uint8_t b : data)
      for (int k = 0; k < 4; ++k) d.pixels.push_back((b >> (6 - 2 * k)) & 3);
  } else {
    d.width = bytesPerRow * 4;
    const size_t total = type == 4 ? 2 * n : n;
    Bytes video, mask(n, 0);
    if (compression == 0) {
      const Bytes data = bytesAt(m, at, total);
      for (size_t i = 0; i < n; ++i) {
        if (type == 4) mask[i] = data[2 * i];
        video.push_back(data[type == 4 ? 2 * i + 1 : i]);
      }
    } else {
      Bytes data;
      if (compression == 4) {
        data = zx7At(m, at, end, total);
      } else {
        // The length field counts the video bytes; for type 4 the mask as
        // long again follows them.
        const uint8_t typeByte = m.byte(at), flag = m.byte(at + 1);
        const size_t video = static_cast<size_t>(m.word(at + 2));
        at += 4;
        EXPECT_EQ(typeByte & 15, type);
        EXPECT_EQ(video, n) << "the header's length";
        const size_t length = type == 4 ? 2 * video : video;
        const int kind = typeByte >> 4;
        EXPECT_TRUE(kind == 0 || kind == compression) << "kind " << kind;
        data = kind == 0 ? bytesAt(m, at, length) : rleUnpack(m, at, flag, length);
        data.resize(total);
      }
      video.assign(data.begin(), data.begin() + static_cast<long>(n));
      if (type == 4) mask.assign(data.begin() + static_cast<long>(n), data.end());
    }
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) {
        const int c = ((video[i] >> (7 - k)) & 1) | ((video[i] >> (3 - k)) & 1) << 1;
        const bool clear = (mask[i] >> (7 - k)) & 1, clear2 = (mask[i] >> (3 - k)) & 1;
        EXPECT_EQ(clear, clear2) << "a transparent pixel sets both of its mask bits";
        d.pixels.push_back(clear ? 4 : c);
      }
  }
  d.end = compression == 4 ? end : at;
  return d;
}

}  // namespace gfxtest
