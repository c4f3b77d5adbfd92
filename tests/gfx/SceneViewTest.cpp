// The scene, animation and collision pages through the real graphics frame
// under the offscreen platform: rows placed and dragged with the mouse,
// edited in their grid, undone, saved and loaded again; an animation built
// and played with its timer driven by the test; the hidden table page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "gfx/ui/AnimTab.h"
#include "gfx/ui/CollisionTab.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/GraphControls.h"
#include "gfx/ui/SceneTab.h"
#include "gfx/ui/SpritePanel.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

// A widget point inside the scene pixel (x, y) of a sixteen-colour scene
// shown unzoomed: 4 x 2 screen pixels a scene pixel.
QPoint at(int x, int y) { return {4 * x + 1, 2 * y + 1}; }

struct FrameFixture : ::testing::Test {
  tvc::test::TempDir dir;
  std::unique_ptr<gfx::ui::TFrameGraphEditor> frame;
  QStringList messages;
  gfx::ui::SceneTab* scene = nullptr;

  void SetUp() override {
    tvc::test::app();
    frame = std::make_unique<gfx::ui::TFrameGraphEditor>();
    frame->OnShowMessage = [this](const QString& m) { messages << m; };
    frame->OnAskYesNo = [](const QString&) { return true; };
    frame->InitEditor();
    frame->resize(1600, 900);
    frame->show();
    gfx::Worksheet& w = frame->Sheet;
    const int wall = w.AddSprite("wall", 16, 8, 1, 0);
    for (auto& p : w.Sprite(wall).Pixels) p = 0x55;
    const int coin = w.AddSprite("coin", 4, 2, 0, 0);
    w.Sprite(coin).Pixels = {0x12, 0x03, 0x40, 0x56};
    w.SelectedSprite = wall;
    w.PushUndoSnapshot();
    scene = frame->TabSheetScene;
  }
};

TEST_F(FrameFixture, PlaceDragUndoSaveAndLoad) {
  gfx::Worksheet& w = frame->Sheet;
  EXPECT_FALSE(frame->PageControlScene->isTabVisible(2));
  EXPECT_TRUE(frame->Sprites->isVisible());
  frame->ChkSprEditViewVisible->setChecked(false);
  EXPECT_FALSE(frame->Sprites->PanelSprEditorMain->isVisible());
  EXPECT_TRUE(frame->Sprites->PnlSpriteAtlas->isVisible());  // placing needs the atlas
  frame->ChkSprEditViewVisible->setChecked(true);
  EXPECT_TRUE(frame->Sprites->PanelSprEditorMain->isVisible());
  EXPECT_EQ(frame->PageControlScene->currentWidget(), scene);
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  ASSERT_EQ(w.Scenes.size(), 1u);
  EXPECT_EQ(scene->LBoxSceneHead->item(0)->text(), "1. Empty");
  EXPECT_EQ(scene->ImageSceneView->size(), QSize(512, 480));
  scene->ChkSceneVievZoom2x->setChecked(true);
  EXPECT_EQ(scene->ImageSceneView->size(), QSize(1024, 960));
  scene->ChkSceneVievZoom2x->setChecked(false);

  // A held on the view, left press: a wall at the point, dragged at once.
  QWidget* view = scene->ImageSceneView;
  scene->ChkArrangeGrid->setChecked(true);
  QTest::keyPress(view, Qt::Key_A);
  mouse(view, QEvent::MouseButtonPress, at(18, 10), Qt::LeftButton);
  QTest::keyRelease(view, Qt::Key_A);
  ASSERT_EQ(w.Scene(0).Rows.size(), 1u);
  EXPECT_EQ(w.SceneRow(0, 0).X, 16);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 8);
  EXPECT_EQ(scene->Grid1->item(0, 1)->text(), "wall");
  mouse(view, QEvent::MouseMove, at(35, 21), Qt::LeftButton);
  EXPECT_EQ(scene->LblSceneEditorCoord->text(), "Koord: 35,21  -  (17,21)");
  mouse(view, QEvent::MouseButtonRelease, at(35, 21), Qt::LeftButton);
  EXPECT_EQ(w.SceneRow(0, 0).X, 32);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 16);
  EXPECT_EQ(scene->Grid1->item(0, 2)->text(), "32");
  // The picture shows the wall's colour 5 at its place.
  const QImage picture = scene->ImageSceneView->picture();
  EXPECT_EQ(picture.pixel(40, 20), 0xFF009393u);
  EXPECT_EQ(picture.pixel(20, 20), 0xFF000000u);
  EXPECT_TRUE(frame->Modified());

  // Off the grid, then undo the move and redo it.
  scene->ChkArrangeGrid->setChecked(false);
  mouse(view, QEvent::MouseButtonPress, at(33, 17), Qt::LeftButton);
  mouse(view, QEvent::MouseMove, at(10, 3), Qt::LeftButton);
  mouse(view, QEvent::MouseButtonRelease, at(10, 3), Qt::LeftButton);
  EXPECT_EQ(w.SceneRow(0, 0).X, 8);
  EXPECT_EQ(w.SceneRow(0, 0).Y, 2);
  frame->Undo();
  EXPECT_EQ(w.SceneRow(0, 0).X, 32);
  EXPECT_EQ(scene->Grid1->item(0, 2)->text(), "32");
  frame->Redo();
  EXPECT_EQ(w.SceneRow(0, 0).X, 8);

  // Ctrl with the right button on the wall tiles it up to the pointer.
  mouse(view, QEvent::MouseButtonPress, at(10, 4), Qt::RightButton, Qt::ControlModifier);
  mouse(view, QEvent::MouseMove, at(48, 19), Qt::RightButton, Qt::ControlModifier);
  mouse(view, QEvent::MouseButtonRelease, at(48, 19), Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(w.SceneRow(0, 0).RepeatX, 3);
  EXPECT_EQ(w.SceneRow(0, 0).RepeatY, 3);

  const std::string path = dir.file("scene.zq80work");
  ASSERT_TRUE(frame->SaveWorksheet(path));
  EXPECT_FALSE(frame->Modified());
  gfx::ui::TFrameGraphEditor again;
  again.InitEditor();
  ASSERT_TRUE(again.LoadWorksheet(path));
  EXPECT_EQ(again.Sheet.Scenes, w.Scenes);
  EXPECT_EQ(again.TabSheetScene->Grid1->item(0, 5)->text(), "3");
  w.SelectionRect = {-1, -1, -1, -1};  // a loaded worksheet shows no marker
  scene->PaintSceneBuffer();
  EXPECT_EQ(again.TabSheetScene->ImageSceneView->picture(), scene->ImageSceneView->picture());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FrameFixture, GridEyeColumnMenuAndInPlaceEditor) {
  gfx::Worksheet& w = frame->Sheet;
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  QTest::mouseClick(scene->BtnNewSceneRow, Qt::LeftButton);
  w.SelectedSprite = 1;
  QTest::mouseClick(scene->BtnNewSceneRow, Qt::LeftButton);
  ASSERT_EQ(w.Scene(0).Rows.size(), 2u);
  QTableWidget* grid = scene->Grid1;
  EXPECT_EQ(grid->item(0, 1)->text(), "coin");  // the last row is listed first
  EXPECT_EQ(grid->item(1, 1)->text(), "wall");

  // Double-click on Tükrözve mirrors; on Poz.X opens the editor.
  auto cellCentre = [grid](int row, int col) {
    grid->scrollTo(grid->model()->index(row, col));
    return grid->visualRect(grid->model()->index(row, col)).center();
  };
  // Clicks go to the grid's viewport as the window system delivers them.
  auto click = [grid](QPoint p) {
    mouse(grid->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(grid->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton);
  };
  auto doubleClick = [grid, click](QPoint p) {
    click(p);
    mouse(grid->viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    mouse(grid->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton);
  };
  doubleClick(cellCentre(1, 4));
  EXPECT_EQ(w.SceneRow(0, 0).Flags, 0x80);
  EXPECT_EQ(grid->item(1, 4)->text(), "Igen");
  doubleClick(cellCentre(1, 2));
  ASSERT_TRUE(scene->TxtGridEdit->isVisible());
  scene->TxtGridEdit->clear();
  QTest::keyClicks(scene->TxtGridEdit, "-7x");
  EXPECT_EQ(scene->TxtGridEdit->text(), "-7");
  QTest::keyClick(scene->TxtGridEdit, Qt::Key_Return);
  EXPECT_FALSE(scene->TxtGridEdit->isVisible());
  EXPECT_EQ(w.SceneRow(0, 0).X, -8);
  EXPECT_EQ(grid->item(1, 2)->text(), "-8");
  doubleClick(cellCentre(1, 5));
  QTest::keyClicks(scene->TxtGridEdit, "-3");
  EXPECT_EQ(scene->TxtGridEdit->text(), "13");  // no minus in a repeat count
  QTest::keyClick(scene->TxtGridEdit, Qt::Key_Escape);
  EXPECT_EQ(w.SceneRow(0, 0).RepeatX, 1);

  // The eye column hides and shows a row; the menu shows them all.
  click(cellCentre(0, 0));
  EXPECT_EQ(w.SceneRow(0, 1).Flags, 0x40);
  EXPECT_TRUE(grid->item(0, 0)->text().isEmpty());
  QAction* all = scene->PopupMenu1->findChild<QAction*>("SceneGridAllRowVisible");
  ASSERT_TRUE(all);
  all->trigger();
  EXPECT_EQ(w.SceneRow(0, 1).Flags, 0x00);
  EXPECT_EQ(w.SceneRow(0, 0).Flags, 0x80);

  // A row dragged by its header from grid row 2 to grid row 1 becomes the
  // last drawn and keeps its visibility.
  w.SceneRow(0, 0).Flags = 0x40;
  grid->verticalHeader()->moveSection(1, 0);
  EXPECT_EQ(w.SceneRow(0, 1).SpriteName, "wall");
  EXPECT_EQ(w.SceneRow(0, 1).Flags, 0x40);
  EXPECT_EQ(grid->item(0, 1)->text(), "wall");
  EXPECT_EQ(grid->verticalHeader()->logicalIndex(0), 0);
  EXPECT_EQ(w.SelectedSceneRow, 1);
  grid->verticalHeader()->moveSection(0, 1);
  EXPECT_EQ(w.SceneRow(0, 0).SpriteName, "wall");
  w.SceneRow(0, 0).Flags = 0x80;

  // The Delete key on the scene page deletes the selected row.
  click(cellCentre(0, 1));
  EXPECT_EQ(w.SelectedSceneRow, 1);
  EXPECT_TRUE(frame->HandleSceneDeleteKey(Qt::Key_Delete));
  ASSERT_EQ(w.Scene(0).Rows.size(), 1u);
  EXPECT_EQ(w.SceneRow(0, 0).SpriteName, "wall");
  EXPECT_FALSE(frame->HandleSceneDeleteKey(Qt::Key_Insert));
  frame->Undo();
  EXPECT_EQ(w.Scene(0).Rows.size(), 2u);

  // The mode box: two colours refused, four colours widens the scene.
  scene->CmbSceneVidModeChange(0);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "Ez az üzemmód jelenleg nem támogatott!");
  EXPECT_EQ(scene->CmbSceneVidMode->currentIndex(), 2);
  scene->CmbSceneVidModeChange(1);
  EXPECT_EQ(w.Scene(0).Width, 256);
  EXPECT_EQ(scene->TxtSceneWidth->text(), "256");
  EXPECT_TRUE(scene->PnlSetScenePalCtrl->isVisible());
  EXPECT_EQ(scene->ImageSceneView->size(), QSize(512, 480));

  // A scene left out of the export is listed in red.
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  scene->ChkSceneExpEnable->setChecked(false);
  EXPECT_EQ(w.Scene(1).Flags & 0x80, 0);
  scene->LBoxSceneHead->setCurrentRow(0);
  EXPECT_EQ(w.SelectedScene, 0);
  EXPECT_EQ(scene->LBoxSceneHead->item(1)->foreground().color(), QColor(Qt::red));
}

TEST_F(FrameFixture, RightPressPicksTheRowAndItsSpriteInTheAtlas) {
  gfx::Worksheet& w = frame->Sheet;
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  QTest::mouseClick(scene->BtnNewSceneRow, Qt::LeftButton);  // wall at (0, 0)
  w.SelectedSprite = 1;
  w.PlacePos = {40, 40};
  QTest::mouseClick(scene->BtnNewSceneRow, Qt::LeftButton);  // coin at (40, 40)
  w.PlacePos = {0, 0};
  w.SelectedSprite = 0;
  frame->ShowSelectedSprite(1);
  mouse(scene->ImageSceneView, QEvent::MouseButtonPress, at(41, 41), Qt::RightButton);
  mouse(scene->ImageSceneView, QEvent::MouseButtonRelease, at(41, 41), Qt::RightButton);
  EXPECT_EQ(w.SelectedSceneRow, 1);
  EXPECT_EQ(w.SelectedSprite, 1);
  EXPECT_EQ(frame->Sprites->LblSprEditSprName->text(), "coin");
  EXPECT_EQ(scene->Grid1->currentRow(), 0);
  EXPECT_EQ(w.SelectionRect, (std::array<int, 4>{40, 40, 43, 41}));
}

TEST_F(FrameFixture, WheelStepsDeltasAndMiddleButtonPans) {
  gfx::Worksheet& w = frame->Sheet;
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  QTest::mouseClick(scene->BtnNewSceneRow, Qt::LeftButton);
  QWidget* box = scene->ScrollBoxSceneView->viewport();
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    const QPoint p = box->rect().center();
    QWheelEvent e(QPointF(p), QPointF(box->mapToGlobal(p)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &e);
  };
  wheel(-120, Qt::ControlModifier);  // down: one step up in value
  wheel(-120, Qt::ControlModifier);
  wheel(120, Qt::ShiftModifier);  // up: below 0 stays 0
  wheel(-120, Qt::ShiftModifier);
  EXPECT_EQ(w.SceneRow(0, 0).DeltaXX, 2);
  EXPECT_EQ(w.SceneRow(0, 0).DeltaY, 1);
  EXPECT_EQ(scene->Grid1->item(0, 6)->text(), "2");

  scene->ChkSceneVievZoom2x->setChecked(true);
  QWidget* view = scene->ImageSceneView;
  scene->ScrollBoxSceneView->verticalScrollBar()->setValue(100);
  mouse(view, QEvent::MouseButtonPress, QPoint(500, 500), Qt::MiddleButton);
  mouse(view, QEvent::MouseMove, QPoint(500, 460), Qt::MiddleButton);
  mouse(view, QEvent::MouseButtonRelease, QPoint(500, 460), Qt::MiddleButton);
  EXPECT_EQ(scene->ScrollBoxSceneView->verticalScrollBar()->value(), 140);
  EXPECT_EQ(w.SceneRow(0, 0).X, 0);
}

TEST_F(FrameFixture, AnimationPlaysWithItsTimer) {
  gfx::Worksheet& w = frame->Sheet;
  gfx::ui::AnimTab* anim = frame->TabSheetAnim;
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  ASSERT_EQ(w.Anims.size(), 1u);
  EXPECT_EQ(anim->LBoxAnim->item(0)->text(), "Empty");
  w.SelectedSprite = 1;
  for (int i = 0; i < 3; ++i) QTest::mouseClick(anim->BtnAnimRowNew, Qt::LeftButton);
  ASSERT_EQ(w.Anim(0).Rows.size(), 3u);
  w.AnimRow(0, 1).X = 10;
  w.AnimRow(0, 2).X = 20;
  w.AnimRow(0, 0).Control = 2;
  anim->ChkAnimPlayFromFirst->setChecked(true);
  QTest::mouseClick(anim->BtnAnimPlay, Qt::LeftButton);
  EXPECT_TRUE(anim->Timer1->isActive());
  EXPECT_EQ(anim->BtnAnimPlay->icon().pixmap(16).toImage(),
            anim->style()->standardIcon(QStyle::SP_MediaPause).pixmap(16).toImage());
  anim->Timer1->stop();  // the test drives the ticks
  std::vector<int> shown;
  for (int i = 0; i < 8 && anim->Anim.Playing; ++i) {
    shown.push_back(w.SelectedAnimRow);
    anim->Timer1Timer();
    anim->Timer1->stop();
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 2, 3}));
  EXPECT_FALSE(anim->Timer1->isActive());
  // Stopped, the button shows the play icon again.
  EXPECT_EQ(anim->BtnAnimPlay->icon().pixmap(16).toImage(),
            anim->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
  // The last phase's coin is drawn at x 20: value 1 of a type 0 sprite.
  EXPECT_EQ(anim->ImageAnimView->picture().pixel(20, 0), 0xFF000093u);
  EXPECT_EQ(anim->GridAnim->currentRow(), 2);
  frame->Undo();
  EXPECT_EQ(w.Anim(0).Rows.size(), 2u);
}

TEST_F(FrameFixture, HiddenCollisionPageWritesItsTable) {
  gfx::ui::CollisionTab* page = frame->TabSheetTazmorTable;
  EXPECT_EQ(page->GridTazmor->rowCount(), 21);
  EXPECT_EQ(page->GridTazmor->item(0, 1)->text(), "karateka_15");
  page->Table.CollisionRow = page->Table.CollisionCol = 1;
  QTest::mouseClick(page->BtnTazmorTableFrom, Qt::LeftButton);
  EXPECT_EQ(page->GridTazmor->item(1, 1)->text(), "20,20");
  QTest::mouseClick(page->BtnTazmorTableExport, Qt::LeftButton);
  EXPECT_TRUE(
      QApplication::clipboard()->text().startsWith("\tCollisionValues\r\n\t\t\t\tdb\t20,20 "));
  const QString path = QString::fromStdString(dir.file("t.txt"));
  page->OnChooseTableFile = [&](bool) { return path; };
  QTest::mouseClick(page->BtnTazmorTableSave, Qt::LeftButton);
  page->OnChooseTableFile = [&](bool) { return QString::fromStdString(dir.file("t.TazmorTable")); };
  page->Table.Cells[1][1].clear();
  QTest::mouseClick(page->BtnTazmorTableLoad, Qt::LeftButton);
  EXPECT_EQ(page->GridTazmor->item(1, 1)->text(), "20,20");
  // Selecting a cell of frames the worksheet lacks is reported, not fatal.
  page->GridTazmor->setCurrentCell(1, 2);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.back().contains("karateka_15"));
}

}  // namespace
