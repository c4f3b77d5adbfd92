// The symbol pane: the symbol grid with its filter and label search, the
// memory-block view in the grid's place, and line errors flashed in the
// output pane while a line is re-laid.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "asm/z80asm.h"
#include "base/Text.h"
#include "ide/FrmInputData.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/SymbolGrid.h"
#include "ide/SymbolSearch.h"

namespace ide {

namespace {

QFont paneFont(int points, bool bold) {
  QFont f("Consolas", points);
  f.setStyleHint(QFont::Monospace);
  f.setBold(bold);
  return f;
}

std::vector<SymbolRow> gridRows(const QTableWidget* grid) {
  std::vector<SymbolRow> rows;
  const auto text = [grid](int r, int c) {
    const auto* item = grid->item(r, c);
    return item ? item->text().toStdString() : std::string();
  };
  for (int r = 0; r < grid->rowCount(); ++r) rows.push_back({text(r, 1), text(r, 3)});
  return rows;
}

}  // namespace

QWidget* TFormMain::BuildSymbolPane() {
  auto* pane = new QWidget;
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  TxtFilterText = new QLineEdit;
  TxtFilterText->setObjectName("TxtFilterText");
  CmbFilterMode = new QComboBox;
  CmbFilterMode->setObjectName("CmbFilterMode");
  CmbFilterMode->addItems(
      {"Címkék, konstansok", "Címkék", "Mem. blokkok", "Mem. blokkok részletes"});
  LblLabelGridRows = new QLabel("0");
  LblLabelGridRows->setObjectName("LblLabelGridRows");
  bar->addWidget(TxtFilterText, 1);
  bar->addWidget(CmbFilterMode);
  bar->addWidget(LblLabelGridRows);
  layout->addLayout(bar);

  GridLabels = MakeLabelGridTable();
  // Selected rows in sky blue with black text, the rest on white.
  GridLabels->setStyleSheet(
      "QTableWidget { background: white; selection-background-color: #A6CAF0;"
      " selection-color: black; }");
  gridSink_ = std::make_unique<TableLabelGrid>(GridLabels);
  MemoMemBlock = new QTextEdit;
  MemoMemBlock->setObjectName("MemoMemBlock");
  MemoMemBlock->setReadOnly(true);
  MemoMemBlock->setFont(paneFont(8, false));
  MemoMemBlock->hide();
  layout->addWidget(GridLabels, 1);
  layout->addWidget(MemoMemBlock, 1);

  TimerDelErrMemo = new QTimer(this);
  TimerDelErrMemo->setObjectName("TimerDelErrMemo");
  TimerDelErrMemo->setInterval(2000);
  connect(TimerDelErrMemo, &QTimer::timeout, this, &TFormMain::TimerDelErrMemoTimer);

  connect(TxtFilterText, &QLineEdit::textChanged, this, &TFormMain::TxtFilterTextChange);
  connect(CmbFilterMode, &QComboBox::activated, this, &TFormMain::CmbFilterModeChange);
  connect(GridLabels, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (row < 0) return;
    LabelGridRow = row + 1;
    LabelGridCol = column;
  });
  connect(GridLabels->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    LabelGridRow = 0;
    LabelGridCol = c;
  });
  connect(GridLabels->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int c) {
    LabelGridRow = 0;
    LabelGridCol = c;
    GridLabelsDblClick();
  });
  connect(GridLabels, &QTableWidget::cellClicked, this, [this] { GridLabelsClick(); });
  connect(GridLabels, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    LabelGridRow = row + 1;
    LabelGridCol = column;
    GridLabelsDblClick();
  });

  InputQuery = [this](const QString& title, const QString& prompt,
                      const QString& preset) -> std::optional<QString> {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(this, title, prompt, QLineEdit::Normal, preset, &ok);
    if (!ok) return std::nullopt;
    return answer;
  };
  BindSymbolGridDrag();
  return pane;
}

void TFormMain::SetupLabelGrid() {
  Assembler->LabelGrid = gridSink_.get();
  SetupGridColumns(GridLabels, "20,-; 200,Szimbólum neve; 50,Értéke; 50,Tipusa; 50,Sor; 120,Modul");
  gridSink_->setRowCount(2);
  for (int c = 1; c <= 5; ++c) gridSink_->setCell(c, 1, "");
  // Every column stays in sight, "Sor" and "Modul" included: the pane is at
  // least as wide as the columns and a vertical scroll bar, and the module
  // column takes what is left.
  int columns = 0;
  for (int c = 0; c < GridLabels->columnCount(); ++c) columns += GridLabels->columnWidth(c);
  GridLabels->setMinimumWidth(columns + GridLabels->verticalScrollBar()->sizeHint().width() +
                              2 * GridLabels->frameWidth());
  GridLabels->horizontalHeader()->setStretchLastSection(true);
}

void TFormMain::ShowFilterView(bool resetMode) {
  if (resetMode) CmbFilterMode->setCurrentIndex(0);
  const bool blocks = CmbFilterMode->currentIndex() >= 2;
  GridLabels->setVisible(!blocks);
  MemoMemBlock->setVisible(blocks);
}

void TFormMain::ApplyLabelFilter(const std::string& filter, bool hideConstants) {
  const auto visible = LabelFilterVisibility(gridRows(GridLabels), filter, hideConstants);
  if (!visible) return;
  for (int r = 0; r < GridLabels->rowCount(); ++r)
    GridLabels->setRowHidden(r, !(*visible)[static_cast<size_t>(r)]);
}

void TFormMain::ShowMemBlockText(QTextEdit* edit, const base::StringList& text) {
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  for (int i = 0; i < text.count(); ++i) {
    const std::string& line = text[i];
    // Summary lines of a block stand out; its label lines start with blanks.
    const bool summary = line.substr(0, 3).find_first_not_of(' ') != std::string::npos;
    QTextCharFormat format;
    format.setForeground(summary ? QColor(Qt::blue) : QColor(Qt::black));
    format.setFont(paneFont(summary ? 12 : 8, summary));
    if (!edit->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(base::text::cp1250ToUtf8(line)), format);
  }
  edit->update();
}

void TFormMain::ShowAssemblerError(const std::string& message) {
  QApplication::beep();
  // The flash goes below the last build's log and leaves it: a flash still on
  // show gives way to the new one.
  RemoveErrorFlash();
  QTextCharFormat format;
  format.setForeground(QColor(Qt::red));
  format.setFont(paneFont(12, true));
  QTextCursor cursor(MemoOutput->document());
  cursor.movePosition(QTextCursor::End);
  ErrorFlashFrom = cursor.position();
  cursor.insertText("\n" + QString::fromStdString(base::text::cp1250ToUtf8(message)), format);
  ErrorFlashRevision = OutputChanges;
  MemoOutput->repaint();
  MemoOutput->setFocus();
  MemoOutput->moveCursor(QTextCursor::End);
  MemoOutput->ensureCursorVisible();
  if (CurrentEditor) CurrentEditor->setFocus();
  // A second error while the first is on show does not keep it longer.
  if (!TimerDelErrMemo->isActive()) TimerDelErrMemo->start();
}

void TFormMain::RemoveErrorFlash() {
  // Once anything else has written to the pane the flash went with it or
  // belongs to what is there now.
  if (ErrorFlashFrom >= 0 && OutputChanges == ErrorFlashRevision) {
    QTextCursor cursor(MemoOutput->document());
    cursor.setPosition(ErrorFlashFrom);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  ErrorFlashFrom = -1;
}

void TFormMain::TimerDelErrMemoTimer() {
  TimerDelErrMemo->stop();
  RemoveErrorFlash();
}

void TFormMain::GoToSymbolLine(int tableRow) {
  if (!CurrentEditor || tableRow < 0) return;
  const auto* item = GridLabels->item(tableRow, 4);
  bool ok = false;
  const int line = item ? item->text().toInt(&ok) : 0;
  if (!ok || line < 1) return;
  CurrentEditor->setCursorPosition(line - 1, 0);
  CurrentEditor->ensureLineVisible(line - 1);
  CurrentEditor->setFocus();
}

void TFormMain::GridLabelsClick() {
  if (!CurrentEditor) return;
  // The editor taking the focus hides the input box; a box that was asking
  // for a label stays and gets the clicked one.
  const bool asking = FormInputData->isVisible();
  const int row = GridLabels->currentRow();
  GoToSymbolLine(row);
  if (!asking || row < 0) return;
  if (const QTableWidgetItem* name = GridLabels->item(row, 1)) {
    FormInputData->Edit1->setText(name->text());
    FormInputData->show();
  }
}

void TFormMain::GridLabelsDblClick() {
  if (LabelGridRow == 0) {
    const bool hasData = GridLabels->rowCount() > 0;
    if (LabelGridCol == 0) {
      if (hasData) GridLabels->selectRow(0);
      return;
    }
    const auto answer =
        InputQuery("Címke keresés", "Keresendő cimke", QString::fromStdString(LastLabelSearch));
    if (!answer) return;
    LastLabelSearch = answer->toLower().toStdString();
    const int current = std::max(GridLabels->currentRow(), 0);
    const int found = FindLabelRow(gridRows(GridLabels), current, answer->toStdString());
    if (found >= 0) GridLabels->selectRow(found);
    return;
  }
  if (!CurrentEditor) return;
  GoToSymbolLine(LabelGridRow - 1);
}

void TFormMain::TxtFilterTextChange() {
  ApplyLabelFilter(TxtFilterText->text().toStdString(), CmbFilterMode->currentIndex() == 1);
}

void TFormMain::CmbFilterModeChange() {
  ShowFilterView(false);
  const int mode = CmbFilterMode->currentIndex();
  if (mode >= 2) {
    MemoMemBlock->clear();
    ShowMemBlockText(MemoMemBlock, mode == 2 ? MemBlockSummaryText : MemBlockDetailsText);
  } else {
    ApplyLabelFilter(TxtFilterText->text().toStdString(), mode == 1);
  }
}

}  // namespace ide
