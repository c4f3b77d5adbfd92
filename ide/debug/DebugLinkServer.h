// The workbench's end of the debugging link, without Qt.
//
// DebugLinkServer listens on 127.0.0.1 while a debug session runs and
// answers the plug-in's requests from a DebugLinkState that the GUI thread
// fills. The server's connection thread never waits for the GUI thread:
// every answer is built under the one state lock (which the GUI thread
// holds only while it changes the state) and written after the lock is
// released. A BREAK line is handed to the break handler on the connection
// thread, which must only queue it (to the GUI thread) and return; the
// connection becomes the held connection, on which the GUI thread writes
// the next command with writeCommand().
//
// Requests, tested in this order: "GetPrg", "GetBreakPoints",
// "GetWatchPoints", "BREAK" (the line begins with the word), then
// "GetDebugParams", "GetCursorBreakPoint", "GetScreenMemAddr", "GetEntry"
// (the line is the word). Any other line, the plug-in's greeting and the
// empty line of a read time-out (5000 ms) are ignored. A line over 150000
// characters or a transport error closes that connection; the server stays
// active.
//
// The window-message senders of a session (WM_DBG_START, WM_DBG_STOP,
// WM_DBG_PLACE) are at the end of this header.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "base/Net.h"
#include "base/WinMsg.h"

namespace ide::debug {

// What the answers are made of. Filled by the GUI thread under the lock
// (DebugLinkServer::update).
struct DebugLinkState {
  // The assembled image from its start address, (end - start) mod 65536
  // bytes.
  std::vector<uint8_t> image;
  int entryAddress = -1;  // -1 when the program names none
  // Breakpoints resolved to addresses, in list order.
  std::vector<base::debuglink::BreakpointRecord> breakpoints;
  // The watch list in grid order; records whose relation is WatchNone are
  // left out of the answer.
  std::vector<base::debuglink::WatchPointRecord> watchPoints;
  uint16_t cursorBreakAddress = 0;  // run-to-cursor address, 0 for none
  int screenSource = 1;             // 0 emulator screen, 1 video memory, 2 back buffer
  uint16_t backBufferAddress = 0xC000;
  std::string debugParams;
  bool breakpointsChanged = false;  // cleared when GetBreakPoints is answered
  bool watchesChanged = false;      // cleared when GetWatchPoints is answered
};

class DebugLinkServer {
 public:
  // Called on the connection thread with a BREAK line and its connection.
  using BreakHandler =
      std::function<void(const base::net::ConnectionPtr& connection, std::string line)>;

  enum class WriteResult { Written, NoConnection, Failed };

  DebugLinkServer() = default;
  ~DebugLinkServer();  // stop()
  DebugLinkServer(const DebugLinkServer&) = delete;
  DebugLinkServer& operator=(const DebugLinkServer&) = delete;

  void setBreakHandler(BreakHandler handler);  // before start()
  // Called on the connection thread when the connection of the session
  // (the one that asked "GetEntry" last) has ended: the plug-in ended its
  // session or the emulator has gone. It must only queue and return.
  using ClosedHandler = std::function<void()>;
  void setClosedHandler(ClosedHandler handler);  // before start()

  // Activates the server (port 0: an ephemeral port, for tests).
  bool start(uint16_t port = base::debuglink::DebugLinkPort, std::string* error = nullptr);
  // Deactivates it: closes the connections, forgets the held connection.
  void stop();
  bool active() const;
  uint16_t port() const;
  // Connections turned away since start() because another one held the link.
  size_t busyRefusals() const;

  // Changes the state under the lock.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(stateMutex_);
    change(state_);
  }
  DebugLinkState snapshot() const;

  // Answers one request line on connection (what the connection thread does
  // with each line it reads).
  void handleLine(const base::net::ConnectionPtr& connection, const std::string& line);

  // The held connection: set by each BREAK, cleared by every command but
  // "ScreenMemAddr" and by stop().
  bool hasHeldConnection() const;
  base::net::ConnectionPtr heldConnection() const;
  void setHeldConnection(base::net::ConnectionPtr connection);
  void forgetHeldConnection();
  // True when bytes from the plug-in wait unread on the held connection.
  bool heldInputPending() const;

  // Writes a command line on the held connection; the connection is then
  // forgotten unless the line is a "ScreenMemAddr" command (also when the
  // write failed).
  WriteResult writeCommand(const std::string& line);
  // The flag words from the state's changed flags (not clearing them).
  std::string flagWords() const;

 private:
  void serve(const base::net::ConnectionPtr& connection);

  base::net::Server server_;
  BreakHandler breakHandler_;
  ClosedHandler closedHandler_;
  mutable std::mutex stateMutex_;
  DebugLinkState state_;
  mutable std::mutex heldMutex_;
  base::net::ConnectionPtr held_;
  base::net::Connection* sessionLink_ = nullptr;  // under heldMutex_; never dereferenced
};

// The newest BREAK report that waits for the GUI thread. A report that
// arrives while another one waits replaces it: the target shows its latest
// stop, and a peer that floods reports holds one line in memory, not all of
// them. The connection thread puts, the GUI thread takes.
class LatestBreak {
 public:
  // Keeps the report. True when none waited before: the caller then has the
  // GUI thread call take() once.
  bool put(base::net::ConnectionPtr connection, std::string line);
  // The waiting report, which then waits no more; false when none waits.
  bool take(base::net::ConnectionPtr& connection, std::string& line);
  // Reports replaced by a newer one before the GUI thread took them.
  size_t replaced() const;

 private:
  mutable std::mutex mutex_;
  bool waiting_ = false;
  base::net::ConnectionPtr connection_;
  std::string line_;
  size_t replaced_ = 0;
};

// ---------------------------------------------------------------------------
// Window messages of a session, sent to the emulator window.

// How long the senders wait for the emulator's reply.
constexpr int DbgStartTimeoutMs = 30000;
constexpr int DbgMessageTimeoutMs = 10000;

// One WM_DBG_START: wParam the workbench's own window, lParam start and
// byte count. The reply is DbgStartAccepted when the session started.
// waitMore: see WindowSystem::sendMessage.
base::winmsg::SendResult sendDbgStart(base::winmsg::WindowSystem& windows,
                                      base::winmsg::Handle emulator, base::winmsg::Handle workbench,
                                      uint16_t start, uint16_t end,
                                      int timeoutMs = DbgStartTimeoutMs,
                                      const std::function<int()>& waitMore = nullptr);
// WM_DBG_STOP (0, 0).
base::winmsg::SendResult sendDbgStop(base::winmsg::WindowSystem& windows,
                                     base::winmsg::Handle emulator,
                                     int timeoutMs = DbgMessageTimeoutMs);
// WM_DBG_PLACE: the editor area's width and the screen y of its top edge.
base::winmsg::SendResult sendDbgPlace(base::winmsg::WindowSystem& windows,
                                      base::winmsg::Handle emulator, uint16_t width, uint16_t y,
                                      int timeoutMs = DbgMessageTimeoutMs);

}  // namespace ide::debug
