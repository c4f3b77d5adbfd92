// With Qt's Hungarian translation loaded, as the program loads it, the texts
// Qt itself draws in the workbench (question buttons, file dialogs, context
// menus) are Hungarian, and so is every text of our own windows.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "FormFixture.h"
#include "base/HungarianTextCheck.h"
#include "base/ui/QtTranslation.h"
#include "gfx/ui/FrmAddCollisionMask.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/FrmSprParam.h"
#include "gfx/ui/FrmSprParamImport.h"
#include "ide/FindDialog.h"
#include "ide/FrmAddStructVar.h"
#include "ide/FrmAutoLinkerView.h"
#include "ide/FrmCWizard.h"
#include "ide/FrmConfig.h"
#include "ide/FrmEditTabSel.h"
#include "ide/FrmHexDump.h"
#include "ide/FrmHlpRotateOp.h"
#include "ide/FrmInputData.h"
#include "ide/Prompter.h"
#include "sound/ui/FrmConvertWav.h"
#include "sound/ui/FrmMusicEditor.h"
#include "sound/ui/FrmSoundEffectEditor.h"
#include "sound/ui/FrmSvnTrackerConv.h"

namespace ide::test {
namespace {

// Opens the workbench's windows with Qt's Hungarian translation installed and examines the texts
// they show. Two approaches are used: modal dialogs are caught by a polling timer while the call
// that opened them is still blocking, and other windows and menus are built and scanned directly.
// For the modal ones, onNextDialog has to be armed before the blocking call, and its callback has
// to close the dialog so that the call can return.
class HungarianTexts : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // The static runs the installation once per process, at the first test's SetUp, after the base
    // SetUp because qApp is dereferenced here. Later tests reuse the result, and a failed load
    // stops each of them before its body.
    static const bool loaded = base::ui::installQtHungarian(*qApp);
    ASSERT_TRUE(loaded) << "Qt's Hungarian translation (qt6-translations-l10n) is missing";
  }
};

// Hidden and textless buttons are left out, and the mnemonic mark is dropped, so "&Igen" is
// returned as "Igen".
QStringList buttonTexts(const QWidget& dialog) {
  QStringList texts;
  for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) texts << QString(b->text()).remove('&');
  return texts;
}

// Runs `inspect` on the next dialog of type T that opens; `inspect` closes it.
template <class T>
void onNextDialog(std::function<void(T&)> inspect) {
  // A timer works here because a modal dialog runs its own event loop, which keeps delivering
  // timeouts while the caller waits.
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, inspect, ticks] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<T*>(top);
      if (!d || !d->isVisible()) continue;
      // Stopped before inspect runs, so events handled inside it cannot start a second inspection.
      // Deletion is deferred because this code is running from the timer's own signal.
      timer->stop();
      timer->deleteLater();
      inspect(*d);
      return;
    }
    // At 10 ms a tick this gives up after about ten seconds.
    if (++*ticks > 1000) {  // no dialog came; the test's own check fails
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

void clickButton(QWidget& dialog, const QString& text) {
  // The first button whose text matches without its mnemonic mark is clicked, whether or not it is
  // visible.
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (QString(b->text()).remove('&') == text) return QTest::mouseClick(b, Qt::LeftButton);
  ADD_FAILURE() << "no button " << text.toStdString();
}

TEST_F(HungarianTexts, QuestionButtonsAreHungarianAndAnswerAsLabelled) {
  auto form = makeForm();
  // This local object hides the fixture's prompter of the same name, so real message boxes open.
  DialogPrompter prompter(form.get());
  QStringList seen;
  onNextDialog<QMessageBox>([&](QMessageBox& box) {
    seen = buttonTexts(box);
    clickButton(box, "Nem");
  });
  EXPECT_EQ(prompter.Ask("Mentsem?", true), Prompter::No);
  // Sorted because the order in which the buttons are found is not what is being tested.
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"Igen", "Mégse", "Nem"}));

  // Each call handles a single dialog, so the warning box needs its own.
  onNextDialog<QMessageBox>([&](QMessageBox& box) {
    seen = buttonTexts(box);
    clickButton(box, "OK");
  });
  prompter.ShowWarning("Figyelem");
  EXPECT_EQ(seen, QStringList{"OK"});
}

TEST_F(HungarianTexts, FileDialogsAreHungarian) {
  auto form = makeForm();
  DialogPrompter prompter(form.get());
  for (const bool save : {false, true}) {
    QStringList texts;
    onNextDialog<QFileDialog>([&](QFileDialog& d) {
      texts = buttonTexts(d);
      // Labels are collected along with the buttons, since captions such as "Look in:" are not
      // button texts.
      for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->isVisible()) texts << QString(l->text()).remove('&');
      clickButton(d, "Mégse");
    });
    const auto choice = save ? prompter.SaveFile(dir.path().c_str(), "a.zq80asm", "", 0)
                             : prompter.OpenFile(dir.path().c_str(), "", "", 0);
    // Cancelling must give an empty choice from both the open and the save dialog.
    EXPECT_FALSE(choice);
    EXPECT_TRUE(texts.contains("Mégse")) << texts.join('|').toStdString();
    for (const char* english :
         {"Open", "Save", "Cancel", "Look in:", "File name:", "Files of type:"})
      EXPECT_FALSE(texts.contains(english)) << english << " in " << texts.join('|').toStdString();
  }
}

TEST_F(HungarianTexts, EditorAndFieldContextMenusAreHungarian) {
  QsciScintilla editor;
  QLineEdit field;
  // The caller owns these menus. Being declared after the two widgets, they are destroyed before
  // them.
  const std::unique_ptr<QMenu> menus[] = {
      std::unique_ptr<QMenu>(editor.createStandardContextMenu()),
      std::unique_ptr<QMenu>(field.createStandardContextMenu())};
  for (const auto& menu : menus) {
    QStringList texts;
    // An action's text may carry its shortcut after a tab: "&Undo\tCtrl+Z" is reduced to "Undo",
    // so that the whole-string comparisons below can match.
    for (const QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text().remove('&').section('\t', 0, 0);
    EXPECT_TRUE(texts.contains("Visszavonás")) << texts.join('|').toStdString();
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
      EXPECT_FALSE(texts.contains(english)) << texts.join('|').toStdString();
  }
}

TEST_F(HungarianTexts, EveryTextOfTheMainWindowIsHungarian) {
  auto form = makeForm();
  // The window is shown and its pending events are handled first, so the scan sees it as
  // displayed.
  form->show();
  QApplication::processEvents();
  const QStringList english = tvc::test::englishTexts(*form);
  EXPECT_TRUE(english.isEmpty()) << english.join('\n').toStdString();
}

TEST_F(HungarianTexts, EveryDialogAndToolWindowIsHungarian) {
  auto form = makeForm();
  // The rvalue parameter accepts a temporary of any widget class, which lives until the call ends;
  // each window is thus gone before the next is built. A failed expectation does not stop the run,
  // so one pass reports every offending window by name.
  const auto check = [](QWidget&& window, const char* name) {
    window.show();
    QApplication::processEvents();
    const QStringList english = tvc::test::englishTexts(window);
    EXPECT_TRUE(english.isEmpty()) << name << ":\n" << english.join('\n').toStdString();
  };
  // The flag selects the find or the replace form of the same class, so both are scanned.
  check(FindDialog(false, form.get()), "find");
  check(FindDialog(true, form.get()), "replace");
  check(TFormAddStructVar(form.get()), "struct variable");
  check(TFormAutoLinkerView(form.get()), "routine library");
  check(TFormCWizard(form.get()), "C wizard");
  check(TFormConfig(&prompter, form.get()), "settings");
  check(TFormEditTabSel(form.get(), &prompter), "tab selection");
  check(TFormHexDump(form.get(), &prompter), "hex dump");
  check(TFormHlpRotateOp(form.get()), "rotate help");
  check(TFormInputData(form.get()), "input");
  check(gfx::ui::TFrameGraphEditor(), "graphics editor");
  check(gfx::ui::TFormSprParam(), "sprite");
  check(gfx::ui::TFormSprParamImport(), "sprite import");
  check(gfx::ui::TFormAddCollisionMask(), "collision mask");
  check(sound::ui::TFormMusicEditor(), "music editor");
  check(sound::ui::TFormSoundEffectEditor(), "sound effect editor");
  check(sound::ui::TFormConvertWav(), "WAV converter");
  check(sound::ui::TFormSvnTrackerConv(), "tracker converter");
}

}  // namespace
}  // namespace ide::test
