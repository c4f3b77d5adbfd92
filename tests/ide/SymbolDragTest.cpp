// Symbols dragged into the debugger's watch grid and hex-dump start, through
// the real window with the link server listening.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "QtTestSupport.h"
#include "base/TempDir.h"
#include "ide/FrmAddStructVar.h"
#include "ide/FrmMain.h"
#include "ide/debug/DebugLinkServer.h"

namespace ide {
namespace {

// Drives a real main window holding one built assembly tab to check which mouse gestures begin a
// drag and what each drop adds. SetUp fills the symbol grid from a small source, and the tests
// then look symbols up by name, since their rows and addresses come from the build. Begun drags
// are recorded in started through a replaced hook, while dragRow sets the state the drop handlers
// read, so drops are tested without a mouse.
class SymbolDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    f = std::make_unique<TFormMain>(dir.file("q.ini"));
    f->SetPrompter(&prompter);
    f->FormActivate();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get(), test::kPatienceMs));
    f->DragStarter = [this](QWidget* source) { started.push_back(source); };
    ASSERT_TRUE(f->AddCodeTab("p.zq80asm", dir.path(), fkAsm));
    f->CurrentEditor->setText(
        "\tstruct point, x.w, y.w, flag\r\n"
        "k\tequ 5\r\n"
        "items:\tds sizeof(point)*4\r\n"
        "wlist:\tdw 1,2\r\n"
        "byte1:\tdb 3\r\n");
    f->BuildActiveTab(2);
    f->WaitForBuilds();
    f->RequestBackgroundAssembly();
    // byte1 stands on the last source line, so its row shows that the grid is filled. The second
    // wait lets the pass end, since a later refill could move rows a test has already looked up.
    ASSERT_TRUE(test::pumpUntil([&] { return row("byte1") >= 0; }, 60000));
    ASSERT_TRUE(test::pumpUntil([&] { return !f->compileThread->running(); }, 60000));
  }
  // TearDown also runs when an ASSERT in SetUp failed, and after tests that never started the
  // server.
  void TearDown() override {
    if (f) f->TCPServer->stop();
  }
  int row(const QString& name) const {
    for (int r = 0; r < f->GridLabels->rowCount(); ++r)
      if (auto* item = f->GridLabels->item(r, 1); item && item->text() == name) return r;
    return -1;
  }
  // Drops the one leading mark of the value cell and reads the rest as hexadecimal. The name must
  // be in the grid, because row's -1 is not handled here; the same holds for cell.
  int value(const QString& name) const {
    return f->GridLabels->item(row(name), 2)->text().mid(1).toInt(nullptr, 16);
  }
  QPoint cell(const QString& name) const {
    return f->GridLabels->visualItemRect(f->GridLabels->item(row(name), 1)).center();
  }
  // The drag of a grid row, as the drop handlers see it.
  void dragRow(const QString& name) {
    // LabelGridRow counts one higher than the table's own rows: table row 0 is 1 here.
    f->LabelGridRow = row(name) + 1;
    f->LabelGridCol = 1;
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  std::unique_ptr<TFormMain> f;
  std::vector<QWidget*> started;
};

TEST_F(SymbolDrag, DragsBeginOnlyWhileASessionRuns) {
  QWidget* grid = f->GridLabels->viewport();
  QWidget* editor = f->CurrentEditor->viewport();
  const QPoint at = cell("byte1");
  // Choosing the name cell first leaves the missing session as the only thing that can hold the
  // next drag back.
  QTest::mouseClick(grid, Qt::LeftButton, {}, at);
  ASSERT_EQ(f->LabelGridCol, 1);
  QTest::mousePress(grid, Qt::LeftButton, {}, at);
  QTest::mouseMove(grid, at + QPoint(30, 0));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, at + QPoint(30, 0));
  QTest::mousePress(editor, Qt::RightButton, {}, QPoint(40, 10));
  // 20 pixels, well over the editor's threshold of 10.
  QTest::mouseMove(editor, QPoint(60, 10));
  QTest::mouseRelease(editor, Qt::RightButton, {}, QPoint(60, 10));
  EXPECT_TRUE(started.empty());

  ASSERT_TRUE(f->TCPServer->start(0));
  ASSERT_TRUE(f->DebugSessionActive());
  QTest::mouseClick(grid, Qt::LeftButton, {}, at);
  QTest::mousePress(grid, Qt::RightButton, {}, at);
  QTest::mouseMove(grid, at + QPoint(30, 0));
  QTest::mouseRelease(grid, Qt::RightButton, {}, at + QPoint(30, 0));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], f->GridLabels);
  EXPECT_EQ(f->LabelGridRow, row("byte1") + 1);
  // A name cell must have been chosen first.
  QTest::mouseClick(grid, Qt::LeftButton, {},
                    f->GridLabels->visualItemRect(f->GridLabels->item(row("k"), 2)).center());
  QTest::mousePress(grid, Qt::LeftButton, {}, at);
  QTest::mouseMove(grid, at + QPoint(30, 0));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, at + QPoint(30, 0));
  EXPECT_EQ(started.size(), 1u);

  // The editor drags with the right button once the mouse has moved 10 pixels.
  QTest::mousePress(editor, Qt::RightButton, {}, QPoint(40, 10));
  // 5 pixels from the press: too few.
  QTest::mouseMove(editor, QPoint(45, 10));
  EXPECT_EQ(started.size(), 1u);
  // 12 pixels from the press but only 7 from the last move, so the distance must be measured from
  // where the button went down.
  QTest::mouseMove(editor, QPoint(52, 10));
  QTest::mouseRelease(editor, Qt::RightButton, {}, QPoint(52, 10));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], f->CurrentEditor);
}

TEST_F(SymbolDrag, DropsFromTheGridAddWatchesAndSetTheDumpStart) {
  dragRow("byte1");
  f->GridVariablesDragDrop(f->GridLabels);
  dragRow("wlist");
  f->GridVariablesDragDrop(f->GridLabels);
  dragRow("k");
  f->GridVariablesDragDrop(f->GridLabels);
  ASSERT_EQ(f->DebugVariables.size(), 3u);
  EXPECT_EQ(f->DebugVariables[0].name, "byte1");
  EXPECT_EQ(f->DebugVariables[0].address, value("byte1"));
  // byte1 is defined with db and wlist with dw, which decides between a byte watch and a word
  // watch.
  EXPECT_FALSE(f->DebugVariables[0].word());
  EXPECT_EQ(f->DebugVariables[1].name, "wlist");
  EXPECT_TRUE(f->DebugVariables[1].word());
  // A constant has no place in memory, so its value, 5, is taken as the address.
  EXPECT_EQ(f->DebugVariables[2].address, 5);

  dragRow("wlist");
  f->TxtDbgHexdStartDragDrop(f->GridLabels);
  EXPECT_EQ(f->TxtDbgHexdStart->text(),
            f->GridLabels->item(row("wlist"), 2)->text().mid(1).toLower());
  f->TxtDbgHexdStartDragDrop(f->CurrentEditor);  // only the grid sets it
  EXPECT_EQ(f->TxtDbgHexdStart->text(),
            f->GridLabels->item(row("wlist"), 2)->text().mid(1).toLower());
}

TEST_F(SymbolDrag, AStructSymbolAddsTheMembersOfOneElement) {
  int step = 0;
  f->ShowModal = [&](QDialog& dialog) {
    auto& ask = dynamic_cast<TFormAddStructVar&>(dialog);
    EXPECT_EQ(ask.TxtInd->text(), "0");
    if (step++ == 0) {
      // The field holds "0" already: the x is refused, and the digits stop at four characters.
      QTest::keyClicks(ask.TxtInd, "x12345");
      EXPECT_EQ(ask.TxtInd->text(), "0123");
      ask.TxtInd->setText("2");
      ask.BtnYes->click();
    } else {
      ask.BtnNo->click();
    }
    return ask.result();
  };
  dragRow("items");
  ASSERT_EQ(f->GridLabels->item(row("items"), 3)->text(), "point");
  f->GridVariablesDragDrop(f->GridLabels);
  // An element is 5 bytes long (two words and a byte), so element 2 begins 10 bytes after items,
  // with its members at offsets 0, 2 and 4.
  const int base = value("items") + 2 * 5;
  ASSERT_EQ(f->DebugVariables.size(), 3u);
  EXPECT_EQ(f->DebugVariables[0].name, "point.x[2]");
  EXPECT_EQ(f->DebugVariables[0].address, base);
  EXPECT_TRUE(f->DebugVariables[0].word());
  EXPECT_EQ(f->DebugVariables[1].name, "point.y[2]");
  EXPECT_EQ(f->DebugVariables[1].address, base + 2);
  EXPECT_EQ(f->DebugVariables[2].name, "point.flag[2]");
  EXPECT_EQ(f->DebugVariables[2].address, base + 4);
  EXPECT_FALSE(f->DebugVariables[2].word());
  // "Nem": the symbol itself.
  f->GridVariablesDragDrop(f->GridLabels);
  ASSERT_EQ(f->DebugVariables.size(), 4u);
  EXPECT_EQ(f->DebugVariables[3].name, "items");
  EXPECT_EQ(f->DebugVariables[3].address, value("items"));
}

}  // namespace
}  // namespace ide
