// The graphics frame used as a user works with it, in an active window under
// the offscreen platform: grid cells edited by double-click, typing and
// Return; the placement key let go on another widget; the summary line; the
// sprite clone's name; opening files into the tab; a scene too large to show;
// the layout at 1280 x 800; the drawn icons and headers; the size report.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "base/Files.h"
#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/SpriteSizeReport.h"
#include "gfx/ui/AnimTab.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/GraphControls.h"
#include "gfx/ui/PixelEditor.h"
#include "gfx/ui/SceneTab.h"
#include "gfx/ui/SpritePanel.h"
#include "tests/base/GridHeaderCheck.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"
#include "tests/base/TypeText.h"

namespace {

QPoint cellPoint(QTableWidget* grid, int row, int column) {
  grid->scrollTo(grid->model()->index(row, column));
  return grid->visualRect(grid->model()->index(row, column)).center();
}

void doubleClickCell(QTableWidget* grid, int row, int column) {
  const QPoint p = cellPoint(grid, row, column);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
}

// Double-clicks the cell, replaces the editor's text by typing, presses Return.
void typeIntoCell(QTableWidget* grid, int row, int column, const QString& text) {
  doubleClickCell(grid, row, column);
  auto* editor = grid->viewport()->findChild<gfx::ui::GridCellEditor*>();
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->isVisible()) << "no editor on column " << column;
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
}

// A point inside scene pixel (x, y) of a sixteen-colour scene shown unzoomed.
QPoint at(int x, int y) { return {4 * x + 1, 2 * y + 1}; }

// Large ZX7 sprites: compressing them takes a visible while.
void addBigSprites(gfx::Worksheet& w, int count) {
  for (int k = 0; k < count; ++k) {
    const int i = w.AddSprite("big" + std::to_string(k), 496, 250, 0, 4);
    auto& pixels = w.Sprite(i).Pixels;
    for (size_t j = 0; j < pixels.size(); ++j)
      pixels[j] = static_cast<uint8_t>(((j / 248 / 20 + j % 248 / 31 + k) % 3) * 0x11);
  }
}

// What the window did while a command compressed: a timer posted before
// the command ran (the window answered), a progress window stood ready to
// show within a tenth of a second, and the frame took no input.
struct WhileWorking {
  bool answered = false, progressWaiting = false, frameEnabled = true;
};
WhileWorking whileWorking(QWidget* frame, const std::function<void()>& command) {
  WhileWorking seen;
  QTimer::singleShot(0, frame, [&] {
    seen.answered = true;
    seen.frameEnabled = frame->isEnabled();
    for (auto* d : frame->findChildren<QProgressDialog*>())
      seen.progressWaiting |= d->minimumDuration() <= 100;
  });
  command();
  return seen;
}

struct UseFixture : ::testing::Test {
  tvc::test::TempDir dir;
  std::unique_ptr<gfx::ui::TFrameGraphEditor> frame;
  QStringList messages;
  std::deque<QString> answers;  // what the user types into input boxes
  gfx::ui::SceneTab* scene = nullptr;
  gfx::ui::AnimTab* anim = nullptr;

  void SetUp() override {
    tvc::test::app();
    frame = std::make_unique<gfx::ui::TFrameGraphEditor>();
    frame->OnShowMessage = [this](const QString& m) { messages << m; };
    frame->OnAskYesNo = [](const QString&) { return true; };
    frame->OnInputQuery = [this](const QString&, const QString&,
                                 const QString& value) -> std::optional<QString> {
      if (answers.empty()) return value;
      const QString a = answers.front();
      answers.pop_front();
      return a;
    };
    // The main window's column setup: columns without a title get no header.
    frame->OnSetupGridColumns = [](QTableWidget* grid, const std::string& spec) {
      gfx::ui::TFrameGraphEditor::SetupGridColumns(grid, spec);
      for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->horizontalHeaderItem(c) && grid->horizontalHeaderItem(c)->text().isEmpty())
          delete grid->takeHorizontalHeaderItem(c);
    };
    frame->InitEditor();
    frame->resize(1280, 800);
    frame->show();
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    gfx::Worksheet& w = frame->Sheet;
    const int wall = w.AddSprite("wall", 16, 8, 1, 0);
    for (auto& p : w.Sprite(wall).Pixels) p = 0x55;
    w.AddSprite("coin", 4, 2, 0, 0);
    w.SelectedSprite = wall;
    w.PushUndoSnapshot();
    scene = frame->TabSheetScene;
    anim = frame->TabSheetAnim;
  }

  // A new scene with one wall placed by A + click at (20, 10).
  void sceneWithOneRow() {
    QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
    QWidget* view = scene->ImageSceneView;
    QTest::keyPress(view, Qt::Key_A);
    QTest::mouseClick(view, Qt::LeftButton, {}, at(20, 10));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyRelease(focus ? focus : view, Qt::Key_A);
    ASSERT_EQ(frame->Sheet.Scene(0).Rows.size(), 1u);
  }
};

TEST_F(UseFixture, EverySceneGridCellTakesItsOwnValue) {
  sceneWithOneRow();
  gfx::Worksheet& w = frame->Sheet;
  struct Case {
    int column;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{2, "10", "10"}, {3, "-12", "-12"}, {5, "3", "3"}, {6, "5", "5"},
                        {7, "-4", "-4"}, {8, "2", "2"},     {9, "7", "7"}, {11, "9", "9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    typeIntoCell(scene->Grid1, 0, c.column, c.typed);
    EXPECT_EQ(scene->Grid1->item(0, c.column)->text(), c.shown);
  }
  const gfx::SceneRowElement& r = w.SceneRow(0, 0);
  EXPECT_EQ(r.X, 10);
  EXPECT_EQ(r.Y, -12);
  EXPECT_EQ(r.RepeatX, 3);
  EXPECT_EQ(r.DeltaXX, 5);
  EXPECT_EQ(r.DeltaXY, -4);
  EXPECT_EQ(r.RepeatY, 2);
  EXPECT_EQ(r.DeltaY, 7);
  EXPECT_EQ(r.Tag, 9);
  // Escape keeps the value; a second edit of the same cell lands there too.
  doubleClickCell(scene->Grid1, 0, 2);
  QTest::keyClicks(scene->TxtGridEdit, "44");
  QTest::keyClick(scene->TxtGridEdit, Qt::Key_Escape);
  EXPECT_EQ(w.SceneRow(0, 0).X, 10);
  typeIntoCell(scene->Grid1, 0, 2, "14");
  EXPECT_EQ(w.SceneRow(0, 0).X, 14);
  EXPECT_EQ(w.SceneRow(0, 0).Y, -12);
}

TEST_F(UseFixture, EveryAnimationGridCellEditsOrToggles) {
  gfx::Worksheet& w = frame->Sheet;
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  QTest::mouseClick(anim->BtnAnimRowNew, Qt::LeftButton);
  QTest::mouseClick(anim->BtnAnimRowNew, Qt::LeftButton);
  ASSERT_EQ(w.Anim(0).Rows.size(), 2u);
  QTableWidget* grid = anim->GridAnim;
  struct Case {
    int column;
    const char* typed;
  };
  const Case cases[] = {{2, "6"}, {3, "5"}, {5, "3"}, {7, "8"}, {8, "-9"}, {9, "12"}, {10, "13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    typeIntoCell(grid, 1, c.column, c.typed);
    EXPECT_EQ(grid->item(1, c.column)->text(), c.typed);
  }
  const gfx::AnimRowElement& r = w.AnimRow(0, 1);
  EXPECT_EQ(r.X, 6);
  EXPECT_EQ(r.Y, 5);
  EXPECT_EQ(r.Control & 0x0F, 3);
  EXPECT_EQ(r.CtrlX1, 8);
  EXPECT_EQ(r.CtrlY1, -9);
  EXPECT_EQ(r.CtrlX2, 12);
  EXPECT_EQ(r.CtrlY2, 13);
  // The mirror and trigger cells toggle, twice back.
  for (const auto& [column, bit] : {std::pair{4, 0x80}, std::pair{6, 0x40}}) {
    SCOPED_TRACE(column);
    doubleClickCell(grid, 1, column);
    EXPECT_EQ(w.AnimRow(0, 1).Control & bit, bit);
    EXPECT_EQ(grid->item(1, column)->text(), "Igen");
    doubleClickCell(grid, 1, column);
    EXPECT_EQ(w.AnimRow(0, 1).Control & bit, 0);
    EXPECT_EQ(grid->item(1, column)->text(), "Nem");
  }
  EXPECT_EQ(w.AnimRow(0, 0).X, 0);  // the other phase is untouched
}

TEST_F(UseFixture, ThePlacementKeyLetGoOnTheGridPlacesNoMore) {
  sceneWithOneRow();
  EXPECT_FALSE(frame->PlaceKeyHeld);
  // Plain clicks on the view select or drag; they add no row.
  QTest::mouseClick(scene->ImageSceneView, Qt::LeftButton, {}, at(60, 60));
  QTest::mouseClick(scene->ImageSceneView, Qt::LeftButton, {}, at(90, 30));
  EXPECT_EQ(frame->Sheet.Scene(0).Rows.size(), 1u);
  // The key still places when it is held again.
  QTest::keyPress(scene->ImageSceneView, Qt::Key_A);
  QTest::mouseClick(scene->ImageSceneView, Qt::LeftButton, {}, at(60, 60));
  QTest::keyRelease(scene->Grid1, Qt::Key_A);
  EXPECT_EQ(frame->Sheet.Scene(0).Rows.size(), 2u);
}

TEST_F(UseFixture, TheSummaryFollowsEveryChange) {
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("2 sprite, 0 pálya, 0 animáció"));
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("2 sprite, 1 pálya, 0 animáció"));
  QTest::mouseClick(scene->BtnSceneClone, Qt::LeftButton);
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("2 sprite, 2 pálya, 0 animáció"));
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("2 sprite, 2 pálya, 1 animáció"));
  answers.push_back("wall2");
  QTest::mouseClick(frame->Sprites->BtnSprEditCloneSprite, Qt::LeftButton);
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("3 sprite, 2 pálya, 1 animáció"));
  frame->PageControlScene->setCurrentWidget(scene);
  QTest::mouseClick(scene->BtnSceneDel, Qt::LeftButton);
  EXPECT_EQ(frame->LblSummary->text(), QString::fromUtf8("3 sprite, 1 pálya, 1 animáció"));
}

TEST_F(UseFixture, ACloneNameFollowsTheNewSpriteRules) {
  gfx::Worksheet& w = frame->Sheet;
  struct Case {
    const char* name;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {{"my ball", "szóköz"},
                        {"my\tball", "szóköz"},
                        {"labdá", "ékezetes"},
                        {"", "nincs megadva"},
                        {"#SprEnd#", "#SprEnd#"},
                        {"coin", "már létezik"},
                        {"wall", "Ilyen névvel már létezik sprite!"},  // its own name
                        {"SpriteCount", "(SpriteCount)"},
                        {"SPR_IND_COIN", "(SPR_IND_COIN)"},
                        {"GraphicsBaseAddr", "(qGraphicsBaseAddr)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    answers.push_back(QString::fromUtf8(c.name));
    QTest::mouseClick(frame->Sprites->BtnSprEditCloneSprite, Qt::LeftButton);
    EXPECT_EQ(w.Sprites.size(), 2u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.refusal))) << messages[0].toStdString();
  }
  answers.push_back("my_ball");
  QTest::mouseClick(frame->Sprites->BtnSprEditCloneSprite, Qt::LeftButton);
  ASSERT_EQ(w.Sprites.size(), 3u);
  EXPECT_EQ(w.Sprites[1].Name, "my_ball");
}

TEST_F(UseFixture, OpeningAFileStartsItsOwnHistory) {
  gfx::Worksheet& w = frame->Sheet;
  ASSERT_TRUE(frame->SaveWorksheet(dir.file("first.zq80work")));
  gfx::Worksheet second;
  second.AddSprite("other", 4, 2, 0, 0);
  ASSERT_TRUE(second.SaveWorksheet(dir.file("second.zq80work")));
  const auto secondBytes = base::files::readFile(dir.file("second.zq80work"));

  ASSERT_TRUE(frame->LoadWorksheet(dir.file("first.zq80work")));
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  ASSERT_TRUE(frame->LoadWorksheet(dir.file("second.zq80work")));
  for (int i = 0; i < 3; ++i) frame->Undo();
  ASSERT_EQ(w.Sprites.size(), 1u);
  EXPECT_EQ(w.Sprites[0].Name, "other");
  EXPECT_TRUE(w.Scenes.empty());
  ASSERT_TRUE(frame->SaveWorksheet(dir.file("second.zq80work")));
  EXPECT_EQ(base::files::readFile(dir.file("second.zq80work")), secondBytes);
}

TEST_F(UseFixture, AnotherFileAndAHugeSceneAreExplained) {
  gfx::Bytes zip = frame->Sheet.WriteWorksheet();
  std::copy_n("PK\3\4", 4, zip.begin());
  ASSERT_TRUE(base::files::writeFile(dir.file("zip.zq80work"), zip));
  EXPECT_FALSE(frame->LoadWorksheet(dir.file("zip.zq80work")));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::fromUtf8("Hibás munkalap")))
      << messages[0].toStdString();
  EXPECT_EQ(frame->Sheet.Sprites.size(), 2u);

  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  for (QLineEdit* box : {scene->TxtSceneWidth, scene->TxtSceneHeight}) {
    box->selectAll();
    QTest::keyClicks(box, "32767");
  }
  EXPECT_EQ(frame->Sheet.Scene(0).Width, 32767);
  EXPECT_TRUE(scene->LblSceneEditorCoord->isVisible());
  EXPECT_TRUE(scene->LblSceneEditorCoord->text().contains(QString::fromUtf8("túl nagy")))
      << scene->LblSceneEditorCoord->text().toStdString();
  scene->TxtSceneHeight->selectAll();
  QTest::keyClicks(scene->TxtSceneHeight, "200");
  scene->TxtSceneWidth->selectAll();
  QTest::keyClicks(scene->TxtSceneWidth, "128");
  EXPECT_TRUE(scene->LblSceneEditorCoord->text().isEmpty());
}

// Every named button of a page lies wholly inside the window and is not cut
// off by a scroll area: nothing needs a splitter dragged or a page scrolled.
void expectButtonsReachable(QWidget* window, QWidget* page) {
  int seen = 0;
  for (QPushButton* b : page->findChildren<QPushButton*>()) {
    if (b->objectName().isEmpty() || !b->isVisibleTo(window)) continue;
    ++seen;
    const QRect inWindow(b->mapTo(window, QPoint(0, 0)), b->size());
    EXPECT_TRUE(window->rect().contains(inWindow))
        << b->objectName().toStdString() << " at " << inWindow.y() << "+" << inWindow.height();
    EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << b->objectName().toStdString();
  }
  EXPECT_GT(seen, 0);
}

TEST_F(UseFixture, GridHeadersFitTheirColumnsOnBothScreens) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  for (const QSize size : {QSize(1920, 1080), QSize(1280, 800)}) {
    frame->resize(size);
    for (QWidget* page : {static_cast<QWidget*>(scene), static_cast<QWidget*>(anim)}) {
      frame->PageControlScene->setCurrentWidget(page);
      QApplication::processEvents();
      const QStringList cut = tvc::test::cutHeaders(*page);
      EXPECT_TRUE(cut.isEmpty()) << size.width() << ": " << cut.join('\n').toStdString();
    }
  }
}

TEST_F(UseFixture, EveryCommandIsReachableAt1280x800) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  for (bool editor : {true, false}) {
    SCOPED_TRACE(editor);
    frame->ChkSprEditViewVisible->setChecked(editor);
    for (QWidget* page : {static_cast<QWidget*>(scene), static_cast<QWidget*>(anim)}) {
      frame->PageControlScene->setCurrentWidget(page);
      QApplication::processEvents();
      expectButtonsReachable(frame.get(), page);
    }
    // Placing needs the atlas, with or without the pixel editor.
    QWidget* atlas = frame->findChild<QWidget*>("PnlSpriteAtlasMap");
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(atlas->isVisibleTo(frame.get()));
    EXPECT_FALSE(atlas->visibleRegion().isEmpty());
  }
  frame->ChkSprEditViewVisible->setChecked(true);
  frame->PageControlScene->setCurrentWidget(scene);
  QApplication::processEvents();
  expectButtonsReachable(frame.get(), frame->Sprites);
  // All twelve columns of the scene grid are in view.
  QTableWidget* grid = scene->Grid1;
  const int last = grid->horizontalHeader()->sectionViewportPosition(11) +
                   grid->horizontalHeader()->sectionSize(11);
  EXPECT_LE(last, grid->viewport()->width());
}

// Ticking "Sprite szerkesztő" at 1280 x 800 leaves the pixel editor a
// drawing area a sprite can be drawn in, and every command stays in reach.
TEST_F(UseFixture, ThePixelEditorKeepsRoomToDrawAt1280x800) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  QCheckBox* box = frame->ChkSprEditViewVisible;
  for (int click = 0; click < 2; ++click) {
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QApplication::processEvents();
  }
  ASSERT_TRUE(box->isChecked());
  const QWidget* drawing = frame->Sprites->ScrollBoxSprEditor->viewport();
  for (QWidget* page : {static_cast<QWidget*>(scene), static_cast<QWidget*>(anim)}) {
    frame->PageControlScene->setCurrentWidget(page);
    QApplication::processEvents();
    ASSERT_TRUE(drawing->isVisibleTo(frame.get()));
    EXPECT_GE(drawing->height(), 200) << page->objectName().toStdString();
    const QRect inWindow(drawing->mapTo(frame.get(), QPoint(0, 0)), drawing->size());
    EXPECT_TRUE(frame->rect().contains(inWindow));
    expectButtonsReachable(frame.get(), page);
    expectButtonsReachable(frame.get(), frame->Sprites);
  }
}

TEST_F(UseFixture, IconsAndHeadersAreDrawnNotMissingGlyphs) {
  sceneWithOneRow();
  // The eye of a visible row is a picture, with visible pixels.
  const QIcon eye = scene->Grid1->item(0, 0)->icon();
  ASSERT_FALSE(eye.isNull());
  const QImage eyeImage = eye.pixmap(14, 12).toImage();
  int opaque = 0;
  for (int y = 0; y < eyeImage.height(); ++y)
    for (int x = 0; x < eyeImage.width(); ++x) opaque += qAlpha(eyeImage.pixel(x, y)) > 0;
  EXPECT_GT(opaque, 40);
  EXPECT_TRUE(scene->Grid1->item(0, 0)->text().isEmpty());
  // The player buttons show the style's media icons, no text.
  for (QPushButton* b : {anim->BtnAnimFirst, anim->BtnAnimPrev, anim->BtnAnimNext,
                         anim->BtnAnimLast, anim->BtnAnimStop, anim->BtnAnimPlay}) {
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
  }
  // Column 0 of both grids has an empty header.
  for (QTableWidget* grid : {scene->Grid1, anim->GridAnim}) {
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Sprite");
  }
}

// Every control that edits the worksheet, used as a user does, makes it
// modified: the closing question then keeps the edit. Looking around does not.
TEST_F(UseFixture, EveryEditOfTheWorksheetMarksItModified) {
  sceneWithOneRow();
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  QTest::mouseClick(anim->BtnAnimRowNew, Qt::LeftButton);
  QTest::mouseClick(anim->BtnAnimRowNew, Qt::LeftButton);
  const std::string file = dir.file("sheet.zq80work");
  ASSERT_TRUE(frame->SaveWorksheet(file));
  const auto typeInto = [](QLineEdit* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  };
  const auto toggle = [](QCheckBox* box) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
  };
  const auto otherItem = [](QComboBox* box) {
    box->setFocus();
    QTest::keyClick(box, box->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
  };
  struct Case {
    std::string what;
    QWidget* page;
    std::function<void()> edit;
    bool changes;
  };
  std::vector<Case> cases = {
      {"scene name", scene, [&] { typeInto(scene->TxtSceneName, "palya1"); }, true},
      {"scene width", scene, [&] { typeInto(scene->TxtSceneWidth, "200"); }, true},
      {"scene height", scene, [&] { typeInto(scene->TxtSceneHeight, "100"); }, true},
      {"scene background", scene, [&] { otherItem(scene->ColBoxSceneBackColor); }, true},
      {"scene export box", scene, [&] { toggle(scene->ChkSceneExpEnable); }, true},
      {"scene overwrite box", scene, [&] { toggle(scene->ChkScnSprOverwrite); }, true},
      {"animation name", anim, [&] { typeInto(anim->TxtAnimName, "futas"); }, true},
      {"animation tag", anim, [&] { typeInto(anim->TxtAnimHeadTag, "7"); }, true},
      {"animation background", anim, [&] { otherItem(anim->ColBoxAnimBackColor); }, true},
      {"animation loop box", anim, [&] { toggle(anim->ChkAnimHeadLoop); }, true},
      {"animation fixed x box", anim, [&] { toggle(anim->ChkAnimFixXKoordSave); }, true},
      {"animation fixed y box", anim, [&] { toggle(anim->ChkAnimFixYKoordSave); }, true},
      {"sprite comment", scene,
       [&] {
         frame->Sprites->TxtSprComment->setFocus();
         QTest::keyClicks(frame->Sprites->TxtSprComment, "fal");
       },
       true},
      {"scene marker box", scene, [&] { toggle(scene->ChkSceneMarkerVisible); }, false},
      {"scene zoom box", scene, [&] { toggle(scene->ChkSceneVievZoom2x); }, false},
      {"the same scene name again", scene,
       [&] { typeInto(scene->TxtSceneName, frame->Sheet.Scene(0).Name.c_str()); }, false},
  };
  for (const int column : {2, 3, 5, 6, 7, 8, 9, 11})
    cases.push_back({"scene grid column " + std::to_string(column), scene,
                     [&, column] { typeIntoCell(scene->Grid1, 0, column, "4"); }, true});
  for (const int column : {2, 3, 5, 7, 8, 9, 10})
    cases.push_back({"animation grid column " + std::to_string(column), anim,
                     [&, column] { typeIntoCell(anim->GridAnim, 1, column, "3"); }, true});
  for (const int column : {4, 6})
    cases.push_back({"animation grid toggle " + std::to_string(column), anim,
                     [&, column] { doubleClickCell(anim->GridAnim, 1, column); }, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(frame->LoadWorksheet(file));
    frame->PageControlScene->setCurrentWidget(c.page);
    ASSERT_FALSE(frame->Modified());
    c.edit();
    EXPECT_EQ(frame->Modified(), c.changes);
    // Saved, it is the saved worksheet again.
    if (c.changes) {
      ASSERT_TRUE(frame->SaveWorksheet(dir.file("edited.zq80work")));
      EXPECT_FALSE(frame->Modified());
    }
  }
}

// A name or comment holding a character that Windows-1250 lacks would be
// saved as "?": it is refused where it is typed, and the name stays.
TEST_F(UseFixture, CharactersTheWorksheetCannotHoldAreRefusedWhereTyped) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  const struct {
    QLineEdit* field;
    std::function<std::string()> kept;
  } fields[] = {
      {scene->TxtSceneName, [&] { return frame->Sheet.Scene(0).Name; }},
      {anim->TxtAnimName, [&] { return frame->Sheet.Anim(0).Name; }},
      {frame->Sprites->TxtSprComment, [&] { return frame->Sheet.Sprite(0).Comment; }},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field->objectName().toStdString());
    f.field->setFocus();
    f.field->selectAll();
    tvc::test::typeText(f.field, QString::fromUtf8("Győr"));
    EXPECT_EQ(f.kept(), base::text::utf8ToCp1250("Győr"));
    messages.clear();
    tvc::test::typeText(f.field, QString::fromUtf8("Ω"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8("Ω"))) << messages[0].toStdString();
    EXPECT_EQ(f.field->text(), QString::fromUtf8("Győr"));
    EXPECT_EQ(f.kept(), base::text::utf8ToCp1250("Győr"));
  }
}

// A C tab gets the export's own words in its own text's encoding: no
// replacement characters, and the user's text keeps every character.
TEST_F(UseFixture, AnExportIntoACTabWritesItsWordsAsTheyAre) {
  QsciScintilla editor;
  editor.setUtf8(true);
  const QString mine =
      QString::fromUtf8("// Győr → jobbra, Ж, α\r\n#endoption\r\nmain()\r\n{\r\n}\r\n");
  editor.setText(mine);
  frame->OnSelectExportTarget = [&](int& f, bool, bool, bool) {
    f = gfx::gefCTarget | gfx::gefBaseTable;
    return &editor;
  };
  for (int pass = 0; pass < 2; ++pass) {  // the second export replaces the first
    SCOPED_TRACE(pass);
    EXPECT_GT(frame->ExportToProgramData(), 0);
    const QString text = editor.text();
    EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
    for (const char* words :
         {"//{\tExportált sprite indexek", "//{\tA grafikus munkaasztalból importált adatok.",
          "#asm   /* A grafikus munkaasztalból importált adatok. NE VÁLTOZTASD MEG! */",
          "#pragma rem START_GFX_DEFINES\t\t// NE VÁLTOZTASD!", "Sprite-ok adatai"})
      EXPECT_EQ(text.count(QString::fromUtf8(words)), 1) << words;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("// Győr → jobbra, Ж, α\r\n#endoption\r\n")));
  }
}

// A scene name typed before a pen stroke is its own undo step: undoing the
// stroke keeps the name, and the edits after the undo keep it too.
TEST_F(UseFixture, UndoingAStrokeKeepsTheSceneNameTypedBeforeIt) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  gfx::Worksheet& w = frame->Sheet;
  const std::string firstName = w.Scene(0).Name;
  scene->TxtSceneName->setFocus();
  scene->TxtSceneName->selectAll();
  QTest::keyClicks(scene->TxtSceneName, "elso");
  ASSERT_EQ(w.Scene(0).Name, "elso");
  const std::vector<uint8_t> unpainted = w.Sprite(w.SelectedSprite).Pixels;
  QWidget* pixels = frame->Sprites->ImgSprEditor;
  QTest::mouseClick(pixels, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_NE(w.Sprite(w.SelectedSprite).Pixels, unpainted);

  frame->Undo();
  EXPECT_EQ(w.Sprite(w.SelectedSprite).Pixels, unpainted);
  EXPECT_EQ(w.Scene(0).Name, "elso");
  EXPECT_EQ(scene->TxtSceneName->text(), "elso");
  // An edit after the undo keeps it as well.
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  ASSERT_EQ(w.Scenes.size(), 2u);
  EXPECT_EQ(w.Scene(0).Name, "elso");
  // Further back, the name is undone on its own.
  frame->Undo();
  frame->Undo();
  ASSERT_FALSE(w.Scenes.empty());
  EXPECT_EQ(w.Scene(0).Name, firstName);
  EXPECT_EQ(w.Sprite(w.SelectedSprite).Pixels, unpainted);
}

TEST_F(UseFixture, HeadFieldsShowTheOpenedWorksheet) {
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  scene->TxtSceneName->selectAll();
  QTest::keyClicks(scene->TxtSceneName, "elso");
  frame->PageControlScene->setCurrentWidget(anim);
  QTest::mouseClick(anim->BtnAnimNew, Qt::LeftButton);
  anim->TxtAnimName->selectAll();
  QTest::keyClicks(anim->TxtAnimName, "futas");
  ASSERT_EQ(frame->Sheet.Anim(0).Name, "futas");
  gfx::Worksheet bare;
  bare.AddSprite("other", 4, 2, 0, 0);
  ASSERT_TRUE(bare.SaveWorksheet(dir.file("bare.zq80work")));
  ASSERT_TRUE(frame->LoadWorksheet(dir.file("bare.zq80work")));
  EXPECT_EQ(scene->TxtSceneName->text(), "");
  EXPECT_EQ(anim->TxtAnimName->text(), "");
  EXPECT_EQ(anim->TxtAnimHeadTag->text(), "");
  EXPECT_EQ(scene->LBoxSceneHead->count(), 0);
}

TEST_F(UseFixture, OpeningWorksheetsLeavesTheClipboardAlone) {
  QApplication::clipboard()->setText("the user's text");
  gfx::ui::TFrameGraphEditor another;
  another.OnShowMessage = [this](const QString& m) { messages << m; };
  another.InitEditor();
  ASSERT_TRUE(frame->SaveWorksheet(dir.file("a.zq80work")));
  ASSERT_TRUE(another.LoadWorksheet(dir.file("a.zq80work")));
  ASSERT_TRUE(frame->LoadWorksheet(dir.file("a.zq80work")));
  EXPECT_EQ(QApplication::clipboard()->text(), "the user's text");
}

TEST_F(UseFixture, TheSizeReportCompressesOffTheWindowWithProgress) {
  gfx::Worksheet& w = frame->Sheet;
  addBigSprites(w, 3);
  w.SelectedSprite = 3;
  const std::string expected = gfx::SpriteSizeReportText(w);
  const WhileWorking seen = whileWorking(
      frame.get(), [&] { QTest::mouseClick(frame->BtnSprCompressInfo, Qt::LeftButton); });
  EXPECT_TRUE(seen.answered);
  EXPECT_TRUE(seen.progressWaiting);
  EXPECT_FALSE(seen.frameEnabled);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].toStdString(), base::text::cp1250ToUtf8(expected));
  EXPECT_TRUE(frame->BtnSprCompressInfo->isEnabled());
  // The figures of the report do not depend on how often it runs.
  QTest::mouseClick(frame->BtnSprCompressInfo, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1], messages[0]);

  // Each sprite is encoded once per report: one step of progress each.
  std::vector<int> steps;
  gfx::SpriteSizeReportText(w, [&](int done, int total) {
    EXPECT_EQ(total, static_cast<int>(w.Sprites.size()));
    steps.push_back(done);
  });
  ASSERT_EQ(steps.size(), w.Sprites.size());
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<int>(i + 1));
}

TEST_F(UseFixture, TheExportCompressesOffTheWindowWithProgress) {
  gfx::Worksheet& w = frame->Sheet;
  addBigSprites(w, 3);
  QTest::mouseClick(scene->BtnSceneNew, Qt::LeftButton);
  gfx::Worksheet expected;
  expected.Sprites = w.Sprites;
  expected.Scenes = w.Scenes;
  expected.Anims = w.Anims;
  const int flags = gfx::gefScenes | gfx::gefAnims | gfx::gefBaseTable;
  const auto text = gfx::GraphicsExport(expected).Export(flags);
  ASSERT_TRUE(text);

  QsciScintilla editor;
  editor.setText("\t\t\t\tORG\t6639\r\n");
  frame->OnSelectExportTarget = [&](int& f, bool, bool, bool) {
    f = flags;
    return &editor;
  };
  const WhileWorking seen = whileWorking(
      frame.get(), [&] { EXPECT_EQ(frame->ExportToProgramData(), text->ExportedBytes); });
  EXPECT_TRUE(seen.answered);
  EXPECT_TRUE(seen.progressWaiting);
  EXPECT_FALSE(seen.frameEnabled);
  EXPECT_TRUE(frame->isEnabled());
  EXPECT_TRUE(editor.text().contains("big2:"));
  EXPECT_TRUE(editor.text().contains(
      QString::fromStdString(base::text::cp1250ToUtf8(text->Data).substr(0, 200))));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::number(text->ExportedBytes)));
  // The settled document is the frame's again.
  ASSERT_EQ(w.Scenes.size(), 1u);
  EXPECT_EQ(w.Scene(0).Palette, expected.Scene(0).Palette);
}

}  // namespace
