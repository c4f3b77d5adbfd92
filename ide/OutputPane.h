// The output pane: the assembler's and the compilers' log on a read-only text
// widget. A double-click reports the line under the caret.
#pragma once

#include <QElapsedTimer>
#include <QTextEdit>

#include "base/OutputLog.h"

namespace ide {

class OutputPane : public QTextEdit, public base::OutputLog {
  Q_OBJECT
 public:
  explicit OutputPane(QWidget* parent = nullptr);

  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override;
  void clear() override { QTextEdit::clear(); }
  void repaint() override;

  // The text of the line that holds the caret.
  QString CaretLine() const;
  // The pane's lines, for tests and look-ups.
  QStringList Lines() const;

 signals:
  void lineDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QElapsedTimer sinceRepaint_;
};

}  // namespace ide
