// Bitmaps into sprites and back, without widgets: the colour conversion of an
// import (16 colours, or a 4-entry palette collected in order of first
// occurrence), whether a bitmap's colours fit a type, the cells of a bitmap
// matrix, the folding of four-colour values, and the collision masks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/SpriteEdit.h"

namespace gfx {

// ImportOptions bits.
constexpr uint8_t kImportCompression = 0x07;
constexpr uint8_t kImportHalfWidth = 0x20;
constexpr uint8_t kImportFixedPalette = 0x40;
inline int ImportMaskKind(uint8_t options) { return (options >> 3) & 3; }

// The sprite columns a picture `pictureWidth` pixels wide gives: with half
// width every other picture column from the first, so that an odd width keeps
// its last column.
int ImportedColumns(int pictureWidth, bool halfWidth);

// Fills the sprite's pixels (and, for types 2 to 5, its palette) from the
// bitmap. maskKind 1 takes the top-left pixel as the transparency colour,
// 2 the colour `transparent`, 0 none. Unless fixedPalette, importPalette is
// collected anew (for type 2 starting with entry 0). With halfWidth, sprite
// column k takes picture column 2k. Pixels beyond the bitmap stay blank
// (BlankPixel).
void ConvertBitmapToSprite(SpriteArrayElement& sprite, const RgbImage& bitmap, bool fixedPalette,
                           uint32_t transparent, bool halfWidth, int maskKind, uint8_t type,
                           std::vector<uint8_t>& importPalette);

// Whether the bitmap's colours fit a type: the distinct colour indexes of the
// pixels other than `transparent`, plus one when it occurs, at most 3 for
// type 2, 4 for types 3 and 5, 5 for type 4. Types 0 and 1 always fit.
bool BitmapFitsType(const RgbImage& bitmap, uint32_t transparent, uint8_t type);

// One cell of a bitmap matrix.
struct BitmapCell {
  std::string Name;  // prefix_column_row
  RgbImage Image;
};
// rows x columns cells of cellWidth (doubled with halfWidth) x cellHeight
// pixels, row by row; pixels beyond the source are black.
std::vector<BitmapCell> CutBitmapMatrix(const RgbImage& source, const std::string& prefix,
                                        int cellWidth, bool halfWidth, int rows, int columns,
                                        int cellHeight);

// The saved picture of a sprite: types 0 to 3 twice as wide (a 16-colour
// pixel is a double pixel on the target's screen).
RgbImage SpriteSavePicture(const RgbImage& editorPicture, uint8_t type);

// ---- collision masks ----
int CollisionMaskRowBytes(const SpriteArrayElement& sprite);
int CollisionMaskRows(const SpriteArrayElement& sprite);  // 0 without a mask kind
// Byte position of the cell of pixel byte column k and pixel row y; bit gets
// its bit (the leftmost column is 80h). -1 outside the mask.
int CollisionMaskBit(const SpriteArrayElement& sprite, int k, uint8_t& bit, int y);
// Sets the kind (1 half, 2 quarter height) and builds the mask from the
// pixels: a cell is set where a pixel is neither 0 nor transparent.
void BuildCollisionMask(SpriteArrayElement& sprite, uint8_t kind);
void RemoveCollisionMask(SpriteArrayElement& sprite);
std::string MaskByteText(uint8_t byte);
// The mask as text, a line a mask row; empty without a mask.
std::string CollisionMaskText(const SpriteArrayElement& sprite);
// Paints the set cells over the picture in colour.
void DrawCollisionMask(RgbImage& picture, const SpriteArrayElement& sprite, uint32_t color);

}  // namespace gfx
