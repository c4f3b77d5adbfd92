// Scenes without widgets: every row field drawn into an index buffer and
// compared with a picture written out by hand, the scene and row commands
// with their undo steps, and placement, dragging and tiling by mouse.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/Scene.h"
#include "gfx/SpriteEdit.h"

namespace {

using gfx::SceneEditor;
using gfx::SceneRowElement;
using gfx::Worksheet;
using Keys = SceneEditor::Keys;
using Button = SceneEditor::Button;

// One text line a buffer row, one hex digit a pixel.
std::vector<std::string> picture(const gfx::ViewBuffer& b) {
  std::vector<std::string> lines;
  for (int y = 0; y < b.Height; ++y) {
    std::string line;
    for (int x = 0; x < b.Width; ++x) line += "0123456789abcdefg"[b.At(x, y)];
    lines.push_back(line);
  }
  return lines;
}

// A 4 x 2 sprite: row 0 holds the values 1 2 0 3, row 1 holds 4 0 5 6.
int addTestSprite(Worksheet& w, const std::string& name, uint8_t type) {
  const int i = w.AddSprite(name, 4, 2, type, 0);
  w.Sprite(i).Pixels = {0x12, 0x03, 0x40, 0x56};
  return i;
}

TEST(SceneRows, CopiesFollowTheRepeatAndDeltaFields) {
  SceneRowElement r;
  r.X = 10;
  r.Y = 20;
  r.RepeatX = 3;
  r.DeltaXX = 16;
  r.RepeatY = 2;
  r.DeltaY = 8;
  using C = gfx::RowCopy;
  EXPECT_EQ(gfx::RowCopies(r),
            (std::vector<C>{{10, 20}, {26, 20}, {42, 20}, {10, 28}, {26, 28}, {42, 28}}));
  r.DeltaXY = 2;
  EXPECT_EQ(gfx::RowCopies(r),
            (std::vector<C>{{10, 20}, {26, 22}, {42, 24}, {10, 34}, {26, 36}, {42, 38}}));
  r.RepeatX = 2;
  r.DeltaXX = -8;
  r.DeltaXY = 4;
  r.DeltaY = 1;
  // The second line starts 8 + DeltaY below the first.
  EXPECT_EQ(gfx::RowCopies(r), (std::vector<C>{{10, 20}, {2, 24}, {10, 29}, {2, 33}}));
  r.RepeatX = 0;
  EXPECT_TRUE(gfx::RowCopies(r).empty());
  r.RepeatX = 1;
  r.RepeatY = 0;
  EXPECT_TRUE(gfx::RowCopies(r).empty());
  r.RepeatY = 1;
  r.Flags = 0x40;
  EXPECT_TRUE(gfx::RowCopies(r).empty());
  // 16-bit arithmetic wraps.
  r = SceneRowElement{};
  r.X = 32767;
  r.RepeatX = 2;
  r.DeltaXX = 1;
  EXPECT_EQ(gfx::RowCopies(r)[1].X, -32768);
}

TEST(SceneRows, AlignSceneXKeepsVideoBytes) {
  struct Case {
    int mode, x, want;
  } cases[] = {{2, 7, 6}, {1, 7, 4}, {0, 7, 4}, {2, -1, -2}, {1, -1, -4}, {2, 8, 8}, {1, 9, 8}};
  for (const Case& c : cases) EXPECT_EQ(gfx::AlignSceneX(c.mode, c.x), c.want) << c.mode << c.x;
}

struct RenderCase {
  const char* what;
  uint8_t type;
  int16_t x, y;
  uint8_t flags;
  uint8_t repeatX;
  int8_t deltaXX;
  uint8_t sceneFlags;
  std::vector<std::string> want;
  uint8_t wide;
};

TEST(SceneRender, EveryRowFieldDrawsAsTheTargetShowsIt) {
  const RenderCase cases[] = {
      {"type 0 leaves 0 clear", 0, 1, 0, 0, 1, 0, 0x80, {"71273777", "74756777", "77777777"}, 0},
      {"type 1 is opaque", 1, 0, 0, 0, 1, 0, 0x80, {"12037777", "40567777", "77777777"}, 0},
      {"overwrite draws 0", 0, 0, 0, 0, 1, 0, 0xC0, {"12037777", "40567777", "77777777"}, 0},
      {"mirror at even x", 0, 2, 0, 0x80, 1, 0, 0x80, {"77372177", "77657477", "77777777"}, 0},
      {"mirror at odd x keeps byte order",
       0,
       1,
       0,
       0x80,
       1,
       0,
       0x80,
       {"77312777", "75647777", "77777777"},
       0},
      {"hidden draws nothing", 1, 0, 0, 0x40, 1, 0, 0x80, {"77777777", "77777777", "77777777"}, 0},
      {"left edge and bottom clip",
       0,
       -1,
       2,
       0,
       1,
       0,
       0x80,
       {"77777777", "77777777", "27377777"},
       1},
      {"repeat along the line", 1, 0, 0, 0, 2, 4, 0x80, {"12031203", "40564056", "77777777"}, 0},
      {"repeat 0 yields no copy", 1, 0, 0, 0, 0, 4, 0x80, {"77777777", "77777777", "77777777"}, 0},
      {"four-colour sprite takes the scene palette",
       4,
       0,
       0,
       0,
       1,
       0,
       0x80,
       {"9a1b7777", "71777777", "77777777"},
       0},
      // Only bits 0-1 count: 4 is palette entry 0, transparent as 0 is.
      {"type 2 uses its own palette",
       2,
       0,
       0,
       0,
       1,
       0,
       0x80,
       {"25797777", "77257777", "77777777"},
       0},
      {"copy right of the scene", 1, 8, 0, 0, 1, 0, 0x80, {"77777777", "77777777", "77777777"}, 1},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Worksheet w;
    addTestSprite(w, "s", c.type);
    SceneEditor e(w);
    e.AddScene("t", 2, 7, 3, 8);
    w.Scene(0).Flags = c.sceneFlags;
    w.Scene(0).Palette = {1, 9, 10, 11};
    e.AddSceneRow(0, "s", c.flags, c.y, c.x);
    SceneRowElement& r = w.SceneRow(0, 0);
    r.RepeatX = c.repeatX;
    r.DeltaXX = c.deltaXX;
    r.WideCoords = 5;  // every rendering writes it
    e.RenderScene();
    EXPECT_EQ(picture(e.SceneViewBuffer), c.want);
    EXPECT_EQ(r.WideCoords, c.wide);
  }
}

// A new type-4 sprite is transparent where nothing was drawn; colour 0 drawn
// on it is opaque, and so the scene shows the same as the pixel editor.
TEST(SceneRender, ANewMaskedSpriteShowsOnlyWhatWasDrawnOnIt) {
  Worksheet w;
  w.AddSprite("m", 4, 2, 4, 0);
  gfx::SpriteArrayElement& s = w.Sprite(0);
  s.Palette = {12, 9, 10, 11};
  gfx::SetSpritePixel(s, 1, 0, 0);  // entry 0, colour 12
  gfx::SetSpritePixel(s, 2, 1, 2);
  gfx::SetSpritePixel(s, 2, 0, 8);  // a pen value above the entries: transparent
  SceneEditor e(w);
  e.AddScene("t", 2, 7, 3, 8);
  w.Scene(0).Palette = {12, 9, 10, 11};
  e.AddSceneRow(0, "m", 0, 0, 0);
  e.RenderScene();
  EXPECT_EQ(picture(e.SceneViewBuffer),
            (std::vector<std::string>{"7c777777", "77a77777", "77777777"}));
}

// A copy counts as clipped exactly when some of its pixels do not reach the
// picture: drawn into a picture with a wide margin every pixel lands, so the
// two counts differ just when the small picture lost some. The export's
// 16-bit coordinate flag is this answer, so the export and the view agree.
TEST(SceneRender, ClippedExactlyWhenPixelsAreLost) {
  auto painted = [](const gfx::ViewBuffer& b) {
    return std::count(b.Pixels.begin(), b.Pixels.end(), uint8_t(1));
  };
  constexpr int kW = 6, kH = 4, kMargin = 12;
  for (int width : {2, 3, 4, 6, 7}) {
    gfx::SpriteArrayElement s;
    s.Width = uint16_t(width);
    s.Height = 3;
    s.Type = 1;  // opaque
    s.Pixels.assign(size_t(width / 2) * 3, 0x11);
    for (bool mirrored : {false, true})
      for (int y = -4; y <= kH + 1; ++y)
        for (int x = -8; x <= kW + 1; ++x) {
          SCOPED_TRACE(testing::Message()
                       << "w " << width << " mirrored " << mirrored << " at " << x << "," << y);
          gfx::ViewBuffer small, wide;
          small.Resize(kW, kH, 0);
          wide.Resize(kW + 2 * kMargin, kH + 2 * kMargin, 0);
          auto draw = mirrored ? gfx::DrawSpriteToBufferMirrored : gfx::DrawSpriteToBuffer;
          const bool clipped = draw(s, x, y, nullptr, false, small);
          draw(s, x + kMargin, y + kMargin, nullptr, false, wide);
          EXPECT_EQ(clipped, painted(small) != painted(wide));
          EXPECT_EQ(gfx::SpriteCopyClipped(s, x, y, mirrored, kW, kH), clipped);
        }
  }
  // The export's flag comes out of the same test, rows without a sprite keep theirs.
  Worksheet w;
  addTestSprite(w, "s", 1);
  SceneEditor e(w);
  e.AddScene("t", 2, 7, 3, 8);
  e.AddSceneRow(0, "s", 0x80, 0, 5);  // mirrored, one column beyond the right edge
  e.AddSceneRow(0, "s", 0, 1, 4);     // inside
  e.AddSceneRow(0, "nincs", 0, -9, 0);
  w.SceneRow(0, 2).WideCoords = 1;
  gfx::UpdateWideCoords(w, 0);
  EXPECT_EQ(w.SceneRow(0, 0).WideCoords, 1);
  EXPECT_EQ(w.SceneRow(0, 1).WideCoords, 0);
  EXPECT_EQ(w.SceneRow(0, 2).WideCoords, 1);
}

TEST(SceneRender, MissingSpritesAndLaterRowsOnTop) {
  Worksheet w;
  addTestSprite(w, "a", 1);
  const int b = w.AddSprite("b", 2, 1, 1, 0);
  w.Sprite(b).Pixels = {0xEE};
  SceneEditor e(w);
  e.AddScene("t", 2, 7, 2, 6);
  e.AddSceneRow(0, "a", 0, 0, 0);
  e.AddSceneRow(0, "nincs", 0, 0, 0);
  e.AddSceneRow(0, "b", 0, 1, 1);
  w.SceneRow(0, 1).WideCoords = 1;
  e.RenderScene();
  EXPECT_EQ(picture(e.SceneViewBuffer), (std::vector<std::string>{"120377", "4ee677"}));
  EXPECT_EQ(w.SceneRow(0, 1).WideCoords, 1);  // a row without its sprite keeps the old value
  // Hit test: the column right of and the line below a copy count; the
  // missing sprite is never hit; grid rows are listed in reverse.
  EXPECT_EQ(e.HitTestSceneRows(3, 2), 3);
  EXPECT_EQ(e.HitList, (std::vector<int>{3, 1}));
  EXPECT_EQ(e.HitTestSceneRows(5, 0), -1);
}

// A worksheet with one sixteen-colour scene of 128 x 240 and two sprites.
struct SceneFixture : ::testing::Test {
  Worksheet w;
  SceneEditor e{w};
  void SetUp() override {
    w.InitEditor();
    const int a = w.AddSprite("wall", 16, 8, 1, 0);
    for (auto& p : w.Sprite(a).Pixels) p = 0x55;
    addTestSprite(w, "coin", 0);
    w.SelectedSprite = 0;
    e.SceneNew();
  }
};

TEST_F(SceneFixture, NewScenesAndTheirUndoSteps) {
  ASSERT_EQ(w.Scenes.size(), 1u);
  const gfx::SceneHeadElement& h = w.Scene(0);
  EXPECT_EQ(h.Name, "Empty");
  EXPECT_EQ(h.VideoMode, 2);
  EXPECT_EQ(h.Width, 128);
  EXPECT_EQ(h.Height, 240);
  EXPECT_EQ(h.BackColor, 0);
  EXPECT_EQ(h.Flags, 0x80);
  EXPECT_EQ(e.SceneViewBuffer.Width, 128);
  EXPECT_TRUE(w.Modified());

  w.PlacePos = {10, 20};
  ASSERT_TRUE(e.NewSceneRow());
  w.PlacePos = {0, 0};
  EXPECT_EQ(w.SelectedSceneRow, 1);
  EXPECT_EQ(w.SelectionRect, (std::array<int, 4>{10, 20, 25, 27}));
  w.Scene(0).Palette = {3, 3, 3, 3};
  ASSERT_TRUE(e.SceneClone());
  EXPECT_EQ(w.SelectedScene, 1);
  EXPECT_EQ(w.Scene(1).Rows, w.Scene(0).Rows);
  EXPECT_EQ(w.Scene(1).Palette, w.Scene(0).Palette);
  EXPECT_EQ(w.Scene(1).Flags, 0x80);
  w.Undo();
  EXPECT_EQ(w.Scenes.size(), 1u);
  EXPECT_EQ(w.Scene(0).Rows.size(), 1u);
  w.Undo();
  EXPECT_TRUE(w.Scene(0).Rows.empty());
  w.Redo();
  w.Redo();
  EXPECT_EQ(w.Scenes.size(), 2u);
}

TEST_F(SceneFixture, SceneFlagsTravelWithTheirScene) {
  e.SceneNew();
  e.SceneNew();
  w.Scene(0).Name = "A";
  w.Scene(1).Name = "B";
  w.Scene(1).Flags = 0x40;  // not exported, overwriting
  w.Scene(2).Name = "C";
  w.SelectedScene = 1;
  ASSERT_TRUE(e.SceneUp());
  EXPECT_EQ(w.Scene(0).Name, "B");
  EXPECT_EQ(w.Scene(0).Flags, 0x40);
  EXPECT_EQ(w.Scene(1).Flags, 0x80);
  EXPECT_EQ(w.SelectedScene, 0);
  EXPECT_FALSE(e.SceneUp());  // the first one cannot go up
  w.SelectedScene = 2;
  EXPECT_FALSE(e.SceneDown());
  w.SelectedScene = 1;  // A
  ASSERT_TRUE(e.SceneDelete());
  EXPECT_EQ(w.Scene(0).Flags, 0x40);
  EXPECT_EQ(w.Scene(1).Name, "C");
  EXPECT_EQ(w.Scene(1).Flags, 0x80);
  EXPECT_EQ(w.SelectedScene, 1);  // the one that followed
  ASSERT_TRUE(e.SceneDelete());   // the last: the previous becomes selected
  EXPECT_EQ(w.SelectedScene, 0);
  w.SelectedScene = -1;
  const size_t steps = w.UndoSnapshots.size();
  EXPECT_FALSE(e.SceneDelete());  // nothing selected: nothing happens
  EXPECT_EQ(w.Scenes.size(), 1u);
  EXPECT_EQ(w.UndoSnapshots.size(), steps);
  w.SelectedScene = 0;
  ASSERT_TRUE(e.SceneDelete());
  EXPECT_EQ(w.SelectedScene, -1);
}

TEST_F(SceneFixture, RowsBeyond255AreRefusedWhereTheyAreAdded) {
  std::vector<std::string> errors;
  e.OnError = [&](const std::string& m) { errors.push_back(m); };
  for (int i = 0; i < 255; ++i) ASSERT_EQ(e.AddSceneRow(0, "wall", 0, 0, 0), i);
  EXPECT_EQ(e.AddSceneRow(0, "wall", 0, 0, 0), -1);
  const size_t steps = w.UndoSnapshots.size();
  EXPECT_FALSE(e.NewSceneRow());
  w.SelectedSceneRow = 1;
  EXPECT_FALSE(e.CloneSceneRow());
  ASSERT_TRUE(e.CopySceneRow());
  EXPECT_FALSE(e.PasteSceneRow());
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(w.Scene(0).Rows.size(), 255u);
  EXPECT_EQ(w.UndoSnapshots.size(), steps);
}

TEST_F(SceneFixture, CloneCopyPasteReplaceAndDeleteRows) {
  ASSERT_TRUE(e.NewSceneRow());
  SceneRowElement& only = w.SceneRow(0, 0);
  only.RepeatX = 3;
  only.DeltaXY = -2;
  only.Tag = 9;
  only.ExtraCount = 2;
  only.Extra = {1, 2, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(e.CloneSceneRow());
  ASSERT_EQ(w.Scene(0).Rows.size(), 2u);
  EXPECT_EQ(w.SelectedSceneRow, 1);
  EXPECT_EQ(w.SceneRow(0, 1), w.SceneRow(0, 0));  // grid row 1 shows the copy

  // Copy grid row 2 (index 0), paste into another scene.
  w.SelectedSceneRow = 2;
  w.SceneRow(0, 0).X = 40;
  ASSERT_TRUE(e.CopySceneRow());
  w.SceneRow(0, 0).Y = 12;  // later edits show in the paste
  e.SceneNew();
  ASSERT_TRUE(e.PasteSceneRow());
  EXPECT_EQ(w.SceneRow(1, 0).X, 40);
  EXPECT_EQ(w.SceneRow(1, 0).Y, 12);
  EXPECT_EQ(w.SceneRow(1, 0).Tag, 9);
  ASSERT_TRUE(e.PasteSceneRow());
  EXPECT_EQ(w.Scene(1).Rows.size(), 2u);

  // Replace: asked once for each other row of the old sprite, in index order.
  w.SelectedScene = 0;
  e.AddSceneRow(0, "wall", 0, 0, 0);
  e.AddSceneRow(0, "coin", 0, 0, 0);
  w.SelectedSceneRow = 2;  // index 2, wall
  w.SelectedSprite = 1;    // coin
  std::vector<int> asked;
  e.OnAskReplace = [&](int g) {
    asked.push_back(g);
    return g == 4;  // yes only for index 0
  };
  ASSERT_TRUE(e.ReplaceSpriteSceneRow());
  EXPECT_EQ(asked, (std::vector<int>{4, 3}));
  EXPECT_EQ(w.SceneRow(0, 0).SpriteName, "coin");
  EXPECT_EQ(w.SceneRow(0, 1).SpriteName, "wall");
  EXPECT_EQ(w.SceneRow(0, 2).SpriteName, "coin");

  // Delete the source of the copied row: a paste takes the row now there.
  w.SelectedSceneRow = 4;  // index 0
  ASSERT_TRUE(e.DelSceneRow());
  EXPECT_EQ(w.SelectedSceneRow, -1);
  EXPECT_FALSE(e.DelSceneRow());
  w.SelectedScene = 1;
  ASSERT_TRUE(e.PasteSceneRow());
  EXPECT_EQ(w.Scene(1).Rows.back(), w.SceneRow(0, 0));
  w.Undo();
  EXPECT_EQ(w.Scene(1).Rows.size(), 2u);
}

TEST_F(SceneFixture, GridEditsFollowTheCellRules) {
  e.AddSceneRow(0, "wall", 0, 0, 0);
  e.AddSceneRow(0, "coin", 0, 0, 0);
  e.SelectCell(2, 1);
  EXPECT_TRUE(w.CellEditAllowsMinus);
  ASSERT_TRUE(e.CommitGridEdit("7"));
  EXPECT_EQ(w.SceneRow(0, 1).X, 6);
  ASSERT_TRUE(e.CommitGridEdit("-5"));
  EXPECT_EQ(w.SceneRow(0, 1).X, -6);
  std::string error;
  EXPECT_FALSE(e.CommitGridEdit("-", &error));
  EXPECT_FALSE(e.CommitGridEdit("1-2", &error));
  EXPECT_FALSE(e.CommitGridEdit("99999999999", &error));
  EXPECT_EQ(w.SceneRow(0, 1).X, -6);
  e.SelectCell(5, 1);
  EXPECT_FALSE(w.CellEditAllowsMinus);
  ASSERT_TRUE(e.CommitGridEdit(""));
  EXPECT_EQ(w.SceneRow(0, 1).RepeatX, 1);
  ASSERT_TRUE(e.CommitGridEdit("300"));
  EXPECT_EQ(w.SceneRow(0, 1).RepeatX, 44);
  e.SelectCell(6, 2);
  ASSERT_TRUE(e.CommitGridEdit("200"));
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, -56);
  ASSERT_TRUE(e.CommitGridEdit(""));
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, 0);
  e.SelectCell(11, 2);
  ASSERT_TRUE(e.CommitGridEdit("17"));
  EXPECT_EQ(w.SceneRow(0, 0).Tag, 17);
  e.VidModeIndex = 1;
  e.SelectCell(2, 2);
  ASSERT_TRUE(e.CommitGridEdit("7"));
  EXPECT_EQ(w.SceneRow(0, 0).X, 4);
  EXPECT_EQ(gfx::FilterDigits("1a2", false), "12");
  EXPECT_EQ(gfx::FilterDigits("-5", true), "-5");
  EXPECT_EQ(gfx::FilterDigits("-5", false), "5");
  EXPECT_EQ(e.SetSceneWidth("1a2"), "12");
  EXPECT_EQ(w.Scene(0).Width, 12);
  EXPECT_EQ(e.SceneViewBuffer.Width, 12);
  e.SetSceneHeight("");
  EXPECT_EQ(w.Scene(0).Height, 1);
  e.VidModeIndex = 2;
  EXPECT_EQ(e.CoordText(37, 12), "Koord: 37,12  -  (18,12)");
  e.VidModeIndex = 1;
  EXPECT_EQ(e.CoordText(37, 12), "Koord: 37,12  -  (37,12)");
}

TEST_F(SceneFixture, VisibilityMirrorAndRowMoves) {
  e.AddSceneRow(0, "wall", 0x80, 0, 0);  // A
  e.AddSceneRow(0, "coin", 0, 0, 0);     // B
  e.AddSceneRow(0, "wall", 0, 0, 0);     // C
  w.SceneRow(0, 0).Tag = 'A';
  w.SceneRow(0, 2).Tag = 'C';
  e.SelectCell(4, 1);
  ASSERT_TRUE(e.ToggleMirror());
  EXPECT_EQ(w.SceneRow(0, 2).Flags, 0x80);  // grid row 1 is C
  e.ToggleRowHidden(1);
  EXPECT_EQ(w.SceneRow(0, 2).Flags, 0xC0);
  e.ToggleRowHidden(1);
  EXPECT_EQ(w.SceneRow(0, 2).Flags, 0x80);
  e.SetVisibility(SceneEditor::Visibility::AllHidden);
  for (auto& r : w.Scene(0).Rows) EXPECT_TRUE(r.Flags & 0x40);
  e.SetVisibility(SceneEditor::Visibility::Invert);
  e.SetVisibility(SceneEditor::Visibility::AllVisible);
  EXPECT_EQ(w.SceneRow(0, 0).Flags, 0x80);  // mirror bits kept
  EXPECT_EQ(w.SceneRow(0, 1).Flags, 0x00);
  // Grid row 3 (A) dragged to grid row 1: A is drawn last, its hidden bit
  // toggled (the eye click of the release toggles it back).
  e.RowMoved(3, 1);
  EXPECT_EQ(w.SceneRow(0, 2).Tag, 'A');
  EXPECT_EQ(w.SceneRow(0, 1).Tag, 'C');
  EXPECT_EQ(w.SceneRow(0, 2).Flags, 0xC0);
  EXPECT_EQ(w.SelectedSceneRow, 1);
  e.ToggleRowHidden(1);
  EXPECT_EQ(w.SceneRow(0, 2).Flags, 0x80);
}

TEST_F(SceneFixture, VideoModeChoices) {
  std::vector<std::string> errors;
  e.OnError = [&](const std::string& m) { errors.push_back(m); };
  w.Sprite(0).Palette = {4, 1, 2, 3};
  e.SetVideoMode(1);
  EXPECT_EQ(w.Scene(0).Width, 256);
  EXPECT_EQ(w.Scene(0).BackColor, 4);
  EXPECT_EQ(w.Scene(0).Palette, (std::array<uint8_t, 4>{4, 1, 2, 3}));
  e.SetVideoMode(0);
  EXPECT_EQ(errors, std::vector<std::string>{SceneEditor::kModeRefused});
  EXPECT_EQ(w.Scene(0).VideoMode, 2);
  EXPECT_EQ(w.Scene(0).Width, 128);
  EXPECT_EQ(e.VidModeIndex, 2);
  e.SetBackColor(9);
  EXPECT_EQ(w.Scene(0).Palette[0], 9);
  EXPECT_EQ(e.SceneViewBuffer.At(0, 0), 9);
}

TEST_F(SceneFixture, PlaceAndDragOnTheAlignmentGridThenUndo) {
  e.ArrangeGrid = true;
  // A held with the left button: a wall at the snapped point, dragged at once.
  const size_t before = w.UndoSnapshots.size();
  e.MouseDown(Button::Left, Keys{.A = true}, 18, 10);
  ASSERT_EQ(w.Scene(0).Rows.size(), 1u);
  EXPECT_EQ(w.SceneRow(0, 0).X, 16);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 8);
  EXPECT_EQ(w.PlacePos, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(w.PressPoint, (std::array<int, 2>{18, 10}));
  e.MouseMove(Keys{}, 35, 21);  // by (17, 11)
  EXPECT_EQ(w.SceneRow(0, 0).X, 32);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 16);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 32);  // 33 aligned to 32, snapped to 32
  EXPECT_EQ(w.SceneRow(0, 0).Y, 16);  // 19 snapped to 16
  EXPECT_EQ(w.SelectionRect, (std::array<int, 4>{32, 16, 47, 23}));
  EXPECT_EQ(w.UndoSnapshots.size(), before + 2);
  // Dragging far left and down stays on the grid inside the scene.
  e.MouseDown(Button::Left, Keys{}, 33, 17);
  e.MouseMove(Keys{}, -200, 900);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 0);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 232);
  // Off the grid rows go where the pointer takes them, x aligned to bytes.
  e.ArrangeGrid = false;
  e.MouseDown(Button::Left, Keys{}, 1, 233);
  e.MouseMove(Keys{}, -10, 230);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, -12);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 229);
  e.RenderScene();
  EXPECT_EQ(w.SceneRow(0, 0).WideCoords, 1);
  w.Undo();
  EXPECT_EQ(w.SceneRow(0, 0).X, 0);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 232);
  w.Undo();
  w.Undo();
  EXPECT_EQ(w.SceneRow(0, 0).X, 16);
  w.Undo();
  EXPECT_TRUE(w.Scene(0).Rows.empty());
}

TEST_F(SceneFixture, AlignmentGridWithoutASizeStillKeepsRowsInTheScene) {
  e.ArrangeGrid = true;
  e.GridW = "";
  e.GridH = "0";
  ASSERT_TRUE(e.NewSceneRow());
  e.MouseDown(Button::Left, Keys{}, 1, 1);
  e.MouseMove(Keys{}, 500, 700);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 126);  // inside the 128 x 240 scene, on a byte
  EXPECT_EQ(w.SceneRow(0, 0).Y, 239);
  e.MouseDown(Button::Left, Keys{}, 127, 240);
  e.MouseMove(Keys{}, 13, 7);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 12);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 6);
}

TEST_F(SceneFixture, PressOutsideTheMarkerStartsNoDrag) {
  w.PlacePos = {0, 0};
  ASSERT_TRUE(e.NewSceneRow());
  const size_t steps = w.UndoSnapshots.size();
  e.MouseDown(Button::Left, Keys{}, 15, 3);  // the marker's last column does not count
  e.MouseMove(Keys{}, 40, 40);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 0);
  EXPECT_EQ(w.UndoSnapshots.size(), steps);
  // A hidden row does not move.
  e.MouseDown(Button::Left, Keys{}, 2, 2);
  w.SceneRow(0, 0).Flags = 0x40;
  e.MouseMove(Keys{}, 40, 40);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 0);
}

TEST_F(SceneFixture, CtrlDragTilesAndTheWheelSteps) {
  ASSERT_TRUE(e.NewSceneRow());
  w.SelectionRect = {-1, -1, -1, -1};
  w.SelectedSceneRow = -1;
  // A right press with Ctrl selects the wall and starts the drag on it.
  EXPECT_EQ(e.MouseDown(Button::Right, Keys{.Ctrl = true}, 16, 8), 1);
  EXPECT_EQ(w.SelectedSceneRow, 1);
  EXPECT_EQ(w.SelectedSprite, 0);
  e.MouseMove(Keys{.Ctrl = true}, 40, 17);
  const SceneRowElement& r = w.SceneRow(0, 0);
  EXPECT_EQ(r.RepeatX, 3);
  EXPECT_EQ(r.RepeatY, 3);
  EXPECT_EQ(r.DeltaXX, 16);
  EXPECT_EQ(r.DeltaY, 8);
  EXPECT_EQ(r.X, 0);
  e.MouseUp();
  EXPECT_EQ(e.SceneViewBuffer.At(47, 23), 5);
  w.Undo();
  EXPECT_EQ(w.SceneRow(0, 0).RepeatX, 1);

  w.SelectedSceneRow = 1;
  w.SceneRow(0, 0).DeltaXX = 126;
  EXPECT_TRUE(e.Wheel(Keys{.Ctrl = true}, 1));
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, 127);
  e.Wheel(Keys{.Ctrl = true}, 1);
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, 0);
  e.Wheel(Keys{.Ctrl = true}, -1);
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, 0);
  e.Wheel(Keys{.Shift = true}, 3);
  EXPECT_EQ(w.SceneRow(0, 0).DeltaY, 3);
  w.SelectedSceneRow = -1;
  EXPECT_FALSE(e.Wheel(Keys{.Ctrl = true}, 1));
}

TEST_F(SceneFixture, MoveWholeSceneDragsEveryRow) {
  ASSERT_TRUE(e.NewSceneRow());
  e.AddSceneRow(0, "coin", 0x40, 50, 50);
  w.SelectedSceneRow = 2;  // the wall
  e.UpdateSceneMarker();
  e.AllSceneMove = true;
  e.MouseDown(Button::Left, Keys{.A = true}, 2, 2);  // no placing while moving the scene
  EXPECT_EQ(w.Scene(0).Rows.size(), 2u);
  e.MouseMove(Keys{}, 10, 5);
  e.MouseUp();
  EXPECT_EQ(w.SceneRow(0, 0).X, 8);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 3);
  EXPECT_EQ(w.SceneRow(0, 1).X, 58);
  EXPECT_EQ(w.SceneRow(0, 1).Y, 53);
}

}  // namespace
