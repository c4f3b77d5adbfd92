// Sprite editing on the worksheet model: colours, pixel addressing, fill,
// shift and mirror, the one-bit bitmap, the atlas list operations with their
// selection and undo, the parameter change, bitmap conversion and collision
// masks.
#include <gtest/gtest.h>

#include "gfx/SpriteBitmap.h"
#include "gfx/SpriteEdit.h"
#include "gfx/Tvcsprite.h"

namespace {

using gfx::Bytes;
using gfx::RgbImage;
using gfx::SpriteArrayElement;
using gfx::Worksheet;

// Pixels are stored two to a byte whatever the type, so a blank sprite gets w * h / 2 zero bytes.
// Pixels that are passed in go in as they stand, with no check of their length against the size;
// the one-pixel-wide test below relies on that.
SpriteArrayElement sprite(uint16_t w, uint16_t h, uint8_t type, Bytes pixels = {}) {
  SpriteArrayElement s;
  s.Name = "s";
  s.Width = w;
  s.Height = h;
  s.Type = type;
  s.Pixels = pixels.empty() ? Bytes(size_t{w} * h / 2, 0) : pixels;
  return s;
}

// Rows of a sprite as hex digits, for readable expectations.
std::vector<std::string> rows(const SpriteArrayElement& s) {
  // A pixel value is a 4-bit number, so it indexes the sixteen hex digits directly and a row
  // prints as Width characters.
  std::vector<std::string> out;
  for (int y = 0; y < s.Height; ++y) {
    std::string line;
    for (int x = 0; x < s.Width; ++x) line += "0123456789ABCDEF"[gfx::GetSpritePixel(s, x, y)];
    out.push_back(line);
  }
  return out;
}

// The inverse of rows(). The first line sets the width, so there must be at least one line and the
// others must not be shorter than the first. Widths should be even: an odd width has no half byte
// for its last pixel.
SpriteArrayElement fromRows(const std::vector<std::string>& lines, uint8_t type = 0) {
  SpriteArrayElement s =
      sprite(static_cast<uint16_t>(lines[0].size()), static_cast<uint16_t>(lines.size()), type);
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) {
      const char c = lines[size_t(y)][size_t(x)];
      // Upper-case digits only: 'C' gives 67 - 65 + 10 = 12, but a lower-case 'c' would give 44,
      // which does not fit a 4-bit pixel.
      gfx::SetSpritePixel(s, x, y, static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10));
    }
  return s;
}

// An index is built from bits: 1 blue, 2 red, 4 green, 8 bright. So 0xFF0000 is 8 + 2 = 10 and
// 0x930000 is plain red 2. The greys 0x909090 and 0x919191 straddle the point where a component
// starts to count, and in 0x8080FF only the blue does, giving 9.
TEST(SpriteEdit, ColourIndexes) {
  const struct {
    uint32_t rgb;
    int index;
  } cases[] = {{0x000000, 0}, {0x939393, 7},  {0xFFFFFF, 15}, {0x8080FF, 9},
               {0x0000FF, 9}, {0xFF0000, 10}, {0x00FF00, 12}, {0x930000, 2},
               {0x909090, 0}, {0x919191, 7},  {0xF6F6F6, 15}};
  for (const auto& c : cases) EXPECT_EQ(gfx::ColorToTvcIndex(c.rgb), c.index) << std::hex << c.rgb;
  // Every colour of the table maps back to itself but black 8.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(gfx::ColorToTvcIndex(gfx::colorTable()[size_t(i)].Rgb), i == 8 ? 0 : i);
}

// Types 0 and 1 put two pixels in a video byte and types 2 to 5 put four, so 10 stays 10 for type
// 1 but becomes 12 for type 2. Rounding goes up except at the top: 0xFFFF would become 0x10000,
// which no longer fits 16 bits, and the result is 0xFFFC.
TEST(SpriteEdit, WidthRounding) {
  // One rule for the dialogs and the imports: rows of whole bytes.
  const struct {
    unsigned width;
    uint8_t type;
    int rounded;
  } cases[] = {{7, 0, 8}, {10, 1, 10}, {10, 2, 12}, {10, 3, 12}, {10, 4, 12}, {10, 5, 12},
               {7, 4, 8}, {7, 2, 8},   {6, 2, 8},   {6, 3, 8},   {6, 5, 8},   {0xFFFF, 0, 0xFFFC}};
  for (const auto& c : cases)
    EXPECT_EQ(gfx::TVCSprite::RoundWidth(c.width, c.type), c.rounded)
        << c.width << " type " << int(c.type);
}

// A row of four pixels takes two bytes, with the even pixel in the high half. Pixel (3, 0) is
// therefore the low half of byte 1, giving 0x0A, and pixel (0, 1) the high half of byte 2, giving
// 0x50.
TEST(SpriteEdit, PixelAddressing) {
  SpriteArrayElement s = sprite(4, 2, 0);
  gfx::SetSpritePixel(s, 3, 0, 0xA);
  gfx::SetSpritePixel(s, 0, 1, 0x5);
  EXPECT_EQ(s.Pixels, (Bytes{0x00, 0x0A, 0x50, 0x00}));
  EXPECT_EQ(gfx::GetSpritePixel(s, 3, 0), 0xA);
  // Coordinates are checked, not just the byte offset: x = 4 in row 0 would otherwise land on the
  // first pixel of row 1. A refused write returns false, and a read outside the sprite gives 0.
  EXPECT_FALSE(gfx::SetSpritePixel(s, 4, 0, 1));
  EXPECT_FALSE(gfx::SetSpritePixel(s, -1, 0, 1));
  EXPECT_EQ(gfx::GetSpritePixel(s, 0, 2), 0);
  // A sprite one pixel wide has no pixel bytes; nothing may be touched.
  SpriteArrayElement thin = sprite(1, 3, 0, {0x77});
  // The width halved is 0 bytes a row, yet the sprite was given one byte, 0x77, as a marker: a
  // write or a shift that ignored the empty row would alter it.
  EXPECT_FALSE(gfx::SetSpritePixel(thin, 0, 0, 5));
  gfx::ShiftSprite(thin, gfx::ShiftDirection::Right);
  EXPECT_EQ(thin.Pixels, Bytes{0x77});
}

// FloodFill returns how many pixels it changed. Inside the ring that is 4 + 2 + 4 = 10, as the two
// island pixels differ from the colour at the start; the ring itself has 6 + 2 + 2 + 2 + 6 = 18,
// and the island, though of the same colour, is not connected to it.
TEST(SpriteEdit, FloodFillRespectsHolesAndEdges) {
  const struct {
    std::vector<std::string> before;
    int x, y;
    uint8_t value;
    std::vector<std::string> after;
    size_t changed;
  } cases[] = {
      // A ring: the fill inside stops at the ring, the island stays.
      {{"111111", "100001", "101101", "100001", "111111"},
       1,
       1,
       7,
       {"111111", "177771", "171171", "177771", "111111"},
       10},
      // Outside the ring: only the ring's colour region.
      {{"111111", "100001", "101101", "100001", "111111"},
       0,
       0,
       3,
       {"333333", "300003", "301103", "300003", "333333"},
       18},
      // Diagonal neighbours are not joined.
      {{"1000", "0100"}, 0, 0, 2, {"2000", "0100"}, 1},
      // The same value changes nothing.
      {{"1100", "0000"}, 0, 0, 1, {"1100", "0000"}, 0},
      // Outside the sprite nothing.
      {{"1100", "0000"}, 4, 0, 2, {"1100", "0000"}, 0},
  };
  for (const auto& c : cases) {
    SpriteArrayElement s = fromRows(c.before);
    EXPECT_EQ(gfx::FloodFill(s, c.x, c.y, c.value), c.changed);
    EXPECT_EQ(rows(s), c.after);
  }
  // A large uniform area tests that the fill copes with many pending pixels. The count of 76800
  // does not fit 16 bits, and two pixels of value 5 make the byte 0x55.
  SpriteArrayElement big = sprite(320, 240, 0);
  EXPECT_EQ(gfx::FloodFill(big, 100, 100, 5), 320u * 240u);
  EXPECT_EQ(big.Pixels, Bytes(160 * 240, 0x55));
}

// A shift moves the picture by one pixel, drops what leaves the edge and fills the freed row or
// column with 0; nothing wraps round. The three rows and four columns hold distinct values, so a
// pixel that ends up in the wrong place shows.
TEST(SpriteEdit, ShiftAndMirror) {
  const SpriteArrayElement start = fromRows({"1234", "5678", "9ABC"});
  const struct {
    // A plain function pointer is enough, since the lambdas capture nothing and the mirror
    // functions already have this signature.
    void (*op)(SpriteArrayElement&);
    std::vector<std::string> after;
  } cases[] = {
      {[](SpriteArrayElement& s) { gfx::ShiftSprite(s, gfx::ShiftDirection::Right); },
       {"0123", "0567", "09AB"}},
      {[](SpriteArrayElement& s) { gfx::ShiftSprite(s, gfx::ShiftDirection::Left); },
       {"2340", "6780", "ABC0"}},
      {[](SpriteArrayElement& s) { gfx::ShiftSprite(s, gfx::ShiftDirection::Up); },
       {"5678", "9ABC", "0000"}},
      {[](SpriteArrayElement& s) { gfx::ShiftSprite(s, gfx::ShiftDirection::Down); },
       {"0000", "1234", "5678"}},
      {gfx::MirrorSpriteX, {"4321", "8765", "CBA9"}},
      {gfx::MirrorSpriteY, {"9ABC", "5678", "1234"}},
  };
  for (const auto& c : cases) {
    // The operations work in place, so each case starts from its own copy.
    SpriteArrayElement s = start;
    c.op(s);
    EXPECT_EQ(rows(s), c.after);
  }
  // Mirrors are their own inverse, also with an odd middle row.
  SpriteArrayElement s = start;
  gfx::MirrorSpriteX(s);
  gfx::MirrorSpriteX(s);
  gfx::MirrorSpriteY(s);
  gfx::MirrorSpriteY(s);
  // The sprites are compared as a whole, so a mirror that disturbed another compared field would
  // fail here too.
  EXPECT_EQ(s, start);
  // Shifting a 2-pixel sprite right twice clears it.
  SpriteArrayElement two = fromRows({"12", "34"});
  // Each row is a single byte, so the shift happens inside it: 0x12 becomes 0x01 and then 0x00. A
  // pixel carried over into the next row would show up in the second one.
  gfx::ShiftSprite(two, gfx::ShiftDirection::Right);
  gfx::ShiftSprite(two, gfx::ShiftDirection::Right);
  EXPECT_EQ(rows(two), (std::vector<std::string>{"00", "00"}));
}

// The four pixels 0, F, 4 and 8 are drawn under different types. Types 0 and 1 take the value as a
// colour number, while the later ones look it up in the sprite's own Palette. In the mask view
// value 0 turns into the mask colour for type 0, but 8 stays black: that is how a sprite holds an
// opaque black.
TEST(SpriteEdit, RenderByType) {
  Worksheet sheet;
  sheet.InitEditor();
  const uint32_t mask = gfx::kDefaultMaskColor;
  SpriteArrayElement s = fromRows({"0F48"});
  s.Palette = {1, 2, 3, 4};
  const struct {
    uint8_t type;
    bool maskView;
    std::array<uint32_t, 4> colours;
  } cases[] = {
      {0, false, {0x000000, 0xFFFFFF, 0x009300, 0x000000}},
      {0, true, {mask, 0xFFFFFF, 0x009300, 0x000000}},
      {1, false, {0x000000, 0xFFFFFF, 0x009300, 0x000000}},
      // F & 3 = 3 -> palette entry 3 = colour 4; 4 & 3 = 0 -> entry 0 = colour 1.
      {2, false, {0x000093, 0x009300, 0x000093, 0x000093}},
      {3, true, {mask, 0x009300, mask, mask}},
      // Values 4-15 of types 4 and 5 always in the mask colour.
      {4, false, {0x000093, mask, mask, mask}},
  };
  for (const auto& c : cases) {
    s.Type = c.type;
    const RgbImage picture = gfx::RenderSprite(s, c.maskView, mask, sheet.Palette);
    // A fatal check, because the loop below reads four pixels and must not run on a narrower
    // picture.
    ASSERT_EQ(picture.Width, 4);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(picture.at(x, 0), c.colours[size_t(x)]) << int(c.type) << " x " << x;
  }
}

// A bit is set for a pixel that is neither black nor the mask colour, leftmost pixel in bit 7. In
// the first picture pixel 7 has the mask colour, so byte 0 is 0x80 and not 0x81. Rows start on a
// new byte with the unused low bits at 0: ten pixels give FF C0, and two rows of four give F0 F0.
TEST(SpriteEdit, OneBitBitmap) {
  const uint32_t mask = gfx::kDefaultMaskColor;
  RgbImage p16(16, 1, 0);
  p16.set(0, 0, 0xFF0000);
  p16.set(15, 0, 0xFFFFFF);
  p16.set(7, 0, mask);
  EXPECT_EQ(gfx::OneBitBitmap(p16, mask), (Bytes{0x80, 0x01}));
  RgbImage p10(10, 1, 0xFF0000);
  EXPECT_EQ(gfx::OneBitBitmap(p10, mask), (Bytes{0xFF, 0xC0}));
  EXPECT_EQ(gfx::OneBitBitmap(RgbImage(4, 2, 0x00FF00), mask), (Bytes{0xF0, 0xF0}));
}

// A worksheet of sprites a, b, c (2 x 2, pixels n, n) with the first selected.
Worksheet three() {
  // The order at the end matters. The snapshot is taken once the sprites exist, so it is the state
  // that Undo returns to, and it sits at UndoIndex 0. MarkSaved comes last so that Modified()
  // starts out false and a test sees just its own change.
  Worksheet w;
  w.InitEditor();
  int n = 1;
  for (const char* name : {"a", "b", "c"}) {
    const int i = w.AddSprite(name, 2, 2, 0, 0);
    // Two bytes for 2 x 2 pixels: with n = 2 both rows read "02", so the three sprites can be told
    // apart by their pixels as well as by name.
    w.Sprite(i).Pixels = {static_cast<uint8_t>(n), static_cast<uint8_t>(n)};
    w.Sprite(i).Comment = std::string("comment ") + name;
    ++n;
  }
  w.SelectedSprite = 0;
  w.PushUndoSnapshot();
  w.MarkSaved();
  return w;
}

// Joins the names in list order without a separator, so one string checks both order and count. It
// is meant for one-letter names.
std::string names(const Worksheet& w) {
  std::string s;
  for (const auto& sp : w.Sprites) s += sp.Name;
  return s;
}

// Each case runs one operation on a fresh sheet. A clone goes in right after its source and
// becomes the selection. After a delete the selection stays on the same index, now the next
// sprite, or steps back when the last one went. Moves change the list without an undo step, while
// a click adds a step without changing the list.
TEST(SpriteEdit, AtlasOperationsSelectAndUndo) {
  const struct {
    const char* what;
    int selectBefore;
    std::function<void(Worksheet&)> op;
    std::string names;
    int selected;
    bool undoStep;
  } cases[] = {
      {"new", 1, [](Worksheet& w) { gfx::NewSprite(w, "d", 10, 20, 0, 0); }, "abcd", 3, true},
      {"clone middle", 1,
       [](Worksheet& w) { EXPECT_EQ(gfx::CloneSprite(w, "x"), gfx::CloneResult::Cloned); }, "abxc",
       2, true},
      {"clone last", 2,
       [](Worksheet& w) { EXPECT_EQ(gfx::CloneSprite(w, "x"), gfx::CloneResult::Cloned); }, "abcx",
       3, true},
      {"clone same name", 1,
       [](Worksheet& w) { EXPECT_EQ(gfx::CloneSprite(w, "b"), gfx::CloneResult::SameName); }, "abc",
       1, false},
      {"clone taken name", 1,
       [](Worksheet& w) { EXPECT_EQ(gfx::CloneSprite(w, "c"), gfx::CloneResult::NameTaken); },
       "abc", 1, false},
      {"clone marker name", 1,
       [](Worksheet& w) {
         // No sprite here bears this name, yet it is refused as if taken: the name is reserved.
         EXPECT_EQ(gfx::CloneSprite(w, "#SprEnd#"), gfx::CloneResult::NameTaken);
       },
       "abc", 1, false},
      {"move left", 1, [](Worksheet& w) { EXPECT_TRUE(gfx::MoveSprite(w, -1)); }, "bac", 0, false},
      {"move right", 1, [](Worksheet& w) { EXPECT_TRUE(gfx::MoveSprite(w, 1)); }, "acb", 2, false},
      {"move first left", 0, [](Worksheet& w) { EXPECT_FALSE(gfx::MoveSprite(w, -1)); }, "abc", 0,
       false},
      {"move last right", 2, [](Worksheet& w) { EXPECT_FALSE(gfx::MoveSprite(w, 1)); }, "abc", 2,
       false},
      {"delete middle", 1, [](Worksheet& w) { gfx::DeleteSprite(w, false); }, "ac", 1, true},
      {"delete last", 2, [](Worksheet& w) { gfx::DeleteSprite(w, false); }, "ab", 1, true},
      {"select by click", 1, [](Worksheet& w) { gfx::SelectSprite(w, 1); }, "abc", 1, true},
      {"page down at 0", 0, [](Worksheet& w) { EXPECT_FALSE(gfx::SelectSpriteRelative(w, -1)); },
       "abc", 0, false},
      {"page up", 0, [](Worksheet& w) { EXPECT_TRUE(gfx::SelectSpriteRelative(w, 1)); }, "abc", 1,
       false},
      {"page up from none", -1, [](Worksheet& w) { EXPECT_TRUE(gfx::SelectSpriteRelative(w, 1)); },
       "abc", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Worksheet w = three();
    w.SelectedSprite = c.selectBefore;
    // Taken after the selection is set and before the operation, to compare the written sheet
    // after Undo byte for byte and not by names alone.
    const Bytes before = w.WriteWorksheet();
    c.op(w);
    EXPECT_EQ(names(w), c.names);
    EXPECT_EQ(w.SelectedSprite, c.selected);
    // Moving sprites changes the file; selecting does not.
    EXPECT_EQ(w.Modified(), c.names != "abc");
    // The sheet starts at index 0, so an operation that records a step leaves 1.
    EXPECT_EQ(w.UndoIndex, c.undoStep ? 1 : 0);
    // Skips the click, whose step holds no change of names, and the moves, which leave no step to
    // go back to.
    if (c.undoStep && c.names != "abc") {
      w.Undo();
      EXPECT_EQ(w.WriteWorksheet(), before);
      w.Redo();
      EXPECT_EQ(names(w), c.names);
    }
  }
}

// The source is first given a palette, a font character and a mask that differ from the defaults,
// so that the clone's default values below prove they were not copied.
TEST(SpriteEdit, CloneCopiesPixelsButNotPaletteOrMask) {
  Worksheet w = three();
  w.SelectedSprite = 1;
  w.Sprite(1).Palette = {1, 1, 1, 1};
  w.Sprite(1).FontChar = 5;
  gfx::BuildCollisionMask(w.Sprite(1), 1);
  ASSERT_EQ(gfx::CloneSprite(w, "x"), gfx::CloneResult::Cloned);
  const SpriteArrayElement& x = w.Sprite(2);
  EXPECT_EQ(x.Pixels, w.Sprite(1).Pixels);
  EXPECT_EQ(x.Palette, (std::array<uint8_t, 4>{0, 2, 5, 9}));
  EXPECT_EQ(x.FontChar, 0);
  EXPECT_EQ(x.MaskKind, 0);
  EXPECT_TRUE(x.Comment.empty());
  // The insertion pushes c from index 2 to 3, and its comment has to travel with it.
  EXPECT_EQ(w.Sprite(3).Name, "c");
  EXPECT_EQ(w.Sprite(3).Comment, "comment c");
}

// The deletion check looks at the selected sprite and reports the first use it finds: animations
// come before scenes, so with both present the answer is UsedInAnims.
TEST(SpriteEdit, DeleteChecksAnimationsAndScenes) {
  Worksheet w = three();
  gfx::SceneHeadElement scene;
  for (const char* n : {"b", "a", "b"}) {
    gfx::SceneRowElement row;
    row.SpriteName = n;
    scene.Rows.push_back(row);
  }
  w.Scenes = {scene, scene};
  w.SelectedScene = 0;
  w.SelectedSprite = 1;
  EXPECT_EQ(gfx::CheckDeleteSprite(w), gfx::DeleteCheck::UsedInScenes);
  gfx::AnimHeadElement anim;
  anim.Rows.resize(1);
  anim.Rows[0].SpriteName = "b";
  w.Anims = {anim};
  EXPECT_EQ(gfx::CheckDeleteSprite(w), gfx::DeleteCheck::UsedInAnims);
  w.Anims.clear();
  // With true the rows naming the sprite are removed from the scenes as well. In both scenes b, a,
  // b shrinks to a, so two matching rows, one of them last, must go without the row between them
  // being skipped or lost.
  EXPECT_TRUE(gfx::DeleteSprite(w, true));
  EXPECT_EQ(names(w), "ac");
  for (const auto& s : w.Scenes) {
    ASSERT_EQ(s.Rows.size(), 1u);
    EXPECT_EQ(s.Rows[0].SpriteName, "a");
  }
  EXPECT_EQ(w.Sprite(1).Comment, "comment c");
  // Back to a, which the remaining row of each scene still uses.
  w.SelectedSprite = 0;
  EXPECT_EQ(gfx::CheckDeleteSprite(w), gfx::DeleteCheck::UsedInScenes);
  // The only sprite gone: nothing selected.
  Worksheet one;
  one.AddSprite("z", 2, 2, 0, 0);
  one.SelectedSprite = 0;
  gfx::DeleteSprite(one, false);
  EXPECT_EQ(one.SelectedSprite, -1);
  EXPECT_EQ(gfx::CheckDeleteSprite(one), gfx::DeleteCheck::NoSelection);
}

// Starts from the sprite's present values, so a test changes just the field it is about and
// ApplySpriteParams finds the others unchanged.
gfx::SpriteParams paramsOf(const SpriteArrayElement& s) {
  gfx::SpriteParams p;
  p.Name = s.Name;
  p.Width = s.Width;
  p.Height = s.Height;
  p.Type = s.Type;
  p.Flags = s.Flags;
  p.FontChar = s.FontChar;
  return p;
}

// Rows refer to sprites by name, so a rename has to follow into the scenes and animations. The
// match is on the whole name and case counts: "bb" and "B" stay. Pixels are not touched, hence
// Rebuilt is false.
TEST(SpriteEdit, RenameReachesEveryRowAndUndoes) {
  Worksheet w = three();
  gfx::SceneHeadElement scene;
  for (const char* n : {"b", "a", "bb", "b"}) {
    gfx::SceneRowElement row;
    row.SpriteName = n;
    scene.Rows.push_back(row);
  }
  w.Scenes = {scene, scene};
  gfx::AnimHeadElement anim;
  anim.Rows.resize(2);
  anim.Rows[0].SpriteName = "b";
  anim.Rows[1].SpriteName = "B";
  w.Anims = {anim};
  w.SelectedSprite = 1;
  // The snapshot from three() has no scenes or animations. Without a new one here, Undo would go
  // back to that state and the comparison with `before` would fail.
  w.PushUndoSnapshot();
  const Bytes before = w.WriteWorksheet();
  gfx::SpriteParams p = paramsOf(w.Sprite(1));
  p.Name = "hero";
  std::vector<uint8_t> importPalette;
  const auto r = gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, importPalette);
  EXPECT_TRUE(r.NameChanged);
  EXPECT_FALSE(r.Rebuilt);
  for (const auto& s : w.Scenes) {
    std::vector<std::string> got;
    for (const auto& row : s.Rows) got.push_back(row.SpriteName);
    EXPECT_EQ(got, (std::vector<std::string>{"hero", "a", "bb", "hero"}));
  }
  EXPECT_EQ(w.Anims[0].Rows[0].SpriteName, "hero");
  EXPECT_EQ(w.Anims[0].Rows[1].SpriteName, "B");
  EXPECT_TRUE(w.Modified());
  w.Undo();
  EXPECT_EQ(w.WriteWorksheet(), before);

  w.Sprite(0).Name = "first";
  w.Sprite(1).Name = "second";
  // The last argument is the index of the sprite being named. It is left out of the search for
  // duplicates, so keeping one's own name is allowed; the reserved name is refused regardless.
  EXPECT_TRUE(gfx::RefuseSpriteName(w, "first", 1));
  EXPECT_FALSE(gfx::RefuseSpriteName(w, "second", 1));  // its own name
  EXPECT_TRUE(gfx::RefuseSpriteName(w, "#SprEnd#", 1));
}

// A 10 x 20 type-0 sprite whose first row uses `colours` distinct values.
Worksheet withColours(int colours) {
  Worksheet w;
  w.InitEditor();
  w.AddSprite("p", 10, 20, 0, 0);
  // Values run from 9 up, so six colours end at 14. More than seven would pass 15 and no longer
  // fit a pixel. The rest of the sprite stays 0.
  for (int x = 0; x < colours; ++x) gfx::SetSpritePixel(w.Sprite(0), x, 0, uint8_t(9 + x));
  w.SelectedSprite = 0;
  return w;
}

TEST(SpriteEdit, ParameterChangeRebuildsByType) {
  std::vector<uint8_t> pal;
  {  // Two colours and the transparent one fit type 2.
    Worksheet w = withColours(2);
    gfx::SpriteParams p = paramsOf(w.Sprite(0));
    p.Type = 2;
    const auto r = gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, pal);
    EXPECT_TRUE(r.Rebuilt);
    EXPECT_FALSE(r.TypeRefused);
    EXPECT_EQ(w.Sprite(0).Type, 2);
    // Entry 0 is kept for the transparent value and the colours follow in the order met: 9 in
    // entry 1, 10 in entry 2, the last entry unused. Pixel 1 held colour 10, so it now holds 2.
    EXPECT_EQ(w.Sprite(0).Palette, (std::array<uint8_t, 4>{0, 9, 10, 0}));
    EXPECT_EQ(gfx::GetSpritePixel(w.Sprite(0), 1, 0), 2);
    EXPECT_EQ(gfx::GetSpritePixel(w.Sprite(0), 5, 5), 0);
  }
  {  // Six colours do not; a new height still rebuilds at type 0.
    Worksheet w = withColours(6);
    gfx::SpriteParams p = paramsOf(w.Sprite(0));
    p.Type = 2;
    auto r = gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, pal);
    EXPECT_TRUE(r.TypeRefused);
    EXPECT_FALSE(r.Rebuilt);
    EXPECT_EQ(w.Sprite(0).Type, 0);
    // The parameters still ask for type 2. The type is refused again, but the new height is
    // applied on its own: 10 x 30 pixels at two a byte are 150 bytes, and pixel 5 keeps its colour
    // 9 + 5 = 14.
    p.Height = 30;
    r = gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, pal);
    EXPECT_TRUE(r.TypeRefused);
    EXPECT_TRUE(r.Rebuilt);
    EXPECT_EQ(w.Sprite(0).Type, 0);
    EXPECT_EQ(w.Sprite(0).Height, 30);
    EXPECT_EQ(w.Sprite(0).Width, 10);
    EXPECT_EQ(w.Sprite(0).Pixels.size(), 150u);
    EXPECT_EQ(gfx::GetSpritePixel(w.Sprite(0), 5, 0), 14);
  }
  {  // Type 0 to 1 without a size change keeps type 0 and pushes nothing.
    Worksheet w = withColours(2);
    gfx::SpriteParams p = paramsOf(w.Sprite(0));
    p.Type = 1;
    // Flags are stored even though the type change is not carried out and no pixels are rebuilt.
    p.Flags = 3;
    const auto r = gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, pal);
    EXPECT_FALSE(r.Rebuilt);
    EXPECT_EQ(w.Sprite(0).Type, 0);
    EXPECT_EQ(w.Sprite(0).Flags, 3);
    EXPECT_TRUE(w.Modified()) << "a save would write the new flags";
  }
  {  // A new width is rounded by the type; the mask follows the new size.
    Worksheet w = withColours(2);
    // The mask has to exist before the change, for it is its recalculation that is tested: 10 x 20
    // pixels have other mask dimensions than 36 x 8.
    gfx::BuildCollisionMask(w.Sprite(0), 1);
    gfx::SpriteParams p = paramsOf(w.Sprite(0));
    p.Width = 35;
    p.Height = 8;
    gfx::ApplySpriteParams(w, p, gfx::kDefaultMaskColor, pal);
    const SpriteArrayElement& s = w.Sprite(0);
    EXPECT_EQ(s.Width, 36);
    EXPECT_EQ(s.Mask.size(), gfx::maskSize(36, 8, 0, 1));
    // For type 0 a kind 1 mask has one bit for a cell of 2 x 2 pixels. 36 pixels make 18 cells,
    // which need 3 bytes, and 8 rows make 4, so 12 bytes in all.
    Bytes mask(12, 0);  // 3 bytes a row, 4 rows
    mask[0] = 0x80;     // pixels 0 and 1 of row 0
    EXPECT_EQ(s.Mask, mask);
  }
}

// The first row sets the image width, so there must be one and no later row may be longer.
RgbImage imageOf(const std::vector<std::vector<uint32_t>>& rows) {
  RgbImage image(int(rows[0].size()), int(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) image.set(int(x), int(y), rows[y][x]);
  return image;
}

// With a mask kind, the mask colour becomes transparent: 0 in types 0 and 2, 4 in type 4. Opaque
// black is stored as 8 in type 0, to keep it apart from transparent 0. The palette types collect
// colours in the order met, so for type 2 black, red and green fill entries 1 to 3 and blue finds
// no room.
TEST(SpriteBitmap, ConvertsByType) {
  const uint32_t T = gfx::kDefaultMaskColor, K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF,
                 W = 0xFFFFFF;
  const RgbImage image = imageOf({{T, K, R, G, B, W, R, T}});
  const struct {
    uint8_t type;
    int maskKind;
    std::string pixels;
    std::array<uint8_t, 4> palette;
  } cases[] = {
      {0, 2, "08AC9FA0", {0, 2, 5, 9}},
      {0, 0, "98AC9FA9", {0, 2, 5, 9}},    // no mask kind: the colour is just blue
      {2, 2, "01230020", {0, 8, 10, 12}},  // full after three colours: 0
      {4, 1, "40123314", {0, 10, 12, 9}},  // top-left transparent; full: 3
      {5, 2, "00123310", {0, 10, 12, 9}},  // type 5 keeps bits 0-1: 4 becomes 0
  };
  for (const auto& c : cases) {
    SpriteArrayElement s = sprite(8, 1, c.type);
    std::vector<uint8_t> pal;
    gfx::ConvertBitmapToSprite(s, image, false, T, false, c.maskKind, c.type, pal);
    EXPECT_EQ(rows(s)[0], c.pixels) << int(c.type);
    // Types 0 and 1 store colour numbers directly, so the palette column matters from type 2 on.
    if (c.type >= 2) {
      EXPECT_EQ(s.Palette, c.palette) << int(c.type);
    }
  }
  // Half width takes columns 0, 2, 4, 6.
  SpriteArrayElement half = sprite(4, 1, 0);
  std::vector<uint8_t> pal;
  // Those columns hold the mask colour, red, blue and red, hence 0, A, 9, A.
  gfx::ConvertBitmapToSprite(half, image, false, T, true, 2, 0, pal);
  EXPECT_EQ(rows(half)[0], "0A9A");
  // A fixed palette is kept; a fifth colour is entry 3 for type 5, 0 for type 3.
  for (uint8_t type : {uint8_t(5), uint8_t(3)}) {
    SpriteArrayElement s = sprite(4, 1, type);
    // Set again in each pass, because the same vector also goes to the conversions that choose
    // their own palette. Red, green and blue are entries 0, 1 and 2; the grey is the colour that
    // matches none.
    pal = {10, 12, 9, 15};
    gfx::ConvertBitmapToSprite(s, imageOf({{R, G, 0x939393, B}}), true, T, false, 0, type, pal);
    EXPECT_EQ(rows(s)[0], type == 5 ? "0132" : "0102");
    EXPECT_EQ(s.Palette, (std::array<uint8_t, 4>{10, 12, 9, 15}));
  }
  // A bitmap 7 wide into a type-4 sprite 8 wide: the last column stays blank,
  // that is transparent, not the opaque colour of palette entry 0.
  SpriteArrayElement wide = sprite(gfx::TVCSprite::RoundWidth(7, 4), 1, 4);
  gfx::ConvertBitmapToSprite(wide, imageOf({{R, R, R, R, R, R, R}}), false, T, false, 0, 4, pal);
  EXPECT_EQ(rows(wide)[0], "00000004");
  EXPECT_EQ(wide.Palette[0], 10);
}

// Type 0 takes any number of colours. For type 4 the mask colour comes free beside four colours,
// as transparency has its own value there. For types 2 and 5 it takes up room: three colours fit
// type 2 alone but not together with it.
TEST(SpriteBitmap, FitsType) {
  const uint32_t T = gfx::kDefaultMaskColor;
  const auto colours = [&](int n, bool transparent) {
    std::vector<uint32_t> row;
    const uint32_t all[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x939393, 0xFFFF00};
    for (int i = 0; i < n; ++i) row.push_back(all[i]);
    if (transparent) row.push_back(T);
    return imageOf({row});
  };
  EXPECT_TRUE(gfx::BitmapFitsType(colours(6, true), T, 0));
  EXPECT_TRUE(gfx::BitmapFitsType(colours(4, true), T, 4));
  EXPECT_FALSE(gfx::BitmapFitsType(colours(5, true), T, 4));
  EXPECT_FALSE(gfx::BitmapFitsType(colours(3, true), T, 2));
  EXPECT_TRUE(gfx::BitmapFitsType(colours(3, false), T, 2));
  EXPECT_TRUE(gfx::BitmapFitsType(colours(4, false), T, 3));
  EXPECT_FALSE(gfx::BitmapFitsType(colours(4, true), T, 5));
}

// Source pixels hold y * 100 + x, so a value tells where it was copied from. Cells are named by
// column, then row, and listed row by row, which puts column 1 of row 1 at index 4: its pixel (3,
// 1) comes from x = 4 + 3, y = 2 + 1, that is 307.
TEST(SpriteBitmap, MatrixCellsRowByRow) {
  RgbImage source(12, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) source.set(x, y, uint32_t(y * 100 + x));
  const auto cells = gfx::CutBitmapMatrix(source, "proba", 2, true, 2, 3, 2);
  std::vector<std::string> got;
  for (const auto& c : cells) got.push_back(c.Name);
  EXPECT_EQ(got, (std::vector<std::string>{"proba_0_0", "proba_1_0", "proba_2_0", "proba_0_1",
                                           "proba_1_1", "proba_2_1"}));
  // Column 1, row 1: source x from 4, y from 2; cells 4 wide with half width.
  EXPECT_EQ(cells[4].Image.Width, 4);
  EXPECT_EQ(cells[4].Image.at(0, 0), 204u);
  EXPECT_EQ(cells[4].Image.at(3, 1), 307u);
  // Beyond the source: black.
  const auto over = gfx::CutBitmapMatrix(source, "o", 5, false, 1, 3, 5);
  EXPECT_EQ(over[2].Image.at(1, 0), 11u);
  EXPECT_EQ(over[2].Image.at(2, 0), 0u);
  EXPECT_EQ(over[2].Image.at(0, 4), 0u);
}

// Type 4 keeps bits 0-1 and turns a value above 3 into 4 plus those bits: F becomes 7 and 8
// becomes 4. Type 5 has no transparent value and keeps just bits 0-1, so F becomes 3 and 8 becomes
// 0. Type 0 uses the full range and is left alone.
TEST(SpriteBitmap, NormalizeFourColourValues) {
  SpriteArrayElement four = sprite(4, 1, 4, {0x3F, 0x84});
  gfx::NormalizeSprite4Pixels(four);
  EXPECT_EQ(four.Pixels, (Bytes{0x37, 0x44}));
  SpriteArrayElement five = sprite(4, 1, 5, {0x3F, 0x84});
  gfx::NormalizeSprite4Pixels(five);
  EXPECT_EQ(five.Pixels, (Bytes{0x33, 0x00}));
  SpriteArrayElement sixteen = sprite(4, 1, 0, {0x3F, 0x84});
  gfx::NormalizeSprite4Pixels(sixteen);
  EXPECT_EQ(sixteen.Pixels, (Bytes{0x3F, 0x84}));
}

TEST(CollisionMask, CellsAndBits) {
  {
    SpriteArrayElement s = sprite(16, 8, 0);
    // Kind 1 halves both coordinates here: pixel (3, 5) is cell 1 of mask row 2, and cell 1 is bit
    // 6, 0x40.
    gfx::SetSpritePixel(s, 3, 5, 1);
    gfx::BuildCollisionMask(s, 1);
    EXPECT_EQ(gfx::CollisionMaskRowBytes(s), 1);
    EXPECT_EQ(gfx::CollisionMaskRows(s), 4);
    EXPECT_EQ(s.Mask, (Bytes{0, 0, 0x40, 0}));
  }
  {
    SpriteArrayElement s = sprite(32, 8, 4);
    // Kind 2 divides by 4: pixel (9, 6) is cell 2 of mask row 1, bit 5 or 0x20.
    gfx::SetSpritePixel(s, 9, 6, 1);
    gfx::BuildCollisionMask(s, 2);
    EXPECT_EQ(gfx::CollisionMaskRows(s), 2);
    EXPECT_EQ(s.Mask, (Bytes{0, 0x20}));
  }
  {  // 17 rows: 8 mask rows, the last pixel row counts for nothing.
    SpriteArrayElement s = sprite(2, 17, 0);
    gfx::SetSpritePixel(s, 0, 16, 1);
    gfx::BuildCollisionMask(s, 1);
    EXPECT_EQ(s.Mask, Bytes(8, 0));
  }
  {  // Transparent type-4 pixels, a blank sprite's among them, count for
     // nothing; a colour beside one does.
    SpriteArrayElement s = sprite(4, 2, 4, {0x44, 0x44, 0x44, 0x44});
    gfx::BuildCollisionMask(s, 1);
    EXPECT_EQ(s.Mask, (Bytes{0x00}));
    // The last pixel of the first row is now 7. Values from 4 up are transparent in type 4
    // whatever their low bits, so the mask stays empty until a real colour, 2, takes that place.
    s.Pixels = {0x44, 0x47, 0x44, 0x44};
    gfx::BuildCollisionMask(s, 1);
    EXPECT_EQ(s.Mask, (Bytes{0x00}));
    s.Pixels = {0x44, 0x42, 0x44, 0x44};
    gfx::BuildCollisionMask(s, 1);
    EXPECT_EQ(s.Mask, (Bytes{0x80}));
    gfx::RemoveCollisionMask(s);
    EXPECT_EQ(s.MaskKind, 0);
    EXPECT_TRUE(s.Mask.empty());
    EXPECT_EQ(gfx::CollisionMaskText(s), "");  // no division by a zero kind
  }
  // Bit 7 comes first, in the order of the pixels on screen.
  EXPECT_EQ(gfx::MaskByteText(0x81), "1......1");
  SpriteArrayElement s = sprite(32, 4, 0);
  gfx::SetSpritePixel(s, 0, 0, 1);
  gfx::SetSpritePixel(s, 31, 2, 1);
  gfx::BuildCollisionMask(s, 1);
  // 32 pixels make 16 cells a row. Pixel (31, 2) falls in the last cell of the second row, and the
  // line break stands between rows, not after the last.
  EXPECT_EQ(gfx::CollisionMaskText(s), "1...............\r\n...............1");
  RgbImage picture(32, 4, 0);
  // A set bit is painted over its whole 2 x 2 cell, so (1, 0) and (30, 3) are coloured although
  // the sprite has no pixel there, while (2, 0) belongs to the next, empty cell.
  gfx::DrawCollisionMask(picture, s, 0xFF00FF);
  EXPECT_EQ(picture.at(0, 1), 0xFF00FFu);
  EXPECT_EQ(picture.at(1, 0), 0xFF00FFu);
  EXPECT_EQ(picture.at(2, 0), 0u);
  EXPECT_EQ(picture.at(30, 3), 0xFF00FFu);
}

}  // namespace
