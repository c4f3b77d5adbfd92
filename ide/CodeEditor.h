// The source editor of a code tab: QScintilla's editor, with a clipboard
// that carries every byte of the text.
#pragma once

#include <Qsci/qsciscintilla.h>

namespace ide {

class CodeEditor : public QsciScintilla {
 public:
  using QsciScintilla::QsciScintilla;
  // Pastes the clipboard's text; one that holds NUL goes in byte for byte,
  // which the editor's own paste would cut short at the first NUL.
  void paste() override;

 protected:
  // The paste keys take the same way as the paste command.
  void keyPressEvent(QKeyEvent* event) override;
  // The editor hands a copied or dragged selection over with each NUL made
  // a blank, for clipboards that hold C strings; Qt's holds any text, so the
  // selection's own bytes go instead.
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
};

}  // namespace ide
