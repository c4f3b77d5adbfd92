// The symbol pane through the real window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <thread>

#include "QtTestSupport.h"
#include "base/TempDir.h"
#include "base/Text.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(",").toStdString(); }

namespace ide {
namespace {

class SymbolPane : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureQtApp(); }

  // A window with one assembly tab whose symbols are in the grid.
  std::unique_ptr<TFormMain> formWith(const std::string& source) {
    auto f = std::make_unique<TFormMain>(dir.file("q.ini"));
    f->SetPrompter(&prompter);
    f->FormActivate();
    f->show();
    EXPECT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
    f->CurrentEditor->setText(QString::fromStdString(source));
    const int published = f->BackgroundPassesPublished;
    f->RequestBackgroundAssembly();
    EXPECT_TRUE(test::pumpUntil(
        [&] { return f->BackgroundPassesPublished > published && !f->compileThread->running(); },
        60000));
    return f;
  }
  static QStringList shown(const TFormMain& f) {
    QStringList names;
    for (int r = 0; r < f.GridLabels->rowCount(); ++r)
      if (!f.GridLabels->isRowHidden(r) && f.GridLabels->item(r, 1))
        names << f.GridLabels->item(r, 1)->text();
    return names;
  }
  static QStringList sorted(QStringList l) {
    l.sort(Qt::CaseSensitive);
    return l;
  }
  static QPoint cellCentre(const TFormMain& f, int row, int column) {
    return f.GridLabels->visualRect(f.GridLabels->model()->index(row, column)).center();
  }
  static int caretLine(const TFormMain& f) {
    int line = 0, index = 0;
    f.CurrentEditor->getCursorPosition(&line, &index);
    return line;
  }

  const std::string kSource =
      "abc:\tnop\r\nXAB\tequ 5\r\nabLak:\tnop\r\nloop:\tjr loop\r\nabx\tequ 7\r\n";
  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
};

TEST_F(SymbolPane, FilterByTypingAndMode) {
  auto f = formWith(kSource);
  ASSERT_EQ(f->GridLabels->rowCount(), 5);
  EXPECT_EQ(f->GridLabels->horizontalHeaderItem(1)->text(), "Szimbólum neve");
  EXPECT_EQ(f->GridLabels->columnWidth(0), 20);
  // The module column, last, takes the room left beside its 120 pixels.
  EXPECT_GE(f->GridLabels->columnWidth(5), 120);
  EXPECT_EQ(f->GridLabels->columnViewportPosition(5) + f->GridLabels->columnWidth(5),
            f->GridLabels->viewport()->width());
  QTest::keyClicks(f->TxtFilterText, "ab");
  EXPECT_EQ(sorted(shown(*f)), (QStringList{"abLak", "abc", "abx"}));
  f->TxtFilterText->clear();
  QTest::keyClicks(f->TxtFilterText, "*AB");
  EXPECT_EQ(sorted(shown(*f)), (QStringList{"XAB", "abLak", "abc", "abx"}));
  // Mode 1 hides the constants; an empty filter then shows all labels.
  f->CmbFilterMode->setCurrentIndex(1);
  f->CmbFilterModeChange();
  EXPECT_EQ(sorted(shown(*f)), (QStringList{"abLak", "abc"}));
  f->TxtFilterText->clear();
  EXPECT_EQ(sorted(shown(*f)), (QStringList{"abLak", "abc", "loop"}));
  // A new pass shows every row again, without the filter.
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return !f->compileThread->running(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(*f).size(), 5);
}

TEST_F(SymbolPane, FilterOnAnEmptyGridChangesNothing) {
  auto f = formWith("\tnop\r\n");
  ASSERT_EQ(f->GridLabels->rowCount(), 1);
  QTest::keyClicks(f->TxtFilterText, "zz");
  EXPECT_FALSE(f->GridLabels->isRowHidden(0));
}

TEST_F(SymbolPane, ClickMovesTheCaretToTheDefinition) {
  auto f = formWith(kSource);
  const int loopRow = static_cast<int>(shown(*f).indexOf("loop"));
  ASSERT_GE(loopRow, 0);
  QTest::mouseClick(f->GridLabels->viewport(), Qt::LeftButton, {}, cellCentre(*f, loopRow, 1));
  EXPECT_EQ(caretLine(*f), 3);
  // Without a code tab a click does nothing.
  f->CurrentEditor = nullptr;
  QTest::mouseClick(f->GridLabels->viewport(), Qt::LeftButton, {}, cellCentre(*f, 0, 1));
  EXPECT_EQ(f->GridLabels->currentRow(), 0);
}

TEST_F(SymbolPane, HeaderDoubleClickSearches) {
  auto f = formWith("abc:\tnop\r\nx1:\tnop\r\nZABC1\tequ 3\r\nxabcx:\tnop\r\n");
  QStringList asked;
  std::deque<std::optional<QString>> answers = {QString("*ABC"), QString("*abc"), QString("*abc"),
                                                std::nullopt};
  f->InputQuery = [&](const QString& title, const QString& prompt, const QString& preset) {
    asked << title + "|" + prompt + "|" + preset;
    auto a = answers.front();
    answers.pop_front();
    return a;
  };
  auto* header = f->GridLabels->horizontalHeader();
  const auto dblClickHeader = [&](int column) { emit header->sectionDoubleClicked(column); };
  // The rows that contain "abc", in the grid's order, after the first row
  // (which is the current one after the top-left cell, matching or not).
  const QStringList names = shown(*f);
  ASSERT_EQ(names.size(), 4);
  std::vector<int> after;
  for (int r = 1; r < names.size(); ++r)
    if (names[r].toLower().contains("abc")) after.push_back(r);
  ASSERT_GE(after.size(), 2u);
  // The top-left cell selects the first data row without asking.
  f->GridLabels->selectRow(2);
  dblClickHeader(0);
  EXPECT_EQ(f->GridLabels->currentRow(), 0);
  EXPECT_TRUE(asked.isEmpty());
  dblClickHeader(1);
  EXPECT_EQ(f->GridLabels->currentRow(), after[0]);
  dblClickHeader(2);  // the same search again steps on
  EXPECT_EQ(f->GridLabels->currentRow(), after[1]);
  const int last = after.back();
  f->GridLabels->selectRow(last);
  dblClickHeader(1);  // no wrap-around
  EXPECT_EQ(f->GridLabels->currentRow(), last);
  dblClickHeader(1);  // cancelled
  EXPECT_EQ(asked.value(0), "Címke keresés|Keresendő cimke|");
  EXPECT_EQ(asked.value(1), "Címke keresés|Keresendő cimke|*abc");
  EXPECT_EQ(f->LastLabelSearch, "*abc");
}

TEST_F(SymbolPane, LineErrorFlashesAndClearsOnce) {
  auto f = formWith(kSource);
  f->ShowAssemblerError(base::text::msg("Hibás sor"));
  const QString text = f->MemoOutput->toPlainText();
  EXPECT_EQ(text, QString("\nHibás sor"));
  const QTextCharFormat format =
      f->MemoOutput->document()->lastBlock().begin().fragment().charFormat();
  EXPECT_EQ(format.foreground().color(), QColor(Qt::red));
  EXPECT_TRUE(format.font().bold());
  ASSERT_TRUE(f->TimerDelErrMemo->isActive());
  // Time passes without events, so the timer cannot fire however long the
  // machine takes: its remaining time only shrinks.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int left = f->TimerDelErrMemo->remainingTime();
  f->ShowAssemblerError(base::text::msg("Második"));
  // The second error does not restart the clock.
  EXPECT_LE(f->TimerDelErrMemo->remainingTime(), left);
  EXPECT_TRUE(f->MemoOutput->toPlainText().contains("Második"));
  ASSERT_TRUE(test::pumpUntil([&] { return f->MemoOutput->toPlainText().isEmpty(); }));
  EXPECT_FALSE(f->TimerDelErrMemo->isActive());
}

TEST_F(SymbolPane, MemoryBlockViewTakesTheGridsPlace) {
  auto f = formWith(" memblock 4000h\r\nstart:\tnop\r\nnext:\tnop\r\n endmb\r\n");
  ASSERT_FALSE(f->MemBlockDetailsText.empty());
  f->CmbFilterMode->setCurrentIndex(3);
  f->CmbFilterModeChange();
  EXPECT_TRUE(f->MemoMemBlock->isVisible());
  EXPECT_FALSE(f->GridLabels->isVisible());
  QTextDocument* doc = f->MemoMemBlock->document();
  ASSERT_EQ(doc->blockCount(), f->MemBlockDetailsText.count());
  const auto formatOf = [&](int block) {
    return doc->findBlockByNumber(block).begin().fragment().charFormat();
  };
  EXPECT_EQ(formatOf(0).foreground().color(), QColor(Qt::blue));
  EXPECT_TRUE(formatOf(0).font().bold());
  EXPECT_EQ(formatOf(1).foreground().color(), QColor(Qt::black));
  EXPECT_FALSE(formatOf(1).font().bold());
  EXPECT_TRUE(doc->findBlockByNumber(1).text().contains("start"));
  // Chosen again, the view is written anew, not appended to.
  f->CmbFilterModeChange();
  EXPECT_EQ(doc->blockCount(), f->MemBlockDetailsText.count());
  // A build brings the grid back.
  f->CompileAsmExecute();
  f->WaitForBuilds();
  EXPECT_EQ(f->CmbFilterMode->currentIndex(), 0);
  EXPECT_TRUE(f->GridLabels->isVisible());
  EXPECT_FALSE(f->MemoMemBlock->isVisible());
}

}  // namespace
}  // namespace ide
