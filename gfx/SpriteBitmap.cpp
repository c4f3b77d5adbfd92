/*
 * Turns RGB pictures into sprite pixels and derives collision masks from those pixels.
 * ConvertBitmapToSprite reduces each picture colour with ColorToTvcIndex, for types 2 and up looks
 * it up in importPalette, and writes the result through SetSpritePixel. importPalette belongs to
 * the caller and is carried into the call when the palette is fixed. The mask code shares one cell
 * geometry computed from MaskKind, Type, Width and Height, so a mask has to be rebuilt whenever
 * one of these changes.
 */
#include "gfx/SpriteBitmap.h"

#include <algorithm>
#include <set>

#include "gfx/SpritePixels.h"

namespace gfx {

namespace {

// Gives the position of c in the palette, appending it while there are fewer than four entries.
// With {0, 8, 3, 5}, colour 3 gives 2, while a new colour 6 gives whenFull, so surplus colours
// collapse onto one value.
int findOrAdd(std::vector<uint8_t>& palette, uint8_t c, int whenFull) {
  const auto it = std::find(palette.begin(), palette.end(), c);
  if (it != palette.end()) return static_cast<int>(it - palette.begin());
  if (palette.size() < 4) {
    palette.push_back(c);
    return static_cast<int>(palette.size()) - 1;
  }
  return whenFull;
}

}  // namespace

int ImportedColumns(int pictureWidth, bool halfWidth) {
  return halfWidth ? (pictureWidth + 1) / 2 : pictureWidth;
}

// The sprite's Width, Height and Type must be set before the call: SetSpritePixel stores by the
// sprite's own Type while the branches here follow the parameter, so the two have to agree.
void ConvertBitmapToSprite(SpriteArrayElement& s, const RgbImage& bitmap, bool fixedPalette,
                           uint32_t transparent, bool halfWidth, int maskKind, uint8_t type,
                           std::vector<uint8_t>& importPalette) {
  if (maskKind == 1 && bitmap.Width > 0 && bitmap.Height > 0) transparent = bitmap.at(0, 0);
  transparent &= 0xFFFFFF;
  if (!fixedPalette) {
    importPalette.clear();
    // Value 0 means transparent in type 2, so its slot is taken up front and the first real colour
    // gets value 1.
    if (type == 2) importPalette.push_back(0);
  }
  s.Pixels.assign(size_t{s.Width} * s.Height / 2, BlankPixelByte(type));
  const int columns = std::min(ImportedColumns(bitmap.Width, halfWidth), int{s.Width});
  const int step = halfWidth ? 2 : 1;
  for (int y = 0; y < bitmap.Height && y < s.Height; ++y) {
    for (int k = 0; k < columns; ++k) {
      const uint32_t colour = bitmap.at(k * step, y) & 0xFFFFFF;
      const bool clear = maskKind != 0 && colour == transparent;
      const uint8_t c = ColorToTvcIndex(colour);
      int value;
      if (type < 2) {
        // Value 0 is kept for clear pixels, so black, index 0, is stored as 8.
        value = clear ? 0 : (c == 0 ? 8 : c);
      } else if (type < 4) {
        value = clear ? 0 : findOrAdd(importPalette, c == 0 ? 8 : c, 0);
      } else {
        value = clear ? kMaskedPixel : findOrAdd(importPalette, c, 3);
      }
      SetSpritePixel(s, k, y, static_cast<uint8_t>(value));
    }
  }
  if (type >= 2)
    for (size_t n = 0; n < 4; ++n) s.Palette[n] = n < importPalette.size() ? importPalette[n] : 0;
  NormalizeSprite4Pixels(s);
}

// Colours are counted after reduction to indexes, so two shades with the same index count once.
// Four indexes plus the transparent colour make 5, which fits type 4 but not type 5.
bool BitmapFitsType(const RgbImage& bitmap, uint32_t transparent, uint8_t type) {
  if (type < 2) return true;
  transparent &= 0xFFFFFF;
  std::set<uint8_t> colours;
  bool hasTransparent = false;
  for (uint32_t c : bitmap.Pixels) {
    if ((c & 0xFFFFFF) == transparent)
      hasTransparent = true;
    else
      colours.insert(ColorToTvcIndex(c));
  }
  const size_t count = colours.size() + (hasTransparent ? 1 : 0);
  static const size_t limit[6] = {16, 16, 3, 4, 5, 4};
  return count <= limit[std::min<int>(type, 5)];
}

std::vector<BitmapCell> CutBitmapMatrix(const RgbImage& source, const std::string& prefix,
                                        int cellWidth, bool halfWidth, int rows, int columns,
                                        int cellHeight) {
  std::vector<BitmapCell> cells;
  const int f = halfWidth ? 2 : 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      BitmapCell cell;
      cell.Name = prefix + "_" + std::to_string(c) + "_" + std::to_string(r);
      cell.Image = RgbImage(cellWidth * f, cellHeight, 0);
      for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth * f; ++x) {
          // With halfWidth and a cellWidth of 8 a cell is 16 picture pixels wide, so column 1
          // starts at source x 16.
          const int sx = f * cellWidth * c + x, sy = cellHeight * r + y;
          if (sx < source.Width && sy < source.Height) cell.Image.set(x, y, source.at(sx, sy));
        }
      cells.push_back(std::move(cell));
    }
  return cells;
}

RgbImage SpriteSavePicture(const RgbImage& picture, uint8_t type) {
  if (type >= 4) return picture;
  RgbImage wide(picture.Width * 2, picture.Height);
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      wide.set(2 * x, y, picture.at(x, y));
      wide.set(2 * x + 1, y, picture.at(x, y));
    }
  return wide;
}

// ---- collision masks ----

int CollisionMaskRowBytes(const SpriteArrayElement& s) {
  // One mask bit covers 4 pixel columns in types 4 and up, otherwise 2. A width of 20 gives 5 bits
  // in 1 byte for type 4, but 10 bits in 2 bytes for type 0.
  const int d = s.Type >= 4 ? 4 : 2;
  return (s.Width / d + 7) / 8;
}

int CollisionMaskRows(const SpriteArrayElement& s) {
  // A mask row covers 2 * MaskKind pixel rows; with kind 2 a height of 21 gives 5 mask rows and
  // the last pixel row has no cell.
  return s.MaskKind ? s.Height / (2 * s.MaskKind) : 0;
}

// For type 0, width 32 and kind 1 a mask row has 2 bytes; k = 9, y = 5 gives column 9 and row 2,
// so bit 40h of byte 2 * 2 + 1 = 5.
int CollisionMaskBit(const SpriteArrayElement& s, int k, uint8_t& bit, int y) {
  bit = 0;
  if (!s.MaskKind || k < 0 || y < 0) return -1;
  const int c = s.Type >= 4 ? k / 2 : k;
  const int r = y / (2 * s.MaskKind);
  const int rowBytes = CollisionMaskRowBytes(s);
  if (r >= CollisionMaskRows(s) || c / 8 >= rowBytes) return -1;
  bit = static_cast<uint8_t>(0x80 >> (c & 7));
  return r * rowBytes + c / 8;
}

void BuildCollisionMask(SpriteArrayElement& s, uint8_t kind) {
  // Set first, because CollisionMaskRows and CollisionMaskBit read it from the sprite.
  s.MaskKind = kind;
  s.Mask.assign(maskSize(s.Width, s.Height, s.Type, kind), 0);
  if (!kind) return;
  const int rowBytes = s.Width / 2;
  // A pixel counts unless it is 0 or transparent (type 4's blank pixels).
  const auto counts = [&s](int v) { return v != 0 && !PixelTransparent(s.Type, v); };
  for (int y = 0; y < CollisionMaskRows(s) * 2 * kind; ++y)
    for (int k = 0; k < rowBytes; ++k) {
      const size_t at = size_t(y) * rowBytes + size_t(k);
      if (at >= s.Pixels.size() || !(counts(s.Pixels[at] >> 4) || counts(s.Pixels[at] & 15)))
        continue;
      uint8_t bit;
      const int pos = CollisionMaskBit(s, k, bit, y);
      // Several pixel bytes share a cell, so the bits are ORed and one counting pixel is enough to
      // set it.
      if (pos >= 0 && size_t(pos) < s.Mask.size()) s.Mask[size_t(pos)] |= bit;
    }
}

void RemoveCollisionMask(SpriteArrayElement& s) {
  s.MaskKind = 0;
  // Swapping with an empty temporary also releases the storage, which clear() need not do.
  Bytes().swap(s.Mask);
}

std::string MaskByteText(uint8_t byte) {
  std::string text;
  for (int b = 7; b >= 0; --b) text += (byte >> b) & 1 ? '1' : '.';
  return text;
}

std::string CollisionMaskText(const SpriteArrayElement& s) {
  std::string text;
  const int rowBytes = CollisionMaskRowBytes(s);
  const int rows = CollisionMaskRows(s);
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < rowBytes; ++b) {
      const size_t at = size_t(r) * rowBytes + size_t(b);
      if (!text.empty() && b == 0) text += "\r\n";
      text += MaskByteText(at < s.Mask.size() ? s.Mask[at] : 0);
    }
  return text;
}

void DrawCollisionMask(RgbImage& picture, const SpriteArrayElement& s, uint32_t color) {
  if (!s.MaskKind) return;
  for (int y = 0; y < CollisionMaskRows(s) * 2 * s.MaskKind && y < picture.Height; ++y)
    for (int k = 0; k < s.Width / 2 && 2 * k + 1 < picture.Width; ++k) {
      uint8_t bit;
      const int pos = CollisionMaskBit(s, k, bit, y);
      if (pos < 0 || size_t(pos) >= s.Mask.size() || !(s.Mask[size_t(pos)] & bit)) continue;
      picture.set(2 * k, y, color);
      picture.set(2 * k + 1, y, color);
    }
}

}  // namespace gfx
