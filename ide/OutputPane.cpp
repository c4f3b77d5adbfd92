#include "ide/OutputPane.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace ide {

OutputPane::OutputPane(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QTextEdit::NoWrap);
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

void OutputPane::repaint() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
