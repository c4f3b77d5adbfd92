// The active tab assembled on the worker thread while it is edited, driven
// through the real window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "FormFixture.h"
#include "QtTestSupport.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "base/Worker.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

class BackgroundAssembly : public test::FormFixture {
 protected:
  // Runs the event loop until no pass runs and none is pending.
  static bool settle(TFormMain& f) {
    return test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }, 60000);
  }
  static bool gridHas(const TFormMain& f, const QString& name) {
    for (int r = 0; r < f.GridLabels->rowCount(); ++r)
      if (auto* item = f.GridLabels->item(r, 1); item && item->text() == name) return true;
    return false;
  }
  // A source long enough that a pass is still running when it is stopped.
  static std::string longSource(const std::string& label) {
    std::string text = label + ":\tnop\r\n";
    for (int i = 0; i < 25000; ++i) text += "\tld a,1\r\n";  // fits in memory
    return text;
  }
};

TEST_F(BackgroundAssembly, TypingALabelShowsItInTheGrid) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  EXPECT_FALSE(gridHas(*f, "start"));
  f->CurrentEditor->setFocus();
  QTest::keyClicks(f->CurrentEditor, "start:\tld a,5");
  QTest::keyClick(f->CurrentEditor, Qt::Key_Return);
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "start"); }, 60000));
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->LblLabelGridRows->text(), "1");
  // Typed again: the grid follows the text, nothing from before stays.
  f->CurrentEditor->setText("other:\tnop\r\n");
  QTest::keyClick(f->CurrentEditor, Qt::Key_Backspace);
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "other"); }, 60000));
  EXPECT_FALSE(gridHas(*f, "start"));
  EXPECT_TRUE(f->BackgroundError.empty());
}

TEST_F(BackgroundAssembly, AStoppedPassPublishesNothing) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  const int published = f->BackgroundPassesPublished;
  f->CurrentEditor->setText(QString::fromStdString(longSource("late")));
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(f->compileThread->running());
  f->StopBackgroundAssembly();
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->BackgroundPassesPublished, published);
  EXPECT_FALSE(gridHas(*f, "late"));
}

TEST_F(BackgroundAssembly, ANewerRequestSupersedesTheRunningPass) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  const int published = f->BackgroundPassesPublished;
  f->CurrentEditor->setText(QString::fromStdString(longSource("first")));
  f->RequestBackgroundAssembly();
  // Five quick requests while it runs: one restart with the newest text.
  for (int i = 0; i < 5; ++i) {
    f->CurrentEditor->setText(QString::fromStdString(longSource("second" + std::to_string(i))));
    f->RequestBackgroundAssembly();
  }
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->BackgroundPassesPublished, published + 1);
  EXPECT_TRUE(gridHas(*f, "second4"));
  EXPECT_FALSE(gridHas(*f, "first"));
}

TEST_F(BackgroundAssembly, AMissingIncludeIsReportedAndClearsTheGrid) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  f->CurrentEditor->setText("good:\tnop\r\n");
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "good"); }, 60000));
  ASSERT_TRUE(settle(*f));
  f->CurrentEditor->setText("good:\tnop\r\n include \"nothere.zq80inc\"\r\n");
  const int published = f->BackgroundPassesPublished;
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return f->BackgroundPassesPublished > published; }, 60000));
  EXPECT_NE(f->BackgroundError.find("INCLUDE"), std::string::npos) << f->BackgroundError;
  EXPECT_FALSE(gridHas(*f, "good"));
  EXPECT_EQ(f->LblLabelGridRows->text(), "0");
}

TEST_F(BackgroundAssembly, ARefillLeavesNoRowOfTheFillBefore) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  auto pass = [&](const char* text) {
    f->CurrentEditor->setText(text);
    const int published = f->BackgroundPassesPublished;
    f->RequestBackgroundAssembly();
    EXPECT_TRUE(test::pumpUntil([&] { return f->BackgroundPassesPublished > published; }, 60000));
    EXPECT_TRUE(settle(*f));
  };
  auto names = [&] {
    QStringList all;
    for (int r = 0; r < f->GridLabels->rowCount(); ++r)
      all << (f->GridLabels->item(r, 1) ? f->GridLabels->item(r, 1)->text() : QString());
    return all;
  };
  pass("a:\tnop\r\nb:\tnop\r\nc:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"a", "b", "c"}));
  pass("d:\tnop\r\ne:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"d", "e"}));
  pass("a:\tnop\r\nb:\tnop\r\nc:\tnop\r\nd:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"a", "b", "c", "d"}));
  // A failed pass leaves one empty row, also in a build.
  pass("a:\tnop\r\n\tjp nowhere\r\n");
  EXPECT_EQ(names(), QStringList({""}));
  f->CurrentEditor->setText("x:\tnop\r\ny:\tnop\r\n");
  f->BuildActiveTab(2);
  EXPECT_EQ(names(), QStringList({"x", "y"}));
  f->CurrentEditor->setText("x:\tnop\r\n\tjp nowhere\r\n");
  f->BuildActiveTab(2);
  EXPECT_EQ(names(), QStringList({""}));
  settle(*f);
}

TEST_F(BackgroundAssembly, OnlyAssemblyTabsAreAssembled) {
  auto f = makeForm();
  for (const char* name : {"lib.alnk", "defs.zq80inc", "prog.c"}) {
    const int kind = std::string(name).ends_with(".c") ? fkC : fkAsmInclude;
    ASSERT_TRUE(f->AddCodeTab(name, dir.path(), kind));
    f->CurrentEditor->setText("skipped:\tnop\r\n");
    const int published = f->BackgroundPassesPublished;
    f->RequestBackgroundAssembly();
    ASSERT_TRUE(settle(*f));
    EXPECT_EQ(f->BackgroundPassesPublished, published) << name;
    EXPECT_FALSE(gridHas(*f, "skipped")) << name;
  }
}

TEST_F(BackgroundAssembly, ClosingTheWindowWhilePassRunsEndsIt) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  f->CurrentEditor->setText(QString::fromStdString(longSource("x")));
  f->RequestBackgroundAssembly();
  f.reset();  // must neither hang nor touch the window afterwards
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace ide
