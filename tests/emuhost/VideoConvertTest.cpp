/*
 * Checks how frames of palette indices, 640 bytes to a row, become 32-bit pixels, and where the
 * picture is placed in a given area. The Direct3D 9 tests turn the palette into tables first and
 * pass these to the converter with the frame, while the GL texture takes the palette itself. A
 * converter carries state from one call to the next, so the CRT and interlaced tests convert twice
 * with the same object.
 */
#include <gtest/gtest.h>

#include "emu/host/VideoConvert.h"

using namespace emu::host;

namespace {
DisplayPalette testPalette() {
  DisplayPalette p;
  for (int i = 0; i < 16; ++i) {
    // Bit 3 picks the level; bits 1, 2 and 0 switch red, green and blue. Index 2 gives red 145,
    // 0xFF910000, and index 8 is still black.
    const int level = i & 8 ? 255 : 145;
    p[i] = 0xFF000000u | (i & 2 ? level : 0) << 16 | (i & 4 ? level : 0) << 8 | (i & 1 ? level : 0);
  }
  return p;
}
}  // namespace

TEST(VideoConvert, PalTables) {
  const PalTables t = pal_tables_build(testPalette(), false);
  EXPECT_EQ(t.x8r8g8b8[15], 0xFFFFFFFFu);
  EXPECT_EQ(t.x8r8g8b8[2], 0xFF910000u);
  // White: Y 255, U and V centred.
  EXPECT_EQ(t.yuv[15][0], 255);
  EXPECT_EQ(t.yuv[15][1], 128);
  EXPECT_EQ(t.yuv[15][2], 128);
  EXPECT_EQ(t.yuv[0][1], 128);
  const PalTables bw = pal_tables_build(testPalette(), true);
  const uint32_t c = bw.x8r8g8b8[2];
  EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
  EXPECT_EQ(bw.yuv[2][1], 128);
}

TEST(VideoConvert, D3d9PlainRowsAndDoubleScan) {
  std::vector<uint8_t> frame(kFrameBufferBytes, 0);
  // Only source row 5 is white, so double scan must put it in rows 10 and 11, with black from row
  // 12.
  for (int x = 0; x < 640; ++x) frame[5 * 640 + x] = 15;
  const PalTables t = pal_tables_build(testPalette(), false);
  std::vector<uint32_t> out;
  D3d9Converter c;
  c.convert(frame.data(), false, 80, t, out);
  ASSERT_EQ(out.size(), 640u * 288);
  EXPECT_EQ(out[5 * 640], 0xFFFFFFFFu);
  EXPECT_EQ(out[6 * 640], 0xFF000000u);
  c.doubleScan = true;
  c.convert(frame.data(), false, 80, t, out);
  ASSERT_EQ(out.size(), 640u * 576);
  EXPECT_EQ(out[10 * 640 + 3], 0xFFFFFFFFu);  // plain: both copies identical
  EXPECT_EQ(out[11 * 640 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(out[12 * 640 + 3], 0xFF000000u);
}

TEST(VideoConvert, D3d9CrtBlendShadesSecondCopyAndAlternatesFields) {
  std::vector<uint8_t> frame(kFrameBufferBytes, 15);
  const PalTables t = pal_tables_build(testPalette(), false);
  std::vector<uint32_t> out;
  D3d9Converter c;
  c.crt = true;
  c.doubleScan = true;
  c.convert(frame.data(), false, 50, t, out);
  c.convert(frame.data(), false, 50, t, out);  // luma settles
  const uint32_t first = out[100 * 640 + 320], second = out[101 * 640 + 320];
  EXPECT_GT(first & 0xFF, 240u);
  EXPECT_LT(second & 0xFF, 200u);  // shaded in-between line
  EXPECT_GT(second & 0xFF, 80u);

  // Interlaced: one field per frame, alternating rows.
  D3d9Converter i;
  i.doubleScan = true;
  // Zero has no alpha, unlike converted black (0xFF000000), so a pixel still 0 shows that its row
  // was not written.
  std::vector<uint32_t> a(640 * 576, 0), b(640 * 576, 0);
  i.convert(frame.data(), true, 80, t, a);
  i.convert(frame.data(), true, 80, t, b);
  EXPECT_EQ(a[1 * 640], 0xFFFFFFFFu);
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(b[0], 0xFFFFFFFFu);
  EXPECT_EQ(b[1 * 640], 0u);
}

TEST(VideoConvert, GlTextureDoublesPixelsAndShadesLineBelow) {
  std::vector<uint8_t> frame(kFrameBufferBytes, 0);
  frame[0] = 15;
  GlTexture tex;
  tex.doubleScan = true;
  tex.fill(frame.data(), testPalette(), false, false, 50);
  ASSERT_EQ(tex.texels.size(), 1280u * 576);
  EXPECT_EQ(tex.texels[0], 0xFFFFFFFFu);
  EXPECT_EQ(tex.texels[1], 0xFFFFFFFFu);
  EXPECT_EQ(tex.texels[2], 0xFF000000u);
  // Texel 1280 starts the second row, right below the white pixel: 127 instead of 255.
  EXPECT_EQ(tex.texels[1280], 0xFF7F7F7Fu);
}

TEST(VideoConvert, Letterboxes) {
  // The spare width, 1920 - 1425 = 495, is odd and its half rounds up to 248.
  EXPECT_EQ(d3d9Letterbox(1920, 1080), (Rect{248, 0, 1425, 1080}));
  EXPECT_EQ(d3d9Letterbox(1000, 1080), (Rect{0, (1080 - 758 + 1) / 2, 1000, 758}));
  EXPECT_EQ(openglLetterbox(1920, 1080), (Rect{240, 0, 1440, 1080}));
  // All 400 spare rows go into y here, whereas fullScreenLetterbox halves its 64 to 32.
  EXPECT_EQ(openglLetterbox(800, 1000), (Rect{0, 400, 800, 600}));
  EXPECT_EQ(fullScreenLetterbox(1920, 1080), (Rect{240, 0, 1440, 1080}));
  EXPECT_EQ(fullScreenLetterbox(1280, 1024), (Rect{0, 32, 1280, 960}));
}
