// The workbench's debugger against the real emulator with the real bridge:
// vextrel runs as a second process (offscreen, its own settings and window
// folder), the workbench finds its window, serves the link and drives the
// session: an assembly program stopped at a breakpoint, stepped, read,
// resumed and ended; then a C program through its generated assembly.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DebuggerFixture.h"
#include "FreePort.h"
#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Net.h"
#include "base/Registry.h"
#include "base/TempDir.h"
#include "base/WinMsg.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/debug/DebugLinkServer.h"
#include "tests/base/BuildPaths.h"

namespace ide {
namespace {

using test::pumpUntil;

// The emulator's start and the machine's boot; generous for a loaded
// machine, a passing run never waits it out.
constexpr int kBootMs = 120000;

using test::freePort;

class DebuggerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    // The window folder of this test only, shared with its emulator.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string exe = tvc::test::binPath("vextrel");
    if (!base::files::isRegularFile(exe)) GTEST_SKIP() << "vextrel not built";
    port = freePort();
    ASSERT_NE(port, 0);
    // Both ends take the link's port from the environment: the emulator
    // started below and the workbench made in this process.
    setenv(dl::DebugLinkPortVariable, std::to_string(port).c_str(), 1);
    base::Registry("Software\\Emulators\\Vextrel", dir.file("config/Emulators/Vextrel.ini"))
        .writeDword("RunInBackground", 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("SDL_JOYSTICK_DISABLED", "1");
    emulator.setProcessEnvironment(env);
    emulator.setProgram(QString::fromStdString(exe));
    emulator.setStandardOutputFile(QProcess::nullDevice());
    emulator.setStandardErrorFile(QProcess::nullDevice());
    emulator.start();
    ASSERT_TRUE(emulator.waitForStarted(kBootMs));

    form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    form->Settings.DefPathCas = dir.path();
    // The workbench finds the running emulator's window.
    ASSERT_TRUE(pumpUntil(
        [&] { return form->Windows().findWindow(base::winmsg::EmulatorWindowClass) != 0; },
        kBootMs));
  }
  void TearDown() override {
    form.reset();
    if (emulator.state() != QProcess::NotRunning) {
      emulator.kill();
      emulator.waitForFinished(5000);
    }
  }
  std::string write(const std::string& name, const std::string& text) {
    return writeTestFile(dir, name, text);
  }
  void caretTo(int line) { form->CurrentEditor->setCursorPosition(line - 1, 0); }
  bool stoppedAtLine(int line) { return ide::stoppedAtLine(*form, line, kBootMs); }
  bool startDebugging() {
    return ide::startDebugging(
        *form,
        [this] {
          form->GoDebugExecute();
          form->WaitForBuilds();
        },
        kBootMs);
  }
  QString registers() const { return form->SynMemoRegisters->text(); }
  QString output() const { return form->MemoOutput->toPlainText(); }
  // A key pressed in the editor of the active window, as a user presses it.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form->CurrentEditor, key, modifiers);
    // A build the key started runs beside the window; its result is awaited.
    form->WaitForBuilds();
  }
  void endSession() {
    form->StopDebugExecute();
    ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
    EXPECT_EQ(emulator.state(), QProcess::Running);  // the emulator goes on
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  QProcess emulator;
  uint16_t port = 0;
  std::unique_ptr<TFormMain> form;
};

TEST_F(DebuggerEndToEnd, AssemblyProgramStopsStepsAndEnds) {
  ASSERT_TRUE(form->OpenSourceFile(write("count.zq80asm", kCountingProgram)));
  form->ToggleBreakpoint(4);
  form->AddWatchVariable("counter", 0x400A, 0, false);
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(registers().contains("PC  $4003"));
  form->StepDebugExecute();
  ASSERT_TRUE(stoppedAtLine(5));
  EXPECT_TRUE(registers().contains(" AF  $01")) << registers().toStdString();
  form->StepDebugExecute();
  ASSERT_TRUE(stoppedAtLine(6));
  EXPECT_TRUE(registers().contains(" BC  $01")) << registers().toStdString();
  form->StepDebugExecute();
  ASSERT_TRUE(stoppedAtLine(7));
  EXPECT_EQ(form->GridVariables->item(0, 6)->text(), "1");
  // Resume: the loop comes round to the breakpoint with the next count.
  form->GoDebugExecute();
  form->WaitForBuilds();
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugTargetStopped(); }, kBootMs));
  ASSERT_TRUE(stoppedAtLine(4));
  EXPECT_EQ(form->GridVariables->item(0, 6)->text(), "1");
  EXPECT_TRUE(registers().contains(" AF  $01")) << registers().toStdString();
  endSession();
}

// The user ends a start (Shift+F5) that the emulator could not take yet (it
// is stopped, as a busy one is for a while): when the emulator comes to the
// start message, it leaves its machine alone (no reset, no program asked for
// on the link's port), and the next F5 starts a session there.
TEST_F(DebuggerEndToEnd, AStartEndedBeforeABusyEmulatorTookItLeavesTheMachineAlone) {
  ASSERT_TRUE(form->OpenSourceFile(write("loop.zq80asm",
                                         "\t\torg\t4000h\r\n"    // 1
                                         "start\tld\tb,0\r\n"    // 2
                                         "loop\tinc\tb\r\n"      // 3
                                         "\t\tjr\tloop\r\n")));  // 4
  // A session first: the machine has booted and takes starts.
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  endSession();
  const pid_t emulatorPid = static_cast<pid_t>(emulator.processId());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ::kill(emulatorPid, SIGSTOP);
    press(Qt::Key_F5);
    ASSERT_TRUE(pumpUntil([&] { return form->TCPServer->active(); }, kBootMs));
    ASSERT_TRUE(pumpUntil([&] { return form->StartMessageOut(); }, kBootMs));
    press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return !form->DebugSessionStarting(); }, kBootMs));
    EXPECT_TRUE(output().contains("A debug munkamenet indítása megszakítva."))
        << output().toStdString();
    // The ended start stops waiting for the reply.
    ASSERT_TRUE(pumpUntil([&] { return !form->StartMessageOut(); }, kBootMs));
    // Whoever listens on the link's port now hears nothing from that emulator.
    std::atomic<int> connections{0};
    base::net::Server listener;
    ASSERT_TRUE(
        listener.start({port, 4, true}, [&](const base::net::ConnectionPtr&) { ++connections; }));
    ::kill(emulatorPid, SIGCONT);
    // Answered after the start message it had queued (a taken start would
    // have knocked on the port within its handling), and a moment more.
    EXPECT_EQ(form->Windows()
                  .sendMessage(form->EmulatorWindow, base::winmsg::WM_NULL, 0, 0, kBootMs)
                  .status,
              base::winmsg::SendStatus::Ok);
    QTest::qWait(500);
    listener.stop();
    EXPECT_EQ(connections.load(), 0) << "the ended start reset the machine and asked for a program";
    EXPECT_FALSE(form->DebugSessionActive());
  }
  // The next F5 starts a session on that emulator and stops at its breakpoint.
  form->ToggleBreakpoint(3);
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(3)) << output().toStdString();
  endSession();
}

// A breakpoint set while the loop runs stops it there; the emulator, stopped
// at it, still answers a quit signal (as its close box): it exits, and the
// workbench ends its session and says why.
TEST_F(DebuggerEndToEnd, BreakpointWhileRunningThenTheStoppedEmulatorIsClosed) {
  ASSERT_TRUE(form->OpenSourceFile(write("loop.zq80asm",
                                         "\t\torg\t4000h\r\n"    // 1
                                         "start\tld\tb,0\r\n"    // 2
                                         "loop\tinc\tb\r\n"      // 3
                                         "\t\tld\ta,b\r\n"       // 4
                                         "\t\tjr\tloop\r\n")));  // 5
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  // The program runs; no stop comes by itself.
  EXPECT_FALSE(pumpUntil([&] { return form->DebugTargetStopped(); }, 1000));
  caretTo(4);
  form->CmdDbgAddBreakPointExecute();
  ASSERT_TRUE(stoppedAtLine(4)) << form->MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(registers().contains("PC  $4003")) << registers().toStdString();

  emulator.terminate();  // SIGTERM while the target is stopped
  ASSERT_TRUE(emulator.waitForFinished(kBootMs)) << "a stopped emulator must still quit";
  EXPECT_EQ(emulator.exitStatus(), QProcess::NormalExit);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  EXPECT_FALSE(form->PanelDebugger->isVisibleTo(form.get()));
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("A debug kapcsolat megszakadt"));
}

// A loop that waits a frame on a HALT each pass and goes through a rarer
// part every 128th frame (some 2.5 s).
const char* const kFrameLoopProgram =
    "\t\torg\t4000h\r\n"        // 1
    "start\tei\r\n"             // 2
    "loop\tld\ta,(count)\r\n"   // 3
    "\t\tinc\ta\r\n"            // 4
    "\t\tld\t(count),a\r\n"     // 5
    "\t\thalt\r\n"              // 6
    "\t\tand\t7Fh\r\n"          // 7
    "\t\tjr\tnz,loop\r\n"       // 8
    "rare\tld\ta,(rounds)\r\n"  // 9
    "\t\tinc\ta\r\n"            // 10
    "\t\tld\t(rounds),a\r\n"    // 11
    "\t\tjr\tloop\r\n"          // 12
    "count\tdb\t0\r\n"          // 13
    "rounds\tdb\t0\r\n";        // 14

// Breakpoints and watch points changed while the program runs reach it at
// once, however the session began: F5 without breakpoints, F5 with one, run
// to cursor, Go after a stop. F9 on a line the running loop passes stops it
// there; the breakpoint set on the rarer part while running stops it there,
// and taken away again while running (right after Go from it: the loop
// comes round to it 128 frames later) lets the program run through it to
// the watch point whose relation was chosen meanwhile. No stop is waited
// for with a time limit that a passing run could reach.
TEST_F(DebuggerEndToEnd, ChangesWhileTheProgramRunsStopItAtOnce) {
  ASSERT_TRUE(form->OpenSourceFile(write("frames.zq80asm", kFrameLoopProgram)));
  const auto running = [&] {
    return pumpUntil([&] { return !form->DebugTargetStopped(); }, kBootMs) &&
           form->DebugSessionActive();
  };
  const auto stopOnRunningLine = [&](int line) {
    ASSERT_TRUE(running());
    caretTo(line);
    press(Qt::Key_F9);
    ASSERT_TRUE(stoppedAtLine(line)) << output().toStdString();
  };

  // F5 without breakpoints.
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  const int symbol = form->Assembler->FindSymbol("rounds");
  ASSERT_GE(symbol, 0);
  const uint16_t roundsAt = uint16_t(form->Assembler->Symbols[symbol].Value);
  form->AddWatchVariable("rounds", roundsAt, 0, false);  // not watched yet
  stopOnRunningLine(4);
  press(Qt::Key_F9);  // taken away while stopped: Go's flag word carries it
  press(Qt::Key_F5);
  stopOnRunningLine(9);
  // The watch's reference: the count two writes on (the stopped pass still
  // writes one), typed in while the program is stopped.
  const uint8_t rounds = form->MemoryMirror[roundsAt];
  const auto cell = [&](int column) {
    form->GridVariables->scrollToItem(form->GridVariables->item(0, column));
    return form->GridVariables->visualItemRect(form->GridVariables->item(0, column)).center();
  };
  const QPoint reference = cell(8);
  QTest::mouseClick(form->GridVariables->viewport(), Qt::LeftButton, Qt::NoModifier, reference);
  QTest::mouseDClick(form->GridVariables->viewport(), Qt::LeftButton, Qt::NoModifier, reference);
  ASSERT_TRUE(form->TxtDbgVal->isVisible());
  form->TxtDbgVal->selectAll();
  QTest::keyClicks(form->TxtDbgVal, QString::number(rounds + 2));
  QTest::keyClick(form->TxtDbgVal, Qt::Key_Return);
  ASSERT_EQ(form->DebugVariables[0].reference, rounds + 2);
  // Go from the rarer part: the loop comes round to it in 128 frames. The
  // breakpoint goes and the watch's relation comes meanwhile.
  caretTo(9);
  press(Qt::Key_F5);
  ASSERT_TRUE(running());
  press(Qt::Key_F9);
  QTest::mouseClick(form->GridVariables->viewport(), Qt::LeftButton, Qt::NoModifier, cell(7));
  ASSERT_TRUE(form->CmbDbgVarRel->isVisible());
  QTest::keyClicks(form->CmbDbgVarRel, "=");
  ASSERT_EQ(form->DebugVariables[0].relation, 2);
  // The program ran through the rarer part and stopped after the write.
  ASSERT_TRUE(stoppedAtLine(12)) << form->LblDbgLocation->text().toStdString();
  EXPECT_EQ(form->MemoryMirror[roundsAt], uint8_t(rounds + 2));
  EXPECT_TRUE(form->EditorPanels[form->ActiveSlot()].Breakpoints.empty());
  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));

  // F5 with a breakpoint, which stops the program at its start.
  form->DelAllVariablesClick();
  caretTo(2);
  press(Qt::Key_F9);
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(2)) << output().toStdString();
  press(Qt::Key_F5);
  stopOnRunningLine(5);
  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  caretTo(5);
  press(Qt::Key_F9);
  caretTo(2);
  press(Qt::Key_F9);

  // Run to cursor.
  caretTo(3);
  ASSERT_TRUE(ide::startDebugging(
      *form, [&] { press(Qt::Key_F10, Qt::ControlModifier); }, kBootMs))
      << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(3)) << output().toStdString();
  press(Qt::Key_F5);
  stopOnRunningLine(7);
  endSession();
}

// The start's refusals, each with its cause in the output pane, soon: an
// emulator that answers nothing (stopped with SIGSTOP) is given up within 15
// s, and F5 is answered meanwhile and after; a link that another program
// holds is said to be busy. Until the first stop the register panel shows
// empty fields.
TEST_F(DebuggerEndToEnd, RefusedStartsSayWhySoon) {
  // The start's own 15-second budget is checked step by step in the session's
  // tests; here, with room for a busy machine, that it ends long before the
  // minutes a stalled start used to take.
  constexpr int kGiveUpMs = 45000;
  ASSERT_TRUE(form->OpenSourceFile(write("loop.zq80asm",
                                         "\t\torg\t4000h\r\n"    // 1
                                         "start\tld\tb,0\r\n"    // 2
                                         "loop\tinc\tb\r\n"      // 3
                                         "\t\tjr\tloop\r\n")));  // 4
  const auto output = [&] { return form->MemoOutput->toPlainText(); };
  const qint64 emulatorPid = emulator.processId();

  // Stopped: the start gives up within 15 s, saying the emulator did not answer.
  ::kill(static_cast<pid_t>(emulatorPid), SIGSTOP);
  QElapsedTimer clock;
  clock.start();
  form->GoDebugExecute();
  form->WaitForBuilds();
  ASSERT_TRUE(form->DebugSessionStarting());
  ASSERT_TRUE(pumpUntil([&] { return form->TCPServer->active(); }, kBootMs));
  form->GoDebugExecute();  // pressed again while it starts: answered
  form->WaitForBuilds();
  EXPECT_TRUE(output().contains("A debug munkamenet indítása folyamatban"))
      << output().toStdString();
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugSessionStarting(); }, kGiveUpMs));
  EXPECT_LT(clock.elapsed(), kGiveUpMs);
  EXPECT_TRUE(output().contains("A debug munkamenet nem indult: az emulátor nem válaszolt"))
      << output().toStdString();
  EXPECT_FALSE(form->TCPServer->active());

  // Another program holds the link when the emulator's bridge connects.
  ASSERT_TRUE(output().count("A debug munkamenet nem indult") == 1);
  form->GoDebugExecute();  // F5 after the refusal starts again
  form->WaitForBuilds();
  ASSERT_TRUE(form->DebugSessionStarting());
  ASSERT_TRUE(pumpUntil([&] { return form->TCPServer->active(); }, kBootMs));
  const base::net::ConnectionPtr holder = base::net::connectLoopback(port, 5000);
  ASSERT_TRUE(holder);
  clock.restart();
  ::kill(static_cast<pid_t>(emulatorPid), SIGCONT);
  // The start messages the stopped emulator missed may be answered first.
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugSessionStarting(); }, kBootMs));
  EXPECT_LT(clock.elapsed(), kGiveUpMs);
  EXPECT_TRUE(output().contains(
      "A debug munkamenet nem indult: a debugger foglalt: egy másik program tartja a kapcsolatát."))
      << output().toStdString();
  EXPECT_FALSE(output().contains("libzqdebug.so"));
  holder->close();

  // Free again: the session starts; the program runs with no stop, and the
  // register panel has empty fields, no placeholder of its template.
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  EXPECT_FALSE(pumpUntil([&] { return form->DebugTargetStopped(); }, 500));
  for (const char* placeholder : {":PC:", ":SP:", ":AF:", ":UNDERVID:", ":PG0"})
    EXPECT_FALSE(registers().contains(placeholder)) << registers().toStdString();
  endSession();
}

TEST_F(DebuggerEndToEnd, CProgramStopsInItsGeneratedAssembly) {
  ASSERT_TRUE(form->OpenSourceFile(write("t.c", kCountingC)));
  const int cSlot = form->ActiveSlot();
  form->CompileAsmExecute();
  form->WaitForBuilds();
  const int page = form->FindTabByCaption(TFormMain::kGeneratedTab);
  ASSERT_GE(page, 0);
  const int gSlot = TFormMain::SlotOf(form->PageControl1->widget(page));
  QsciScintilla* generated = form->EditorPanels[gSlot].CodeEditor;
  int line = 0;
  for (int l = 1; l <= generated->lines() && !line; ++l)
    if (generated->text(l - 1).contains("LD\tHL,(qcount)")) line = l;
  ASSERT_GT(line, 0);
  form->ActivateEditorTab(generated);
  form->ToggleBreakpoint(line);
  const int symbol = form->Assembler->FindSymbol("qcount");
  ASSERT_GE(symbol, 0);
  form->AddWatchVariable("count", form->Assembler->Symbols[symbol].Value, 0, true);
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  ASSERT_TRUE(startDebugging()) << form->MemoOutput->toPlainText().toStdString();
  ASSERT_TRUE(pumpUntil([&] { return form->DebugTargetStopped(); }, kBootMs))
      << form->MemoOutput->toPlainText().toStdString();
  EXPECT_EQ(form->PcTab, gSlot);
  EXPECT_EQ(form->PcLine, line);
  EXPECT_EQ(form->ActiveSlot(), gSlot);
  form->StepDebugExecute();
  ASSERT_TRUE(
      pumpUntil([&] { return form->DebugTargetStopped() && form->PcLine > line; }, kBootMs));
  const QString before = form->GridVariables->item(0, 6)->text();
  form->GoDebugExecute();
  form->WaitForBuilds();
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugTargetStopped(); }, kBootMs));
  ASSERT_TRUE(
      pumpUntil([&] { return form->DebugTargetStopped() && form->PcLine == line; }, kBootMs));
  EXPECT_EQ(form->GridVariables->item(0, 6)->text().toInt(), before.toInt() + 1);
  endSession();
}

// A program that runs with interrupts enabled, as the system keeps them: a
// system call (RST 30h and its function's byte), a subroutine, a HALT, and a
// DI section longer than a frame closed by EI (an interrupt waits when the
// section ends). Three rounds, then back to BASIC: a new session can start.
const char* const kFlowProgram =
    "\t\torg\t4000h\r\n"      // 1
    "start\tei\r\n"           // 2
    "\t\tld\ta,3\r\n"         // 3
    "\t\tld\t(count),a\r\n"   // 4
    "loop\tld\tde,text\r\n"   // 5
    "\t\tld\tbc,1\r\n"        // 6
    "\t\trst\t30h\r\n"        // 7
    "\t\tdb\t2\r\n"           // 8
    "\t\tcall\tbump\r\n"      // 9
    "\t\thalt\r\n"            // 10
    "\t\tdi\r\n"              // 11
    "\t\tcall\tdelay\r\n"     // 12
    "\t\tei\r\n"              // 13
    "\t\tnop\r\n"             // 14
    "\t\tld\thl,count\r\n"    // 15
    "\t\tdec\t(hl)\r\n"       // 16
    "\t\tjr\tnz,loop\r\n"     // 17
    "\t\tret\r\n"             // 18
    "bump\tinc\ta\r\n"        // 19
    "\t\tret\r\n"             // 20
    "delay\tld\thl,5000\r\n"  // 21  5000 rounds of 26 T-states: two frames
    "wait\tdec\thl\r\n"       // 22
    "\t\tld\ta,h\r\n"         // 23
    "\t\tor\tl\r\n"           // 24
    "\t\tjr\tnz,wait\r\n"     // 25
    "\t\tret\r\n"             // 26
    "count\tdb\t0\r\n"        // 27
    "text\tdb\t\".\"\r\n";    // 28

// A step (F10) from every instruction line of the program's round lands on
// the next line of its flow, whatever the machine does meanwhile: the
// system call is stepped over to the line after its byte, an interrupt
// taken during a step runs to its return, a HALT waits for its interrupt
// and goes on after it. Step into (F11) enters the subroutines, and every
// line of theirs steps on in the same way (the DI loop is left with run to
// cursor). Repeated over several sessions in one workbench process.
TEST_F(DebuggerEndToEnd, EveryStepLandsOnTheNextLineOfTheProgramsFlow) {
  struct Step {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // Two rounds of the loop: every line stepped over, then the subroutines
  // entered.
  const Step steps[] = {
      {5, Qt::Key_F10, none, 6},   {6, Qt::Key_F10, none, 7},
      {7, Qt::Key_F10, none, 9},   {9, Qt::Key_F10, none, 10},
      {10, Qt::Key_F10, none, 11}, {11, Qt::Key_F10, none, 12},
      {12, Qt::Key_F10, none, 13}, {13, Qt::Key_F10, none, 14},
      {14, Qt::Key_F10, none, 15}, {15, Qt::Key_F10, none, 16},
      {16, Qt::Key_F10, none, 17}, {17, Qt::Key_F10, none, 5},
      {5, Qt::Key_F10, none, 6},   {6, Qt::Key_F10, none, 7},
      {7, Qt::Key_F10, none, 9},   {9, Qt::Key_F11, none, 19},
      {19, Qt::Key_F10, none, 20}, {20, Qt::Key_F10, none, 10},
      {10, Qt::Key_F10, none, 11}, {11, Qt::Key_F10, none, 12},
      {12, Qt::Key_F11, none, 21}, {21, Qt::Key_F10, none, 22},
      {22, Qt::Key_F10, none, 23}, {23, Qt::Key_F10, none, 24},
      {24, Qt::Key_F10, none, 25}, {25, Qt::Key_F10, none, 22},
      {22, Qt::Key_F10, none, 23}, {23, Qt::Key_F10, Qt::ControlModifier, 13},
      {13, Qt::Key_F10, none, 14}, {14, Qt::Key_F10, none, 15},
      {15, Qt::Key_F10, none, 16}, {16, Qt::Key_F10, none, 17},
      {17, Qt::Key_F10, none, 5},
  };
  ASSERT_TRUE(form->OpenSourceFile(write("flow.zq80asm", kFlowProgram)));
  caretTo(5);
  press(Qt::Key_F9);
  for (int session = 1; session <= 4; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    ASSERT_TRUE(startDebugging()) << output().toStdString();
    ASSERT_TRUE(stoppedAtLine(5)) << output().toStdString();
    for (const Step& step : steps) {
      SCOPED_TRACE("line " + std::to_string(step.from));
      ASSERT_EQ(form->PcLine, step.from);
      if (step.modifiers == Qt::ControlModifier) caretTo(step.to);  // run to cursor
      press(step.key, step.modifiers);
      ASSERT_FALSE(form->DebugTargetStopped()) << "the key sent no command";
      ASSERT_TRUE(pumpUntil([&] { return form->DebugTargetStopped(); }, kBootMs));
      ASSERT_EQ(form->PcLine, step.to) << form->LblDbgLocation->text().toStdString();
    }
    press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  }
}

// The emulator frozen (SIGSTOP) while the target is stopped at a
// breakpoint: the step the user asks for is never answered. The output pane
// names the frozen emulator within the start's time, the session ends, and
// once the emulator runs again a new session starts as usual.
TEST_F(DebuggerEndToEnd, AnEmulatorFrozenInASessionIsNamedAndTheWorkbenchGoesOn) {
  constexpr int kGiveUpMs = 45000;  // the start's 13 s with room for a loaded machine
  ASSERT_TRUE(form->OpenSourceFile(write("flow.zq80asm", kFlowProgram)));
  caretTo(5);
  press(Qt::Key_F9);
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(5)) << output().toStdString();
  const pid_t emulatorPid = static_cast<pid_t>(emulator.processId());
  ::kill(emulatorPid, SIGSTOP);
  QElapsedTimer clock;
  clock.start();
  press(Qt::Key_F10);
  const bool named = pumpUntil(
      [&] {
        return output().contains(
            "Az emulátor nem válaszol (megállították vagy lefagyott): a debug munkamenet véget "
            "ért.");
      },
      kGiveUpMs);
  const qint64 took = clock.elapsed();
  ::kill(emulatorPid, SIGCONT);
  ASSERT_TRUE(named) << output().toStdString();
  EXPECT_LT(took, kGiveUpMs);
  EXPECT_FALSE(form->DebugSessionActive());
  EXPECT_FALSE(form->PanelDebugger->isVisibleTo(form.get()));
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(5)) << output().toStdString();
  endSession();
}

// Both ends take the link's port from VEXTREL_DEBUGLINK_PORT (the fixture
// sets it for the emulator and this process alike). A workbench that
// listens elsewhere (started with another setting) is not reached by the
// bridge: the start fails at once, and the pane says so with both ports,
// not that the bridge is missing.
TEST_F(DebuggerEndToEnd, BothEndsTakeTheLinkPortFromTheEnvironment) {
  EXPECT_EQ(form->DebugLinkPort, port);
  ASSERT_TRUE(form->OpenSourceFile(write("flow.zq80asm", kFlowProgram)));
  const uint16_t other = freePort();
  ASSERT_NE(other, 0);
  ASSERT_NE(other, port);
  form->DebugLinkPort = other;
  const QString refusal = QString::fromStdString(
      "A debug munkamenet nem indult: a debug bridge nem indította el a "
      "munkamenetet: nem érte el a debuggert (127.0.0.1, " +
      std::to_string(port) + ". port); a munkapad portja " + std::to_string(other) +
      ", pedig mindkét program a " + "VEXTREL_DEBUGLINK_PORT változóból veszi a portot.");
  // Until the machine has reached its prompt the start is refused for that.
  QElapsedTimer clock;
  clock.start();
  while (!output().contains(refusal) && clock.elapsed() < kBootMs) {
    press(Qt::Key_F5);
    ASSERT_TRUE(
        pumpUntil([&] { return !form->BuildRunning() && !form->DebugSessionStarting(); }, kBootMs));
  }
  EXPECT_TRUE(output().contains(refusal)) << output().toStdString();
  EXPECT_FALSE(output().contains("libzqdebug.so")) << output().toStdString();
  EXPECT_FALSE(form->TCPServer->active());

  form->DebugLinkPort = port;
  caretTo(5);
  press(Qt::Key_F9);
  ASSERT_TRUE(startDebugging()) << output().toStdString();
  ASSERT_TRUE(stoppedAtLine(5)) << output().toStdString();
  endSession();
}

// Whether the process has ended (a zombie not reaped yet has ended too).
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 3, ") Z") == 0;
}

// The processes that run the program at path.
std::vector<pid_t> processesOf(const std::string& path) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == path && !processGone(std::stoi(name))) found.push_back(std::stoi(name));
  }
  return found;
}

// What each thread of process pid does: its name, state, processor time
// (clock ticks, user and system), the kernel function it waits in, its
// system call (number, arguments, stack and instruction pointers) and its
// kernel stack, as far as the system lets us read them.
std::string describeThreads(pid_t pid) {
  std::string text;
  std::error_code error;
  const std::filesystem::path task = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& thread : std::filesystem::directory_iterator(task, error)) {
    const auto read = [&](const char* name, bool whole = false) {
      std::ifstream file(thread.path() / name);
      std::string line, all;
      while (std::getline(file, line)) {
        all += (all.empty() ? "" : " < ") + line;
        if (!whole) break;
      }
      return all;
    };
    const std::string stat = read("stat");
    const size_t close = stat.rfind(')');
    std::istringstream fields(close == std::string::npos ? "" : stat.substr(close + 1));
    std::string state, field;
    uint64_t ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
      if (i == 0) state = field;
      if (i == 11 || i == 12) ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
    text += "  " + thread.path().filename().string() + " " + read("comm") + " " + state +
            " ticks " + std::to_string(ticks) + " wchan " + read("wchan") + " syscall " +
            read("syscall") + " stack " + read("stack", true) + "\n";
  }
  return text;
}

// The threads' stacks through gdb where it is installed and may attach. The
// workbench of this process goes on serving its events meanwhile: the start
// it watches may still succeed.
std::string backtraceOf(pid_t pid) {
  const QString gdb = QStandardPaths::findExecutable("gdb");
  if (gdb.isEmpty()) return {};
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(gdb, {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt 30"});
  if (!pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
    process.kill();
    process.waitForFinished(1000);
  }
  std::string text;
  for (const QByteArray& line : process.readAll().split('\n'))
    if (line.startsWith('#') || line.startsWith("Thread")) text += "  " + line.toStdString() + "\n";
  return text;
}

// The emulator the workbench starts, as a script that runs first (a shell
// that execs the emulator keeps its process): the emulator finds the test's
// settings and window folder through the environment.
class DebuggerStartsTheEmulator : public DebuggerEndToEnd {
 protected:
  void SetUp() override {
    DebuggerEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // No emulator runs: the workbench starts the one it is given.
    emulator.kill();
    emulator.waitForFinished(kBootMs);
    ASSERT_TRUE(pumpUntil(
        [&] { return form->Windows().findWindow(base::winmsg::EmulatorWindowClass) == 0; },
        kBootMs));
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("SDL_JOYSTICK_DISABLED", "1", 1);
    ASSERT_TRUE(form->OpenSourceFile(write("loop.zq80asm",
                                           "\t\torg\t4000h\r\n"
                                           "start\tinc\tb\r\n"
                                           "\t\tjr\tstart\r\n")));
  }
  void TearDown() override {
    // An emulator that took a session is the user's: the test ends it.
    if (sessionEmulator > 0) {
      ::kill(sessionEmulator, SIGKILL);
      pumpUntil([&] { return processGone(sessionEmulator); }, kBootMs);
    }
    DebuggerEndToEnd::TearDown();
    // Whatever the test's end, no emulator it had launched outlives it (one
    // would hold the test's output open).
    std::ifstream launched(dir.file("launched"));
    for (pid_t pid = 0; launched >> pid;)
      if (pid > 0 && !processGone(pid) && runsInThisTest(pid)) ::kill(pid, SIGKILL);
  }
  // Whether process pid is one of this test's (its folder is its runtime one).
  bool runsInThisTest(pid_t pid) const {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    const std::string variables((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
    return variables.find("XDG_RUNTIME_DIR=" + dir.path() + '\0') != std::string::npos;
  }
  // The workbench's emulator: a bash script with these lines.
  void emulatorScript(const std::string& lines) {
    const std::string path = write(
        "emulator.sh", "#!/bin/bash\necho $$ >>\"" + dir.file("launched") + "\"\n" + lines + "\n");
    ::chmod(path.c_str(), 0755);
    form->Settings.Emulator = path;
  }
  static std::string execEmulator(const std::string& program) {
    return "exec \"" + program + "\" \"$@\"";
  }
  // F5 once: true when the session started; the pane's last line in said.
  // A start still under way after kStalledStartMs has what the emulators it
  // launched do then in stalledStart, twice a second apart, for the failure.
  bool goOnce() {
    form->GoDebugExecute();
    form->WaitForBuilds();
    QElapsedTimer clock;
    clock.start();
    int looks = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
          const bool starting = form->BuildRunning() || form->DebugSessionStarting();
          if (starting && looks < 2 && clock.elapsed() > kStalledStartMs + 1000 * looks) {
            describeLaunched(int(clock.elapsed()), looks == 1);
            ++looks;
          }
          return !starting;
        },
        kBootMs));
    if (!form->TCPServer->active()) return false;
    sessionEmulator = static_cast<pid_t>(form->EmulatorWindow >> 32);
    return true;
  }
  void describeLaunched(int elapsedMs, bool withStacks) {
    std::ifstream launched(dir.file("launched"));
    for (pid_t pid = 0; launched >> pid;) {
      if (pid <= 0 || processGone(pid)) continue;
      stalledStart += "Emulator " + std::to_string(pid) + " after " + std::to_string(elapsedMs) +
                      " ms of start:\n" + describeThreads(pid) +
                      (withStacks ? backtraceOf(pid) : "");
    }
  }
  // Far longer than a slow start under load takes, well within its cap.
  static constexpr int kStalledStartMs = 35000;
  std::string stalledStart;
  pid_t sessionEmulator = 0;
};

// A slow start, as on a loaded machine: the emulator's process sleeps (on
// a busy X server or disk) and works now and then for longer than the ten
// seconds a start gives a stopped process, then shows its window. The first
// F5 takes it, and the pane said meanwhile what the start waited for.
TEST_F(DebuggerStartsTheEmulator, ASlowStartIsWaitedForWhileTheEmulatorWorks) {
  emulatorScript(
      "sleep 8\n"
      "while [ $SECONDS -lt 14 ]; do for ((i = 0; i < 10000; i++)); do :; done; sleep "
      "0.2; done\n" +
      execEmulator(tvc::test::binPath("vextrel")));
  ASSERT_TRUE(goOnce()) << output().toStdString() << "\n" << stalledStart;
  EXPECT_FALSE(output().contains("nem indult")) << output().toStdString();
  EXPECT_TRUE(output().contains(QRegularExpression(
      "A debug munkamenet indítása \\d+ másodperce vár: az elindított emulátor ablaka még nem "
      "jelent meg. \\(Shift\\+F5: megszakítás\\)")))
      << output().toStdString();
  form->StopDebugExecute();
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  EXPECT_FALSE(processGone(sessionEmulator));  // the emulator goes on
}

// A start given up ends the emulator it started, and says what happened:
// one whose process runs (sleeps) but shows no window within the start's
// minute, one stopped before its window, one without the debug bridge (the
// emulator alone in a folder, which answers the start message but never
// takes it).
TEST_F(DebuggerStartsTheEmulator, ARefusedStartEndsTheEmulatorItStarted) {
  const std::string alone = dir.file("alone/vextrel");
  std::filesystem::create_directories(dir.file("alone"));
  std::filesystem::copy_file(tvc::test::binPath("vextrel"), alone);
  struct Case {
    const char* name;
    std::string lines;
    const char* says;
  };
  const Case cases[] = {
      {"sleeping", "exec sleep 600",
       "az elindított emulátor ablaka 60 másodperc alatt sem jelent meg, bár a folyamata "
       "futott."},
      {"stopped", "kill -STOP $$\nexec sleep 600",
       "az elindított emulátor ablaka nem jelent meg: a folyamata meg van állítva."},
      {"without the bridge", execEmulator(alone),
       "az emulátorban nem fut a debug bridge (libzqdebug.so hiányzik a program mappájából)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("pid"));
    emulatorScript("echo $$ >\"" + dir.file("pid") + "\"\n" + c.lines);
    EXPECT_FALSE(goOnce());
    EXPECT_TRUE(output().contains(
        QString::fromStdString("A debug munkamenet nem indult: " + std::string(c.says) +
                               " A munkapad leállította az általa indított emulátort.")))
        << output().toStdString();
    const std::optional<std::string> pid = base::files::readText(dir.file("pid"));
    ASSERT_TRUE(pid);
    const pid_t launched = std::stoi(*pid);
    EXPECT_TRUE(pumpUntil([&] { return processGone(launched); }, kBootMs))
        << "the emulator it started is left running";
  }
  EXPECT_TRUE(processesOf(alone).empty());
}

// Shift+F5, and the close box of the tab being debugged, each a second
// after F5 while the emulator the start launched has not shown its window
// yet: the start ends at once and says so, the emulator it launched is
// ended, and no session follows, not even once that emulator would have
// answered. F5 on the tab left then starts a session.
TEST_F(DebuggerStartsTheEmulator, ShiftF5OrClosingTheTabEndsAStartAtAnyStage) {
  const int loopSlot = form->ActiveSlot();
  ASSERT_TRUE(form->OpenSourceFile(write("other.zq80asm",
                                         "\t\torg\t4000h\r\n"
                                         "other\tinc\tc\r\n"
                                         "\t\tjr\tother\r\n")));
  const int otherSlot = form->ActiveSlot();
  ASSERT_NE(otherSlot, loopSlot);
  // The window comes three seconds after the launch.
  emulatorScript("echo $$ >\"" + dir.file("pid") + "\"\nsleep 3\n" +
                 execEmulator(tvc::test::binPath("vextrel")));
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"Shift+F5", [&] { press(Qt::Key_F5, Qt::ShiftModifier); }},
      {"the tab's close box",
       [&] {
         QTabBar* bar = form->PageControl1->tabBar();
         const int index = form->PageControl1->indexOf(form->EditorPanels[otherSlot].TabSheet);
         ASSERT_GE(index, 0);
         form->PageControl1->setCurrentIndex(index);
         form->UpdateCloseBox(index);
         QTest::mouseClick(bar, Qt::LeftButton, {},
                           form->EditorPanels[otherSlot].CloseBox.center());
         QCoreApplication::processEvents();
         EXPECT_EQ(form->EditorPanels[otherSlot].TabSheet, nullptr) << "the tab is still there";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(dir.file("pid"));
    form->GoDebugExecute();
    QTest::qWait(1000);
    c.end();
    ASSERT_TRUE(
        pumpUntil([&] { return !form->BuildRunning() && !form->DebugSessionStarting(); }, kBootMs));
    EXPECT_TRUE(output().contains("A debug munkamenet indítása megszakítva."))
        << output().toStdString();
    EXPECT_FALSE(form->PanelDebugger->isVisibleTo(form.get()));
    // Well past the moment its window would have come and answered.
    EXPECT_FALSE(pumpUntil([&] { return form->TCPServer->active(); }, 6000))
        << output().toStdString();
    EXPECT_FALSE(form->DebugSessionActive());
    ASSERT_TRUE(
        pumpUntil([&] { return base::files::readText(dir.file("pid")).has_value(); }, kBootMs))
        << "the emulator was never launched";
    const pid_t launched = std::stoi(*base::files::readText(dir.file("pid")));
    EXPECT_TRUE(pumpUntil([&] { return processGone(launched); }, kBootMs))
        << "the emulator it started is left running";
  }
  ASSERT_EQ(form->EditorPanels[otherSlot].TabSheet, nullptr);
  form->ActivateEditorTab(form->EditorPanels[loopSlot].CodeEditor);
  ASSERT_TRUE(goOnce()) << output().toStdString() << "\n" << stalledStart;
  form->StopDebugExecute();
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
}

// An emulator that does not end when asked (it ignores the request) and
// whose start is given up just before the workbench ends is killed by the
// workbench's end: it leaves no emulator it launched behind. (Stopped before
// its window, it is given up soon; the request to end lets it go on.)
TEST_F(DebuggerStartsTheEmulator, TheWorkbenchsEndKillsAnEmulatorItGaveUpOn) {
  emulatorScript("echo $$ >\"" + dir.file("pid") +
                 "\"\ntrap '' TERM\nkill -STOP $$\nexec sleep 600");
  EXPECT_FALSE(goOnce());
  EXPECT_TRUE(output().contains("A munkapad leállította az általa indított emulátort."))
      << output().toStdString();
  const std::optional<std::string> pid = base::files::readText(dir.file("pid"));
  ASSERT_TRUE(pid);
  const pid_t launched = std::stoi(*pid);
  EXPECT_FALSE(processGone(launched));  // it ignored the request
  // Killed by the window's end itself: the grace timer ends with the window,
  // and the emulator would sleep on for minutes.
  form.reset();
  EXPECT_TRUE(pumpUntil([&] { return processGone(launched); }, kBootMs))
      << "the emulator it started is left running";
}

}  // namespace
}  // namespace ide
