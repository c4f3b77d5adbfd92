#include "ide/SymbolGrid.h"

#include <QHeaderView>

namespace ide {

void TableLabelGrid::setRowCount(int rows) {
  const int wanted = rows > 1 ? rows - 1 : 0;
  // A refill first clears the grid down to one empty row and then sizes it
  // again: rows beyond the count are dropped only by flush(), so that the
  // refill reuses their items and an unchanged cell costs nothing.
  if (wanted < table_->rowCount()) {
    shrinkTo_ = wanted;
  } else {
    table_->setRowCount(wanted);
    shrinkTo_ = -1;
  }
  // A new fill shows every row; the filter is not applied again. Only rows
  // that are hidden are touched: showing a row costs header work even when
  // it is shown already.
  for (int r = 0; r < table_->rowCount(); ++r)
    if (table_->isRowHidden(r)) table_->setRowHidden(r, false);
}

void TableLabelGrid::flush() {
  if (shrinkTo_ >= 0) table_->setRowCount(shrinkTo_);
  shrinkTo_ = -1;
}

void TableLabelGrid::setCell(int column, int row, const std::string& utf8) {
  const int rows = shrinkTo_ >= 0 ? shrinkTo_ : table_->rowCount();
  if (row < 1 || row > rows || column < 0 || column >= table_->columnCount()) return;
  auto* item = table_->item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row - 1, column, item);
  }
  item->setText(QString::fromStdString(utf8));
}

void TableLabelGrid::repaint() {
  flush();
  table_->viewport()->update();
}

QTableWidget* MakeLabelGridTable() {
  auto* grid = new QTableWidget(1, 6);
  grid->setObjectName("GridLabels");
  grid->setHorizontalHeaderLabels(
      {QString(), "Szimbólum neve", "Értéke", "Tipusa", "Sor", "Modul"});
  const int widths[] = {20, 200, 50, 50, 50, 120};
  for (int c = 0; c < 6; ++c) grid->setColumnWidth(c, widths[c]);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

}  // namespace ide
