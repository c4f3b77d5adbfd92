// Small pieces the graphics pages share: named controls, the CP1250 texts
// of the worksheet shown in Qt, the digit filter of the number boxes and
// the in-place number editor of the scene and animation grids.
#pragma once

#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <string>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace gfx::ui {

QString fromAnsi(const std::string& s);
std::string toAnsi(const QString& s);
QPushButton* namedButton(const char* name, const QString& caption, QWidget* parent);
// Makes the buttons under a list of scenes or animations and lays them out:
// new and clone in the first row, delete, up and down in the second, so that
// the page fits a screen 1280 wide. Their object names are "Btn" + kind +
// "New", "Clone", "Del", "Up" and "Down".
QGridLayout* makeListButtons(const QString& kind, const QStringList& captions, QWidget* parent,
                             QPushButton*& add, QPushButton*& clone, QPushButton*& del,
                             QPushButton*& up, QPushButton*& down);
// A check box with its caption before the box.
QCheckBox* namedCheck(const char* name, const QString& caption, QWidget* parent);
// Keeps the digits (and "-" when allowed) of a box, the caret at the end
// when that changed its text.
void filterNumberBox(QLineEdit* box, bool allowMinus);

// A name or comment typed into the field, which the worksheet keeps in
// Windows-1250: when it holds a character that code page lacks, the field
// gets back the kept text (CP1250) without signals, the refusal is shown, and
// the result is false.
bool takesCp1250Text(QLineEdit* field, const std::string& kept,
                     const std::function<void(const QString&)>& show);

// Gives a list exactly count items, new ones empty, without signals.
void setItemCount(QListWidget* list, int count);

// Blocks the signals of every child, so that a page being destroyed runs
// none of its handlers.
void silenceChildren(QObject* parent);

// The grid at least as wide as all its columns, its row header and a
// vertical scroll bar.
void fitColumns(QTableWidget* grid);

// Rows of the grid are dragged to a new place by their header; the grid
// keeps its own order (it is refilled from the document) and moved gets
// the grid rows (1-based) the row came from and went to.
void makeRowsDraggable(QTableWidget* grid, std::function<void(int from, int to)> moved);

// The editor laid over one grid cell: Enter commits, Escape drops the text;
// both hide it. The text keeps only what AllowMinus lets through.
class GridCellEditor : public QLineEdit {
  Q_OBJECT
 public:
  GridCellEditor(const char* name, QTableWidget* grid);
  void openOver(int row, int column);
  // Hides the editor, the grid keeping its current cell and the focus.
  void dismiss();
  std::function<bool()> AllowMinus;
  std::function<void()> OnCommit;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QTableWidget* Grid;
};

// The row grid of a scene or animation page, added to layout: whole rows
// selected one at a time, 18-pixel rows, a context menu of its own, its
// columns laid out by setupColumns, the in-place editor over its cells, and
// at least as wide as all its columns.
QTableWidget* makeRowGrid(const char* name, int columns, QWidget* parent, QBoxLayout* layout,
                          const std::function<void(QTableWidget*)>& setupColumns,
                          const char* editorName, GridCellEditor*& editor);

}  // namespace gfx::ui
