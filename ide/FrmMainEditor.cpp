// Key events of the code editors. Each editor's events are bound to that
// editor, so an event from one tab never acts on another. Assembly editors
// re-lay the line Enter finished, return to the remembered line on F4 and
// ask for a background pass after Enter, Delete and Backspace; C editors get
// none of this and only mark their tab modified.
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>
#include <algorithm>

#include "asm/z80asm.h"
#include "base/Text.h"
#include "ide/FrmInputData.h"
#include "ide/FrmMain.h"
#include "ide/LineLayout.h"

namespace ide {
namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

class EditorKeyEvents : public QObject {
 public:
  EditorKeyEvents(TFormMain* form, QsciScintilla* editor)
      : QObject(editor), form_(form), editor_(editor) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == editor_) {
      if (event->type() == QEvent::FocusIn) {
        form_->SynEditEnter(editor_);
      } else if (event->type() == QEvent::KeyPress && !delivering_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        pressed_.insert(key->key());
        form_->SynEditKeyDown(editor_, key->key());
        if (isEnter(key->key())) {
          // The line break goes in, then the line it finished is re-laid,
          // all before the next key is read: a key pressed while Enter is
          // still down (fast typing) lands where the caret then stands.
          // Ctrl only asks for the re-lay: the editor itself binds no line
          // break to Ctrl+Enter, so the key goes in without it and every
          // Enter key ends the line alike.
          QKeyEvent lineBreak(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier,
                              key->text(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
          delivering_ = true;
          QCoreApplication::sendEvent(editor_, &lineBreak);
          delivering_ = false;
          form_->SynEditLineEntered(editor_, key->modifiers());
          return true;
        }
      } else if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its press; a background pass is asked for once,
        // on release. A release whose press went elsewhere (Enter in a
        // dialog that gave the focus back) is no keystroke of this editor.
        if (!key->isAutoRepeat() && pressed_.remove(key->key())) {
          form_->SynEditKeyUp(editor_, key->key(), key->modifiers());
        }
      } else if (event->type() == QEvent::FocusOut) {
        pressed_.clear();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TFormMain* form_;
  QsciScintilla* editor_;
  QSet<int> pressed_;        // keys pressed in this editor and not yet released
  bool delivering_ = false;  // an Enter press on its way to the editor
};

}  // namespace

void TFormMain::BindEditorEvents(QsciScintilla* editor, int kind) {
  if (kind == fkC) return;
  editor->installEventFilter(new EditorKeyEvents(this, editor));
  BindEditorDrag(editor);
}

void TFormMain::SynEditEnter(QsciScintilla*) {
  if (FormInputData->isVisible()) FormInputData->hide();
}

void TFormMain::SynEditKeyDown(QsciScintilla* editor, int key) {
  if (isEnter(key)) {
    int line = 0, index = 0;
    // Over a selection the line break takes its place: the line Enter
    // finishes is the one the selection begins on, wherever the caret is.
    if (editor->hasSelectedText()) {
      int lineTo = 0, indexTo = 0;
      editor->getSelection(&line, &index, &lineTo, &indexTo);
    } else {
      editor->getCursorPosition(&line, &index);
    }
    KeyDownCaret = QPoint(index + 1, line + 1);
  } else if (key == Qt::Key_F4) {
    const int slot = ActiveSlot();
    if (slot < 0 || EditorPanels[slot].CodeEditor != editor) return;
    const int target = EditorPanels[slot].RememberedLine;
    if (target < 0 || target >= editor->lines()) return;
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    // The column stays where it was, within the target line.
    const int length =
        static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, target) -
                         editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, target));
    editor->setCursorPosition(target, std::min(index, length));
    editor->ensureLineVisible(target);
  }
}

std::string TFormMain::LayOutLine(const std::string& line, int flags, bool showError,
                                  const LineContext& context) {
  LaidOutLine laid = LayOutSourceLine(*Assembler, line, flags, context);
  if (showError && !laid.fault.empty()) ShowAssemblerError(laid.fault);
  return std::move(laid.text);
}

void TFormMain::SynEditLineEntered(QsciScintilla* editor, Qt::KeyboardModifiers shift) {
  if ((Settings.AutoFormat || (shift & Qt::ControlModifier)) && KeyDownCaret.y() > 0 &&
      KeyDownCaret.y() <= editor->lines()) {
    const int index = KeyDownCaret.y() - 1;
    const base::StringList lines = EditorLines(editor);
    const bool continuation = Assembler->PrevLineContinues(lines, index);
    // A line the formatter cannot read back stays as typed, and its fault
    // flashes in the output pane.
    auto previous = std::move(Assembler->OnError);
    Assembler->OnError = [this](const std::string& message) { ShowAssemblerError(message); };
    Assembler->CollectMacroNames(lines);
    Assembler->OnError = std::move(previous);
    const Cp1250Form line = EditorLineForm(editor, index);
    const std::string laid = line.editorText(
        LayOutLine(line.text(), continuation ? 7 : 3, true, SourceContext(lines).of(index)));
    if (laid != line.original()) ReplaceEditorLine(editor, index, laid);
  }
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  editor->setCursorPosition(line, 0);
  if (editor == CurrentEditor) RequestBackgroundAssembly();
}

void TFormMain::SynEditKeyUp(QsciScintilla* editor, int key, Qt::KeyboardModifiers) {
  // Enter did its work on the press: a release changes no text and leaves
  // the caret where the keys typed since have put it.
  if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && editor == CurrentEditor)
    RequestBackgroundAssembly();
}

}  // namespace ide
