// The Edit menu, search and replace, commenting lines, folds, the form-wide
// keys and the wheel, through the real window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "ide/FindDialog.h"
#include "ide/FrmMain.h"
#include "ide/GraphicsTab.h"
#include "ide/OutputPane.h"

namespace ide {
namespace {

// A worksheet stand-in that records what the window asks of it.
class FakeSheet : public QWidget, public GraphicsTab {
 public:
  // The overrides answer from plain public fields, so a test sets an outcome such as a failed save
  // beforehand and afterwards reads how often, or with which step, the window called.
  bool Modified() const override { return modified; }
  bool SaveWorksheet() override {
    ++saves;
    return saveWorks;
  }
  void Undo() override { ++undos; }
  void Redo() override { ++redos; }
  void RefreshSceneSelection() override { ++refreshes; }
  void SelectSpriteRelative(int step) override { steps.push_back(step); }
  // Counts the key before answering, so a test sees the call even while deleteUsed is false and
  // the sheet reports the key as not used.
  bool HandleSceneDeleteKey(int) override {
    ++deletes;
    return deleteUsed;
  }
  // Records only the step the window worked out from the wheel event; the modifiers and the
  // position are dropped. Returning true reports the wheel as handled.
  bool SceneViewMouseWheel(Qt::KeyboardModifiers, int step, const QPoint&) override {
    wheel.push_back(step);
    return true;
  }
  bool modified = false, saveWorks = true, deleteUsed = false;
  int saves = 0, undos = 0, redos = 0, deletes = 0, refreshes = 0;
  std::vector<int> steps, wheel;
};

// Owns what outlives a form: the form is a local of each test, so it is destroyed before the
// prompter it points to and before the directory that holds its settings file.
class EditCommands : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed, so this runs ahead of
  // every makeForm call.
  void SetUp() override { test::ensureQtApp(); }

  // The prompter goes in before the form is activated, so a question asked from then on gets a
  // scripted answer. The wait for the active window matters because Qt delivers shortcuts and
  // keyboard focus only there. The check is an EXPECT since gtest's ASSERT macros cannot be used
  // in a function that returns a value.
  std::unique_ptr<TFormMain> makeForm() {
    auto form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), test::kPatienceMs));
    return form;
  }
  // Adding the tab makes its editor the current one, which is why CurrentEditor can be filled and
  // returned straight away. The focus call lets key clicks sent to the editor take the route of
  // real typing. The kind also picks the file name, a.c for C and a.zq80asm otherwise.
  QsciScintilla* codeTab(TFormMain& f, const QString& text, int kind = fkAsm) {
    EXPECT_TRUE(f.AddCodeTab(kind == fkC ? "a.c" : "a.zq80asm", dir.path(), kind));
    f.CurrentEditor->setText(text);
    f.CurrentEditor->setFocus();
    return f.CurrentEditor;
  }
  // A worksheet tab in the first free slot, made active.
  static FakeSheet* sheetTab(TFormMain& f) {
    // The scan stops at the first slot without a tab sheet and has no upper bound, so a free slot
    // is a precondition. With one code tab in slot 0 the sheet gets slot 1.
    int slot = 0;
    while (f.EditorPanels[slot].TabSheet) ++slot;
    auto* sheet = new FakeSheet;
    // The widget carries its slot number because a tab's place in the strip need not equal its
    // slot once tabs have been closed and reopened.
    sheet->setProperty("Tag", slot);
    sheet->setFocusPolicy(Qt::StrongFocus);
    // The slot is filled completely before the page is added and made current, so whatever reacts
    // to the page change finds a worksheet there and not a half-set slot.
    EditorPanelElement& panel = f.EditorPanels[slot];
    panel.TabSheet = sheet;
    // The tab owns the widget; the slot only borrows its commands.
    panel.Graphics = std::shared_ptr<GraphicsTab>(sheet, [](GraphicsTab*) {});
    panel.CodeEditor = nullptr;
    panel.FileKind = fkWorksheet;
    f.PageControl1->setCurrentIndex(f.PageControl1->addTab(sheet, "w.zq80work       "));
    sheet->setFocus();
    return sheet;
  }
  // Drives the real dialog from opening to the click on Find Next. Every option is set on each
  // call, the defaults included, so nothing chosen by an earlier search leaks into the next one.
  static void find(TFormMain& f, const QString& text, bool up = false, bool word = false,
                   bool match = false) {
    f.CmdFindClick();
    f.FindDialog1->TxtFind->setText(text);
    f.FindDialog1->RbUp->setChecked(up);
    f.FindDialog1->RbDown->setChecked(!up);
    f.FindDialog1->ChkWholeWord->setChecked(word);
    f.FindDialog1->ChkMatchCase->setChecked(match);
    QTest::mouseClick(f.FindDialog1->BtnFindNext, Qt::LeftButton);
  }
  // Only opens and fills the dialog; the caller clicks the button it wants to test. No search
  // option is touched here, so the dialog runs with the ones it already has.
  static void replaceDialog(TFormMain& f, const QString& text, const QString& with) {
    f.CmdReplaceClick();
    f.ReplaceDialog1->TxtFind->setText(text);
    f.ReplaceDialog1->TxtReplace->setText(with);
  }
  // Selection as (start, end) positions in the text.
  static std::pair<int, int> selection(QsciScintilla* e) {
    // Scintilla orders the two ends, so the pair does not tell in which direction the text was
    // selected. With no selection both equal the caret position, which is how the tests recognise
    // a search that found nothing. They are byte offsets, not columns.
    const long a = e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long b = e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    return {static_cast<int>(a), static_cast<int>(b)};
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
};

TEST_F(EditCommands, EveryCommandOnceWithItsKeyAndNoKeyTwice) {
  auto f = makeForm();
  using K = QKeySequence;
  struct Row {
    const char* name;
    const char* caption;
    // Compared as a whole list, so order counts, and an empty list demands that the action has no
    // key. Undo1 and CmdUndo share a caption, but only CmdUndo may hold Ctrl+Z.
    QList<K> keys;
  };
  const Row rows[] = {
      {"Undo1", "Visszavonás", {}},
      {"Redo1", "Ismét", {}},
      {"Cut1", "Kivágás", {}},
      {"Copy1", "Másolás", {}},
      {"Paste1", "Beillesztés", {}},
      {"CmdFind", "Keresés", {K(Qt::CTRL | Qt::Key_F)}},
      {"CmdReplace", "Szöveg csere", {K(Qt::CTRL | Qt::Key_H)}},
      {"MenuSetSelectedToRemark",
       "Kijelölt sorok megjegyzésre állítása",
       {K(Qt::SHIFT | Qt::Key_F4)}},
      {"MenuResetSelectedToRemark",
       "Kijelölt sorok elejéről eltávolítani a megjegyzésre állítást",
       {K(Qt::CTRL | Qt::Key_F4)}},
      {"CmdFolderClose", "Folderek bezárása", {}},
      {"CmdFolderOpen", "Folderek kinyitása", {}},
      {"CmdUndo", "Visszavonás", {K(Qt::CTRL | Qt::Key_Z)}},
      {"CmdRedo", "Ismét", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
      {"CmdCut", "Kivágás", {}},
      {"CmdCopy", "Másolás", {}},
      {"CmdPaste", "Beillesztés", {}},
      {"FindAgain",
       "",
       {K(Qt::Key_F3), K(Qt::SHIFT | Qt::Key_F3), K(Qt::CTRL | Qt::Key_F3),
        K(Qt::ALT | Qt::Key_F3)}},
      {"CompileOnly",
       "Fordítás CAS file nélkül",
       {K(Qt::Key_F12), K(Qt::CTRL | Qt::Key_F12), K(Qt::ALT | Qt::Key_F12)}},
      {"CompileOnlyListing",
       "",
       {K(Qt::SHIFT | Qt::Key_F12), K(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
        K(Qt::ALT | Qt::SHIFT | Qt::Key_F12)}},
      {"HelpKey",
       "",
       {K(Qt::Key_F1), K(Qt::SHIFT | Qt::Key_F1), K(Qt::CTRL | Qt::Key_F1),
        K(Qt::ALT | Qt::Key_F1)}},
      {"AutoLinkReload",
       "",
       {K(Qt::Key_F7), K(Qt::SHIFT | Qt::Key_F7), K(Qt::CTRL | Qt::Key_F7),
        K(Qt::ALT | Qt::Key_F7)}},
  };
  // findChildren searches the whole object tree, so this list also holds actions the table does
  // not name. The key check further down covers those as well.
  const QList<QAction*> all = f->findChildren<QAction*>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QList<QAction*> named;
    for (QAction* a : all)
      if (a->objectName() == row.name) named << a;
    // Exactly one: none would mean a missing command, and with two of the same name a lookup by
    // name could return either.
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0]->text().remove('&').toStdString(), row.caption);
    EXPECT_EQ(named[0]->shortcuts(), row.keys);
  }
  // Qt fires neither of two actions that share a key.
  QMap<QString, QString> owner;
  // Walks every action, not just the rows. The portable key text serves as the map key, and the
  // owner is stored even after a failed check, so a third action on the same key is reported
  // against the second.
  for (QAction* a : all)
    for (const K& key : a->shortcuts()) {
      SCOPED_TRACE(key.toString().toStdString());
      EXPECT_FALSE(owner.contains(key.toString()))
          << owner.value(key.toString()).toStdString() << " and " << a->objectName().toStdString();
      owner.insert(key.toString(), a->objectName());
    }
  // The Edit menu holds the menu items, the tool bar the tool buttons' actions.
  const QMenu* edit = f->findChild<QMenu*>("MnuEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->title().remove('&'), "Szerkesztés");
  QStringList items;
  for (const QAction* a : edit->actions())
    if (!a->isSeparator()) items << a->objectName();
  // Comparing whole lists fixes the order of the menu items as well as their presence; separators
  // were skipped and may move. The tool bar check below only asks that each name is there.
  EXPECT_EQ(items, QStringList({"Undo1", "Redo1", "Cut1", "Copy1", "Paste1", "CmdFind",
                                "CmdReplace", "MenuSetSelectedToRemark",
                                "MenuResetSelectedToRemark", "CmdFolderClose", "CmdFolderOpen"}));
  QStringList tools;
  for (const QAction* a : f->ToolBar1->actions()) tools << a->objectName();
  for (const char* name :
       {"CmdUndo", "CmdRedo", "CmdCut", "CmdCopy", "CmdPaste", "CmdFolderClose", "CmdFolderOpen"})
    EXPECT_TRUE(tools.contains(name)) << name;
}

TEST_F(EditCommands, CommentingKeepsEveryCharacterOfEveryLine) {
  // Lines and columns count from zero, in the order setSelection takes them. The bool picks the
  // command: true adds the marker, false removes it.
  struct Case {
    const char* text;
    int line1, index1, line2, index2;
    bool remark;
    const char* expected;
  };
  const Case cases[] = {
      // Widened to the start of the first line; a marked line is not marked again.
      {"ab\r\n;*cd\r\nef", 0, 1, 1, 2, true, ";*ab\r\n;*cd\r\nef"},
      {";*ab\r\n;*cd\r\nef", 0, 1, 1, 2, false, "ab\r\ncd\r\nef"},
      // A blank after the marker stays.
      {";* x", 0, 0, 0, 4, false, " x"},
      // Shorter than the marker, or only half of it.
      {";\r\n\r\nx", 0, 0, 2, 1, true, ";*;\r\n;*\r\n;*x"},
      {";\r\n;x", 0, 0, 1, 2, false, ";\r\n;x"},
      {"\tld\ta,1", 0, 3, 0, 5, true, ";*\tld\ta,1"},
      // A selection ending at column 0 does not take that line in.
      {"a\r\nb\r\nc", 0, 0, 2, 0, true, ";*a\r\n;*b\r\nc"},
      // The last line keeps having no break; the rest of a line stays on it.
      {"a\r\nb", 0, 0, 1, 1, true, ";*a\r\n;*b"},
      {"abcdef\r\nx", 0, 2, 0, 4, true, ";*abcdef\r\nx"},
      // Letters outside the 8-bit code page survive.
      {"ő€✓ z", 0, 0, 0, 1, true, ";*ő€✓ z"},
  };
  auto f = makeForm();
  // One editor serves all cases; each case replaces the text and the selection, so none depends on
  // the one before.
  QsciScintilla* e = codeTab(*f, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    e->setText(QString::fromUtf8(c.text));
    e->setSelection(c.line1, c.index1, c.line2, c.index2);
    if (c.remark)
      f->MenuSetSelectedToRemarkClick();
    else
      f->MenuResetSelectedToRemarkClick();
    EXPECT_EQ(e->text().toStdString(), c.expected);
    // One step for undo.
    e->undo();
    // A single undo has to restore all lines together. If each line were its own step, the
    // two-line case \"a\", \"b\" would come back with the marker still on one of them.
    EXPECT_EQ(e->text().toStdString(), c.text);
  }
  // Nothing selected: nothing happens.
  e->setText("ab");
  e->setCursorPosition(0, 1);
  f->MenuSetSelectedToRemarkClick();
  EXPECT_EQ(e->text(), "ab");
}

TEST_F(EditCommands, TheCommentKeysReachTheirCommandsThroughTheEditor) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "a\r\nb");
  e->selectAll();
  // The keys go to the editor widget instead of triggering the actions, so this fails if the
  // editor keeps them for itself. Nothing selects again before the second key, so the selection
  // must still reach both lines after the first command changed them.
  QTest::keyClick(e, Qt::Key_F4, Qt::ShiftModifier);
  EXPECT_EQ(e->text(), ";*a\r\n;*b");
  QTest::keyClick(e, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(e->text(), "a\r\nb");
  QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
  // Undo takes back only the removal, so the markers from the first key are there again: the two
  // commands are separate undo steps.
  EXPECT_EQ(e->text(), ";*a\r\n;*b");
}

TEST_F(EditCommands, FindAndFindAgainKeepTheirDirection) {
  auto f = makeForm();
  // 0    5    10   15
  // abc ABC abc abcd
  QsciScintilla* e = codeTab(*f, "abc ABC abc abcd");
  // The caret stands inside the first abc, so the search passes over it and takes ABC at 4, case
  // being ignored. The next two hits are abc at 8 and, whole words being off, the start of abcd at
  // 12.
  e->setCursorPosition(0, 1);
  find(*f, "abc");
  EXPECT_EQ(selection(e), std::make_pair(4, 7));
  EXPECT_FALSE(f->FindDialog1->isVisible());
  EXPECT_EQ(f->SearchText, "abc");
  EXPECT_EQ(f->SearchFlags, 0);
  QTest::keyClick(e, Qt::Key_F3);
  EXPECT_EQ(selection(e), std::make_pair(8, 11));
  // Modifiers do not matter to F3.
  QTest::keyClick(e, Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(selection(e), std::make_pair(12, 15));

  // Whole words, matching case, backwards: F3 keeps going backwards.
  e->setCursorPosition(0, 16);
  find(*f, "abc", true, true, true);
  // None of the three options gives 0, all three give 7. Going back from 16, abcd at 12 is not a
  // whole word, so 8 is the first hit; the next step passes ABC at 4 because of its case and lands
  // on 0.
  EXPECT_EQ(f->SearchFlags, 7);
  EXPECT_EQ(selection(e), std::make_pair(8, 11));
  QTest::keyClick(e, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(selection(e), std::make_pair(0, 3));
  QTest::keyClick(e, Qt::Key_F3, Qt::AltModifier);  // nothing before: stays
  EXPECT_EQ(selection(e), std::make_pair(0, 3));

  // A search from the replace dialog runs forwards, and so does F3 after it.
  replaceDialog(*f, "ABC", "");
  QTest::mouseClick(f->ReplaceDialog1->BtnFindNext, Qt::LeftButton);
  // The replace dialog stays open after a search, while the find dialog has closed by this point.
  // The flags return to 0, so the upward, whole-word, case-matching search set before no longer
  // steers F3.
  EXPECT_TRUE(f->ReplaceDialog1->isVisible());
  EXPECT_EQ(selection(e), std::make_pair(4, 7));
  EXPECT_EQ(f->SearchFlags, 0);
  QTest::keyClick(e, Qt::Key_F3);
  EXPECT_EQ(selection(e), std::make_pair(8, 11));
  f->ReplaceDialog1->close();

  // An empty pattern does nothing.
  find(*f, "");
  // The selection stays where the last F3 left it. The F3 that follows checks that the old pattern
  // is gone too: a search for ABC would move on to abcd at 12.
  EXPECT_EQ(selection(e), std::make_pair(8, 11));
  QTest::keyClick(e, Qt::Key_F3);
  EXPECT_EQ(selection(e), std::make_pair(8, 11));
}

TEST_F(EditCommands, ReplaceAsksForEachAndIsOneUndoStep) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "xa xa xa xa");
  // The selected occurrence is the first one replaced.
  e->setSelection(0, 3, 0, 5);
  replaceDialog(*f, "xa", "Y");
  // The scripted prompter takes its answers from the front, one per question. Replace asks about
  // the selected xa at 3 to 5; a search starting behind the selection would have changed the third
  // xa instead.
  prompter.answers = {Prompter::Yes};
  QTest::mouseClick(f->ReplaceDialog1->BtnReplace, Qt::LeftButton);
  EXPECT_EQ(e->text(), "xa Y xa xa");
  EXPECT_FALSE(f->ReplaceDialog1->isVisible());
  EXPECT_EQ(prompter.questions.value(0), "Cseréljem?");

  // Replace all from the caret: Yes, No, Yes... then Cancel ends it.
  e->setText("xa xa xa xa xa");
  e->setCursorPosition(0, 0);
  replaceDialog(*f, "xa", "Yz");
  // Traced over the five occurrences: the first is replaced, the second kept, the third replaced,
  // and Cancel at the fourth ends the run, so the fifth is never asked about. An empty answer list
  // afterwards shows that all four questions were put.
  prompter.answers = {Prompter::Yes, Prompter::No, Prompter::Yes, Prompter::Cancel};
  QTest::mouseClick(f->ReplaceDialog1->BtnReplaceAll, Qt::LeftButton);
  EXPECT_EQ(e->text(), "Yz xa Yz xa xa");
  EXPECT_TRUE(prompter.answers.empty());
  e->undo();
  EXPECT_EQ(e->text(), "xa xa xa xa xa");
  EXPECT_EQ(f->SearchText, "xa");

  // Replacing by a text that holds the pattern ends.
  e->setCursorPosition(0, 0);
  replaceDialog(*f, "a", "aa");
  // One Yes for each of the five letters. The search has to go on behind the inserted text, or the
  // new aa would be found again and the run would need more answers than there are.
  prompter.answers.assign(5, Prompter::Yes);
  QTest::mouseClick(f->ReplaceDialog1->BtnReplaceAll, Qt::LeftButton);
  EXPECT_EQ(e->text(), "xaa xaa xaa xaa xaa");
}

// Without "Kis- és nagybetű különbözik" every letter a Hungarian text holds is
// found in either case, forwards, backwards and by replace-all, and the
// selection covers the letters found (positions count UTF-8 bytes).
TEST_F(EditCommands, SearchIgnoringCaseFoldsEveryHungarianLetter) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "");
  const std::pair<QString, QString> pairs[] = {{"á", "Á"},
                                               {"é", "É"},
                                               {"í", "Í"},
                                               {"ó", "Ó"},
                                               {"ö", "Ö"},
                                               {"ő", "Ő"},
                                               {"ú", "Ú"},
                                               {"ü", "Ü"},
                                               {"ű", "Ű"},
                                               {"árvíz", "ÁRVÍZ"},
                                               {"megjegyzés", "MEGJEGYZÉS"},
                                               {"tükörfúrógép", "TÜKÖRFÚRÓGÉP"}};
  for (const auto& [lower, upper] : pairs) {
    for (const bool typedUpper : {false, true}) {
      // The text holds the opposite case of what is typed, so a hit is possible only through case
      // folding. Both directions are tried, since folding might work one way only.
      const QString inText = typedUpper ? lower : upper;
      const QString typed = typedUpper ? upper : lower;
      SCOPED_TRACE((typed + " finds " + inText).toStdString());
      const QString text = "; x " + inText + " y " + inText;
      e->setText(text);
      // Offsets are measured in UTF-8 bytes to match selection(). For á the size is 2, so the
      // first hit is 4 to 6; the 3 bytes of \" y \" put the second at 9 to 11.
      const int first = static_cast<int>(QString("; x ").toUtf8().size());
      const int size = static_cast<int>(inText.toUtf8().size());
      const int second = first + size + 3;
      e->setCursorPosition(0, 0);
      find(*f, typed);
      EXPECT_EQ(selection(e), std::make_pair(first, first + size));
      QTest::keyClick(e, Qt::Key_F3);
      EXPECT_EQ(selection(e), std::make_pair(second, second + size));
      // setCursorPosition counts characters, unlike the byte offsets above, so the length of the
      // QString is the right column for the end of the line.
      e->setCursorPosition(0, e->text().size());
      find(*f, typed, true, true);
      EXPECT_EQ(selection(e), std::make_pair(second, second + size));
      QTest::keyClick(e, Qt::Key_F3);
      EXPECT_EQ(selection(e), std::make_pair(first, first + size));
      // Matching case, the other case is not found.
      e->setCursorPosition(0, 0);
      find(*f, typed, false, false, true);
      EXPECT_EQ(selection(e), std::make_pair(0, 0));

      e->setCursorPosition(0, 0);
      // The find just before matched case, yet this replace must still ignore it: the option set
      // in the find dialog does not carry over to the replace dialog.
      replaceDialog(*f, typed, "Z");
      prompter.answers.assign(2, Prompter::Yes);
      QTest::mouseClick(f->ReplaceDialog1->BtnReplaceAll, Qt::LeftButton);
      EXPECT_EQ(e->text(), "; x Z y Z");
    }
  }
  // A whole word is bounded by accented letters too.
  e->setText("ÁRVÍZő árvíz");
  e->setCursorPosition(0, 0);
  find(*f, "árvíz", false, true);
  // The first word goes on with ő, so it must not count as a whole-word hit. It takes 9 bytes and
  // the blank one more, which puts the expected selection at 10 to 17; a result of 0 to 7 would
  // mean ő was taken for a word boundary.
  EXPECT_EQ(selection(e),
            std::make_pair(static_cast<int>(QString("ÁRVÍZő ").toUtf8().size()),
                           static_cast<int>(QString("ÁRVÍZő árvíz").toUtf8().size())));
}

TEST_F(EditCommands, ClipboardAndUndoReachTheActiveEditor) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "abc def");
  // Runs commands through their actions, mixing menu and tool bar names on purpose of coverage:
  // both sets must act on the same editor, the same clipboard and the same undo history.
  auto run = [&](const char* name) { f->findChild<QAction*>(name)->trigger(); };
  e->setSelection(0, 0, 0, 3);
  run("Copy1");
  e->setCursorPosition(0, 7);
  run("CmdPaste");
  EXPECT_EQ(e->text(), "abc defabc");
  e->setSelection(0, 3, 0, 7);
  // Cuts \" def\" and leaves the caret at 3, so the paste that follows restores the text exactly.
  // The two undos then take back first the paste and then the cut, and the two redos repeat them.
  run("CmdCut");
  EXPECT_EQ(e->text(), "abcabc");
  run("Paste1");
  EXPECT_EQ(e->text(), "abc defabc");
  run("CmdUndo");
  EXPECT_EQ(e->text(), "abcabc");
  run("Undo1");
  EXPECT_EQ(e->text(), "abc defabc");
  run("Redo1");
  run("CmdRedo");
  EXPECT_EQ(e->text(), "abc defabc");
}

TEST_F(EditCommands, ShiftF12PutsTheListingIntoTheOutputPane) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "\torg 6639\r\nstart:\tld a,5\r\n\tret\r\n");
  QTest::keyClick(e, Qt::Key_F12, Qt::ShiftModifier);
  // The build may still be running when the key click returns, so the output and the assembler's
  // buffers are read only after this wait. Carriage returns are stripped from the expected text
  // because the pane gives back plain line feeds.
  f->WaitForBuilds();
  const QString listing = QString::fromStdString(f->Assembler->BuildListing(0)).remove('\r');
  // Guards the comparison below: without it two empty strings would pass as a listing shown
  // correctly.
  ASSERT_TRUE(listing.contains("start"));
  EXPECT_EQ(f->MemoOutput->toPlainText(), listing);
  // The hidden Help items show the assembler's buffers.
  const std::pair<const char*, std::string> items[] = {
      {"BuffersrcLines1", f->Assembler->LineMapText()},
      {"Buffer21", f->Assembler->ProcessedLinesText()},
      {"Buffer31", f->Assembler->BuildListing(0)},
      {"BufferBsd1", f->Assembler->BuildListing(1)}};
  for (const auto& [name, text] : items) {
    QAction* item = f->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_FALSE(item->isVisible());
    EXPECT_TRUE(item->shortcuts().isEmpty());
    EXPECT_TRUE(f->findChild<QMenu*>("MnuHelpMenu")->actions().contains(item));
    item->trigger();
    EXPECT_EQ(f->MemoOutput->toPlainText(), QString::fromStdString(text).remove('\r')) << name;
  }
  // Plain F12 builds without the listing, and writes no CAS file.
  QTest::keyClick(e, Qt::Key_F12);
  f->WaitForBuilds();
  // The pane must have been written anew: if plain F12 left it alone, the text of the last item or
  // the listing would linger there.
  EXPECT_NE(f->MemoOutput->toPlainText(), listing);
  EXPECT_FALSE(base::files::isRegularFile(dir.file("a.cas")));
}

TEST_F(EditCommands, FoldsCloseAndOpenAll) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "\t;{ a\r\n\tnop\r\n\t;}\r\n\t;{ b\r\n\tnop\r\n\t;}\r\n");
  // Asks Scintilla whether a line is shown. Lines count from zero, so the two nop lines inside the
  // folds are 1 and 4.
  auto visible = [&](int line) {
    return e->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, line) != 0;
  };
  f->findChild<QAction*>("CmdFolderClose")->trigger();
  EXPECT_FALSE(visible(1));
  EXPECT_FALSE(visible(4));
  f->findChild<QAction*>("CmdFolderClose")->trigger();  // closed stays closed
  EXPECT_FALSE(visible(1));
  f->findChild<QAction*>("CmdFolderOpen")->trigger();
  EXPECT_TRUE(visible(1));
  EXPECT_TRUE(visible(4));
}

TEST_F(EditCommands, CtrlKeypadKeysSwitchTheCompilerOnlyWhenItChanges) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "int a;", fkC);
  f->BaseCaption = "Q";
  ASSERT_EQ(f->Settings.CompilerType, 0);
  // Ctrl with keypad plus is also the editor's own zoom key. An unchanged zoom level therefore
  // shows that the form took the key before the editor could act on it.
  const int zoom = static_cast<int>(e->SendScintilla(QsciScintillaBase::SCI_GETZOOM));
  QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(f->Settings.CompilerType, 1);
  EXPECT_TRUE(f->windowTitle().endsWith("Fast C"));
  EXPECT_EQ(e->SendScintilla(QsciScintillaBase::SCI_GETZOOM), zoom);
  auto stored = base::files::readText(dir.file("q.ini"));
  ASSERT_TRUE(stored);
  // Again: nothing changes, nothing is written, and the editor does not zoom.
  ASSERT_TRUE(base::files::writeFile(dir.file("q.ini"), "marker"));
  QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  // The settings file was overwritten with a marker that any save would replace. Still finding it
  // proves that choosing the compiler already in use writes nothing; after the minus key below the
  // marker has to be gone.
  EXPECT_EQ(base::files::readText(dir.file("q.ini")), "marker");
  EXPECT_EQ(f->Settings.CompilerType, 1);
  EXPECT_EQ(e->SendScintilla(QsciScintillaBase::SCI_GETZOOM), zoom);
  QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(e->SendScintilla(QsciScintillaBase::SCI_GETZOOM), zoom);
  QTest::keyClick(e, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(f->Settings.CompilerType, 0);
  EXPECT_TRUE(f->windowTitle().endsWith("Small C"));
  EXPECT_NE(base::files::readText(dir.file("q.ini")), "marker");
  // The minus of the main keyboard is no switch.
  QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier);
  // The key is sent without the keypad flag while the type is 0, so a switch would show here as 1.
  EXPECT_EQ(f->Settings.CompilerType, 0);
}

TEST_F(EditCommands, AWorksheetTabGetsItsKeysUndoAndWheel) {
  auto f = makeForm();
  QsciScintilla* e = codeTab(*f, "abc");
  FakeSheet* sheet = sheetTab(*f);
  // With no current editor, the keys and commands below have to find their target through the
  // worksheet slot; the code tab stays open behind it.
  ASSERT_EQ(f->CurrentEditor, nullptr);
  QTest::keyClick(sheet, Qt::Key_PageUp);
  QTest::keyClick(sheet, Qt::Key_PageDown, Qt::ShiftModifier);
  // Page Up steps by 1 and Page Down by -1, and holding Shift makes no difference.
  EXPECT_EQ(sheet->steps, std::vector<int>({1, -1}));
  QTest::keyClick(sheet, Qt::Key_Delete);
  EXPECT_EQ(sheet->deletes, 1);
  f->findChild<QAction*>("CmdUndo")->trigger();
  f->findChild<QAction*>("CmdRedo")->trigger();
  f->findChild<QAction*>("Undo1")->trigger();  // the menu item reaches code only
  EXPECT_EQ(sheet->undos, 1);
  EXPECT_EQ(sheet->redos, 1);
  EXPECT_EQ(e->text(), "abc");
  // Only the sign of the turn counts, and it is reversed: 120 gives -1, -240 gives 1 rather than
  // 2, and 0 is still passed on as 0.
  for (int delta : {120, -240, 0}) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet, &wheel);
  }
  EXPECT_EQ(sheet->wheel, std::vector<int>({-1, 1, 0}));
  // F3 and the find command are for code tabs only.
  f->SearchText = "a";
  QTest::keyClick(sheet, Qt::Key_F3);
  f->CmdFindClick();
  EXPECT_FALSE(f->FindDialog1->isVisible());

  // The close box asks about the worksheet; a failed save keeps the tab.
  sheet->modified = true;
  sheet->saveWorks = false;
  // One answer per close attempt: Yes calls the save, which fails; Cancel keeps the tab without
  // saving, so the count stays 1; No closes it unsaved. The sheet is not read after that, because
  // it belongs to the tab. The one page left is the code tab.
  prompter.answers = {Prompter::Yes, Prompter::Cancel, Prompter::No};
  const int slot = f->ActiveSlot();
  EXPECT_FALSE(f->CloseTabAsking(slot));
  EXPECT_FALSE(f->CloseTabAsking(slot));
  EXPECT_EQ(sheet->saves, 1);
  EXPECT_EQ(prompter.questions.value(0), "A grafikus munkaasztal nincs mentve! Elmentsem?");
  EXPECT_TRUE(f->CloseTabAsking(slot));
  EXPECT_EQ(f->PageControl1->count(), 1);
}

}  // namespace
}  // namespace ide
