#include "base/ui/GridHeader.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace base::ui {

void setColumnWidthFittingHeader(QTableWidget* grid, int column, int width) {
  const QTableWidgetItem* item = grid->horizontalHeaderItem(column);
  // The header's own measure of its title, as it draws it.
  if (item && !item->text().isEmpty())
    width = std::max(width, grid->horizontalHeader()->sectionSizeHint(column));
  grid->setColumnWidth(column, width);
}

}  // namespace base::ui
