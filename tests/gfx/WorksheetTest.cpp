// The worksheet document: lookups, the colour table, the file in every
// version, damaged files, and the undo history.
#include <gtest/gtest.h>

#include <string>

#include "base/Files.h"
#include "gfx/Worksheet.h"
#include "tests/base/TempDir.h"

namespace {

using gfx::Bytes;
using gfx::Worksheet;

// A small worksheet touching every field.
void fill(Worksheet& w) {
  const int a = w.AddSprite("hero", 8, 4, 4, 0x81);
  w.Sprite(a).Pixels = {0x01, 0x23, 0x45, 0x67, 0x70, 0x61, 0x52, 0x43,
                        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  w.Sprite(a).Palette = {1, 2, 3, 4};
  w.Sprite(a).MaskKind = 1;
  w.Sprite(a).Mask = {0xAA, 0x55};
  w.Sprite(a).Comment = "f\xF5h\xF6s";  // CP1250 letters
  w.Sprite(a).BitmapPath = "C:\\kep\\hero.bmp";
  w.Sprite(a).FontChar = 3;
  const int b = w.AddSprite("wall", 4, 2, 0, 0x04);
  w.Sprite(b).Pixels = {0x9A, 0xBC, 0xDE, 0xF0};
  gfx::SceneHeadElement scene;
  scene.Name = "level 1";
  scene.VideoMode = 1;
  scene.BackColor = 5;
  scene.Width = 320;
  scene.Height = 240;
  scene.Palette = {0, 9, 10, 15};
  scene.Flags = 0xC0;
  gfx::SceneRowElement row;
  row.SpriteName = "wall";
  row.X = -16;
  row.Y = 200;
  row.Flags = 0x80;
  row.RepeatX = 10;
  row.RepeatY = 2;
  row.DeltaXX = 8;
  row.DeltaXY = -1;
  row.DeltaY = -8;
  row.ExtraCount = 3;
  row.Extra = {1, 2, 3, 0, 0, 0, 0, 0};
  row.Tag = 7;
  scene.Rows.push_back(row);
  row.SpriteName = "hero";
  row.ExtraCount = 0;
  row.Extra = {};
  scene.Rows.push_back(row);
  w.Scenes.push_back(scene);
  w.Scenes.push_back(gfx::SceneHeadElement{});
  gfx::AnimHeadElement anim;
  anim.Name = "walk";
  anim.Flags = 0x85;
  anim.Rows.push_back({"hero", 1, 2, 3, 4, 5, 6, 0x43});
  w.Anims.push_back(anim);
  anim.Name = "jump";
  anim.Rows.push_back({"wall", -1, -2, -3, -4, -5, -6, 0x80});
  w.Anims.push_back(anim);
}

TEST(Worksheet, LookupsAndTheColourTable) {
  Worksheet w;
  w.AddSprite("a", 2, 2, 0, 0);
  w.AddSprite("b", 2, 2, 0, 0);
  w.AddSprite("a", 2, 2, 0, 0);
  w.Sprite(1).FontChar = 5;
  EXPECT_EQ(w.FindSpriteByName("a"), 0);
  EXPECT_EQ(w.FindSpriteByName("A"), -1);
  EXPECT_EQ(w.FindSpriteByFontChar(5), 1);
  EXPECT_EQ(w.FindSpriteByFontChar(9), -1);
  EXPECT_THROW(w.Sprite(3), std::out_of_range);
  EXPECT_THROW(w.Sprite(-1), std::out_of_range);

  Worksheet d;
  fill(d);
  int scene = 99;
  EXPECT_EQ(d.FindSpriteInScenes("hero", scene), -1);  // no scene selected
  EXPECT_EQ(scene, -1);
  d.SelectedScene = 1;
  EXPECT_EQ(d.FindSpriteInScenes("hero", scene), 1);
  EXPECT_EQ(scene, 0);
  // "wall" first appears in the second animation, as its second row.
  EXPECT_EQ(d.FindSpriteInAnims("wall"), 1);
  EXPECT_EQ(d.FindSpriteInAnims("none"), -1);

  d.InitEditor();
  EXPECT_EQ(d.Palette[9], 0x0000FFu);
  EXPECT_EQ(d.Palette[6], 0x939300u);
  EXPECT_EQ(d.PaletteBGR[10], (std::array<uint8_t, 3>{0, 0, 0xFF}));
  EXPECT_STREQ(gfx::colorTable()[0].Name, gfx::colorTable()[8].Name);

  d.ClearSprites();
  d.ClearScenes();
  d.ClearAnims();
  EXPECT_TRUE(d.Sprites.empty() && d.Scenes.empty() && d.Anims.empty());
  d.ClearSprites();

  const std::string sine = Worksheet::HalfSineText();
  EXPECT_EQ(sine.rfind("0,2,4,6,7,9,", 0), 0u);
  EXPECT_EQ(sine.substr(sine.size() - 8), ",7,6,4,2");
  std::vector<int> values;
  for (size_t p = 0; p <= sine.size();) {
    const size_t q = std::min(sine.find(',', p), sine.size());
    values.push_back(std::stoi(sine.substr(p, q - p)));
    p = q + 1;
  }
  ASSERT_EQ(values.size(), 96u);
  EXPECT_EQ(values[16], 28);
  EXPECT_EQ(values[80], 29);
  EXPECT_EQ(values[48], 57);
}

TEST(Worksheet, MaskSizeNeverDividesByZero) {
  EXPECT_EQ(gfx::maskSize(16, 8, 0, 0), 0u);
  EXPECT_EQ(gfx::maskSize(16, 8, 0, 1), 1u * 4);
  EXPECT_EQ(gfx::maskSize(16, 8, 4, 2), 1u * 2);
  EXPECT_EQ(gfx::maskSize(16, 8, 0, 128), 0u);
  EXPECT_EQ(gfx::maskSize(16, 1024, 0, 255), 1u * 2);
}

TEST(WorksheetFile, SaveLoadSaveGivesTheSameBytes) {
  tvc::test::TempDir dir;
  Worksheet w;
  fill(w);
  const std::string path = dir.file("game.zq80work");
  ASSERT_TRUE(w.SaveWorksheet(path));
  const auto first = base::files::readFile(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), w.WorksheetSize());
  EXPECT_EQ(std::string(first->begin(), first->begin() + 8), "TVCW0012");

  Worksheet again;
  ASSERT_TRUE(again.LoadWorksheet(path));
  EXPECT_EQ(again.Sprites, w.Sprites);
  EXPECT_EQ(again.Scenes, w.Scenes);
  EXPECT_EQ(again.Anims, w.Anims);
  EXPECT_FALSE(again.Modified());
  EXPECT_EQ(again.SelectedSprite, 0);
  EXPECT_EQ(again.SelectedScene, 0);
  EXPECT_EQ(again.UndoSnapshots.size(), 1u);
  for (int pass = 0; pass < 2; ++pass) {  // saved twice over the same file
    ASSERT_TRUE(again.SaveWorksheet(path));
    EXPECT_EQ(base::files::readFile(path), first);
  }

  // Empty worksheet: header, marker, two empty sections.
  Worksheet empty;
  const Bytes bytes = empty.WriteWorksheet();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            std::string("TVCW0012#SprEnd#\0\0\0\0\0\0\0\0\0", 25));
}

// Writes a worksheet file of a given version from the format's layout.
struct FileBuilder {
  int v;
  Bytes out;
  void u8(int x) { out.push_back(static_cast<uint8_t>(x)); }
  void u16(int x) {
    u8(x & 0xFF);
    u8((x >> 8) & 0xFF);
  }
  void str(const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    u8(0);
  }
  Bytes build() {
    char head[9];
    std::snprintf(head, sizeof head, "TVCW%04d", v);
    out.assign(head, head + 8);
    // Sprite: 4 x 2, type 2, flags 1Dh.
    str("spr");
    if (v >= 2) str("path.bmp");
    if (v >= 3) {
      u16(4);
      u16(2);
    } else {
      u8(4);
      u8(2);
    }
    u8(2);
    u8(0x1D);
    if (v >= 12) u8(65);
    for (int c : {1, 3, 7, 15}) u8(c);
    for (int p : {0x01, 0x23, 0x32, 0x10}) u8(p);
    if (v >= 8) {
      u8(1);
      u8(0xF0);  // ((4/2)+7)/8 = 1 byte a row, 2/2 = 1 row
    }
    if (v >= 9) str("note");
    str("#SprEnd#");
    u16(1);
    if (v >= 2) str("scene");
    u8(1);
    u8(4);
    u16(256);
    u16(192);
    if (v < 5) {
      u16(0x1111);
      u16(0x2222);
    }
    for (int c : {0, 1, 2, 3}) u8(c);
    if (v >= 11) u8(0x40);
    u16(1);
    str("spr");
    u16(0);
    u16(10);
    u16(0xFFF6);
    for (int b : {0x80, 2, 3, 4, 0xFB, 6}) u8(b);
    if (v >= 4) u8(9);
    u8(2);
    u8(0xAB);
    u8(0xCD);
    if (v >= 6) {
      u16(1);
      str("anim");
      u8(2);
      u8(3);
      u8(0x81);
      u16(1);
      str("spr");
      u16(0);
      for (int x : {1, 2, 3, 4}) u16(x);
      if (v >= 7) {
        u16(5);
        u16(6);
      }
      u8(0x42);
    }
    return out;
  }
};

TEST(WorksheetFile, EveryVersionReadsWithItsDefaults) {
  // (A newer version than 12 is refused: see the damaged files.)
  for (int v = 1; v <= 12; ++v) {
    SCOPED_TRACE(v);
    const Bytes file = FileBuilder{v, {}}.build();
    Worksheet w;
    std::string error;
    ASSERT_TRUE(w.ReadWorksheet(file.data(), file.size(), &error)) << error;
    ASSERT_EQ(w.Sprites.size(), 1u);
    const gfx::SpriteArrayElement& s = w.Sprites[0];
    EXPECT_EQ(s.Name, "spr");
    EXPECT_EQ(s.BitmapPath, v >= 2 ? "path.bmp" : "");
    EXPECT_EQ(s.Width, 4);
    EXPECT_EQ(s.Height, 2);
    EXPECT_EQ(s.Flags, v < 9 ? 0x39 : 0x1D);
    EXPECT_EQ(s.FontChar, v >= 12 ? 65 : 0);
    EXPECT_EQ(s.Palette, (std::array<uint8_t, 4>{1, 3, 7, 15}));
    EXPECT_EQ(s.Pixels, (Bytes{0x01, 0x23, 0x32, 0x10}));
    EXPECT_EQ(s.MaskKind, v >= 8 ? 1 : 0);
    EXPECT_EQ(s.Mask, v >= 8 ? Bytes{0xF0} : Bytes{});
    EXPECT_EQ(s.Comment, v >= 9 ? "note" : "");
    ASSERT_EQ(w.Scenes.size(), 1u);
    const gfx::SceneHeadElement& h = w.Scenes[0];
    EXPECT_EQ(h.Name, v >= 2 ? "scene" : "");
    EXPECT_EQ(h.Width, 256);
    EXPECT_EQ(h.Height, 192);
    EXPECT_EQ(h.Palette, (std::array<uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(h.Flags, v >= 11 ? 0x40 : 0x80);
    ASSERT_EQ(h.Rows.size(), 1u);
    const gfx::SceneRowElement& r = h.Rows[0];
    EXPECT_EQ(r.Y, -10);
    EXPECT_EQ(r.DeltaXY, -5);
    EXPECT_EQ(r.Tag, v >= 4 ? 9 : 0);
    EXPECT_EQ(r.ExtraCount, 2);
    EXPECT_EQ(r.Extra, (std::array<uint8_t, 8>{0xAB, 0xCD, 0, 0, 0, 0, 0, 0}));
    if (v >= 6) {
      ASSERT_EQ(w.Anims.size(), 1u);
      ASSERT_EQ(w.Anims[0].Rows.size(), 1u);
      const gfx::AnimRowElement& a = w.Anims[0].Rows[0];
      EXPECT_EQ(a.CtrlY1, 4);
      EXPECT_EQ(a.CtrlX2, v >= 7 ? 5 : -1);
      EXPECT_EQ(a.CtrlY2, v >= 7 ? 6 : -1);
      EXPECT_EQ(a.Control, 0x42);
    } else {
      EXPECT_TRUE(w.Anims.empty());
    }
    // Written back it is a version 12 file that reads the same.
    const Bytes again = w.WriteWorksheet();
    Worksheet w2;
    ASSERT_TRUE(w2.ReadWorksheet(again.data(), again.size()));
    EXPECT_EQ(w2.Sprites, w.Sprites);
    EXPECT_EQ(w2.Scenes, w.Scenes);
    EXPECT_EQ(w2.Anims, w.Anims);
  }
}

TEST(WorksheetFile, DamagedFilesAreRefusedAndChangeNothing) {
  const Bytes good = FileBuilder{12, {}}.build();
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    for (uint8_t x : bytes) b.at(at++) = x;
    return b;
  };
  // Offsets in the version 12 fixture.
  const size_t sprite = 8, width = sprite + 4 + 9,
               sceneCount = 8 + 4 + 9 + 4 + 3 + 4 + 4 + 2 + 5 + 9;
  const size_t sceneWidth = sceneCount + 2 + 6 + 2, rowCount = sceneWidth + 4 + 4 + 1;
  const size_t rowIndex = rowCount + 2 + 4, extraCount = rowIndex + 2 + 4 + 6 + 1;
  ASSERT_EQ(good[extraCount], 2);
  struct Case {
    const char* what;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 7)},
      {"version not a number", patched(4, {'0', '0', '1', 'x'})},
      // A newer program's worksheet: its fields would be misread, and a save
      // would write it back as version 12 without them.
      {"version 13", patched(4, {'0', '0', '1', '3'})},
      {"version 99", patched(4, {'0', '0', '9', '9'})},
      {"huge sprite", patched(width, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"scene count too large", patched(sceneCount, {0xFF, 0xFF})},
      {"negative scene width", patched(sceneWidth, {0x00, 0x80})},
      {"negative scene height", patched(sceneWidth + 2, {0xFF, 0xFF})},
      {"row count too large", patched(rowCount, {0x00, 0x10})},
      {"row of a missing scene", patched(rowIndex, {0x01, 0x00})},
      {"extra count 9", patched(extraCount, {9})},
      {"no end marker", Bytes(good.begin(), good.begin() + static_cast<long>(sprite) + 30)},
  };
  for (size_t cut : {9u, 20u, 40u, 60u})
    cases.push_back({"cut short", Bytes(good.begin(), good.end() - static_cast<long>(cut))});
  Bytes missingAnim = good;
  missingAnim[missingAnim.size() - 1 - 1 - 12 - 2] = 1;  // the animation row's index
  cases.push_back({"row of a missing animation", missingAnim});

  tvc::test::TempDir dir;
  Worksheet w;
  fill(w);
  w.PushUndoSnapshot();
  const Bytes before = w.WriteWorksheet();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(w.ReadWorksheet(c.data.data(), c.data.size(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(w.WriteWorksheet(), before) << c.what;
    // Through the file too: the tab's worksheet, selection and history stay.
    ASSERT_TRUE(base::files::writeFile(dir.file("bad.zq80work"), c.data));
    w.SelectedSprite = 1;
    EXPECT_FALSE(w.LoadWorksheet(dir.file("bad.zq80work"), &error)) << c.what;
    EXPECT_NE(error.find("bad.zq80work"), std::string::npos);
    EXPECT_EQ(w.WriteWorksheet(), before) << c.what;
    EXPECT_EQ(w.SelectedSprite, 1);
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(w.UndoSnapshots.size(), 1u);
  }
  // The newer worksheet is told as such, with its version.
  const Bytes newer = patched(4, {'0', '0', '9', '9'});
  std::string why;
  EXPECT_FALSE(w.ReadWorksheet(newer.data(), newer.size(), &why));
  EXPECT_NE(why.find("újabb változatával készült (0099"), std::string::npos) << why;
  EXPECT_FALSE(w.LoadWorksheet(dir.file("missing.zq80work")));
  EXPECT_EQ(w.WriteWorksheet(), before);
  // A save that cannot be written keeps the modified mark.
  EXPECT_FALSE(w.SaveWorksheet(dir.file("no/such/folder/x.zq80work")));
  EXPECT_TRUE(w.Modified());
}

TEST(WorksheetUndo, KeepsTheLast100AndDropsTheRedoTail) {
  Worksheet w;
  for (int i = 0; i < 101; ++i) {
    w.AddSprite("s" + std::to_string(i), 2, 2, 0, 0);
    w.SelectedSprite = i;
    w.PushUndoSnapshot();
  }
  EXPECT_EQ(w.UndoSnapshots.size(), 100u);
  EXPECT_EQ(w.UndoIndex, 99);
  EXPECT_TRUE(w.Modified());
  for (int i = 0; i < 99; ++i) w.Undo();
  EXPECT_EQ(w.UndoIndex, 0);
  EXPECT_EQ(w.Sprites.size(), 2u);  // the oldest kept: after the second push
  EXPECT_EQ(w.SelectedSprite, 1);
  w.Undo();
  EXPECT_EQ(w.UndoIndex, 0);
  EXPECT_EQ(w.Sprites.size(), 2u);

  for (int i = 0; i < 99; ++i) w.Redo();
  EXPECT_EQ(w.Sprites.size(), 101u);
  w.Redo();
  EXPECT_EQ(w.UndoIndex, 99);
  w.Undo();
  w.Undo();
  w.AddSprite("new", 2, 2, 0, 0);
  w.PushUndoSnapshot();
  EXPECT_EQ(w.UndoSnapshots.size(), 99u);
  EXPECT_EQ(w.Sprites.size(), 100u);
  w.Redo();
  EXPECT_EQ(w.Sprites.size(), 100u);
  EXPECT_EQ(w.Sprites.back().Name, "new");
}

TEST(WorksheetUndo, ALoadStartsANewHistory) {
  tvc::test::TempDir dir;
  Worksheet other;
  fill(other);
  ASSERT_TRUE(other.SaveWorksheet(dir.file("other.zq80work")));

  Worksheet w;
  w.AddSprite("mine", 2, 2, 0, 0);
  w.SelectedSprite = 0;
  w.PushUndoSnapshot();
  w.AddSprite("mine2", 2, 2, 0, 0);
  w.PushUndoSnapshot();
  int replaced = 0;
  w.OnDocumentReplaced = [&] { ++replaced; };
  ASSERT_TRUE(w.LoadWorksheet(dir.file("other.zq80work")));
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(w.Sprites.size(), 2u);
  EXPECT_FALSE(w.Modified());
  EXPECT_EQ(w.UndoSnapshots.size(), 1u);
  // Neither undo nor redo reaches the document open before.
  w.Undo();
  w.Redo();
  EXPECT_EQ(replaced, 1);
  ASSERT_EQ(w.Sprites.size(), 2u);
  EXPECT_EQ(w.Sprites[0].Name, other.Sprites[0].Name);
  EXPECT_EQ(w.SelectedScene, 0);
}

TEST(WorksheetFile, AnotherMagicIsRefused) {
  tvc::test::TempDir dir;
  Worksheet good;
  fill(good);
  Bytes data = good.WriteWorksheet();
  std::copy_n("PK\3\4", 4, data.begin());
  ASSERT_TRUE(base::files::writeFile(dir.file("zip.zq80work"), data));
  Worksheet w;
  std::string error;
  EXPECT_FALSE(w.LoadWorksheet(dir.file("zip.zq80work"), &error));
  EXPECT_NE(error.find("Hibás munkalap"), std::string::npos) << error;
  EXPECT_NE(error.find("TVCW"), std::string::npos) << error;
  EXPECT_TRUE(w.Sprites.empty());
}

}  // namespace
