#include "ide/debug/DebugLinkServer.h"

namespace ide::debug {

namespace dl = base::debuglink;
using base::net::ConnectionPtr;

DebugLinkServer::~DebugLinkServer() { stop(); }

void DebugLinkServer::setBreakHandler(BreakHandler handler) { breakHandler_ = std::move(handler); }

void DebugLinkServer::setClosedHandler(ClosedHandler handler) {
  closedHandler_ = std::move(handler);
}

bool DebugLinkServer::start(uint16_t port, std::string* error) {
  base::net::ServerOptions options;
  options.port = port;
  options.maxConnections = 1;
  options.sameUserOnly = true;
  return server_.start(
      options, [this](const ConnectionPtr& c) { serve(c); }, error);
}

void DebugLinkServer::stop() {
  forgetHeldConnection();
  {
    std::lock_guard lock(heldMutex_);
    sessionLink_ = nullptr;
  }
  server_.stop();
}

bool DebugLinkServer::active() const { return server_.active(); }

uint16_t DebugLinkServer::port() const { return server_.port(); }

size_t DebugLinkServer::busyRefusals() const { return server_.busyCount(); }

DebugLinkState DebugLinkServer::snapshot() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

void DebugLinkServer::serve(const ConnectionPtr& connection) {
  for (;;) {
    const base::net::LineResult line =
        connection->readLine(dl::ServerReadTimeoutMs, dl::ServerLineLimit);
    if (line.status == base::net::ReadStatus::TimedOut) continue;  // an empty line: ignored
    if (line.status != base::net::ReadStatus::Ok) break;           // closed, too long or broken
    handleLine(connection, line.text);
  }
  // A held connection stays held after it ends: the next command's write
  // fails. The end of the session's own link is reported.
  bool sessionLink = false;
  {
    std::lock_guard lock(heldMutex_);
    sessionLink = sessionLink_ == connection.get();
    if (sessionLink) sessionLink_ = nullptr;
  }
  if (sessionLink && closedHandler_) closedHandler_();
}

void DebugLinkServer::handleLine(const ConnectionPtr& connection, const std::string& line) {
  enum class Answer { None, Line, Stream } kind = Answer::None;
  std::string text;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(stateMutex_);
    if (line.starts_with(dl::GetPrg)) {
      kind = Answer::Stream;
      bytes = state_.image;
    } else if (line.starts_with(dl::GetBreakPoints)) {
      state_.breakpointsChanged = false;
      kind = Answer::Stream;
      bytes = dl::packBreakpoints(state_.breakpoints);
    } else if (line.starts_with(dl::GetWatchPoints)) {
      state_.watchesChanged = false;
      std::vector<dl::WatchPointRecord> watched;
      for (const auto& record : state_.watchPoints)
        if (record.relation != dl::WatchNone) watched.push_back(record);
      kind = Answer::Stream;
      bytes = dl::packWatchPoints(watched);
    } else if (line.starts_with(dl::BreakWord)) {
      kind = Answer::None;
    } else if (line == dl::GetDebugParams) {
      kind = Answer::Line;
      text = state_.debugParams;
    } else if (line == dl::GetCursorBreakPoint) {
      kind = Answer::Line;
      text = std::to_string(state_.cursorBreakAddress);
    } else if (line == dl::GetScreenMemAddr) {
      kind = Answer::Line;
      text = std::to_string(state_.screenSource == 0 || state_.screenSource == 1
                                ? state_.screenSource
                                : int{state_.backBufferAddress});
    } else if (line == dl::GetEntry) {
      kind = Answer::Line;
      text = std::to_string(state_.entryAddress);
      std::lock_guard held(heldMutex_);
      sessionLink_ = connection.get();
    } else {
      kind = Answer::None;  // the greeting and anything unknown get no answer
    }
  }
  // A line that is no request gets no answer and no notice: the protocol
  // lets either side add lines the other does not know.
  if (kind == Answer::None && !line.starts_with(dl::BreakWord)) return;
  if (line.starts_with(dl::BreakWord)) {
    setHeldConnection(connection);
    if (breakHandler_) breakHandler_(connection, line);
    return;
  }
  // A failed write shows up as a broken connection at the next read.
  if (kind == Answer::Stream) {
    connection->writeStream(bytes);
  } else if (kind == Answer::Line) {
    connection->writeLine(text);
  }
}

bool DebugLinkServer::hasHeldConnection() const {
  std::lock_guard lock(heldMutex_);
  return held_ != nullptr;
}

ConnectionPtr DebugLinkServer::heldConnection() const {
  std::lock_guard lock(heldMutex_);
  return held_;
}

void DebugLinkServer::setHeldConnection(ConnectionPtr connection) {
  std::lock_guard lock(heldMutex_);
  held_ = std::move(connection);
}

void DebugLinkServer::forgetHeldConnection() { setHeldConnection(nullptr); }

bool DebugLinkServer::heldInputPending() const {
  const ConnectionPtr connection = heldConnection();
  return connection && connection->inputPending();
}

DebugLinkServer::WriteResult DebugLinkServer::writeCommand(const std::string& line) {
  ConnectionPtr connection;
  {
    std::lock_guard lock(heldMutex_);
    connection = held_;
    // Every command but a screen-source change lets the target run on.
    if (!line.starts_with(dl::ScreenMemAddrWord)) held_.reset();
  }
  if (!connection) return WriteResult::NoConnection;
  return connection->writeLine(line) ? WriteResult::Written : WriteResult::Failed;
}

std::string DebugLinkServer::flagWords() const {
  std::lock_guard lock(stateMutex_);
  return dl::flagWords(state_.breakpointsChanged, state_.watchesChanged);
}

bool LatestBreak::put(ConnectionPtr connection, std::string line) {
  std::lock_guard lock(mutex_);
  const bool first = !waiting_;
  if (!first) ++replaced_;
  waiting_ = true;
  connection_ = std::move(connection);
  line_ = std::move(line);
  return first;
}

bool LatestBreak::take(ConnectionPtr& connection, std::string& line) {
  std::lock_guard lock(mutex_);
  if (!waiting_) return false;
  waiting_ = false;
  connection = std::move(connection_);
  line = std::move(line_);
  connection_.reset();
  line_ = std::string();  // the memory of a long line goes with it
  return true;
}

size_t LatestBreak::replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

// ---------------------------------------------------------------------------

base::winmsg::SendResult sendDbgStart(base::winmsg::WindowSystem& windows,
                                      base::winmsg::Handle emulator, base::winmsg::Handle workbench,
                                      uint16_t start, uint16_t end, int timeoutMs,
                                      const std::function<int()>& waitMore) {
  return windows.sendMessage(emulator, dl::WM_DBG_START, workbench, dl::dbgStartLParam(start, end),
                             timeoutMs, waitMore);
}

base::winmsg::SendResult sendDbgStop(base::winmsg::WindowSystem& windows,
                                     base::winmsg::Handle emulator, int timeoutMs) {
  return windows.sendMessage(emulator, dl::WM_DBG_STOP, 0, 0, timeoutMs);
}

base::winmsg::SendResult sendDbgPlace(base::winmsg::WindowSystem& windows,
                                      base::winmsg::Handle emulator, uint16_t width, uint16_t y,
                                      int timeoutMs) {
  return windows.sendMessage(emulator, dl::WM_DBG_PLACE, dl::dbgPlaceWParam(width, y), 0,
                             timeoutMs);
}

}  // namespace ide::debug
