// What the user does while a build runs: typed keys, commands, clicks and
// menus made during an assembly or C build act as the same events act with
// no build running (the build runs beside the window, from a copy of the
// text taken at its start); and a quit signal during a build ends the
// workbench at once with its session saved and nothing written by the build.
// Events go in through the window system's path (the one the X server's
// events take), not to a widget.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>

#include "BuildHold.h"
#include "FormFixture.h"
#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/IniFile.h"
#include "base/TempDir.h"
#include "base/ui/QuitSignals.h"
#include "ide/FindDialog.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

namespace ide {
namespace {

enum class Source { Assembly, C };

class InputDuringBuild : public test::FormFixture {
 protected:
  // A shown window holding the keyboard, with two tabs: "other.zq80asm" and
  // the program (active), the caret at the end of its second line. The small
  // C program has been built once: its generated tab is there. A long
  // program's background pass is not waited for.
  std::unique_ptr<TFormMain> makeForm(Source source, const std::string& program = {}) {
    auto f = FormFixture::makeForm();
    f->Settings.DefPathCas = dir.path();
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    EXPECT_TRUE(test::takeKeyboard(f.get()));
    write("other.zq80asm", "\torg 9000h\n\tret\n");
    const bool c = source == Source::C;
    const std::string name = c ? "p.c" : "p.zq80asm";
    std::string text = program;
    if (text.empty()) text = c ? "int r;\nmain() {\n  r = 1;\n}\n" : "\torg 8000h\n\tnop\n\tret\n";
    write(name, text);
    open(*f, "other.zq80asm", "OpenAsm");
    open(*f, name, c ? "OpenC" : "OpenAsm");
    // A dialog a sequence opens is cancelled.
    prompter.files.push_back(std::nullopt);
    if (program.empty()) {
      if (c) build(*f);
      settle(*f);
    }
    f->CurrentEditor->setFocus();
    const bool blank = f->CurrentEditor->text(1).trimmed().isEmpty();
    f->CurrentEditor->setCursorPosition(1, blank ? 0 : f->CurrentEditor->lineLength(1) - 1);
    QApplication::clipboard()->setText("XY");
    return f;
  }
  void write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(base::files::writeFile(dir.file(name), bytes)) << name;
  }
  void open(TFormMain& f, const std::string& name, const char* action) {
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file(name)), 1});
    f.findChild<QAction*>(action)->trigger();
  }
  static void settle(TFormMain& f) {
    EXPECT_TRUE(test::pumpUntil(
        [&] { return !f.BuildRunning() && !f.compileThread->running() && !f.RestartPending; }));
  }
  // Ctrl+Shift+B as the window system hands it over.
  static void build(TFormMain& f) {
    QTest::keyClick(f.windowHandle(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  }
  // What the user sees and keeps: every tab's caption and text, the active
  // tab, the caret, the find box, the file dialogs asked for, and the bytes
  // of the files on disk.
  std::string seen(TFormMain& f) const {
    std::ostringstream s;
    for (int page = 0; page < f.PageControl1->count(); ++page) {
      s << "tab " << f.PageControl1->tabText(page).toStdString() << "\n";
      const int slot = TFormMain::SlotOf(f.PageControl1->widget(page));
      if (slot >= 0 && f.EditorPanels[slot].CodeEditor)
        s << f.EditorPanels[slot].CodeEditor->text().toStdString() << "\n";
    }
    int line = 0, index = 0;
    if (f.CurrentEditor) f.CurrentEditor->getCursorPosition(&line, &index);
    s << "active tab " << f.PageControl1->currentIndex() << ", caret " << line << ":" << index
      << ", file dialogs " << prompter.dialogs.size() - 2;
    if (f.FindDialog1)
      s << ", find box \"" << f.FindDialog1->TxtFind->text().toStdString() << "\" "
        << (f.FindDialog1->isVisible() ? "shown" : "hidden");
    for (const char* name : {"other.zq80asm", "p.zq80asm", "p.c", "p.cas"})
      s << "\nfile " << name << ": " << base::files::readText(dir.file(name)).value_or("none");
    return s.str();
  }
};

// Keys go where the window system sends them: to the window that has the
// keyboard (the main window, or a dialog it opened).
QWindow* keyWindow(TFormMain& f) {
  QWindow* focus = QGuiApplication::focusWindow();
  return focus ? focus : f.windowHandle();
}

void type(TFormMain& f, const std::string& text) {
  for (const char c : text) QTest::keyClick(keyWindow(f), c);
}

void chord(TFormMain& f, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(keyWindow(f), key, modifiers);
}

QWindow* windowOf(TFormMain& f) { return f.windowHandle(); }

void click(TFormMain& f, QWidget* on, QPoint at) {
  QTest::mouseClick(windowOf(f), Qt::LeftButton, {}, on->mapTo(&f, at));
}

// A click at the end of a line of the active editor.
void clickLine(TFormMain& f, int line) {
  QsciScintilla* e = f.CurrentEditor;
  const long position = e->positionFromLineIndex(line, e->text(line).trimmed().size());
  const int x =
      static_cast<int>(e->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
  const int y =
      static_cast<int>(e->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
  click(f, e->viewport(), QPoint(x + 20, y + 4));
}

void clickTab(TFormMain& f, int index) {
  QTabBar* bar = f.PageControl1->tabBar();
  click(f, bar, bar->tabRect(index).center());
}

// A window the window manager gives the keyboard to once it shows.
void activate(QWidget* window) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kPatienceMs));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::kPatienceMs));
}

// The File menu by its Alt letter, then the letter of its item "open".
void fileMenuOpen(TFormMain& f) {
  chord(f, test::menuLetter(f.MnuFile->menuAction()->text()), Qt::AltModifier);
  const Qt::Key item = test::menuLetter(f.findChild<QAction*>("OpenAsm")->text());
  QTest::keyClick(keyWindow(f), item);
}

// An item of the menu bar chosen with the mouse: a click on its menu's
// title, then one on the item in the menu that opens.
void chooseByMouse(TFormMain& f, const char* name) {
  QAction* item = f.findChild<QAction*>(name);
  ASSERT_TRUE(item) << name;
  QMenuBar* bar = f.menuBar();
  for (QAction* top : bar->actions()) {
    if (!top->menu() || !top->menu()->actions().contains(item)) continue;
    click(f, bar, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, test::kPatienceMs));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(test::takeKeyboard(&f));
    return;
  }
  FAIL() << name << " is in no menu";
}

// What a sequence may ask of the build meanwhile: to let it go on (when the
// test holds it), and to wait for its end.
struct BuildControl {
  std::function<void()> release;
  std::function<void()> waitForEnd;
};

struct Sequence {
  const char* name;
  std::function<void(TFormMain&, const BuildControl&)> act;
};

const Sequence kSequences[] = {
    {"typing, Return, typing across the build's end",
     [](TFormMain& f, const BuildControl& build) {
       type(f, "; k1");
       chord(f, Qt::Key_Return, {});
       type(f, "; abc");
       build.release();
       type(f, "def");
       build.waitForEnd();
       type(f, "ghi");
     }},
    {"Return, typing",
     [](TFormMain& f, const BuildControl&) {
       chord(f, Qt::Key_Return, {});
       type(f, "; abc");
     }},
    {"typing, Ctrl+Z, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; xyz");
       chord(f, Qt::Key_Z, Qt::ControlModifier);
       type(f, "; q");
     }},
    {"Ctrl+Z, typing",
     [](TFormMain& f, const BuildControl&) {
       chord(f, Qt::Key_Z, Qt::ControlModifier);
       type(f, "; q");
     }},
    {"typing, Ctrl+V, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; a ");
       chord(f, Qt::Key_V, Qt::ControlModifier);
       type(f, " ; b");
     }},
    {"Ctrl+V, typing",
     [](TFormMain& f, const BuildControl&) {
       chord(f, Qt::Key_V, Qt::ControlModifier);
       type(f, "; b");
     }},
    {"a click on another line, typing",
     [](TFormMain& f, const BuildControl&) {
       clickLine(f, 0);
       type(f, "; c");
     }},
    {"typing, a click on another line, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "x");
       clickLine(f, 0);
       type(f, "; c");
     }},
    {"a click on the other tab, typing",
     [](TFormMain& f, const BuildControl&) {
       clickTab(f, 0);
       type(f, "; t");
     }},
    {"Ctrl+Tab twice, typing",
     [](TFormMain& f, const BuildControl&) {
       chord(f, Qt::Key_Tab, Qt::ControlModifier);
       chord(f, Qt::Key_Tab, Qt::ControlModifier);
       type(f, "; u");
     }},
    {"Alt+F, the letter of open, typing",
     [](TFormMain& f, const BuildControl&) {
       fileMenuOpen(f);
       type(f, "v");
     }},
    {"typing, Alt+F, the letter of open",
     [](TFormMain& f, const BuildControl&) {
       type(f, "w");
       fileMenuOpen(f);
     }},
    {"typing, Alt+F, the letter of open, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "w");
       fileMenuOpen(f);
       type(f, "v");
     }},
    {"typing, Ctrl+S, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; saved");
       chord(f, Qt::Key_S, Qt::ControlModifier);
       type(f, " later");
     }},
    {"typing, Esc, Ctrl+W, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; e");
       chord(f, Qt::Key_Escape, {});
       chord(f, Qt::Key_W, Qt::ControlModifier);
       type(f, "f");
     }},
    {"typing, a second build, typing",
     [](TFormMain& f, const BuildControl& build) {
       type(f, "; one");
       chord(f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
       type(f, " two");
       build.release();
       build.waitForEnd();
       type(f, " three");
     }},
    {"the built tab closed by its close box, typing",
     [](TFormMain& f, const BuildControl&) {
       // The build goes on from its copy all the same.
       const int index = f.PageControl1->currentIndex();
       f.UpdateCloseBox(index);
       const QRect box = f.EditorPanels[TFormMain::SlotOf(f.PageControl1->widget(index))].CloseBox;
       click(f, f.PageControl1->tabBar(), box.center());
       // (A C build's generated tab gets the compiler's text over what is
       // typed there meanwhile: the typing goes into the other tab.)
       clickTab(f, 0);
       type(f, "; h");
     }},
    {"Ctrl+F, a word, Return, Esc, typing",
     [](TFormMain& f, const BuildControl&) {
       chord(f, Qt::Key_F, Qt::ControlModifier);
       activate(f.FindDialog1);
       type(f, "ret");
       chord(f, Qt::Key_Return, {});
       ASSERT_TRUE(test::takeKeyboard(&f));
       chord(f, Qt::Key_Escape, {});
       type(f, "; g");
     }},
    {"typing, Undo chosen with the mouse, typing",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; z");
       chooseByMouse(f, "Undo1");
       type(f, "; y");
     }},
    {"typing, Save chosen with the mouse",
     [](TFormMain& f, const BuildControl&) {
       type(f, "; m");
       chooseByMouse(f, "SaveAsm");
     }},
    {"the clock-cycle view chosen with the mouse, a click on the other tab, typing",
     [](TFormMain& f, const BuildControl&) {
       chooseByMouse(f, "CpuClockView");
       clickTab(f, 0);
       type(f, "; t");
     }},
};

// Each sequence made during a build gives what it gives made after the
// build, with nothing running: the same texts, tabs, caret, find box and
// saved files.
TEST_F(InputDuringBuild, EachSequenceGivesWhatItGivesWithNoBuildRunning) {
  for (const Source source : {Source::Assembly, Source::C}) {
    for (const Sequence& sequence : kSequences) {
      SCOPED_TRACE(std::string(source == Source::C ? "C: " : "assembly: ") + sequence.name);
      std::string afterBuild, meanwhile;
      {
        auto f = makeForm(source);
        build(*f);
        settle(*f);
        sequence.act(*f, {[] {}, [&] { settle(*f); }});
        settle(*f);
        afterBuild = seen(*f);
      }
      prompter = {};
      {
        auto f = makeForm(source);
        test::BuildHold hold(*f);
        build(*f);
        EXPECT_TRUE(f->BuildRunning());
        sequence.act(*f, {[&] { hold.release(); }, [&] { settle(*f); }});
        hold.release();
        settle(*f);
        meanwhile = seen(*f);
      }
      prompter = {};
      EXPECT_EQ(meanwhile, afterBuild);
    }
  }
}

// A double click on a message while the build's lines scroll by acts on the
// message clicked, however far the pane has scrolled when the build ends.
TEST_F(InputDuringBuild, ADoubleClickOnAMessageActsOnTheMessageClicked) {
  std::string program = "\torg 8000h\n";
  for (int i = 0; i < 6000; ++i) program += "\tld a,1000\n";
  auto f = makeForm(Source::Assembly, program);
  OutputPane* pane = f->MemoOutput;
  std::string clicked;
  const auto messageLines = [&] {
    int count = 0;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
      count += b.text().contains("[Sor: ");
    return count;
  };
  // The line of the message at the middle of the pane.
  const auto messageInSight = [&]() -> QTextBlock {
    const QTextCursor middle = pane->cursorForPosition(pane->viewport()->rect().center());
    for (QTextBlock b = middle.block(); b.isValid(); b = b.previous())
      if (b.text().contains("[Sor: ")) return b;
    return {};
  };
  const auto doubleClick = [&](const QTextBlock& block) {
    QTextCursor at(block);
    const QPoint inView = pane->cursorRect(at).center() + QPoint(20, 0);
    QTest::mouseDClick(windowOf(*f), Qt::LeftButton, {}, pane->viewport()->mapTo(f.get(), inView));
  };
  bool acted = false;
  const auto connection =
      QObject::connect(pane->document(), &QTextDocument::contentsChanged, f.get(), [&] {
        if (acted || !f->BuildRunning() || messageLines() < 200) return;
        acted = true;
        QTimer::singleShot(0, f.get(), [&] {
          const QTextBlock block = messageInSight();
          clicked = block.text().toStdString();
          doubleClick(block);
        });
      });
  build(*f);
  settle(*f);
  QObject::disconnect(connection);
  ASSERT_TRUE(acted);
  ASSERT_NE(clicked.find("[Sor: "), std::string::npos) << clicked;
  const auto lineNamed = [](const std::string& message) {
    return std::stoi(message.substr(message.find("[Sor: ") + 6)) - 1;
  };
  int line = -1, index = 0;
  f->CurrentEditor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, lineNamed(clicked)) << clicked;
  EXPECT_EQ(pane->CaretLine().toStdString(), clicked);
  EXPECT_TRUE(pane->textCursor().hasSelection()) << "a double click selects the word clicked";
  // With no build running, the same double click on a message goes to its line.
  const QTextBlock other = messageInSight();
  doubleClick(other);
  f->CurrentEditor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, lineNamed(other.text().toStdString()));
  EXPECT_TRUE(pane->textCursor().hasSelection());
}

// Programs whose build takes minutes (each constant of the chain waits for
// the next one), to be stopped: an assembly source, and a C program whose
// compile asks the assembler about its "#asm" block and whose generated
// text holds the chain too.
std::string longAssembly() {
  std::string text = "\torg 8000h\n";
  constexpr int kChain = 12000;
  for (int i = 0; i < kChain; ++i)
    text += "qc" + std::to_string(i) + " equ qc" + std::to_string(i + 1) + "+1\n";
  return text + "qc" + std::to_string(kChain) + " equ 1\n\tld a,qc0\n";
}

std::string longC() {
  return "int v;\n#asm\n" + longAssembly() + "#endasm\nmain() {\n  v = c0;\n}\n";
}

struct BuildCommand {
  const char* name;
  Source source;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

const BuildCommand kBuildCommands[] = {
    {"Ctrl+Shift+B", Source::Assembly, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier},
    {"F12", Source::Assembly, Qt::Key_F12, {}},
    {"Shift+F12", Source::Assembly, Qt::Key_F12, Qt::ShiftModifier},
    {"Alt+F5", Source::Assembly, Qt::Key_F5, Qt::AltModifier},
    {"F5", Source::Assembly, Qt::Key_F5, {}},
    {"Ctrl+Shift+B on C", Source::C, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier},
    {"Alt+F5 on C", Source::C, Qt::Key_F5, Qt::AltModifier},
    {"F5 on C", Source::C, Qt::Key_F5, {}},
};

// No file of the build is there, not even a temporary one half written.
void expectNothingWritten(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("p.cas"), std::string::npos) << name;
    EXPECT_NE(name.rfind(".p", 0), 0u) << name;
  }
}

// A quit signal during a build, by any build command, ends the workbench's
// event loop (the program's exit) with the session saved; the build stops
// at once (it would take minutes) and writes nothing.
TEST_F(InputDuringBuild, AQuitSignalDuringABuildEndsTheWorkbenchWithTheSessionSaved) {
  // When the signal comes: at the build's first line in the pane, or once
  // the program's lines are read.
  struct Moment {
    const char* name;
    std::function<bool(const QTextDocument&)> reached;
  };
  const Moment moments[] = {
      {"at the first line", [](const QTextDocument&) { return true; }},
      {"once the lines are read",
       [](const QTextDocument& pane) { return !pane.find("EQU direktívák").isNull(); }},
  };
  const int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int run = 0;
  for (const BuildCommand& command : kBuildCommands) {
    for (const Moment& moment : moments) {
      const int signal = quitSignals[run++ % 3];
      SCOPED_TRACE(std::string(strsignal(signal)) + ", " + command.name + ", " + moment.name);
      prompter = {};
      std::filesystem::remove(dir.file("q.ini"));
      auto f = makeForm(command.source, command.source == Source::C ? longC() : longAssembly());
      f->Settings.Emulator = dir.file("no-emulator");
      // As from a terminal: the signal ends the program unless it is caught.
      ::signal(signal, SIG_DFL);
      base::ui::QuitSignals handler([&f](int) { f->EndBySignal(); });
      bool signalled = false, builtThrough = false;
      const auto connection = QObject::connect(
          f->MemoOutput->document(), &QTextDocument::contentsChanged, f.get(), [&] {
            if (signalled || !f->BuildRunning() || !moment.reached(*f->MemoOutput->document()))
              return;
            signalled = true;
            QTimer::singleShot(0, f.get(), [&] {
              chord(*f, Qt::Key_Return, {});
              type(*f, "; late");
              ::kill(::getpid(), signal);
            });
          });
      const auto ended = QObject::connect(
          f->MemoOutput->document(), &QTextDocument::contentsChanged, f.get(), [&] {
            if (!f->MemoOutput->document()->find("Sikeres fordítás!").isNull()) builtThrough = true;
          });
      QTimer::singleShot(0, f.get(), [&] { chord(*f, command.key, command.modifiers); });
      const int status = QApplication::exec();
      QObject::disconnect(connection);
      QObject::disconnect(ended);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(signalled) << "the build had ended before the signal";
      EXPECT_FALSE(f->isVisible());
      const base::IniFile ini(dir.file("q.ini"));
      EXPECT_NE(ini.readString("SheetFiles", "SheetFile2", ""), "");
      // The window's end waits for the build thread: a build that was not
      // stopped would go on for minutes and write its CAS file.
      f.reset();
      EXPECT_FALSE(builtThrough) << "the build was not stopped";
      expectNothingWritten(dir.path());
    }
  }
}

// The same in a workbench process of its own, ended by a signal from
// another process: it ends (the build would take minutes), its exit is
// clean, and the build wrote nothing. The child part runs only when the
// parent starts it.
TEST_F(InputDuringBuild, DISABLED_ChildBuildsUntilSignalled) {
  const char* folder = std::getenv("BUILD_CHILD_FOLDER");
  const char* commandIndex = std::getenv("BUILD_CHILD_COMMAND");
  ASSERT_TRUE(folder && commandIndex);
  const BuildCommand& command = kBuildCommands[std::stoi(commandIndex)];
  auto f = std::make_unique<TFormMain>(std::string(folder) + "/q.ini");
  f->SetPrompter(&prompter);
  f->FormActivate();
  f->Settings.DefPathCas = folder;
  f->Settings.Emulator = std::string(folder) + "/no-emulator";
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  ASSERT_TRUE(test::takeKeyboard(f.get()));
  const std::string name = command.source == Source::C ? "p.c" : "p.zq80asm";
  const std::string path = std::string(folder) + "/" + name;
  ASSERT_TRUE(base::files::writeFile(path, command.source == Source::C ? longC() : longAssembly()));
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
  f->findChild<QAction*>(command.source == Source::C ? "OpenC" : "OpenAsm")->trigger();
  base::ui::QuitSignals handler([&f](int) { f->EndBySignal(); });
  bool told = false;
  QObject::connect(f->MemoOutput->document(), &QTextDocument::contentsChanged, f.get(), [&] {
    if (told || !f->BuildRunning()) return;
    told = true;
    base::files::writeFile(std::string(folder) + "/building", "");
  });
  QTimer::singleShot(0, f.get(), [&] { chord(*f, command.key, command.modifiers); });
  EXPECT_EQ(QApplication::exec(), 0);
  f.reset();
}

// This test program again, running only the (disabled) test named, with
// the environment entries env added.
pid_t spawnChildTest(const std::string& test, std::vector<std::string> env) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return tvc::test::spawnProgram(
      {self, "--gtest_filter=InputDuringBuild." + test, "--gtest_also_run_disabled_tests"}, env);
}

TEST_F(InputDuringBuild, AQuitSignalFromAnotherProcessEndsTheWorkbenchDuringABuild) {
  for (const int index : {0, 4, 5, 7}) {
    const BuildCommand& command = kBuildCommands[index];
    SCOPED_TRACE(command.name);
    tvc::test::TempDir folder;
    const pid_t pid = spawnChildTest(
        "DISABLED_ChildBuildsUntilSignalled",
        {"BUILD_CHILD_FOLDER=" + folder.path(), "BUILD_CHILD_COMMAND=" + std::to_string(index)});
    ASSERT_GT(pid, 0);
    const bool building = tvc::test::waitFor(
        [&] { return std::filesystem::exists(folder.file("building")); }, test::kPatienceMs);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(building) << "the build did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectNothingWritten(folder.path());
    const base::IniFile ini(folder.file("q.ini"));
    EXPECT_NE(ini.readString("SheetFiles", "SheetFile1", ""), "");
  }
}

// A workbench process of its own whose build never ends, not even when told
// to stop (as a build caught in a long loop that does not look at its stop
// request), ended during it: by its window's close, or by a quit signal from
// the parent. It ends as the program does once its window has closed, and
// writes "ended" only if its end did not have to give up on the build. The
// child part runs only when the parent starts it.
TEST_F(InputDuringBuild, DISABLED_ChildWithABuildThatNeverEnds) {
  const char* folder = std::getenv("BUILD_CHILD_FOLDER");
  const char* end = std::getenv("BUILD_CHILD_END");
  ASSERT_TRUE(folder && end);
  auto f = std::make_unique<TFormMain>(std::string(folder) + "/q.ini");
  f->SetPrompter(&prompter);
  f->FormActivate();
  f->Settings.DefPathCas = folder;
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  ASSERT_TRUE(test::takeKeyboard(f.get()));
  const std::string path = std::string(folder) + "/p.zq80asm";
  ASSERT_TRUE(base::files::writeFile(path, "\torg 8000h\n\tnop\n\tret\n"));
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
  f->findChild<QAction*>("OpenAsm")->trigger();
  f->BuildThreadStarts = [] {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
  };
  base::ui::QuitSignals handler([&f](int) { f->EndBySignal(); });
  QTimer::singleShot(0, f.get(), [&] {
    chord(*f, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(f->BuildRunning());
    base::files::writeFile(std::string(folder) + "/building", "");
    if (std::string(end) == "close") f->windowHandle()->close();
  });
  f->RunProgram();
  f.reset();
  base::files::writeFile(std::string(folder) + "/ended", "");
}

// Closing the workbench or a quit signal during a build ends the process in
// a few seconds whatever the build does: the session is saved, and the
// build, which never ends, writes nothing.
TEST_F(InputDuringBuild, TheWorkbenchEndsDuringABuildThatDoesNotStop) {
  for (const char* end : {"close", "signal"}) {
    SCOPED_TRACE(end);
    tvc::test::TempDir folder;
    const pid_t pid = spawnChildTest(
        "DISABLED_ChildWithABuildThatNeverEnds",
        {"BUILD_CHILD_FOLDER=" + folder.path(), std::string("BUILD_CHILD_END=") + end});
    ASSERT_GT(pid, 0);
    const bool building = tvc::test::waitFor(
        [&] { return std::filesystem::exists(folder.file("building")); }, test::kPatienceMs);
    if (std::string(end) == "signal") ::kill(pid, SIGTERM);
    const auto asked = std::chrono::steady_clock::now();
    int status = 0;
    const bool exited = tvc::test::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                           test::kPatienceMs);
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - asked)
                            .count();
    std::cerr << "[" << end << ": the process ended " << tookMs << " ms after the request]\n";
    EXPECT_TRUE(building) << "the build did not start";
    ASSERT_TRUE(exited) << "the process is held by its build";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(folder.file("ended"))) << "the build ended after all";
    expectNothingWritten(folder.path());
    const base::IniFile ini(folder.file("q.ini"));
    EXPECT_NE(ini.readString("SheetFiles", "SheetFile1", ""), "");
  }
}

}  // namespace
}  // namespace ide
