#include "ide/SymbolGrid.h"

#include <QHeaderView>

namespace ide {

void TableLabelGrid::setRowCount(int rows) {
  table_->setRowCount(rows > 1 ? rows - 1 : 0);
  // A new fill shows every row; the filter is not applied again.
  // Only rows that are hidden are touched: showing a row costs the header
  // work even when it is shown already.
  for (int r = 0; r < table_->rowCount(); ++r)
    if (table_->isRowHidden(r)) table_->setRowHidden(r, false);
}

void TableLabelGrid::setCell(int column, int row, const std::string& utf8) {
  if (row < 1 || row > table_->rowCount() || column < 0 || column >= table_->columnCount()) return;
  auto* item = table_->item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row - 1, column, item);
  }
  item->setText(QString::fromStdString(utf8));
}

void TableLabelGrid::repaint() { table_->viewport()->update(); }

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
