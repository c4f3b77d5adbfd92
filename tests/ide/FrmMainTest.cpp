// The main window driven for real under the offscreen platform.
#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/IniFile.h"
#include "base/TempDir.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/Z80Syntax.h"
#include "tests/base/BuildPaths.h"

namespace ide {
namespace {

using test::ScriptedPrompter;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureQtApp(); }

  std::unique_ptr<TFormMain> makeForm() {
    auto form = std::make_unique<TFormMain>(ini());
    form->SetPrompter(&prompter);
    form->FormActivate();
    return form;
  }
  std::string ini() const { return dir.file("q.ini"); }
  std::string write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(base::files::writeFile(dir.file(name), bytes));
    return dir.file(name);
  }
  static std::string text(const TFormMain& f, int slot) {
    return f.EditorPanels[slot].CodeEditor->text().toStdString();
  }
  // A stand-in emulator that writes its arguments, one a line, into the
  // returned file once it has them all.
  std::string fakeEmulator(const std::string& name) {
    const auto log = dir.file(name + ".args");
    const auto script =
        write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log +
                        ".part\"\nmv \"" + log + ".part\" \"" + log + "\"\n");
    EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
    return log;
  }
  // The processes whose command line runs the program at path (a script's
  // shell names it after the interpreter).
  // The processes started from the program at path. A shell script's own
  // child shows the script's command line from its fork until its exec (a
  // moment a busy machine makes long): such a copy is not counted.
  static std::vector<pid_t> processesRunning(const std::string& path) {
    std::map<pid_t, pid_t> parentOf;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
      if (!cmdline.starts_with(path + '\0') &&
          cmdline.find('\0' + path + '\0') == std::string::npos)
        continue;
      // "pid (name) state ppid ...": the parent follows the name's ")".
      std::ifstream statFile(entry.path() / "stat");
      const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 1));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      parentOf[std::stoi(name)] = parent;
    }
    std::vector<pid_t> pids;
    for (const auto& [pid, parent] : parentOf)
      if (!parentOf.contains(parent)) pids.push_back(pid);
    return pids;
  }
  static std::optional<std::string> waitForFile(const std::string& path) {
    std::optional<std::string> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(got = base::files::readText(path)) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return got;
  }
  // A sparse file of 40 GB: nothing a source could be.
  std::string hugeFile(const std::string& name) {
    const auto path = write(name, "");
    EXPECT_EQ(::truncate(path.c_str(), off_t{40} << 30), 0);
    return path;
  }
  static Prompter::FileChoice choice(const std::string& path, int entry = 1) {
    return {QString::fromStdString(path), entry};
  }

  tvc::test::TempDir dir;
  ScriptedPrompter prompter;
};

TEST_F(MainWindow, SlotsAreFoundThroughTheTag) {
  auto f = makeForm();
  const auto a = write("a.zq80asm", "nop\r\n");
  const auto b = write("b.c", "main(){}");
  const auto c = write("c.tvcasm", "ret");
  const auto d = write("d.zq80inc", "; inc");
  f->OpenSourceFile(a);
  f->OpenSourceFile(b);
  f->OpenSourceFile(c);
  f->CloseTab(0);
  f->OpenSourceFile(d);
  // d took the lowest free slot but stands last in the strip.
  ASSERT_EQ(f->PageControl1->count(), 3);
  EXPECT_EQ(TFormMain::SlotOf(f->PageControl1->widget(2)), 0);
  EXPECT_EQ(f->TabFileName(0), "d.zq80inc");
  EXPECT_EQ(f->EditorPanels[0].FileKind, fkC);
  EXPECT_EQ(f->EditorPanels[1].FileKind, fkC);
  EXPECT_EQ(f->EditorPanels[2].FileKind, fkAsm);
  EXPECT_EQ(f->EditorPanels[0].Folder, dir.path());
  EXPECT_EQ(f->PageControl1->tabText(2).toStdString(), "d.zq80inc       ");
  EXPECT_EQ(f->CurrentEditor, f->EditorPanels[0].CodeEditor);
  EXPECT_EQ(f->FindTabByCaption("b.c"), 0);
  EXPECT_EQ(f->FindTabByCaption("B.c"), -1);

  // Sixteen tabs at most; a closed one makes room again.
  for (int i = 3; i < TFormMain::kSlotCount; ++i)
    ASSERT_TRUE(f->AddCodeTab("n.zq80asm", "/x", fkAsm));
  EXPECT_FALSE(f->AddCodeTab("17.zq80asm", "/x", fkAsm));
  EXPECT_EQ(f->PageControl1->count(), 16);
  // The user is told why no tab opened.
  EXPECT_EQ(prompter.errors.size(), 1);
  prompter.errors.clear();
  f->CloseTab(5);
  EXPECT_TRUE(f->AddCodeTab("17.zq80asm", "/x", fkAsm));
  EXPECT_EQ(f->ActiveSlot(), 5);

  while (f->PageControl1->count() > 0) f->CloseTab(f->ActiveSlot());
  EXPECT_EQ(f->CurrentEditor, nullptr);
  f->BuildActiveTab(0);  // nothing to do, nothing asked
  f->WaitForBuilds();
  EXPECT_FALSE(f->SaveAsmExecute());
}

TEST_F(MainWindow, ChangesMarkTheEditorsOwnSlot) {
  auto f = makeForm();
  f->OpenSourceFile(write("a.zq80asm", "nop"));
  f->OpenSourceFile(write("b.zq80asm", "nop"));
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  EXPECT_FALSE(f->EditorPanels[1].Modified);
  // The first tab changes while the second is active.
  f->EditorPanels[0].CodeEditor->insertAt("x", 0, 0);
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  EXPECT_FALSE(f->EditorPanels[1].Modified);
}

TEST_F(MainWindow, CloseQuestionsYesNoCancel) {
  const auto a = write("a.zq80asm", "one");
  const auto b = write("b.zq80asm", "two");
  {
    auto f = makeForm();
    f->OpenSourceFile(a);
    f->OpenSourceFile(b);
    f->EditorPanels[0].CodeEditor->setText("ONE");
    f->EditorPanels[1].CodeEditor->setText("TWO");
    prompter.answers = {Prompter::No, Prompter::Cancel};
    EXPECT_FALSE(f->FormClose());
    EXPECT_EQ(prompter.questions, QStringList({"a.zq80asm nincs mentve! Elmentsem?",
                                               "b.zq80asm nincs mentve! Elmentsem?"}));
    EXPECT_EQ(base::files::readText(a), "one");
    EXPECT_EQ(base::files::readText(b), "two");
    EXPECT_FALSE(base::IniFile(ini()).sectionExists("SheetFiles"));

    prompter.answers = {Prompter::Yes, Prompter::No};
    EXPECT_TRUE(f->FormClose());
    EXPECT_EQ(base::files::readText(a), "ONE");
    EXPECT_EQ(base::files::readText(b), "two");
    EXPECT_FALSE(f->EditorPanels[0].Modified);
    const base::IniFile written(ini());
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile1", ""), a + ",0");
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile2", ""), b + ",0");
  }
  // The real close event follows the same answers.
  auto f = makeForm();
  f->show();
  f->OpenSourceFile(a);
  f->EditorPanels[0].CodeEditor->setText("changed");
  prompter.answers = {Prompter::Cancel};
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  prompter.answers = {Prompter::No};
  EXPECT_TRUE(f->close());
}

TEST_F(MainWindow, OpenAndSaveKeepTheText) {
  auto f = makeForm();
  const auto ansi = write("ansi.zq80asm", "; k\xE9sz\r\nld a,b");
  const auto utf = write("utf.c", "\xEF\xBB\xBF// árvíztűrő\r\nmain()\r\n");
  f->OpenSourceFile(ansi);
  f->OpenSourceFile(utf);
  f->OpenSourceFile(dir.file("missing.c"));
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(text(*f, 0), "; kész\r\nld a,b");
  EXPECT_EQ(text(*f, 1), "// árvíztűrő\r\nmain()\r\n");
  EXPECT_TRUE(f->SaveAsmExecute());  // the active tab: utf.c
  EXPECT_EQ(base::files::readText(utf), "// árvíztűrő\r\nmain()\r\n");
  f->ActivateEditorTab(f->EditorPanels[0].CodeEditor);
  EXPECT_TRUE(f->SaveAsmExecute());
  EXPECT_EQ(base::files::readText(ansi), "; kész\r\nld a,b");  // now UTF-8
  EXPECT_EQ(f->Settings.RecentFiles.front(), ansi);

  // Save as: another name is asked about, and the tab becomes that file.
  const auto copy = dir.file("copy");
  prompter.files = {choice(copy)};
  prompter.answers = {Prompter::Yes};
  EXPECT_TRUE(f->SaveAsmAsExecute());
  EXPECT_EQ(base::files::readText(copy + ".zq80asm"), "; kész\r\nld a,b");
  EXPECT_EQ(f->TabPath(0), copy + ".zq80asm");
  EXPECT_EQ(prompter.dialogs.back().filter, f->AsmSaveFilter);
}

TEST_F(MainWindow, Utf8InAnyScriptSurvivesOpenAndSave) {
  // Lead bytes E1h, E9h, EDh and F3h are also CP1250's á, é, í and ó.
  const std::string bytes =
      "; 한국어 주석 – Tiếng Việt – 非常\r\n\t\tnop\t\t; \xF3\xA0\x80\x81\r\n\t\tdb\t\"árvíz\"\r\n";
  const auto asmPath = write("korean.zq80asm", bytes);
  const auto cPath = write("korean.c", bytes);
  auto f = makeForm();
  f->OpenSourceFile(asmPath);
  f->OpenSourceFile(cPath);
  EXPECT_EQ(text(*f, 0), bytes);
  EXPECT_EQ(text(*f, 1), bytes);
  for (int slot : {0, 1}) {
    f->ActivateEditorTab(f->EditorPanels[slot].CodeEditor);
    EXPECT_TRUE(f->SaveAsmExecute());
  }
  EXPECT_EQ(base::files::readText(asmPath), bytes);
  EXPECT_EQ(base::files::readText(cPath), bytes);
  // And again, from what was saved.
  f->CloseTab(0);
  f->OpenSourceFile(asmPath);
  EXPECT_TRUE(f->SaveAsmExecute());
  EXPECT_EQ(base::files::readText(asmPath), bytes);
  EXPECT_TRUE(prompter.errors.isEmpty());
}

TEST_F(MainWindow, FilesThatCannotBeOpenedAreReportedUnlessMissing) {
  auto f = makeForm();
  const auto huge = hugeFile("huge.zq80asm");
  f->OpenSourceFile(huge);
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].startsWith(QString::fromStdString(huge + ": a file túl nagy")));
  f->OpenSourceFile(dir.file("missing.zq80asm"));  // gone: nothing opens, nothing is said
  EXPECT_EQ(prompter.errors.size(), 1);
  EXPECT_EQ(f->PageControl1->count(), 0);
  EXPECT_TRUE(f->Settings.RecentFiles.empty());
}

// Stands in for the desktop's opener of local files.
class FileOpener : public QObject {
  Q_OBJECT
 public:
  FileOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~FileOpener() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

QAction* findAction(QWidget* menu, const QString& name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

TEST_F(MainWindow, HelpOpensTheHelpFileBesideTheProgramOrSaysThereIsNone) {
  EXPECT_EQ(TFormMain::HelpFileBeside(dir.path()), "");
  const auto chm = write("Quorvant.chm", "ITSF");
  EXPECT_EQ(TFormMain::HelpFileBeside(dir.path() + "/./"), chm);

  auto f = makeForm();
  // The "Súgó" command of the "Súgó" menu, before the about box.
  QMenu* helpMenu = nullptr;
  for (QAction* a : f->menuBar()->actions())
    if (a->menu() && a->menu()->objectName() == "MnuHelpMenu") helpMenu = a->menu();
  ASSERT_NE(helpMenu, nullptr);
  EXPECT_EQ(helpMenu->title().remove('&'), "Súgó");
  QAction* help = findAction(helpMenu, "MnuHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->text().remove('&'), "Súgó");
  EXPECT_EQ(helpMenu->actions().indexOf(help) + 1,
            helpMenu->actions().indexOf(findAction(helpMenu, "MnuAbout")));

  FileOpener opener;
  f->HelpFile.clear();  // none beside the test program
  help->trigger();
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].contains("Quorvant.chm"));
  EXPECT_TRUE(opener.opened.isEmpty());

  f->HelpFile = chm;
  help->trigger();
  help->trigger();
  EXPECT_EQ(opener.opened, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(chm)),
                                        QUrl::fromLocalFile(QString::fromStdString(chm))}));
  EXPECT_EQ(prompter.errors.size(), 1);
}

TEST_F(MainWindow, EveryMenuAndItemHasItsOwnAltLetter) {
  auto f = makeForm();
  f->OpenSourceFile(write("a.zq80asm", "nop"));  // a recent entry in the File menu
  auto letterOf = [](const QString& text) {
    const QString plain = QString(text).replace("&&", "");
    EXPECT_EQ(plain.count('&'), 1) << text.toStdString();
    const qsizetype at = plain.indexOf('&');
    return at >= 0 && at + 1 < plain.size() ? plain[at + 1].toUpper() : QChar();
  };
  auto checkSiblings = [&](const QList<QAction*>& actions) {
    QSet<QChar> seen;
    for (const QAction* a : actions) {
      if (a->isSeparator() || !a->isVisible() || a->objectName().startsWith("Recent")) continue;
      SCOPED_TRACE(a->text().toStdString());
      const QChar letter = letterOf(a->text());
      EXPECT_TRUE((letter >= 'A' && letter <= 'Z') || (letter >= '0' && letter <= '9'));
      EXPECT_FALSE(seen.contains(letter));
      seen.insert(letter);
    }
  };
  checkSiblings(f->menuBar()->actions());
  for (const QAction* top : f->menuBar()->actions()) checkSiblings(top->menu()->actions());
  // The captions themselves stay as they are; recent paths get no letter.
  EXPECT_EQ(f->MnuExit->text().remove('&'), "Kilépés");
  EXPECT_EQ(f->MnuFile->title(), "&File");
  EXPECT_EQ(findAction(f->MnuFile, "RecentFile0")->text().toStdString(), dir.file("a.zq80asm"));

  // Used from the keyboard: Alt and the letter open the menu, the item's
  // letter runs it.
  f->show();
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.get(), test::kPatienceMs));
  QTest::keyClick(f.get(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(QApplication::activePopupWidget(), f->MnuFile);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  f->HelpFile.clear();
  QTest::keyClick(f.get(), Qt::Key_S, Qt::AltModifier);  // "&Súgó"
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_S);  // its "&Súgó" item
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].contains("Quorvant.chm"));
}

TEST_F(MainWindow, NewFilesFromTemplates) {
  auto f = makeForm();
  // A new C file asks its wizard first: answered with Ok, nothing ticked.
  f->ShowModal = [](QDialog& d) { return d.accept(), d.result(); };
  struct Case {
    int kind;
    std::string chosen;
    int entry;
    std::string caption;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {fkAsm, "prog", 1, "prog.zq80asm", "\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme"},
      {fkAsmBasic, "bas.zq80asm", 1, "bas.zq80asm", "\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme"},
      {fkAsmInclude, "lib", 4, "lib.alnk", "\t\t; Az INCLUDE file nem tartalmazhat  END és INCBIN"},
      {fkC, "game", 1, "game.c", "main()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    prompter.files = {choice(dir.file(c.chosen), c.entry)};
    f->NewSourceFile(c.kind);
    const int slot = f->ActiveSlot();
    EXPECT_EQ(f->TabFileName(slot), c.caption);
    EXPECT_EQ(f->EditorPanels[slot].FileKind, c.kind);
    EXPECT_EQ(text(*f, slot).substr(0, c.firstLine.size()), c.firstLine);
    EXPECT_TRUE(f->EditorPanels[slot].Modified);  // exists only in its tab
    EXPECT_FALSE(base::files::exists(dir.file(c.caption)));
  }
  // Cancelled: nothing made.
  prompter.files = {std::nullopt};
  f->NewSourceFile(fkAsm);
  EXPECT_EQ(f->PageControl1->count(), 4);
}

TEST_F(MainWindow, SessionComesBackInTabOrder) {
  const auto a = write("a.zq80asm", "a");
  const auto b = write("b.zq80asm", "b");
  const auto c = write("c.c", "c");
  const auto d = write("d.c", "d");
  {
    auto f = makeForm();
    f->Settings.LoadSheets = true;
    ASSERT_TRUE(f->SaveSettings());
    f->OpenSourceFile(a);
    f->OpenSourceFile(b);
    f->OpenSourceFile(c);
    f->CloseTab(0);
    f->OpenSourceFile(d);  // slot 0, last tab
    f->ActivateEditorTab(f->EditorPanels[0].CodeEditor);
    ASSERT_TRUE(f->FormClose());
  }
  // A file gone since still leaves the right tab active.
  std::remove(b.c_str());
  auto f = makeForm();
  ASSERT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->TabFileName(TFormMain::SlotOf(f->PageControl1->widget(0))), "c.c");
  EXPECT_EQ(f->TabFileName(TFormMain::SlotOf(f->PageControl1->widget(1))), "d.c");
  EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "d.c");
  EXPECT_EQ(f->CurrentEditor, f->EditorPanels[f->ActiveSlot()].CodeEditor);
}

TEST_F(MainWindow, SessionSkipsWhatCannotBeOpenedAndReopensWorksheets) {
  const auto good = write("good.zq80asm", "nop");
  const auto other = write("other.c", "main(){}");
  const auto huge = hugeFile("huge.zq80asm");
  const auto sheet = dir.file("art.zq80work");
  gfx::Worksheet art;
  art.AddSprite("ball", 2, 2, 0, 0);
  ASSERT_TRUE(art.SaveWorksheet(sheet));
  ASSERT_TRUE(base::files::writeFile(ini(),
                                     "[AsmEdit]\nLoadSheets=1\n[SheetFiles]\n"
                                     "SheetFile1=" +
                                         huge +
                                         ",0\n"
                                         "SheetFile2=" +
                                         good +
                                         ",0\n"
                                         "SheetFile3=" +
                                         dir.file("gone.c") +
                                         ",0\n"
                                         "SheetFile4=" +
                                         sheet +
                                         ",1\n"
                                         "SheetFile5=" +
                                         dir.path() +
                                         ",0\n"
                                         "SheetFile6=" +
                                         other +
                                         ",0\n"
                                         "SheetActPage=5\n"));
  // Twice: what the first run writes back starts the second one alike.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    prompter.errors.clear();
    auto f = std::make_unique<TFormMain>(ini());
    f->SetPrompter(&prompter);
    f->show();  // the first activation restores the session
    EXPECT_FALSE(f->FirstActivation);
    ASSERT_EQ(f->PageControl1->count(), 3);
    EXPECT_EQ(f->TabPath(TFormMain::SlotOf(f->PageControl1->widget(0))), good);
    EXPECT_EQ(f->TabPath(TFormMain::SlotOf(f->PageControl1->widget(1))), sheet);
    EXPECT_EQ(f->TabPath(TFormMain::SlotOf(f->PageControl1->widget(2))), other);
    ASSERT_NE(f->WorksheetSlot(), -1);
    EXPECT_EQ(f->EditorPanels[f->WorksheetSlot()].GraphicsFrame->Sheet.Sprites, art.Sprites);
    EXPECT_EQ(f->TabPath(f->ActiveSlot()), other);
    if (run == 0) {
      // One message names every file left out and why.
      ASSERT_EQ(prompter.errors.size(), 1);
      const QString report = prompter.errors[0];
      EXPECT_TRUE(report.contains(QString::fromStdString(huge + ": a file túl nagy")));
      EXPECT_TRUE(
          report.contains(QString::fromStdString(dir.file("gone.c") + ": a file nem létezik")));
      EXPECT_TRUE(report.contains(QString::fromStdString(dir.path() + ": nem közönséges file")));
      EXPECT_FALSE(report.contains(QString::fromStdString(sheet)));
    } else {
      EXPECT_TRUE(prompter.errors.isEmpty());
    }
    ASSERT_TRUE(f->close());
    // The tabs are written back in their order; what could not be opened is not.
    const base::IniFile written(ini());
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile1", ""), good + ",0");
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile2", ""), sheet + ",1");
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile3", ""), other + ",0");
    EXPECT_EQ(written.readString("SheetFiles", "SheetFile4", ""), "");
    EXPECT_EQ(written.readString("SheetFiles", "SheetActPage", ""), "2");
  }
}

TEST_F(MainWindow, BadSettingsAreReportedOnceAndStartUpCompletes) {
  ASSERT_TRUE(base::files::writeFile(ini(),
                                     "[AsmEdit]\nFontSize=x\nLoadSheets=1\n"
                                     "[CCompiler]\nHeapSize=y\nCompilerType=7\n"));
  auto f = makeForm();
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].contains("'x' is not a valid integer value"));
  EXPECT_TRUE(prompter.errors[0].contains("'y' is not a valid integer value"));
  EXPECT_EQ(f->Settings.FontSize, 8);
  EXPECT_EQ(f->Settings.HeapSize, 1536);
  EXPECT_TRUE(f->Settings.LoadSheets);
  EXPECT_FALSE(f->FirstActivation);
  EXPECT_TRUE(f->windowTitle().endsWith("    -  Fast C"));
}

TEST_F(MainWindow, EditorsTakeTheColoursOfTheSettings) {
  ASSERT_TRUE(base::files::writeFile(ini(),
                                     "[Colors]\nEditorFont=102030\nMnemonic=A0B0C0\n"
                                     "CpuClock=0A0B0C\n[ColorsC]\nIdentifier=405060\n"));
  auto f = makeForm();
  f->OpenSourceFile(write("a.zq80asm", "nop"));
  f->OpenSourceFile(write("b.c", "main(){}"));
  const QsciLexer* asmLexer = f->EditorPanels[0].CodeEditor->lexer();
  EXPECT_EQ(asmLexer->color(tkKey), QColor(0xA0B0C0));
  EXPECT_EQ(asmLexer->color(tkSquareBracket), QColor(0x0A0B0C));
  EXPECT_EQ(asmLexer->color(tkIdentifier), QColor(0x102030));
  EXPECT_EQ(asmLexer->color(tkRegister), QColor(WorkbenchSettings().AsmColors[acRegister]));
  EXPECT_EQ(f->EditorPanels[1].CodeEditor->lexer()->color(QsciLexerCPP::Identifier),
            QColor(0x405060));
}

TEST_F(MainWindow, RecentMenuKeepsAmpersands) {
  auto f = makeForm();
  const auto path = write("a & b.zq80asm", "nop");
  f->OpenSourceFile(path);
  f->CloseTab(f->ActiveSlot());
  QAction* item = nullptr;
  for (QAction* a : f->MnuFile->actions())
    if (a->objectName() == "RecentFile0") item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), dir.path() + "/a && b.zq80asm");
  item->trigger();  // the click rebuilds the menu it came from
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(f->TabPath(f->ActiveSlot()), path);
  // Entries stand right above the exit item, with a separator.
  const auto actions = f->MnuFile->actions();
  item = nullptr;
  for (QAction* a : actions)
    if (a->objectName() == "RecentFile0") item = a;
  const auto exitAt = actions.indexOf(f->MnuExit);
  EXPECT_EQ(actions[exitAt - 1]->objectName(), "RecentSep");
  EXPECT_EQ(actions[exitAt - 2], item);
}

TEST_F(MainWindow, GeneratedTabIsNamedBeforeSaving) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab(TFormMain::kGeneratedTab, "", fkGenerated));
  f->CurrentEditor->setText("nop");
  prompter.files = {std::nullopt};
  EXPECT_FALSE(f->SaveAsmExecute());  // asked for a name, cancelled: nothing written
  ASSERT_EQ(prompter.dialogs.size(), 1u);
  EXPECT_EQ(prompter.dialogs[0].name.toStdString(), TFormMain::kGeneratedTab);
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  const auto target = dir.file(TFormMain::kGeneratedTab);
  prompter.files = {choice(target)};
  EXPECT_TRUE(f->SaveAsmExecute());
  EXPECT_EQ(base::files::readText(target), "nop");
  EXPECT_FALSE(f->EditorPanels[0].Modified);
}

TEST_F(MainWindow, OutputLineMovesTheCaret) {
  auto f = makeForm();
  const auto mod = write("mod.zq80asm", "l1\r\nl2\r\nl3\r\nl4");
  f->OpenSourceFile(write("main.zq80asm", "x"));
  f->MemoOutput->addLine("Hibakód: 5 [Sor: 3] [Modul: " + mod + "]", 0xFF0000);
  f->MemoOutput->moveCursor(QTextCursor::Start);
  f->MemoOutputDblClick();
  ASSERT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->TabPath(f->ActiveSlot()), mod);
  int line = -1, col = -1;
  f->CurrentEditor->getCursorPosition(&line, &col);
  EXPECT_EQ(line, 2);
  // Again: the module's tab is activated, not opened twice.
  f->ActivateEditorTab(f->EditorPanels[0].CodeEditor);
  f->MemoOutputDblClick();
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->TabPath(f->ActiveSlot()), mod);

  f->MemoOutput->clear();
  f->MemoOutput->addLine("[Sor: abc]", 0xFF0000);
  f->MemoOutput->moveCursor(QTextCursor::Start);
  f->MemoOutputDblClick();
  EXPECT_EQ(prompter.errors.size(), 1);
}

TEST_F(MainWindow, EmulatorGetsExactlyItsArguments) {
  auto f = makeForm();
  const auto log = fakeEmulator("fake emu.sh");
  f->Settings.Emulator = dir.file("fake emu.sh");
  const std::string cas = dir.path() + "/my games/a&b;c.cas";
  ASSERT_TRUE(f->StartEmulator(cas));
  EXPECT_EQ(waitForFile(log), cas + "\n");

  std::remove(log.c_str());
  f->Settings.EmulatorParams = "/w2 %cas%";
  ASSERT_TRUE(f->StartEmulator(cas));
  EXPECT_EQ(waitForFile(log), "/w2\n" + cas + "\n");

  f->Settings.Emulator = dir.file("no such emulator");
  EXPECT_FALSE(f->StartEmulator(cas));
}

TEST_F(MainWindow, CBuildFillsOnlyTheGeneratedTab) {
  auto f = makeForm();
  f->OpenSourceFile(write("other.zq80asm", "nop"));
  f->OpenSourceFile(write("game.c", "int x;\r\nmain()\r\n{\r\n  x = 1;\r\n}\r\n"));
  const int cSlot = f->ActiveSlot();
  f->BuildActiveTab(0);
  f->WaitForBuilds();
  const int page = f->FindTabByCaption(TFormMain::kGeneratedTab);
  ASSERT_EQ(page, 2);  // made at the end of the strip
  const int dummy = TFormMain::SlotOf(f->PageControl1->widget(page));
  EXPECT_EQ(f->EditorPanels[dummy].FileKind, fkGenerated);
  EXPECT_EQ(f->EditorPanels[dummy].Folder, "");
  EXPECT_NE(text(*f, dummy).find("qmain"), std::string::npos);
  // The C tab stays active and unchanged; no tab is marked, the generated one
  // neither: it holds what the compiler made, which no one has edited.
  EXPECT_EQ(f->ActiveSlot(), cSlot);
  EXPECT_EQ(f->CurrentEditor, f->EditorPanels[cSlot].CodeEditor);
  EXPECT_FALSE(f->EditorPanels[cSlot].Modified);
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  EXPECT_FALSE(f->EditorPanels[dummy].Modified);
  EXPECT_TRUE(f->MemoOutput->Lines().contains("Hibák száma: 0"));

  // A second build replaces the text in the same tab; errors skip the assembler.
  f->EditorPanels[cSlot].CodeEditor->setText("main() { undefined_name = ; }");
  f->EditorPanels[cSlot].Modified = false;
  f->BuildActiveTab(0);
  f->WaitForBuilds();
  EXPECT_EQ(f->PageControl1->count(), 3);
  EXPECT_EQ(f->FindTabByCaption(TFormMain::kGeneratedTab), 2);
  EXPECT_EQ(f->ActiveSlot(), cSlot);
  EXPECT_FALSE(f->MemoOutput->Lines().contains("Hibák száma: 0"));
  EXPECT_EQ(f->MemoOutput->Lines().filter("CAS kiírása").size(), 0);
}

TEST_F(MainWindow, FastCBuildsTheCTabTwice) {
  write("q.ini", "[CCompiler]\r\nCompilerType=1\r\n");
  auto f = makeForm();
  f->OpenSourceFile(
      write("game.c", "int x;\r\nint sq(int n) { return n * n; }\r\nmain() { x = sq(3); }\r\n"));
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    f->MemoOutput->clear();
    f->BuildActiveTab(0);
    f->WaitForBuilds();
    const int page = f->FindTabByCaption(TFormMain::kGeneratedTab);
    ASSERT_GE(page, 0);
    const std::string generated = text(*f, TFormMain::SlotOf(f->PageControl1->widget(page)));
    EXPECT_NE(generated.find("#define FAST_C"), std::string::npos);
    EXPECT_NE(generated.find("qsq_data_area:"), std::string::npos);
    EXPECT_TRUE(f->MemoOutput->Lines().contains("Hibák száma: 0"))
        << f->MemoOutput->toPlainText().toStdString();
    EXPECT_TRUE(f->MemoOutput->Lines().contains("Indul az asm fordítás.."));
  }
}

TEST_F(MainWindow, F7OnACTabRebuildsTheAutoLinkTable) {
  const auto library = [this](const char* value) {
    return write("user.alnk", std::string(";alnk: qtwice\r\nqtwice:\tLD\tHL,") + value +
                                  "\r\n\tRET\r\n;#end\r\n");
  };
  write("q.ini",
        "[CCompiler]\r\nCompilerType=0\r\n[AutoLink]\r\nItem0=" + library("1111") + "\r\n");
  auto f = makeForm();
  f->show();
  QApplication::setActiveWindow(f.get());
  f->OpenSourceFile(write("other.zq80asm", "nop"));
  QTest::keyClick(f->CurrentEditor, Qt::Key_F7);  // not a C tab: nothing
  EXPECT_TRUE(prompter.warnings.isEmpty());
  f->OpenSourceFile(write("game.c", "int x;\r\nmain() { x = twice(); }\r\n"));
  const int cSlot = f->ActiveSlot();
  auto generated = [&] {
    f->BuildActiveTab(2);
    f->WaitForBuilds();
    const int page = f->FindTabByCaption(TFormMain::kGeneratedTab);
    return page < 0 ? std::string() : text(*f, TFormMain::SlotOf(f->PageControl1->widget(page)));
  };
  EXPECT_NE(generated().find("HL,1111"), std::string::npos);
  library("2222");
  EXPECT_NE(generated().find("HL,1111"), std::string::npos);  // the table is built once
  ASSERT_EQ(f->ActiveSlot(), cSlot);
  QTest::keyClick(f->CurrentEditor, Qt::Key_F7, Qt::ControlModifier);
  EXPECT_EQ(prompter.warnings, QStringList{"Az auto-link tábla újra építve!!"});
  EXPECT_NE(generated().find("HL,2222"), std::string::npos);
  EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
}

TEST_F(MainWindow, CBuildWithoutAFreeSlotTouchesNoTab) {
  auto f = makeForm();
  f->OpenSourceFile(write("game.c", "main() { }"));
  for (int i = 1; i < TFormMain::kSlotCount; ++i)
    ASSERT_TRUE(f->AddCodeTab("n.zq80asm", "/x", fkAsm));
  for (int i = 1; i < TFormMain::kSlotCount; ++i) f->EditorPanels[i].Modified = false;
  f->ActivateEditorTab(f->EditorPanels[0].CodeEditor);
  f->BuildActiveTab(0);
  f->WaitForBuilds();
  EXPECT_EQ(f->FindTabByCaption(TFormMain::kGeneratedTab), -1);
  EXPECT_EQ(f->ActiveSlot(), 0);
  for (int i = 0; i < TFormMain::kSlotCount; ++i) {
    EXPECT_FALSE(f->EditorPanels[i].Modified) << i;
    if (i > 0) {
      EXPECT_EQ(text(*f, i), "");
    }
  }
  EXPECT_TRUE(f->MemoOutput->Lines().last().startsWith("Hibák száma: "));
}

constexpr const char* kProgram =
    "\t\torg\t6639\r\n"
    "start\tld\ta,5\r\n"
    "\t\tld\t(ix+2),a\r\n"
    "\t\tjr\tstart\r\n"
    "\t\tdb\t'hi',0\r\n";

TEST_F(MainWindow, AssemblyTabBuildsTheSameCasAsTheCommandLine) {
  auto f = makeForm();
  const auto casDir = dir.path() + "/cas out";
  ASSERT_EQ(::mkdir(casDir.c_str(), 0755), 0);
  f->Settings.DefPathCas = casDir;  // no trailing separator: one is added
  const auto src = write("prog.v1.zq80asm", kProgram);
  f->OpenSourceFile(src);
  f->BuildActiveTab(0);
  f->WaitForBuilds();
  const auto cas = base::files::readFile(casDir + "/prog.v1.cas");
  ASSERT_TRUE(cas.has_value()) << f->MemoOutput->toPlainText().toStdString();
  const std::string asmbuild = "'" + tvc::test::binPath("asmbuild") + "' -o '" +
                               dir.file("ref.cas") + "' '" + src + "' >/dev/null";
  ASSERT_EQ(std::system(asmbuild.c_str()), 0);
  EXPECT_EQ(cas, base::files::readFile(dir.file("ref.cas")));
  const auto lines = f->MemoOutput->Lines();
  EXPECT_TRUE(lines.contains(QString::fromStdString("CAS kiírása: " + casDir + "/prog.v1.cas")));
  EXPECT_TRUE(lines.contains(QString("Legenerált CAS mérete: %1").arg(cas->size())));

  // Checking only (F12) writes nothing.
  std::remove((casDir + "/prog.v1.cas").c_str());
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  EXPECT_FALSE(base::files::exists(casDir + "/prog.v1.cas"));
}

TEST_F(MainWindow, CTabBuildsTheSameCasAsCcbuild) {
  auto f = makeForm();
  const auto casDir = dir.path() + "/out";
  ASSERT_EQ(::mkdir(casDir.c_str(), 0755), 0);
  f->Settings.DefPathCas = casDir;
  // Globals of 1522 bytes: whether they go into the GLOBAL HEAP depends on its size.
  const auto src = write("game.c",
                         "char buf[1000];\r\nint tbl[260];\r\nint n;\r\n"
                         "main() { tbl[259] = 7; n = tbl[259] + buf[5]; }\r\n");
  const std::string ccbuild = "'" + tvc::test::binPath("ccbuild") + "' '" + src + "' >/dev/null";
  ASSERT_EQ(std::system(ccbuild.c_str()), 0);
  const auto reference = base::files::readFile(dir.file("game.cas"));
  ASSERT_TRUE(reference.has_value());
  f->OpenSourceFile(src);
  f->BuildActiveTab(0);
  f->WaitForBuilds();
  EXPECT_EQ(base::files::readFile(casDir + "/game.cas"), reference)
      << f->MemoOutput->toPlainText().toStdString();
}

TEST_F(MainWindow, BuildingAgainAndAgainWritesTheSameCas) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  // Labels, a macro, a local label and an include: all the state a run leaves.
  write("defs.zq80inc", "#macro twice(v)\r\n db v,v\r\n#endm\r\nCOUNT equ 3\r\n");
  f->OpenSourceFile(write("game.zq80asm", std::string(kProgram) +
                                              "\t\tinclude\t\"defs.zq80inc\"\r\n"
                                              "@wait\tdjnz\t@wait\r\n\t\tfree\r\n"
                                              "\t\ttwice(COUNT)\r\n"));
  f->OpenSourceFile(write("calc.c",
                          "int total;\r\nint add(int a, int b) { return a + b; }\r\n"
                          "main() { total = abs(add(40, 2) * 3 / (0 - 2)); }\r\n"));
  for (const char* name : {"game", "calc"}) {
    f->ActivateEditorTab(f->EditorPanels[std::string(name) == "game" ? 0 : 1].CodeEditor);
    const std::string cas = dir.file(std::string(name) + ".cas");
    std::optional<base::files::Bytes> first;
    for (int build = 0; build < 3; ++build) {
      std::remove(cas.c_str());
      f->BuildActiveTab(0);
      f->WaitForBuilds();
      const auto pane = f->MemoOutput->toPlainText().toStdString();
      EXPECT_NE(pane.find("Sikeres fordítás!"), std::string::npos) << name << build << pane;
      const auto bytes = base::files::readFile(cas);
      ASSERT_TRUE(bytes) << name << " build " << build << "\n" << pane;
      if (!first)
        first = bytes;
      else
        EXPECT_EQ(bytes, first) << name << " build " << build;
    }
  }
}

TEST_F(MainWindow, ACasThatCannotBeWrittenFailsTheBuild) {
  auto f = makeForm();
  // An emulator that runs until it is ended: the start returns once it runs,
  // so a build that started it leaves it running.
  const std::string emulator = write("emu", "#!/bin/sh\nwhile :; do sleep 0.1; done\n");
  ASSERT_EQ(::chmod(emulator.c_str(), 0755), 0);
  f->Settings.Emulator = emulator;
  f->Settings.DefPathCas = dir.path() + "/no such folder";
  f->OpenSourceFile(write("p.zq80asm", kProgram));
  f->BuildActiveTab(1);
  f->WaitForBuilds();
  const auto lines = f->MemoOutput->Lines();
  EXPECT_FALSE(lines.contains("Sikeres fordítás!")) << f->MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(lines.contains("A program fordítása nem sikerült!"));
  EXPECT_EQ(lines
                .filter("A kimeneti fájl nem írható: " + QString::fromStdString(dir.path()) +
                        "/no such folder/p.cas")
                .size(),
            2);  // the error and the last error again
  EXPECT_EQ(lines.filter("CAS kiírása").size(), 0);
  EXPECT_FALSE(base::files::exists(dir.path() + "/no such folder"));
  EXPECT_TRUE(processesRunning(emulator).empty());  // no emulator for a failed build
  EXPECT_TRUE(prompter.errors.isEmpty());
  // Into a folder that exists the same build starts it, as the check above would see.
  f->Settings.DefPathCas = dir.path();
  f->BuildActiveTab(1);
  // On a loaded machine the started shell can take a moment to show under
  f->WaitForBuilds();
  // the script's name; an emulator left running would hold the test's output
  // open for ever.
  std::vector<pid_t> started;
  EXPECT_TRUE(test::pumpUntil([&] {
    started = processesRunning(emulator);
    return !started.empty();
  }));
  EXPECT_EQ(started.size(), 1u);
  for (const pid_t pid : started) ::kill(pid, SIGKILL);
}

TEST_F(MainWindow, AFileTooLargeIsRefusedWithAMessage) {
  auto f = makeForm();
  const std::string huge = write("huge.zq80asm", "");
  ASSERT_EQ(::truncate(huge.c_str(), 40LL << 30), 0);  // sparse: next to no disk
  f->OpenSourceFile(huge);
  EXPECT_EQ(f->PageControl1->count(), 0);
  ASSERT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(prompter.errors[0].startsWith(QString::fromStdString(huge + ": a file túl nagy")));
  EXPECT_TRUE(prompter.errors[0].contains("32 MB"));
}

TEST_F(MainWindow, FormatEndsWhenTheIncludesLoop) {
  // The format command collects the macro names of the includes: a file that
  // includes itself twice would double its work at every level.
  auto f = makeForm();
  write("loop.zq80inc",
        "#macro shout()\r\n nop\r\n#endm\r\n include \"loop.zq80inc\"\r\n"
        " include \"loop.zq80inc\"\r\n");
  f->OpenSourceFile(write("m.zq80asm", "\t\tinclude\t\"loop.zq80inc\"\r\nstart shout()\r\n"));
  const auto started = std::chrono::steady_clock::now();
  f->SrcFormatExecute();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_GE(f->Assembler->FindMacro("shout"), 0);
}

TEST_F(MainWindow, BuildAndRunStartsTheEmulatorWithTheCasPath) {
  auto f = makeForm();
  const auto log = fakeEmulator("emu");
  f->Settings.Emulator = dir.file("emu");
  const auto casDir = dir.path() + "/my games";
  ASSERT_EQ(::mkdir(casDir.c_str(), 0755), 0);
  f->Settings.DefPathCas = casDir + "/";
  f->OpenSourceFile(write("a b.zq80asm", kProgram));
  f->BuildActiveTab(1);
  f->WaitForBuilds();
  EXPECT_EQ(waitForFile(log), casDir + "/a b.cas\n");
}

TEST_F(MainWindow, ErrorsLandInTheOutputPaneAndLeadToTheirLine) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  f->OpenSourceFile(write("bad.zq80asm", "\t\tnop\r\n\t\tnop\r\n\t\tld\ta,(\r\n\t\tnop\r\n"));
  f->BuildActiveTab(1);  // errors: no CAS, no emulator
  f->WaitForBuilds();
  EXPECT_FALSE(base::files::exists(dir.file("bad.cas")));
  int errorBlock = -1;
  const auto lines = f->MemoOutput->Lines();
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].contains("[Sor: ")) errorBlock = i;
  ASSERT_GE(errorBlock, 0) << f->MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(lines[errorBlock].contains("[Sor: 3]"));
  f->MemoOutput->setTextCursor(
      QTextCursor(f->MemoOutput->document()->findBlockByNumber(errorBlock)));
  f->CurrentEditor->setCursorPosition(0, 0);
  f->MemoOutputDblClick();
  int line = -1, col = -1;
  f->CurrentEditor->getCursorPosition(&line, &col);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(f->PageControl1->count(), 1);  // the module is this very tab
}

TEST_F(MainWindow, EachErrorShowsOnceAndTheLastIsRepeatedAsTheSummary) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  f->OpenSourceFile(write("two.zq80asm", "\t\tnop\r\n\t\tld\tq,1\r\n\t\tjp\tnowhere\r\n"));
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    f->BuildActiveTab(0);
    f->WaitForBuilds();
    const QStringList lines = f->MemoOutput->Lines();
    const QStringList errors = lines.filter("Hiba!!");
    ASSERT_EQ(errors.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains("[Sor: 2]"));
    EXPECT_TRUE(errors[1].contains("[Sor: 3]"));
    // The pane ends with the last error once more, then the verdict.
    const qsizetype verdict = lines.indexOf("A program fordítása nem sikerült!");
    ASSERT_GT(verdict, 0);
    EXPECT_EQ("Hiba!!  " + lines[verdict - 1], errors[1]);
    EXPECT_EQ(lines.filter("[Sor: 2]").size(), 1);
  }
}

TEST_F(MainWindow, FormatIsOneUndoStepAndOpenKeepsTheFileAsItIs) {
  auto f = makeForm();
  f->OpenSourceFile(write("f.zq80asm", "start ld a,5\r\n    ld b,6\r\n"));
  const std::string opened = text(*f, 0);
  EXPECT_EQ(opened, "start ld a,5\r\n    ld b,6\r\n");
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  f->SrcFormatExecute();
  const std::string formatted = text(*f, 0);
  EXPECT_NE(formatted.substr(0, formatted.find("\r\n")), "start ld a,5");
  EXPECT_NE(formatted.substr(formatted.find("\r\n")), "\r\n    ld b,6\r\n");
  f->CurrentEditor->undo();
  EXPECT_EQ(text(*f, 0), opened);

  // The clock-cycle view annotates the code lines; the next build lays them out again.
  f->CpuClockViewExecute();
  EXPECT_EQ(text(*f, 0).substr(0, 1), "[");
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  EXPECT_EQ(text(*f, 0), formatted);
}

}  // namespace
}  // namespace ide

#include "FrmMainTest.moc"
