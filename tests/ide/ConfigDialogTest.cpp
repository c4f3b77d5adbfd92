// The settings dialog driven through its widgets inside the real window,
// with the settings file read back afterwards.
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "FormFixture.h"
#include "QtTestSupport.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "ccomp/linker/AutoLinker.h"
#include "ide/FrmConfig.h"
#include "ide/FrmMain.h"
#include "ide/SynHighlighterZ80.h"

namespace ide {
namespace {

class ConfigDialog : public test::FormFixture {
 protected:
  std::string ini() const { return dir.file("q.ini"); }
  // Runs the settings command with drive() standing in for the user.
  static int run(TFormMain& f, const std::function<void(TFormConfig&)>& drive) {
    // Stays -1 if the command never reaches ShowModal, which matches neither Accepted nor
    // Rejected, so a caller that checks the result fails.
    int result = -1;
    // Takes the place of the modal loop: drive() runs to its end inside the command, and the
    // dialog's result is handed back as if a user had closed it. The hook refers to locals of this
    // function, so it must be cleared before returning.
    f.ShowModal = [&](QDialog& dialog) {
      auto& config = dynamic_cast<TFormConfig&>(dialog);
      drive(config);
      result = config.result();
      return result;
    };
    f.CmdSettingsExecute();
    f.ShowModal = nullptr;
    return result;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }
  // Finds a widget by its object name, for those the tests do not reach as members of the dialog.
  // A wrong name fails the test with that name in the message.
  template <typename T>
  static T* child(TFormConfig& d, const char* name) {
    T* w = d.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Searches the lexer's styles for the first one coloured by the mnemonic setting, so the tests
  // need not assume that style numbers and colour indices agree. Gives -1 when there is none,
  // which the caller must check.
  static int mnemonicStyle() {
    for (int style = 0; style < kTokenKindCount; ++style)
      if (TSynZ80Syn::SettingsColorOf(style) == acMnemonic) return style;
    return -1;
  }
};

TEST_F(ConfigDialog, OkStoresEveryFieldAndTheFileReadsItBack) {
  auto f = makeForm();
  f->BaseCaption = "Q";
  // Starting from compiler 0 makes the later choice of index 1 a real change, seen in the window
  // title.
  f->Settings.CompilerType = 0;
  // The assembly tab takes slot 0 and the C tab slot 1; the checks on EditorPanels below rely on
  // this order.
  ASSERT_TRUE(f->AddCodeTab("a.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(f->AddCodeTab("b.c", dir.path(), fkC));
  const int oldSize = f->Settings.FontSize;
  const int style = mnemonicStyle();
  ASSERT_GE(style, 0);

  const int result = run(*f, [&](TFormConfig& d) {
    // A widget counts as visible only while its window is shown, so the dialog must be shown
    // before the font panel is checked.
    d.show();
    // Opens on the assembly page with the font panel.
    EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet1);
    EXPECT_TRUE(d.PanelFont->isVisible());
    d.PageControl1->setCurrentWidget(d.TabSheet2);
    EXPECT_FALSE(d.PanelFont->isVisible());
    d.PageControl1->setCurrentWidget(d.TabSheet3);
    EXPECT_TRUE(d.PanelFont->isVisible());

    // A colour shows at once in the sample, not in the window.
    prompter.colors = {QColor(0x12, 0x34, 0x56)};
    click(child<QFrame>(d, "PnlColMnemonic"));
    EXPECT_EQ(d.SynMemo1->lexer()->color(style), QColor(0x12, 0x34, 0x56));
    EXPECT_NE(f->EditorPanels[0].CodeEditor->lexer()->color(style), QColor(0x12, 0x34, 0x56));
    prompter.colors = {QColor(0x20, 0x20, 0x20)};
    click(child<QFrame>(d, "PnlColBackgroundC"));
    EXPECT_EQ(d.SynMemo2->lexer()->defaultPaper(), QColor(0x20, 0x20, 0x20));
    prompter.colors = {std::nullopt};  // cancelled: nothing changes
    click(child<QFrame>(d, "PnlColString"));

    // The font reaches the assembly sample only.
    d.UpDownFont->setValue(oldSize + 4);
    EXPECT_EQ(d.SynMemo1->lexer()->font(0).pointSize(), oldSize + 4);
    EXPECT_EQ(d.SynMemo2->lexer()->font(0).pointSize(), oldSize);

    // The answers are used up in the order of the clicks: two folders to add, an empty one for the
    // third click, and the last for the CAS folder. Moving a click means moving its answer.
    prompter.folders = {"/src/asm", "/src/inc", "", "/cas"};
    click(child<QPushButton>(d, "BtnAddDefPathAsm"));
    click(child<QPushButton>(d, "BtnAddDefPathAsm"));
    click(child<QPushButton>(d, "BtnAddDefPathAsm"));  // none chosen: nothing added
    // Row 1 is /src/inc. It moves above /src/asm and the selection goes with it to row 0, which is
    // why the stored list below starts with /src/inc.
    d.LbDefPathAsm->setCurrentRow(1);
    click(child<QPushButton>(d, "BtnDefPathAsmUp"));
    EXPECT_EQ(d.LbDefPathAsm->currentRow(), 0);
    click(child<QPushButton>(d, "BtnDefPathCas"));
    EXPECT_EQ(prompter.questions.last(), "Cas file-ok elérési útvonala:");
    d.TxtEmulator->setText("/usr/bin/vextrel");
    d.TxtEmuParam->setText("-x %cas%");
    d.ChkAsmEditAutoFormat->setChecked(false);
    d.ChkLoadSheet->setChecked(true);
    d.CmbCompiletType->setCurrentIndex(1);
    d.CmbOptimize->setCurrentIndex(1);
    d.CmbAutoLinkMode->setCurrentIndex(1);
    d.TxtHeapStart->clear();
    // Typed key by key, not set as a whole, so that the field's filter runs as it does for a user:
    // capitals after "$" become small, and in the size the "x" and the space are dropped.
    QTest::keyClicks(d.TxtHeapStart, "$0EAC");
    EXPECT_EQ(d.TxtHeapStart->text(), "$0eac");
    d.TxtHeapSize->clear();
    QTest::keyClicks(d.TxtHeapSize, "15x 36");
    EXPECT_EQ(d.TxtHeapSize->text(), "1536");
    d.TxtDefPathWs->setText("/ws");
    click(d.BtnOk);
  });
  ASSERT_EQ(result, QDialog::Accepted);

  const WorkbenchSettings& s = f->Settings;
  // A colour is stored as one number with red in the highest byte: 12h, 34h, 56h becomes 123456h.
  EXPECT_EQ(s.AsmColors[acMnemonic], 0x123456u);
  EXPECT_EQ(s.CEditorColor, 0x202020u);
  EXPECT_EQ(s.FontSize, oldSize + 4);
  EXPECT_EQ(s.AsmSourceDirs, std::vector<std::string>({"/src/inc", "/src/asm"}));
  EXPECT_EQ(s.DefPathCas, "/cas");
  // $0eac is 14 * 256 + 10 * 16 + 12 = 3756.
  EXPECT_EQ(s.HeapStart, 3756);
  EXPECT_EQ(s.HeapSize, 1536);
  EXPECT_FALSE(s.AutoFormat);
  EXPECT_TRUE(f->windowTitle().endsWith("Fast C"));
  // Every open code tab, assembly and C, takes the new font and colours.
  EXPECT_EQ(f->EditorPanels[0].CodeEditor->lexer()->font(0).pointSize(), oldSize + 4);
  EXPECT_EQ(f->EditorPanels[1].CodeEditor->lexer()->font(0).pointSize(), oldSize + 4);
  EXPECT_EQ(f->EditorPanels[0].CodeEditor->lexer()->color(style), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(f->EditorPanels[1].CodeEditor->lexer()->defaultPaper(), QColor(0x20, 0x20, 0x20));

  // The file holds it all: a second window reads the same values.
  auto g = makeForm();
  // The first window is still open here, so the values must have been written when Ok was clicked,
  // not when a window closed.
  const WorkbenchSettings& t = g->Settings;
  EXPECT_EQ(t.AsmColors, s.AsmColors);
  EXPECT_EQ(t.CEditorColor, 0x202020u);
  EXPECT_EQ(t.FontSize, oldSize + 4);
  EXPECT_EQ(t.AsmSourceDirs, s.AsmSourceDirs);
  EXPECT_EQ(t.Emulator, "/usr/bin/vextrel");
  EXPECT_EQ(t.EmulatorParams, "-x %cas%");
  EXPECT_TRUE(t.LoadSheets);
  EXPECT_EQ(t.CompilerType, 1);
  EXPECT_EQ(t.OptimizeLevel, 1);
  EXPECT_EQ(t.AutoLinkerMode, 1);
  EXPECT_EQ(t.HeapStart, 3756);
  EXPECT_EQ(t.WorksheetDefPath, "/ws");

  // Opened again, the dialog shows what was stored, and Ok changes nothing.
  WorkbenchSettings before = f->Settings;
  EXPECT_EQ(run(*f,
                [&](TFormConfig& d) {
                  // The field was filled in as "$0eac" but comes back in decimal, since only the
                  // number is stored.
                  EXPECT_EQ(d.TxtHeapStart->text(), "3756");
                  EXPECT_EQ(d.LbDefPathAsm->count(), 2);
                  EXPECT_EQ(d.CmbCompiletType->currentIndex(), 1);
                  click(d.BtnOk);
                }),
            QDialog::Accepted);
  EXPECT_EQ(f->Settings.AsmSourceDirs, before.AsmSourceDirs);
  EXPECT_EQ(f->Settings.AsmColors, before.AsmColors);
  EXPECT_EQ(f->Settings.HeapStart, before.HeapStart);
}

TEST_F(ConfigDialog, CancelAndABadValueChangeNothing) {
  auto f = makeForm();
  // Saved first so that the file already holds the current settings; any later difference in its
  // text then comes from a dialog that should have written nothing.
  ASSERT_TRUE(f->SaveSettings());
  const auto file = base::files::readText(ini());
  const WorkbenchSettings before = f->Settings;
  // Changes a colour, a folder list, a check box and a choice, so that a setting of any of these
  // sorts leaking past Cancel is noticed. With 0 or 1 stored, 1 - CompilerType picks the other
  // compiler.
  auto scribble = [&](TFormConfig& d) {
    prompter.colors = {QColor(1, 2, 3)};
    click(child<QFrame>(d, "PnlColBackground"));
    prompter.folders = {"/elsewhere"};
    click(child<QPushButton>(d, "BtnAddDefPathAsm"));
    d.ChkAsmEditAutoFormat->setChecked(!before.AutoFormat);
    d.CmbCompiletType->setCurrentIndex(1 - before.CompilerType);
  };
  EXPECT_EQ(run(*f,
                [&](TFormConfig& d) {
                  scribble(d);
                  click(d.BtnCancel);
                }),
            QDialog::Rejected);
  // A heap start of "$" alone, or one too large, is refused by name.
  for (const char* bad : {"$", "99999999999"}) {
    SCOPED_TRACE(bad);
    prompter.errors.clear();
    EXPECT_EQ(run(*f,
                  [&](TFormConfig& d) {
                    scribble(d);
                    d.TxtHeapStart->setText(bad);
                    click(d.BtnOk);
                    // A refused Ok leaves the dialog open on the page of the bad field, so Cancel
                    // is still needed to end it.
                    EXPECT_FALSE(d.result() == QDialog::Accepted);
                    ASSERT_EQ(prompter.errors.size(), 1);
                    EXPECT_EQ(prompter.errors[0],
                              QString("HEAP kezdete: '%1' is not a valid integer value").arg(bad));
                    EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet3);
                    click(d.BtnCancel);
                  }),
              QDialog::Rejected);
  }
  EXPECT_EQ(f->Settings.AsmEditorColor, before.AsmEditorColor);
  EXPECT_EQ(f->Settings.AsmSourceDirs, before.AsmSourceDirs);
  EXPECT_EQ(f->Settings.AutoFormat, before.AutoFormat);
  EXPECT_EQ(f->Settings.CompilerType, before.CompilerType);
  EXPECT_EQ(base::files::readText(ini()), file);
}

TEST_F(ConfigDialog, TheHeapTakesOnlyAddressesTheToolsTake) {
  auto f = makeForm();
  struct Case {
    const char* start;
    const char* size;
    const char* refused;  // the field named in the error; null when taken
  };
  // The start must lie from 0C00h (3072) to 65535, and start plus size may reach 65536 but not
  // pass it. $F000 is 61440: with 4096 the sum is exactly 65536 and is taken, with 4097 it is
  // refused. In the same way 3072 + 62464 = 65536 just fits.
  const Case cases[] = {
      {"70000", "1536", "HEAP kezdete"},
      {"65536", "1536", "HEAP kezdete"},
      {"$10000", "1536", "HEAP kezdete"},
      {"3756", "70000", "HEAP mérete"},
      // The heap ends at FFFFh at the latest: it never wraps to 0000h.
      {"$FFFF", "65535", "HEAP mérete"},
      {"$F000", "4097", "HEAP mérete"},
      // Nor does it start in the system's memory below 0C00h, which the compilers refuse too.
      {"0", "65535", "HEAP kezdete"},
      {"0", "1536", "HEAP kezdete"},
      {"1", "100", "HEAP kezdete"},
      {"$0bff", "1", "HEAP kezdete"},
      {"65535", "0", nullptr},
      {"65535", "1", nullptr},
      {"$F000", "4096", nullptr},
      {"$0C00", "1536", nullptr},
      {"3072", "62464", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "," + c.size);
    // Copied anew in each round, because a case that is taken changes the settings the next one
    // starts from.
    const WorkbenchSettings before = f->Settings;
    prompter.errors.clear();
    run(*f, [&](TFormConfig& d) {
      for (const auto& [field, text] :
           {std::pair{d.TxtHeapStart, c.start}, {d.TxtHeapSize, c.size}}) {
        // The old text is selected so that typing replaces it; otherwise the new digits would be
        // mixed with the value already shown.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
      }
      click(d.BtnOk);
      if (c.refused) {
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(prompter.errors.size(), 1);
        // The message must start with the field at fault, so a bad size is not blamed on the start
        // or the other way round.
        EXPECT_TRUE(prompter.errors[0].startsWith(QString::fromUtf8(c.refused) + ": '"))
            << prompter.errors[0].toStdString();
        click(d.BtnCancel);
      }
    });
    if (c.refused) {
      EXPECT_EQ(f->Settings.HeapStart, before.HeapStart);
      EXPECT_EQ(f->Settings.HeapSize, before.HeapSize);
    } else {
      EXPECT_TRUE(prompter.errors.isEmpty());
      // The expected number comes from the dialog's own parser, so this shows only that the value
      // was stored; the parser itself is checked against fixed numbers in HeapTexts.
      EXPECT_EQ(f->Settings.HeapStart, TFormConfig::ParseHeapText(c.start));
      EXPECT_EQ(f->Settings.HeapSize, TFormConfig::ParseHeapText(c.size));
    }
  }
}

TEST_F(ConfigDialog, HeapTexts) {
  // A leading "$" decides which characters stay: with it the hexadecimal digits, without it only
  // decimal ones, so "3a7 5" loses its "a". The minus sign is dropped, so no negative number can
  // be typed.
  const std::pair<const char*, const char*> filtered[] = {
      {"", ""}, {"$", "$"}, {"$0EAC", "$0eac"}, {"$x1g F", "$1f"}, {"3a7 5", "375"}, {"-12", "12"}};
  for (const auto& [typed, kept] : filtered)
    EXPECT_EQ(TFormConfig::FilterHeapText(typed), kept) << typed;
  // Empty text counts as 0, but "$" without digits and a number too large for an int give no
  // value. The parser does not apply the heap's limits: $7fffffff passes here, though the dialog
  // refuses any start above 65535.
  const std::pair<const char*, std::optional<int>> parsed[] = {
      {"$0eac", 3756},          {"3756", 3756}, {"", 0},
      {"$", std::nullopt},      {"0", 0},       {"99999999999", std::nullopt},
      {"$7fffffff", 0x7fffffff}};
  for (const auto& [text, value] : parsed)
    EXPECT_EQ(TFormConfig::ParseHeapText(text), value) << text;
}

TEST_F(ConfigDialog, LibraryChangesReloadTheIndexAndReorderingDoesNot) {
  auto f = makeForm();
  // A folder where a library file should be: a reload says it cannot read it.
  const std::string lib = dir.file("lib.alnk");
  // Makes reloads countable: each one that reads the list with this folder in it leaves one entry
  // in Problems. The other library is never created, and the count of 1 below shows that a missing
  // file adds no entry.
  std::filesystem::create_directory(lib);
  const std::string other = dir.file("other.alnk");
  ccomp::AutoLinker& linker = f->Linker();
  // Emptied so that the count below can only come from the reload that Ok sets off.
  linker.Problems.clear();
  prompter.files = {Prompter::FileChoice{QString::fromStdString(lib), 1},
                    Prompter::FileChoice{QString::fromStdString(other), 1}};
  run(*f, [&](TFormConfig& d) {
    click(child<QPushButton>(d, "BtnAddAlnk"));
    click(child<QPushButton>(d, "BtnAddAlnk"));
    click(d.BtnOk);
  });
  EXPECT_EQ(linker.LibraryFiles.lines(), std::vector<std::string>({lib, other}));
  EXPECT_EQ(linker.Problems.count(), 1);
  EXPECT_EQ(f->Settings.AutoLinkFiles, std::vector<std::string>({lib, other}));

  // Reordering stores the order without a reload.
  linker.Problems.clear();
  run(*f, [&](TFormConfig& d) {
    // Row 1 is other.alnk, which moves above the folder. The linker's own list must follow the new
    // order too, even though the files are not read again.
    d.LbAlnk->setCurrentRow(1);
    click(child<QPushButton>(d, "BtnAlnkUp"));
    click(d.BtnOk);
  });
  EXPECT_EQ(linker.LibraryFiles.lines(), std::vector<std::string>({other, lib}));
  EXPECT_EQ(linker.Problems.count(), 0);
  EXPECT_EQ(makeForm()->Settings.AutoLinkFiles, std::vector<std::string>({other, lib}));

  // A cancelled "+" still reloads on Ok; Cancel of the dialog does not.
  prompter.files = {std::nullopt, std::nullopt};
  // Each of the two runs uses up one of the cancelled choices.
  run(*f, [&](TFormConfig& d) {
    click(child<QPushButton>(d, "BtnAddAlnk"));
    click(d.BtnCancel);
  });
  EXPECT_EQ(linker.Problems.count(), 0);
  run(*f, [&](TFormConfig& d) {
    click(child<QPushButton>(d, "BtnAddAlnk"));
    click(d.BtnOk);
  });
  EXPECT_EQ(linker.Problems.count(), 1);
  // "-" removes the selected one, and the index is rebuilt without it.
  run(*f, [&](TFormConfig& d) {
    // After the reordering, row 1 is the unreadable folder.
    d.LbAlnk->setCurrentRow(1);
    click(child<QPushButton>(d, "BtnDelAlnk"));
    click(d.BtnOk);
  });
  EXPECT_EQ(linker.LibraryFiles.lines(), std::vector<std::string>({other}));
  // The count was 1 before this run and the test did not clear it, so 0 shows that a reload took
  // place, which drops old problems and no longer meets the folder.
  EXPECT_EQ(linker.Problems.count(), 0);
}

}  // namespace
}  // namespace ide
