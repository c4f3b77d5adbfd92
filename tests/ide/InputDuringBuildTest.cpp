// What the user does while a build runs: typed keys, commands, clicks and
// menus made during an assembly or C build act as the same events act with
// no build running, in the order they were made; and a quit signal during a
// build ends the workbench with its session saved. Events go in through the
// window system's path (the one the X server's events take), not to a widget.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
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
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "FormFixture.h"
#include "base/Files.h"
#include "base/IniFile.h"
#include "base/ui/QuitSignals.h"
#include "ide/BuildInputGate.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

namespace ide {
namespace {

enum class Source { Assembly, C };

class InputDuringBuild : public test::FormFixture {
 protected:
  // A shown window holding the keyboard, with two tabs: "other.zq80asm" and
  // the program (active), the caret at the end of its second line.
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
    settle(*f);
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
    EXPECT_TRUE(test::pumpUntil([&] {
      return !BuildInputGate::active() && !BuildInputGate::handingOver() &&
             !f.compileThread->running() && !f.RestartPending;
    }));
  }
  // Ctrl+Shift+B as the window system hands it over.
  static void build(TFormMain& f) {
    QTest::keyClick(f.windowHandle(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  }
  // What the user sees: every tab's caption and text, the active tab, the
  // caret, and the file dialogs asked for.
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
    return s.str();
  }
  // Runs act once during the build's first pause for the window's events.
  // True when it ran while the build stood.
  static bool duringBuild(TFormMain& f, const std::function<void()>& act) {
    bool armed = false, ranDuringBuild = false;
    const auto connection =
        QObject::connect(f.MemoOutput->document(), &QTextDocument::contentsChanged, &f, [&] {
          if (std::exchange(armed, true)) return;
          QTimer::singleShot(0, &f, [&] {
            ranDuringBuild = BuildInputGate::active();
            act();
          });
        });
    QTest::qWait(30);  // the pane lets the window's events through at its first line
    build(f);
    QObject::disconnect(connection);
    return ranDuringBuild;
  }
};

QWindow* windowOf(TFormMain& f) { return f.windowHandle(); }

void type(TFormMain& f, const std::string& text) {
  for (const char c : text) QTest::keyClick(windowOf(f), c);
}

void chord(TFormMain& f, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(windowOf(f), key, modifiers);
}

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

// The File menu by its Alt letter, then the letter of its item "open".
void fileMenuOpen(TFormMain& f) {
  chord(f, test::menuLetter(f.MnuFile->menuAction()->text()), Qt::AltModifier);
  const Qt::Key item = test::menuLetter(f.findChild<QAction*>("OpenAsm")->text());
  QTest::keyClick(windowOf(f), item);
}

struct Sequence {
  const char* name;
  std::function<void(TFormMain&)> act;
};

const Sequence kSequences[] = {
    {"typing, Return, typing",
     [](TFormMain& f) {
       type(f, "; abc");
       chord(f, Qt::Key_Return, {});
       type(f, "; def");
     }},
    {"Return, typing",
     [](TFormMain& f) {
       chord(f, Qt::Key_Return, {});
       type(f, "; abc");
     }},
    {"typing, Ctrl+Z, typing",
     [](TFormMain& f) {
       type(f, "; xyz");
       chord(f, Qt::Key_Z, Qt::ControlModifier);
       type(f, "; q");
     }},
    {"Ctrl+Z, typing",
     [](TFormMain& f) {
       chord(f, Qt::Key_Z, Qt::ControlModifier);
       type(f, "; q");
     }},
    {"typing, Ctrl+V, typing",
     [](TFormMain& f) {
       type(f, "; a ");
       chord(f, Qt::Key_V, Qt::ControlModifier);
       type(f, " ; b");
     }},
    {"Ctrl+V, typing",
     [](TFormMain& f) {
       chord(f, Qt::Key_V, Qt::ControlModifier);
       type(f, "; b");
     }},
    {"a click on another line, typing",
     [](TFormMain& f) {
       clickLine(f, 0);
       type(f, "; c");
     }},
    {"typing, a click on another line, typing",
     [](TFormMain& f) {
       type(f, "x");
       clickLine(f, 0);
       type(f, "; c");
     }},
    {"a click on the other tab, typing",
     [](TFormMain& f) {
       clickTab(f, 0);
       type(f, "; t");
     }},
    {"Ctrl+Tab, typing",
     [](TFormMain& f) {
       chord(f, Qt::Key_Tab, Qt::ControlModifier);
       type(f, "; u");
     }},
    {"Alt+F, the letter of open",
     [](TFormMain& f) {
       fileMenuOpen(f);
       type(f, "v");
     }},
    {"typing, Alt+F, the letter of open",
     [](TFormMain& f) {
       type(f, "w");
       fileMenuOpen(f);
     }},
};

// Each sequence made during a build gives what it gives made after the
// build, with nothing running.
TEST_F(InputDuringBuild, EachSequenceGivesWhatItGivesWithNoBuildRunning) {
  for (const Source source : {Source::Assembly, Source::C}) {
    for (const Sequence& sequence : kSequences) {
      SCOPED_TRACE(std::string(source == Source::C ? "C: " : "assembly: ") + sequence.name);
      std::string afterBuild, meanwhile;
      {
        auto f = makeForm(source);
        build(*f);
        settle(*f);
        sequence.act(*f);
        settle(*f);
        afterBuild = seen(*f);
      }
      prompter = {};
      {
        auto f = makeForm(source);
        EXPECT_TRUE(duringBuild(*f, [&] { sequence.act(*f); }));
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
        if (acted || !BuildInputGate::active() || messageLines() < 200) return;
        acted = true;
        QTimer::singleShot(0, f.get(), [&] {
          const QTextBlock block = messageInSight();
          clicked = block.text().toStdString();
          doubleClick(block);
        });
      });
  QTest::qWait(30);
  build(*f);
  QObject::disconnect(connection);
  settle(*f);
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

// A quit signal at any moment of a build, by any build command, ends the
// workbench's event loop (the program's exit) with the session saved; what
// the user did meanwhile is dropped and the stopped build writes no file.
TEST_F(InputDuringBuild, AQuitSignalDuringABuildEndsTheWorkbenchWithTheSessionSaved) {
  struct Command {
    const char* name;
    Source source;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Command commands[] = {
      {"Ctrl+Shift+B", Source::Assembly, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier},
      {"F12", Source::Assembly, Qt::Key_F12, {}},
      {"Shift+F12", Source::Assembly, Qt::Key_F12, Qt::ShiftModifier},
      {"Alt+F5", Source::Assembly, Qt::Key_F5, Qt::AltModifier},
      {"Ctrl+Shift+B on C", Source::C, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier},
      {"Alt+F5 on C", Source::C, Qt::Key_F5, Qt::AltModifier},
  };
  std::string assembly = "\torg 8000h\n", c = "char v;\nmain() {\n";
  for (int i = 0; i < 40000; ++i) assembly += "\tld a,1000\n";
  for (int i = 0; i < 4000; ++i) c += "  v = 1000;\n";
  c += "}\n";
  // When the signal comes: at the build's first pause for the window's
  // events, once the assembly is under way, or once its messages fill the pane.
  struct Moment {
    const char* name;
    std::function<bool(const QTextDocument&)> reached;
  };
  const Moment moments[] = {
      {"at the first pause", [](const QTextDocument&) { return true; }},
      {"in pass 1", [](const QTextDocument& pane) { return !pane.find("Pass 1..").isNull(); }},
      {"at 500 lines", [](const QTextDocument& pane) { return pane.blockCount() >= 500; }},
  };
  const int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int run = 0;
  for (const Command& command : commands) {
    for (const Moment& moment : moments) {
      // A C build lets the window's events through while it compiles; the
      // assembly of what it made is over before the next pause.
      if (command.source == Source::C && &moment != &moments[0]) continue;
      const int signal = quitSignals[run++ % 3];
      SCOPED_TRACE(std::string(strsignal(signal)) + ", " + command.name + ", " + moment.name);
      prompter = {};
      std::filesystem::remove(dir.file("q.ini"));
      std::filesystem::remove(dir.file("p.cas"));
      const std::string& program = command.source == Source::C ? c : assembly;
      auto f = makeForm(command.source, program);
      f->Settings.Emulator = dir.file("no-emulator");
      // As from a terminal: the signal ends the program unless it is caught.
      ::signal(signal, SIG_DFL);
      base::ui::QuitSignals handler([&f](int) { f->EndBySignal(); });
      bool signalled = false, builtThrough = false;
      const auto connection = QObject::connect(f->MemoOutput->document(),
                                               &QTextDocument::contentsChanged, f.get(), [&] {
                                                 if (signalled || !BuildInputGate::active() ||
                                                     !moment.reached(*f->MemoOutput->document()))
                                                   return;
                                                 signalled = true;
                                                 QTimer::singleShot(0, f.get(), [&] {
                                                   // Held behind the gate, then dropped: the
                                                   // program is ending.
                                                   chord(*f, Qt::Key_Return, {});
                                                   type(*f, "; late");
                                                   ::kill(::getpid(), signal);
                                                 });
                                               });
      QTimer::singleShot(0, f.get(), [&] {
        chord(*f, command.key, command.modifiers);
        builtThrough = !f->MemoOutput->Lines().filter("Sikeres fordítás!").isEmpty();
        // Not met during the build: the loop ends, and the test fails below.
        if (!signalled) QCoreApplication::exit(1);
      });
      // The old gate spun for ever here: a hung run fails by the test's time limit.
      const int status = QApplication::exec();
      QObject::disconnect(connection);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(signalled) << "the build had ended before the signal";
      EXPECT_FALSE(builtThrough) << "the build was not stopped";
      EXPECT_FALSE(f->isVisible());
      EXPECT_FALSE(std::filesystem::exists(dir.file("p.cas")));
      const base::IniFile ini(dir.file("q.ini"));
      EXPECT_NE(ini.readString("SheetFiles", "SheetFile2", ""), "");
      QTest::qWait(50);
      for (const auto& panel : f->EditorPanels)
        if (panel.CodeEditor) {
          EXPECT_FALSE(panel.CodeEditor->text().contains("late"));
        }
    }
  }
}

}  // namespace
}  // namespace ide
