// The Edit menu and its tool buttons, search and replace with find-again,
// commenting selected lines, folds, the form-wide keys and the mouse wheel.
// Code tabs are served here; a graphics tab is reached only through its
// GraphicsTab interface.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QWheelEvent>

#include "asm/z80asm.h"
#include "base/Text.h"
#include "ide/FindDialog.h"
#include "ide/FrmMain.h"
#include "ide/GraphicsTab.h"
#include "ide/OutputPane.h"
#include "ide/TextSearch.h"

namespace ide {
namespace {

// Puts the edit commands, two search dialogs and an event filter into the main form, then carries
// the commands out on the current editor, largely through Scintilla messages. BuildEditActions has
// to run before the dialog handlers, because it creates both dialogs. Finding and replacing both
// go through FindInEditor, which leaves the match in the editor's target range for its caller to
// read. The dialog handlers store their text and options in SearchText and SearchFlags, and the
// find-again key repeats the search from those two alone. Keys and wheel turns come through the
// filter, which asks FormShortCut and FormMouseWheel whether to stop them.
constexpr const char* kRemark = ";*";

// Sees the keys and wheel turns of the window's widgets before anything else
// does: before the menus' and actions' shortcuts and the focused control.
class FormKeyFilter : public QObject {
 public:
  // The form is the parent, so the filter is deleted with it and form_ never outlives its target
  // in normal use.
  explicit FormKeyFilter(TFormMain* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Installed on the application, the filter is called for every event of the program, so the
    // cheap type test comes first.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::Wheel)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A widget in another top-level window has a different window(), so keys typed there pass
    // untouched. Receivers that are not widgets are left alone too.
    if (!widget || widget->window() != form_) return false;
    // An event that no widget took travels on to the parents: it is decided
    // once, at its first receiver.
    const bool again = event == last_ && lastReceiver_ && widget != lastReceiver_ &&
                       widget->isAncestorOf(lastReceiver_);
    // The event pointer is only compared, never read, because the event may be gone by the next
    // call. Moving lastReceiver_ up to the current widget lets the next ancestor be recognised as
    // a repeat as well.
    last_ = event;
    lastReceiver_ = widget;
    if (again) return false;
    if (type == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      return form_->FormMouseWheel(wheel->modifiers(), wheel->angleDelta().y(),
                                   wheel->globalPosition().toPoint());
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
      if (!form_->FormShortCut(key->key(), key->modifiers())) return false;
      // Accepted, so no shortcut fires; the key press that follows goes no
      // further either.
      key->accept();
      swallow_ = key->key();
      return true;
    }
    // Only the press of the key claimed just before is stopped. Page Down claimed as a shortcut
    // override sets swallow_ to that key; its press then returns true and swallow_ goes back to 0.
    // A different press passes, and also ends the claim.
    const bool handled = swallow_ != 0 && swallow_ == key->key();
    swallow_ = 0;
    return handled;
  }

 private:
  TFormMain* form_;
  // Key claimed at the shortcut override whose press is still to come; 0 when there is none.
  int swallow_ = 0;
  const QEvent* last_ = nullptr;
  QPointer<QWidget> lastReceiver_;
};

}  // namespace

void TFormMain::BuildEditActions() {
  const auto action = [this](auto&&... args) { return NewAction(args...); };
  // "E": the help menu keeps its "S", which users already know.
  QMenu* edit = new QMenu("Sz&erkesztés", this);
  edit->setObjectName("MnuEdit");
  // Inserting before the second entry makes this the second menu. With fewer than two entries
  // value(1) is null, and Qt then appends the menu at the end.
  menuBar()->insertMenu(menuBar()->actions().value(1), edit);
  edit->addActions({action("Undo1", "Visszavonás", &TFormMain::Undo1Click),
                    action("Redo1", "Ismét", &TFormMain::Redo1Click)});
  edit->addSeparator();
  edit->addActions({action("Cut1", "Kivágás", &TFormMain::Cut1Click),
                    action("Copy1", "Másolás", &TFormMain::Copy1Click),
                    action("Paste1", "Beillesztés", &TFormMain::Paste1Click)});
  edit->addSeparator();
  edit->addActions(
      {action("CmdFind", "Keresés", &TFormMain::CmdFindClick, QKeySequence(Qt::CTRL | Qt::Key_F)),
       action("CmdReplace", "Szöveg csere", &TFormMain::CmdReplaceClick,
              QKeySequence(Qt::CTRL | Qt::Key_H))});
  edit->addSeparator();
  edit->addActions(
      {action("MenuSetSelectedToRemark", "Kijelölt sorok megjegyzésre állítása",
              &TFormMain::MenuSetSelectedToRemarkClick, QKeySequence(Qt::SHIFT | Qt::Key_F4)),
       action("MenuResetSelectedToRemark",
              "Kijelölt sorok elejéről eltávolítani a megjegyzésre állítást",
              &TFormMain::MenuResetSelectedToRemarkClick, QKeySequence(Qt::CTRL | Qt::Key_F4))});
  edit->addSeparator();
  // Kept in variables because the same two actions go into both the menu and the tool bar.
  QAction* foldClose =
      action("CmdFolderClose", "Folderek bezárása", &TFormMain::CmdFolderCloseExecute);
  QAction* foldOpen =
      action("CmdFolderOpen", "Folderek kinyitása", &TFormMain::CmdFolderOpenExecute);
  edit->addActions({foldClose, foldOpen});

  // The tool buttons' own actions carry the undo and redo keys.
  ToolBar1->addSeparator();
  // Qt treats one key sequence on two enabled actions of a window as ambiguous and triggers
  // neither, so the menu's undo and redo entries are created without keys.
  ToolBar1->addActions({action("CmdUndo", "Visszavonás", &TFormMain::CmdUndoExecute,
                               QKeySequence(Qt::CTRL | Qt::Key_Z)),
                        action("CmdRedo", "Ismét", &TFormMain::CmdRedoExecute,
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
                        action("CmdCut", "Kivágás", &TFormMain::CmdCutExecute),
                        action("CmdCopy", "Másolás", &TFormMain::CmdCopyExecute),
                        action("CmdPaste", "Beillesztés", &TFormMain::CmdPasteExecute), foldClose,
                        foldOpen});

  // Find-again: F3 whatever Shift, Ctrl or Alt are held.
  QAction* again = action("FindAgain", "", &TFormMain::FindAgainKey);
  again->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                       QKeySequence(Qt::CTRL | Qt::Key_F3), QKeySequence(Qt::ALT | Qt::Key_F3)});
  // This action is put in no menu or tool bar, and a Qt action's shortcut works only through a
  // widget that holds it, so the form holds it.
  addAction(again);

  // Both dialogs are made once and only shown and closed afterwards, which is why the handlers can
  // still read their fields after closing them.
  FindDialog1 = new FindDialog(false, this);
  ReplaceDialog1 = new FindDialog(true, this);
  connect(FindDialog1, &FindDialog::findNext, this, &TFormMain::FindDialog1Find);
  connect(ReplaceDialog1, &FindDialog::findNext, this, &TFormMain::ReplaceDialog1Find);
  connect(ReplaceDialog1, &FindDialog::replace, this, &TFormMain::ReplaceDialog1Replace);
  connect(FindDialog1, &FindDialog::closed, this, &TFormMain::FindDialog1Close);
  connect(ReplaceDialog1, &FindDialog::closed, this, &TFormMain::FindDialog1Close);

  // A filter on the form would see only events sent to the form itself, not those of the editors
  // and other child widgets.
  qApp->installEventFilter(new FormKeyFilter(this));
}

// The slot is tested first because it indexes EditorPanels. Handlers that use CurrentEditor
// without a null test of their own rely on this check.
bool TFormMain::ActiveCodeTab() const {
  const int slot = ActiveSlot();
  return slot >= 0 && EditorPanels[slot].CodeEditor && CurrentEditor;
}

void TFormMain::Undo1Click() {
  if (CurrentEditor) CurrentEditor->undo();
}
void TFormMain::Redo1Click() {
  if (CurrentEditor) CurrentEditor->redo();
}
void TFormMain::Cut1Click() {
  if (CurrentEditor) CurrentEditor->cut();
}
void TFormMain::Copy1Click() {
  if (CurrentEditor) CurrentEditor->copy();
}
void TFormMain::Paste1Click() {
  if (CurrentEditor) CurrentEditor->paste();
}

// Unlike Undo1Click, this needs an active tab and also passes the command to that tab's graphics
// sheet, if it has one.
void TFormMain::CmdUndoExecute() {
  const int slot = ActiveSlot();
  if (slot < 0) return;
  if (CurrentEditor) CurrentEditor->undo();
  if (GraphicsTab* sheet = GraphicsOf(slot)) sheet->Undo();
}

void TFormMain::CmdRedoExecute() {
  const int slot = ActiveSlot();
  if (slot < 0) return;
  if (CurrentEditor) CurrentEditor->redo();
  if (GraphicsTab* sheet = GraphicsOf(slot)) sheet->Redo();
}

void TFormMain::CmdCutExecute() {
  if (ActiveSlot() >= 0) Cut1Click();
}
void TFormMain::CmdCopyExecute() {
  if (ActiveSlot() >= 0) Copy1Click();
}
void TFormMain::CmdPasteExecute() {
  if (ActiveSlot() >= 0) Paste1Click();
}

void TFormMain::CmdFolderCloseExecute() { FoldAll(false); }
void TFormMain::CmdFolderOpenExecute() { FoldAll(true); }

void TFormMain::FoldAll(bool expand) {
  if (!ActiveCodeTab()) return;
  // The fold levels exist once the whole text is highlighted.
  CurrentEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
  // Scintilla's fold action 0 contracts and 1 expands.
  CurrentEditor->SendScintilla(QsciScintillaBase::SCI_FOLDALL, expand ? 1UL : 0UL);
}

// ---- search and replace

bool TFormMain::SearchEditor(QsciScintilla* editor, const QString& text, int flags) {
  // An empty text finds nothing, so find-again is harmless before the first search.
  if (!editor || text.isEmpty()) return false;
  const QByteArray pattern = text.toUtf8();
  const long anchor = editor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
  const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const bool back = flags & sfBackwards;
  // Forwards from the caret, backwards from the start of the selection.
  const long from = back ? std::min(anchor, caret) : caret;
  // The end of the range carries the direction: 0 lies before the start for a backward search, the
  // text length after it for a forward one. The search does not wrap round.
  const long found = FindInEditor(editor, pattern, flags, from, back ? 0 : length);
  if (found < 0) return false;
  // The end is read from the target, not worked out from the pattern's length, since a match that
  // ignores case brings its own end.
  const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
  // The anchor goes to the start of the match and the caret to its end, so a repeat moves on. A
  // match from 10 to 14 makes the next forward search start at 14 and the next backward one at 10.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(found), end);
  editor->ensureLineVisible(
      static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, found)));
  return true;
}

// Returns the byte position of the match, or a negative value when there is none. Direction comes
// from the range, not from sfBackwards: a "to" below "from" searches backwards. On success both
// branches leave the target on the match, which callers depend on.
long TFormMain::FindInEditor(QsciScintilla* editor, const QByteArray& pattern, int flags, long from,
                             long to) {
  if (!(flags & sfMatchCase)) {
    // The editor folds only ASCII letters; every other letter is folded here.
    const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray text = editor->bytes(0, static_cast<int>(length));
    text.truncate(length);  // without the terminating NUL
    const TextMatch match = FindIgnoringCase(text, QString::fromUtf8(pattern), from, to, to < from,
                                             flags & sfWholeWord);
    if (!match.found()) return -1;
    // Set by hand, because this branch does not use the editor's own search, which would have
    // moved the target.
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE,
                          static_cast<unsigned long>(match.start), match.end);
    return match.start;
  }
  int options = 0;
  if (flags & sfMatchCase) options |= QsciScintillaBase::SCFIND_MATCHCASE;
  if (flags & sfWholeWord) options |= QsciScintillaBase::SCFIND_WHOLEWORD;
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(options));
  // SCI_SEARCHINTARGET looks only inside the target, so the range must be set first; a hit then
  // shrinks the target to the match.
  editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(from),
                        to);
  return editor->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                               static_cast<unsigned long>(pattern.size()), pattern.constData());
}

// Asked before each replacement, replace all included. ReplaceInEditor takes Yes as replace,
// Cancel as stop and any other answer as skip.
Prompter::Answer TFormMain::SynEditReplaceText(QsciScintilla*) {
  return prompt().Ask("Cseréljem?", true);
}

// Works forwards from the caret to the end of the text and returns how many matches were replaced.
// Without "all" it ends after the first match, even if the user declined that one.
int TFormMain::ReplaceInEditor(QsciScintilla* editor, const QString& text, const QString& with,
                               int flags, bool all) {
  if (!editor || text.isEmpty()) return 0;
  const QByteArray pattern = text.toUtf8();
  const QByteArray replacement = with.toUtf8();
  int replaced = 0;
  long from = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  // Replace all is one step for undo.
  editor->beginUndoAction();
  for (;;) {
    // Read again on each round, since a replacement can change the length.
    const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long found = FindInEditor(editor, pattern, flags & ~sfBackwards, from, length);
    if (found < 0) break;
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(found), end);
    editor->ensureLineVisible(
        static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, found)));
    const Prompter::Answer answer = SynEditReplaceText(editor);
    if (answer == Prompter::Cancel) break;
    if (answer == Prompter::Yes) {
      // The target is set again from the saved positions, so the replacement does not depend on
      // the target surviving the question.
      editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE,
                            static_cast<unsigned long>(found), end);
      editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                            static_cast<unsigned long>(replacement.size()),
                            replacement.constData());
      // Continuing behind the inserted text keeps the loop from matching its own output. Replacing
      // "a" with "aa" at 5 goes on from 7; going on from 5 or 6 would never end.
      from = found + replacement.size();
      ++replaced;
      editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from), from);
    } else {
      from = end;
    }
    if (!all) break;
  }
  // Every way out of the loop is a break, so this is always reached. A return inside the loop
  // would leave the undo group open.
  editor->endUndoAction();
  return replaced;
}

void TFormMain::CmdFindClick() {
  if (!ActiveCodeTab()) return;
  FindDialog1->show();
  FindDialog1->raise();
  FindDialog1->activateWindow();
  // Typing replaces the last search text at once.
  FindDialog1->TxtFind->setFocus();
  FindDialog1->TxtFind->selectAll();
}

void TFormMain::CmdReplaceClick() {
  if (!ActiveCodeTab()) return;
  ReplaceDialog1->show();
  ReplaceDialog1->raise();
  ReplaceDialog1->activateWindow();
  ReplaceDialog1->TxtFind->setFocus();
  ReplaceDialog1->TxtFind->selectAll();
}

void TFormMain::FindDialog1Find() {
  if (!ActiveCodeTab()) return;
  FindDialog1->close();
  CurrentEditor->setFocus();
  // Stored before the search runs, so find-again repeats this text, direction and options even if
  // nothing was found.
  SearchText = FindDialog1->FindText().toStdString();
  SearchFlags = 0;
  if (!FindDialog1->Down()) SearchFlags |= sfBackwards;
  if (FindDialog1->WholeWord()) SearchFlags |= sfWholeWord;
  if (FindDialog1->MatchCase()) SearchFlags |= sfMatchCase;
  SearchEditor(CurrentEditor, FindDialog1->FindText(), SearchFlags);
}

void TFormMain::FindDialog1Close() {
  if (ActiveCodeTab()) CurrentEditor->setFocus();
}

// The dialog is left open here, unlike in FindDialog1Find, so the user can look at the match and
// then press replace.
void TFormMain::ReplaceDialog1Find() {
  if (!ActiveCodeTab()) return;
  // The replace dialog always searches forwards.
  SearchFlags = 0;
  if (ReplaceDialog1->WholeWord()) SearchFlags |= sfWholeWord;
  if (ReplaceDialog1->MatchCase()) SearchFlags |= sfMatchCase;
  SearchEditor(CurrentEditor, ReplaceDialog1->FindText(), SearchFlags);
  SearchText = ReplaceDialog1->FindText().toStdString();
}

void TFormMain::ReplaceDialog1Replace(bool all) {
  if (!ActiveCodeTab()) return;
  ReplaceDialog1->close();
  const QString text = ReplaceDialog1->FindText();
  // An occurrence that is already selected is the first one replaced.
  if (!text.isEmpty() && CurrentEditor->selectedText() == text) {
    int line1 = 0, index1 = 0, line2 = 0, index2 = 0;
    CurrentEditor->getSelection(&line1, &index1, &line2, &index2);
    // ReplaceInEditor starts at the caret, which a find leaves behind the match. With the match at
    // columns 10 to 14 the caret goes back from 14 to 10; otherwise the selected occurrence would
    // be passed over.
    CurrentEditor->setCursorPosition(line1, index1);
  }
  SearchFlags = 0;
  if (ReplaceDialog1->WholeWord()) SearchFlags |= sfWholeWord;
  if (ReplaceDialog1->MatchCase()) SearchFlags |= sfMatchCase;
  ReplaceInEditor(CurrentEditor, text, ReplaceDialog1->ReplaceText(), SearchFlags, all);
  SearchText = text.toStdString();
}

void TFormMain::FindAgainKey() {
  if (!ActiveCodeTab()) return;
  SearchEditor(CurrentEditor, QString::fromStdString(SearchText), SearchFlags);
}

// ---- commenting selected lines

void TFormMain::MenuSetSelectedToRemarkClick() { SetSelectedToRemark(true); }
void TFormMain::MenuResetSelectedToRemarkClick() { SetSelectedToRemark(false); }

void TFormMain::SetSelectedToRemark(bool remark) {
  if (!ActiveCodeTab() || !CurrentEditor->hasSelectedText()) return;
  QsciScintilla* e = CurrentEditor;
  int first = 0, index1 = 0, last = 0, index2 = 0;
  e->getSelection(&first, &index1, &last, &index2);
  // A selection that ends at the start of a line does not take that line in.
  if (index2 == 0 && last > first) --last;
  // Only the two marker characters are put in or taken out: the rest of every
  // line, its breaks and the lines around stay as they were.
  e->beginUndoAction();
  for (int line = first; line <= last; ++line) {
    // Asked for each line in turn, because markers put in or taken out above have already shifted
    // the positions below.
    const auto start =
        static_cast<unsigned long>(e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // Only a marker at the very start of the line counts. Setting skips marked lines, so repeating
    // it does not stack markers. The removal below deletes a fixed two bytes, so a kRemark of
    // another length needs that number changed too.
    const bool marked = e->text(line).startsWith(kRemark);
    if (remark && !marked)
      e->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, start, kRemark);
    else if (!remark && marked)
      e->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, start, 2L);
  }
  e->endUndoAction();
  // The lines stay selected, whole, so that the command can be undone by its twin.
  const long lineEnd = e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, last);
  const long begin = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, first);
  e->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(begin), lineEnd);
}

// ---- the form-wide keys and the wheel

bool TFormMain::FormShortCut(int key, Qt::KeyboardModifiers modifiers) {
  const int slot = ActiveSlot();
  if (slot < 0) return false;
  if (GraphicsTab* sheet = GraphicsOf(slot)) {
    switch (key) {
      case Qt::Key_PageUp:
        sheet->SelectSpriteRelative(1);
        return true;
      case Qt::Key_PageDown:
        sheet->SelectSpriteRelative(-1);
        return true;
      case Qt::Key_Delete:
        // Claimed only if the sheet used it, so Delete otherwise still reaches the focused
        // control.
        return sheet->HandleSceneDeleteKey(key);
      default:
        return false;
    }
  }
  if (!EditorPanels[slot].CodeEditor) return false;
  // Both modifiers are required, so plus and minus on the main keyboard are not taken here.
  if (!(modifiers & Qt::ControlModifier) || !(modifiers & Qt::KeypadModifier)) return false;
  int compiler = -1;
  if (key == Qt::Key_Minus) compiler = 0;
  if (key == Qt::Key_Plus) compiler = 1;
  if (compiler < 0) return false;
  // The key only chooses the compiler: with that one chosen already it does
  // nothing else either (the editor would zoom).
  if (Settings.CompilerType == compiler) return true;
  Settings.CompilerType = compiler;
  SaveSettings();
  UpdateCaption();
  return true;
}

bool TFormMain::FormMouseWheel(Qt::KeyboardModifiers shift, int delta, const QPoint& pos) {
  GraphicsTab* sheet = GraphicsOf(ActiveSlot());
  if (!sheet) return false;
  // Only the direction is kept, and its sign is turned: a delta of 120 gives -1, -120 gives 1, and
  // a purely sideways turn gives 0.
  const int step = delta > 0 ? -1 : delta < 0 ? 1 : 0;
  return sheet->SceneViewMouseWheel(shift, step, pos);
}

void TFormMain::CompileOnlyKey(bool listing) {
  if (!ActiveCodeTab()) return;
  // The listing is the build's: it shows when the build has ended.
  if (listing)
    BuildActiveTab(2, [this] { ShowAssemblerBuffer(2); });
  else
    BuildActiveTab(2);
}

// 0 shows the line map, 1 the processed lines, 2 the listing built with argument 0, and any other
// value the listing built with 1. The assembler's text is in code page 1250, while
// QString::fromStdString expects UTF-8, hence the conversion.
void TFormMain::ShowAssemblerBuffer(int which) {
  std::string text;
  switch (which) {
    case 0:
      text = Assembler->LineMapText();
      break;
    case 1:
      text = Assembler->ProcessedLinesText();
      break;
    default:
      text = Assembler->BuildListing(which == 2 ? 0 : 1);
      break;
  }
  MemoOutput->clear();
  MemoOutput->setPlainText(QString::fromStdString(base::text::cp1250ToUtf8(text)));
}

}  // namespace ide
