// The sound effect editor window "Hangeffekt szerkesztő": the effect's steps
// are the rows of DGrid (Vissza, Delay, Pitch, Volume), edited in place in
// CmbEdit, never in the grid itself; the export puts the effect's data text
// on the clipboard and leaves the window open.
//
// Keys while the grid has the focus: a digit (or, in Pitch, a note letter)
// opens the editor; Enter opens it with the cell's text; keypad + and Down on
// the last, complete row append a row; Insert inserts one; Delete removes the
// current row. In the open editor, Enter, Tab, Up, Down, Page Up and Page
// Down (and a click elsewhere) first put the typed value into its cell, then
// Enter moves one cell right and the others move as they do in the grid.
// Double-clicking a Vissza cell moves the loop mark there (or
// removes it). Dragging a row by its first cell moves the row.
//
// The logic is sound/SoundEffect; the main window opens it with
// RunSoundEffectEditor.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ui/Prompter.h"
#include "sound/SoundEffect.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace sound::ui {

using SetupGridColumnsFn = std::function<void(QTableWidget*, const std::string&)>;

class TFormSoundEffectEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSoundEffectEditor(QWidget* owner = nullptr);
  ~TFormSoundEffectEditor() override;

  EffectNoteDividerFn OnNoteDivider;      // unset: the sound library's dividers
  SetupGridColumnsFn OnSetupGridColumns;  // unset: the window lays out its grid itself

  void setPrompter(std::unique_ptr<base::ui::Prompter> prompter);

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QLabel* LblSoundName;
  QLineEdit* TxtSoundName;
  QCheckBox* ChkCsource;
  QComboBox* CmbHanggenSel;
  QTableWidget* DGrid;
  QComboBox* CmbEdit;
  QPushButton* BtnExport;
  QPlainTextEdit* Memo1;

  // The steps as the grid holds them.
  std::vector<EffectStep> Steps() const;
  void SetSteps(const std::vector<EffectStep>& steps);
  bool Editing() const;

  void FormActivate();
  void SelectGridCell(int row, int column);
  void ShowCellEditor(const QString& text);
  void CommitCellEditor();
  void DeleteRow(int row);
  void SwapRows(int a, int b);
  bool IsRowComplete(int row) const;

  // Whether the name, the form, the generator or a typed step differs from
  // what was last exported (or from the empty effect the window opened with).
  bool Changed() const;

 public slots:
  // Esc and the close box: changed steps are not dropped without a question.
  void reject() override;
  void BtnExportClick();
  void DGridSelectCell(int row, int column);
  void DGridDblClick(int row, int column);
  void CmbEditChange(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool DGridKeyPress(QKeyEvent* key);
  bool FormShortCut(QKeyEvent* key);
  bool TxtEditKeyPress(QKeyEvent* key);
  void AppendRow();
  void MoveRow(int from, int to);
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);

  // The export of the button; false when it was refused or had no name.
  bool ExportEffect();
  QStringList Document() const;

  QStringList ExportedDocument;       // Document() at the last export or at the start
  int EditRow = -1, EditColumn = -1;  // the cell CmbEdit was opened on
  int DragRow = -1;
  bool Filtering = false;
  bool Activated = false;
  std::unique_ptr<base::ui::Prompter> Prompter;
};

void RunSoundEffectEditor(QWidget* owner, EffectNoteDividerFn noteDivider,
                          SetupGridColumnsFn setupGridColumns);

}  // namespace sound::ui
