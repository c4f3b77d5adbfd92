/*
 * Edits sprites as packed nibbles, two pixels a byte, and manages the worksheet's sprite list.
 * Pixel access goes through InsideSprite, GetSpritePixel and SetSpritePixel, on which rendering,
 * filling, shifting and mirroring are built. The list operations work on sheet.SelectedSprite, and
 * several of them end in an undo snapshot taken after the selection is updated. Scene and
 * animation rows refer to sprites by name, so a rename has to be carried into them.
 * ApplySpriteParams joins both halves: it renders the sprite to a picture, changes its size or
 * type, and converts the picture back.
 */
#include "gfx/SpriteEdit.h"

#include <algorithm>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/SpriteBitmap.h"
#include "gfx/SpritePixels.h"
#include "gfx/Tvcsprite.h"

namespace gfx {

// Blue, red and green above 144 give bits 0, 1 and 2, and a channel above 245 adds bit 3. For
// 80FF00h red is 128 and stays off, while green is 255, so the result is 4 + 8 = 12.
uint8_t ColorToTvcIndex(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<uint8_t>((b > 144 ? 1 : 0) + (r > 144 ? 2 : 0) + (g > 144 ? 4 : 0) +
                              (r > 245 || g > 245 || b > 245 ? 8 : 0));
}

// The low three bits of the flags select the name; values 5 to 7 have none and give "?".
const char* CompressionName(uint8_t flags) {
  static const char* const names[] = {"Nincs", "Teljes (RLE jelző byte-os)",
                                      "Soronkénti (RLE jelző byte-os)", "Soronkénti (8 alsó szín)",
                                      "Teljes (zx7)"};
  const int c = flags & 7;
  return c < 5 ? names[c] : "?";
}

// Indexed by sprite type: an even type is the masked one of a pair, the odd type after it the same
// without a mask.
const std::array<const char*, 6>& SpriteTypeNames() {
  static const std::array<const char*, 6> names{"16 színű, maszkolt",
                                                "16 színű, maszk nélkül",
                                                "4 színű (16 színből), maszkolt",
                                                "4 színű (16 színből), maszk nélkül",
                                                "4 színű mód, maszkolt",
                                                "4 színű mód, maszk nélkül"};
  return names;
}

const std::vector<std::string>& FontCharNames() {
  // The order is positional: character code c from 33 to 126 stands at index c - 31, "Full cursor"
  // at 96 and the accented letters from 97 on. Inserting an entry would shift the ones behind it.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"Nincs", "Space"};
    for (int c = 33; c <= 126; ++c)
      n.push_back(c == 96 ? "Back aposztrof" : std::string(1, char(c)));
    n.push_back("Full cursor");
    for (const char* a :
         {"Á", "É", "Í", "Ó", "Ö", "Ő", "Ú", "Ü", "Ű", "á", "é", "í", "ó", "ö", "ő", "ú", "ü", "ű"})
      n.push_back(a);
    return n;
  }();
  return names;
}

bool InsideSprite(const SpriteArrayElement& s, int x, int y) {
  // A row holds Width / 2 bytes: an odd last column has no nibble.
  if (x < 0 || y < 0 || x >= (s.Width & ~1) || y >= s.Height) return false;
  // The byte array is checked too, so a sprite whose Pixels is shorter than its size implies is
  // never indexed past the end.
  return size_t(y) * (s.Width / 2) + size_t(x) / 2 < s.Pixels.size();
}

// The even column is the high nibble: from a byte 3Ah, x = 4 reads 3 and x = 5 reads 10. Outside
// the sprite the result is 0, which can't be told from a stored 0.
int GetSpritePixel(const SpriteArrayElement& s, int x, int y) {
  if (!InsideSprite(s, x, y)) return 0;
  const uint8_t b = s.Pixels[size_t(y) * (s.Width / 2) + size_t(x) / 2];
  return x & 1 ? b & 15 : b >> 4;
}

// Replaces one nibble and leaves its neighbour in the byte alone. The value passes through
// StoredPixel first, so reading it back may give something other than what was passed in.
bool SetSpritePixel(SpriteArrayElement& s, int x, int y, uint8_t value) {
  if (!InsideSprite(s, x, y)) return false;
  uint8_t& b = s.Pixels[size_t(y) * (s.Width / 2) + size_t(x) / 2];
  value = StoredPixel(s.Type, value);
  b = x & 1 ? static_cast<uint8_t>((b & 0xF0) | value)
            : static_cast<uint8_t>(value << 4 | (b & 15));
  return true;
}

RgbImage RenderSprite(const SpriteArrayElement& s, bool maskView, uint32_t maskColor,
                      const std::array<uint32_t, 16>& palette) {
  // The picture starts out as 0, which is what the last column of an odd width keeps, since the
  // loop only visits columns that have a nibble.
  RgbImage image(s.Width, s.Height, 0);
  const int rowBytes = s.Width / 2;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < rowBytes * 2; ++x) {
      if (!InsideSprite(s, x, y)) continue;
      const int v = GetSpritePixel(s, x, y);
      // The mask view shows what the masked type of the pair (0, 2 or 4)
      // leaves transparent; type 4 always shows it, its mask being its own.
      const bool showMask = maskView || s.Type == 4;
      const int colour = PixelColour(s.Type, v);
      uint32_t c;
      // Clearing bit 0 of the type turns 1, 3 and 5 into 0, 2 and 4, so an unmasked sprite can be
      // viewed by its masked partner's rule.
      if (showMask && PixelTransparent(s.Type & ~1, v))
        c = maskColor;
      else
        c = palette[s.Type < 2 ? size_t(colour) : size_t(s.Palette[size_t(colour)] & 15)];
      image.set(x, y, c);
    }
  return image;
}

size_t FloodFill(SpriteArrayElement& s, int x, int y, uint8_t value) {
  // Converted to its stored form before the comparison below. If the stored value equalled the old
  // one, filled pixels would go on matching and the loop would not end.
  value = StoredPixel(s.Type, value);
  if (!InsideSprite(s, x, y)) return 0;
  const int old = GetSpritePixel(s, x, y);
  if (old == value) return 0;
  size_t changed = 0;
  std::vector<std::pair<int, int>> stack{{x, y}};
  while (!stack.empty()) {
    const auto [px, py] = stack.back();
    stack.pop_back();
    // A pixel can be on the stack more than once; later visits find it already changed and drop
    // it. The same test stops at the edges, so neighbours are pushed unchecked.
    if (!InsideSprite(s, px, py) || GetSpritePixel(s, px, py) != old) continue;
    SetSpritePixel(s, px, py, value);
    ++changed;
    stack.insert(stack.end(), {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}});
  }
  return changed;
}

void ShiftSprite(SpriteArrayElement& s, ShiftDirection d) {
  const int w = s.Width, h = s.Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Walk against the direction of the move so every pixel is read
      // before it is overwritten.
      const int cx = d == ShiftDirection::Right ? w - 1 - x : x;
      const int cy = d == ShiftDirection::Down ? h - 1 - y : y;
      int sx = cx, sy = cy;
      if (d == ShiftDirection::Right) --sx;
      if (d == ShiftDirection::Left) ++sx;
      if (d == ShiftDirection::Down) --sy;
      if (d == ShiftDirection::Up) ++sy;
      // The row or column that opens up has no source inside the sprite and is filled with the
      // type's blank pixel. For a move right, column 0 would read from column -1.
      const bool from = sx >= 0 && sx < w && sy >= 0 && sy < h;
      SetSpritePixel(s, cx, cy,
                     from ? static_cast<uint8_t>(GetSpritePixel(s, sx, sy)) : BlankPixel(s.Type));
    }
}

void MirrorSpriteX(SpriteArrayElement& s) {
  for (int y = 0; y < s.Height; ++y)
    for (int j = 0; j < s.Width / 2; ++j) {
      // Both pixels are read before either is written, as the first write destroys one of them.
      // With a width of 8 the pairs run from 0 and 7 to 3 and 4.
      const int a = GetSpritePixel(s, j, y), b = GetSpritePixel(s, s.Width - 1 - j, y);
      SetSpritePixel(s, j, y, static_cast<uint8_t>(b));
      SetSpritePixel(s, s.Width - 1 - j, y, static_cast<uint8_t>(a));
    }
}

void MirrorSpriteY(SpriteArrayElement& s) {
  // Half the height is enough, since each step swaps two rows; the middle row of an odd height
  // stays in place.
  for (int x = 0; x < s.Width; ++x)
    for (int j = 0; j < s.Height / 2; ++j) {
      const int a = GetSpritePixel(s, x, j), b = GetSpritePixel(s, x, s.Height - 1 - j);
      SetSpritePixel(s, x, j, static_cast<uint8_t>(b));
      SetSpritePixel(s, x, s.Height - 1 - j, static_cast<uint8_t>(a));
    }
}

Bytes OneBitBitmap(const RgbImage& picture, uint32_t maskColor) {
  // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and x = 9 is bit 40h of the
  // second.
  const int rowBytes = (picture.Width + 7) / 8;
  Bytes out(size_t(rowBytes) * size_t(std::max(picture.Height, 0)), 0);
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint32_t c = picture.at(x, y) & 0xFFFFFF;
      // Black and the mask colour both count as background, so a picture rendered with the mask
      // shown leaves those pixels clear.
      if (c != 0 && c != (maskColor & 0xFFFFFF))
        out[size_t(y) * rowBytes + size_t(x / 8)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  return out;
}

// ---- the atlas list ----

void SwapSprites(Worksheet& sheet, int a, int b) {
  SpriteArrayElement& x = sheet.Sprite(a);
  SpriteArrayElement& y = sheet.Sprite(b);
  // The flags are exchanged here and again with the whole elements below, so each position ends up
  // with the flag it had.
  std::swap(x.ExportUsed, y.ExportUsed);  // stays with the position
  std::swap(x, y);
}

int NewSprite(Worksheet& sheet, const std::string& name, uint16_t width, uint16_t height,
              uint8_t type, uint8_t flags) {
  sheet.SelectedSprite = sheet.AddSprite(name, width, height, type, flags);
  sheet.PushUndoSnapshot();
  return sheet.SelectedSprite;
}

bool SpriteNameHasAccent(const std::string& name) {
  static const std::string accents = base::text::msg("áíűőüöúóé");
  return base::text::lower(name).find_first_of(accents) != std::string::npos;
}

bool SpriteNameIsLabel(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  // A name is accepted only if making a label from it changes nothing.
  return !name.empty() && asmtext::LabelFromName(name, "") == name;
}

const char* const kSpriteNameCharsMessage =
    "A sprite neve csak angol betűt, számjegyet és \"_\" jelet tartalmazhat, nem kezdődhet "
    "számjeggyel, és nem lehet regiszter, feltétel, utasítás vagy direktíva neve!";

// The narrower tests run before the general label test, so the user gets the most specific
// message. No value means the name was accepted; self is the index of the sprite being renamed, or
// -1 for a new one.
std::optional<std::string> RefuseSpriteName(const Worksheet& sheet, const std::string& name,
                                            int self) {
  // The name becomes an assembler label and symbol of the export.
  if (name.empty()) return std::string("A sprite neve nincs megadva!");
  if (name.find_first_of(" \t") != std::string::npos)
    return std::string("A sprite nevében nem szerepelhet szóköz!");
  if (SpriteNameHasAccent(name))
    return std::string("A sprite nevében nem szerepelhet ékezetes betű!");
  // The worksheet file ends its sprite list with this name.
  if (name == Worksheet::SpriteEndMarker)
    return std::string("A sprite neve nem lehet ") + Worksheet::SpriteEndMarker + "!";
  if (!SpriteNameIsLabel(name)) return std::string(kSpriteNameCharsMessage);
  const int found = sheet.FindSpriteByName(name);
  // A sprite keeping its own name finds itself, which is no clash.
  if (found >= 0 && found != self) return std::string("Ilyen néven már van sprite rögzítve!");
  return ExportNameClash(sheet, name, self);
}

CloneResult CloneSprite(Worksheet& sheet, const std::string& name) {
  const int from = sheet.SelectedSprite;
  if (from < 0 || from >= static_cast<int>(sheet.Sprites.size())) return CloneResult::NoSelection;
  const SpriteArrayElement& src = sheet.Sprite(from);
  if (name == src.Name) return CloneResult::SameName;
  // Any refusal ends up as NameTaken, not just a duplicate name.
  if (RefuseSpriteName(sheet, name, -1)) return CloneResult::NameTaken;
  // A copy by value is needed, because src refers into the list that AddSprite extends.
  const SpriteArrayElement copy = src;
  int at = sheet.AddSprite(name, copy.Width, copy.Height, copy.Type, copy.Flags);
  sheet.Sprite(at).Pixels = copy.Pixels;
  sheet.Sprite(at).Pixels.resize(size_t{copy.Width} * copy.Height / 2, 0);
  // Walks the new sprite up to just behind its source without disturbing the order of the others.
  // With 5 sprites and source 1 it starts at 5, is swapped past 4, 3 and 2, and ends at 2.
  for (; at > from + 1; --at) SwapSprites(sheet, at, at - 1);
  sheet.SelectedSprite = at;
  sheet.PushUndoSnapshot();
  return CloneResult::Cloned;
}

// Moves one place up or down; another step or a target outside the list changes nothing. No undo
// snapshot is pushed here, unlike in NewSprite.
bool MoveSprite(Worksheet& sheet, int step) {
  const int i = sheet.SelectedSprite, n = static_cast<int>(sheet.Sprites.size());
  const int j = i + step;
  if (i < 0 || i >= n || j < 0 || j >= n || (step != 1 && step != -1)) return false;
  SwapSprites(sheet, i, j);
  sheet.SelectedSprite = j;
  return true;
}

bool SelectSpriteRelative(Worksheet& sheet, int step) {
  const int j = sheet.SelectedSprite + step;
  if (j < 0 || j >= static_cast<int>(sheet.Sprites.size())) return false;
  sheet.SelectedSprite = j;
  return true;
}

void SelectSprite(Worksheet& sheet, int index) {
  if (index < 0 || index >= static_cast<int>(sheet.Sprites.size())) return;
  sheet.SelectedSprite = index;
  sheet.PushUndoSnapshot();
}

// Animations are searched first, so a sprite used in both places is reported as UsedInAnims.
DeleteCheck CheckDeleteSprite(const Worksheet& sheet) {
  const int i = sheet.SelectedSprite;
  if (i < 0 || i >= static_cast<int>(sheet.Sprites.size())) return DeleteCheck::NoSelection;
  const std::string& name = sheet.Sprites[size_t(i)].Name;
  if (sheet.FindSpriteInAnims(name) >= 0) return DeleteCheck::UsedInAnims;
  int scene = -1;
  if (sheet.FindSpriteInScenes(name, scene) >= 0) return DeleteCheck::UsedInScenes;
  return DeleteCheck::Free;
}

// Returns whether scene rows were removed, not whether the sprite was: false also comes back after
// a plain deletion. Animation rows are left alone here; CheckDeleteSprite reports them.
bool DeleteSprite(Worksheet& sheet, bool removeSceneRows) {
  const int i = sheet.SelectedSprite;
  const int n = static_cast<int>(sheet.Sprites.size());
  if (i < 0 || i >= n) return false;
  bool removed = false;
  if (removeSceneRows) {
    const std::string name = sheet.Sprite(i).Name;
    int scene = -1;
    // Searches again after each erase, because the rows behind the erased one have moved up.
    for (int row; (row = sheet.FindSpriteInScenes(name, scene)) >= 0;) {
      auto& rows = sheet.Scene(scene).Rows;
      rows.erase(rows.begin() + row);
      removed = true;
    }
  }
  // The sprite is swapped down to the end rather than erased in place, so ExportUsed stays with
  // the positions and only the last position's flag is dropped.
  for (int k = i; k < n - 1; ++k) SwapSprites(sheet, k, k + 1);
  sheet.Sprites.pop_back();
  // Otherwise the index stays and now names the sprite that followed. Deleting the only sprite
  // gives -1, no selection.
  if (i == n - 1) sheet.SelectedSprite = i - 1;
  sheet.PushUndoSnapshot();
  return removed;
}

void RenameSpriteRows(Worksheet& sheet, const std::string& from, const std::string& to) {
  for (SceneHeadElement& scene : sheet.Scenes)
    for (SceneRowElement& row : scene.Rows)
      if (row.SpriteName == from) row.SpriteName = to;
  for (AnimHeadElement& anim : sheet.Anims)
    for (AnimRowElement& row : anim.Rows)
      if (row.SpriteName == from) row.SpriteName = to;
}

SpriteParamsResult ApplySpriteParams(Worksheet& sheet, const SpriteParams& p, uint32_t maskColor,
                                     std::vector<uint8_t>& importPalette) {
  SpriteParamsResult result;
  if (sheet.SelectedSprite < 0 || sheet.SelectedSprite >= static_cast<int>(sheet.Sprites.size()))
    return result;
  SpriteArrayElement& s = sheet.Sprite(sheet.SelectedSprite);
  // The picture the rebuild converts back: transparent pixels in the mask
  // colour wherever the type has them.
  const bool maskView = s.Type == 0 || s.Type == 2 || s.Type == 4;
  // Taken before anything is changed, since the rebuild below overwrites the pixels, size and type
  // it is drawn from.
  const RgbImage view = RenderSprite(s, maskView, maskColor, sheet.Palette);

  if (p.Name != s.Name) {
    // The rows must be renamed while s.Name still holds the old name they are matched by.
    RenameSpriteRows(sheet, s.Name, p.Name);
    s.Name = p.Name;
    result.NameChanged = true;
  }
  if (p.FixedPalette) importPalette.assign(p.FixedPalette->begin(), p.FixedPalette->end());
  s.Flags = p.Flags;
  s.FontChar = p.FontChar;

  unsigned w = s.Width;
  uint16_t h = s.Height;
  uint8_t t = p.Type;
  bool rebuild = false;
  if (p.Width != s.Width) {
    w = p.Width;
    rebuild = true;
  }
  if (p.Height != s.Height) {
    // The height is stored in 16 bits, so a larger request is limited to 65535 instead of wrapping
    // round.
    h = static_cast<uint16_t>(std::min(p.Height, 0xFFFFu));
    rebuild = true;
  }
  if (t < 2 || s.Type > 1) {
    if (s.Type == 2 || s.Type == 3) rebuild = true;
  } else if (BitmapFitsType(view, maskColor, t)) {
    rebuild = true;
  } else {
    // Reached only by a 16-colour sprite asked to become a four-colour type its colours don't fit.
    // The old type is kept, yet a new size requested in the same call is still applied.
    result.TypeRefused = true;
    t = s.Type;
  }
  if (rebuild) {
    // The width the type takes, also when only the type changed: a width the
    // old type took may leave columns the new type's bytes do not hold.
    s.Width = TVCSprite::RoundWidth(w, t);
    s.Height = h;
    // Must precede the conversion, because SetSpritePixel looks at the sprite's type.
    s.Type = t;
    s.Pixels.assign(size_t{s.Width} * h / 2, 0);
    // Mask kind 2 with maskColor turns the pixels rendered in that colour back into transparent
    // ones. A fixed palette is kept as assigned above; otherwise the entries are collected anew.
    ConvertBitmapToSprite(s, view, p.FixedPalette.has_value(), maskColor, false, 2, t,
                          importPalette);
    // The mask follows the new size and type.
    if (s.MaskKind) BuildCollisionMask(s, s.MaskKind);
    result.Rebuilt = true;
  }
  // One snapshot covers a rename and a rebuild together, so both are undone in one step.
  if (result.NameChanged || result.Rebuilt) sheet.PushUndoSnapshot();
  return result;
}

}  // namespace gfx
