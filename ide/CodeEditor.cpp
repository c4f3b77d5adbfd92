/*
 * Carries NUL bytes through the clipboard both ways. Going out, the selection is read again and
 * replaces the handed text if they differ only by blanked NULs; coming in, text with NULs is
 * inserted by length. Other cases fall to the base class.
 */
#include "ide/CodeEditor.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>

namespace ide {
namespace {

// True when handed is own with some NUL bytes made blanks, and nothing else.
bool blanksForNuls(const QByteArray& own, const QByteArray& handed) {
  if (own.size() != handed.size() || !own.contains('\0')) return false;
  for (qsizetype i = 0; i < own.size(); ++i)
    if (own[i] != handed[i] && !(own[i] == '\0' && handed[i] == ' ')) return false;
  return true;
}

}  // namespace

QMimeData* CodeEditor::toMimeData(const QByteArray& text, bool rectangular) const {
  if (!rectangular) {
    auto* self = const_cast<CodeEditor*>(this);  // SendScintilla is not const
    const long start = self->SendScintilla(SCI_GETSELECTIONSTART);
    const long end = self->SendScintilla(SCI_GETSELECTIONEND);
    if (end > start) {
      // One byte more than the selection, for the NUL that SCI_GETTEXTRANGE appends: a selection
      // from 3 to 8 takes 6 bytes, and chop leaves 5.
      QByteArray own(end - start + 1, '\0');
      self->SendScintilla(SCI_GETTEXTRANGE, start, end, own.data());
      own.chop(1);
      if (blanksForNuls(own, text)) return QsciScintilla::toMimeData(own, false);
    }
  }
  return QsciScintilla::toMimeData(text, rectangular);
}

void CodeEditor::paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  bool rectangular = false;
  const QByteArray bytes = data ? fromMimeData(data, rectangular) : QByteArray();
  if (isReadOnly() || rectangular || !bytes.contains('\0')) return QsciScintilla::paste();
  SendScintilla(SCI_BEGINUNDOACTION);
  // SCI_ADDTEXT replaces no selection, so it is deleted first; the undo group makes both one undo
  // step.
  SendScintilla(SCI_REPLACESEL, "");
  SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
  SendScintilla(SCI_ENDUNDOACTION);
  SendScintilla(SCI_SCROLLCARET);
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    paste();
    event->accept();
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

}  // namespace ide
