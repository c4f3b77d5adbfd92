// The sprite atlas and editor of the graphics frame under the offscreen
// platform: sprites made through "Sprite adatai", painted and filled with the
// mouse, undone and redone, renamed with their scene rows, saved as bitmaps
// and imported again, cut from a bitmap matrix, given a collision mask, and
// the worksheet saved and loaded again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "base/Files.h"
#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/SpriteBitmap.h"
#include "gfx/SpriteEdit.h"
#include "gfx/Tvcsprite.h"
#include "gfx/ui/FrmAddCollisionMask.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/FrmSprParam.h"
#include "gfx/ui/FrmSprParamImport.h"
#include "gfx/ui/PixelEditor.h"
#include "gfx/ui/SpriteAtlas.h"
#include "gfx/ui/SpritePanel.h"
#include "tests/base/EnterOnQuestions.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"
#include "tests/gfx/ScreenShot.h"
#include "tests/gfx/SpriteDecode.h"

namespace {

using gfx::ui::SpritePanel;
using gfx::ui::TFormSprParam;
using gfx::ui::TFormSprParamImport;
using gfx::ui::TFrameGraphEditor;

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, at, button, button);
  mouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// A frame whose dialogs are answered by the test: each modal dialog goes to
// `dialog`, which fills it and presses its buttons; messages are recorded.
struct Frame {
  TFrameGraphEditor frame;
  QStringList messages;
  std::function<void(QDialog*)> dialog;
  std::vector<bool> answers;  // Yes / No answers, in order
  QStringList openFiles;
  QString saveFile;
  QString inputAnswer;
  Frame() {
    frame.OnShowMessage = [this](const QString& m) { messages << m; };
    frame.OnExecDialog = [this](QDialog* d) {
      d->show();
      if (dialog) dialog(d);
      d->hide();
      return d->result();
    };
    frame.OnAskYesNo = [this](const QString& m) {
      messages << m;
      if (answers.empty()) return false;
      const bool a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    frame.OnOpenPictures = [this](const QString&, bool) { return openFiles; };
    frame.OnSavePicture = [this](const QString& start) {
      messages << "save " + start;
      return saveFile;
    };
    frame.OnInputQuery = [this](const QString&, const QString&, const QString& value) {
      return std::optional<QString>(inputAnswer.isEmpty() ? value : inputAnswer);
    };
    frame.resize(1000, 700);
    frame.InitEditor();
  }
  SpritePanel& p() { return *frame.Sprites; }
  gfx::Worksheet& w() { return frame.Sheet; }
  // The "Új sprite" dialog with these values.
  void newSprite(const QString& name, const QString& width, const QString& height, int type) {
    dialog = [=](QDialog* d) {
      auto* f = qobject_cast<TFormSprParam*>(d);
      ASSERT_NE(f, nullptr);
      f->TxtName->setText(name);
      f->TxtWidth->setText(width);
      f->TxtHeight->setText(height);
      f->CmbType->setCurrentIndex(type);
      f->BtnOk->click();
    };
    p().BtnSprEditNewSprite->click();
    dialog = nullptr;
  }
  // Left-button stroke on the pixel editor through the given widget points.
  void stroke(std::vector<QPoint> points, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* img = p().ImgSprEditor;
    mouse(img, QEvent::MouseButtonPress, points[0], button, button);
    for (size_t i = 1; i < points.size(); ++i)
      mouse(img, QEvent::MouseMove, points[i], Qt::NoButton, button);
    mouse(img, QEvent::MouseButtonRelease, points.back(), button, Qt::NoButton);
  }
};

// Picks a combo box item the way a user does from the keyboard.
void pickByKeys(QComboBox* box, int index) {
  QTest::keyClick(box, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(box->currentIndex(), index);
}

std::string rowText(const gfx::SpriteArrayElement& s, int y) {
  std::string line;
  for (int x = 0; x < s.Width; ++x) line += "0123456789ABCDEF"[gfx::GetSpritePixel(s, x, y)];
  return line;
}

TEST(SpriteEditor, CreatePaintFillShiftUndoRedo) {
  tvc::test::app();
  Frame f;
  SpritePanel& p = f.p();
  EXPECT_TRUE(p.PnlSpriteAtlasMap->LblSprAtlasMarker->isHidden());
  EXPECT_EQ(p.ImgSprEditor->image().size(), QSize(8, 16));  // the placeholder
  EXPECT_EQ(p.ImgSprEditor->image().pixel(3, 2), qRgb(0, 32, 96));

  f.newSprite("hero", "7", "4", 0);
  ASSERT_EQ(f.w().Sprites.size(), 1u);
  EXPECT_EQ(f.w().Sprite(0).Width, 8);  // 7 rounded up for a 16-colour sprite
  EXPECT_EQ(f.w().SelectedSprite, 0);
  EXPECT_TRUE(f.frame.Modified());
  EXPECT_FALSE(p.PnlSpriteAtlasMap->LblSprAtlasMarker->isHidden());
  EXPECT_EQ(p.PnlSpriteAtlasMap->LblSpriteIndex->text(), "0");
  EXPECT_EQ(p.LblSprEditSprMeret->text(), "8 x 4");
  // Zoom x 8: a 16-colour pixel is 16 x 8 screen pixels.
  EXPECT_EQ(p.ImgSprEditor->size(), QSize(128, 32));
  const int steps = f.w().UndoIndex;

  // A stroke with the left button (pen 10) over pixels (2,1) and (3,1); a
  // move left of the picture still paints column 0.
  f.stroke({{33, 9}, {49, 9}, {-5, 9}});
  EXPECT_EQ(rowText(f.w().Sprite(0), 1), "A0AA0000");
  EXPECT_EQ(f.w().UndoIndex, steps + 1);  // one stroke, one step
  // The right button paints with the background pen, picked from the strip.
  click(p.ImgSprEditPal16, {16 * 5 + 3, 4}, Qt::RightButton);
  EXPECT_EQ(p.PnlSprEditBackColor->Tag, 5);
  f.stroke({{1, 1}}, Qt::RightButton);
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "50000000");
  // Without a button the value under the mouse is shown.
  mouse(p.ImgSprEditor, QEvent::MouseMove, {40, 12}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(p.LblSprEditCoord->text(), "2,1");
  EXPECT_EQ(p.LblSprEditPick->text(), "10");

  // Fill the zeros around (7,3) with the foreground pen.
  p.BtnSprEditFill->click();
  click(p.ImgSprEditor, {7 * 16 + 2, 3 * 8 + 2});
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "5AAAAAAA");
  EXPECT_EQ(rowText(f.w().Sprite(0), 1), "AAAAAAAA");
  const int afterFill = f.w().UndoIndex;
  // A release outside the picture fills nothing but is still a step.
  click(p.ImgSprEditor, {-40, 3});
  EXPECT_EQ(f.w().UndoIndex, afterFill + 1);
  p.BtnSprEditPen->click();

  p.BtnSprImageRight->click();
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "05AAAAAA");
  p.BtnSprImageMirrorX->click();
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "AAAAAA50");

  f.frame.Undo();
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "05AAAAAA");
  f.frame.Undo();
  f.frame.Undo();
  f.frame.Undo();
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "50000000");
  EXPECT_EQ(rowText(f.w().Sprite(0), 1), "A0AA0000");
  // The editor shows the document after an undo (mask view on: 0 in the mask colour).
  EXPECT_EQ(p.ImgSprEditor->image().pixel(1, 0), 0xFF000000u | gfx::kDefaultMaskColor);
  EXPECT_EQ(p.ImgSprEditor->image().pixel(0, 1), 0xFFFF0000u);
  f.frame.Redo();
  EXPECT_EQ(rowText(f.w().Sprite(0), 0), "5AAAAAAA");
}

TEST(SpriteEditor, ImageToolsCodeDecodeBitmapAndZoom) {
  tvc::test::app();
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("t", "10", "2", 0);
  gfx::SpriteArrayElement& s = f.w().Sprite(0);
  s.Pixels = {0x9A, 0x00, 0x00, 0x00, 0x01, 0xA9, 0x80, 0x00, 0x00, 0x0F};
  const gfx::Bytes original = s.Pixels;

  // "Decode" without a "Code" before would lose the pixels: it does nothing.
  p.BtnDecode8->click();
  EXPECT_EQ(s.Pixels, original);
  p.BtnCode8->click();
  for (uint8_t b : s.Pixels) EXPECT_EQ(b & 0x88, 0) << int(b);
  EXPECT_NE(s.Pixels, original);
  p.BtnDecode8->click();
  EXPECT_EQ(s.Pixels, original);

  // The one-bit bitmap: 2 bytes a row for 10 pixels; black and the mask colour are clear.
  p.ShowSelectedSprite(-1);
  p.GenBitMap->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "\t\t\t\tdb\t192,64,192,64");

  // Zoom: x 2 shows the 16-colour sprite 40 x 4; a typed zoom that names no
  // item keeps the last one.
  p.CmbSprEditZoom->setCurrentIndex(1);
  EXPECT_EQ(p.ImgSprEditor->size(), QSize(40, 4));
  p.CmbSprEditZoom->setCurrentIndex(-1);
  EXPECT_EQ(p.ZoomFactor(), 2);
  EXPECT_EQ(p.ImgSprEditor->size(), QSize(40, 4));

  // An atlas strip too low for a picture still lays out.
  p.PnlSpriteAtlasMap->setFixedHeight(10);
  p.LayoutAtlas();
  EXPECT_EQ(p.PnlSpriteAtlasMap->AtlasImageRect(0).height(), 1);
  // A sprite without rows gets a narrow slot of its own.
  f.newSprite("flat", "10", "1", 0);
  f.w().Sprite(1).Height = 0;
  f.w().Sprite(1).Pixels.clear();
  p.RefreshAll();
  EXPECT_EQ(p.PnlSpriteAtlasMap->AtlasImageRect(1).width(), 4);
}

TEST(SpriteEditor, AtlasStripSelectionAndListButtons) {
  tvc::test::app();
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("alma", "10", "20", 0);
  f.newSprite("barack", "12", "20", 4);
  f.newSprite("citrom", "300", "10", 1);
  EXPECT_EQ(f.w().SelectedSprite, 2);
  gfx::ui::SpriteAtlasView* atlas = p.PnlSpriteAtlasMap;
  // Pictures side by side, 3 pixels apart, at the target's aspect.
  const QRect a = atlas->AtlasImageRect(0), b = atlas->AtlasImageRect(1);
  EXPECT_EQ(a.left(), 3);
  EXPECT_EQ(b.left(), a.right() + 1 + 3);
  EXPECT_EQ(a.height(), 75);
  EXPECT_EQ(a.width(), 75);  // 10 double-wide pixels by 20 rows
  EXPECT_EQ(b.width(), 45);  // 12 single pixels by 20 rows
  EXPECT_GE(atlas->minimumWidth(), atlas->AtlasImageRect(2).right() + 1 + 3);

  const int steps = f.w().UndoIndex;
  click(atlas, b.center());
  EXPECT_EQ(f.w().SelectedSprite, 1);
  EXPECT_EQ(p.PnlSpriteAtlasMap->LblSpriteIndex->text(), "1");
  EXPECT_EQ(p.LblSprEditSprName->text(), "barack");
  EXPECT_TRUE(p.ChkSprEditMask->isChecked());
  EXPECT_FALSE(p.ChkSprEditMask->isEnabled());  // type 4
  EXPECT_FALSE(p.PnlSprEditPal4->isHidden());
  EXPECT_EQ(f.w().UndoIndex, steps + 1);
  click(atlas, b.center());  // the same picture again: still a step
  EXPECT_EQ(f.w().UndoIndex, steps + 2);

  // Dropping colour 9 on entry 2 of the type-4 sprite.
  click(p.ImgSprEditPal16, {16 * 9 + 1, 2});
  p.DropOnPalette4(2);
  EXPECT_EQ(f.w().Sprite(1).Palette[2], 9);
  EXPECT_EQ(p.ImgSprEditPal4->image().pixel(0, 2), 0xFF0000FFu);
  EXPECT_EQ(p.ReadPalette4()[2], 9);

  f.frame.SelectSpriteRelative(-1);
  EXPECT_EQ(f.w().SelectedSprite, 0);
  f.frame.SelectSpriteRelative(-1);
  EXPECT_EQ(f.w().SelectedSprite, 0);
  p.BtnSprEditMoveRight->click();
  EXPECT_EQ(f.w().Sprite(1).Name, "alma");
  EXPECT_EQ(f.w().SelectedSprite, 1);

  f.inputAnswer = "alma2";
  p.BtnSprEditCloneSprite->click();
  EXPECT_EQ(f.w().Sprite(2).Name, "alma2");
  EXPECT_EQ(f.w().SelectedSprite, 2);
  f.inputAnswer = "citrom";
  p.BtnSprEditCloneSprite->click();
  EXPECT_EQ(f.messages.back(), QString::fromUtf8("Ilyen névvel már létezik sprite!"));
  EXPECT_EQ(f.w().Sprites.size(), 4u);
  // A name the assembler would not read as one name is no clone's name.
  for (const char* name : {"alma-2", "1alma", "hl"}) {
    f.inputAnswer = name;
    p.BtnSprEditCloneSprite->click();
    EXPECT_TRUE(f.messages.back().contains(QString::fromUtf8("angol betűt, számjegyet")))
        << name << ": " << f.messages.back().toStdString();
    EXPECT_EQ(f.w().Sprites.size(), 4u);
  }

  p.BtnSprEditDelSprite->click();
  EXPECT_EQ(f.w().Sprites.size(), 3u);
  EXPECT_EQ(f.w().SelectedSprite, 2);
  EXPECT_EQ(p.LblSprEditSprName->text(), "citrom");
  EXPECT_EQ(p.LblSprEditSprMeret->text(), "300 x 10");
  for (int i = 0; i < 3; ++i) p.BtnSprEditDelSprite->click();
  EXPECT_EQ(f.w().SelectedSprite, -1);
  EXPECT_TRUE(f.w().Sprites.empty());
  EXPECT_TRUE(p.PnlSpriteAtlasMap->LblSprAtlasMarker->isHidden());
  EXPECT_EQ(p.ImgSprEditor->image().size(), QSize(8, 16));
}

// Deleting a sprite that scenes use asks first; Enter on that question, in a
// real message box, keeps the sprite and the scene rows.
TEST(SpriteEditor, EnterOnTheDeleteQuestionKeepsASpriteInUse) {
  tvc::test::app();
  Frame f;
  f.frame.OnAskYesNo = nullptr;
  f.newSprite("alma", "10", "20", 0);
  f.newSprite("barack", "10", "20", 0);
  gfx::SceneHeadElement scene;
  gfx::SceneRowElement row;
  row.SpriteName = "barack";
  scene.Rows.push_back(row);
  f.w().Scenes = {scene};
  f.w().SelectedScene = 0;
  f.w().SelectedSprite = 1;
  f.w().PushUndoSnapshot();
  tvc::test::EnterOnQuestions enter;
  f.p().BtnSprEditDelSprite->click();
  ASSERT_EQ(enter.asked.size(), 1);
  EXPECT_TRUE(enter.asked[0].contains("Biztos törlöd?")) << enter.asked[0].toStdString();
  ASSERT_EQ(f.w().Sprites.size(), 2u);
  EXPECT_EQ(f.w().Sprite(1).Name, "barack");
  ASSERT_EQ(f.w().Scenes[0].Rows.size(), 1u);
  EXPECT_EQ(f.w().Scenes[0].Rows[0].SpriteName, "barack");
}

TEST(SpriteEditor, ParameterDialogValidatesAndRenamesSceneRows) {
  tvc::test::app();
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("alma", "10", "20", 0);
  f.newSprite("barack", "10", "20", 0);
  gfx::SceneHeadElement scene;
  for (const char* n : {"barack", "alma", "barack"}) {
    gfx::SceneRowElement row;
    row.SpriteName = n;
    scene.Rows.push_back(row);
  }
  f.w().Scenes = {scene};
  f.w().SelectedScene = 0;
  gfx::AnimHeadElement anim;
  anim.Rows.resize(1);
  anim.Rows[0].SpriteName = "barack";
  f.w().Anims = {anim};
  f.w().PushUndoSnapshot();
  int rowsChanged = 0;
  p.OnSceneRowsChanged = [&] { ++rowsChanged; };

  QStringList refusals;
  f.dialog = [&](QDialog* d) {
    auto* form = qobject_cast<TFormSprParam*>(d);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TxtName->text(), "barack");
    const auto tryName = [&](const QString& name) {
      const int before = int(f.messages.size());
      form->TxtName->setText(name);
      form->BtnOk->click();
      refusals << (f.messages.size() > before ? f.messages.back() : QString());
    };
    tryName("");
    tryName("my hero");
    tryName(QString::fromUtf8("ÁRVÍZ"));
    tryName("a\tb");
    tryName("alma");
    tryName("#SprEnd#");
    for (const char* name : {"ball-2", "x+y", "a.b", "1ball", "hl", "nop"}) tryName(name);
    // Its own name is fine, but not compression 3 on type 2.
    form->CmbType->setCurrentIndex(2);
    form->CmbComressType->setCurrentIndex(3);
    tryName("barack");
    form->CmbType->setCurrentIndex(0);
    form->CmbComressType->setCurrentIndex(0);
    form->TxtWidth->setText("12a");
    EXPECT_EQ(form->TxtWidth->text(), "12");
    form->TxtHeight->setText("");
    EXPECT_EQ(form->TxtHeight->text(), "1");
    form->TxtHeight->setText("20");
    form->CmbFntChar->setEditText("s");
    tryName("hero");
  };
  p.BtnSprEditSetParam->click();
  ASSERT_EQ(refusals.size(), 14);
  EXPECT_EQ(refusals[0], "A sprite neve nincs megadva!");
  EXPECT_EQ(refusals[1], QString::fromUtf8("A sprite nevében nem szerepelhet szóköz!"));
  EXPECT_EQ(refusals[2], QString::fromUtf8("A sprite nevében nem szerepelhet ékezetes betű!"));
  EXPECT_EQ(refusals[3], QString::fromUtf8("A sprite nevében nem szerepelhet szóköz!"));
  EXPECT_EQ(refusals[4], QString::fromUtf8("Ilyen néven már van sprite rögzítve!"));
  EXPECT_TRUE(refusals[5].contains("#SprEnd#"));
  for (int i = 6; i < 12; ++i)
    EXPECT_EQ(refusals[i], QString::fromUtf8(gfx::kSpriteNameCharsMessage)) << i;
  EXPECT_EQ(refusals[12],
            QString::fromUtf8("Csak 16 színű sprite-hoz állítható be ez a tömörítés!"));
  EXPECT_EQ(refusals[13], QString());

  const gfx::SpriteArrayElement& s = f.w().Sprite(1);
  EXPECT_EQ(s.Name, "hero");
  EXPECT_EQ(s.Width, 12);
  EXPECT_EQ(gfx::FontCharNames()[s.FontChar], "s");
  EXPECT_EQ(f.w().Scenes[0].Rows[0].SpriteName, "hero");
  EXPECT_EQ(f.w().Scenes[0].Rows[1].SpriteName, "alma");
  EXPECT_EQ(f.w().Scenes[0].Rows[2].SpriteName, "hero");
  EXPECT_EQ(f.w().Anims[0].Rows[0].SpriteName, "hero");
  EXPECT_EQ(p.LblSprEditSprName->text(), "hero");
  EXPECT_EQ(rowsChanged, 1);
  f.frame.Undo();
  EXPECT_EQ(f.w().Sprite(1).Name, "barack");
  EXPECT_EQ(f.w().Scenes[0].Rows[0].SpriteName, "barack");
  EXPECT_EQ(p.LblSprEditSprName->text(), "barack");

  // Deleting a sprite that scenes use asks; No keeps everything.
  f.answers = {false};
  p.BtnSprEditDelSprite->click();
  EXPECT_EQ(f.w().Sprites.size(), 2u);
  f.w().Anims.clear();
  f.answers = {true};
  p.BtnSprEditDelSprite->click();
  EXPECT_EQ(f.w().Sprites.size(), 1u);
  ASSERT_EQ(f.w().Scenes[0].Rows.size(), 1u);
  EXPECT_EQ(f.w().Scenes[0].Rows[0].SpriteName, "alma");
  EXPECT_EQ(rowsChanged, 2);
}

// A name whose export would define a label a second time (the export's own
// labels, another sprite's data label or index symbol) is refused by the new
// sprite dialog, the parameter dialog and the bitmap import, naming the label.
TEST(SpriteEditor, NamesTheExportWouldDefineTwiceAreRefusedByEveryDialog) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("x", "4", "2", 0);
  ASSERT_EQ(f.w().Sprites.size(), 1u);
  const std::pair<const char*, const char*> clashes[] = {
      {"SPR_IND_X", "(SPR_IND_X)"},
      {"X", "(SPR_IND_X)"},
      {"SpriteCount", "(SpriteCount)"},
      {"GraphicsBaseAddr", "(qGraphicsBaseAddr)"},
      {"main", "(qmain)"},  // the C compiler's label of the main function
      {"main_data_area", "(qmain_data_area)"},
  };
  for (const auto& [name, label] : clashes) {
    SCOPED_TRACE(name);
    f.messages.clear();
    f.newSprite(name, "4", "2", 0);
    EXPECT_EQ(f.w().Sprites.size(), 1u);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].contains(label)) << f.messages[0].toStdString();
  }
  f.newSprite("y", "4", "2", 0);
  ASSERT_EQ(f.w().Sprites.size(), 2u);
  // Renaming y: refused as another sprite's index symbol, taken as its own name.
  QStringList refusals;
  f.dialog = [&](QDialog* d) {
    auto* form = qobject_cast<TFormSprParam*>(d);
    ASSERT_NE(form, nullptr);
    for (const char* name : {"SPR_IND_X", "AnimCount", "y"}) {
      const qsizetype before = f.messages.size();
      form->TxtName->setText(name);
      form->BtnOk->click();
      refusals << (f.messages.size() > before ? f.messages.back() : QString());
    }
  };
  p.BtnSprEditSetParam->click();
  ASSERT_EQ(refusals.size(), 3);
  EXPECT_TRUE(refusals[0].contains("(SPR_IND_X)")) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[1].contains("(AnimCount)")) << refusals[1].toStdString();
  EXPECT_EQ(refusals[2], QString());
  // Pictures named like an export label, or like the index symbol of one
  // imported in the same run: those are left out, the others imported.
  QImage picture(4, 2, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  f.openFiles.clear();
  for (const char* name : {"SceneCount", "a_1", "SPR_IND_A_1", "z"}) {
    const QString file = QString::fromStdString(dir.file(std::string(name) + ".bmp"));
    ASSERT_TRUE(picture.save(file, "BMP"));
    f.openFiles << file;
  }
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParamImport*>(d);
    ASSERT_NE(form, nullptr);
    form->BtnOk->click();
  };
  f.messages.clear();
  p.BtnSprEditNewSpriteBmp->click();
  ASSERT_EQ(f.w().Sprites.size(), 4u);
  EXPECT_EQ(f.w().Sprite(2).Name, "a_1");
  EXPECT_EQ(f.w().Sprite(3).Name, "z");
  ASSERT_EQ(f.messages.size(), 2) << f.messages.join('\n').toStdString();
  EXPECT_TRUE(f.messages[0].contains("(SceneCount)")) << f.messages[0].toStdString();
  EXPECT_TRUE(f.messages[1].contains("(SPR_IND_A_1)")) << f.messages[1].toStdString();
}

// A picture the export could not carry as a sprite (a row over 255 bytes, a
// width whose byte would reach bit 7 where that bit says "colour bytes
// follow", more than 255 rows, or the RLE of a palette sprite) is refused when
// it is imported, naming the file.
TEST(SpriteEditor, PicturesTooLargeForASpriteAreRefusedAtImport) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  const struct {
    const char* file;
    int width, height;  // of the picture: two picture pixels a sprite pixel
    int type, compression;
    const char* why;  // nullptr: taken
  } cases[] = {
      {"wide.bmp", 1040, 2, 0, 0, "szélessége 520 pont, de ebben a tipusban legfeljebb 510 pont"},
      {"tall.bmp", 4, 256, 0, 0, "legfeljebb 255 sor magas"},
      {"big.bmp", 1200, 900, 0, 0, "legfeljebb 255 sor magas"},
      {"widest.bmp", 1020, 255, 0, 0, nullptr},
      {"pal320.bmp", 640, 2, 3, 0, "legfeljebb 252 pont széles"},
      {"pal256.bmp", 512, 2, 2, 4, "legfeljebb 252 pont széles"},
      {"pal252.bmp", 504, 2, 3, 0, nullptr},
      {"pal254.bmp", 508, 2, 2, 0, "254 pont, ami 256 pontra kerekedik, de"},
      {"pal249.bmp", 498, 2, 3, 0, nullptr},
      {"rows256.bmp", 512, 2, 1, 3, "legfeljebb 254 pont széles"},
      {"rows254.bmp", 508, 2, 1, 3, nullptr},
      {"palrle.bmp", 16, 2, 2, 1, "RLE"},
      {"mask1020.bmp", 2040, 2, 4, 1, nullptr},
      {"mask1021.bmp", 2042, 2, 4, 1, "1021 pont, ami 1024 pontra kerekedik"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QImage picture(c.width, c.height, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(c.file)), "BMP"));
    f.openFiles = {QString::fromStdString(dir.file(c.file))};
    f.dialog = [&c](QDialog* d) {
      auto* form = qobject_cast<TFormSprParamImport*>(d);
      ASSERT_NE(form, nullptr);
      form->CmbType->setCurrentIndex(c.type);
      form->CmbTypeChange();
      form->CmbComressType->setCurrentIndex(c.compression);
      form->ChkHalfWidth->setChecked(true);  // two picture pixels a sprite pixel
      form->BtnOk->click();
    };
    const size_t before = f.w().Sprites.size();
    f.messages.clear();
    f.p().BtnSprEditNewSpriteBmp->click();
    if (!c.why) {
      EXPECT_EQ(f.w().Sprites.size(), before + 1);
      EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('\n').toStdString();
      continue;
    }
    EXPECT_EQ(f.w().Sprites.size(), before);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].contains(c.file)) << f.messages[0].toStdString();
    EXPECT_TRUE(f.messages[0].contains(QString::fromUtf8(c.why))) << f.messages[0].toStdString();
  }
}

// The sizes typed into the sprite dialog: what the export cannot write in its
// width and height bytes is refused there, for a new sprite and for a change.
TEST(SpriteEditor, SizesTheExportCannotWriteAreRefusedWhereTyped) {
  tvc::test::app();
  Frame f;
  const struct {
    const char* width;
    const char* height;
    int type, compression;
    const char* why;  // nullptr: taken
  } cases[] = {
      {"320", "8", 3, 0, "szélessége 320 pont, de ebben a tipusban legfeljebb 252 pont széles"},
      {"256", "8", 2, 4, "legfeljebb 252 pont széles"},
      {"252", "8", 2, 0, nullptr},
      {"256", "8", 0, 3, "tömörítéssel legfeljebb 254 pont széles"},
      {"254", "8", 1, 3, nullptr},
      {"512", "8", 1, 1, "legfeljebb 510 pont széles"},
      {"510", "8", 0, 0, nullptr},
      {"1024", "8", 5, 0, "legfeljebb 1020 pont széles"},
      {"1020", "8", 4, 2, nullptr},
      {"8", "256", 4, 0, "legfeljebb 255 sor magas"},
      {"8", "255", 4, 0, nullptr},
      {"16", "4", 3, 2, "RLE"},
      // Widths the type rounds up past what the export writes: refused, the
      // rounded width named; those that stay within it are taken as rounded.
      {"254", "8", 2, 0, "254 pont, ami 256 pontra kerekedik, de ebben a tipusban legfeljebb 252"},
      {"253", "8", 3, 4, "253 pont, ami 256 pontra kerekedik"},
      {"249", "8", 2, 0, nullptr},
      {"1021", "8", 4, 0,
       "1021 pont, ami 1024 pontra kerekedik, de ebben a tipusban legfeljebb 1020"},
      {"1017", "8", 5, 1, nullptr},
      {"255", "8", 0, 3, "255 pont, ami 256 pontra kerekedik, de soronkénti (8 alsó szín)"},
      {"253", "8", 1, 3, nullptr},
      {"511", "8", 1, 0, "511 pont, ami 512 pontra kerekedik"},
      {"509", "8", 0, 2, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height + " type " + std::to_string(c.type) +
                 " compression " + std::to_string(c.compression));
    const QString name = QString("s%1").arg(n++);
    f.dialog = [&](QDialog* d) {
      auto* form = qobject_cast<TFormSprParam*>(d);
      ASSERT_NE(form, nullptr);
      form->TxtName->setText(name);
      // Typed over the whole field, as a user replaces the number there.
      QTest::keyClick(form->TxtWidth, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(form->TxtWidth, c.width);
      QTest::keyClick(form->TxtHeight, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(form->TxtHeight, c.height);
      ASSERT_EQ(form->TxtWidth->text(), c.width);
      ASSERT_EQ(form->TxtHeight->text(), c.height);
      pickByKeys(form->CmbType, c.type);
      pickByKeys(form->CmbComressType, c.compression);
      QTest::mouseClick(form->BtnOk, Qt::LeftButton);
      if (form->isVisible()) QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
    };
    const size_t before = f.w().Sprites.size();
    f.messages.clear();
    f.p().BtnSprEditNewSprite->click();
    if (!c.why) {
      ASSERT_EQ(f.w().Sprites.size(), before + 1);
      EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('\n').toStdString();
      const gfx::SpriteArrayElement& s = f.w().Sprites.back();
      EXPECT_EQ(s.Width, gfx::TVCSprite::RoundWidth(std::stoi(c.width), uint8_t(c.type)));
      // The export takes what the dialog took.
      gfx::GraphicsExport ex(f.w());
      EXPECT_TRUE(ex.Export(0)) << base::text::cp1250ToUtf8(ex.Error);
      continue;
    }
    EXPECT_EQ(f.w().Sprites.size(), before);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].contains(QString::fromUtf8(c.why))) << f.messages[0].toStdString();
  }
  f.dialog = nullptr;
}

// The selected sprite as a program reads it from the assembled export.
gfxtest::DrawnSprite exportedSelected(gfx::Worksheet sheet) {
  const gfx::SpriteArrayElement s = sheet.Sprite(sheet.SelectedSprite);
  for (gfx::SpriteArrayElement& other : sheet.Sprites)
    if (other.Name != s.Name) other.Flags |= 0x40;  // only this one is exported
  gfx::GraphicsExport ex(sheet);
  const auto result = ex.Export(0);
  EXPECT_TRUE(result) << base::text::cp1250ToUtf8(ex.Error);
  if (!result) return {};
  base::StringList lines;
  lines.setText("\t\t\t\tORG\t6639\r\n");
  gfx::GraphicsExport::WriteIntoTarget(lines, *result);
  z80asm a;
  a.Assemble(lines, "/tmp/sprite-editor-export.zq80asm");
  EXPECT_EQ(a.ErrorCount, 0);
  const gfxtest::Image m{a};
  const int end = m.symbol("SceneCount");  // the scene block follows the sprites
  gfxtest::DrawnSprite d =
      gfxtest::drawnSprite(m, m.symbol(s.Name), end, s.Type, s.Flags & 7, s.Palette);
  EXPECT_EQ(d.end, end);
  return d;
}

// The colour index a decoded pixel is drawn in (-1: transparent).
int drawnIndex(const gfx::SpriteArrayElement& s, int value) {
  if (s.Type <= 1) return value;
  if (s.Type >= 4 && value == 4) return -1;
  return s.Palette[size_t(value & 3)];
}

// Pictures imported into every kind of type: the sprite is as wide as the
// editor shows it and the export writes it, every picture column taken is in
// the assembled bytes, and the columns beyond the picture are empty. A type
// change of a sprite alone (the width left as it was) does the same. At half
// width a picture of any width, odd or even, keeps every other column from
// the first, its last column too when the width is odd.
TEST(SpriteEditor, ImportedPicturesExportEveryColumnTheEditorShows) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  struct Case {
    int pictureWidth;
    bool half;
    int type, spriteWidth;
  };
  std::vector<Case> cases = {
      {60, true, 2, 32},  {60, true, 3, 32},  {30, false, 3, 32}, {58, true, 0, 30},
      {60, false, 1, 60}, {14, false, 5, 16}, {14, false, 4, 16},
  };
  // Half width: (width + 1) / 2 columns, rounded up to whole bytes of two.
  const int halfWidths[][2] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 4},
                               {6, 4}, {7, 4}, {8, 4}, {9, 6}};
  for (const auto& [width, spriteWidth] : halfWidths)
    for (int type : {0, 1}) cases.push_back({width, true, type, spriteWidth});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictureWidth) + (c.half ? " half" : "") + " type " +
                 std::to_string(c.type));
    QImage picture(c.pictureWidth, 2, QImage::Format_RGB32);
    for (int x = 0; x < c.pictureWidth; ++x)
      for (int y = 0; y < 2; ++y) picture.setPixel(x, y, colours[(x / 2 + y) % 3]);
    const QString file = QString::fromStdString(dir.file("pic" + std::to_string(n++) + ".bmp"));
    ASSERT_TRUE(picture.save(file, "BMP"));
    f.openFiles = {file};
    f.dialog = [&c](QDialog* d) {
      auto* form = qobject_cast<TFormSprParamImport*>(d);
      ASSERT_NE(form, nullptr);
      pickByKeys(form->CmbType, c.type);
      if (form->ChkHalfWidth->isChecked() != c.half)
        QTest::keyClick(form->ChkHalfWidth, Qt::Key_Space);
      ASSERT_EQ(form->ChkHalfWidth->isChecked(), c.half);
      QTest::mouseClick(form->BtnOk, Qt::LeftButton);
    };
    f.messages.clear();
    f.p().BtnSprEditNewSpriteBmp->click();
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('\n').toStdString();
    const gfx::SpriteArrayElement& s = f.w().Sprite(f.w().SelectedSprite);
    ASSERT_EQ(s.Width, c.spriteWidth);
    EXPECT_EQ(f.p().ImgSprEditor->image().width(), c.spriteWidth) << "the editor shows it all";

    const gfxtest::DrawnSprite d = exportedSelected(f.w());
    ASSERT_EQ(d.width, s.Width);
    ASSERT_EQ(d.height, s.Height);
    const int step = c.half ? 2 : 1;
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x) {
        const int drawn = drawnIndex(s, d.pixels[size_t(y * d.width + x)]);
        if (x * step < c.pictureWidth)
          EXPECT_EQ(drawn, gfx::ColorToTvcIndex(picture.pixel(x * step, y) & 0xFFFFFF))
              << x << "," << y;
        else if (s.Type == 4)  // blank: transparent, drawn nowhere
          EXPECT_EQ(drawn, -1) << x << "," << y;
        else
          EXPECT_EQ(gfx::GetSpritePixel(s, x, y), 0) << x << "," << y;
      }
  }

  // The 30 pixels wide sixteen-colour sprite becomes a four-entry one.
  f.w().SelectedSprite = 3;
  f.p().ShowSelectedSprite(-1);
  ASSERT_EQ(f.w().Sprite(3).Width, 30);
  const gfx::SpriteArrayElement before = f.w().Sprite(3);
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParam*>(d);
    ASSERT_NE(form, nullptr);
    pickByKeys(form->CmbType, 3);
    QTest::mouseClick(form->BtnOk, Qt::LeftButton);
  };
  f.p().BtnSprEditSetParam->click();
  f.dialog = nullptr;
  const gfx::SpriteArrayElement& changed = f.w().Sprite(3);
  ASSERT_EQ(changed.Type, 3);
  ASSERT_EQ(changed.Width, 32);
  EXPECT_EQ(f.p().ImgSprEditor->image().width(), 32);
  const gfxtest::DrawnSprite d = exportedSelected(f.w());
  ASSERT_EQ(d.width, 32);
  for (int y = 0; y < changed.Height; ++y)
    for (int x = 0; x < 29; ++x)
      EXPECT_EQ(drawnIndex(changed, d.pixels[size_t(y * d.width + x)]),
                gfx::GetSpritePixel(before, x, y))
          << x << "," << y;
}

QImage readImage(const std::string& path) { return QImage(QString::fromStdString(path)); }

TEST(SpriteEditor, BitmapSavedImportedAndReimported) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("hero", "4", "2", 0);
  gfx::SpriteArrayElement& hero = f.w().Sprite(0);
  hero.Pixels = {0x08, 0xAF, 0xC9, 0x20};  // 0 transparent, 8 black
  p.ShowSelectedSprite(-1);

  f.saveFile = QString::fromStdString(dir.file("hero.bmp"));
  p.BtnSprEditSaveBmp->click();
  EXPECT_EQ(f.messages.back(), "save hero.bmp");
  const QImage saved = readImage(dir.file("hero.bmp"));
  ASSERT_EQ(saved.size(), QSize(8, 2));  // 16-colour pixels saved double wide
  EXPECT_EQ(saved.pixel(0, 0) & 0xFFFFFF, gfx::kDefaultMaskColor);
  EXPECT_EQ(saved.pixel(3, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(saved.pixel(4, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(saved.pixel(7, 1) & 0xFFFFFF, gfx::kDefaultMaskColor);

  // The same name again is refused as a whole.
  f.openFiles = {QString::fromStdString(dir.file("hero.bmp"))};
  const int steps = f.w().UndoIndex;
  p.BtnSprEditNewSpriteBmp->click();
  EXPECT_TRUE(f.messages.back().contains("hero.bmp"));
  EXPECT_EQ(f.w().Sprites.size(), 1u);

  // Under another name: half width, the mask colour transparent.
  ASSERT_TRUE(saved.save(QString::fromStdString(dir.file("copy.bmp")), "BMP"));
  f.openFiles = {QString::fromStdString(dir.file("copy.bmp"))};
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParamImport*>(d);
    ASSERT_NE(form, nullptr);
    form->CmbType->setCurrentIndex(0);
    form->CmbTypeChange();
    form->CmbMaskType->setCurrentIndex(2);
    form->BtnOk->click();
  };
  p.BtnSprEditNewSpriteBmp->click();
  ASSERT_EQ(f.w().Sprites.size(), 2u);
  const gfx::SpriteArrayElement& copy = f.w().Sprite(1);
  EXPECT_EQ(copy.Name, "copy");
  EXPECT_EQ(copy.BitmapPath, dir.file("copy.bmp"));
  EXPECT_EQ(copy.Width, 4);
  EXPECT_EQ(copy.Pixels, f.w().Sprite(0).Pixels);
  EXPECT_EQ(copy.Flags, 0x20);  // half width kept, mask kind 2 (bit 4) dropped
  EXPECT_EQ(f.w().SelectedSprite, 1);
  EXPECT_EQ(f.w().UndoIndex, steps + 1);

  // The import dialog remembers the last choices.
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParamImport*>(d);
    EXPECT_EQ(form->CmbType->currentIndex(), 0);
    EXPECT_EQ(form->CmbMaskType->currentIndex(), 2);
    form->BtnCancel->click();
  };
  p.BtnSprEditNewSpriteBmp->click();
  EXPECT_EQ(f.w().Sprites.size(), 2u);

  // Re-import the selected sprite from its own file after an outside edit.
  QImage edited = saved;
  edited.setPixel(0, 1, qRgb(255, 255, 255));
  edited.setPixel(1, 1, qRgb(255, 255, 255));
  ASSERT_TRUE(edited.save(QString::fromStdString(dir.file("copy.bmp")), "BMP"));
  f.w().Sprite(1).Comment = "kept";
  // The sprite's flags keep mask kind 1 only (bit 3): kind 2 is chosen again.
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParamImport*>(d);
    EXPECT_EQ(form->CmbMaskType->currentIndex(), 0);
    EXPECT_TRUE(form->ChkHalfWidth->isChecked());
    form->CmbMaskType->setCurrentIndex(2);
    form->BtnOk->click();
  };
  p.BtnSprEditReimportSpriteBmp->click();
  EXPECT_EQ(f.w().Sprite(1).Pixels, (gfx::Bytes{0x08, 0xAF, 0xF9, 0x20}));
  EXPECT_EQ(f.w().Sprite(1).Comment, "kept");

  // A file that is no picture changes nothing.
  f.dialog = [](QDialog* d) { qobject_cast<TFormSprParamImport*>(d)->BtnOk->click(); };
  ASSERT_TRUE(base::files::writeFile(dir.file("bad.bmp"), std::string("BM not a bitmap")));
  f.openFiles = {QString::fromStdString(dir.file("bad.bmp"))};
  const gfx::Bytes before = f.w().WriteWorksheet();
  const int stepsBefore = f.w().UndoIndex;
  p.BtnSprEditNewSpriteBmp->click();
  EXPECT_TRUE(f.messages.back().contains("bad.bmp"));
  EXPECT_EQ(f.w().WriteWorksheet(), before);
  EXPECT_EQ(f.w().UndoIndex, stepsBefore);
}

TEST(SpriteEditor, MatrixImportAndFourColourTypes) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  // 3 columns x 2 rows of 2 x 2 cells; cell (c, r) is filled with colour c + 3r.
  const QRgb colours[6] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(0, 0, 255),
                           qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255)};
  QImage source(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) source.setPixel(x, y, colours[x / 2 + 3 * (y / 2)]);
  ASSERT_TRUE(source.save(QString::fromStdString(dir.file("m.bmp")), "BMP"));
  f.openFiles = {QString::fromStdString(dir.file("m.bmp"))};
  const auto matrix = [&](const QString& w, const QString& h) {
    f.dialog = [=](QDialog* d) {
      auto* form = qobject_cast<TFormSprParamImport*>(d);
      ASSERT_NE(form, nullptr);
      EXPECT_FALSE(form->PnlMatrix->isHidden());
      EXPECT_EQ(form->TxtNamePrefix->text(), "proba");
      form->CmbType->setCurrentIndex(4);
      form->CmbTypeChange();
      form->CmbComressType->setCurrentIndex(4);
      form->TxtSprWidth->setText(w);
      form->TxtSprHeight->setText(h);
      form->TxtMatrixX->setText("3");
      form->TxtMatrixY->setText("2");
      form->BtnOk->click();
    };
    p.BtnNewSpriesFromBmpMatrix->click();
  };
  matrix("7", "2");  // a cell wider than the picture
  EXPECT_TRUE(f.w().Sprites.empty());
  EXPECT_TRUE(f.messages.back().contains(QString::fromUtf8("mátrix cellánál")));
  EXPECT_FALSE(f.frame.Modified());
  matrix("2", "2");
  ASSERT_EQ(f.w().Sprites.size(), 6u);
  const char* names[] = {"proba_0_0", "proba_1_0", "proba_2_0",
                         "proba_0_1", "proba_1_1", "proba_2_1"};
  for (int i = 0; i < 6; ++i) {
    const gfx::SpriteArrayElement& s = f.w().Sprite(i);
    EXPECT_EQ(s.Name, names[i]);
    EXPECT_EQ(s.Type, 4);
    EXPECT_EQ(s.Width, 4);  // rounded to a multiple of 4
    EXPECT_EQ(s.Flags, 4);
    EXPECT_EQ(s.Palette[0], gfx::ColorToTvcIndex(colours[i] & 0xFFFFFF));
    EXPECT_EQ(rowText(s, 1), "0044");  // the columns beyond the cell are blank: transparent
  }
  EXPECT_TRUE(f.frame.Modified());
  // The next import is preset to type 4 and zx7.
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParamImport*>(d);
    EXPECT_EQ(form->CmbType->currentIndex(), 4);
    EXPECT_EQ(form->CmbComressType->currentText(), "Teljes (zx7)");
    EXPECT_TRUE(form->ChkHalfWidth->isHidden());
    form->BtnCancel->click();
  };
  p.BtnSprEditNewSpriteBmp->click();
}

TEST(SpriteEditor, ColoursBeyondTheTypeAskOnceForTheRun) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  // Three bitmaps of five colours: too many for a four-colour type.
  const QRgb colours[5] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255),
                           qRgb(255, 255, 0)};
  for (const char* name : {"x1", "x2", "x3"}) {
    QImage image(5, 1, QImage::Format_RGB32);
    for (int x = 0; x < 5; ++x) image.setPixel(x, 0, colours[x]);
    const std::string path = dir.file(std::string(name) + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    f.openFiles << QString::fromStdString(path);
  }
  const auto importAs = [&](int type) {
    f.dialog = [type](QDialog* d) {
      auto* form = qobject_cast<TFormSprParamImport*>(d);
      form->CmbType->setCurrentIndex(type);
      form->CmbTypeChange();
      form->ChkHalfWidth->setChecked(false);
      form->BtnOk->click();
    };
    p.BtnSprEditNewSpriteBmp->click();
  };
  // Type 5 cannot take them: each is reported and skipped.
  importAs(5);
  EXPECT_TRUE(f.w().Sprites.empty());
  EXPECT_TRUE(f.messages.back().startsWith(
      QString::fromUtf8("Nem tudom ebben a tipusban feldolgozni a következő képet: x3.png")));
  // Type 2: one Yes makes this and every following bitmap 16-colour.
  f.answers = {true};
  const int asked = int(f.messages.size());
  importAs(2);
  ASSERT_EQ(f.w().Sprites.size(), 3u);
  EXPECT_EQ(f.messages.size(), asked + 1);
  for (const auto& s : f.w().Sprites) {
    EXPECT_EQ(s.Type, 0);
    EXPECT_EQ(s.Width, 6);
    EXPECT_EQ(rowText(s, 0), "AC9FE0");
  }
}

TEST(SpriteEditor, CollisionMaskAndWorksheetRoundTrip) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("maszk", "16", "8", 0);
  gfx::SetSpritePixel(f.w().Sprite(0), 3, 5, 1);
  f.w().Sprite(0).Comment = base::text::msg("megjegyzés");
  f.dialog = [](QDialog* d) {
    qobject_cast<gfx::ui::TFormAddCollisionMask*>(d)->BtnHalfSize->click();
  };
  const bool modified = f.frame.Modified();
  p.BtnSprEditAddCollisionMask->click();
  EXPECT_EQ(f.w().Sprite(0).MaskKind, 1);
  EXPECT_EQ(f.w().Sprite(0).Mask, (gfx::Bytes{0, 0, 0x40, 0}));
  EXPECT_EQ(f.frame.Modified(), modified);
  EXPECT_FALSE(p.ChkSpriteeditCollMask->isHidden());
  EXPECT_TRUE(p.ChkSpriteeditCollMask->isChecked());
  // The overlay covers the cell's two pixels on both rows of its group.
  EXPECT_EQ(p.ImgSprEditor->image().pixel(2, 4), 0xFFFF8000u);
  EXPECT_EQ(p.ImgSprEditor->image().pixel(3, 5), 0xFFFF8000u);
  p.BtnSprCollMaskEll->click();
  EXPECT_EQ(f.messages.back(), "........\r\n........\r\n.1......\r\n........");

  // A new size rebuilds the mask with it.
  f.dialog = [](QDialog* d) {
    auto* form = qobject_cast<TFormSprParam*>(d);
    form->TxtHeight->setText("4");
    form->BtnOk->click();
  };
  p.BtnSprEditSetParam->click();
  EXPECT_EQ(f.w().Sprite(0).Height, 4);
  EXPECT_EQ(f.w().Sprite(0).Mask.size(), 2u);

  ASSERT_TRUE(f.frame.SaveWorksheet(dir.file("w.zq80work")));
  EXPECT_FALSE(f.frame.Modified());
  Frame g;
  ASSERT_TRUE(g.frame.LoadWorksheet(dir.file("w.zq80work")));
  ASSERT_EQ(g.w().Sprites, f.w().Sprites);
  EXPECT_EQ(g.w().SelectedSprite, 0);
  EXPECT_EQ(g.p().LblSprEditSprName->text(), "maszk");
  EXPECT_EQ(g.p().TxtSprComment->text(), QString::fromUtf8("megjegyzés"));
  EXPECT_FALSE(g.p().PnlSpriteAtlasMap->LblSprAtlasMarker->isHidden());

  p.BtnSprEditDelCollisionMask->click();
  EXPECT_EQ(f.w().Sprite(0).MaskKind, 0);
  EXPECT_TRUE(f.w().Sprite(0).Mask.empty());
  p.BtnSprCollMaskEll->click();
  EXPECT_EQ(f.messages.back(), "");

  // The strip's pop-up menu reaches the font set check.
  p.ChkFontSet->trigger();
  EXPECT_TRUE(f.messages.back().endsWith("\r\nmaszk")) << f.messages.back().toStdString();
}

// A masked four-colour sprite as one is drawn by hand: "Új sprite" of type
// 4, a colour, colour 0 (palette entry 0) and the mask pen over colours and
// over blank pixels, with the mouse. The picture the editor shows is the
// one the atlas shows, the export draws and the machine draws over a
// background: the mask colour transparent, every other pixel the colour it
// shows, opaque; so after an undo and a redo and after a save and a reopen.
namespace masked {

constexpr int kRow0 = 20, kCol0 = 6;  // where the program draws it, in lines and bytes

// A picture of the selected sprite as rows of '.' (the mask colour) and
// palette entries ('?' for any other colour), from the colour each pixel
// (x, y) is shown in.
std::vector<std::string> shownPicture(Frame& f, const std::function<QRgb(int, int)>& shown) {
  const gfx::SpriteArrayElement& s = f.w().Sprite(f.w().SelectedSprite);
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height; ++y) {
    std::string row;
    for (int x = 0; x < s.Width; ++x) {
      const uint32_t rgb = shown(x, y) & 0xFFFFFF;
      char c = rgb == gfx::kDefaultMaskColor ? '.' : '?';
      for (int e = 3; e >= 0; --e)
        if (rgb == f.w().Palette[s.Palette[size_t(e)]]) c = char('0' + e);
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> editorPicture(Frame& f) {
  const QImage img = f.p().ImgSprEditor->image();
  return shownPicture(f, [&](int x, int y) { return img.pixel(x, y); });
}

// The atlas picture as the user sees it, sampled at the middle of each
// sprite pixel.
std::vector<std::string> atlasPicture(Frame& f) {
  gfx::ui::SpriteAtlasView* atlas = f.p().PnlSpriteAtlasMap;
  const QImage shot = atlas->grab().toImage();
  const QRect r = atlas->AtlasImageRect(f.w().SelectedSprite);
  const gfx::SpriteArrayElement& s = f.w().Sprite(f.w().SelectedSprite);
  return shownPicture(f, [&](int x, int y) {
    return shot.pixel(r.left() + (2 * x + 1) * r.width() / (2 * s.Width),
                      r.top() + (2 * y + 1) * r.height() / (2 * s.Height));
  });
}

// The export read back as a program reads it: '.' where the mask leaves the
// background, else the palette entry drawn.
std::vector<std::string> exportedPicture(Frame& f) {
  const gfxtest::DrawnSprite d = exportedSelected(f.w());
  std::vector<std::string> rows;
  for (int y = 0; y < d.height; ++y) {
    std::string row;
    for (int x = 0; x < d.width; ++x) {
      const int v = d.pixels[size_t(y * d.width + x)];
      row += v == 4 ? '.' : char('0' + v);
    }
    rows.push_back(row);
  }
  return rows;
}

// The screen's colour numbers (hex digits) where a Z80 program drew the
// exported sprite over a background of one video byte repeated: it fills
// video RAM with the background, then for each byte of the sprite keeps the
// background where the mask says and adds the sprite's video byte.
std::vector<std::string> machinePicture(Frame& f, uint8_t background) {
  gfx::Worksheet sheet = f.w();
  const gfx::SpriteArrayElement s = sheet.Sprite(sheet.SelectedSprite);
  gfx::GraphicsExport ex(sheet);
  const auto result = ex.Export(0);
  EXPECT_TRUE(result) << base::text::cp1250ToUtf8(ex.Error);
  if (!result) return {};
  uint8_t pal4[4];
  for (int i = 0; i < 4; ++i) pal4[i] = gfx::TVCSprite().GetColorByte(s.Palette[size_t(i)]);
  std::string src =
      gfxtest::ScreenProgramStart(1, uint8_t(gfx::TVCSprite().GetColorByte(15) << 1), pal4);
  src += "\t\tld hl,8000h\r\n\t\tld de,8001h\r\n\t\tld bc,3FFFh\r\n\t\tld (hl)," +
         std::to_string(background) +
         "\r\n\t\tldir\r\n"
         "\t\tld hl," +
         s.Name +
         "\r\n\t\tld c,(hl)\r\n\t\tinc hl\r\n\t\tld b,(hl)\r\n\t\tinc hl\r\n"  // bytes a row, rows
         "\t\tld de,8000h+" +
         std::to_string(kRow0 * 64 + kCol0) +
         "\r\n"
         "row:\t\tpush bc\r\n\t\tpush de\r\n\t\tld b,c\r\n"
         "byte:\t\tld a,(de)\r\n\t\tand (hl)\r\n\t\tinc hl\r\n\t\tor (hl)\r\n\t\tinc hl\r\n"
         "\t\tld (de),a\r\n\t\tinc de\r\n\t\tdjnz byte\r\n"
         "\t\tpop de\r\n\t\tex de,hl\r\n\t\tld bc,64\r\n\t\tadd hl,bc\r\n\t\tex de,hl\r\n"
         "\t\tpop bc\r\n\t\tdjnz row\r\n"
         "stop:\t\tjr stop\r\n\r\n" +
         base::text::cp1250ToUtf8(result->Data);
  const auto screen = gfxtest::RunAndShoot(src, 4);
  if (!screen) return {};
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height; ++y) {
    std::string row;
    for (int x = 0; x < s.Width; ++x)
      row += "0123456789ABCDEF"[screen->dot(kCol0 * 4 + x, kRow0 + y) & 15];
    rows.push_back(row);
  }
  return rows;
}

// What the screen must show for the editor's picture over that background:
// the background's dot where the editor shows the mask colour, else the
// colour of the entry shown.
std::vector<std::string> expectedScreen(const std::vector<std::string>& picture,
                                        const std::array<uint8_t, 4>& palette, uint8_t background) {
  std::vector<std::string> rows;
  for (const std::string& line : picture) {
    std::string row;
    for (size_t x = 0; x < line.size(); ++x) {
      const int k = int(x % 4);  // pixel k of a byte: colour bits 0 and 1 in bits 7-k and 3-k
      const int backEntry = (background >> (7 - k) & 1) | (background >> (3 - k) & 1) << 1;
      const int entry = line[x] == '.' ? backEntry : line[x] - '0';
      row += "0123456789ABCDEF"[palette[size_t(entry)] & 15];
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace masked

TEST(SpriteEditor, MaskedFourColourSpriteExportsAndDrawsWhatTheEditorShows) {
  tvc::test::app();
  tvc::test::TempDir dir;
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("maszkos", "8", "6", 4);
  ASSERT_EQ(f.w().Sprite(0).Type, 4);
  // Zoom x 8: a four-colour pixel is 8 x 8 screen pixels.
  const auto at = [](int x, int y) { return QPoint(8 * x + 3, 8 * y + 4); };
  const auto row = [&](int y, int from, int to) {
    std::vector<QPoint> points;
    for (int x = from; x <= to; ++x) points.push_back(at(x, y));
    return points;
  };
  const std::vector<std::string> blank(6, "........");
  EXPECT_EQ(masked::editorPicture(f), blank) << "a new masked sprite is all transparent";
  EXPECT_EQ(masked::exportedPicture(f), blank);

  click(p.ImgSprEditPal4, {4, 16 * 2 + 4});  // entry 2 on the left button
  f.stroke({at(1, 1), at(2, 1), at(2, 2), at(1, 2)});
  click(p.ImgSprEditPal4, {4, 4}, Qt::RightButton);  // entry 0 on the right button
  f.stroke(row(4, 0, 7), Qt::RightButton);
  click(p.ImgSprEditPal4, {4, 16 + 4});  // entry 1
  f.stroke(row(5, 0, 7));
  click(p.PnlSprEditMaskColor, {2, 2});  // the mask pen on the left button
  EXPECT_EQ(p.PnlSprEditForeColor->color().rgb() & 0xFFFFFF, gfx::kDefaultMaskColor);
  f.stroke({at(2, 5), at(3, 5), at(4, 4), at(6, 1)});
  const std::vector<std::string> drawn = {
      "........", ".22.....", ".22.....", "........", "0000.000", "11..1111",
  };
  const auto agree = [&](const std::vector<std::string>& want, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(masked::editorPicture(f), want);
    EXPECT_EQ(masked::atlasPicture(f), want);
    EXPECT_EQ(masked::exportedPicture(f), want);
  };
  agree(drawn, "drawn");
  // Over two backgrounds whose dots differ everywhere, each with all four
  // entries (2, 3, 1, 0 and 1, 0, 2, 3 in a byte's four pixels).
  for (const uint8_t background : {uint8_t(0x6C), uint8_t(0x93)}) {
    SCOPED_TRACE("on the emulated screen over " + std::to_string(background));
    EXPECT_EQ(masked::machinePicture(f, background),
              masked::expectedScreen(drawn, f.w().Sprite(0).Palette, background));
  }

  // The mask pen's stroke undone and done again.
  f.frame.Undo();
  agree({"........", ".22.....", ".22.....", "........", "00000000", "11111111"}, "undone");
  f.frame.Redo();
  agree(drawn, "redone");
  const gfx::Bytes image = [&] {
    gfx::TVCSprite enc;
    gfx::SpriteArrayElement s = f.w().Sprite(0);
    EXPECT_GT(enc.Convert(s.Name, s.Type, s.Width, s.Height, s.Flags, s.Pixels, s.Palette.data()),
              0);
    return enc.EncodedImage;
  }();

  // Saved and opened again: the same picture everywhere, the same bytes out,
  // and the worksheet saved again byte for byte.
  ASSERT_TRUE(f.frame.SaveWorksheet(dir.file("m.zq80work")));
  Frame g;
  ASSERT_TRUE(g.frame.LoadWorksheet(dir.file("m.zq80work")));
  EXPECT_EQ(g.w().Sprites, f.w().Sprites);
  {
    SCOPED_TRACE("reopened");
    EXPECT_EQ(masked::editorPicture(g), drawn);
    EXPECT_EQ(masked::atlasPicture(g), drawn);
    EXPECT_EQ(masked::exportedPicture(g), drawn);
  }
  gfx::TVCSprite enc;
  gfx::SpriteArrayElement s = g.w().Sprite(0);
  ASSERT_GT(enc.Convert(s.Name, s.Type, s.Width, s.Height, s.Flags, s.Pixels, s.Palette.data()), 0);
  EXPECT_EQ(enc.EncodedImage, image);
  ASSERT_TRUE(g.frame.SaveWorksheet(dir.file("again.zq80work")));
  EXPECT_EQ(base::files::readFile(dir.file("again.zq80work")),
            base::files::readFile(dir.file("m.zq80work")));

  // Shifting moves the picture and leaves the vacated column transparent.
  g.p().BtnSprImageRight->click();
  const std::vector<std::string> shifted = {
      "........", "..22....", "..22....", "........", ".0000.00", ".11..111",
  };
  EXPECT_EQ(masked::editorPicture(g), shifted);
  EXPECT_EQ(masked::exportedPicture(g), shifted);
}

// A worksheet written by an earlier main: its type-4 sprites hold 0 for
// colour 0, 4 to 7 for transparent pixels and 8 where its mask pen drew. It
// opens with the mask pen's pixels transparent and colour 0 opaque, and the
// editor shows what the export draws.
TEST(SpriteEditor, MaskedSpriteOfAnEarlierWorksheetOpensAsItExports) {
  tvc::test::app();
  tvc::test::TempDir dir;
  gfx::Worksheet old;
  old.InitEditor();
  const int i = old.AddSprite("regi", 4, 2, 4, 0);
  old.Sprite(i).Pixels = {0x08, 0x31, 0x48, 0x20};
  ASSERT_TRUE(base::files::writeFile(dir.file("old.zq80work"), old.WriteWorksheet()));
  Frame f;
  ASSERT_TRUE(f.frame.LoadWorksheet(dir.file("old.zq80work")));
  const std::vector<std::string> want = {"0.31", "..20"};
  EXPECT_EQ(masked::editorPicture(f), want);
  EXPECT_EQ(masked::atlasPicture(f), want);
  EXPECT_EQ(masked::exportedPicture(f), want);
}

// A pen keeps the value it was picked with when another sprite is selected.
// Drawn on a four-colour sprite, a sixteen-colour pen's value is kept as the
// sprite's type reads it, so the export draws what the editor shows.
TEST(SpriteEditor, APenPickedForAnotherTypeDrawsWhatTheEditorShows) {
  tvc::test::app();
  Frame f;
  SpritePanel& p = f.p();
  f.newSprite("tizenhat", "4", "1", 0);
  click(p.ImgSprEditPal16, {16 * 10 + 4, 4});                  // colour 10 on the left button
  click(p.ImgSprEditPal16, {16 * 1 + 4, 4}, Qt::RightButton);  // colour 1 on the right
  const struct {
    int type;
    const char* want;  // 10 is entry 2 (type 4: transparent), 1 is entry 1; pixel 2 blank
  } cases[] = {{2, "21.1"}, {3, "2101"}, {4, ".1.1"}, {5, "2101"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    f.newSprite("negy" + QString::number(c.type), "4", "1", c.type);
    ASSERT_EQ(p.PnlSprEditForeColor->Tag, 10);
    const int zoom = c.type < 4 ? 16 : 8;  // a pixel of types 0-3 is twice as wide
    f.stroke({{3, 3}});
    f.stroke({{zoom + 3, 3}, {3 * zoom + 3, 3}}, Qt::RightButton);
    const std::string shown = masked::editorPicture(f)[0];
    EXPECT_EQ(shown, c.want);
    // Type 2 has no mask of its own: its entry 0 is what the program leaves out.
    std::string drawn = shown;
    if (c.type == 2) std::replace(drawn.begin(), drawn.end(), '.', '0');
    EXPECT_EQ(masked::exportedPicture(f)[0], drawn);
  }
}

TEST(SpriteEditor, RealModalDialogWithoutHooks) {
  tvc::test::app();
  TFrameGraphEditor frame;
  frame.InitEditor();
  frame.Sheet.AddSprite("m", 4, 4, 0, 0);
  frame.Sheet.Sprite(0).Pixels[0] = 0x10;
  frame.Sheet.SelectedSprite = 0;
  // The dialog runs its own event loop; the answer comes from inside it.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<gfx::ui::TFormAddCollisionMask*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->BtnQuarterSize->click();
  });
  frame.Sprites->BtnSprEditAddCollisionMask->click();
  EXPECT_EQ(frame.Sheet.Sprite(0).MaskKind, 2);
  EXPECT_EQ(frame.Sheet.Sprite(0).Mask, (gfx::Bytes{0x80}));
}

}  // namespace
