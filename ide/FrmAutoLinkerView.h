// TFormAutoLinkerView ("Auto-linker funkciók"): the modal browser of the
// routine library (the built-in library and the .alnk files of the settings).
// It lists the routines that C programs can call, with a filter on the name,
// the description or the author, shows the whole description of the selected
// routine and lists the constants the libraries define; a double click on a
// constant copies its name to the clipboard and closes the browser. Nothing
// in it changes the library.
//
// The opener sets Linker and OnSetupGridColumns before showing it; every
// activation fills both grids afresh from the linker.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ccomp/linker/AutoLinker.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace ide {

class TFormAutoLinkerView : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAutoLinkerView(QWidget* owner);

  ccomp::AutoLinker* Linker = nullptr;  // not owned
  std::function<void(QTableWidget*, const std::string&)> OnSetupGridColumns;
  int SelectedDefRow = -1;  // the row last selected in the constant grid

  QComboBox* CmbFilterField = nullptr;
  QLineEdit* TxtFilterText = nullptr;
  QTableWidget* Grid = nullptr;  // row i: index entry i
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QTableWidget* GridDef = nullptr;  // row n: constant line n
  QWidget* PanelConstFilter = nullptr;
  QLineEdit* TxtConstFilter = nullptr;

  // The rules of the grids, on the library's own (CP1250) texts.
  // field: 0 the name, 1 the remark, 2 the author.
  static bool RoutineMatches(const ccomp::EDataIndex& entry, int field, const std::string& filter);
  static bool ConstantMatches(const std::string& name, const std::string& filter);
  struct Constant {
    std::string Name, Value, Comment;
  };
  // A ";def:" line: name, value (two decimal integers joined by "+" added up)
  // and the comment after "//".
  static Constant ParseConstantLine(const std::string& line);
  // The description page's text of an entry, lines joined by CR LF.
  static std::string DescriptionText(const ccomp::AutoLinker& linker, int entry);
  // The part of a documentation line before its "<<...>>" marker.
  static std::string StripDocMarker(const std::string& line);

 public slots:
  void FormActivate();
  void TxtFilterTextChange() { ApplyRoutineFilter(); }
  void TxtConstFilterChange() { ApplyConstantFilter(); }
  void GridSelectCell(int row);
  void PageControl1Change();
  void GridDefSelectCell(int row) { SelectedDefRow = row; }
  void GridDefDblClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillRoutineGrid();
  void FillConstantGrid();
  void FitLastConstantColumn();
  void ApplyRoutineFilter();
  void ApplyConstantFilter();
  bool RoutineVisible(int entry) const;
  bool ConstantVisible(int row) const;
  // Escape closes the browser with the OK result; true when the key was used.
  bool FormShortCut(int key);
};

}  // namespace ide
