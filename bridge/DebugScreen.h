// The debug screen: a picture of the target's screen decoded straight from
// video memory (or a back buffer in RAM) with the current video mode, border,
// palette registers and CRTC start address, for showing while the target is
// stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bridge {

// What the picture is made from (the emulator's state, read in place).
struct ScreenSource {
  const uint8_t* portLatches = nullptr;    // 256 bytes
  const uint8_t* crtcRegisters = nullptr;  // R0-R15
  const uint8_t* videoRam = nullptr;       // at least 16 KB
  const uint8_t* ram = nullptr;            // 64 KB
};

// 24-bit pixels, R G B bytes, rows top to bottom without padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* at(int x, int y) const { return &pixels[size_t(y * width + x) * 3]; }
};

// Fills `image` with (160 x factor) x 288 pixels: factor 4 in mode 0, 2 in
// mode 1, 1 in modes 2 and 3. `screenMemAddr` 0 or 1 reads video RAM, 2 or
// more a back buffer in RAM from that address.
void RenderDebugScreen(const ScreenSource& source, uint16_t screenMemAddr, RgbImage& image);

}  // namespace bridge
