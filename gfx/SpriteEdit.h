// Sprite editing on the worksheet, without widgets: the colour rule that maps
// a host colour onto the 16 target colours, the sprite picture, pixel access
// by nibble, the pen and fill tools, shifting and mirroring, the one-bit
// bitmap, and the atlas list operations (new, clone, move, delete, select,
// rename, parameter change) with the undo snapshots they push. The Qt views
// in gfx/ui/ translate mouse and keys into these calls and draw the result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Worksheet.h"

namespace gfx {

// A picture as 0xRRGGBB values, row after row.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  RgbImage() = default;
  RgbImage(int w, int h, uint32_t fill = 0)
      : Width(w), Height(h), Pixels(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0), fill) {}
  uint32_t at(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
  void set(int x, int y, uint32_t c) { Pixels[size_t(y) * size_t(Width) + size_t(x)] = c; }
  bool operator==(const RgbImage&) const = default;
};

// The mask colour the editor starts with (red 80h, green 80h, blue FFh).
constexpr uint32_t kDefaultMaskColor = 0x8080FF;

// The 4-bit colour index of a host colour: bit 0 blue, bit 1 red, bit 2
// green above 144, bit 3 when any component is above 245.
uint8_t ColorToTvcIndex(uint32_t rgb);

// The compression names of flag bits 0-2 (UTF-8); values 5 to 7 read "?".
const char* CompressionName(uint8_t flags);
// The six sprite type captions (UTF-8).
const std::array<const char*, 6>& SpriteTypeNames();
// The 115 font character names; line 0 "Nincs" (UTF-8).
const std::vector<std::string>& FontCharNames();

// The sprite as the editor shows it, one picture pixel a sprite pixel. Types
// 0 and 1 show the colour of the value, types 2 to 5 the colour of the sprite
// palette entry; with maskView the pixels the type leaves transparent
// (SpritePixels.h: colour 0 of types 0 and 1, palette entry 0 of types 2 and
// 3) show in maskColor. Type 4 always shows its transparent values 4-15 so,
// and its values 0-3, entry 0 included, in their colours.
RgbImage RenderSprite(const SpriteArrayElement& sprite, bool maskView, uint32_t maskColor,
                      const std::array<uint32_t, 16>& palette);

// Pixel (x, y): byte y * (Width / 2) + x / 2, even x the high nibble. Reads
// outside the sprite give 0; writes outside it are ignored (false). A value
// is written in the sprite type's StoredPixel form.
int GetSpritePixel(const SpriteArrayElement& sprite, int x, int y);
bool SetSpritePixel(SpriteArrayElement& sprite, int x, int y, uint8_t value);
bool InsideSprite(const SpriteArrayElement& sprite, int x, int y);

// Fills the 4-connected region of equal values around (x, y) with value;
// iterative, so a large region cannot exhaust the stack. Returns the number
// of pixels changed.
size_t FloodFill(SpriteArrayElement& sprite, int x, int y, uint8_t value);

enum class ShiftDirection { Left, Right, Up, Down };
// Moves every pixel one place; the vacated column or row becomes blank
// (BlankPixel: transparent for type 4, 0 for the others).
void ShiftSprite(SpriteArrayElement& sprite, ShiftDirection direction);
void MirrorSpriteX(SpriteArrayElement& sprite);
void MirrorSpriteY(SpriteArrayElement& sprite);

// Rows of ceil(width / 8) bytes, leftmost pixel bit 7: a bit is set where the
// picture is neither black nor the mask colour.
Bytes OneBitBitmap(const RgbImage& picture, uint32_t maskColor);

// ---- the atlas list ----

// Exchanges two sprites' contents; the export scratch mark stays in place.
void SwapSprites(Worksheet& sheet, int a, int b);
// A new sprite selected at the end of the atlas; pushes a snapshot.
int NewSprite(Worksheet& sheet, const std::string& name, uint16_t width, uint16_t height,
              uint8_t type, uint8_t flags);

// Whether a (CP1250) sprite name has an accented letter.
bool SpriteNameHasAccent(const std::string& name);
// Whether a (CP1250) sprite name, written as a label of the export and named
// by its operands, is read by the assembler as that one name: English letters,
// digits and "_", not starting with a digit, and no register, condition,
// mnemonic, directive, function or hexadecimal number word.
bool SpriteNameIsLabel(const std::string& name);
// The message that refuses a name SpriteNameIsLabel refuses (UTF-8).
extern const char* const kSpriteNameCharsMessage;
// Why a sprite name is refused, or nullopt when it can be used for a sprite
// other than `self` (-1 for a new one): the rules of the new-sprite dialog
// (not empty, no space, no accented letter, not the end marker, a label as it
// stands, not taken). UTF-8 message texts.
std::optional<std::string> RefuseSpriteName(const Worksheet& sheet, const std::string& name,
                                            int self);

enum class CloneResult { Cloned, SameName, NameTaken, NoSelection };
// Copies the selected sprite's name, size, type, flags and pixels into a new
// sprite right after it and selects that; pushes a snapshot.
CloneResult CloneSprite(Worksheet& sheet, const std::string& name);

// Moves the selected sprite one place left (-1) or right (+1); no snapshot.
bool MoveSprite(Worksheet& sheet, int step);
// Selection by step within range; no snapshot.
bool SelectSpriteRelative(Worksheet& sheet, int step);
// Selection by a click on the atlas; pushes a snapshot.
void SelectSprite(Worksheet& sheet, int index);

enum class DeleteCheck { NoSelection, UsedInAnims, UsedInScenes, Free };
DeleteCheck CheckDeleteSprite(const Worksheet& sheet);
// Deletes the selected sprite and, with removeSceneRows, the scene rows that
// name it; the following sprite takes its index and stays selected. Pushes a
// snapshot. Returns whether scene rows were removed.
bool DeleteSprite(Worksheet& sheet, bool removeSceneRows);

// Every scene and animation row naming `from` then names `to`.
void RenameSpriteRows(Worksheet& sheet, const std::string& from, const std::string& to);

// The parameter change of the selected sprite.
struct SpriteParams {
  std::string Name;
  unsigned Width = 0;  // as typed; the rebuild rounds it by the type
  unsigned Height = 0;
  uint8_t Type = 0;
  uint8_t Flags = 0;  // compression, export-off bit 6, palette-export bit 7
  uint8_t FontChar = 0;
  std::optional<std::array<uint8_t, 4>> FixedPalette;
};
struct SpriteParamsResult {
  bool NameChanged = false;
  bool Rebuilt = false;
  bool TypeRefused = false;  // the colours do not fit the chosen type
};
SpriteParamsResult ApplySpriteParams(Worksheet& sheet, const SpriteParams& params,
                                     uint32_t maskColor, std::vector<uint8_t>& importPalette);

}  // namespace gfx
