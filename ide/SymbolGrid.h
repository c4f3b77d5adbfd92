// The symbol grid as the assembler writes it: the assembler's row 0 is the
// header, which the table keeps apart, so its row r is the table's row r-1.
#pragma once

#include <QTableWidget>

#include "asm/z80asm.h"

namespace ide {

class TableLabelGrid : public LabelGridSink {
 public:
  explicit TableLabelGrid(QTableWidget* table) : table_(table) {}
  void setRowCount(int rows) override;
  void setCell(int column, int row, const std::string& utf8) override;
  // Draws the grid with the rows set last (also after a fill that ended
  // early, which does not ask for a repaint).
  void repaint() override;
  // Drops the rows beyond the count set last.
  void flush();

 private:
  QTableWidget* table_;
  int shrinkTo_ = -1;
};

// A table with the grid's six columns and headers.
QTableWidget* MakeLabelGridTable();

}  // namespace ide
