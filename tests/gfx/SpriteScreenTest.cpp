// Encoded sprites on the emulated screen: a small Z80 program, assembled by
// tools/asmbuild, copies a sprite's video bytes into video RAM; tools/tvcrun
// runs it on our system ROM and takes a screenshot, and the screen's pixels
// must show the sprite's pixels. Masks and compressed data are decoded by the
// test first, from the header and the published layouts.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "asm/DataLines.h"
#include "gfx/Tvcsprite.h"
#include "tests/gfx/ScreenShot.h"
#include "tests/gfx/Zx7Decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gfx::TVCSprite;

constexpr int kRow0 = 16, kCol0 = 4;  // where the sprite goes, in video lines and bytes

struct Sprite {
  std::string name;
  uint8_t type;
  int width, height;
  uint8_t flags;
  Bytes pixels;  // two 4-bit values a byte
  uint8_t palette[4];
  int value(int x, int y) const {
    const uint8_t b = pixels[static_cast<size_t>(y * (width / 2) + x / 2)];
    return x % 2 ? b & 15 : b >> 4;
  }
};

// Flag-byte RLE: flag, value, count triples among literal bytes.
Bytes rleDecode(const Bytes& in, uint8_t flag) {
  Bytes out;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == flag && i + 2 < in.size()) {
      out.insert(out.end(), in[i + 2], in[i + 1]);
      i += 3;
    } else {
      out.push_back(in[i++]);
    }
  }
  return out;
}

// The video bytes the sprite's encoded image stands for, as the program
// copies them to the screen (4-colour masked types over a background of 0).
Bytes videoBytes(const TVCSprite& enc, const Sprite& s) {
  const Bytes& image = enc.EncodedImage;
  const Bytes data(image.begin() + enc.HeaderLength, image.end());
  const uint8_t compression = enc.Flags & 7;
  const size_t n = static_cast<size_t>(enc.BytesPerRow) * enc.Height;
  Bytes plain = data;
  if (compression == 4) plain = gfxtest::zx7Decode(data).value_or(Bytes{});
  if (compression == 1 || compression == 2) {
    EXPECT_EQ(enc.HeaderLength, 6);
    EXPECT_EQ(image[2], (compression << 4) | s.type);
    plain = rleDecode(data, image[3]);
    EXPECT_EQ(plain.size(), static_cast<size_t>(image[4] | image[5] << 8));
  }
  if (compression == 3) {
    // Row scheme: runs of a code's colour byte, literals of two codes.
    const Bytes pal8(image.begin() + 2, image.begin() + 10);
    plain.clear();
    for (uint8_t b : data) {
      if (b & 0x80)
        plain.insert(plain.end(), (b >> 3) & 15, pal8[b & 7]);
      else
        plain.push_back(static_cast<uint8_t>((pal8[b >> 4] & 0xAA) | (pal8[b & 7] & 0x55)));
    }
  }
  if (s.type == 2 || s.type == 3) {
    // Four palette entries a byte; the header's palette bytes fill two pixels.
    Bytes video;
    for (uint8_t b : plain)
      for (int half = 0; half < 2; ++half) {
        const int left = (b >> (6 - 4 * half)) & 3, right = (b >> (4 - 4 * half)) & 3;
        video.push_back(static_cast<uint8_t>((image[2 + left] & 0xAA) | (image[2 + right] & 0x55)));
      }
    return video;
  }
  if (s.type == 4) {
    Bytes video(n), mask(n);
    for (size_t i = 0; i < n; ++i) {
      if (compression == 0) {
        mask[i] = plain[2 * i];
        video[i] = plain[2 * i + 1];
      } else {
        video[i] = plain[i];
        mask[i] = plain[n + i];
      }
      video[i] = static_cast<uint8_t>((0x00 & mask[i]) | (video[i] & ~mask[i]));
    }
    return video;
  }
  return plain;
}

std::string program(int mode, uint8_t border, const uint8_t* pal4, int bytesPerRow, int height,
                    const Bytes& video) {
  std::string src = gfxtest::ScreenProgramStart(mode, border, pal4);
  src +=
      "\t\tld hl,8000h\r\n\t\tld de,8001h\r\n\t\tld bc,3FFFh\r\n\t\tld (hl),0\r\n\t\tldir\r\n"
      "\t\tld hl,data\r\n"
      "\t\tld de,8000h+" +
      std::to_string(kRow0 * 64 + kCol0) +
      "\r\n"
      "\t\tld b," +
      std::to_string(height) +
      "\r\n"
      "row:\t\tpush bc\r\n\t\tpush de\r\n"
      "\t\tld bc," +
      std::to_string(bytesPerRow) +
      "\r\n\t\tldir\r\n"
      "\t\tpop de\r\n\t\tex de,hl\r\n\t\tld bc,64\r\n\t\tadd hl,bc\r\n\t\tex de,hl\r\n"
      "\t\tpop bc\r\n\t\tdjnz row\r\n"
      "stop:\t\tjr stop\r\n"
      "data:\r\n";
  int count = 0;
  src += asmtext::FormatDbLines(video, count, 31) + "\r\n";
  return src;
}

class SpriteScreen : public ::testing::TestWithParam<int> {};

Sprite makeSprite(int which) {
  std::mt19937 rng(static_cast<unsigned>(which) * 77 + 1);
  struct Shape {
    uint8_t type;
    int width, height;
    uint8_t flags;
    int colours;  // pixel values 0..colours-1, or a special mix below
  };
  const Shape shapes[] = {
      {0, 16, 6, 0, 16},   {1, 64, 8, 1, 16}, {0, 32, 8, 4, 16}, {1, 16, 6, 0x83, 0},
      {2, 16, 6, 0x80, 4}, {4, 16, 6, 0, 8},  {5, 16, 6, 0, 4},  {4, 32, 8, 4, 8},
  };
  const Shape& sh = shapes[which];
  Sprite s{
      "spr" + std::to_string(which), sh.type, sh.width, sh.height, sh.flags, {}, {0, 9, 12, 15}};
  s.pixels.resize(static_cast<size_t>(sh.width / 2 * sh.height));
  const int rowScheme[] = {0, 3, 9, 14, 5};
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    int a, b;
    if (sh.colours == 0) {
      a = rowScheme[rng() % 5];
      b = (i % 7) < 4 ? a : rowScheme[rng() % 5];
    } else {
      a = static_cast<int>(rng() % sh.colours);
      b = static_cast<int>(rng() % sh.colours);
    }
    // Runs, so that the compressed forms pay.
    if ((i / 8) % 2 == 0 && sh.flags & 7) b = a;
    s.pixels[i] = static_cast<uint8_t>(a << 4 | b);
    if (sh.flags & 7 && (i / 8) % 2 == 0 && i > 0) s.pixels[i] = s.pixels[i - 1];
  }
  return s;
}

TEST_P(SpriteScreen, PixelsOnTheEmulatedScreenAreTheSprites) {
  Sprite s = makeSprite(GetParam());
  SCOPED_TRACE(s.name);
  TVCSprite enc;
  const int n = enc.Convert(s.name, s.type, s.width, s.height, s.flags, s.pixels,
                            s.type >= 2 ? s.palette : nullptr);
  ASSERT_GT(n, 0) << enc.Error;
  if (s.flags & 7) {
    ASSERT_NE(enc.Flags & 7, 0) << "the compression did not pay";
  }

  const bool fourColours = s.type >= 4;
  const int bytesPerRow = fourColours ? s.width / 4 : s.width / 2;
  const Bytes video = videoBytes(enc, s);
  ASSERT_EQ(video.size(), static_cast<size_t>(bytesPerRow * s.height));
  uint8_t pal4[4];
  for (int i = 0; i < 4; ++i) pal4[i] = enc.GetColorByte(s.palette[i]);
  const int border = 15;  // bright white; the picture's background is colour 0 (or entry 0)
  const auto screen = gfxtest::RunAndShoot(
      program(fourColours ? 1 : 2, static_cast<uint8_t>(enc.GetColorByte(border) << 1), pal4,
              bytesPerRow, s.height, video),
      fourColours ? 4 : 2);
  ASSERT_TRUE(screen);
  const int pixelsPerByte = fourColours ? 4 : 2;
  const int spriteWidth = bytesPerRow * pixelsPerByte;
  std::set<int> colours;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < spriteWidth; ++x) {
      const int v = s.value(x, y);
      int expected;
      if (s.type <= 1)
        expected = v;
      else if (s.type <= 3)
        expected = s.palette[v & 3];
      else if (s.type == 4 && (v & 4))
        expected = s.palette[0];  // transparent: the background
      else
        expected = s.palette[v & 3];
      ASSERT_EQ(screen->dot(kCol0 * pixelsPerByte + x, kRow0 + y), expected)
          << "pixel " << x << "," << y;
      colours.insert(expected);
    }
  EXPECT_GE(colours.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(TypesAndCompressions, SpriteScreen, ::testing::Range(0, 8));

}  // namespace
