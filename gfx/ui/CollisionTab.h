// The collision table page of the graphics frame (its tab is kept hidden):
// the table grid, the view of the two fighter frames with the second one
// draggable, the cell and row buttons, the table file and the export to the
// clipboard. The logic is gfx::CollisionTable's.
#pragma once

#include <QWidget>
#include <functional>

#include "gfx/CollisionTable.h"
#include "gfx/ui/IndexPicture.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace gfx::ui {

class TFrameGraphEditor;

class CollisionTab : public QWidget {
  Q_OBJECT
 public:
  CollisionTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent = nullptr);
  ~CollisionTab() override;

  CollisionTable Table;
  QTableWidget* GridTazmor;
  IndexImageView* ImageTazmor;
  QLabel* LblTazmorTableDist;
  QPushButton *BtnTazmorTableAddRow, *BtnTazmorTableDelRow, *BtnTazmorTableDelCol,
      *BtnTazmorTableSave, *BtnTazmorTableLoad, *BtnTazmorTableFrom, *BtnTazmorTableTo,
      *BtnTazmorTableExport, *BtnTazmorTableEll, *BtnTazmorTableDelCell;
  // Chooses the table file to write (save) or read; empty: cancelled.
  // A file dialog when unset.
  std::function<QString(bool save)> OnChooseTableFile;

  void RefreshGrid();
  void RenderCollisionView();

 private:
  Worksheet& Sheet;
  TFrameGraphEditor& Frame;
  void report(bool ok, const std::string& error);
};

}  // namespace gfx::ui
