// The 16 display colours under the display adjustments.
#include <gtest/gtest.h>

#include <array>

#include "emu/machine/palette.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Palette = MachineTest;

std::array<int, 3> rgb(int code) {
  const uint32_t v = PaletteRgb[code];
  return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

TEST_F(Palette, ColoursUnderTheAdjustments) {
  struct Case {
    DisplayAdjust adjust;
    bool black_and_white;
    int code;
    std::array<int, 3> expected;
  };
  const DisplayAdjust d = DISPLAY_ADJUST_DEFAULTS;
  const Case cases[] = {
      {d, false, 7, {145, 145, 145}},
      {d, false, 15, {255, 255, 255}},
      {d, false, 0, {0, 0, 0}},
      {d, false, 8, {0, 0, 0}},
      {{100, 50, 25, 50, 80}, false, 1, {0, 0, 145}},
      {d, true, 1, {16, 16, 16}},
      {d, true, 9, {29, 29, 29}},
      {d, true, 14, {225, 225, 225}},
  };
  uint8_t table[64];
  for (const Case& c : cases) {
    display_adjust = c.adjust;
    machine_settings.black_and_white = c.black_and_white;
    palette_build(table);
    EXPECT_EQ(rgb(c.code), c.expected) << "code " << c.code;
    EXPECT_EQ(table[4 * c.code + 0], c.expected[2]);
    EXPECT_EQ(table[4 * c.code + 1], c.expected[1]);
    EXPECT_EQ(table[4 * c.code + 2], c.expected[0]);
    EXPECT_EQ(table[4 * c.code + 3], 0);
  }
  display_adjust = DISPLAY_ADJUST_DEFAULTS;
}

TEST_F(Palette, FullBrightnessMakesCodes0And8TheSameGrey) {
  display_adjust = DISPLAY_ADJUST_DEFAULTS;
  display_adjust.brightness = 100;
  uint8_t table[64];
  palette_build(table);
  EXPECT_EQ(PaletteRgb[0], PaletteRgb[8]);
  for (int channel : rgb(0)) EXPECT_NEAR(channel, 160, 1);
  display_adjust = DISPLAY_ADJUST_DEFAULTS;
}

TEST_F(Palette, RefreshNeedsARememberedTable) {
  palette_forget();
  int calls = 0;
  static int* counter = &calls;
  auto after = [](uint8_t*) { ++*counter; };
  EXPECT_FALSE(palette_refresh(after));
  EXPECT_EQ(calls, 0);
  uint8_t table[64] = {};
  palette_build(table);
  table[4 * 15] = 0;
  EXPECT_TRUE(palette_refresh(after));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(table[4 * 15], 255);
  palette_forget();
}

}  // namespace
}  // namespace machine::test
