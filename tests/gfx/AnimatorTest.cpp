// The animator without widgets: phases and their commands with undo,
// dragging with the later phases following, control points, the cell
// editor's rules and playback counted in ticks.
#include <gtest/gtest.h>

#include "gfx/Animator.h"

namespace {

using gfx::Animator;
using gfx::Worksheet;

struct AnimFixture : ::testing::Test {
  Worksheet w;
  Animator a{w};
  void SetUp() override {
    w.InitEditor();
    const int s = w.AddSprite("man", 4, 2, 1, 0);
    w.Sprite(s).Pixels = {0x33, 0x33, 0x33, 0x33};
    w.SelectedSprite = s;
    a.AnimNew();
  }
  // n phases at x 10 i, y i; waits as given.
  void addPhases(std::vector<uint8_t> waits) {
    for (size_t i = 0; i < waits.size(); ++i)
      a.AddAnimRow(0, "man", waits[i], int16_t(i), int16_t(10 * i));
    w.PushUndoSnapshot();
  }
};

TEST_F(AnimFixture, NewAnimationAndTag) {
  const gfx::AnimHeadElement& h = w.Anim(0);
  EXPECT_EQ(h.Name, "Empty");
  EXPECT_EQ(h.VideoMode, 2);
  EXPECT_EQ(h.BackColor, 7);
  EXPECT_TRUE(h.Rows.empty());
  EXPECT_EQ(a.AnimViewBuffer.Width, 128);
  EXPECT_EQ(a.AnimViewBuffer.Height, 240);
  EXPECT_EQ(a.AnimViewBuffer.At(5, 5), 7);
  w.Anim(0).Flags = 0xE3;
  std::string tag = "5";
  ASSERT_TRUE(a.SetTag(tag));
  EXPECT_EQ(w.Anim(0).Flags, 0xE5);
  a.ShowAnim();
  EXPECT_EQ(w.Anim(0).Flags, 0xE5);
  tag = "x";
  EXPECT_FALSE(a.SetTag(tag));
  EXPECT_EQ(tag, "");
  tag = "99999999999";
  EXPECT_FALSE(a.SetTag(tag));
  EXPECT_EQ(w.Anim(0).Flags, 0xE5);
}

TEST_F(AnimFixture, PhasesCloneDeleteAndUndo) {
  ASSERT_TRUE(a.RowNew());
  ASSERT_TRUE(a.RowNew());
  EXPECT_EQ(w.SelectedAnimRow, 2);
  w.AnimRow(0, 0).X = 20;
  w.AnimRow(0, 0).CtrlX1 = 3;
  w.AnimRow(0, 0).CtrlY1 = 4;
  w.SelectedAnimRow = 1;
  ASSERT_TRUE(a.RowClone());
  ASSERT_EQ(w.Anim(0).Rows.size(), 3u);
  EXPECT_EQ(w.AnimRow(0, 1), w.AnimRow(0, 0));  // the copy follows its source
  EXPECT_EQ(w.SelectedAnimRow, 2);
  ASSERT_TRUE(a.AnimClone());
  EXPECT_EQ(w.Anims.size(), 2u);
  EXPECT_EQ(w.Anim(1).Name, "Empty");
  EXPECT_EQ(w.Anim(1).Rows, w.Anim(0).Rows);
  w.Undo();
  EXPECT_EQ(w.Anims.size(), 1u);
  w.SelectedAnim = 0;
  w.SelectedAnimRow = 3;
  ASSERT_TRUE(a.RowDelete());
  EXPECT_EQ(w.Anim(0).Rows.size(), 2u);
  EXPECT_EQ(w.SelectedAnimRow, 2);
  w.Undo();
  EXPECT_EQ(w.Anim(0).Rows.size(), 3u);
  a.RowMoved(1, 3);
  EXPECT_EQ(w.AnimRow(0, 2).X, 20);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlX1, 3);
  EXPECT_EQ(w.SelectedAnimRow, 3);
  ASSERT_TRUE(a.AnimDelete());
  EXPECT_EQ(w.SelectedAnim, -1);
  EXPECT_FALSE(a.RowNew());
}

TEST_F(AnimFixture, DraggingMovesTheLaterPhasesUnlessAltIsHeld) {
  addPhases({0, 0, 0, 0, 0});
  w.AnimRow(0, 3).CtrlX1 = 5;
  w.AnimRow(0, 3).CtrlY1 = 6;
  w.AnimRow(0, 4).CtrlX2 = 7;  // a point with one coordinate below 0 is not set
  a.SelectCell(2, 2);          // phase 2 at (10, 1)
  EXPECT_EQ(w.SelectionRect, (std::array<int, 4>{10, 1, 13, 2}));
  a.MouseDown(11, 1);
  a.MouseMove(false, 15, -2);
  a.MouseUp(false, false, false, 15, -2);
  EXPECT_EQ(w.AnimRow(0, 1).X, 14);
  EXPECT_EQ(w.AnimRow(0, 1).Y, -2);
  EXPECT_EQ(w.AnimRow(0, 0).X, 0);
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(w.AnimRow(0, i).X, 10 * i + 4);
    EXPECT_EQ(w.AnimRow(0, i).Y, i - 3);
  }
  EXPECT_EQ(w.AnimRow(0, 3).CtrlX1, 9);
  EXPECT_EQ(w.AnimRow(0, 3).CtrlY1, 3);
  EXPECT_EQ(w.AnimRow(0, 4).CtrlX2, 7);
  EXPECT_TRUE(w.Modified());
  w.Undo();
  EXPECT_EQ(w.AnimRow(0, 1).X, 10);
  EXPECT_EQ(w.AnimRow(0, 4).X, 40);

  a.SelectCell(2, 2);
  a.MouseDown(10, 1);
  a.MouseMove(true, 14, -2);
  a.MouseUp(false, false, true, 14, -2);
  EXPECT_EQ(w.AnimRow(0, 1).X, 14);
  EXPECT_EQ(w.AnimRow(0, 2).X, 20);
  // Ctrl at the release sets control point 1, with Shift point 2.
  a.SelectCell(2, 3);
  a.MouseDown(21, 2);
  a.MouseUp(true, false, false, 21, 2);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlX1, 20);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlY1, 2);
  EXPECT_TRUE(w.ShowCtrlPoints);
  EXPECT_EQ(a.AnimViewBuffer.At(20, 2), 16);  // the cross drawn over the phase
  a.MouseDown(21, 2);
  a.MouseUp(true, true, false, 23, 2);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlX2, 22);
  a.ClearCtrlPoint(9);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlX2, -1);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlY2, -1);
  EXPECT_EQ(w.AnimRow(0, 2).CtrlX1, 20);
}

TEST_F(AnimFixture, CellEditsSnapXAndClampTheWait) {
  addPhases({0, 0});
  a.SelectCell(2, 1);
  ASSERT_TRUE(a.CommitCellEdit("7"));
  EXPECT_EQ(w.AnimRow(0, 0).X, 6);
  EXPECT_EQ(w.AnimRow(0, 1).X, 16);  // the later phase follows
  a.VidModeIndex = 1;
  ASSERT_TRUE(a.CommitCellEdit("7"));
  EXPECT_EQ(w.AnimRow(0, 0).X, 4);
  w.AnimRow(0, 0).Control = 0xC0;
  a.SelectCell(5, 1);
  ASSERT_TRUE(a.CommitCellEdit("40"));
  EXPECT_EQ(w.AnimRow(0, 0).Control, 0xCF);
  std::string error;
  EXPECT_FALSE(a.CommitCellEdit("4x", &error));
  EXPECT_FALSE(error.empty());
  a.SelectCell(4, 1);
  ASSERT_TRUE(a.ToggleControlBit(4));
  EXPECT_EQ(w.AnimRow(0, 0).Control, 0x4F);
  ASSERT_TRUE(a.ToggleControlBit(6));
  EXPECT_EQ(w.AnimRow(0, 0).Control, 0x0F);
}

TEST_F(AnimFixture, PlaybackCountsTicks) {
  addPhases({2, 0, 5});
  a.PlayFromFirst = true;
  a.Play();
  ASSERT_TRUE(a.Playing);
  std::vector<int> shown;
  for (int i = 0; i < 8 && a.Playing; ++i) {
    shown.push_back(w.SelectedAnimRow);
    a.Tick();
  }
  // Phase 1 (wait 2) for 3 ticks, phase 2 for 1, the last phase for 1.
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 2, 3}));
  EXPECT_FALSE(a.Playing);

  // Without waits phase k shows after k - 1 ticks; a loop starts again.
  w.Anim(0).Rows.clear();
  addPhases({0, 0, 0, 0});
  w.Anim(0).Flags = 0x80;
  a.Play();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(w.SelectedAnimRow, k);
    EXPECT_EQ(a.AnimViewBuffer.At(10 * (k - 1), k - 1), 3);
    a.Tick();
  }
  EXPECT_EQ(w.SelectedAnimRow, 1);
  EXPECT_TRUE(a.Playing);
  a.Play();  // pressed again while playing: stops
  EXPECT_FALSE(a.Playing);
  a.Last();
  EXPECT_EQ(w.SelectedAnimRow, 4);
  a.Next();
  EXPECT_EQ(w.SelectedAnimRow, 4);
  a.Prev();
  EXPECT_EQ(w.SelectedAnimRow, 3);
  // An animation without phases stops at the first tick.
  w.Anim(0).Rows.clear();
  a.Play();
  a.Tick();
  a.Tick();
  EXPECT_FALSE(a.Playing);
}

TEST_F(AnimFixture, DeltaList) {
  a.AddAnimRow(0, "man", 0, 0, 10);
  a.AddAnimRow(0, "man", 0, 4, 7);
  a.AddAnimRow(0, "man", 0, 4, 7);
  EXPECT_EQ(a.DeltaListText(),
            "\t\t\tdb\t-1,4\t\t;0. fázis\n"
            "\t\t\tdb\t0,0\t\t;1. fázis\n");
}

TEST_F(AnimFixture, SceneBackgroundOfTheSameSize) {
  addPhases({0});
  gfx::ViewBuffer scene;
  scene.Resize(128, 240, 12);
  a.SceneBuffer = &scene;
  a.BackgroundFromScene = true;
  w.SelectedAnimRow = 1;
  a.RenderAnimView();
  EXPECT_EQ(a.AnimViewBuffer.At(100, 100), 12);
  EXPECT_EQ(a.AnimViewBuffer.At(0, 0), 3);
  scene.Resize(256, 240, 12);
  a.RenderAnimView();
  EXPECT_EQ(a.AnimViewBuffer.At(100, 100), 7);
  // A mirrored phase and a phase whose sprite is gone.
  w.AnimRow(0, 0).SpriteName = "nincs";
  a.SelectAnimRowRect();
  EXPECT_EQ(w.SelectionRect[2], -1);
}

}  // namespace
