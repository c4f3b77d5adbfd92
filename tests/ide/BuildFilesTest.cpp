// The files the workbench writes, through the real window and real keys:
// Ctrl+Shift+B with each output named like each input kind of the source and
// like a file that is no regular file, through a build that fails and one that
// would succeed, leaves every file of the folder byte for byte as it was; and
// Ctrl+S on a source with two names (hard links) changes both.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "base/Files.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "tests/base/FolderSnapshot.h"

namespace ide {
namespace {

class BuildFiles : public test::FormFixture {
 protected:
  std::unique_ptr<TFormMain> makeShownForm() {
    auto form = makeForm();
    form->Settings.DefPathCas = dir.path();  // the CAS file lands beside the sources
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  void write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(base::files::writeFile(dir.file(name), bytes)) << name;
  }
  // The file chosen in the open dialog of "Asm file megnyitása" or "C file megnyitása".
  void open(TFormMain& f, const std::string& name, const char* action) {
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file(name)), 1});
    ASSERT_TRUE(f.findChild<QAction*>(action)) << action;
    f.findChild<QAction*>(action)->trigger();
  }
  static void key(TFormMain& f, Qt::Key k, Qt::KeyboardModifiers modifiers) {
    ASSERT_TRUE(test::takeKeyboard(&f));
    f.CurrentEditor->setFocus();
    QTest::keyClick(f.CurrentEditor, k, modifiers);
    f.WaitForBuilds();
  }
  static void settle(TFormMain& f) {
    EXPECT_TRUE(test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }));
  }
};

struct Case {
  const char* name;
  const char* source;  // the file the tab opens
  const char* text;
  const char* setup;  // a shell command run in the folder first, or ""
};

// "BAD" in a text becomes an #ifdef never closed above the rest, which stops
// the build before the incbin line is read.
const Case kCases[] = {
    {"CAS is a hard link of the source", "p.zq80asm", " org 6639\n ret\n", "ln p.zq80asm p.cas"},
    {"CAS over an include", "p.zq80asm", " org 6639\n include \"p.cas\"\n", ""},
    {"CAS over an incbin", "p.zq80asm", " org 6639\n incbin \"p.cas\"\n", ""},
    {"binary over an incbin", "sprites.zq80asm", " genbin\n org 6639\n incbin \"sprites.bin\"\n",
     ""},
    {"binary over an incbin in a false branch", "sprites.zq80asm",
     " genbin\n org 6639\n ret\n#ifdef NEVER\n incbin \"sprites.bin\"\n#endif\n", ""},
    {"binary over a macro's incbin in a false branch", "sprites.zq80asm",
     " genbin\n org 6639\n ret\n#macro LOADBIN(fname)\n incbin fname\n#endm\n#ifdef NEVER\n"
     " LOADBIN(\"sprites.bin\")\n#endif\n",
     ""},
    {"CAS over the incbin of a macro a macro calls", "p.zq80asm",
     " org 6639\n ret\n#macro LOADBIN(f)\n incbin f\n#endm\n#macro VIA(n)\n LOADBIN(n)\n#endm\n"
     "#ifdef NEVER\n VIA(\"p.cas\")\n#endif\n",
     ""},
    {"listing over an incbin of an unused macro", "p.zq80asm",
     " genlist\n org 6639\n ret\n#macro unused\n incbin \"p.lst\"\n#endm\n", ""},
    {"CAS is a pipe", "p.zq80asm", " org 6639\n ret\n", "mkfifo p.cas"},
    {"binary is a folder", "p.zq80asm", " genbin\n org 6639\n ret\n", "mkdir p.bin"},
    {"CAS is a link to a pipe", "p.zq80asm", " org 6639\n ret\n",
     "mkfifo pipe && ln -s pipe p.cas"},
    {"CAS is a link to the source", "p.zq80asm", " org 6639\n ret\n", "ln -s p.zq80asm p.cas"},
};

TEST_F(BuildFiles, CtrlShiftBNeverWritesOverAnInputOrANonRegularFile) {
  for (const bool failing : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (failing ? " (failing build)" : ""));
      tvc::test::TempDir logs;
      std::vector<std::filesystem::path> earlier;
      for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != "q.ini") earlier.push_back(e.path());
      for (const auto& path : earlier) std::filesystem::remove_all(path);
      write("sprites.bin", std::string("\x01\x02\x03\x04", 4));
      write("p.cas", " nop\n");  // an earlier CAS file, also a valid include
      write("p.lst", "notes");
      write(c.source, (failing ? std::string("#ifdef NEVER\n") : std::string()) + c.text);
      if (*c.setup) {
        std::filesystem::remove(dir.file("p.cas"));
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.setup).c_str()), 0);
      }
      auto f = makeShownForm();
      open(*f, c.source, "OpenAsm");
      settle(*f);
      const auto before = tvc::test::folderSnapshot(dir.path());
      key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
      const std::string pane = f->MemoOutput->toPlainText().toStdString();
      EXPECT_EQ(pane.find("Sikeres fordítás!"), std::string::npos) << pane;
      EXPECT_NE(pane.find("A program fordítása nem sikerült!"), std::string::npos) << pane;
      auto after = tvc::test::folderSnapshot(dir.path());
      after.erase("q.ini");
      auto expected = before;
      expected.erase("q.ini");
      EXPECT_EQ(after, expected) << pane;
      settle(*f);
    }
  }
}

TEST_F(BuildFiles, ACBuildNeverWritesItsCasOverAHeader) {
  // The header in quotes, bare, in angle brackets, and in a block the
  // conditions skip (read when NEVER is defined).
  for (const char* include : {"#include \"defs.h\"\n", "#include defs.h\n", "#include <defs.h>\n",
                              "#ifdef NEVER\n#include defs.h\n#endif\n#define V 3\n"}) {
    SCOPED_TRACE(include);
    std::filesystem::remove(dir.file("p.cas"));
    write("defs.h", "#define V 3\n");
    write("p.c", std::string(include) + "int r;\nmain() { r = V; }\n");
    ASSERT_EQ(::symlink("defs.h", dir.file("p.cas").c_str()), 0);
    auto f = makeShownForm();
    open(*f, "p.c", "OpenC");
    const auto before = tvc::test::folderSnapshot(dir.path());
    key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    const std::string pane = f->MemoOutput->toPlainText().toStdString();
    EXPECT_NE(pane.find("A kimeneti fájl a fordítás bemenete, nem írható felül"), std::string::npos)
        << pane;
    auto after = tvc::test::folderSnapshot(dir.path());
    auto expected = before;
    after.erase("q.ini");
    expected.erase("q.ini");
    EXPECT_EQ(after, expected);
    settle(*f);
  }
}

TEST_F(BuildFiles, ACBuildFillsTheTabItMadeNotAFileBearingItsCaption) {
  // The user's own file named as the generated tab is captioned, opened
  // before the first C build and after it.
  for (const bool openedFirst : {true, false}) {
    SCOPED_TRACE(openedFirst ? "opened before the build" : "opened after a build");
    const std::string own = " org 6639\r\n ret\r\n";
    write(TFormMain::kGeneratedTab, own);
    write("p.c", "int r;\nmain() { r = 1; }\n");
    auto f = makeShownForm();
    const auto build = [&] {
      open(*f, "p.c", "OpenC");
      key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    };
    if (!openedFirst) build();
    open(*f, TFormMain::kGeneratedTab, "OpenAsm");
    const int mine = f->ActiveSlot();
    f->CurrentEditor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(f->CurrentEditor, "; mine");
    build();
    const std::string pane = f->MemoOutput->toPlainText().toStdString();
    EXPECT_NE(pane.find("Sikeres fordítás!"), std::string::npos) << pane;
    // The user's tab keeps the unsaved text and stays marked changed.
    EXPECT_EQ(TFormMain::EditorText(f->EditorPanels[mine].CodeEditor), own + "; mine");
    EXPECT_TRUE(f->EditorPanels[mine].Modified);
    // The generated text is in the tab the build made, which the debugger
    // takes as the program's.
    int generated = -1;
    for (int slot = 0; slot < TFormMain::kSlotCount; ++slot)
      if (f->EditorPanels[slot].CodeEditor && f->EditorPanels[slot].FileKind == fkGenerated)
        generated = slot;
    ASSERT_GE(generated, 0);
    EXPECT_NE(generated, mine);
    EXPECT_NE(TFormMain::EditorText(f->EditorPanels[generated].CodeEditor).find("qmain"),
              std::string::npos);
    EXPECT_EQ(f->Listing.mainSlot(), generated);
    // Ctrl+S on the user's tab writes the user's text.
    open(*f, TFormMain::kGeneratedTab, "OpenAsm");
    ASSERT_EQ(f->ActiveSlot(), mine);
    key(*f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(base::files::readText(dir.file(TFormMain::kGeneratedTab)), own + "; mine");
    settle(*f);
  }
}

TEST_F(BuildFiles, NoBuildWritesOverTheWorkbenchsOwnFiles) {
  struct OwnFileCase {
    const char* name;
    const char* settingsFile;  // the file $QUORVANT_INI names
    const char* settings;      // its text; %DIR% stands for the folder
    const char* source;        // the file the tab opens
    const char* text;
    const char* setup;
  };
  const OwnFileCase cases[] = {
      {"CAS is the settings file", "p.cas", "[Fordito]\r\n", "p.zq80asm", " org 6639\n ret\n", ""},
      {"CAS is a link to the settings file", "q.ini", "[Fordito]\r\n", "p.zq80asm",
       " org 6639\n ret\n", "ln -s q.ini p.cas"},
      {"binary is the settings file", "p.bin", "[Fordito]\r\n", "p.zq80asm",
       " genbin\n org 6639\n ret\n", ""},
      {"CAS of a C build is a link to the auto-link library", "q.ini",
       "[AutoLink]\r\nItem0=%DIR%/user.alnk\r\n", "p.c", "int r;\nmain() { r = twice(); }\n",
       "ln -s user.alnk p.cas"},
  };
  for (const OwnFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(e.path());
    std::string settings = c.settings;
    if (const size_t at = settings.find("%DIR%"); at != std::string::npos)
      settings.replace(at, 5, dir.path());
    write(c.settingsFile, settings);
    write("user.alnk", ";alnk: qtwice\r\nqtwice:\tLD\tHL,2\r\n\tRET\r\n;#end\r\n");
    write(c.source, c.text);
    if (*c.setup) {
      ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.setup).c_str()), 0);
    }
    ASSERT_EQ(::setenv("QUORVANT_INI", dir.file(c.settingsFile).c_str(), 1), 0);
    auto f = std::make_unique<TFormMain>();
    ::unsetenv("QUORVANT_INI");
    f->SetPrompter(&prompter);
    f->FormActivate();
    f->Settings.DefPathCas = dir.path();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    open(*f, c.source, base::files::extensionOf(c.source) == ".c" ? "OpenC" : "OpenAsm");
    settle(*f);
    const auto before = tvc::test::folderSnapshot(dir.path());
    key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    const std::string pane = f->MemoOutput->toPlainText().toStdString();
    EXPECT_EQ(pane.find("Sikeres fordítás!"), std::string::npos) << pane;
    EXPECT_NE(pane.find("A kimeneti fájl a fordítás bemenete, nem írható felül"), std::string::npos)
        << pane;
    EXPECT_EQ(tvc::test::folderSnapshot(dir.path()), before) << pane;
    settle(*f);
  }
}

TEST_F(BuildFiles, AFailedBuildKeepsTheEarlierCasAndSaysItIsOlder) {
  write("p.zq80asm", " org 6639\n ret\n");
  auto f = makeShownForm();
  open(*f, "p.zq80asm", "OpenAsm");
  key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  const auto cas = base::files::readFile(dir.file("p.cas"));
  ASSERT_TRUE(cas) << f->MemoOutput->toPlainText().toStdString();
  ASSERT_EQ(std::system(("touch -d '-1 minute' '" + dir.file("p.cas") + "'").c_str()), 0);
  // A fault typed at the end and saved: the build fails and removes nothing.
  f->CurrentEditor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(f->CurrentEditor, " jp nowhere");
  key(*f, Qt::Key_S, Qt::ControlModifier);
  key(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  const std::string pane = f->MemoOutput->toPlainText().toStdString();
  EXPECT_NE(pane.find("A program fordítása nem sikerült!"), std::string::npos) << pane;
  EXPECT_EQ(base::files::readFile(dir.file("p.cas")), cas);
  EXPECT_NE(pane.find("Az előző fordítás kimenete régebbi a forrásnál: " + dir.file("p.cas")),
            std::string::npos)
      << pane;
  settle(*f);
}

TEST_F(BuildFiles, CtrlSOnASourceWithTwoNamesChangesBoth) {
  write("a.zq80asm", "\t\tnop\r\n");
  ASSERT_EQ(::link(dir.file("a.zq80asm").c_str(), dir.file("b.zq80asm").c_str()), 0);
  auto f = makeShownForm();
  open(*f, "a.zq80asm", "OpenAsm");
  for (const char* typed : {"; one", " two"}) {
    f->CurrentEditor->setFocus();
    f->CurrentEditor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(f->CurrentEditor, typed);
    key(*f, Qt::Key_S, Qt::ControlModifier);
    const auto a = base::files::readText(dir.file("a.zq80asm"));
    EXPECT_EQ(base::files::readText(dir.file("b.zq80asm")), a);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("b.zq80asm").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
  }
  EXPECT_EQ(base::files::readText(dir.file("b.zq80asm")), "\t\tnop\r\n; one two");
  settle(*f);
}

}  // namespace
}  // namespace ide
