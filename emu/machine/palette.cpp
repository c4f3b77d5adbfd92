/*
 * Turns the 16 colour codes into display colours and rebuilds them when the display settings
 * change. palette_build reads display_adjust and the black-and-white switch, then fills the
 * caller's table and PaletteRgb together. It keeps the caller's pointer so that palette_refresh
 * can rebuild in place, so the table must stay valid until palette_forget or until a build with
 * another table.
 */
#include "emu/machine/palette.h"

#include <algorithm>
#include <cmath>

#include "emu/machine/machine_settings.h"

namespace machine {

DisplayAdjust display_adjust = DISPLAY_ADJUST_DEFAULTS;
uint32_t PaletteRgb[16];

namespace {
uint8_t* remembered_table = nullptr;

double clamp255(double x) { return std::clamp(x, 0.0, 255.0); }
}  // namespace

void palette_build(uint8_t* colour_table) {
  const DisplayAdjust& d = display_adjust;
  const double s = machine_settings.black_and_white ? 0.0 : d.saturation / 100.0;
  // Gamma 25 gives exponent 1, a straight line; gamma 0 gives 4, so the divisor never reaches
  // zero.
  const double m = 1.0 / (0.03 * d.gamma + 0.25);
  const double offset = (static_cast<double>(d.brightness) - 50.0) * 160.0 / 50.0;
  const double c = (static_cast<double>(d.contrast) - 50.0) * 160.0 / 50.0;
  const double k = (c + 255.0) * 259.0 / ((259.0 - c) * 255.0);

  for (int i = 0; i < 16; ++i) {
    // Bit 3 is the intensity: a lit channel starts at 255 in codes 8-15 and at about 145.7 in
    // codes 0-7.
    const double level = (3.0 * ((i >> 3) & 1) + 4.0) * 255.0 / 7.0;
    auto channel = [&](int bit) {
      const double x = clamp255((((i >> bit) & 1) * level + offset - 128.0) * k + 128.0);
      // Black bypasses the logarithm, which has no finite value at 0.
      return x == 0.0 ? 0.0 : 255.0 * std::exp(m * std::log(x / 255.0));
    };
    const double red = channel(1), blue = channel(0), green = channel(2);
    const double y = 0.587 * green + 0.299 * red + 0.114 * blue;
    const double u = (blue - y) * 0.4926108374384237 * s;
    const double v = (red - y) * 0.8771929824561404 * s;
    const auto r2 = static_cast<uint32_t>(clamp255(y + v / 0.877283));
    const auto g2 = static_cast<uint32_t>(clamp255(y - 0.39465 * u - 0.5806 * v));
    const auto b2 = static_cast<uint32_t>(clamp255(y + u / 0.492111));
    colour_table[4 * i + 0] = static_cast<uint8_t>(b2);
    colour_table[4 * i + 1] = static_cast<uint8_t>(g2);
    colour_table[4 * i + 2] = static_cast<uint8_t>(r2);
    colour_table[4 * i + 3] = 0;
    PaletteRgb[i] = r2 << 16 | g2 << 8 | b2;
  }
  remembered_table = colour_table;
}

bool palette_refresh(void (*after)(uint8_t* colour_table)) {
  if (!remembered_table) return false;
  palette_build(remembered_table);
  if (after) after(remembered_table);
  return true;
}

void palette_forget() { remembered_table = nullptr; }

}  // namespace machine
