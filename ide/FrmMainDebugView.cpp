// The debugger panel of the main window: the register panel, the hex dump
// and its range, the watch variables with their in-place editors, popups,
// dialogs and drops, the debug-screen source and back buffer, and the
// editor's Ctrl+double-click jump to a label's definition.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "asm/z80asm.h"
#include "base/DebugLinkWire.h"
#include "base/Text.h"
#include "base/ui/GridHeader.h"
#include "ide/FrmInputData.h"
#include "ide/FrmMain.h"
#include "ide/SynHighlighterZ80.h"
#include "ide/debug/DebugLinkServer.h"
#include "ide/debug/RegisterText.h"

namespace ide {

namespace dl = base::debuglink;

namespace {

// Columns run from 0 to 8. Column 0 stays blank, and the click and menu code below relies on fixed
// numbers: 3 for size and sign, 4 for the memory kind, 7 for the relation and 8 for the reference.
// Moving a column in debug::WatchGridColumns means changing those numbers too.
constexpr int kWatchColumns = 9;
// The index follows the order of the addTab calls in BuildDebugPanel: the watch grid is page 0,
// the dump page 1.
constexpr int kHexDumpPage = 1;

// Runs a function for the events of the object it watches.
class EventHook : public QObject {
 public:
  // The hook becomes a child of the object it watches, so Qt deletes the two together. That is why
  // callers can write a bare new and keep no pointer.
  EventHook(QObject* watched, std::function<bool(QEvent*)> hook)
      : QObject(watched), hook_(std::move(hook)) {
    watched->installEventFilter(this);
  }
  // A hook that returns true swallows the event, so the watched widget does not see it; false lets
  // it go on as usual.
  bool eventFilter(QObject*, QEvent* event) override { return hook_(event); }

 private:
  std::function<bool(QEvent*)> hook_;
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The widest line a stop writes into the register memo, in pixels: every
// value at its longest, the pages with their longest names.
int WidestRegisterLine(QsciScintilla* memo) {
  // The formatter wants a full 64 KB memory image; zeros do here, because only the width of the
  // result matters.
  const std::vector<uint8_t> mirror(0x10000, 0);
  const std::string text = debug::FormatRegisters(
      debug::DebugRegisterTemplate,
      "AF:FFFF,BC:FFFF,DE:FFFF,HL:FFFF,AF':FFFF,BC':FFFF,DE':FFFF,HL':FFFF,IX:FFFF,IY:FFFF,"
      "PC:FFFF,SP:FFFF,I:FF,R:FF,W:FFFF,MINSP:FFFF,UNDERVID:1,P:12 Mem:",
      mirror);
  int widest = 0;
  for (const QString& line : qs(text).split("\r\n")) {
    QByteArray bytes = line.toUtf8();
    // The width is measured in style 0, so the memo's lexer and fonts must be set before this is
    // called. Scintilla reads the text up to a terminating zero, which QByteArray::data()
    // supplies.
    widest =
        std::max(widest, static_cast<int>(memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL,
                                                              static_cast<void*>(bytes.data()))));
  }
  return widest;
}

QFont fixedFont() {
  QFont font("Consolas", 9);
  font.setStyleHint(QFont::Monospace);
  return font;
}

// The code editor a drag comes from (its own widget or its viewport).
QsciScintilla* editorOf(QObject* source) {
  // A null source, as in a drag from another application, falls through both lines and gives null.
  // A drag that starts in the viewport is traced to the editor through its parent.
  if (auto* editor = qobject_cast<QsciScintilla*>(source)) return editor;
  return source ? qobject_cast<QsciScintilla*>(source->parent()) : nullptr;
}

// Removes one trailing colon, so "loop:" and "loop" both give "loop" and labels compare equal
// however they were written.
std::string withoutColon(std::string label) {
  if (!label.empty() && label.back() == ':') label.pop_back();
  return label;
}

}  // namespace

// Builds the panel from top to bottom and returns it hidden. The order matters in several places:
// sizes are measured after fonts and text are set, and signals are connected after the first
// values are in. The closing RefreshVariableGrid uses TCPServer, so that object must exist before
// this is called.
QWidget* TFormMain::BuildDebugPanel() {
  PanelDebugger = new QWidget;
  PanelDebugger->setObjectName("PanelDebugger");
  // The registers stand above the watch grid: the panel runs the window's
  // whole height, and side by side the two would leave the editor and the
  // output pane too little of a 1280-pixel screen.
  auto* layout = new QVBoxLayout(PanelDebugger);
  layout->setContentsMargins(2, 2, 2, 2);

  auto* left = new QVBoxLayout;
  LblDbgLocation = new QLabel;
  LblDbgLocation->setObjectName("LblDbgLocation");
  left->addWidget(LblDbgLocation);
  SynMemoRegisters = new QsciScintilla;
  SynMemoRegisters->setObjectName("SynMemoRegisters");
  SynMemoRegisters->setReadOnly(true);
  SynMemoRegisters->setMarginWidth(0, 0);
  SynMemoRegisters->setMarginWidth(1, 0);
  SynMemoRegisters->setMarginWidth(2, 0);
  auto* lexer = new TSynZ80Syn(SynMemoRegisters);
  lexer->setDefaultFont(fixedFont());
  // Giving every token style the same fixed font keeps the report's columns aligned, and makes the
  // width measured in style 0 hold for coloured text as well.
  for (int style = 0; style < kTokenKindCount; ++style) lexer->setFont(fixedFont(), style);
  SynMemoRegisters->setLexer(lexer);
  // The empty report has to be in place before the height is set below, because lines() counts
  // what the memo holds at that moment.
  SynMemoRegisters->setText(qs(EmptyRegisterText()));
  // The report has a fixed number of lines, each of a bounded length: the
  // memo is as high as all its lines and as wide as the longest a stop
  // writes, so it needs no scroll bar (Scintilla's horizontal one would
  // otherwise stand over the last lines).
  SynMemoRegisters->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
  SynMemoRegisters->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0UL);
  SynMemoRegisters->setMinimumWidth(
      std::max(300, WidestRegisterLine(SynMemoRegisters) + 2 * SynMemoRegisters->frameWidth() + 8));
  SynMemoRegisters->setFixedHeight(SynMemoRegisters->lines() * SynMemoRegisters->textHeight(0) +
                                   2 * SynMemoRegisters->frameWidth() + 4);
  left->addWidget(SynMemoRegisters);
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  PanelHexDumpStartEnd = new QWidget;
  PanelHexDumpStartEnd->setObjectName("PanelHexDumpStartEnd");
  auto* range = new QHBoxLayout(PanelHexDumpStartEnd);
  range->setContentsMargins(0, 0, 0, 0);
  // Adds a label and its edit to the range row. The starting text goes in through the constructor,
  // before textChanged is connected; otherwise HexRangeChanged would run while PageControl2 and
  // the dump memo do not exist yet.
  auto edit = [&](const char* name, const char* text, const char* label) {
    auto* e = new QLineEdit(text);
    e->setObjectName(name);
    e->setMaximumWidth(60);
    range->addWidget(new QLabel(label));
    range->addWidget(e);
    return e;
  };
  TxtDbgHexdStart = edit("TxtDbgHexdStart", "0", "Start:");
  TxtDbgHexdEnd = edit("TxtDbgHexdEnd", "0", "Vége:");
  TxtDbgHexDumpRowLen = edit("TxtDbgHexDumpRowLen", "16", "Sorhossz:");
  range->addStretch();
  // The tab widget opens on the watch page, so the range row starts hidden; the currentChanged
  // handler shows it with the dump.
  PanelHexDumpStartEnd->hide();
  right->addWidget(PanelHexDumpStartEnd);
  // The flag selects the number base for the filter: start and end are hexadecimal, the row length
  // is decimal.
  connect(TxtDbgHexdStart, &QLineEdit::textChanged, this,
          [this] { HexRangeChanged(TxtDbgHexdStart, true); });
  connect(TxtDbgHexdEnd, &QLineEdit::textChanged, this,
          [this] { HexRangeChanged(TxtDbgHexdEnd, true); });
  connect(TxtDbgHexDumpRowLen, &QLineEdit::textChanged, this,
          [this] { HexRangeChanged(TxtDbgHexDumpRowLen, false); });

  PageControl2 = new QTabWidget;
  PageControl2->setObjectName("PageControl2");
  GridVariables = new QTableWidget(1, kWatchColumns);
  GridVariables->setObjectName("GridVariables");
  GridVariables->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridVariables->setSelectionBehavior(QAbstractItemView::SelectItems);
  GridVariables->verticalHeader()->hide();
  GridVariables->setContextMenuPolicy(Qt::CustomContextMenu);
  {
    // "width,title; ..." as the other grids set up their columns.
    const QStringList columns = QString::fromUtf8(debug::WatchGridColumns).split(';');
    QStringList titles;
    // Everything after the first comma is the title, so a title may itself hold commas. An entry
    // "60,Name" would give the title "Name" here and the width 60 below.
    for (const QString& column : columns) titles << column.trimmed().section(',', 1);
    GridVariables->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < columns.size(); ++i)
      base::ui::setColumnWidthFittingHeader(GridVariables, i,
                                            columns[i].trimmed().section(',', 0, 0).toInt());
    // Every column stays in sight: the panel is at least as wide as the
    // columns, a vertical scroll bar and the frames.
    PanelDebugger->setMinimumWidth(GridVariables->horizontalHeader()->length() +
                                   GridVariables->verticalScrollBar()->sizeHint().width() +
                                   2 * GridVariables->frameWidth() + 8);
  }
  PageControl2->addTab(GridVariables, "Változók");
  MemoDebugHexDump = new QPlainTextEdit;
  MemoDebugHexDump->setObjectName("MemoDebugHexDump");
  MemoDebugHexDump->setReadOnly(true);
  MemoDebugHexDump->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoDebugHexDump->setFont(fixedFont());
  PageControl2->addTab(MemoDebugHexDump, "Hex dump");
  // Connected after both addTab calls, since adding the first tab already emits currentChanged. A
  // page is refreshed when it comes into view, which the dump depends on: RefreshHexDump does
  // nothing while its page is hidden.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int page) {
    PanelHexDumpStartEnd->setVisible(page == kHexDumpPage);
    if (page == kHexDumpPage)
      RefreshHexDump();
    else
      RefreshVariableValues();
  });
  right->addWidget(PageControl2);
  layout->addLayout(right, 1);

  // Both in-place editors are children of the grid's viewport, so a cell rectangle from
  // visualItemRect can be used as their geometry without converting coordinates.
  CmbDbgVarRel = new QComboBox(GridVariables->viewport());
  CmbDbgVarRel->setObjectName("CmbDbgVarRel");
  // The position in this list is the number stored in a variable's relation field, so the order of
  // WatchRelationNames carries meaning.
  for (const char* name : debug::WatchRelationNames) CmbDbgVarRel->addItem(name);
  CmbDbgVarRel->hide();
  // The activated signal comes from a choice by the user, not from setCurrentIndex, so opening the
  // box in WatchGridClick does not commit anything.
  connect(CmbDbgVarRel, &QComboBox::activated, this, [this] { CommitRelation(); });
  TxtDbgVal = new QLineEdit(GridVariables->viewport());
  TxtDbgVal->setObjectName("TxtDbgVal");
  TxtDbgVal->hide();
  connect(TxtDbgVal, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A keystroke that makes the text unreadable is taken back.
    static QString last;
    if (!debug::IsReferenceTextAcceptable(text.toStdString())) {
      TxtDbgVal->setText(last);
      return;
    }
    last = text;
  });
  // Raised by Enter as well as by loss of focus, so clicking elsewhere also commits the value.
  connect(TxtDbgVal, &QLineEdit::editingFinished, this, [this] { CommitReference(); });
  connect(GridVariables, &QTableWidget::cellClicked, this,
          [this](int row, int column) { WatchGridClick(row, column); });
  connect(GridVariables, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { WatchGridDoubleClick(row, column); });
  connect(GridVariables, &QTableWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { WatchGridContextMenu(pos); });
  // Delete removes the current watch when the key is released. An empty list still shows one blank
  // row, so a valid current row does not prove there is a variable behind it; hence the check
  // against the list size.
  new EventHook(GridVariables, [this](QEvent* event) {
    if (event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = GridVariables->currentRow();
    if (key->key() != Qt::Key_Delete || row < 0 || row >= static_cast<int>(DebugVariables.size()))
      return false;
    DebugVariables.erase(DebugVariables.begin() + row);
    RefreshVariableGrid();
    return true;
  });
  // Drops from the editor onto the grid and the dump's start.
  auto dropHook = [this](QWidget* target, bool grid) {
    target->setAcceptDrops(true);
    new EventHook(target, [this, grid](QEvent* event) {
      switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
          // Drag enter and drag move events both derive from QDropEvent, so one cast serves both
          // cases.
          auto* drag = static_cast<QDropEvent*>(event);
          // The cursor shows a permitted drop just for drags from a code editor or the symbol
          // grid; other sources are refused.
          if (editorOf(drag->source()) || FromSymbolGrid(drag->source()))
            drag->acceptProposedAction();
          else
            drag->ignore();
          return true;
        }
        case QEvent::Drop: {
          auto* drop = static_cast<QDropEvent*>(event);
          // The handlers get the source widget, not the dragged text: the grid's handler works out
          // the variable from the editor's cursor line or the symbol grid.
          if (grid)
            GridVariablesDragDrop(drop->source());
          else
            TxtDbgHexdStartDragDrop(drop->source());
          drop->acceptProposedAction();
          // Returning true keeps the widget's own drop handling out; a line edit would otherwise
          // insert the dragged text as well.
          return true;
        }
        default:
          return false;
      }
    });
  };
  // Drag events over a table arrive at its viewport, so the hook sits there and not on the grid
  // itself.
  dropHook(GridVariables->viewport(), true);
  dropHook(TxtDbgHexdStart, false);
  RefreshVariableGrid();
  PanelDebugger->hide();
  return PanelDebugger;
}

void TFormMain::BuildDebugActions() {
  InitDebugLink();
  // A generic forwarder, because the handlers differ in kind: most are member functions, while the
  // screen modes pass a lambda that carries their number.
  const auto action = [this](auto&&... args) { return NewAction(args...); };
  Debugger1 = menuBar()->addMenu("Debugger");
  Debugger1->setObjectName("Debugger1");
  Debugger1->addAction(action("CmdDbgAddBreakPoint", "Töréspont hozzáadása / törlése",
                              &TFormMain::CmdDbgAddBreakPointExecute, QKeySequence(Qt::Key_F9)));
  Debugger1->addAction(action("DbgClearAllBreakpoints", "Összes töréspont törlése",
                              &TFormMain::DbgClearAllBreakpointsExecute));
  Debugger1->addSeparator();
  Debugger1->addAction(
      action("GoDebug", "Program futtatása", &TFormMain::GoDebugExecute, QKeySequence(Qt::Key_F5)));
  Debugger1->addAction(action("RunToCursorDebug", "Program futtatása a cursorig",
                              &TFormMain::RunToCursorDebugExecute,
                              QKeySequence(Qt::CTRL | Qt::Key_F10)));
  Debugger1->addAction(action("StepDebug", "Program léptetése", &TFormMain::StepDebugExecute,
                              QKeySequence(Qt::Key_F10)));
  Debugger1->addAction(action("StepIntoDebug", "Program léptetés (belépve a CALL-ba is)",
                              &TFormMain::StepIntoDebugExecute, QKeySequence(Qt::Key_F11)));
  Debugger1->addAction(action("StopDebug", "Stop Debugger", &TFormMain::StopDebugExecute,
                              QKeySequence(Qt::SHIFT | Qt::Key_F5)));
  Debugger1->addSeparator();
  // An action group is exclusive by default, so checking one screen source unchecks the others.
  DebugScreenModes = new QActionGroup(this);
  const char* names[] = {"DebugScreenMode0", "DebugScreenMode1", "DebugScreenMode2"};
  const char* captions[] = {"Vextrel alap képernyője - crtc aktuális állapotában",
                            "A TVC aktuális video memóriának megjelenítése",
                            "Háttérbuffer megjelenítése"};
  // Ctrl+F3 and Ctrl+F4 belong to the editor's commands first.
  const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(), QKeySequence()};
  for (int source = 0; source < 3; ++source) {
    // The loop index is captured by value and becomes the argument of DebugScreenModeExecute. The
    // order of names, captions and keys therefore defines the source numbers 0 to 2.
    QAction* a = action(
        names[source], captions[source], [this, source] { DebugScreenModeExecute(source); },
        keys[source]);
    a->setCheckable(true);
    a->setChecked(source == 1);
    DebugScreenModes->addAction(a);
    Debugger1->addAction(a);
  }
  Debugger1->addAction(action("DebugSetScreeenBuffer", "Háttérbuffer beállítása",
                              &TFormMain::DebugSetScreeenBufferExecute));
}

// ---------------------------------------------------------------------------
// Register panel and hex dump.

std::string TFormMain::EmptyRegisterText() {
  return debug::EmptyRegisters(debug::DebugRegisterTemplate);
}

// Puts the debugger's views back to their state before a first stop. The mirror is zeroed first,
// since the dump and the watch values are both rebuilt from it, and the editor is repainted after
// the PC fields are set to -1.
void TFormMain::ClearDebugViews() {
  // Nothing of the last session's stop stays on show until the first stop.
  std::fill(MemoryMirror.begin(), MemoryMirror.end(), 0);
  PcTab = -1;
  PcLine = -1;
  PcRow = -1;
  LblDbgLocation->clear();
  SynMemoRegisters->setText(qs(EmptyRegisterText()));
  RefreshHexDump();
  RefreshVariableValues();
  RepaintActiveEditor();
}

// Addresses in the report are looked up in MemoryMirror, so the mirror must hold the stop's memory
// before this is called.
void TFormMain::ShowRegisters(const std::string& reportText) {
  SynMemoRegisters->setText(
      qs(debug::FormatRegisters(debug::DebugRegisterTemplate, reportText, MemoryMirror)));
}

void TFormMain::HexRangeChanged(QLineEdit* edit, bool hex) {
  const debug::FilteredNumber filtered = debug::FilterNumberEdit(edit->text().toStdString(), hex);
  // Setting the filtered text emits textChanged and re-enters this method, and that inner call
  // updates the dump. The outer call then only places the cursor and returns, so the work is not
  // done twice.
  if (filtered.changed) {
    edit->setText(qs(filtered.text));  // comes back here with the filtered text
    if (filtered.selectZero)
      edit->setSelection(0, 1);
    else
      edit->setCursorPosition(static_cast<int>(filtered.text.size()));
    return;
  }
  // Selecting the lone zero lets the next typed digit replace it instead of landing beside it.
  if (filtered.selectZero) edit->setSelection(0, 1);
  // A new start moves the end 128 bytes on: start 4000 gives 0x4000 + 128 = 0x4080, written as
  // "4080". An end typed by hand is thus lost when the start is edited afterwards.
  if (edit == TxtDbgHexdStart)
    TxtDbgHexdEnd->setText(QString::asprintf("%04x", edit->text().toInt(nullptr, 16) + 128));
  RefreshHexDump();
}

void TFormMain::RefreshHexDump() {
  // Formatting is skipped while the dump is out of sight; switching to its page calls this again,
  // so nothing stale is shown.
  if (PageControl2->currentIndex() != kHexDumpPage) return;
  // Text that does not parse, including an empty field, counts as 0 in all three conversions.
  const int start = TxtDbgHexdStart->text().toInt(nullptr, 16);
  const int end = TxtDbgHexdEnd->text().toInt(nullptr, 16);
  const int n = TxtDbgHexDumpRowLen->text().toInt();
  MemoDebugHexDump->setPlainText(qs(debug::FormatHexDump(MemoryMirror, start, end, n)));
  // The count includes the document's closing paragraph mark, so 3 means two characters of text.
  // Position 2, used just below, exists only from there on.
  if (MemoDebugHexDump->document()->characterCount() < 3) return;
  QTextCursor cursor = MemoDebugHexDump->textCursor();
  cursor.setPosition(1);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  MemoDebugHexDump->setTextCursor(cursor);
}

// ---------------------------------------------------------------------------
// Watch variables.

void TFormMain::RefreshVariableValues() {
  // Re-reads the values from the mirror and repaints, but tells the debug link nothing. After a
  // change to the list itself, RefreshVariableGrid is the one to call.
  debug::RefreshVariableValues(DebugVariables, MemoryMirror);
  PaintVariableGrid();
}

void TFormMain::PaintVariableGrid() {
  // An empty list still gets one blank row, so a row number from the grid must be checked against
  // DebugVariables before it is used as an index.
  const int rows = std::max<int>(1, static_cast<int>(DebugVariables.size()));
  GridVariables->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < kWatchColumns; ++column) {
      const std::string text = row < static_cast<int>(DebugVariables.size()) && column > 0
                                   ? debug::WatchCellText(DebugVariables[row], column)
                                   : std::string();
      QTableWidgetItem* item = GridVariables->item(row, column);
      // Items are created once and then reused with new text; the table owns them and deletes
      // those of rows that setRowCount drops.
      if (!item) GridVariables->setItem(row, column, item = new QTableWidgetItem);
      item->setText(qs(text));
    }
  // A column is never narrower than what it shows ("$0EAC" whole): the
  // text, the cell's margins on both sides and the grid line.
  const QFontMetrics metrics(GridVariables->font());
  // Each side takes the style's focus margin plus 1, and 2 pixels are added for the grid line:
  // with a style margin of 2 that makes 2 * (2 + 1) + 2 = 8.
  const int margins = 2 * (GridVariables->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                               nullptr, GridVariables) +
                           1) +
                      2;
  for (int column = 1; column < kWatchColumns; ++column) {
    int needed = 0;
    for (int row = 0; row < rows; ++row)
      needed =
          std::max(needed, metrics.horizontalAdvance(GridVariables->item(row, column)->text()));
    // Columns only grow here. A width the user dragged wider, or one an earlier long value needed,
    // is kept.
    if (needed + margins > GridVariables->columnWidth(column))
      GridVariables->setColumnWidth(column, needed + margins);
  }
}

// To be called after every change to the watch list or to a variable's settings. It repaints, puts
// the new records into the link's shared state and then has the changes sent; the records must be
// in place before SendWatchChanges runs.
void TFormMain::RefreshVariableGrid() {
  PaintVariableGrid();
  MarkWatchesChanged();
  TCPServer->update(
      [&](debug::DebugLinkState& s) { s.watchPoints = debug::WatchRecords(DebugVariables); });
  SendWatchChanges();
}

void TFormMain::ResolveWatchSymbols() {
  for (debug::DebugVariableElement& v : DebugVariables) {
    // Variables without a symbol have a fixed address and are left alone.
    if (v.symbol.empty()) continue;
    int64_t value = 0;
    // Watch symbols are kept in UTF-8 while the assembler's names are in CP1250, hence the
    // conversion. If the lookup fails, the variable is marked missing and keeps its old address.
    v.symbolMissing = !Assembler->GetSymbolValue(base::text::utf8ToCp1250(v.symbol), value);
    // The mask wraps the sum into the 64 KB space: symbol value 0xFFFE with offset 4 gives
    // 0x10002, stored as 0x0002.
    if (!v.symbolMissing) v.address = (value + v.symbolOffset) & 0xFFFF;
  }
  RefreshVariableGrid();
}

void TFormMain::AddWatchVariable(const std::string& name, int address, int relation, bool word,
                                 const std::string& symbol, int symbolOffset) {
  int index = debug::FindVariableAt(DebugVariables, address);
  // The question is asked only when the address is already listed. If the user declines, index
  // still points to the existing entry, and its value is refreshed below instead of a second one
  // being added.
  if (index < 0 || prompt().Ask("Az adott címen van már változó felvéve!!\r\n\r\nFelvegyük újra?",
                                false) == Prompter::Yes) {
    debug::DebugVariableElement variable;
    variable.name = name;
    variable.address = address;
    variable.flags = word ? 1 : 0;
    variable.relation = relation;
    variable.symbol = symbol;
    variable.symbolOffset = symbolOffset;
    DebugVariables.push_back(variable);
    index = static_cast<int>(DebugVariables.size()) - 1;
  }
  // The reference is taken after push_back, which may move the vector's elements and would leave
  // an earlier reference dangling.
  debug::DebugVariableElement& shown = DebugVariables[index];
  if (DebugTargetStopped()) {
    // Refreshing a one-element copy updates this value alone and leaves the others as the last
    // stop showed them.
    std::vector<debug::DebugVariableElement> one = {shown};
    debug::RefreshVariableValues(one, MemoryMirror);
    shown.value = one[0].value;
  } else {
    shown.value = 0;
  }
  RefreshVariableGrid();
}

void TFormMain::GridVariablesDragDrop(QObject* source) {
  if (FromSymbolGrid(source)) {
    SymbolGridDrop();
    return;
  }
  QsciScintilla* editor = editorOf(source);
  // Drops come from the symbol grid and the active tab's editor.
  if (!editor || editor != CurrentEditor) return;
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  // The editor counts lines from 0, while this lookup takes them from 1. A result of 0 ends the
  // drop without adding anything.
  const uint16_t address = NextCodeAddress(ActiveSlot(), line + 1);
  if (address == 0) return;
  AsmRowStruct row;
  std::string comment;
  Assembler->ParseLine(EditorLineCp1250(editor, line), row, comment);
  const std::string label = withoutColon(row.Label);
  if (label.empty()) return;
  bool word = false;
  // The size comes from the listing row found for the address, not from the cursor's line. A "dw"
  // there, in either case, makes a word; any other directive, or no listing row, makes a byte.
  const int listed = RowOfAddress(address);
  if (listed >= 0) {
    AsmRowStruct data;
    Assembler->ParseLine(Listing.SourceText(listed), data, comment);
    std::string directive = data.Directive;
    for (char& c : directive) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    word = directive == "dw";
  }
  // The label serves as both name and symbol, so ResolveWatchSymbols can later give the variable a
  // new address.
  AddWatchVariable(base::text::cp1250ToUtf8(label), address, 0, word,
                   base::text::cp1250ToUtf8(label));
}

void TFormMain::WatchGridClick(int row, int column) {
  // An open relation box belongs to the row clicked earlier, so it must be committed before
  // gridRow_ is overwritten; otherwise the choice would go to the new row.
  if (!CmbDbgVarRel->isHidden() && column != 7) CommitRelation();
  gridRow_ = row;
  gridColumn_ = column;
  if (row < 0 || row >= static_cast<int>(DebugVariables.size()) || column != 7) return;
  const QRect cell = GridVariables->visualItemRect(GridVariables->item(row, column));
  CmbDbgVarRel->setGeometry(cell);
  CmbDbgVarRel->setCurrentIndex(DebugVariables[row].relation);
  CmbDbgVarRel->show();
  CmbDbgVarRel->setFocus();
}

void TFormMain::CommitRelation() {
  CmbDbgVarRel->hide();
  // The list may have become shorter since the box was opened, so the remembered row is checked
  // again.
  if (gridRow_ < 0 || gridRow_ >= static_cast<int>(DebugVariables.size())) return;
  // A combo box without a selection reports -1, which is stored as relation 0.
  DebugVariables[gridRow_].relation = std::max(0, CmbDbgVarRel->currentIndex());
  RefreshVariableGrid();
}

void TFormMain::WatchGridDoubleClick(int row, int column) {
  gridRow_ = row;
  gridColumn_ = column;
  // Only column 8, the reference, is edited as text; column 7 has its combo box.
  if (row < 0 || row >= static_cast<int>(DebugVariables.size()) || column < 8) return;
  const QRect cell = GridVariables->visualItemRect(GridVariables->item(row, column));
  TxtDbgVal->setGeometry(cell.adjusted(2, 2, 0, 0));
  TxtDbgVal->setText(qs(debug::WatchCellText(DebugVariables[row], 8)));
  TxtDbgVal->show();
  TxtDbgVal->setFocus();
}

void TFormMain::CommitReference() {
  // Hiding the edit takes its focus away, which can raise editingFinished a second time. This
  // check makes that second call return without effect.
  if (TxtDbgVal->isHidden()) return;
  TxtDbgVal->hide();
  if (gridRow_ < 0 || gridRow_ >= static_cast<int>(DebugVariables.size()) || gridColumn_ != 8)
    return;
  debug::DebugVariableElement& variable = DebugVariables[gridRow_];
  const std::string text = TxtDbgVal->text().toStdString();
  const std::optional<int> value = debug::ParseReferenceText(text);
  // Clearing the field, or leaving text that does not parse, removes the reference.
  if (text.empty() || !value) {
    variable.reference = debug::NoReference;
    variable.referenceDisplay = 0;
  } else {
    variable.reference = *value;
    // The way the number was typed decides how it is shown: a '$' anywhere in the text switches to
    // hexadecimal display, so "$1F" sets 1 and "31" sets 0.
    variable.referenceDisplay = text.find('$') != std::string::npos ? 1 : 0;
  }
  RefreshVariableGrid();
}

void TFormMain::WatchGridContextMenu(const QPoint& pos) {
  const int row = GridVariables->rowAt(pos.y());
  const int column = GridVariables->columnAt(pos.x());
  const bool data = row >= 0 && row < static_cast<int>(DebugVariables.size());
  QMenu menu(this);
  if (data) {
    gridRow_ = row;
    gridColumn_ = column;
  }
  // A pointer into the vector holds only while no element is added or removed. The entries that
  // use it change fields of the variable and leave the list as it is.
  debug::DebugVariableElement* variable = data ? &DebugVariables[row] : nullptr;
  // Makes a checkable entry. The grid refresh after the action also passes the new setting to the
  // debug link, so the actions need not do it themselves.
  auto item = [&](const QString& caption, bool checked, std::function<void()> act) {
    QAction* a = menu.addAction(caption);
    a->setCheckable(true);
    a->setChecked(checked);
    connect(a, &QAction::triggered, this, [this, act] {
      act();
      RefreshVariableGrid();
    });
  };
  if (variable && (column == 7 || column == 8)) {
    item("Hex", variable->referenceDisplay & 1, [variable, column] {
      if (column == 8) variable->referenceDisplay ^= 1;
    });
  } else if (variable && column == 3) {
    // Size and sign are separate bits of flags: 1 for word, 2 for signed. An unsigned word has 1,
    // turning the sign on makes it 3, and turning the word off then leaves 2.
    item("Word", variable->word(), [variable] { variable->flags ^= 1; });
    item("Előjeles", variable->isSigned(), [variable] { variable->flags ^= 2; });
  } else if (variable && column == 4) {
    // The two memory kinds are set, not toggled, so choosing the entry that is already checked
    // changes nothing.
    item("RAM", variable->memoryKind == 0, [variable] { variable->memoryKind = 0; });
    item("VIDEO RAM", variable->memoryKind == 1, [variable] { variable->memoryKind = 1; });
  } else {
    menu.addAction("Új változó hozzáadása", this, &TFormMain::NewVariableClick);
    menu.addAction("Összes változó eltávolítása", this, &TFormMain::DelAllVariablesClick);
  }
  menu.exec(GridVariables->viewport()->mapToGlobal(pos));
}

// Adds a variable by hand. Unlike AddWatchVariable it does not ask about an address already
// listed, and it stores no symbol, so ResolveWatchSymbols leaves the address as typed.
void TFormMain::NewVariableClick() {
  QDialog dialog(this);
  dialog.setObjectName("FormAddVariable");
  dialog.setWindowTitle("Változó hozzáadása");
  auto* layout = new QVBoxLayout(&dialog);
  auto* address = new QLineEdit("$0");
  address->setObjectName("EditAddr");
  auto* name = new QLineEdit("-");
  name->setObjectName("EditName");
  auto* type = new QComboBox;
  type->setObjectName("CmbType");
  type->addItems({"Byte", "Word"});
  layout->addWidget(new QLabel("Változó címe:"));
  layout->addWidget(address);
  layout->addWidget(new QLabel("Változó neve:"));
  layout->addWidget(name);
  layout->addWidget(type);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("Ok");
  ok->setObjectName("BtnOk");
  auto* cancel = new QPushButton("Mégsem");
  cancel->setObjectName("BtnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(address, &QLineEdit::textEdited, &dialog, [address](const QString& text) {
    QString kept;
    for (QChar c : text.toLower())
      if (c.isDigit() || (c >= 'a' && c <= 'f') || c == '$') kept += c;
    // Letters are compared in lower case, so "$1F" is rewritten as "$1f" and "$1g" as "$1".
    // Setting the text from code does not emit textEdited, so this does not call itself.
    if (kept != text) {
      address->setText(kept);
      address->setCursorPosition(static_cast<int>(kept.size()));
    }
  });
  int parsed = 0;
  connect(ok, &QPushButton::clicked, &dialog, [&] {
    const std::optional<int> value = debug::ParseVariableAddress(address->text().toStdString());
    if (!value) {
      prompt().ShowError("Hibás érték!");
      // After an unreadable address the dialog stays open with its contents, so the user can
      // correct it.
      return;
    }
    parsed = *value;
    dialog.accept();
  });
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  debug::DebugVariableElement variable;
  variable.name = name->text().toStdString();
  variable.address = parsed;
  variable.flags = type->currentIndex() == 1 ? 1 : 0;
  DebugVariables.push_back(variable);
  // The value is read from the mirror first; the grid refresh after it then reports the longer
  // list to the link.
  RefreshVariableValues();
  RefreshVariableGrid();
}

void TFormMain::DelAllVariablesClick() {
  DebugVariables.clear();
  RefreshVariableValues();
  RefreshVariableGrid();
}

// ---------------------------------------------------------------------------
// Debug screen.

void TFormMain::DebugScreenModeExecute(int source) {
  // Needed when the mode is set from code and not from the menu, so that the check mark agrees
  // with the source.
  DebugScreenModes->actions()[source]->setChecked(true);
  ScreenSource = source;
  TCPServer->update([source](debug::DebugLinkState& s) { s.screenSource = source; });
  // A running target gets no command here, just the changed link state. For sources 0 and 1 the
  // number itself is sent in place of an address; source 2 sends BackBufferAddress as it stands,
  // without resolving the text again.
  if (DebugTargetStopped())
    SendDebugCommand(dl::screenMemAddrCommand(source == 2 ? BackBufferAddress : source));
}

void TFormMain::DebugSetScreeenBufferExecute() {
  // The dialog works on the text itself; turning it into an address is left to
  // GetBackBufferAddress, so a label can follow a later build.
  FormInputData->ShowFor(&BackBufferText, "Háttérbuffer beállítása", "Cím vagy címke:");
}

uint16_t TFormMain::GetBackBufferAddress() {
  // A label is looked up among the last build's symbols, then the watches.
  BackBufferAddress = debug::BackBufferAddressOf(BackBufferText, [this](const std::string& name) {
    // Symbol names are in CP1250 and need the converted name, while watch names are UTF-8 and are
    // compared with the name as given.
    const std::string wanted = base::text::utf8ToCp1250(name);
    for (const VarBaseElement& symbol : Assembler->Symbols)
      if (symbol.Name == wanted) return std::optional<int>(symbol.Value);
    for (const debug::DebugVariableElement& variable : DebugVariables)
      if (variable.name == name) return std::optional<int>(variable.address);
    return std::optional<int>();
  });
  return BackBufferAddress;
}

// ---------------------------------------------------------------------------
// Ctrl+double-click: the label's definition.

void TFormMain::SynEditDblClick(QsciScintilla* editor, int line, int index, bool ctrl) {
  if (!ctrl || !editor) return;
  const long position = editor->positionFromLineIndex(line, index);
  const long start = editor->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION,
                                           static_cast<unsigned long>(position), true);
  const long end = editor->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION,
                                         static_cast<unsigned long>(position), true);
  // Both ends fall together when the click was not on a word, for example on blanks.
  if (end <= start) return;
  int startLine = 0, startIndex = 0, endLine = 0, endIndex = 0;
  editor->lineIndexFromPosition(static_cast<int>(start), &startLine, &startIndex);
  editor->lineIndexFromPosition(static_cast<int>(end), &endLine, &endIndex);
  const QString lineText = editor->text(startLine);
  std::string word = base::text::utf8ToCp1250(
      editor->text(startLine).mid(startIndex, endIndex - startIndex).toStdString());
  // If the word begins right after an '@', the sign is put back, so a click on "@loop" searches
  // for the local label and not for a plain "loop".
  if (startIndex > 0 && lineText.at(startIndex - 1) == '@') word = "@" + word;
  const int slot = SlotOf(editor);
  if (slot >= 0) EditorPanels[slot].RememberedLine = line;
  // Drops the selection that the double click itself has just made.
  editor->selectAll(false);

  std::vector<int> matches;
  AsmRowStruct row;
  std::string comment;
  // Parsing also leaves the line's other fields in row; the scope search below reads the directive
  // from there right after calling this.
  auto labelOf = [&](int l) {
    Assembler->ParseLine(EditorLineCp1250(editor, l), row, comment);
    return withoutColon(row.Label);
  };
  for (int l = 0; l < editor->lines(); ++l)
    if (labelOf(l) == word) matches.push_back(l);
  if (matches.empty()) return;
  auto go = [editor](int l) {
    editor->setCursorPosition(l, 0);
    editor->ensureLineVisible(l);
  };
  // An ordinary label goes to its first definition in the file. A local one does too if it is
  // defined just once, with no look at scope.
  if (word[0] != '@' || matches.size() == 1) {
    go(matches.front());
    return;
  }
  // A local label: the nearest definition within the clicked line's scope.
  const int step = matches.front() < line ? -1 : 1;
  for (int l = line; l >= 0 && l < editor->lines(); l += step) {
    if (labelOf(l) == word) {
      go(l);
      return;
    }
    std::string directive = row.Directive;
    for (char& c : directive) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These directives end the scope, and the search gives up without moving the cursor. The label
    // is tested first, so a definition on the boundary line itself still counts.
    if (directive == "endp" || directive.starts_with("free")) return;
  }
}

}  // namespace ide
