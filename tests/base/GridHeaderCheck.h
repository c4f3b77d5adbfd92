// Finds the grid headers of a window that are drawn cut: every shown column
// with a title must be as wide as its header section needs.
#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

namespace tvc::test {

inline QStringList cutHeaders(const QWidget& root) {
  QStringList out;
  for (const QTableWidget* grid : root.findChildren<QTableWidget*>()) {
    const QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QTableWidgetItem* item = grid->horizontalHeaderItem(c);
      if (grid->isColumnHidden(c) || !item || item->text().isEmpty()) continue;
      if (grid->columnWidth(c) < header->sectionSizeHint(c))
        out << QString("%1 \"%2\": %3 < %4")
                   .arg(grid->objectName(), item->text())
                   .arg(grid->columnWidth(c))
                   .arg(header->sectionSizeHint(c));
    }
  }
  return out;
}

}  // namespace tvc::test
