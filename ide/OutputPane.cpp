#include "ide/OutputPane.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ide/BuildInputGate.h"

namespace ide {

OutputPane::OutputPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // A long message (a refused debug start beside the debugger's panel) is
  // wrapped at the pane's width: the whole of it stays in sight.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void OutputPane::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  QTextCharFormat format;
  format.setForeground(QColor::fromRgb(color));
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  if (size > 0) format.setFontPointSize(size);
  waiting_.push_back(
      {QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), std::move(format)});
  // A batch goes in by a few thousand lines: one edit of them costs a few ms.
  if (batches_ == 0 || waiting_.size() >= 2000)
    flush();
  else
    repaint();
}

void OutputPane::flush() {
  if (waiting_.empty()) return;
  QTextCursor cursor(document());
  // One edit: the pane is told of the new lines once, not line by line.
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  for (const Waiting& line : waiting_) {
    if (!document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(line.text, line.format);
  }
  cursor.endEditBlock();
  waiting_.clear();
}

void OutputPane::clear() {
  waiting_.clear();
  QPlainTextEdit::clear();
}

// The assembler asks after every line it logs, and a build's lines ask as
// they come; the pane is brought up to date and the window's events are
// served every 25 ms, so a long log does not cost a repaint a line. While a
// build's gate stands, the user's typing is served too (the gate holds back
// what must wait); otherwise the user's events wait for the job's end.
void OutputPane::repaint() {
  if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < 25) return;
  flush();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  QCoreApplication::processEvents(BuildInputGate::active() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
  sinceRepaint_.start();
}

QString OutputPane::CaretLine() const { return textCursor().block().text(); }

QStringList OutputPane::Lines() const {
  QStringList lines;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) lines << b.text();
  if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
  return lines;
}

void OutputPane::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit lineDoubleClicked();
}

}  // namespace ide
