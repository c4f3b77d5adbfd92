/*
 * Turns frames of colour codes into 32-bit pixels for two drivers and fits the picture into a
 * window. D3d9Converter looks codes up in the tables pal_tables_build makes, so these must be
 * rebuilt when the palette changes; GlTexture reads the palette directly. The converter keeps its
 * field parity and running brightness between calls, so the order and number of calls affect its
 * output.
 */
#include "emu/host/VideoConvert.h"

#include <algorithm>

namespace emu::host {

PalTables pal_tables_build(const DisplayPalette& palette, bool blackAndWhite) {
  PalTables t;
  for (int i = 0; i < 16; ++i) {
    int r = (palette[i] >> 16) & 0xFF, g = (palette[i] >> 8) & 0xFF, b = palette[i] & 0xFF;
    // The weights add up to 1000, so white stays 255.
    if (blackAndWhite) r = g = b = (587 * g + 299 * r + 114 * b + 5) / 1000;
    t.x8r8g8b8[i] = 0xFF000000u | r << 16 | g << 8 | b;
    t.yuv[i][0] = (299 * r + 587 * g + 114 * b + 5) / 1000;
    // The chroma weights cancel for greys, leaving 1280050 / 10000 = 128, which yuvToRgb takes as
    // no colour.
    t.yuv[i][1] = (5006 * b - 3317 * g - 1689 * r + 1280050) / 10000;
    t.yuv[i][2] = (4998 * r - 4185 * g - 813 * b + 1280050) / 10000;
  }
  return t;
}

uint32_t yuvToRgb(int y, int u, int v) {
  const double cu = u - 128, cv = v - 128;
  auto clamp = [](double x) { return static_cast<uint32_t>(std::clamp(x + 0.5, 0.0, 255.0)); };
  const uint32_t r = clamp(y + 1.402 * cv);
  const uint32_t g = clamp(y - 0.344136 * cu - 0.714136 * cv);
  const uint32_t b = clamp(y + 1.772 * cu);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

void D3d9Converter::convert(const uint8_t* frame, bool interlace, int interlaceShade,
                            const PalTables& t, std::vector<uint32_t>& out) {
  const int total = rows();
  // An unchanged size keeps the old pixels, so when interlaced the rows of the other field survive
  // from the previous call.
  out.resize(size_t(kFrameWidth) * total);
  const int copies = doubleScan && !interlace ? 2 : 1;
  // With double scan and interlace each frame fills one field: successive
  // frames alternate between the odd and the even rows.
  const int first = doubleScan && interlace ? (fieldParity ? 0 : 1) : 0;
  uyvy.resize(320);
  for (int line = 0; line < 288; ++line) {
    const uint8_t* p = frame + line * kFrameWidth;
    const uint8_t* q = line > 0 ? p - kFrameWidth : p;
    const int base = (doubleScan ? 2 * line : line) + first;
    for (int copy = 0; copy < copies; ++copy) {
      const int row = base + copy;
      if (row >= total) break;
      uint32_t* dst = out.data() + size_t(row) * kFrameWidth;
      if (!crt) {
        for (int x = 0; x < kFrameWidth; ++x) dst[x] = t.x8r8g8b8[p[x] & 15];
        continue;
      }
      // The last copy of a double-scanned line is darkened; when interlaced there is one copy, so
      // every row written is.
      const int s = doubleScan && copy == copies - 1 ? interlaceShade : 100;
      int ringU[3], ringV[3];
      // Seeded with the row's first pixel, so the first averages have no undefined entries.
      ringU[0] = ringU[1] = ringU[2] = t.yuv[p[0] & 15][1];
      ringV[0] = ringV[1] = ringV[2] = t.yuv[p[0] & 15][2];
      for (int j = 0; j < 320; ++j) {
        const int a = p[2 * j] & 15, b = p[2 * j + 1] & 15;
        // Each pixel averages with the result before it, scaled by 100: from luma 0, two pixels of
        // brightness 200 at full shade give 100, then 150.
        const int y0 = (t.yuv[a][0] * s + luma) >> 1;
        const int y1 = (t.yuv[b][0] * s + y0) >> 1;
        luma = y1;
        for (int k = 0; k < 2; ++k) {
          const int x = 2 * j + k;
          ringU[x % 3] = (t.yuv[p[x] & 15][1] + t.yuv[q[x] & 15][1]) / 2;
          ringV[x % 3] = (t.yuv[p[x] & 15][2] + t.yuv[q[x] & 15][2]) / 2;
        }
        // Averages the last three pixels' chroma with the newest counted twice, hence the division
        // by 4; both pixels of the pair share it.
        const int u = ((ringU[0] + ringU[1] + ringU[2] + ringU[(2 * j + 1) % 3]) / 4) & 0xFF;
        const int v = ((ringV[0] + ringV[1] + ringV[2] + ringV[(2 * j + 1) % 3]) / 4) & 0xFF;
        const int l0 = (y0 / 100) & 0xFF, l1 = (y1 / 100) & 0xFF;
        uyvy[j] = uint32_t(u) | uint32_t(l0) << 8 | uint32_t(v) << 16 | uint32_t(l1) << 24;
        // The device turns UYVY back into RGB while stretching; so do we.
        dst[2 * j] = yuvToRgb(l0, u, v);
        dst[2 * j + 1] = yuvToRgb(l1, u, v);
      }
    }
  }
  fieldParity = !fieldParity;
}

void GlTexture::fill(const uint8_t* frame, const DisplayPalette& palette, bool interlace,
                     bool fieldParity, int interlaceShade) {
  const int total = rows();
  texels.resize(size_t(1280) * total);
  const int step = doubleScan ? 2 : 1;
  // Here the caller supplies the parity, and true selects the odd rows, the reverse of convert.
  int row = doubleScan && interlace && fieldParity ? 1 : 0;
  for (int line = 0; line < 288 && row < total; ++line, row += step) {
    const uint8_t* p = frame + line * kFrameWidth;
    uint32_t* dst = texels.data() + size_t(row) * 1280;
    for (int x = 0; x < kFrameWidth; ++x) dst[2 * x] = dst[2 * x + 1] = palette[p[x] & 15];
    if (doubleScan && !interlace && row + 1 < total) {
      uint32_t* below = dst + 1280;
      for (int x = 0; x < 1280; ++x) {
        const uint32_t c = dst[x];
        // At shade 80 a channel of 255 becomes 204 in the row below.
        const uint32_t r = ((c >> 16) & 0xFF) * interlaceShade / 100;
        const uint32_t g = ((c >> 8) & 0xFF) * interlaceShade / 100;
        const uint32_t b = (c & 0xFF) * interlaceShade / 100;
        below[x] = (c & 0xFF000000u) | r << 16 | g << 8 | b;
      }
    }
  }
}

Rect d3d9Letterbox(int W, int H) {
  // Rounds to the nearest 380:288 width: 1920 x 1080 gives 1425, with the left edge at 248.
  const int w = (H * 380 + 144) / 288;
  if (w < W) return {(W - w + 1) / 2, 0, w, H};
  const int h = (W * 288 + 190) / 380;
  if (h < H) return {0, (H - h + 1) / 2, W, h};
  return {0, 0, W, H};
}

Rect openglLetterbox(int W, int H) {
  if (W < H * 4 / 3) {
    const int h = W * 3 / 4;
    // The spare height is not split: 600 x 600 gives a height of 450 at y 150.
    return {0, H - h, W, h};  // keeps its lower edge
  }
  const int w = H * 4 / 3;
  return {(W - w) / 2, 0, w, H};
}

Rect fullScreenLetterbox(int w, int h) {
  // Fits 4:3, centred: 1280 x 1024 would need a width of 1365, so the height becomes 960 with its
  // top at 32.
  const int w43 = (4 * h + 1) / 3, h43 = (3 * w + 2) / 4;
  if (w43 < w) {
    const int left = (w - w43 + 1) / 2;
    return {left, 0, w43, h};
  }
  if (h43 < h) {
    const int top = (h - h43 + 1) / 2;
    return {0, top, w, h43};
  }
  return {0, 0, w, h};
}

}  // namespace emu::host
