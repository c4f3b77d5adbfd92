// The debug bridge's state and behaviour: the per-instruction and per-write
// tests, the session start on WM_DBG_START, the stop with its BREAK line and
// command loop, and the window messages of the debugging family.
//
// Usage (the plug-in's exports are thin calls into one Bridge):
//   bridge::Bridge b(host);                   // host: the emulator window's services
//   b.init(*state, *callbacks);               // zqInit: connects once, sends the greeting
//   b.execInstr();                            // zqExecInstr, before every instruction
//   b.writeCallback(address, value, kind);    // zqWriteCallback
//   int64_t reply;
//   if (b.windowMessage(msg, wParam, lParam, reply)) return reply;  // else pass it on
//
// Everything runs on the emulator's thread. While the target is stopped,
// execInstr() holds that thread in the command loop: it reads the answer line
// in short slices and pumps the window messages between them, so that
// WM_DBG_STOP and WM_DBG_START still reach the bridge. Every peer input is
// checked; a malformed answer or command line ends the session cleanly.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "base/Net.h"
#include "bridge/BreakTable.h"
#include "bridge/DebugScreen.h"
#include "bridge/StepFlow.h"
#include "bridge/StopRules.h"
#include "emu/machine/zq_plugin_abi.h"

namespace bridge {

// What the bridge asks of the windows around it; the plug-in carries these
// out through the host's window messages, the tests record them.
class BridgeHost {
 public:
  virtual ~BridgeHost() = default;
  // A debug session begins (true) or ends: the host runs the machine
  // whatever its pause and focus state while one runs.
  virtual void debugSession(bool on) = 0;
  // Moves the emulator window's frame to (x, y) and brings it to the front;
  // it is never kept above other windows (the workbench's dialogs).
  virtual void place(int x, int y) = 0;
  // The emulator window's width including its frame.
  virtual int frameWidth() = 0;
  // The emulator window shows a modal dialog: its machine stands still.
  virtual bool inDialog() = 0;
  // The program that sent the message being handled no longer waits for its
  // reply (it gave the wait up, or ended) before the emulator got to it.
  virtual bool senderGaveUp() = 0;
  // Brings a window to the front: 0 the emulator window, else that window.
  virtual void forceForeground(uint64_t window) = 0;
  virtual void beep() = 0;
  // Shows a picture over the emulator's screen area until releaseScreen().
  virtual void showPicture(const RgbImage& image) = 0;
  virtual void releaseScreen() = 0;
  // Runs the window messages that wait; when none waits, waits up to waitMs
  // for one and runs it. The host's own window keeps being served meanwhile
  // (painted, closed). False when the program is closing.
  virtual bool pumpMessages(int waitMs) = 0;
};

struct BridgeOptions {
  uint16_t port = base::debuglink::DebugLinkPort;
  int connectTimeoutMs = 1000;
  // The whole session start; a silent workbench never holds the emulator longer.
  int startTimeoutMs = 5000;
  int entryTimeoutMs = 100;
  // A stopped target reads its command in slices of this length and runs
  // the window messages between them.
  int commandSliceMs = 20;
  // After each command line the waiting window messages run; when none
  // waits, the bridge waits this long for one (0: a look without waiting).
  int messageWaitMs = 0;
};

// The CPU registers at their offsets in the emulator's state record.
base::debuglink::RegisterReport readRegisters(const uint8_t* cpu);

class Bridge {
 public:
  explicit Bridge(BridgeHost& host, BridgeOptions options = {});
  ~Bridge();

  // zqInit: keeps the tables, tries a first connection (with the greeting).
  void init(const EmulatorStateTable& state, const EmulatorCallbackTable& callbacks);
  int32_t execInstr();
  void writeCallback(uint16_t address, uint8_t value, int32_t kind);
  // A window message of the debugging family: true when it is answered here
  // (reply set) and must not go on to the emulator's own procedure.
  bool windowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t& reply);

  // WM_DBG_START: 2001 while the emulator shows a modal dialog (nothing
  // done), 2000 while the BASIC prompt has not been reached, 1968 when the
  // session started, a failure reply with its reason
  // (dbgStartFailedReply) when it could not be started.
  int64_t startSession(uint64_t ideWindow, int64_t lParam);
  void EndDebugSession();

  // State, for the tests.
  const BreakTable& breakTable() const { return breaks_; }
  const std::vector<WatchPointEntry>& watches() const { return watches_; }
  uint16_t watchAddress() const { return w_; }
  uint16_t minSp() const { return uint16_t(minSp_); }
  bool sessionActive() const { return session_; }
  bool targetReady() const { return targetReady_; }
  bool stopped() const { return stopped_; }
  bool stepping() const { return step_.active(); }
  bool allowStopUnderVid() const { return allowStopUnderVid_; }
  uint16_t screenMemAddr() const { return screenMemAddr_; }
  int64_t entryAddress() const { return entry_; }
  uint64_t ideWindow() const { return ideWindow_; }
  const base::net::ConnectionPtr& connection() const { return link_; }
  // Why the last session start failed ("" after a start that worked); each
  // new reason is also written once to the standard error stream.
  const std::string& startError() const { return startError_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool connect(int timeoutMs);
  void reportStartError();
  int remainingMs(Clock::time_point deadline) const;
  // One request line and its answer; false on any failure.
  bool request(std::string_view line);
  bool readAnswerLine(std::string& line, int timeoutMs);
  bool readAnswerStream(std::vector<uint8_t>& bytes, size_t maxSize, int timeoutMs);
  bool FetchBreakPoints(int timeoutMs);
  bool FetchWatchPoints(int timeoutMs);
  bool FetchDebugParams(int timeoutMs);
  bool sessionStartSteps(uint16_t start, uint16_t count);
  void stop(bool underVid);
  // The first two bytes of the instruction at pc, when it runs from user
  // RAM (the bridge reads no ROM).
  std::optional<std::array<uint8_t, 2>> instructionBytes(uint16_t pc) const;
  StepFlow::Cpu stepCpu() const;
  // Whether the instruction at pc stops the program under way: a step that
  // ends there, a breakpoint or temporary stop that counts now.
  bool stopsAt(uint16_t pc, bool stepEnds) const;
  void commandLoop();
  void paintDebugScreen();
  // A lost connection: beep, end the session.
  void connectionLost();
  bool linkAlive();
  // The host runs the machine whatever its pause and focus until it reaches
  // BASIC's ready state (or a session takes the hold over).
  void holdHostUntilReady();
  // Tells the host that no session runs any more, when it was told one did.
  void releaseHost();

  BridgeHost& host_;
  BridgeOptions options_;
  uint8_t* cpu_ = nullptr;
  EmulatorStateTable state_{};
  EmulatorCallbackTable callbacks_{};
  base::net::ConnectionPtr link_;
  std::string startError_, reportedError_;
  base::debuglink::StartFailure startFailure_ = base::debuglink::StartFailure::Answers;

  BreakTable breaks_;
  std::vector<WatchPointEntry> watches_;
  uint16_t w_ = 0;
  uint32_t minSp_ = 0xFFFF;
  StepFlow step_;
  // The instruction the target was stopped on, followed from the resume
  // until the program's flow goes past it: while it runs on in place (a HALT
  // waiting for its interrupt, a block instruction repeating) a breakpoint
  // there does not stop it again; it stops the program when it comes back.
  StepFlow leaving_;
  // The system's own RAM code lies below this address (page 0 up to the
  // program's start): a step never ends there.
  uint16_t systemEnd_ = 0;
  bool session_ = false;
  // The host was told a session runs: from a start's reset to the session's
  // end or, when the start failed or found the machine not ready, until the
  // machine is at the prompt (holdUntilReady_).
  bool hostSession_ = false;
  bool holdUntilReady_ = false;
  bool targetReady_ = false;
  bool allowStopUnderVid_ = true;
  uint16_t screenMemAddr_ = 0;
  uint64_t ideWindow_ = 0;
  int64_t entry_ = -1;
  bool stopped_ = false;
  bool leaveStop_ = false;  // a window message ended the stop
  // The watch points changed while the target was stopped (the workbench
  // had not seen the stop yet, or had just sent the command that ends it):
  // they are fetched as the stop ends, whatever that command's flag words.
  bool watchesAsked_ = false;
  bool pictureShown_ = false;  // the debug screen covers the emulator's picture
  uint32_t aliveCountdown_ = 0;
  RgbImage picture_;
};

}  // namespace bridge
