// Tab close boxes and the key events of the code editors, through the real
// window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "ide/FrmInputData.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

namespace ide {
namespace {

class EditorEvents : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureQtApp(); }

  std::unique_ptr<TFormMain> makeForm() {
    auto form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), test::kPatienceMs));
    return form;
  }
  static QTabBar* bar(TFormMain& f) { return f.PageControl1->tabBar(); }
  // The middle of the close box of the tab at a page index.
  static QPoint boxOf(TFormMain& f, int index) {
    f.UpdateCloseBox(index);
    return f.EditorPanels[TFormMain::SlotOf(f.PageControl1->widget(index))].CloseBox.center();
  }
  static void press(TFormMain& f, Qt::MouseButton button, QPoint at) {
    QTest::mouseClick(bar(f), button, {}, at);
    QCoreApplication::processEvents();
  }
  static void settle(TFormMain& f) {
    test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }, 60000);
  }
  static std::string line(const QsciScintilla* e, int n) { return e->text(n).toStdString(); }
  // What the formatter makes of a line on its own.
  static std::string laidOut(const std::string& text) {
    z80asm a;
    return a.FormatLine(text, 3, 8);
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
};

TEST_F(EditorEvents, OnlyOneCloseBoxIsHotAtATime) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  f->AddCodeTab("b.zq80asm", dir.path(), fkAsm);
  const QPoint a = boxOf(*f, 0), b = boxOf(*f, 1);
  const QRect boxB = f->EditorPanels[1].CloseBox;
  ASSERT_FALSE(f->EditorPanels[0].CloseBox.intersects(boxB));
  // A square at the right end of each tab.
  EXPECT_EQ(boxB.width(), boxB.height());
  EXPECT_EQ(boxB.right() + 1, bar(*f)->tabRect(1).right() + 1 - 3);

  QTest::mouseMove(bar(*f), b);
  EXPECT_EQ(f->HotCloseBox, boxB);
  // Straight from one box onto the other: the first turns back first, the
  // second lights up on the next move.
  QTest::mouseMove(bar(*f), a);
  EXPECT_EQ(f->HotCloseBox, TFormMain::NoCloseBox());
  QTest::mouseMove(bar(*f), a + QPoint(1, 0));
  EXPECT_EQ(f->HotCloseBox, f->EditorPanels[0].CloseBox);
  QTest::mouseMove(bar(*f), QPoint(2, 2));
  EXPECT_EQ(f->HotCloseBox, TFormMain::NoCloseBox());
}

TEST_F(EditorEvents, AnyButtonOnTheActiveTabsBoxClosesIt) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  f->AddCodeTab("b.zq80asm", dir.path(), fkAsm);
  ASSERT_EQ(f->ActiveSlot(), 1);
  // A right press on another tab's box: that tab is not the active one.
  press(*f, Qt::RightButton, boxOf(*f, 0));
  EXPECT_EQ(f->PageControl1->count(), 2);
  // Off the box, on the caption: nothing closes.
  press(*f, Qt::RightButton, bar(*f)->tabRect(1).topLeft() + QPoint(4, 4));
  EXPECT_EQ(f->PageControl1->count(), 2);
  press(*f, Qt::RightButton, boxOf(*f, 1));
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(f->TabFileName(0), "a.zq80asm");
  // A left press on an inactive tab's box makes it active, then closes it.
  f->AddCodeTab("c.zq80asm", dir.path(), fkAsm);
  press(*f, Qt::LeftButton, boxOf(*f, 0));
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "c.zq80asm");
  EXPECT_TRUE(prompter.questions.isEmpty());
}

TEST_F(EditorEvents, TheCloseBoxAsksToSaveUnsavedWork) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  f->CurrentEditor->setText("\tnop");
  ASSERT_TRUE(f->EditorPanels[0].Modified);

  prompter.answers = {Prompter::Cancel};
  press(*f, Qt::LeftButton, boxOf(*f, 0));
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(f->CurrentEditor->text(), "\tnop");
  EXPECT_EQ(prompter.questions.value(0), "a.zq80asm nincs mentve! Elmentsem?");

  prompter.answers = {Prompter::Yes};
  press(*f, Qt::LeftButton, boxOf(*f, 0));
  EXPECT_EQ(f->PageControl1->count(), 0);
  EXPECT_EQ(base::files::readText(dir.file("a.zq80asm")), "\tnop");

  // No closes without writing.
  f->AddCodeTab("b.zq80asm", dir.path(), fkAsm);
  f->CurrentEditor->setText("\tret");
  prompter.answers = {Prompter::No};
  press(*f, Qt::LeftButton, boxOf(*f, 0));
  EXPECT_EQ(f->PageControl1->count(), 0);
  EXPECT_FALSE(base::files::isRegularFile(dir.file("b.zq80asm")));

  // A save that fails keeps the tab and its text.
  f->AddCodeTab("c.zq80asm", dir.file("missing"), fkAsm);
  f->CurrentEditor->setText("\thalt");
  prompter.answers = {Prompter::Yes};
  press(*f, Qt::LeftButton, boxOf(*f, 0));
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(f->CurrentEditor->text(), "\thalt");
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  EXPECT_TRUE(prompter.answers.empty());
}

TEST_F(EditorEvents, EnterReLaysTheFinishedLine) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  QTest::keyClicks(e, "start: ld a , 5");
  QTest::keyClick(e, Qt::Key_Return);
  const std::string first = laidOut("start: ld a , 5");
  ASSERT_NE(first, "start: ld a , 5");
  EXPECT_EQ(line(e, 0), first + "\r\n");
  int l = -1, c = -1;
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(c, 0);

  // Enter that splits a line re-lays the text before the caret.
  QTest::keyClicks(e, "loop: djnz loopxx");
  e->setCursorPosition(1, 15);
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(line(e, 1), laidOut("loop: djnz loop") + "\r\n");
  EXPECT_EQ(line(e, 2), "xx");
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(c, 0);

  // Off: plain Enter leaves the line, Ctrl+Enter re-lays it all the same.
  f->Settings.AutoFormat = false;
  e->setText("\tld a , 1");
  e->setCursorPosition(0, 9);
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(line(e, 0), "\tld a , 1\r\n");
  e->setCursorPosition(0, 9);
  QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(line(e, 0).substr(0, laidOut("\tld a , 1").size()), laidOut("\tld a , 1"));
  EXPECT_NE(line(e, 0).rfind("\tld a , 1", 0), 0u);
  settle(*f);
}

TEST_F(EditorEvents, AFormatterErrorFlashesAndTheLineStaysAsTyped) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  QTest::keyClicks(e, "\tdb 'abc");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_FALSE(f->MemoOutput->toPlainText().trimmed().isEmpty());
  EXPECT_EQ(line(e, 0), "\tdb 'abc\r\n");
  settle(*f);
}

TEST_F(EditorEvents, F4ReturnsToTheTabsOwnRememberedLine) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  f->AddCodeTab("b.zq80asm", dir.path(), fkAsm);
  f->CloseTab(0);
  f->AddCodeTab("c.zq80asm", dir.path(), fkAsm);  // slot 0, second in the strip
  ASSERT_EQ(f->PageControl1->currentIndex(), 1);
  ASSERT_EQ(f->ActiveSlot(), 0);
  f->EditorPanels[1].RememberedLine = 1;
  f->EditorPanels[0].RememberedLine = 3;
  QsciScintilla* e = f->CurrentEditor;
  e->setText("a\r\nb\r\nc\r\nd\r\ne");
  e->setCursorPosition(0, 1);
  e->setFocus();
  QTest::keyClick(e, Qt::Key_F4);
  int l = -1, c = -1;
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(c, 1);
  // No remembered line: the caret stays.
  f->EditorPanels[0].RememberedLine = -1;
  e->setCursorPosition(4, 0);
  QTest::keyClick(e, Qt::Key_F4);
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 4);
  settle(*f);
}

TEST_F(EditorEvents, TheInputBoxGoesWhenAnEditorIsEnteredAndTakesAClickedLabel) {
  auto f = makeForm();
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.get(), test::kPatienceMs));
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setText("\tnop\r\nfirst:\tnop\r\nsecond:\tret\r\n");
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return f->GridLabels->rowCount() >= 2; }, 60000));
  settle(*f);
  f->BackBufferText = "$c000";
  f->DebugSetScreeenBufferExecute();
  TFormInputData* box = f->FormInputData;
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->Edit1->text(), "$c000");
  // A click on a symbol while the box asks: the caret goes there and the
  // box gets the name.
  int row = -1;
  for (int r = 0; r < f->GridLabels->rowCount(); ++r)
    if (f->GridLabels->item(r, 1) && f->GridLabels->item(r, 1)->text() == "second") row = r;
  ASSERT_GE(row, 0);
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.get(), test::kPatienceMs));
  const QRect cell = f->GridLabels->visualItemRect(f->GridLabels->item(row, 1));
  QTest::mouseClick(f->GridLabels->viewport(), Qt::LeftButton, {}, cell.center());
  int l = -1, c = -1;
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 2);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->Edit1->text(), "second");
  box->BtnOk->click();
  EXPECT_EQ(f->BackBufferText, "second");
  EXPECT_FALSE(box->isVisible());
  // Entering an assembly editor hides the box; Mégsem keeps the text.
  f->DebugSetScreeenBufferExecute();
  box->Edit1->setText("other");
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.get(), test::kPatienceMs));
  f->GridLabels->setFocus();
  e->setFocus();
  EXPECT_FALSE(box->isVisible());
  f->DebugSetScreeenBufferExecute();
  box->BtNCancel->click();
  EXPECT_EQ(f->BackBufferText, "second");
}

TEST_F(EditorEvents, CTabsKeepPlainEditing) {
  auto f = makeForm();
  f->AddCodeTab("a.c", dir.path(), fkC);
  QsciScintilla* e = f->CurrentEditor;
  f->EditorPanels[0].RememberedLine = 0;
  e->setFocus();
  QTest::keyClicks(e, "ld a , 5");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(line(e, 0), "ld a , 5\r\n");
  QTest::keyClick(e, Qt::Key_F4);
  int l = -1, c = -1;
  e->getCursorPosition(&l, &c);
  EXPECT_EQ(l, 1);
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  EXPECT_FALSE(f->compileThread->running());
  EXPECT_FALSE(f->RestartPending);
}

}  // namespace
}  // namespace ide
