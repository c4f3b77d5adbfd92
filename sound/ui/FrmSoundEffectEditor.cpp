/*
 * Runs a dialog in which the steps of a sound effect are typed into a grid, one row per step, and
 * exported as C or asm text to the clipboard. The cell texts are the only store of the steps:
 * Steps reads them into a list, SetSteps writes a list back. Typing goes through one floating
 * combo box, which ShowCellEditor lays over the current cell and CommitCellEditor empties back
 * into it, so a commit must come before anything reads the grid. Keys, focus losses and row drags
 * arrive through eventFilter. FormActivate and a successful export each store a snapshot, against
 * which reject decides whether to ask before closing.
 */
#include "sound/ui/FrmSoundEffectEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "base/Text.h"
#include "base/ui/GridHeader.h"
#include "sound/LabelNote.h"
#include "sound/NoteDivider.h"

namespace sound::ui {
namespace {

// The narrow first column takes the row drags; the other four hold a step's values.
constexpr int kColumns = 5;

// Each entry becomes one paragraph of the help page. Long entries are split into adjacent
// literals, so a comma dropped between two entries would silently join them.
const char* const kHelp[] = {
    "",
    "Hangeffektus szerkesztő az adatrácsba beírt értékeket fogja C vagy ASM formátumba a "
    "vágólapra helyezni.",
    "",
    "A hangeffektus lényegében egy 20 ms ütemezésű sorozatos hang lejátszás a megadott "
    "hangmagassággal (pitch) és ",
    "hangerővel (volume). Az adatrács minden egyes sora egy hangot jelöl ebben a hangsorban.",
    "",
    "Az adatrács értékei:",
    "",
    "\tVissza:\tErre a sorra ugrik vissza. (un. loop-olt lejátszás). Dupla klikk az adott sor "
    "'Vissza' cellájára.",
    "\t\tEgyszerre csak 1 sor lehet vissza ugrásra kijelölve.",
    "",
    "\tDelay:\tEnnyiszer 20 ms-ig fog szólni a hang.",
    "",
    "\tPitch:\tA kiadandó hank magassága. Beírható számmal vagy zenei hangként.( pl: C#2)",
    "",
    "\tVolume:\tA kiadandó hang hangereje. (0..15)",
    "",
    "Navigálás az adatrácsban a nyilakkal történik.",
    "",
    "A kijelölt cellába csak számok írhatók. Egyszerűen kijelöljük a cellát és elkezdjük "
    "begépelni a beállítandó számot",
    "vagy az adott módosítandó cellán dupla kattintás.",
    "",
    "Új sor hozzáadása csak akkor lehetséges, ha az utolsó sorban minden mezőt kitöltöttünk.",
    "Ehhez a lefelé nyilat vagy a '+' gombot használhatjuk.",
    "",
    "A kijelölt sor törlése a Delete gombbal lehetséges, sort az Insert gombbal szúrhatunk be.",
    "",
    "A sorok mozgathatók a sor legelső bevezető celláján a kezdő soron egér bal gombot lenyomva",
    "és azt nyomva tarva arra a sorra mozgatva az egeret, ahova az adott sort áthelyeznénk.",
};

// Limited to ASCII digits, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigitKey(QChar c) { return c >= '0' && c <= '9'; }

// The keys that take the user out of the cell being edited: its value is
// kept before they move on. The other keys edit the text (Alt+Down opens the
// note list).
bool LeavesCell(const QKeyEvent* key) {
  if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    default:
      return false;
  }
}
// Case is folded before the range test, so c passes as C while h fails.
bool isNoteKey(QChar c) {
  const QChar u = c.toUpper();
  return u >= 'A' && u <= 'G';
}

}  // namespace

TFormSoundEffectEditor::TFormSoundEffectEditor(QWidget* owner)
    : QDialog(owner), Prompter(std::make_unique<base::ui::DialogPrompter>(this)) {
  setWindowTitle("Hangeffekt szerkesztő");
  auto* top = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  top->addWidget(PageControl1);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  PageControl1->addTab(TabSheet1, "Szerkesztő");
  PageControl1->addTab(TabSheet2, "Segítség");

  auto* page = new QVBoxLayout(TabSheet1);
  auto* row = new QHBoxLayout;
  LblSoundName = new QLabel("A hangeffekt neve:", TabSheet1);
  TxtSoundName = new QLineEdit(kDefaultEffectName, TabSheet1);
  TxtSoundName->setObjectName("TxtSoundName");
  ChkCsource = new QCheckBox("Export C file-ba:", TabSheet1);
  ChkCsource->setObjectName("ChkCsource");
  CmbHanggenSel = new QComboBox(TabSheet1);
  CmbHanggenSel->setObjectName("CmbHanggenSel");
  // The position in this list is what ExportSoundEffect receives as the generator and what the
  // snapshot stores, so reordering the items changes what an export means.
  CmbHanggenSel->addItems({"TVC hanggenerátor", "Velunga SN 76489"});
  // The name has a row of its own, wide enough for a label of some length.
  TxtSoundName->setMinimumWidth(TxtSoundName->fontMetrics().horizontalAdvance(QString(24, 'W')));
  row->addWidget(LblSoundName);
  row->addWidget(TxtSoundName, 1);
  page->addLayout(row);
  auto* options = new QHBoxLayout;
  options->addWidget(ChkCsource);
  options->addWidget(CmbHanggenSel);
  options->addStretch();
  page->addLayout(options);
  DGrid = new QTableWidget(1, kColumns, TabSheet1);
  DGrid->setObjectName("DGrid");
  // The table's own item editors stay off; cell text is typed through CmbEdit, where it can be
  // filtered.
  DGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  DGrid->verticalHeader()->hide();
  DGrid->setHorizontalHeaderLabels({"", "Vissza", "Delay", "Pitch", "Volume"});
  page->addWidget(DGrid);
  // Being a child of the viewport, the editor shares the coordinates that visualRect returns, so
  // it can be placed on a cell without conversion.
  CmbEdit = new QComboBox(DGrid->viewport());
  CmbEdit->setObjectName("CmbEdit");
  CmbEdit->setEditable(true);
  CmbEdit->setInsertPolicy(QComboBox::NoInsert);
  CmbEdit->hide();
  BtnExport = new QPushButton("Export (vágólapra kerül)", TabSheet1);
  BtnExport->setObjectName("BtnExport");
  // Push buttons in a dialog are auto-default, so without this Enter in the name field would start
  // an export.
  BtnExport->setAutoDefault(false);
  page->addWidget(BtnExport);

  auto* help = new QVBoxLayout(TabSheet2);
  Memo1 = new QPlainTextEdit(TabSheet2);
  Memo1->setReadOnly(true);
  // The help text never keeps the input focus.
  Memo1->setFocusPolicy(Qt::NoFocus);
  for (const char* line : kHelp) Memo1->appendPlainText(QString::fromUtf8(line));
  help->addWidget(Memo1);
  resize(420, 420);

  // The filters go in only after CmbEdit exists, because eventFilter reads it for every event it
  // sees.
  DGrid->installEventFilter(this);
  DGrid->viewport()->installEventFilter(this);
  // The combo box takes the keys while it has the focus and passes them to
  // its line edit directly, so Enter is caught at both.
  CmbEdit->installEventFilter(this);
  CmbEdit->lineEdit()->installEventFilter(this);
  connect(BtnExport, &QPushButton::clicked, this, &TFormSoundEffectEditor::BtnExportClick);
  connect(DGrid, &QTableWidget::currentCellChanged, this,
          [this](int r, int c, int, int) { DGridSelectCell(r, c); });
  connect(DGrid, &QTableWidget::cellDoubleClicked, this, &TFormSoundEffectEditor::DGridDblClick);
  connect(CmbEdit, &QComboBox::editTextChanged, this, &TFormSoundEffectEditor::CmbEditChange);
  connect(CmbEdit, qOverload<int>(&QComboBox::activated), this, [this](int) {
    // CmbEditCloseUp: a pick from the note list is committed.
    CommitCellEditor();
    DGrid->setFocus();
  });
}

TFormSoundEffectEditor::~TFormSoundEffectEditor() = default;

void TFormSoundEffectEditor::setPrompter(std::unique_ptr<base::ui::Prompter> prompter) {
  Prompter = std::move(prompter);
}

// The set-up waits for the first show instead of running in the constructor, since the caller
// assigns the closures in between. Activated keeps a later show from resetting the window.
void TFormSoundEffectEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!Activated) {
    Activated = true;
    FormActivate();
  }
}

void TFormSoundEffectEditor::FormActivate() {
  const std::string spec = "25,-; 37,Vissza; 70,Delay; 70,Pitch; 70,Volume";
  // The fallback repeats the widths written in spec, so a change to one needs the same change in
  // the other.
  if (OnSetupGridColumns) {
    OnSetupGridColumns(DGrid, spec);
  } else {
    DGrid->setRowCount(1);
    const int widths[kColumns] = {25, 37, 70, 70, 70};
    for (int c = 0; c < kColumns; ++c) base::ui::setColumnWidthFittingHeader(DGrid, c, widths[c]);
  }
  CmbHanggenSel->setCurrentIndex(0);
  PageControl1->setCurrentIndex(0);
  DGrid->setFocus();
  SelectGridCell(0, kEffectDelay);
  CmbEdit->hide();
  EditRow = EditColumn = -1;
  // Taken last, once the controls have their starting values, so an untouched window compares as
  // unchanged.
  ExportedDocument = Document();
}

// A cell never written has no item at all; it reads as empty text, which lets callers treat fresh
// rows like cleared ones.
QString TFormSoundEffectEditor::Cell(int row, int column) const {
  const QTableWidgetItem* item = DGrid->item(row, column);
  return item ? item->text() : QString();
}

void TFormSoundEffectEditor::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = DGrid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    DGrid->setItem(row, column, item);
  }
  item->setText(text);
}

// Takes every row, blank and incomplete ones included, so at this point a step's index equals its
// row. The texts change from UTF-8 to Windows-1250, the encoding the export works in.
std::vector<EffectStep> TFormSoundEffectEditor::Steps() const {
  std::vector<EffectStep> steps;
  auto text = [this](int r, int c) { return base::text::utf8ToCp1250(Cell(r, c).toStdString()); };
  for (int r = 0; r < DGrid->rowCount(); ++r)
    steps.push_back({text(r, kEffectLoop), text(r, kEffectDelay), text(r, kEffectPitch),
                     text(r, kEffectVolume)});
  return steps;
}

// Replaces the whole grid. An empty list still leaves one blank row, because the grid needs a
// current row for its keys to act on. Rows are reused, so all four cells are written, even with
// empty text, to clear what stood there.
void TFormSoundEffectEditor::SetSteps(const std::vector<EffectStep>& steps) {
  DGrid->setRowCount(std::max<int>(1, static_cast<int>(steps.size())));
  for (int r = 0; r < DGrid->rowCount(); ++r) {
    const EffectStep s =
        r < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(r)] : EffectStep{};
    auto qs = [](const std::string& t) {
      return QString::fromStdString(base::text::cp1250ToUtf8(t));
    };
    SetCell(r, kEffectLoop, qs(s.Loop));
    SetCell(r, kEffectDelay, qs(s.Delay));
    SetCell(r, kEffectPitch, qs(s.Pitch));
    SetCell(r, kEffectVolume, qs(s.Volume));
  }
}

// The combo box's visibility is the editing state; no separate flag has to be kept in step with
// it.
bool TFormSoundEffectEditor::Editing() const { return CmbEdit->isVisible(); }

// Decides whether a new row may follow this one. Only delay and pitch are tested, so a missing
// volume does not hold the user back.
bool TFormSoundEffectEditor::IsRowComplete(int row) const {
  return !Cell(row, kEffectDelay).isEmpty() && !Cell(row, kEffectPitch).isEmpty();
}

// When the current cell really changes, this also commits an open editor through the
// currentCellChanged connection.
void TFormSoundEffectEditor::SelectGridCell(int row, int column) {
  DGrid->clearSelection();
  DGrid->setCurrentCell(row, column);
}

// Opens the editor on the current cell, so callers select the cell first. The text passed in need
// not be the cell's own: a typed key passes the start of a new value. Outside the delay, pitch and
// volume columns nothing happens.
void TFormSoundEffectEditor::ShowCellEditor(const QString& text) {
  const int row = DGrid->currentRow();
  const int column = DGrid->currentColumn();
  if (row < 0 || column < kEffectDelay || column > kEffectVolume) return;
  const QRect cell = DGrid->visualRect(DGrid->model()->index(row, column));
  // Offset and width both change by 3, so the right edges meet: a cell 70 wide gets a box 67 wide.
  // The lower bound of 10 keeps the box usable in a tiny cell.
  CmbEdit->setGeometry(cell.x() + 3, cell.y() + 3, std::max(cell.width() - 3, 10),
                       std::max(cell.height() - 3, 10));
  EditRow = row;
  EditColumn = column;
  // Clearing the list and adding its first item change the edit text by themselves; the flag keeps
  // CmbEditChange from reacting to that.
  Filtering = true;
  CmbEdit->clear();
  // Other columns get an empty list. A pitch is offered as name plus octave, so C# in octave 2
  // appears as C#2.
  if (column == kEffectPitch)  // FillNoteList
    for (int octave = 1; octave <= 6; ++octave)
      for (const char* name : EffectNoteNames())
        CmbEdit->addItem(QString(name) + QString::number(octave));
  Filtering = false;
  CmbEdit->show();
  // Set with the flag down again and EditColumn already known, so the opening text passes the same
  // filter as typed text.
  CmbEdit->setEditText(text);
  CmbEdit->lineEdit()->setCursorPosition(static_cast<int>(CmbEdit->currentText().size()));
  CmbEdit->setFocus();
}

// Writes the typed text into the cell the editor was opened for. Calling it with no editor open
// does nothing, so callers need not check first.
void TFormSoundEffectEditor::CommitCellEditor() {
  if (!CmbEdit->isVisible()) return;
  const int row = EditRow, column = EditColumn;
  // Cleared before the focus moves below: that move raises FocusOut on the editor, and the
  // negative row stops eventFilter from committing a second time.
  EditRow = EditColumn = -1;
  // The row is checked again because the grid may have shrunk since the editor opened.
  if (row >= 0 && row < DGrid->rowCount()) SetCell(row, column, CmbEdit->currentText());
  // The grid takes the keyboard back before the editor goes: a focused
  // widget that hides passes the focus on, which the grid takes as Tab and
  // moves its current cell away from the one just typed.
  if (CmbEdit->isAncestorOf(QApplication::focusWidget()) || CmbEdit->hasFocus()) DGrid->setFocus();
  CmbEdit->hide();
}

// Runs on every change of the edit text and puts back what FilterCellText leaves of it for this
// column. The flag stops the correction from calling the filter again, and the caret goes to the
// end of the corrected text.
void TFormSoundEffectEditor::CmbEditChange(const QString& text) {
  if (Filtering || EditColumn < 0) return;
  const QString kept = QString::fromStdString(
      FilterCellText(EditColumn, base::text::utf8ToCp1250(text.toStdString())));
  if (kept == text) return;
  Filtering = true;
  CmbEdit->setEditText(kept);
  CmbEdit->lineEdit()->setCursorPosition(static_cast<int>(kept.size()));
  Filtering = false;
}

// The new position is ignored: by now the grid has already moved, and the commit relies on EditRow
// and EditColumn to reach the cell that was being typed.
void TFormSoundEffectEditor::DGridSelectCell(int, int) { CommitCellEditor(); }

void TFormSoundEffectEditor::DGridDblClick(int row, int column) {
  if (row < 0) return;
  if (column == kEffectLoop) {
    if (Cell(row, kEffectLoop) == "X") {
      SetCell(row, kEffectLoop, "");
    } else {
      // All rows are cleared before one is marked, which keeps at most one loop row. With X in row
      // 2, a double click in row 5 empties row 2 and marks row 5; a second one there only removes
      // the mark.
      for (int r = 0; r < DGrid->rowCount(); ++r) SetCell(r, kEffectLoop, "");
      SetCell(row, kEffectLoop, "X");
    }
  } else if (column >= kEffectDelay && column <= kEffectVolume) {
    SelectGridCell(row, column);
    ShowCellEditor(Cell(row, column));
  }
}

// Exchanges the texts of the four value cells. Inserting, deleting and moving are all built from
// this swap, so a new value column must fall inside its range.
void TFormSoundEffectEditor::SwapRows(int a, int b) {
  for (int c = kEffectLoop; c <= kEffectVolume; ++c) {
    const QString t = Cell(a, c);
    SetCell(a, c, Cell(b, c));
    SetCell(b, c, t);
  }
}

// The only row is emptied rather than removed, so the grid never loses its last row. Otherwise the
// row is swapped down to the end and cut off: deleting A from A B C gives B A C, then B C A, then
// B C.
void TFormSoundEffectEditor::DeleteRow(int row) {
  const int last = DGrid->rowCount() - 1;
  if (row < 0 || row > last) return;
  if (last == 0) {
    for (int c = kEffectLoop; c <= kEffectVolume; ++c) SetCell(0, c, "");
    return;
  }
  for (int r = row; r < last; ++r) SwapRows(r, r + 1);
  DGrid->setRowCount(last);
}

void TFormSoundEffectEditor::AppendRow() {
  const int r = DGrid->rowCount();
  DGrid->setRowCount(r + 1);
  SelectGridCell(r, kEffectDelay);
}

// Neighbour swaps carry the row along and shift those it passes by one, keeping their order.
// Moving row 0 to row 2 in A B C D gives B A C D, then B C A D. Equal rows, as after a plain
// click, change nothing.
void TFormSoundEffectEditor::MoveRow(int from, int to) {
  if (from == to || from < 0 || to < 0) return;
  const int step = to > from ? 1 : -1;
  for (int r = from; r != to; r += step) SwapRows(r, r + step);
  SelectGridCell(to, DGrid->currentColumn() < 0 ? kEffectDelay : DGrid->currentColumn());
}

// Handles the keys that add, insert or delete rows. True means the key is used up, even if nothing
// changed; false leaves it to the grid.
bool TFormSoundEffectEditor::FormShortCut(QKeyEvent* key) {
  const int r = DGrid->currentRow();
  if (r < 0) return false;
  const int last = DGrid->rowCount() - 1;
  switch (key->key()) {
    case Qt::Key_Plus:
      // Only the keypad's plus adds a row; the one on the main keyboard is left alone.
      if (!(key->modifiers() & Qt::KeypadModifier)) return false;
      if (IsRowComplete(r)) AppendRow();
      return true;
    case Qt::Key_Down:
      // Above the last row Down is ordinary cursor movement. On the last row it adds a row, or is
      // swallowed while that row is incomplete.
      if (r != last) return false;
      if (IsRowComplete(r)) AppendRow();
      return true;
    case Qt::Key_Insert: {
      // A blank row is added at the end and swapped up to the current position. With three rows
      // and row 1 current, the swaps 3-2 and 2-1 leave row 1 blank and the old rows 1 and 2 at 2
      // and 3. The current cell stays put, so it is now in the blank row.
      DGrid->setRowCount(last + 2);
      for (int k = last + 1; k > r; --k) SwapRows(k, k - 1);
      return true;
    }
    case Qt::Key_Delete:
      DeleteRow(r);
      return true;
  }
  return false;
}

// Row commands come first; what remains either opens the editor or goes back to the grid for
// navigation.
bool TFormSoundEffectEditor::DGridKeyPress(QKeyEvent* key) {
  if (FormShortCut(key)) return true;
  const int column = DGrid->currentColumn();
  const int row = DGrid->currentRow();
  if (row < 0) return false;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    if (column >= kEffectDelay) ShowCellEditor(Cell(row, column));
    // Enter is used up even in the columns that have no editor.
    return true;
  }
  const QString text = key->text();
  // Arrows and other keys without text end here, so only a single typed character can open the
  // editor.
  if (text.size() != 1) return false;
  const QChar c = text[0];
  if ((column == kEffectDelay || column == kEffectVolume) && isDigitKey(c)) {
    // A digit continues the number in the cell: 5 typed on a cell holding 1 opens the editor with
    // 15.
    ShowCellEditor(Cell(row, column) + c);
    return true;
  }
  if (column == kEffectPitch && (isDigitKey(c) || isNoteKey(c))) {
    // A pitch is started afresh instead, because a note name cannot sensibly follow an old value;
    // c opens the editor with C.
    ShowCellEditor(QString(c.toUpper()));
    return true;
  }
  return false;
}

// Handles a key pressed inside the editor; keys that do not leave the cell go on to the text
// field.
bool TFormSoundEffectEditor::TxtEditKeyPress(QKeyEvent* key) {
  if (!LeavesCell(key)) return false;
  // Remembered first, since the commit resets both fields to -1.
  const int row = EditRow;
  const int column = EditColumn;
  CommitCellEditor();
  DGrid->setFocus();
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // Enter walks from delay to pitch to volume and stays on volume; it does not go on to the next
    // row.
    if (row >= 0 && column < kEffectVolume) SelectGridCell(row, column + 1);
    return true;
  }
  // The value is in its cell; the key then moves in the grid as it does
  // there (Down below the last, complete row adds a row).
  QKeyEvent again(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                  key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                  static_cast<quint16>(key->count()), key->device());
  // Sent synchronously, so the local event outlives its use. It passes through eventFilter again,
  // this time as a grid key, and so reaches FormShortCut before the grid's own navigation.
  QCoreApplication::sendEvent(DGrid, &again);
  return true;
}

bool TFormSoundEffectEditor::eventFilter(QObject* watched, QEvent* event) {
  // Exceptions are turned into a message here, because Qt does not support letting them pass
  // through its event dispatch.
  try {
    const bool inEditor = watched == CmbEdit || watched == CmbEdit->lineEdit();
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (watched == DGrid) return DGridKeyPress(key);
      if (inEditor) return TxtEditKeyPress(key);
    }
    // A click elsewhere (another control of the window) keeps the typed
    // value too; the editor's own note list takes the focus only for a while.
    if (inEditor && event->type() == QEvent::FocusOut && EditRow >= 0 &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // Focus moving between the combo box and its own line edit is still the same edit and must
      // not commit.
      QWidget* next = QApplication::focusWidget();
      if (next != CmbEdit && !CmbEdit->isAncestorOf(next)) CommitCellEditor();
    }
    // Rows move by dragging their first cell.
    if (watched == DGrid->viewport() && (event->type() == QEvent::MouseButtonPress ||
                                         event->type() == QEvent::MouseButtonRelease)) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex at = DGrid->indexAt(mouse->position().toPoint());
      if (event->type() == QEvent::MouseButtonPress) {
        // Any other press sets -1, so a release only moves a row when the drag began with the left
        // button in the first column.
        DragRow =
            at.isValid() && at.column() == 0 && mouse->button() == Qt::LeftButton ? at.row() : -1;
      } else if (DragRow >= 0) {
        const int from = DragRow;
        // Reset before the move, so each press can cause one move at most. A release outside the
        // cells just ends the drag.
        DragRow = -1;
        if (at.isValid()) MoveRow(from, at.row());
      }
    }
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Builds a comparable snapshot: name, format and generator, then one tab-joined line per row, such
// as X, 4, C#2, 15. An open editor's text is not in it, so commit before comparing.
QStringList TFormSoundEffectEditor::Document() const {
  QStringList document{TxtSoundName->text(), ChkCsource->isChecked() ? "C" : "asm",
                       QString::number(CmbHanggenSel->currentIndex())};
  // A row with nothing typed into it holds no step.
  for (int r = 0; r < DGrid->rowCount(); ++r) {
    QStringList row;
    for (int c = kEffectLoop; c <= kEffectVolume; ++c) row << Cell(r, c);
    if (!row.join(QString()).isEmpty()) document << row.join('\t');
  }
  return document;
}

// Holds for edits that are undone by hand too: typing the old value back makes the window
// unchanged again.
bool TFormSoundEffectEditor::Changed() const { return Document() != ExportedDocument; }

// True tells reject that it may close; false keeps the window open, as with an empty name or a
// step the export refuses.
bool TFormSoundEffectEditor::ExportEffect() {
  if (TxtSoundName->text().isEmpty()) return false;
  CommitCellEditor();
  std::vector<EffectStep> steps = Steps();
  RemoveIncompleteSteps(steps);
  // The pruned list goes back into the grid before exporting, so that problem.Step counts the same
  // rows the user sees and the selection below lands on the refused one.
  SetSteps(steps);
  // Nothing complete is left: there is nothing to write.
  if (steps.size() == 1 && !IsStepComplete(steps[0])) return true;
  EffectProblem problem;
  const std::string name = base::text::utf8ToCp1250(TxtSoundName->text().toStdString());
  const auto text =
      ExportSoundEffect(steps, name, ChkCsource->isChecked(), CmbHanggenSel->currentIndex(),
                        OnNoteDivider ? OnNoteDivider : EffectNoteDividerFn(NoteDivider), &problem);
  if (!text) {
    Prompter->ShowWarning(QString::fromStdString(problem.Message));
    SelectGridCell(static_cast<int>(problem.Step), problem.Column);
    return false;
  }
  QApplication::clipboard()->setText(QString::fromStdString(base::text::cp1250ToUtf8(*text)));
  // Stored after pruning, so the rows just removed do not count as a change on closing.
  ExportedDocument = Document();
  if (const auto note = RenamedLabelNote(name, EffectLabel(name)))
    Prompter->Inform(QString::fromStdString(*note));
  return true;
}

void TFormSoundEffectEditor::BtnExportClick() {
  try {
    ExportEffect();
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
  }
}

void TFormSoundEffectEditor::reject() {
  // Esc and the close box: steps typed since the last export are not dropped
  // without a question; its close box keeps the window and the steps.
  CommitCellEditor();
  // Before the first show there is no snapshot yet, and every document would look changed.
  if (Activated && Changed()) {
    switch (Prompter->Ask(QString::fromUtf8("A hangeffekt nincs exportálva! Exportáljam?"), true)) {
      case base::ui::Prompter::Cancel:
        return;
      case base::ui::Prompter::Yes:
        // A failed export cancels the closing too, leaving the steps there to be corrected.
        if (!ExportEffect()) return;
        break;
      case base::ui::Prompter::No:
        break;
    }
  }
  QDialog::reject();
}

// Blocks until the dialog closes. The closures must be set before exec, whose show already uses
// the column set-up; an empty one falls back to the built-in behaviour.
void RunSoundEffectEditor(QWidget* owner, EffectNoteDividerFn noteDivider,
                          SetupGridColumnsFn setupGridColumns) {
  TFormSoundEffectEditor dialog(owner);
  dialog.OnNoteDivider = std::move(noteDivider);
  dialog.OnSetupGridColumns = std::move(setupGridColumns);
  dialog.exec();
}

}  // namespace sound::ui
