// The debug screen decoded from video memory or a back buffer.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bridge/DebugScreen.h"

namespace bridge {
namespace {

struct Screen {
  std::array<uint8_t, 256> ports{};
  std::array<uint8_t, 16> crtc{};
  std::vector<uint8_t> video = std::vector<uint8_t>(0x10000, 0);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  RgbImage image;
  void render(uint16_t source) {
    RenderDebugScreen({ports.data(), crtc.data(), video.data(), ram.data()}, source, image);
  }
  std::array<int, 3> pixel(int x, int y) const {
    const uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
  }
};

constexpr int TOP = 21;

TEST(DebugScreen, BorderAndSizeByMode) {
  Screen s;
  s.ports[0x00] = 0xAA;  // I G R B at bits 7 5 3 1: bright white
  for (const auto& [mode, width] : {std::pair{0, 640}, {1, 320}, {2, 160}, {3, 160}}) {
    s.ports[0x06] = uint8_t(mode);
    s.render(1);
    EXPECT_EQ(s.image.width, width) << mode;
    EXPECT_EQ(s.image.height, 288);
    EXPECT_EQ(s.pixel(0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(s.pixel(width - 1, 287), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(s.pixel(width / 10 - 1, 100), (std::array<int, 3>{255, 255, 255}));  // left edge
  }
  s.ports[0x00] = 0x02;  // blue only, dim
  s.render(1);
  EXPECT_EQ(s.pixel(0, 0), (std::array<int, 3>{0, 0, 147}));
}

TEST(DebugScreen, SixteenColourModeAndModeThree) {
  Screen s;
  s.ports[0x06] = 3;  // counts as the 16-colour mode
  // Left pixel I G R B = bits 7 5 3 1: 1 0 1 0 -> bright red; right pixel bits 6 4 2 0: green.
  s.video[0] = 0x88 | 0x10;
  s.render(1);
  EXPECT_EQ(s.pixel(16, TOP), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(s.pixel(17, TOP), (std::array<int, 3>{0, 147, 0}));
}

TEST(DebugScreen, FourColourModeUsesThePaletteRegisters) {
  Screen s;
  s.ports[0x06] = 1;
  s.ports[0x60] = 0x00;  // black
  s.ports[0x61] = 0x01;  // blue
  s.ports[0x62] = 0x04;  // red
  s.ports[0x63] = 0x55;  // bright white (I G R B at bits 6 4 2 0)
  s.video[0] = 0x81;     // pixels 1, 0, 0, 2
  s.video[1] = 0xFF;     // four times register 3
  s.render(1);
  const int x = 32;
  EXPECT_EQ(s.pixel(x, TOP), (std::array<int, 3>{0, 0, 147}));
  EXPECT_EQ(s.pixel(x + 1, TOP), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(s.pixel(x + 2, TOP), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(s.pixel(x + 3, TOP), (std::array<int, 3>{147, 0, 0}));
  EXPECT_EQ(s.pixel(x + 4, TOP), (std::array<int, 3>{255, 255, 255}));
}

TEST(DebugScreen, StartAddressWrapsInsideTheVideoPage) {
  Screen s;
  s.ports[0x06] = 0;     // two colours, 8 pixels a byte
  s.ports[0x61] = 0x10;  // green
  s.crtc[12] = 0x3F, s.crtc[13] = 0xFF;
  s.video[0x3FFF] = 0x80;  // first byte: only its first pixel set
  s.video[0x0000] = 0x01;  // second byte: only its last pixel set
  s.render(1);
  const int x = 64;
  EXPECT_EQ(s.pixel(x, TOP), (std::array<int, 3>{0, 147, 0}));
  EXPECT_EQ(s.pixel(x + 1, TOP), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(s.pixel(x + 15, TOP), (std::array<int, 3>{0, 147, 0}));
  // 64 bytes a row, no stride: the second row starts 64 bytes on.
  s.video[0x3FFF + 64 - 0x4000] = 0x80;
  s.render(1);
  EXPECT_EQ(s.pixel(x, TOP + 1), (std::array<int, 3>{0, 147, 0}));
}

TEST(DebugScreen, BackBufferWrapsAtTheEndOfRam) {
  Screen s;
  s.ports[0x06] = 0;
  s.ports[0x61] = 0x04;  // red
  s.crtc[12] = 0x00, s.crtc[13] = 0x01;
  s.ram[0xFFFF] = 0xFF;  // back buffer at FFFEh, start offset 1: the first byte is FFFFh
  s.ram[0x0000] = 0x80;  // and the next one wraps to 0000h
  s.video[1] = 0x00;
  s.render(0xFFFE);
  const int x = 64;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.pixel(x + i, TOP), (std::array<int, 3>{147, 0, 0}));
  EXPECT_EQ(s.pixel(x + 8, TOP), (std::array<int, 3>{147, 0, 0}));
  EXPECT_EQ(s.pixel(x + 9, TOP), (std::array<int, 3>{0, 0, 0}));
  // Sources 0 and 1 read the same video RAM.
  Screen v0 = s, v1 = s;
  v0.render(0);
  v1.render(1);
  EXPECT_EQ(v0.image.pixels, v1.image.pixels);
}

}  // namespace
}  // namespace bridge
