// The 16 display colours of the colour codes, as a colour television shows
// them: levels through brightness, contrast and gamma, then luminance and two
// colour-difference signals scaled by the saturation (none in black and white).
//
// Usage:
//   display_adjust.saturation = 100;         // 0-100 each
//   palette_build(table);                    // table: 16 x {blue, green, red, 0}
//   uint32_t rgb = PaletteRgb[code];         // red << 16 | green << 8 | blue
// The black-and-white switch is machine_settings.black_and_white.
#pragma once

#include <cstdint>

namespace machine {

struct DisplayAdjust {
  uint32_t saturation;  // DisplaySaturation, default 75
  uint32_t brightness;  // DisplayBrightness, default 50
  uint32_t gamma;       // DisplayGamma, default 25
  uint32_t contrast;    // DisplayContrast, default 50
  uint32_t
      interlace_shade;  // DisplayInterLaceShade, default 80 (the video drivers' in-between lines)
};
inline constexpr DisplayAdjust DISPLAY_ADJUST_DEFAULTS{75, 50, 25, 50, 80};
extern DisplayAdjust display_adjust;

extern uint32_t PaletteRgb[16];

// Fills a 16-entry colour table (4 bytes an entry: blue, green, red, 0) and
// PaletteRgb, and remembers the table for palette_refresh.
void palette_build(uint8_t* colour_table);
// Builds the remembered table again (nothing before the first palette_build)
// and then calls the hook (the video drivers' derived tables). False when
// there was nothing to refresh.
bool palette_refresh(void (*after)(uint8_t* colour_table) = nullptr);
// Forgets the remembered table (machine_init).
void palette_forget();

}  // namespace machine
