// The main window's tools under the offscreen platform: grid layouts, the
// sound tool launchers, the hex dump, the help key, the routine library
// browser and the C program wizard.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>

#include "QtTestSupport.h"
#include "base/TempDir.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

using test::ScriptedPrompter;

class Tools : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureQtApp(); }
  std::unique_ptr<TFormMain> makeForm() {
    auto form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    return form;
  }
  static QAction* actionNamed(TFormMain& f, const char* name) {
    return f.findChild<QAction*>(name);
  }
  tvc::test::TempDir dir;
  ScriptedPrompter prompter;
};

TEST_F(Tools, GridLayoutSetsWidthsAndTitlesAndRefusesWhatDoesNotFit) {
  auto f = makeForm();
  QTableWidget grid(7, 5);
  grid.setHorizontalHeaderLabels({"a", "b", "c", "d", "e"});
  f->SetupGridColumns(&grid, "20,-; 200,Szimbólum neve; abc;; 50,Értéke");
  EXPECT_EQ(grid.rowCount(), 1);
  EXPECT_EQ(grid.columnWidth(0), 20);
  EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "a");
  EXPECT_EQ(grid.columnWidth(1), 200);
  EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Szimbólum neve");
  EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), "c");
  EXPECT_EQ(grid.columnWidth(4), 50);
  EXPECT_EQ(grid.horizontalHeaderItem(4)->text(), "Értéke");
  EXPECT_TRUE(prompter.errors.isEmpty());

  // Six columns for a grid of five, or a width that is no number: reported,
  // and the grid keeps every width, title and its rows.
  grid.setRowCount(3);
  for (const char* bad : {"30,x; 30,y; 30,z; 30,v; 30,w; 30,six", "30,x; 3o,y"}) {
    f->SetupGridColumns(&grid, bad);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.columnWidth(0), 20);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "a");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Szimbólum neve");
  }
  ASSERT_EQ(prompter.errors.size(), 2);
  EXPECT_TRUE(prompter.errors[0].contains("5 oszlopa")) << prompter.errors[0].toStdString();
  EXPECT_EQ(prompter.errors[1], "' 3o' is not a valid integer value");
}

TEST_F(Tools, SoundToolsAreInTheFileMenuAndSayWhenTheyAreMissing) {
  auto f = makeForm();
  const QList<QAction*> items = f->MnuFile->actions();
  const char* names[] = {"MusicEditor", "SvnTrackerConvert", "ConvertWAV", "SoundEffectEditor"};
  for (const char* name : names) {
    QAction* a = actionNamed(*f, name);
    ASSERT_TRUE(a) << name;
    EXPECT_TRUE(items.contains(a));
    EXPECT_LT(items.indexOf(a), items.indexOf(f->MnuExit));
  }
  EXPECT_EQ(items.back(), f->MnuExit);
  // Twice each: every opening starts afresh.
  for (int round = 0; round < 2; ++round)
    for (const char* name : names)
      if (!SoundToolAvailable(SoundTool::MusicEditor) || std::string(name) != "MusicEditor")
        actionNamed(*f, name)->trigger();
  EXPECT_TRUE(prompter.errors.contains(
      "A(z) \"WAV adatok bekonvertálása a vágólapra\" nem érhető el ebben a változatban."));
  EXPECT_TRUE(prompter.errors.contains(
      "A(z) \"Hangeffekt szerkesztő\" nem érhető el ebben a változatban."));

  // The closures are bound to the window and give its data lines.
  const SoundToolClosures c = f->SoundToolClosuresFor(SoundTool::SvnTrackerConv);
  int count = 0;
  EXPECT_EQ(c.OnFormatBytes({1, 2, 3}, count, 1), "\t\t\t\tdb\t1,2\r\n\t\t\t\tdb\t3");
  EXPECT_EQ(c.OnFormatWords({65535}, count, 31), "\t\t\t\tdw\t65535");
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(f->SoundToolClosuresFor(SoundTool::SoundEffectEditor).OnSetupGridColumns);
}

}  // namespace
}  // namespace ide
