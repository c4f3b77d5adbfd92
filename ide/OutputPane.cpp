#include "ide/OutputPane.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace ide {

OutputPane::OutputPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // A long message (a refused debug start beside the debugger's panel) is
  // wrapped at the pane's width: the whole of it stays in sight.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void OutputPane::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  queue(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), color, bold, size);
  flush();
}

void OutputPane::queue(QString text, uint32_t color, bool bold, int size) {
  QTextCharFormat format;
  format.setForeground(QColor::fromRgb(color));
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  if (size > 0) format.setFontPointSize(size);
  waiting_.push_back({std::move(text), std::move(format)});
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

// A job that logs on the window's thread (the clock-cycle view's assembly)
// asks after every line it logs; the pane is brought up to date and the
// window's other events are served every 25 ms, so a long log does not cost
// a repaint a line. The user's events wait for the job's end.
void OutputPane::repaint() {
  if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < 25) return;
  flush();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  sinceRepaint_.start();
}

void OutputPane::addLines(const std::vector<base::RecordingOutputLog::Line>& lines) {
  if (lines.empty()) return;
  for (const auto& line : lines)
    queue(QString::fromStdString(line.text), line.color, line.bold, line.size);
  flush();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
