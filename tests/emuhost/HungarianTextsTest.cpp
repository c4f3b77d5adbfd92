// With Qt's Hungarian translation loaded, as the program loads it, the
// emulator's window, its dialogs and Qt's file dialog speak Hungarian.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>

#include "WindowFixture.h"
#include "base/ui/QtTranslation.h"
#include "emu/host/Dialogs.h"
#include "emu/host/MenuIds.h"
#include "tests/base/HungarianTextCheck.h"

namespace {

using namespace emu::host;
using namespace tvc::test;

void loadTranslation() {
  // The static runs the install once per process, on the first call; later calls reuse its result.
  // A failed ASSERT_TRUE leaves only this helper, so the calling test still runs on.
  static const bool loaded = base::ui::installQtHungarian(app());
  ASSERT_TRUE(loaded) << "Qt's Hungarian translation (qt6-translations-l10n) is missing";
}

void expectHungarian(const QWidget& window, const char* name) {
  // The two settings dialogs' English captions are the program's own.
  const QStringList english = englishTexts(window, {"Cancel", "TTP folder"});
  EXPECT_TRUE(english.isEmpty()) << name << ":\n" << english.join('\n').toStdString();
}

TEST(HungarianTexts, WindowAndDialogsHoldNoEnglishText) {
  Window w;
  loadTranslation();
  expectHungarian(*w.w, "window");

  // The dialogs are constructed but not shown here, so the check covers the texts they hold once
  // built.
  MachineConfig cfg;
  ConfigDialog config(cfg, nullptr);
  expectHungarian(config, "config");
  DisplayAdjust adjust;
  VideoDialog video(adjust, [] {});
  expectHungarian(video, "video");
  TapeDialog tape(1, w.dir.path());
  expectHungarian(tape, "tape");
  AboutDialog about;
  expectHungarian(about, "about");
}

TEST(HungarianTexts, FileDialogButtonsAndLabelsAreHungarian) {
  Window w({}, {}, /*realFileDialogs=*/true);
  loadTranslation();
  QStringList texts;
  bool seen = false;
  // Set up before the trigger below, because the callback needs the open dialog to read from.
  // Hidden children are skipped, and '&' is removed so that a mnemonic such as "&Save" still
  // matches "Save".
  answerFileDialog([&](QFileDialog& d) {
    seen = true;
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
      if (b->isVisible()) texts << QString(b->text()).remove('&');
    for (const QLabel* l : d.findChildren<QLabel*>())
      if (l->isVisible()) texts << QString(l->text()).remove('&');
    // Returning false cancels the dialog, so nothing is saved.
    return false;
  });
  w->action(cmd::CasSaveMemory)->trigger();
  // Had no dialog opened, the list would be empty and the checks for English words would pass
  // without testing anything.
  ASSERT_TRUE(seen);
  EXPECT_TRUE(texts.contains("Mégse")) << texts.join('|').toStdString();
  for (const char* english : {"Save", "Cancel", "Look in:", "File name:", "Files of type:"})
    EXPECT_FALSE(texts.contains(english)) << english << " in " << texts.join('|').toStdString();
}

}  // namespace
