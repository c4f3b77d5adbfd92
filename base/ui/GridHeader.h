// Grid columns whose header titles are shown whole.
#pragma once

class QTableWidget;

namespace base::ui {

// Sets a column's width to width, or wider where the title of its header
// needs more room.
void setColumnWidthFittingHeader(QTableWidget* grid, int column, int width);

}  // namespace base::ui
