// The picture work of the video drivers that needs no window: the colour
// tables derived from the display palette, the Direct3D 9 driver's frame
// conversion (plain or with the CRT colour blend), the OpenGL driver's
// texture fill, and the letterbox geometry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emu/machine/crtc.h"

namespace emu::host {

// The machine's frame buffer layout, as the drivers' int arithmetic uses it.
inline constexpr int kFrameWidth = static_cast<int>(machine::FRAME_WIDTH);
inline constexpr int kFrameBufferBytes = static_cast<int>(machine::FRAME_BUFFER_SIZE);

// 16 display colours as 0xAARRGGBB (alpha FF).
using DisplayPalette = std::array<uint32_t, 16>;

struct PalTables {
  std::array<uint32_t, 16> x8r8g8b8{};
  std::array<std::array<int32_t, 3>, 16> yuv{};  // Y, U, V
};
PalTables pal_tables_build(const DisplayPalette& palette, bool blackAndWhite);

// BT.601 full-range conversion of one Y, U, V triple (U and V centred on 128)
// to 0xFFRRGGBB.
uint32_t yuvToRgb(int y, int u, int v);

// The Direct3D 9 driver's conversion state (kept across frames).
struct D3d9Converter {
  bool crt = false;         // the driver's copy of CrtEmulation
  bool doubleScan = false;  // the driver's copy of DoubleScan
  bool fieldParity = false;
  int luma = 0;  // running luma of the CRT blend
  // UYVY macropixels of the CRT blend, 320 a row.
  std::vector<uint32_t> uyvy;

  int rows() const { return doubleScan ? 576 : 288; }
  // frame: 288 lines of 640 colour codes. out: 640 x rows() pixels 0xFFRRGGBB.
  void convert(const uint8_t* frame, bool interlace, int interlaceShade, const PalTables& t,
               std::vector<uint32_t>& out);
};

// The OpenGL driver's texture: 1280 texels a row, 288 or 576 rows, BGRA words
// (00RRGGBB with alpha FF).
struct GlTexture {
  bool doubleScan = false;
  std::vector<uint32_t> texels;
  int rows() const { return doubleScan ? 576 : 288; }
  void fill(const uint8_t* frame, const DisplayPalette& palette, bool interlace, bool fieldParity,
            int interlaceShade);
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
// Direct3D 9 full-screen letterbox at 380:288 inside W x H.
Rect d3d9Letterbox(int W, int H);
// OpenGL full-screen viewport at 4:3 inside W x H (x, y from the top-left).
Rect openglLetterbox(int W, int H);
// The full-screen command's 4:3 letterbox of a w x h rectangle.
Rect fullScreenLetterbox(int w, int h);

}  // namespace emu::host
