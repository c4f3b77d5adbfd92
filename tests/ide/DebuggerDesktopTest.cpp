// A debug session as a user drives it on a desktop: the real workbench
// window (maximised) and the real emulator it starts, on an X server with a
// window manager (openbox). The emulator must hide none of the debugger's
// panels, take a breakpoint set while it runs, step, be closable while the
// target is stopped, and serve a second session after the compiler changed.
// Screenshots of the whole screen are compared with the panels' own
// pictures, and kept in the test's output folder for a look.
//
// Run under xvfb-run (see CMakeLists.txt); skipped without a display,
// openbox or xdotool.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "DebuggerFixture.h"
#include "FreePort.h"
#include "QtTestSupport.h"
#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Net.h"
#include "base/Registry.h"
#include "base/TempDir.h"
#include "base/WinMsg.h"
#include "base/WindowManager.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/debug/DebugLinkServer.h"
#include "tests/base/BuildPaths.h"

namespace ide {
namespace {

using test::pumpUntil;

// Starting programs and booting the machine; a passing run never waits it out.
constexpr int kLong = 120000;

using test::freePort;

bool run(const QString& program, const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return true;
}

class DebuggerDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || QStandardPaths::findExecutable("openbox").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
      GTEST_SKIP() << "needs an X display, openbox and xdotool";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    test::ensureQtApp();
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X";
    const std::string exe = tvc::test::binPath("vextrel");
    if (!base::files::isRegularFile(exe)) GTEST_SKIP() << "vextrel not built";
    ASSERT_TRUE(tvc::test::startWindowManager(wm));

    // What the emulator the workbench starts inherits: its own settings
    // (RunInBackground off, as by default), window folder and link port.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_JOYSTICK_DISABLED", "1", 1);
    port = freePort();
    ASSERT_NE(port, 0);
    setenv("VEXTREL_DEBUGLINK_PORT", std::to_string(port).c_str(), 1);
    base::Registry("Software\\Emulators\\Vextrel", dir.file("config/Emulators/Vextrel.ini"))
        .writeDword("RunInBackground", 0);

    form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->Settings.Emulator = exe;
    form->Settings.DefPathCas = dir.path();
    form->FormActivate();
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), test::kPatienceMs));
    // The window manager maximises it in its own time.
    ASSERT_TRUE(test::pumpUntil([this] {
      return form->frameGeometry().size() == form->screen()->availableGeometry().size();
    })) << "the window manager never maximised the workbench";
    shots = tvc::test::buildDir() + "/tests/ide/desktop-shots";
    std::filesystem::create_directories(shots);
  }
  void TearDown() override {
    if (form) form->StopDebugSession(true);
    form.reset();
    // Emulators this test started (by their window names, none else).
    run("xdotool", {"search", "--name", "^Vextrel", "windowkill"});
    if (wm.state() != QProcess::NotRunning) {
      wm.terminate();
      wm.waitForFinished(5000);
    }
  }
  std::string write(const std::string& name, const std::string& text) {
    return writeTestFile(dir, name, text);
  }
  void key(QWidget* target, Qt::Key k) {
    form->activateWindow();
    // Under the window manager the activation can lag; the key goes either way.
    (void)QTest::qWaitForWindowActive(form.get(), test::kPatienceMs);
    QTest::keyClick(target, k);
    // A build the key started runs beside the window; its result is awaited.
    form->WaitForBuilds();
  }
  bool stoppedAtLine(int line) { return ide::stoppedAtLine(*form, line, kLong); }
  // The counting program open, with a breakpoint set by F9 on its line 4.
  bool openCountingProgramWithABreakpoint() {
    if (!form->OpenSourceFile(write("count.zq80asm", kCountingProgram))) return false;
    form->CurrentEditor->setCursorPosition(3, 0);
    key(form->CurrentEditor, Qt::Key_F9);
    return true;
  }
  // Stop pressed in the debugger: true once the session has ended.
  bool endSession() {
    form->StopDebugExecute();
    return pumpUntil([&] { return !form->TCPServer->active(); }, kLong);
  }
  // F5 until the session has started.
  bool startDebugging() {
    return ide::startDebugging(
        *form, [this] { key(form->CurrentEditor, Qt::Key_F5); }, kLong);
  }
  // The whole screen, saved under name.
  // With shows, the screen once it shows what the caller checks: both
  // programs paint, and the window manager places them, in their own time.
  // Asked four times a second; after kLong the last screen is taken, and the
  // caller's checks say what it lacks.
  QImage screenshot(const std::string& name,
                    const std::function<bool(const QImage&)>& shows = nullptr) {
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QElapsedTimer clock;
    clock.start();
    while (shows && !shows(image) && clock.elapsed() < kLong) {
      QTest::qWait(250);
      image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }
    image.save(QString::fromStdString(shots + "/" + name + ".png"));
    return image;
  }
  // Whether the emulator's window is in view, not behind the workbench: its
  // frame's middle is not what the workbench paints there.
  bool emulatorInView(const QImage& shot) {
    const QRect emulator = emulatorFrame();
    if (emulator.isEmpty()) return false;
    const QImage own = form->grab().toImage();
    const QPoint mid = emulator.center() - form->mapToGlobal(QPoint(0, 0));
    return shot.pixel(emulator.center()) != own.pixel(mid);
  }
  // True when the widget shows on the screen as it paints itself: no other
  // window covers it.
  static bool uncovered(const QImage& screen, QWidget* widget) {
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    const QImage shown = screen.copy(QRect(at, own.size() / own.devicePixelRatio()))
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != own.size()) return false;
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x)
        if (own.pixel(x, y) != shown.pixel(x, y)) ++differing;
    // A caret may blink; a window on top changes whole areas.
    return differing < own.width() * own.height() / 100;
  }
  // The emulator window's frame on the screen (through the window manager).
  QRect emulatorFrame() {
    QString id, geometry;
    if (!run("xdotool", {"search", "--onlyvisible", "--name", "^Vextrel"}, &id)) return {};
    id = id.split('\n').first();
    if (!run("xdotool", {"getwindowgeometry", "--shell", id}, &geometry)) return {};
    QRect r;
    for (const QString& line : geometry.split('\n')) {
      const QStringList kv = line.split('=');
      if (kv.size() != 2) continue;
      if (kv[0] == "X") r.moveLeft(kv[1].toInt());
      if (kv[0] == "Y") r.moveTop(kv[1].toInt());
      if (kv[0] == "WIDTH") r.setWidth(kv[1].toInt());
      if (kv[0] == "HEIGHT") r.setHeight(kv[1].toInt());
    }
    return r;
  }
  bool emulatorRunning() {
    QString id;
    return run("xdotool", {"search", "--onlyvisible", "--name", "^Vextrel"}, &id) && !id.isEmpty();
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  QProcess wm;
  uint16_t port = 0;
  std::unique_ptr<TFormMain> form;
  std::string shots;
};

TEST_F(DebuggerDesktop, ASessionDrivenAsAUserDoes) {
  ASSERT_TRUE(openCountingProgramWithABreakpoint());
  form->AddWatchVariable("counter", 0x400A, 0, false, "counter");

  // F5 starts the emulator beside the panels and stops at the breakpoint.
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  QImage shot = screenshot("1-first-stop", [&](const QImage& screen) {
    return uncovered(screen, form->SynMemoRegisters) && uncovered(screen, form->GridVariables) &&
           emulatorInView(screen);
  });
  const QRect emulator = emulatorFrame();
  ASSERT_FALSE(emulator.isEmpty());
  const QRect panel(form->PanelDebugger->mapToGlobal(QPoint(0, 0)), form->PanelDebugger->size());
  EXPECT_FALSE(emulator.intersects(panel))
      << "emulator " << emulator.x() << "," << emulator.y() << " " << emulator.width() << "x"
      << emulator.height() << " over the panel at " << panel.x();
  EXPECT_TRUE(uncovered(shot, form->SynMemoRegisters)) << "the register panel is covered";
  EXPECT_TRUE(emulatorInView(shot)) << "the emulator is hidden";
  EXPECT_TRUE(uncovered(shot, form->GridVariables)) << "the watch grid is covered";

  // Steps.
  key(form->CurrentEditor, Qt::Key_F10);
  ASSERT_TRUE(stoppedAtLine(5));
  key(form->CurrentEditor, Qt::Key_F10);
  ASSERT_TRUE(stoppedAtLine(6));

  // Go without breakpoints, then one set while the loop runs stops it.
  form->DbgClearAllBreakpointsExecute();
  key(form->CurrentEditor, Qt::Key_F5);
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugTargetStopped(); }, kLong));
  EXPECT_FALSE(pumpUntil([&] { return form->DebugTargetStopped(); }, 1500));
  form->CurrentEditor->setCursorPosition(5, 0);
  key(form->CurrentEditor, Qt::Key_F9);
  ASSERT_TRUE(stoppedAtLine(6)) << "a breakpoint set while running";
  shot = screenshot("2-stop-set-while-running", [&](const QImage& screen) {
    return uncovered(screen, form->SynMemoRegisters);
  });
  EXPECT_TRUE(uncovered(shot, form->SynMemoRegisters));

  // The emulator's close box while the target is stopped: it closes, and
  // the workbench ends the session.
  // The window manager's close (Alt+F4 on the activated emulator window, as
  // its close box does: a close request to the program).
  QString id;
  ASSERT_TRUE(run("xdotool", {"search", "--onlyvisible", "--name", "^Vextrel"}, &id));
  id = id.split('\n').first();
  ASSERT_TRUE(run("xdotool", {"windowactivate", "--sync", id}));
  ASSERT_TRUE(run("xdotool", {"key", "--clearmodifiers", "alt+F4"}));
  const bool closed = pumpUntil([&] { return !emulatorRunning(); }, 20000);
  screenshot("3-emulator-closed");
  ASSERT_TRUE(closed) << "the stopped emulator closes";
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kLong));
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("A debug kapcsolat megszakadt"));

  // A second session, a C program compiled by the other compiler, in a new
  // emulator; its breakpoint stays with its C line.
  ASSERT_TRUE(form->OpenSourceFile(write("t.c", kCountingC)));
  const int cSlot = form->ActiveSlot();
  form->Settings.CompilerType = 0;
  form->CompileAsmExecute();
  form->WaitForBuilds();
  const int gSlot = TFormMain::SlotOf(
      form->PageControl1->widget(form->FindTabByCaption(TFormMain::kGeneratedTab)));
  QsciScintilla* generated = form->EditorPanels[gSlot].CodeEditor;
  auto lineOf = [&](const char* text) {
    for (int l = 1; l <= generated->lines(); ++l)
      if (generated->text(l - 1).contains(text)) return l;
    return 0;
  };
  const int smallC = lineOf("LD\tHL,(qcount)");
  ASSERT_GT(smallC, 0);
  form->ActivateEditorTab(generated);
  form->ToggleBreakpoint(smallC);
  form->Settings.CompilerType = 1;
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(pumpUntil([&] { return form->DebugTargetStopped(); }, kLong))
      << form->MemoOutput->toPlainText().toStdString();
  EXPECT_EQ(form->PcTab, gSlot);
  ASSERT_EQ(form->EditorPanels[gSlot].Breakpoints.count(), 1);
  EXPECT_EQ(form->PcLine, form->EditorPanels[gSlot].Breakpoints.lines()[0]);
  shot = screenshot("4-second-session", [&](const QImage& screen) {
    return uncovered(screen, form->SynMemoRegisters);
  });
  EXPECT_TRUE(uncovered(shot, form->SynMemoRegisters));
  ASSERT_TRUE(endSession());
}

// A start that failed once the emulator had reset its machine (here another
// program's start message while the workbench's debugger listened to no
// one) leaves the machine booting on, so the user's next F5 in the
// workbench starts a session: the emulator, with RunInBackground off, is
// behind the workbench by then and would otherwise wait there, never ready.
TEST_F(DebuggerDesktop, AStartThatFailedLeavesTheEmulatorReadyForTheNext) {
  ASSERT_TRUE(openCountingProgramWithABreakpoint());
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(endSession());

  base::winmsg::WindowSystem windows;
  const base::winmsg::Handle emulator = windows.findWindow(base::winmsg::EmulatorWindowClass);
  ASSERT_NE(emulator, 0u);
  const auto reply = windows.sendMessage(emulator, base::debuglink::WM_DBG_START, 0,
                                         base::debuglink::dbgStartLParam(0x4000, 0x4010), kLong);
  ASSERT_TRUE(reply.ok());
  ASSERT_TRUE(base::debuglink::parseDbgStartFailed(reply.value)) << reply.value;

  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(endSession());
}

// A start while the machine has not reached its prompt yet is refused as
// not ready, and the machine runs on behind the workbench until it is ready:
// the start's next try finds it there. Here the user goes back to the
// workbench as soon as the emulator's window has come up, before its machine
// has booted (as a slow start on a busy desktop leaves it); with
// RunInBackground off the emulator would stand there without running, never
// ready, whatever F5 did.
TEST_F(DebuggerDesktop, AStartBeforeTheMachineIsReadyLetsItBootBehindTheWorkbench) {
  ASSERT_TRUE(openCountingProgramWithABreakpoint());

  QTimer backToTheWorkbench;
  QObject::connect(&backToTheWorkbench, &QTimer::timeout, [&] {
    QString id;
    if (!run("xdotool", {"search", "--onlyvisible", "--name", "^Vextrel"}, &id) || id.isEmpty())
      return;
    backToTheWorkbench.stop();
    // As a click on the workbench would: through the window manager.
    run("xdotool", {"windowactivate", QString::number(form->winId())});
  });
  backToTheWorkbench.start(20);
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  EXPECT_FALSE(backToTheWorkbench.isActive());
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(endSession());
}

// At the desktop's size (run at 1920x1080 and at 1280x800, see
// CMakeLists.txt) the panels of a session show their whole texts: the
// register memo all its lines without a scroll bar, the output pane beside
// the debugger's panel every line of the start whole (wrapped at its width).
TEST_F(DebuggerDesktop, ASessionsPanelsShowTheirWholeTexts) {
  ASSERT_TRUE(openCountingProgramWithABreakpoint());
  // F5 again while the session starts: the pane says so in a line of its
  // own, which stays beside the debugger's panel.
  key(form->CurrentEditor, Qt::Key_F5);
  ASSERT_TRUE(form->DebugSessionStarting());
  // At once: the emulator the start launched takes the focus, and a wait for
  // the workbench's activation could outlast the start on a loaded machine.
  QTest::keyClick(form->CurrentEditor, Qt::Key_F5);
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  screenshot("panels-" + std::to_string(QGuiApplication::primaryScreen()->size().width()));

  QsciScintilla* memo = form->SynMemoRegisters;
  EXPECT_EQ(memo->lines(), 13);
  EXPECT_EQ(memo->firstVisibleLine(), 0);
  EXPECT_GE(memo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN), 13)
      << "the memo shows " << memo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) << " lines";
  EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
  EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
  // Every stop's longest line is in sight.
  for (int line = 0; line < memo->lines(); ++line) {
    QByteArray text = memo->text(line).trimmed().toUtf8();
    EXPECT_LE(
        memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, static_cast<void*>(text.data())),
        memo->viewport()->width())
        << text.toStdString();
  }

  OutputPane* pane = form->MemoOutput;
  ASSERT_TRUE(
      pane->toPlainText().contains("A debug munkamenet indítása folyamatban, kérem várjon."));
  EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0)
      << "the pane is " << pane->viewport()->width() << " pixels wide";
  EXPECT_LE(pane->document()->size().width(), pane->viewport()->width());
  ASSERT_TRUE(endSession());
}
// F5 while the emulator shows a dialog (its sound recording's save dialog,
// Alt+U): the machine stands still until the dialog closes, so the start
// waits, and the output pane says for what within seconds. Shift+F5 ends
// that start; the dialog closed afterwards starts no session, and the next
// F5 starts one.
TEST_F(DebuggerDesktop, AStartWaitsForADialogInTheEmulatorAndSaysSo) {
  ASSERT_TRUE(openCountingProgramWithABreakpoint());
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(endSession());

  QString id;
  ASSERT_TRUE(run("xdotool", {"search", "--onlyvisible", "--name", "^Vextrel"}, &id));
  id = id.split('\n').first();
  const auto dialogOpen = [] {
    QString found;
    return run("xdotool", {"search", "--onlyvisible", "--name", "^Hangfelvétel"}, &found) &&
           !found.isEmpty();
  };
  ASSERT_TRUE(pumpUntil(
      [&] {
        run("xdotool", {"windowactivate", "--sync", id});
        run("xdotool", {"key", "--clearmodifiers", "alt+u"});
        return pumpUntil(dialogOpen, 3000);
      },
      kLong))
      << "the emulator's dialog never opened";

  const auto output = [&] { return form->MemoOutput->toPlainText(); };
  QElapsedTimer clock;
  clock.start();
  key(form->CurrentEditor, Qt::Key_F5);
  ASSERT_TRUE(pumpUntil(
      [&] {
        return output().contains(
            "vár: az emulátorban egy párbeszédablak van nyitva; bezárása után folytatódik.");
      },
      kLong))
      << output().toStdString();
  EXPECT_LT(clock.elapsed(), 15000);
  EXPECT_TRUE(form->DebugSessionStarting());
  form->activateWindow();
  (void)QTest::qWaitForWindowActive(form.get(), test::kPatienceMs);
  QTest::keyClick(form->CurrentEditor, Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugSessionStarting(); }, kLong));
  EXPECT_TRUE(output().contains("A debug munkamenet indítása megszakítva."))
      << output().toStdString();
  EXPECT_FALSE(output().contains("nem indult")) << output().toStdString();

  // The dialog closed (Escape in it): no session follows.
  ASSERT_TRUE(pumpUntil(
      [&] {
        QString dialog;
        if (run("xdotool", {"search", "--onlyvisible", "--name", "^Hangfelvétel"}, &dialog) &&
            !dialog.isEmpty()) {
          run("xdotool", {"windowactivate", "--sync", dialog.split('\n').first()});
          run("xdotool", {"key", "--clearmodifiers", "Escape"});
        }
        return !pumpUntil(dialogOpen, 1000);
      },
      kLong))
      << "the emulator's dialog never closed";
  EXPECT_FALSE(pumpUntil([&] { return form->TCPServer->active(); }, 5000));
  EXPECT_FALSE(form->DebugTargetStopped());
  EXPECT_TRUE(emulatorRunning());

  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << output().toStdString();
  ASSERT_TRUE(endSession());
}

}  // namespace
}  // namespace ide
