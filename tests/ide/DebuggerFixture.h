// The workbench's debugger against a stand-in bridge: a window of the
// emulator's class in the test's own window system that answers the session
// start as the plug-in does, and the link the test then drives. Also what the
// tests against the real emulator share: the files they write and a session
// started and followed as a user does.
#pragma once

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>

#include "QtTestSupport.h"
#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Net.h"
#include "base/TempDir.h"
#include "base/WinMsg.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/debug/DebugLinkServer.h"
#include "ide/debug/RegisterText.h"

namespace ide {
namespace {

using test::pumpUntil;

namespace dl = base::debuglink;
namespace wm = base::winmsg;
using base::net::ReadStatus;
using base::net::Terminator;
using test::ScriptedPrompter;

constexpr int Long = 10000;  // a limit that a working peer never reaches

// A loop that counts in B and in memory, for the sessions against the real
// emulator; its lines and addresses.
const char* const kCountingProgram =
    "\t\torg\t4000h\r\n"       // 1
    "start\tld\tb,0\r\n"       // 2  4000
    "loop\tld\ta,b\r\n"        // 3  4002
    "\t\tinc\ta\r\n"           // 4  4003
    "\t\tld\tb,a\r\n"          // 5  4004
    "\t\tld\t(counter),a\r\n"  // 6  4005
    "\t\tjr\tloop\r\n"         // 7  4008
    "counter\tdb\t0\r\n";      // 8  400A
// The same loop in C.
const char* const kCountingC =
    "int count;\nmain()\n{\n  while (1) {\n    count = count + 1;\n  }\n}\n";

// The file name in dir, written with bytes; its path.
inline std::string writeTestFile(const tvc::test::TempDir& dir, const std::string& name,
                                 const std::string& bytes) {
  EXPECT_TRUE(base::files::writeFile(dir.file(name), bytes));
  return dir.file(name);
}

// The target stopped with its current line at line, within timeoutMs.
inline bool stoppedAtLine(TFormMain& form, int line, int timeoutMs) {
  return pumpUntil([&] { return form.DebugTargetStopped() && form.PcLine == line; }, timeoutMs);
}

// Go pressed (pressGo) as a user does: the workbench gives up a start after
// some seconds when the machine has not reached its prompt yet (an emulator
// just started, a slow boot on a loaded machine), and then Go is pressed
// again. True once the session has started, within timeoutMs. The reason
// each refused start gave goes to the test's log, as the next Go's build
// clears the output pane that says it.
inline bool startDebugging(TFormMain& form, const std::function<void()>& pressGo, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    pressGo();
    // The session's build runs first, beside the window.
    const bool settled =
        pumpUntil([&] { return !form.BuildRunning() && !form.DebugSessionStarting(); },
                  int(timeoutMs - clock.elapsed()));
    if (!settled) break;
    if (form.TCPServer->active()) return true;
    const QStringList lines = form.MemoOutput->toPlainText().split('\n', Qt::SkipEmptyParts);
    std::cerr << "[start refused at " << clock.elapsed() << " ms] "
              << (lines.isEmpty() ? QString() : lines.last()).toStdString() << "\n";
  }
  return false;
}

// What the plug-in does at a session start, then the test drives the link.
class StandInBridge {
 public:
  StandInBridge(wm::WindowSystem& windows, std::function<uint16_t()> port)
      : port_(std::move(port)) {
    window_ = windows.registerWindow(
        wm::EmulatorWindowClass,
        [this](wm::Handle, uint32_t msg, wm::WParam w, wm::LParam l) { return proc(msg, w, l); });
  }

  struct Session {
    wm::WParam workbench = 0;
    wm::LParam lParam = 0;
    std::string entry, params, cursor, screen;
    std::vector<uint8_t> program, breakpoints, watchPoints;
  };

  // Runs on the workbench's sending thread, as the plug-in's window
  // procedure runs inside the send.
  wm::LResult proc(uint32_t msg, wm::WParam w, wm::LParam l) {
    std::lock_guard lock(mutex_);
    if (msg == dl::WM_DBG_STOP) {
      ++stops;
      return 0;
    }
    if (msg == dl::WM_DBG_BREAKPOINT) {
      breakpointMessages.push_back({uint16_t(w), int(l)});
      return 0;
    }
    if (msg == dl::WM_DBG_WATCHPOINTS) {
      // As the plug-in does while the target runs: the list, fetched now.
      if (link && link->isOpen()) fetchedWatchPoints.push_back(stream("GetWatchPoints"));
      return 0;
    }
    if (msg != dl::WM_DBG_START) return 0;
    ++starts;
    if (notReady > 0) {
      --notReady;
      return dl::DbgStartNotReady;
    }
    if (!link || !link->isOpen()) {
      std::string error;
      link = base::net::connectLoopback(port_(), Long, &error);
      if (!link) return 0;
      link->writeLine(dl::DebugLinkGreeting);
    }
    Session s;
    s.workbench = w;
    s.lParam = l;
    s.entry = request("GetEntry");
    s.program = stream("GetPrg");
    s.breakpoints = stream("GetBreakPoints");
    s.watchPoints = stream("GetWatchPoints");
    s.params = request("GetDebugParams");
    s.cursor = request("GetCursorBreakPoint");
    s.screen = request("GetScreenMemAddr");
    sessions.push_back(s);
    if (afterStart) afterStart();
    return dl::DbgStartAccepted;
  }

  std::string request(const std::string& line) {
    EXPECT_TRUE(link->writeLine(line));
    auto answer = link->readLine(Long, 1000, Terminator::Lf);
    EXPECT_EQ(answer.status, ReadStatus::Ok) << line;
    return answer.text;
  }
  std::vector<uint8_t> stream(const std::string& line) {
    EXPECT_TRUE(link->writeLine(line));
    auto answer = link->readStream(Long, 65536 * 8);
    EXPECT_EQ(answer.status, ReadStatus::Ok) << line;
    return answer.bytes;
  }
  // The next command line of the workbench.
  std::string command() {
    auto line = link->readLine(Long, 1000, Terminator::Lf);
    return line.status == ReadStatus::Ok ? line.text : "<" + std::to_string(int(line.status)) + ">";
  }
  void stop(const dl::RegisterReport& registers, const std::vector<uint8_t>& memory) {
    ASSERT_TRUE(link->writeLine(dl::makeBreakLine(registers, memory)));
  }
  size_t sessionCount() {
    std::lock_guard lock(mutex_);
    return sessions.size();
  }
  std::vector<std::pair<uint16_t, int>> breakpointMessagesNow() {
    std::lock_guard lock(mutex_);
    return breakpointMessages;
  }
  size_t watchFetches() {
    std::lock_guard lock(mutex_);
    return fetchedWatchPoints.size();
  }

  std::mutex mutex_;
  std::function<uint16_t()> port_;
  wm::Handle window_ = 0;
  base::net::ConnectionPtr link;
  std::vector<Session> sessions;
  // WM_DBG_BREAKPOINT messages (address, lParam) and the watch lists
  // fetched on WM_DBG_WATCHPOINTS.
  std::vector<std::pair<uint16_t, int>> breakpointMessages;
  std::vector<std::vector<uint8_t>> fetchedWatchPoints;
  // Called once a start has fetched everything, before its reply.
  std::function<void()> afterStart;
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  int notReady = 0;
};

const char* const kProgram =
    "\t\tORG\t8192\r\n"                                   // 1
    "start\tld\ta,1\r\n"                                  // 2  8192
    "\t\tcall\tsubr\r\n"                                  // 3  8194
    "; comment\r\n"                                       // 4
    "; comment\r\n"                                       // 5
    "\t\tnop\r\n"                                         // 6  8197
    "loop\tjr\tloop\r\n"                                  // 7  8198
    "subr\tld\tb,2\r\n"                                   // 8  8200
    "\t\tinclude\t\"inc.zq80inc\"\r\n"                    // 9
    "\t\tret\r\n"                                         // 10 8204
    "value\tdw\t1234h\r\n"                                // 11 8205
    "byte1\tdb\t5\r\n";                                   // 12 8207
const char* const kInclude = "incl\tnop\r\n\t\tnop\r\n";  // 8202, 8203

class Debugger : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->SetWindowSystem(&windows);
    form->DebugLinkPort = 0;
    form->FormActivate();
    bridge = std::make_unique<StandInBridge>(windows, [this] { return form->DebugServerPort(); });
    memory.assign(0x10000, 0);
  }
  void TearDown() override {
    form.reset();
    bridge.reset();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    return writeTestFile(dir, name, bytes);
  }
  QsciScintilla* openProgram() {
    write("inc.zq80inc", kInclude);
    EXPECT_TRUE(form->OpenSourceFile(write("prog.zq80asm", kProgram)));
    return form->CurrentEditor;
  }
  void caretTo(int line) { form->CurrentEditor->setCursorPosition(line - 1, 0); }
  // Go without a session: build, start, and the bridge's fetches.
  void startSession(size_t sessions = 1) {
    form->GoDebugExecute();
    form->WaitForBuilds();
    ASSERT_TRUE(pumpUntil(
        [&] { return bridge->sessionCount() == sessions && !form->DebugSessionStarting(); }));
    ASSERT_TRUE(form->DebugSessionActive());
  }
  // A stop at pc; the window has shown it when this returns.
  void stopAt(uint16_t pc, uint16_t w = 0) {
    dl::RegisterReport r;
    r.af = 0x0044;
    r.bc = 0x4000;
    r.hl = 0x2000;
    r.pc = pc;
    r.sp = 0xFFF0;
    r.minSp = 0xFFE8;
    r.paging = 112;
    r.w = w;
    registers = r;
    bridge->stop(r, memory);
    ASSERT_TRUE(pumpUntil([&] {
      return form->DebugTargetStopped() &&
             form->SynMemoRegisters->text().contains(QString::asprintf("PC  $%04X", pc));
    }));
  }
  static std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
  }

  tvc::test::TempDir dir;
  ScriptedPrompter prompter;
  wm::WindowSystem windows;
  std::unique_ptr<TFormMain> form;
  std::unique_ptr<StandInBridge> bridge;
  std::vector<uint8_t> memory;
  dl::RegisterReport registers;
};

}  // namespace
}  // namespace ide
