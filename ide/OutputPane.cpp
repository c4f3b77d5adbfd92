#include "ide/OutputPane.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace ide {

OutputPane::OutputPane(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  // A long message (a refused debug start beside the debugger's panel) is
  // wrapped at the pane's width: the whole of it stays in sight.
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void OutputPane::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(QColor::fromRgb(color));
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  if (size > 0) format.setFontPointSize(size);
  if (!document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), format);
}

// The assembler asks after every line it logs; the pane is brought up to date
// a few times a second, so a long log does not cost a repaint a line.
void OutputPane::repaint() {
  if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < 100) return;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
  QTextEdit::mouseDoubleClickEvent(event);
  emit lineDoubleClicked();
}

}  // namespace ide
