#include "bridge/DebugScreen.h"

#include <array>

namespace bridge {

namespace {

constexpr int HEIGHT = 288;
constexpr int TOP_ROWS = 21;
constexpr int INNER_ROWS = 240;
constexpr int BYTES_PER_ROW = 64;

struct Rgb {
  uint8_t r, g, b;
};

// Entries 0-15: the fixed IGRB colours (bit 0 blue, 1 red, 2 green, 3 bright).
struct DebugPalette {
  std::array<Rgb, 16> fixed;
  std::array<uint8_t, 256> pixelPair;  // 16-colour byte pattern -> colour index
};

const DebugPalette& BuildDebugPalette() {
  static const DebugPalette palette = [] {
    DebugPalette p{};
    for (int i = 0; i < 16; ++i) {
      const uint8_t level = i < 8 ? 147 : 255;
      p.fixed[i] = {uint8_t(i & 2 ? level : 0), uint8_t(i & 4 ? level : 0),
                    uint8_t(i & 1 ? level : 0)};
    }
    // The right pixel's I G R B are bits 6 4 2 0, the left pixel's 7 5 3 1.
    for (int b = 0; b < 256; ++b) {
      const int right = (b >> 6 & 1) << 3 | (b >> 4 & 1) << 2 | (b >> 2 & 1) << 1 | (b & 1);
      const int left = (b >> 7 & 1) << 3 | (b >> 5 & 1) << 2 | (b >> 3 & 1) << 1 | (b >> 1 & 1);
      p.pixelPair[b] = uint8_t(right | left);
    }
    return p;
  }();
  return palette;
}

// The IGRB index from a latch whose I G R B sit at bits i+1, i-1 ... (odd or even bits).
uint8_t igrb(uint8_t v, int shift) {
  v = uint8_t(v >> shift);
  return uint8_t((v >> 6 & 1) << 3 | (v >> 4 & 1) << 2 | (v >> 2 & 1) << 1 | (v & 1));
}

}  // namespace

void RenderDebugScreen(const ScreenSource& src, uint16_t screenMemAddr, RgbImage& image) {
  const DebugPalette& pal = BuildDebugPalette();
  const Rgb border = pal.fixed[igrb(src.portLatches[0x00], 1)];
  int mode = src.portLatches[0x06] & 3;
  if (mode == 3) mode = 2;
  const int factor = mode == 0 ? 4 : mode == 1 ? 2 : 1;
  std::array<Rgb, 4> regs{};
  for (int i = 0; i < 4; ++i) regs[i] = pal.fixed[igrb(src.portLatches[0x60 + i], 0)];

  const uint8_t* memory = src.videoRam;
  uint32_t base = 0;
  uint32_t span = 0x4000;
  if (screenMemAddr >= 2) {
    // A back buffer reads RAM from its address and wraps at the end of the 64 KB.
    memory = src.ram;
    base = screenMemAddr;
    span = 0x10000;
  }
  uint32_t position = (uint32_t(src.crtcRegisters[12]) << 8 | src.crtcRegisters[13]) & 0x3FFF;
  auto nextByte = [&] {
    const uint8_t b = memory[(base + position) % span];
    position = (position + 1) & 0x3FFF;
    return b;
  };

  image.width = 160 * factor;
  image.height = HEIGHT;
  image.pixels.assign(size_t(image.width) * HEIGHT * 3, 0);
  uint8_t* out = image.pixels.data();
  auto put = [&out](Rgb c) {
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  };
  const int side = 16 * factor;
  for (int y = 0; y < HEIGHT; ++y) {
    const bool inner = y >= TOP_ROWS && y < TOP_ROWS + INNER_ROWS;
    if (!inner) {
      for (int x = 0; x < image.width; ++x) put(border);
      continue;
    }
    for (int x = 0; x < side; ++x) put(border);
    for (int i = 0; i < BYTES_PER_ROW; ++i) {
      const uint8_t b = nextByte();
      if (mode == 2) {
        put(pal.fixed[pal.pixelPair[b & 0xAA]]);
        put(pal.fixed[pal.pixelPair[b & 0x55]]);
      } else if (mode == 1) {
        for (int bit = 3; bit >= 0; --bit) {
          const int reg = 2 * (b >> bit & 1) + (b >> (bit + 4) & 1);
          put(regs[reg]);
        }
      } else {
        for (int bit = 7; bit >= 0; --bit) put(regs[b >> bit & 1]);
      }
    }
    for (int x = 0; x < side; ++x) put(border);
  }
}

}  // namespace bridge
