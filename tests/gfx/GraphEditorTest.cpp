// The graphics tab's frame under the offscreen platform: the clipboard table,
// loading, saving, undo and the size report through its button, and the
// sprite pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>

#include "base/Files.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/SpritePicture.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"

namespace {

TEST(GraphEditor, OpensLoadsUndoesAndReports) {
  tvc::test::app();
  tvc::test::TempDir dir;
  gfx::Worksheet source;
  source.AddSprite("egy", 4, 2, 0, 0);
  source.Sprite(0).Pixels = {0x11, 0x11, 0x11, 0x11};
  source.AddSprite("ketto", 4, 2, 1, 0);
  ASSERT_TRUE(source.SaveWorksheet(dir.file("a.zq80work")));
  ASSERT_TRUE(base::files::writeFile(dir.file("bad.zq80work"), std::string("TVCW00")));

  QApplication::clipboard()->setText("old");
  gfx::ui::TFrameGraphEditor frame;
  QStringList messages;
  frame.OnShowMessage = [&](const QString& m) { messages << m; };
  frame.InitEditor();
  EXPECT_EQ(QApplication::clipboard()->text(), "old");  // the user's clipboard stays
  EXPECT_FALSE(frame.Modified());

  for (int pass = 0; pass < 2; ++pass) {  // the same file opened twice
    ASSERT_TRUE(frame.LoadWorksheet(dir.file("a.zq80work")));
    EXPECT_FALSE(frame.Modified());
    EXPECT_EQ(frame.Sheet.Sprites.size(), 2u);
  }
  EXPECT_FALSE(frame.LoadWorksheet(dir.file("bad.zq80work")));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("bad.zq80work"));
  EXPECT_EQ(frame.Sheet.Sprites.size(), 2u);

  frame.Sheet.AddSprite("harom", 2, 2, 0, 0);
  frame.Sheet.PushUndoSnapshot();
  EXPECT_TRUE(frame.Modified());
  frame.Undo();
  EXPECT_EQ(frame.Sheet.Sprites.size(), 2u);
  frame.Redo();
  EXPECT_EQ(frame.Sheet.Sprites.size(), 3u);
  ASSERT_TRUE(frame.SaveWorksheet(dir.file("b.zq80work")));
  EXPECT_FALSE(frame.Modified());

  frame.Sheet.SelectedSprite = 0;
  messages.clear();
  frame.BtnSprCompressInfo->click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(
      QString::fromUtf8("A kijelölt sprite memória foglalása (tömörítés nélkül): 4\r\n")))
      << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QString::fromUtf8("A kijelölt sprite 1 különböző színt")));

  QComboBox box;
  frame.FillColorBox(&box);
  ASSERT_EQ(box.count(), 16);
  EXPECT_EQ(box.itemText(0), box.itemText(8));
  EXPECT_EQ(box.itemText(15), QString::fromUtf8("fehér"));
}

TEST(SpritePicture, ColoursAndTransparencyByType) {
  gfx::SpriteArrayElement s;
  s.Width = 4;
  s.Height = 1;
  s.Pixels = {0x0F, 0x57};
  s.Palette = {1, 10, 12, 15};
  s.Type = 0;
  QImage img = gfx::ui::RenderSprite(s);
  ASSERT_EQ(img.size(), QSize(4, 1));
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(img.pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(img.pixel(2, 0), 0xFF009393u);
  s.Type = 1;
  EXPECT_EQ(gfx::ui::RenderSprite(s).pixel(0, 0), 0xFF000000u);
  s.Type = 4;  // entries 0 and 3, a transparent 5, entry 2
  s.Pixels = {0x03, 0x52};
  img = gfx::ui::RenderSprite(s);
  EXPECT_EQ(img.pixel(0, 0), 0xFF000093u);
  EXPECT_EQ(img.pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qAlpha(img.pixel(2, 0)), 0);
  EXPECT_EQ(img.pixel(3, 0), 0xFF00FF00u);
  s.Pixels.clear();
  EXPECT_TRUE(gfx::ui::RenderSprite(s).isNull());
}

}  // namespace
