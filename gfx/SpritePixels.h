// What a sprite's 4-bit pixel value means for its type: the one rule that the
// pixel editor and its pens, the atlas, the scene, animation and collision
// views, the sprite encoder and the worksheet reader share, so that a pixel
// the editor shows in the mask colour is transparent on the target and every
// other pixel is drawn in the colour it shows.
//
// Types 0 and 1 hold 16-colour indexes; types 2 to 5 a palette entry in bits
// 0-1. The even types are masked: type 0 leaves colour 0 transparent, type 2
// palette entry 0, and type 4 every value above 3 (kept as 4 to 7, the
// encoder's mask bit 2), while its values 0 to 3 are opaque, entry 0
// included. The odd types draw every pixel.
#pragma once

#include <cstdint>

namespace gfx {

// The transparent value of type 4, which the mask pen writes.
constexpr uint8_t kMaskedPixel = 4;

constexpr bool PixelTransparent(uint8_t type, int value) {
  value &= 15;
  switch (type) {
    case 0:
      return value == 0;
    case 2:
      return (value & 3) == 0;
    case 4:
      return value > 3;
    default:
      return false;
  }
}

// The colour a value stands for: a 16-colour index for types 0 and 1, a
// palette entry 0-3 for the others.
constexpr int PixelColour(uint8_t type, int value) { return type < 2 ? value & 15 : value & 3; }

// The form in which a sprite keeps a value written into it: types 2, 3 and 5
// keep their palette entry, type 4 its entry and whether it is transparent
// (values above 3 fold into 4 to 7), types 0 and 1 the value itself. A value
// written by a pen picked for another type thus means what it shows.
constexpr uint8_t StoredPixel(uint8_t type, int value) {
  value &= 15;
  if (type == 4) return static_cast<uint8_t>(value > 3 ? (value & 3) | kMaskedPixel : value);
  if (type >= 2) return static_cast<uint8_t>(value & 3);
  return static_cast<uint8_t>(value);
}

// The value of a pixel nobody has drawn: a new sprite's, a pixel a shift
// vacates, the columns beyond an imported picture: 0 for every type but 4,
// whose blank pixels are transparent as those of types 0 and 2 are.
constexpr uint8_t BlankPixel(uint8_t type) { return type == 4 ? kMaskedPixel : 0; }
constexpr uint8_t BlankPixelByte(uint8_t type) {
  return static_cast<uint8_t>(BlankPixel(type) << 4 | BlankPixel(type));
}

}  // namespace gfx
