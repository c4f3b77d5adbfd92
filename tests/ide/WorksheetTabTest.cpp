// The graphics worksheet tab of the main window, driven through its commands
// under the offscreen platform: new, save, close, open again, the questions
// about unsaved work, and that there is only ever one such tab.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <optional>

#include "FormFixture.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/GridHeaderCheck.h"
#include "base/IniFile.h"
#include "gfx/Scene.h"
#include "gfx/ui/AnimTab.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/SceneTab.h"
#include "gfx/ui/SpritePanel.h"
#include "ide/FrmEditTabSel.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

constexpr const char* kQuestion = "A grafikus munkaasztal nincs mentve! Elmentsem?";

// The export dialog driven as a user would: boxes, the list, then Ok or Mégsem.
struct DialogScript {
  std::function<void(TFormEditTabSel&)> fill;
  bool ok = true;
  int shown = 0;
  int operator()(QDialog& d) {
    auto& dialog = dynamic_cast<TFormEditTabSel&>(d);
    ++shown;
    dialog.show();
    if (fill) fill(dialog);
    (ok ? dialog.BtnOk : dialog.BtnCancel)->click();
    const int result = dialog.result();
    dialog.hide();
    return result;
  }
};

class WorksheetTab : public test::FormFixture {
 protected:
  static QAction* action(TFormMain& f, const char* name) {
    auto* a = f.findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  static gfx::ui::TFrameGraphEditor* frame(TFormMain& f) {
    const int slot = f.WorksheetSlot();
    return slot >= 0 ? f.EditorPanels[slot].GraphicsFrame : nullptr;
  }
  // A worksheet file with one sprite of the given name.
  std::string sheetFile(const std::string& file, const std::string& sprite) {
    gfx::Worksheet w;
    w.AddSprite(sprite, 4, 2, 0, 0);
    w.Sprite(0).Pixels = {0x12, 0x34, 0x56, 0x78};
    EXPECT_TRUE(w.SaveWorksheet(dir.file(file)));
    return dir.file(file);
  }
  // An edit that records an undo snapshot, as every drawing edit does.
  static void edit(TFormMain& f, const std::string& sprite) {
    frame(f)->Sheet.AddSprite(sprite, 2, 2, 0, 0);
    frame(f)->Sheet.PushUndoSnapshot();
    ASSERT_TRUE(frame(f)->Modified());
  }
  static std::vector<std::string> spriteNames(TFormMain& f) {
    std::vector<std::string> names;
    for (const auto& s : frame(f)->Sheet.Sprites) names.push_back(s.Name);
    return names;
  }
  // A code tab holding the source, the worksheet tab beside it, and the
  // export dialog answered by the script. Returns the code tab's editor.
  QsciScintilla* codeAndSheet(TFormMain& f, const std::string& source, DialogScript& script) {
    EXPECT_TRUE(base::files::writeFile(dir.file("game.zq80asm"), source));
    EXPECT_TRUE(f.OpenSourceFile(dir.file("game.zq80asm")));
    QsciScintilla* editor = f.CurrentEditor;
    EXPECT_TRUE(f.OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
    f.ShowModal = [&script](QDialog& d) { return script(d); };
    return editor;
  }
  static Prompter::FileChoice choice(const std::string& path) {
    return {QString::fromStdString(path), 1};
  }
  // Opens a worksheet with a scene and an animation and brings the pages to
  // the front in `order` in a window of 1280 x 720. Each time `page` is in
  // front it gets all the width it asks for: the pages do not scroll sideways.
  void expectPageFitsA1280WideWindow(int page, std::initializer_list<int> order) {
    auto f = makeForm();
    ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
    gfx::ui::TFrameGraphEditor* g = frame(*f);
    g->TabSheetScene->BtnSceneNewClick();
    g->TabSheetAnim->BtnAnimNew->click();
    f->show();
    auto* pages = g->findChild<QScrollArea*>("ScrollBoxPages");
    ASSERT_NE(pages, nullptr);
    for (int front : order) {
      g->PageControlScene->setCurrentIndex(front);
      f->resize(1280, 720);
      QApplication::processEvents();
      QApplication::processEvents();
      if (front != page) continue;
      EXPECT_LE(g->PageControlScene->widget(page)->minimumSizeHint().width(),
                pages->viewport()->width())
          << "page " << page;
      EXPECT_EQ(pages->horizontalScrollBar()->maximum(), 0) << "page " << page;
    }
    f->hide();
  }
};

TEST_F(WorksheetTab, NewSaveCloseAndOpenAgain) {
  auto f = makeForm();
  f->OpenSourceFile(base::files::joinPath(dir.path(), "x.zq80asm"));  // missing: no tab
  ASSERT_TRUE(base::files::writeFile(dir.file("main.zq80asm"), "nop"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("main.zq80asm")));
  const auto path = dir.file("art.zq80work");
  prompter.files = {choice(path)};
  action(*f, "NewGraphUtil")->trigger();
  ASSERT_EQ(prompter.dialogs.size(), 1u);
  EXPECT_EQ(prompter.dialogs[0].name, "Proba.zq80work");
  EXPECT_EQ(prompter.dialogs[0].filter, f->WorksheetFilter);
  EXPECT_FALSE(base::files::exists(path));  // nothing written yet

  const int slot = f->ActiveSlot();
  ASSERT_EQ(slot, f->WorksheetSlot());
  EXPECT_EQ(f->EditorPanels[slot].FileKind, fkWorksheet);
  EXPECT_EQ(f->EditorPanels[slot].CodeEditor, nullptr);
  EXPECT_EQ(f->EditorPanels[slot].GraphicsFrame->objectName(), QString("GraphEdit%1").arg(slot));
  EXPECT_EQ(f->PageControl1->tabText(1), "art.zq80work       ");
  EXPECT_EQ(f->TabPath(slot), path);
  EXPECT_EQ(f->CurrentEditor, nullptr);
  EXPECT_FALSE(action(*f, "NewGraphUtil")->isEnabled());
  EXPECT_TRUE(f->WorksheetToPrgData->isEnabled());
  EXPECT_FALSE(f->Debugger1->isEnabled());
  EXPECT_TRUE(f->PnlInfoLabels->isHidden());

  // Switching tabs moves the commands with the kind of tab.
  f->PageControl1->setCurrentIndex(0);
  EXPECT_EQ(f->CurrentEditor, f->EditorPanels[0].CodeEditor);
  EXPECT_FALSE(f->WorksheetToPrgData->isEnabled());
  EXPECT_TRUE(f->Debugger1->isEnabled());
  f->PageControl1->setCurrentIndex(1);
  EXPECT_EQ(f->CurrentEditor, nullptr);
  EXPECT_TRUE(f->WorksheetToPrgData->isEnabled());
  EXPECT_FALSE(f->Debugger1->isEnabled());

  edit(*f, "ball");
  action(*f, "SaveGraphUtil")->trigger();
  EXPECT_FALSE(frame(*f)->Modified());
  EXPECT_EQ(f->Settings.RecentFiles.front(), path);
  gfx::Worksheet written;
  ASSERT_TRUE(written.LoadWorksheet(path));
  ASSERT_EQ(written.Sprites.size(), 1u);
  EXPECT_EQ(written.Sprites[0].Name, "ball");

  // Saved work closes without a question; the new command is back.
  EXPECT_TRUE(f->CloseTabAsking(f->WorksheetSlot()));
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(f->WorksheetSlot(), -1);
  EXPECT_EQ(f->PageControl1->count(), 1);
  EXPECT_TRUE(action(*f, "NewGraphUtil")->isEnabled());
  EXPECT_EQ(f->CurrentEditor, f->EditorPanels[0].CodeEditor);

  // Opened again through the open command, and once more through the recent
  // entry: the same worksheet, in the one tab.
  prompter.files = {choice(path)};
  action(*f, "OpenGraphUtil")->trigger();
  ASSERT_NE(frame(*f), nullptr);
  EXPECT_EQ(frame(*f)->Sheet.Sprites, written.Sprites);
  EXPECT_FALSE(frame(*f)->Modified());
  QAction* recent = nullptr;
  for (QAction* a : f->MnuFile->actions())
    if (a->objectName() == "RecentFile0") recent = a;
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->data().toString().toStdString(), path);
  recent->trigger();
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(frame(*f)->Sheet.Sprites, written.Sprites);
  EXPECT_TRUE(prompter.errors.isEmpty());
  EXPECT_TRUE(prompter.warnings.isEmpty());
}

TEST_F(WorksheetTab, UnsavedWorkIsAskedAboutYesNoCancel) {
  const auto a = sheetFile("a.zq80work", "first");
  const auto b = sheetFile("b.zq80work", "second");
  auto f = makeForm();
  ASSERT_TRUE(f->OpenGraphWorksheet(a));
  edit(*f, "added");

  // Opening another worksheet over unsaved work.
  prompter.answers = {Prompter::Cancel};
  EXPECT_FALSE(f->OpenGraphWorksheet(b));
  EXPECT_EQ(prompter.questions, QStringList({kQuestion}));
  EXPECT_EQ(spriteNames(*f), (std::vector<std::string>{"first", "added"}));
  EXPECT_EQ(f->TabPath(f->WorksheetSlot()), a);

  prompter.answers = {Prompter::Yes};
  EXPECT_TRUE(f->OpenGraphWorksheet(b));
  EXPECT_EQ(spriteNames(*f), std::vector<std::string>{"second"});
  EXPECT_EQ(f->TabPath(f->WorksheetSlot()), b);
  gfx::Worksheet savedA;
  ASSERT_TRUE(savedA.LoadWorksheet(a));
  EXPECT_EQ(savedA.Sprites.size(), 2u);

  edit(*f, "lost");
  prompter.answers = {Prompter::No};
  EXPECT_TRUE(f->OpenGraphWorksheet(a));
  EXPECT_EQ(spriteNames(*f), (std::vector<std::string>{"first", "added"}));
  gfx::Worksheet savedB;
  ASSERT_TRUE(savedB.LoadWorksheet(b));
  EXPECT_EQ(savedB.Sprites.size(), 1u);

  // The close box asks the same question.
  edit(*f, "boxed");
  const int slot = f->WorksheetSlot();
  prompter.answers = {Prompter::Cancel};
  EXPECT_FALSE(f->CloseTabAsking(slot));
  EXPECT_NE(f->WorksheetSlot(), -1);

  // So does closing the window: Cancel keeps everything, No closes unsaved.
  prompter.questions.clear();
  prompter.answers = {Prompter::Cancel};
  EXPECT_FALSE(f->FormClose());
  EXPECT_EQ(prompter.questions, QStringList({kQuestion}));
  EXPECT_FALSE(base::IniFile(dir.file("q.ini")).sectionExists("SheetFiles"));
  prompter.answers = {Prompter::Yes};
  EXPECT_TRUE(f->FormClose());
  ASSERT_TRUE(savedA.LoadWorksheet(a));
  EXPECT_EQ(savedA.Sprites.size(), 3u);
  EXPECT_EQ(base::IniFile(dir.file("q.ini")).readString("SheetFiles", "SheetFile1", ""), a + ",1");

  prompter.answers = {Prompter::No};
  edit(*f, "dropped");
  EXPECT_TRUE(f->CloseTabAsking(slot));
  EXPECT_EQ(f->WorksheetSlot(), -1);
  ASSERT_TRUE(savedA.LoadWorksheet(a));
  EXPECT_EQ(savedA.Sprites.size(), 3u);
}

TEST_F(WorksheetTab, TheWindowsEditingCommandsReachTheWorksheet) {
  auto f = makeForm();
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  edit(*f, "second");
  edit(*f, "third");

  // Undo and redo of the Edit menu act on the worksheet, twice over.
  for (int round = 0; round < 2; ++round) {
    action(*f, "CmdUndo")->trigger();
    EXPECT_EQ(spriteNames(*f), (std::vector<std::string>{"first", "second"}));
    action(*f, "CmdUndo")->trigger();
    EXPECT_EQ(spriteNames(*f), std::vector<std::string>{"first"});
    action(*f, "CmdRedo")->trigger();
    action(*f, "CmdRedo")->trigger();
    EXPECT_EQ(spriteNames(*f), (std::vector<std::string>{"first", "second", "third"}));
  }

  // Page Up and Page Down step through the sprites from the window's keys.
  frame(*f)->Sheet.SelectedSprite = 0;
  frame(*f)->ShowSelectedSprite(-1);
  frame(*f)->setFocus();
  QTest::keyClick(frame(*f), Qt::Key_PageUp);
  EXPECT_EQ(frame(*f)->Sheet.SelectedSprite, 1);
  QTest::keyClick(frame(*f), Qt::Key_PageUp);
  QTest::keyClick(frame(*f), Qt::Key_PageDown);
  EXPECT_EQ(frame(*f)->Sheet.SelectedSprite, 1);

  // The close box's question saves through the worksheet's own file.
  prompter.answers = {Prompter::Yes};
  EXPECT_TRUE(f->CloseTabAsking(f->WorksheetSlot()));
  EXPECT_EQ(prompter.questions, QStringList({kQuestion}));
  gfx::Worksheet saved;
  ASSERT_TRUE(saved.LoadWorksheet(dir.file("a.zq80work")));
  EXPECT_EQ(saved.Sprites.size(), 3u);
}

// Coming back to the worksheet tab shows the selected scene anew: the row
// selection and the zoom are dropped and the view is drawn from the model.
TEST_F(WorksheetTab, SwitchingBackToTheWorksheetShowsTheSelectedSceneAgain) {
  auto f = makeForm();
  ASSERT_TRUE(base::files::writeFile(dir.file("main.zq80asm"), "nop"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("main.zq80asm")));
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  gfx::ui::SceneTab* scenes = frame(*f)->TabSheetScene;
  gfx::Worksheet& sheet = frame(*f)->Sheet;
  sheet.SelectedSprite = 0;
  scenes->BtnSceneNewClick();
  ASSERT_EQ(sheet.SelectedScene, 0);
  scenes->BtnNewSceneRowClick();
  ASSERT_NE(sheet.SelectedSceneRow, -1);
  const QImage before = scenes->ImageSceneView->picture();
  ASSERT_FALSE(before.isNull());

  for (int round = 0; round < 2; ++round) {
    f->PageControl1->setCurrentIndex(0);
    ASSERT_NE(f->CurrentEditor, nullptr);
    // Changed behind the view while the code tab is in front.
    sheet.Scenes[0].BackColor = uint8_t(5 + round);
    scenes->ChkSceneVievZoom2x->setChecked(true);
    f->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f->CurrentEditor, nullptr);
    EXPECT_EQ(sheet.SelectedSceneRow, -1);
    EXPECT_FALSE(scenes->ChkSceneVievZoom2x->isChecked());
    EXPECT_EQ(scenes->Editor.SceneViewBuffer.At(100, 100), 5 + round);
    EXPECT_NE(scenes->ImageSceneView->picture(), before);
  }
}

// The worksheet fits a window of ordinary size: the window with both kinds of
// tab takes 1024 x 700, and the frame asks for no more than its tab has.
TEST_F(WorksheetTab, TheWindowWithAWorksheetFitsAnOrdinaryScreen) {
  auto f = makeForm();
  ASSERT_TRUE(base::files::writeFile(dir.file("main.zq80asm"), "nop"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("main.zq80asm")));
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  frame(*f)->TabSheetScene->BtnSceneNewClick();
  f->show();
  for (int page : {1, 0, 1}) {
    f->PageControl1->setCurrentIndex(page);
    f->resize(1024, 700);
    QApplication::processEvents();
    EXPECT_EQ(f->size(), QSize(1024, 700)) << "page " << page;
  }
  const QSize room = f->PageControl1->currentWidget()->size();
  const QSize wanted = frame(*f)->minimumSizeHint();
  EXPECT_LE(wanted.width(), room.width());
  EXPECT_LE(wanted.height(), room.height());
  EXPECT_EQ(frame(*f)->size(), room);
  // Without the sprite editor the pages take the whole height but the
  // atlas's, which stays for placing sprites.
  frame(*f)->ChkSprEditViewVisible->setChecked(false);
  QApplication::processEvents();
  gfx::ui::SpritePanel* sprites = frame(*f)->Sprites;
  EXPECT_TRUE(sprites->PnlSpriteAtlas->isVisible());
  EXPECT_FALSE(sprites->PanelSprEditorMain->isVisible());
  EXPECT_EQ(frame(*f)->Splitter1->widget(0)->height(), sprites->minimumSizeHint().height());
  EXPECT_EQ(frame(*f)->Splitter1->widget(1)->height(), frame(*f)->Splitter1->height() -
                                                           frame(*f)->Splitter1->handleWidth() -
                                                           sprites->minimumSizeHint().height());
  f->hide();
}

TEST_F(WorksheetTab, GridHeadersFitTheirColumnsOnBothScreens) {
  auto f = makeForm();
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  frame(*f)->TabSheetScene->BtnSceneNewClick();
  f->show();
  for (const QSize size : {QSize(1920, 1080), QSize(1280, 800)}) {
    f->resize(size);
    for (int page : {0, 1}) {
      frame(*f)->PageControlScene->setCurrentIndex(page);
      QApplication::processEvents();
      const QStringList cut = tvc::test::cutHeaders(*f);
      EXPECT_TRUE(cut.isEmpty()) << size.width() << ": " << cut.join('\n').toStdString();
    }
  }
  f->hide();
}

// In a window of 1280 x 720 the scene page gets all the width it asks for, so
// its pages do not scroll sideways, also after the animator page was in front.
TEST_F(WorksheetTab, TheScenePageFitsA1280WideWindowWithoutScrollingSideways) {
  expectPageFitsA1280WideWindow(0, {0, 1, 0});
}

// The same for the animator page, also after the scene page was in front.
TEST_F(WorksheetTab, TheAnimatorPageFitsA1280WideWindowWithoutScrollingSideways) {
  expectPageFitsA1280WideWindow(1, {1, 0, 1});
}

TEST_F(WorksheetTab, OnlyOneGraphicsTab) {
  const auto a = sheetFile("a.zq80work", "first");
  const auto b = sheetFile("b.zq80work", "second");
  auto f = makeForm();
  ASSERT_TRUE(base::files::writeFile(dir.file("main.zq80asm"), "nop"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("main.zq80asm")));
  ASSERT_TRUE(f->OpenGraphWorksheet(a));
  f->PageControl1->setCurrentIndex(0);

  // The new command, run while the tab exists, only brings it to the front.
  prompter.files = {choice(dir.file("other.zq80work"))};
  f->NewGraphUtilExecute();
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->ActiveSlot(), f->WorksheetSlot());
  EXPECT_EQ(f->TabPath(f->WorksheetSlot()), a);
  EXPECT_EQ(spriteNames(*f), std::vector<std::string>{"first"});

  // Opening another worksheet from a code tab reuses the tab.
  f->PageControl1->setCurrentIndex(0);
  ASSERT_TRUE(f->OpenGraphWorksheet(b));
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->ActiveSlot(), f->WorksheetSlot());
  EXPECT_EQ(f->PageControl1->tabText(1), "b.zq80work       ");
  EXPECT_EQ(spriteNames(*f), std::vector<std::string>{"second"});
  EXPECT_TRUE(prompter.questions.isEmpty());

  // Sixteen tabs: no slot for a worksheet, and the user is told so.
  f->CloseTab(f->WorksheetSlot());
  for (int i = 1; i < TFormMain::kSlotCount; ++i) ASSERT_TRUE(f->AddCodeTab("n.zq80asm", "/x", 0));
  EXPECT_FALSE(f->OpenGraphWorksheet(a));
  EXPECT_EQ(f->WorksheetSlot(), -1);
  EXPECT_TRUE(prompter.warnings.isEmpty());
  EXPECT_EQ(prompter.errors.size(), 1);
}

TEST_F(WorksheetTab, ARefusedFileOpensNothingAndKeepsTheTabsOwnFile) {
  const auto a = sheetFile("a.zq80work", "first");
  const auto bad = dir.file("bad.zq80work");
  ASSERT_TRUE(base::files::writeFile(bad, std::string("TVCW00")));
  auto f = makeForm();
  EXPECT_FALSE(f->OpenGraphWorksheet(bad));
  EXPECT_EQ(f->PageControl1->count(), 0);
  ASSERT_EQ(prompter.warnings.size(), 1);
  EXPECT_TRUE(prompter.warnings[0].contains("bad.zq80work"));
  EXPECT_TRUE(action(*f, "NewGraphUtil")->isEnabled());

  ASSERT_TRUE(f->OpenGraphWorksheet(a));
  EXPECT_FALSE(f->OpenGraphWorksheet(bad));
  EXPECT_EQ(f->TabPath(f->WorksheetSlot()), a);
  EXPECT_EQ(spriteNames(*f), std::vector<std::string>{"first"});
  // A save now writes the tab's own file, never the refused one.
  edit(*f, "more");
  EXPECT_TRUE(f->SaveGraphUtilExecute());
  EXPECT_EQ(base::files::readText(bad), "TVCW00");
  EXPECT_FALSE(f->OpenGraphWorksheet(dir.file("missing.zq80work")));
  EXPECT_EQ(prompter.warnings.size(), 2);
}

TEST_F(WorksheetTab, SaveAsMakesTheTabTheNewFileAndAddsTheExtension) {
  const auto a = sheetFile("a.zq80work", "first");
  auto f = makeForm();
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  ASSERT_TRUE(f->OpenGraphWorksheet(a));
  edit(*f, "second");
  f->Settings.WorksheetDefPath = dir.path();
  QAction* saveAs = action(*f, "SaveGraphUtilAs");
  ASSERT_TRUE(saveAs);
  // Cancelled: nothing is written and the tab stays as it was.
  prompter.files = {std::nullopt};
  ASSERT_TRUE(test::chooseFromMenu(f.get(), saveAs));
  EXPECT_FALSE(base::files::exists(dir.file("copy.zq80work")));
  EXPECT_TRUE(frame(*f)->Modified());

  prompter.files = {choice(dir.file("copy"))};
  ASSERT_TRUE(test::chooseFromMenu(f.get(), saveAs));
  EXPECT_EQ(prompter.dialogs.back().folder.toStdString(), dir.path());
  EXPECT_EQ(prompter.dialogs.back().name, "a.zq80work");
  const auto copyPath = dir.file("copy.zq80work");
  gfx::Worksheet copy;
  ASSERT_TRUE(copy.LoadWorksheet(copyPath));
  EXPECT_EQ(copy.Sprites.size(), 2u);
  EXPECT_EQ(f->Settings.RecentFiles.front(), copyPath);
  // The tab is the new file now, and saved.
  const int slot = f->WorksheetSlot();
  EXPECT_EQ(f->TabPath(slot), copyPath);
  EXPECT_EQ(
      f->PageControl1->tabText(f->PageControl1->indexOf(f->EditorPanels[slot].TabSheet)).trimmed(),
      "copy.zq80work");
  EXPECT_FALSE(frame(*f)->Modified());

  // The next edit and save go to the new file; the old one keeps what it had.
  edit(*f, "third");
  ASSERT_TRUE(test::chooseFromMenu(f.get(), action(*f, "SaveGraphUtil")));
  ASSERT_TRUE(copy.LoadWorksheet(copyPath));
  EXPECT_EQ(copy.Sprites.size(), 3u);
  gfx::Worksheet own;
  ASSERT_TRUE(own.LoadWorksheet(a));
  EXPECT_EQ(own.Sprites.size(), 1u);

  // Unsaved work is asked about on close, and Yes writes the new file only.
  edit(*f, "fourth");
  prompter.answers = {Prompter::Yes};
  EXPECT_TRUE(f->CloseTabAsking(f->WorksheetSlot()));
  EXPECT_EQ(prompter.questions, QStringList({kQuestion}));
  ASSERT_TRUE(copy.LoadWorksheet(copyPath));
  EXPECT_EQ(copy.Sprites.size(), 4u);
  ASSERT_TRUE(own.LoadWorksheet(a));
  EXPECT_EQ(own.Sprites.size(), 1u);
  EXPECT_TRUE(prompter.errors.isEmpty());
}

TEST_F(WorksheetTab, ExportDialogChoicesBecomeTheOptions) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("game.asm", dir.path(), fkAsm));
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  ASSERT_TRUE(f->AddCodeTab("main.C", dir.path(), fkC));
  DialogScript script;
  f->ShowModal = [&](QDialog& d) { return script(d); };

  // Only the scene box, the second code tab: the C bit from its name.
  QStringList listed;
  script.fill = [&](TFormEditTabSel& d) {
    for (int i = 0; i < d.ListBox1->count(); ++i) listed << d.ListBox1->item(i)->text().trimmed();
    for (QCheckBox* b : d.findChildren<QCheckBox*>()) b->setChecked(false);
    d.ChkSceneExport->setChecked(true);
    d.ListBox1->setCurrentRow(1);
  };
  int flags = -1;
  EXPECT_EQ(f->SelectExportTarget(flags, true, true, true), f->EditorPanels[2].CodeEditor);
  EXPECT_EQ(flags, 65537);
  EXPECT_EQ(listed, QStringList({"game.asm", "main.C"}));  // the graphics tab is no target

  // Presets off: both panels hidden, the base table ticked; the hidden
  // animation boxes still count.
  script.fill = [&](TFormEditTabSel& d) {
    EXPECT_FALSE(d.ChkSceneExport->isChecked());
    EXPECT_FALSE(d.ChkAnimExport->isChecked());
    EXPECT_FALSE(d.PanelSceneChkHolder->isVisible());
    EXPECT_FALSE(d.PanelAnimChkHolder->isVisible());
    d.ChkAnimExport->click();
    EXPECT_TRUE(d.PanelAnimChkHolder->isVisible());
    d.ChkAnimExport->click();
    EXPECT_EQ(d.ListBox1->currentRow(), 0);
  };
  flags = -1;
  EXPECT_EQ(f->SelectExportTarget(flags, false, false, true), f->EditorPanels[0].CodeEditor);
  EXPECT_EQ(flags, 256 + 8 + 16);

  // Cancel leaves the caller's -1.
  script.fill = nullptr;
  script.ok = false;
  flags = -1;
  EXPECT_EQ(f->SelectExportTarget(flags, true, true, true), nullptr);
  EXPECT_EQ(flags, -1);

  // Without a code tab Ok only says so, and the dialog stays open.
  f->CloseTab(0);
  f->CloseTab(2);
  script.ok = true;
  script.fill = [&](TFormEditTabSel& d) {
    EXPECT_EQ(d.ListBox1->count(), 0);
    d.BtnOk->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter.errors, QStringList({"Nincs kiválasztva tétel!"}));
    d.ListBox1->clearSelection();
  };
  script.ok = false;
  EXPECT_EQ(f->SelectExportTarget(flags, true, true, true), nullptr);
  EXPECT_EQ(flags, -1);
}

TEST_F(WorksheetTab, ExportingTwiceWritesOneCopyAndUndoRestores) {
  auto f = makeForm();
  DialogScript script;
  QsciScintilla* editor = codeAndSheet(*f, "\t\t\t\tORG\t6639\r\n\tKEZD\tret\r\n", script);
  const QString original = editor->text();

  f->WorksheetToPrgData->trigger();
  ASSERT_EQ(script.shown, 1);
  // The code tab comes to the front with the data in it.
  EXPECT_EQ(f->CurrentEditor, editor);
  EXPECT_FALSE(f->WorksheetToPrgData->isEnabled());
  ASSERT_EQ(prompter.warnings.size(), 1);
  EXPECT_TRUE(prompter.warnings[0].startsWith(
      "Kiírt asm blokk hossza byte-okban (ennyit foglal az adatblokk a TVC-n): "));
  const QString once = editor->text();
  EXPECT_TRUE(once.startsWith(original));
  EXPECT_EQ(once.count("#pragma rem START_GFX_DATA"), 1);
  EXPECT_TRUE(once.contains("SPR_IND_FIRST"));
  EXPECT_TRUE(f->EditorPanels[0].Modified);

  // Again from the worksheet tab, twice: still one copy, between the markers.
  ASSERT_TRUE(f->ActivateWorksheetTab());
  f->WorksheetToPrgData->trigger();
  const QString twice = editor->text();
  EXPECT_EQ(twice.count("#pragma rem START_GFX_DATA"), 1);
  EXPECT_EQ(twice.count("#pragma rem END_GFX_DATA"), 1);
  EXPECT_EQ(twice.count("SPR_IND_FIRST"), 1);
  ASSERT_TRUE(f->ActivateWorksheetTab());
  f->WorksheetToPrgData->trigger();
  EXPECT_EQ(editor->text(), twice);
  EXPECT_TRUE(editor->text().startsWith(original));

  // What the export wrote assembles.
  z80asm a;
  a.Assemble(TFormMain::EditorLines(editor), dir.file("game.zq80asm"));
  EXPECT_EQ(a.ErrorCount, 0);

  // Each export is one undo step.
  editor->undo();
  EXPECT_EQ(editor->text(), twice);
  editor->undo();
  EXPECT_EQ(editor->text(), once);
  editor->undo();
  EXPECT_EQ(editor->text(), original);

  // Cancelled in the dialog: nothing written, nothing said.
  ASSERT_TRUE(f->ActivateWorksheetTab());
  script.ok = false;
  prompter.warnings.clear();
  f->WorksheetToPrgData->trigger();
  EXPECT_EQ(editor->text(), original);
  EXPECT_TRUE(prompter.warnings.isEmpty());
}

// The export settles each 16-colour scene's first palette entry to its
// background; the scene view shows that at once, and the lists keep the
// scene and animation the user had selected.
TEST_F(WorksheetTab, AfterAnExportTheViewsShowTheSelectedSceneAsItNowIs) {
  gfx::Worksheet w;
  w.AddSprite("tile", 4, 2, 4, 0);
  w.Sprite(0).Pixels = {0x00, 0x00, 0x00, 0x00};  // type 4: value 0 is palette entry 0
  gfx::SceneEditor scenes(w);
  for (const char* name : {"one", "two"}) {
    const int sc = scenes.AddScene(name, 2, 3, 16, 16);
    w.Scene(sc).Palette[0] = 9;
    ASSERT_GE(scenes.AddSceneRow(sc, "tile", 0, 0, 0), 0);
  }
  ASSERT_TRUE(w.SaveWorksheet(dir.file("p.zq80work")));

  auto f = makeForm();
  DialogScript script;
  ASSERT_TRUE(base::files::writeFile(dir.file("game.zq80asm"), "\tret\r\n"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("game.zq80asm")));
  QsciScintilla* editor = f->CurrentEditor;
  ASSERT_TRUE(f->OpenGraphWorksheet(dir.file("p.zq80work")));
  f->ShowModal = [&script](QDialog& d) { return script(d); };
  gfx::ui::SceneTab* tab = frame(*f)->TabSheetScene;
  tab->LBoxSceneHead->setCurrentRow(1);
  tab->LBoxSceneHeadClick();
  ASSERT_EQ(frame(*f)->Sheet.SelectedScene, 1);
  ASSERT_EQ(tab->Editor.SceneViewBuffer.At(0, 0), 9);

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(f->ActivateWorksheetTab());
    f->WorksheetToPrgData->trigger();
    ASSERT_EQ(f->CurrentEditor, editor);
    ASSERT_TRUE(editor->text().contains("START_GFX_DATA"));
    EXPECT_EQ(frame(*f)->Sheet.Scene(1).Palette[0], 3);
    EXPECT_EQ(frame(*f)->Sheet.SelectedScene, 1);
    EXPECT_EQ(tab->LBoxSceneHead->currentRow(), 1);
    EXPECT_EQ(tab->Editor.SceneViewBuffer.At(0, 0), 3);
    EXPECT_EQ(tab->ImageSceneView->picture().pixel(0, 0),
              tab->ImageSceneView->picture().pixel(15, 15));
  }
}

TEST_F(WorksheetTab, AnExportThatCannotBeWrittenChangesNothingAndSaysWhy) {
  auto f = makeForm();
  DialogScript script;
  QsciScintilla* editor = codeAndSheet(*f,
                                       "#pragma rem START_GFX_DATA\r\n; old\r\n"
                                       "#pragma rem START_GFX_DATA\r\n#pragma rem END_GFX_DATA\r\n",
                                       script);
  const QString original = editor->text();

  // Doubled markers: nothing written, the tab still comes up, the user is told.
  f->WorksheetToPrgData->trigger();
  EXPECT_EQ(editor->text(), original);
  EXPECT_EQ(f->CurrentEditor, editor);
  ASSERT_EQ(prompter.warnings.size(), 1);
  EXPECT_TRUE(prompter.warnings[0].contains("START_GFX_DATA"));

  // A scene the runtime could not read: refused, named, nothing written.
  ASSERT_TRUE(f->ActivateWorksheetTab());
  gfx::SceneHeadElement big;
  big.Name = "huge";
  big.Rows.resize(300);
  for (auto& row : big.Rows) row.SpriteName = "first";
  frame(*f)->Sheet.Scenes.push_back(big);
  prompter.warnings.clear();
  f->WorksheetToPrgData->trigger();
  EXPECT_EQ(editor->text(), original);
  ASSERT_EQ(prompter.warnings.size(), 1);
  EXPECT_TRUE(prompter.warnings[0].contains("\"huge\"")) << prompter.warnings[0].toStdString();
  EXPECT_EQ(f->ActiveSlot(), f->WorksheetSlot());
}

TEST_F(WorksheetTab, FontSetGoesToTheClipboard) {
  auto f = makeForm();
  ASSERT_TRUE(f->OpenGraphWorksheet(sheetFile("a.zq80work", "first")));
  gfx::ui::TFrameGraphEditor* fr = frame(*f);
  fr->Sheet.Sprite(0).FontChar = 34;
  std::optional<QString> answer = QString("Font neve");
  fr->OnInputQuery = [&](const QString& title, const QString& prompt, const QString& preset) {
    EXPECT_EQ(title, "Font név");
    EXPECT_EQ(prompt, "A karakter készlet neve:");
    EXPECT_EQ(preset, "Font neve");
    return answer;
  };
  QApplication::clipboard()->setText("kept");
  fr->GenFntSetClick();  // the name left as it was
  answer.reset();
  fr->GenFntSetClick();  // cancelled
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  answer = "Abc";
  fr->GenFntSetClick();
  const QString font = QApplication::clipboard()->text();
  EXPECT_TRUE(font.startsWith("//{\t Font adatok: qAbc\r\n#asm\t/* NE VÁLTOZTASD MEG! */\r\n"));
  EXPECT_TRUE(font.contains("\t@fnt34"));

  fr->ChkFontSetClick();
  ASSERT_FALSE(prompter.warnings.isEmpty());
  EXPECT_EQ(prompter.warnings.back(),
            "A következő sprite-oknál nincs beállítva a karakter hozzárendelés:\r\n");
}

}  // namespace
}  // namespace ide
