// The output pane: the assembler's and the compilers' log on a read-only text
// widget. A double-click reports the line under the caret. A plain-text
// widget (its lines keep their colour, weight and size): it lays out only
// the lines in sight, so a build that logs tens of thousands of lines does
// not lay out each of them as it comes.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <vector>

#include "base/OutputLog.h"

namespace ide {

class OutputPane : public QPlainTextEdit, public base::OutputLog {
  Q_OBJECT
 public:
  explicit OutputPane(QWidget* parent = nullptr);

  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override;
  void clear() override;
  void repaint() override;

  // Lines that a build logged, put in together, in one edit (it costs a few
  // ms for thousands of lines); the pane then shows its end.
  void addLines(const std::vector<base::RecordingOutputLog::Line>& lines);
  // Puts the lines that wait into the pane.
  void flush();

  // The text of the line that holds the caret.
  QString CaretLine() const;
  // The pane's lines, for tests and look-ups.
  QStringList Lines() const;

 signals:
  void lineDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Waiting {
    QString text;
    QTextCharFormat format;
  };
  void queue(QString text, uint32_t color, bool bold, int size);
  QElapsedTimer sinceRepaint_;
  std::vector<Waiting> waiting_;
};

}  // namespace ide
