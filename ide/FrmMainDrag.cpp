// Symbols dragged into the debugger while a session runs: a name from the
// symbol grid (left or right button, once a name cell has been chosen) and
// the label of a line from an assembly editor (right button, after the mouse
// has moved 10 pixels). The watch grid and the hex dump's start take them.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>

#include "asm/z80asm.h"
#include "base/Text.h"
#include "ide/FrmAddStructVar.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

// Arms a drag on a press that arm() accepts and starts it once the mouse has
// moved threshold pixels with that button held.
class DragArm : public QObject {
 public:
  DragArm(QWidget* viewport, std::function<bool(QMouseEvent*)> arm, std::function<int()> threshold,
          std::function<bool()> takesRightButton, std::function<void()> start)
      : QObject(viewport),
        arm_(std::move(arm)),
        threshold_(std::move(threshold)),
        takesRightButton_(std::move(takesRightButton)),
        start_(std::move(start)) {
    viewport->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        armed_ = arm_(mouse);
        if (!armed_) return false;
        from_ = mouse->position().toPoint();
        button_ = mouse->button();
        // A right press that begins a drag is no click for the control.
        return button_ == Qt::RightButton && takesRightButton_();
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!armed_ || !(mouse->buttons() & button_)) return false;
        if ((mouse->position().toPoint() - from_).manhattanLength() < threshold_()) return false;
        armed_ = false;
        start_();
        return true;
      }
      case QEvent::MouseButtonRelease:
        armed_ = false;
        return false;
      case QEvent::ContextMenu:
        // The right button drags instead while it takes the right button.
        return takesRightButton_();
      default:
        return false;
    }
  }

 private:
  std::function<bool(QMouseEvent*)> arm_;
  std::function<int()> threshold_;
  std::function<bool()> takesRightButton_;
  std::function<void()> start_;
  bool armed_ = false;
  QPoint from_;
  Qt::MouseButton button_ = Qt::NoButton;
};

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void TFormMain::BindSymbolGridDrag() {
  new DragArm(
      GridLabels->viewport(),
      [this](QMouseEvent* mouse) {
        return GridLabelsMouseDown(mouse->button(), mouse->position().toPoint());
      },
      [] { return QApplication::startDragDistance(); }, [] { return false; },
      [this] { StartDrag(GridLabels); });
}

void TFormMain::BindEditorDrag(QsciScintilla* editor) {
  new DragArm(
      editor->viewport(),
      [this](QMouseEvent* mouse) { return SynEditEndMouseDown(mouse->button()); },
      [] { return 10; }, [this] { return DebugSessionActive(); },
      [this, editor] { StartDrag(editor); });
}

bool TFormMain::GridLabelsMouseDown(Qt::MouseButton button, const QPoint& point) {
  if (!DebugSessionActive() || (button != Qt::LeftButton && button != Qt::RightButton) ||
      LabelGridCol != 1)
    return false;
  const QModelIndex cell = GridLabels->indexAt(point);
  if (!cell.isValid()) return false;
  LabelGridRow = cell.row() + 1;
  LabelGridCol = cell.column();
  GridLabels->selectRow(cell.row());
  return true;
}

bool TFormMain::SynEditEndMouseDown(Qt::MouseButton button) {
  return DebugSessionActive() && button == Qt::RightButton;
}

void TFormMain::StartDrag(QWidget* source) {
  if (DragStarter) {
    DragStarter(source);
    return;
  }
  auto* drag = new QDrag(source);
  auto* data = new QMimeData;
  data->setText(source == GridLabels && GridLabels->item(LabelGridRow - 1, 1)
                    ? GridLabels->item(LabelGridRow - 1, 1)->text()
                    : QString());
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

bool TFormMain::FromSymbolGrid(const QObject* source) const {
  return source && (source == GridLabels || source == GridLabels->viewport());
}

QStringList TFormMain::DraggedSymbolRow() const {
  QStringList cells;
  const int row = LabelGridRow - 1;
  if (row < 0 || row >= GridLabels->rowCount()) return cells;
  for (int column = 1; column <= 3; ++column) {
    const QTableWidgetItem* item = GridLabels->item(row, column);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

void TFormMain::SymbolGridDrop() {
  const QStringList cells = DraggedSymbolRow();  // name, value, kind
  if (cells.size() < 3 || cells[0].isEmpty()) return;
  const QString value = cells[1];
  bool ok = false;
  const int address = value.startsWith('$') ? value.mid(1).toInt(&ok, 16) : value.toInt(&ok, 10);
  if (!ok) return;
  const QString kind = cells[2];
  if (kind != "Konstans" && kind != "Cimke") {
    // A STRUCT type: the members of one element of an array of it.
    TFormAddStructVar ask(this);
    if (RunModal(ask) == QDialog::Accepted) {
      const int index = ask.Index();
      const StructElement type =
          Assembler->FindStruct(base::text::utf8ToCp1250(kind.toStdString()));
      if (type.Name.empty()) return;
      int at = address + index * type.Size;
      for (const QString& member : QString::fromStdString(base::text::cp1250ToUtf8(type.Members))
                                       .split(',', Qt::SkipEmptyParts)) {
        const qsizetype dot = member.lastIndexOf('.');
        const QString name = dot < 0 ? member : member.left(dot);
        const int size = dot < 0 ? 1 : member.mid(dot + 1).toInt();
        AddWatchVariable(QString("%1.%2[%3]").arg(kind, name).arg(index).toStdString(), at & 0xFFFF,
                         0, size > 1, cells[0].toStdString(), at - address);
        at += size;
      }
      return;
    }
  }
  bool word = false;
  const int listed = RowOfAddress(static_cast<uint16_t>(address));
  if (listed >= 0) {
    AsmRowStruct data;
    std::string comment;
    Assembler->ParseLine(Listing.SourceText(listed), data, comment);
    word = lowerCase(data.Directive) == "dw";
  }
  AddWatchVariable(cells[0].toStdString(), address & 0xFFFF, 0, word, cells[0].toStdString());
}

void TFormMain::TxtDbgHexdStartDragDrop(QObject* source) {
  if (!FromSymbolGrid(source)) return;
  const QStringList cells = DraggedSymbolRow();
  if (cells.size() < 2) return;
  QString value = cells[1];
  if (value.startsWith('$')) value.remove(0, 1);
  TxtDbgHexdStart->setText(value);
}

}  // namespace ide
