/*
 * Sets up a worksheet and supplies the small operations that editing builds on. The constructor
 * installs the two data-line formatters and records the empty document as saved; the colour arrays
 * stay zero until InitEditor fills them from the shared colour table. Scene and animation rows
 * refer to sprites by name, so the lookups are linear searches that return the first match.
 * Adding, clearing and normalising change the lists alone: selection and undo history are left to
 * the caller.
 */
#include "gfx/Worksheet.h"

#include <cfenv>
#include <cmath>

#include "asm/DataLines.h"
#include "gfx/SpritePixels.h"

namespace gfx {

const std::array<ColorBoxItem, 16>& colorTable() {
  // Bits 0, 1 and 2 of an index add blue, red and green, and bit 3 selects FFh over 93h, so 0 and
  // 8 are both black.
  static const std::array<ColorBoxItem, 16> table{{
      {"fekete", 0x000000},
      {"s.kék", 0x000093},
      {"s.piros", 0x930000},
      {"s.lila", 0x930093},
      {"s.zöld", 0x009300},
      {"s.cián", 0x009393},
      {"s.sárga", 0x939300},
      {"szürke", 0x939393},
      {"fekete", 0x000000},
      {"kék", 0x0000FF},
      {"piros", 0xFF0000},
      {"lila", 0xFF00FF},
      {"zöld", 0x00FF00},
      {"cián", 0x00FFFF},
      {"sárga", 0xFFFF00},
      {"fehér", 0xFFFFFF},
  }};
  return table;
}

size_t maskSize(uint16_t width, uint16_t height, uint8_t type, uint8_t maskKind) {
  if (maskKind == 0) return 0;
  // For 24 by 16 pixels and kind 1, type 0 takes (12 + 7) / 8 = 2 bytes in each of 8 rows, 16 in
  // all; type 4 takes (6 + 7) / 8 = 1, so 8.
  const size_t d = type >= 4 ? 4 : 2;
  return ((width / d) + 7) / 8 * (height / (2 * size_t{maskKind}));
}

Worksheet::Worksheet() {
  OnFormatBytes = [](const Bytes& b, int& count, int last) {
    return asmtext::FormatDbLines(b, count, last);
  };
  OnFormatWords = [](const std::vector<uint16_t>& w, int& count, int last) {
    return asmtext::FormatDwLines(w, count, last);
  };
  MarkSaved();
}

void Worksheet::InitEditor() {
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t rgb = colorTable()[i].Rgb;
    Palette[i] = rgb;
    PaletteBGR[i] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                     static_cast<uint8_t>(rgb >> 16)};
  }
}

std::string Worksheet::HalfSineText() {
  std::string text;
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);  // halves go to the even neighbour
  // 96 steps of 1.875 degrees span 180, so the peak 57 falls at i = 48 and the last number, at
  // 178.125 degrees, is 2 and not 0.
  for (int i = 0; i < 96; ++i) {
    if (i) text += ',';
    text +=
        std::to_string(static_cast<int>(std::nearbyint(57 * std::sin(i * 1.875 * 3.14159 / 180))));
  }
  std::fesetround(mode);
  return text;
}

int Worksheet::FindSpriteByName(const std::string& name) const {
  for (size_t i = 0; i < Sprites.size(); ++i)
    if (Sprites[i].Name == name) return static_cast<int>(i);
  return -1;
}

int Worksheet::FindSpriteByFontChar(uint8_t c) const {
  for (size_t i = 0; i < Sprites.size(); ++i)
    if (Sprites[i].FontChar == c) return static_cast<int>(i);
  return -1;
}

int Worksheet::FindSpriteInScenes(const std::string& name, int& sceneIndex) const {
  sceneIndex = -1;
  // The selection only gates the search; once a scene is selected, all scenes are searched in
  // order.
  if (SelectedScene < 0) return -1;
  for (size_t s = 0; s < Scenes.size(); ++s)
    for (size_t r = 0; r < Scenes[s].Rows.size(); ++r)
      if (Scenes[s].Rows[r].SpriteName == name) {
        sceneIndex = static_cast<int>(s);
        return static_cast<int>(r);
      }
  return -1;
}

int Worksheet::FindSpriteInAnims(const std::string& name) const {
  for (const AnimHeadElement& a : Anims)
    for (size_t r = 0; r < a.Rows.size(); ++r)
      if (a.Rows[r].SpriteName == name) return static_cast<int>(r);
  return -1;
}

int Worksheet::AddSprite(const std::string& name, uint16_t width, uint16_t height, uint8_t type,
                         uint8_t flags) {
  SpriteArrayElement s;
  s.Name = name;
  s.Width = width;
  s.Height = height;
  s.Type = type;
  s.Flags = flags;
  // size_t widens the product, which as int would overflow at 65535 by 65535.
  s.Pixels.assign(size_t{width} * height / 2, BlankPixelByte(type));
  Sprites.push_back(std::move(s));
  return static_cast<int>(Sprites.size()) - 1;
}

void NormalizeSprite4Pixels(SpriteArrayElement& s) {
  if (s.Type != 4 && s.Type != 5) return;
  for (uint8_t& p : s.Pixels)
    p = static_cast<uint8_t>(StoredPixel(s.Type, p >> 4) << 4 | StoredPixel(s.Type, p & 15));
}

void Worksheet::NormalizeSprite4Pixels(int index) { gfx::NormalizeSprite4Pixels(Sprite(index)); }

void Worksheet::ClearSprites() { Sprites.clear(); }
void Worksheet::ClearScenes() { Scenes.clear(); }
void Worksheet::ClearAnims() { Anims.clear(); }

}  // namespace gfx
