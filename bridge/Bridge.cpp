#include "bridge/Bridge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace bridge {

namespace wire = base::debuglink;
using base::net::ReadStatus;
using base::net::Terminator;

namespace {

// Answer lines are short; command lines too.
constexpr size_t ANSWER_LINE_LIMIT = 1024;
// Streams: the image (a 16-bit count), and the u16 count of records.
constexpr size_t PROGRAM_STREAM_LIMIT = 0xFFFF;
constexpr size_t BREAKPOINT_STREAM_LIMIT = 2 + 0xFFFF * wire::BreakpointRecord::Size;
constexpr size_t WATCH_STREAM_LIMIT = 2 + 0xFFFF * wire::WatchPointRecord::Size;
// How many instructions run between two looks at the connection.
constexpr uint32_t ALIVE_CHECK_INTERVAL = 1 << 15;

// Offsets of the registers in the emulator's packed state record.
enum CpuOffset {
  AF = 0,
  BC = 2,
  DE = 4,
  HL = 6,
  IX = 8,
  IY = 10,
  SP = 12,
  PC = 14,
  AF2 = 16,
  BC2 = 18,
  DE2 = 20,
  HL2 = 22,
  I = 24,
  R = 25,
  IFF1 = 26
};

inline uint16_t word(const uint8_t* cpu, int offset) {
  uint16_t v;
  std::memcpy(&v, cpu + offset, 2);
  return v;
}

}  // namespace

base::debuglink::RegisterReport readRegisters(const uint8_t* cpu) {
  wire::RegisterReport r;
  r.af = word(cpu, AF), r.bc = word(cpu, BC), r.de = word(cpu, DE), r.hl = word(cpu, HL);
  r.af2 = word(cpu, AF2), r.bc2 = word(cpu, BC2), r.de2 = word(cpu, DE2), r.hl2 = word(cpu, HL2);
  r.ix = word(cpu, IX), r.iy = word(cpu, IY), r.pc = word(cpu, PC), r.sp = word(cpu, SP);
  r.i = cpu[I], r.r = cpu[R];
  return r;
}

Bridge::Bridge(BridgeHost& host, BridgeOptions options) : host_(host), options_(options) {}

Bridge::~Bridge() {
  if (link_) link_->close();
}

void Bridge::init(const EmulatorStateTable& state, const EmulatorCallbackTable& callbacks) {
  state_ = state;
  callbacks_ = callbacks;
  cpu_ = static_cast<uint8_t*>(state.cpu);
  // A first connection, as at every load; nobody listening is no error.
  if (connect(options_.connectTimeoutMs)) link_->writeLine(wire::DebugLinkGreeting);
  targetReady_ = false;
}

bool Bridge::connect(int timeoutMs) {
  if (link_ && link_->isOpen()) return true;
  std::string error;
  link_ = base::net::connectLoopback(options_.port, std::max(timeoutMs, 1), &error);
  if (!link_) {
    startError_ = error;
    // A listener of ours that turned the connection away because another
    // client holds it is the one failure the loopback client calls busy.
    startFailure_ = error.find(" is busy") != std::string::npos ? wire::StartFailure::Busy
                                                                : wire::StartFailure::Unreachable;
  }
  return link_ != nullptr;
}

void Bridge::reportStartError() {
  // The workbench asks again and again while it starts a session: each
  // reason is told once.
  if (startError_.empty() || startError_ == reportedError_) return;
  reportedError_ = startError_;
  std::fprintf(stderr, "Debug bridge: %s\n", startError_.c_str());
}

int Bridge::remainingMs(Clock::time_point deadline) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max<int>(0, static_cast<int>(left.count()));
}

bool Bridge::request(std::string_view line) { return link_ && link_->writeLine(line); }

bool Bridge::readAnswerLine(std::string& line, int timeoutMs) {
  if (!link_) return false;
  auto r = link_->readLine(timeoutMs, ANSWER_LINE_LIMIT, Terminator::Lf);
  if (r.status != ReadStatus::Ok) return false;
  line = std::move(r.text);
  return true;
}

bool Bridge::readAnswerStream(std::vector<uint8_t>& bytes, size_t maxSize, int timeoutMs) {
  if (!link_) return false;
  auto r = link_->readStream(timeoutMs, maxSize);
  if (r.status != ReadStatus::Ok) return false;
  bytes = std::move(r.bytes);
  return true;
}

bool Bridge::FetchBreakPoints(int timeoutMs) {
  std::vector<uint8_t> payload;
  std::vector<wire::BreakpointRecord> records;
  if (!request(wire::GetBreakPoints) ||
      !readAnswerStream(payload, BREAKPOINT_STREAM_LIMIT, timeoutMs) ||
      !wire::unpackBreakpoints(payload, records))
    return false;
  breaks_.clear(false);
  for (const auto& r : records) breaks_.set(r.address, BreakTable::USER);
  return true;
}

bool Bridge::FetchWatchPoints(int timeoutMs) {
  std::vector<uint8_t> payload;
  std::vector<wire::WatchPointRecord> records;
  if (!request(wire::GetWatchPoints) || !readAnswerStream(payload, WATCH_STREAM_LIMIT, timeoutMs) ||
      !wire::unpackWatchPoints(payload, records))
    return false;
  watches_ = std::move(records);
  return true;
}

bool Bridge::FetchDebugParams(int timeoutMs) {
  std::string line;
  if (!request(wire::GetDebugParams)) return false;
  // A missing answer changes nothing.
  if (!readAnswerLine(line, timeoutMs)) return link_->isOpen();
  size_t from = 0;
  while (from <= line.size()) {
    size_t comma = line.find(',', from);
    if (comma == std::string::npos) comma = line.size();
    const std::string_view item(line.data() + from, comma - from);
    const size_t colon = item.find(':');
    if (colon != std::string_view::npos && item.substr(0, colon) == "AllowStopUnderVid")
      allowStopUnderVid_ = item.substr(colon + 1) == "1";
    from = comma + 1;
  }
  return true;
}

int64_t Bridge::startSession(uint64_t ideWindow, int64_t lParam) {
  // A start that waited in a busy or stopped emulator until the workbench
  // gave it up (the user ended it, or it was given up) is left undone: the
  // machine the user runs is not reset for a session nobody waits for.
  if (host_.senderGaveUp()) {
    std::fprintf(stderr,
                 "Debug bridge: a start message its sender no longer waited for was left "
                 "undone\n");
    return wire::DbgStartNotReady;
  }
  // A dialog's event loop runs the window messages while the machine stands
  // still, perhaps inside an instruction: no reset, no typing until it has
  // closed. The workbench says so and asks again.
  if (host_.inDialog()) return wire::DbgStartInDialog;
  if (!targetReady_) {
    // A machine still booting is run on until it is ready, so that the next
    // start finds it there even while the emulator stands behind the
    // workbench. A session running holds it already.
    if (!session_) holdHostUntilReady();
    return wire::DbgStartNotReady;
  }
  // A stop in progress ends first: its command loop leaves when this returns.
  if (stopped_) {
    leaveStop_ = true;
    EndDebugSession();
  }
  minSp_ = 0xFFFF;
  entry_ = -1;
  step_.end();
  leaving_.end();
  host_.forceForeground(0);
  const uint16_t start = uint16_t(uint64_t(lParam) >> 16);
  const uint16_t count = uint16_t(lParam);
  systemEnd_ = std::min<uint16_t>(start, wire::BasicProgramStart);
  ideWindow_ = ideWindow;
  if (callbacks_.machine_reset) callbacks_.machine_reset();
  // From the reset on the machine runs as in a session. A start that fails
  // leaves it running until it is back at the prompt: left paused behind the
  // workbench, it would answer every later start as not ready.
  holdHostUntilReady();
  startError_.clear();
  if (!sessionStartSteps(start, count)) {
    if (startError_.empty()) {
      startError_ = "the workbench's answers at the session's start were missing or malformed";
      startFailure_ = wire::StartFailure::Answers;
    }
    reportStartError();
    EndDebugSession();
    // The workbench names the reason in its own words.
    return wire::dbgStartFailedReply(startFailure_, options_.port);
  }
  startError_.clear();
  reportedError_.clear();
  holdUntilReady_ = false;  // the session holds the host now
  return wire::DbgStartAccepted;
}

bool Bridge::sessionStartSteps(uint16_t start, uint16_t count) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.startTimeoutMs);
  std::string line;
  // A server that still serves the connection just closed turns a new one
  // away: such a refusal shows as a closed peer, and the bridge connects
  // again while the start's time lasts. On a loaded machine the refusal may
  // come after the entry's short wait: the program is asked for then, and a
  // peer that closes before its first answer byte turned the connection
  // away as well.
  bool entryLate = false;
  for (;;) {
    if (!connect(remainingMs(deadline))) return false;
    // A request that cannot be written met a closed peer as well.
    const auto r = request(wire::GetEntry)
                       ? link_->readLine(std::min(options_.entryTimeoutMs, remainingMs(deadline)),
                                         ANSWER_LINE_LIMIT, Terminator::Lf)
                       : base::net::LineResult{ReadStatus::Closed, {}};
    if (r.status == ReadStatus::Ok) {
      const auto n = wire::parseDecimal(r.text, true);
      if (n && *n >= -1 && *n <= 0xFFFF) entry_ = *n;
      if (!request(wire::GetPrg)) return false;
      break;
    }
    bool turnedAway = r.status == ReadStatus::Closed;
    if (r.status == ReadStatus::TimedOut) {
      uint8_t first = 0;
      const ReadStatus answered = request(wire::GetPrg)
                                      ? link_->peekByte(remainingMs(deadline), first)
                                      : ReadStatus::Closed;
      if (answered == ReadStatus::Ok) {
        entryLate = true;
        break;
      }
      if (answered != ReadStatus::Closed) return false;
      turnedAway = true;
    }
    if (turnedAway) {
      startError_ = "the debugger on 127.0.0.1 port " + std::to_string(options_.port) +
                    " is busy: another client of this user holds its connection";
      startFailure_ = wire::StartFailure::Busy;
    }
    link_->close();
    link_.reset();
    if (remainingMs(deadline) < 50) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  session_ = true;

  std::vector<uint8_t> image;
  // A busy workbench may answer GetEntry after its short time-out: that line
  // then comes before the image. The image's count is at most FFFFh, so its
  // first byte is 0; a line never begins with 0. The late entry is dropped
  // (the time-out already made it -1) and the image is read after it.
  if (entryLate) {
    uint8_t first = 0;
    if (link_->peekByte(remainingMs(deadline), first) != ReadStatus::Ok) return false;
    if (first != 0 && !readAnswerLine(line, remainingMs(deadline))) return false;
  }
  breaks_.clear(true);
  if (!readAnswerStream(image, PROGRAM_STREAM_LIMIT, remainingMs(deadline))) return false;
  // No more than the stream holds, and nothing past FFFFh.
  const size_t n = std::min({size_t(count), image.size(), size_t(0x10000 - start)});
  std::memcpy(state_.ram + start, image.data(), n);

  if (!FetchBreakPoints(remainingMs(deadline)) || !FetchWatchPoints(remainingMs(deadline)) ||
      !FetchDebugParams(remainingMs(deadline)))
    return false;
  w_ = 0;

  if (!request(wire::GetCursorBreakPoint) || !readAnswerLine(line, remainingMs(deadline)))
    return false;
  const auto cursor = wire::parseDecimal(line);
  if (!cursor || *cursor > 0xFFFF) return false;
  if (*cursor != 0) breaks_.set(uint32_t(*cursor), BreakTable::TEMPORARY);

  if (!request(wire::GetScreenMemAddr) || !readAnswerLine(line, remainingMs(deadline)))
    return false;
  const auto screen = wire::parseDecimal(line);
  if (!screen || *screen > 0xFFFF) return false;
  screenMemAddr_ = uint16_t(*screen);

  std::string text;
  if (start == wire::BasicProgramStart) {
    state_.ram[0x1726] = uint8_t(count);
    state_.ram[0x1727] = uint8_t(count >> 8);
    text = " run\r";
  } else {
    text = " print usr(" + std::to_string(entry_ >= 0 ? entry_ : int64_t(start)) + ")\r";
  }
  if (callbacks_.autotype_text) callbacks_.autotype_text(text.c_str());
  return true;
}

void Bridge::EndDebugSession() {
  if (link_) {
    link_->close();
    link_.reset();
  }
  session_ = false;
  watchesAsked_ = false;
  breaks_.clear(true);
  if (!holdUntilReady_) releaseHost();
}

void Bridge::holdHostUntilReady() {
  if (!hostSession_) host_.debugSession(true);
  hostSession_ = true;
  holdUntilReady_ = true;
}

void Bridge::releaseHost() {
  if (hostSession_) host_.debugSession(false);
  hostSession_ = false;
}

void Bridge::connectionLost() {
  host_.beep();
  EndDebugSession();
}

bool Bridge::linkAlive() {
  if (!link_ || !link_->isOpen()) return false;
  // Nothing is expected while the target runs: a look without waiting finds
  // a closed peer; a stray line is dropped.
  const auto r = link_->readLine(0, ANSWER_LINE_LIMIT, Terminator::Lf);
  return r.status == ReadStatus::Ok || r.status == ReadStatus::TimedOut;
}

int32_t Bridge::execInstr() {
  if (!cpu_) return 1;
  const uint16_t sp = word(cpu_, SP);
  if (sp < minSp_) minSp_ = sp;
  if (session_ && aliveCountdown_-- == 0) {
    aliveCountdown_ = ALIVE_CHECK_INTERVAL;
    if (!linkAlive()) {
      connectionLost();
      return 1;
    }
  }
  const uint16_t pc = word(cpu_, PC);
  const uint8_t p = state_.port_latches[0x02];
  if (pc == 0) {
    targetReady_ = false;
  } else if (anyReadyAddress(pc) && callbacks_.machine_get_model &&
             atReadyPrompt(pc, p, readyAddress(callbacks_.machine_get_model()))) {
    // The model can change at any time: its ready address is asked at each test.
    targetReady_ = true;
    // A machine held since a start that failed or found it not ready is
    // ready for the next one: the host is let go.
    if (holdUntilReady_ && !session_) {
      holdUntilReady_ = false;
      releaseHost();
    }
  }
  if (!session_) return 1;
  const bool underVid = allowStopUnderVid_ && underVideo(pc, p);
  // A step follows every instruction, also those it does not stop at.
  bool stepEnds = false;
  if (step_.active() || leaving_.active()) {
    const StepFlow::Cpu cpu = stepCpu();
    stepEnds = step_.active() && step_.reached(cpu, state_.ram);
    if (leaving_.active() && leaving_.reached(cpu, state_.ram)) leaving_.end();
  }
  if (w_ == 0 && !underVid) {
    if (!inUserRam(pc, p)) return 1;
    if (!stopsAt(pc, stepEnds)) return 1;
  }
  stop(underVid);
  return 1;
}

bool Bridge::stopsAt(uint16_t pc, bool stepEnds) const {
  // The system's own code in page 0 RAM (its interrupt handler, which the
  // program's handler may jump to) is run through like the ROM's.
  if (stepEnds && pc >= systemEnd_) return true;
  // A breakpoint (or temporary stop) on the instruction the program was
  // stopped on stops it when it comes back there, not while that
  // instruction still runs on in place.
  return breaks_.at(pc) != 0 && !(leaving_.active() && pc == leaving_.startPc());
}

void Bridge::writeCallback(uint16_t address, uint8_t value, int32_t kind) {
  // W keeps a hit until the stop reports it: a later write of the same
  // instruction must not wipe it.
  if (kind != 0 || !session_ || watches_.empty() || w_ != 0 || !cpu_) return;
  const uint8_t p = state_.port_latches[0x02];
  if (!inUserRam(word(cpu_, PC), p)) return;
  const uint8_t memoryKind = writeMemoryKind(p);
  const uint8_t* memory = memoryKind == 1 ? state_.video_ram : state_.ram;
  const uint32_t size = memoryKind == 1 ? 0x4000 : 0x10000;
  w_ = watchHit(watches_, address, value, memoryKind, memory, size);
}

void Bridge::paintDebugScreen() {
  if (screenMemAddr_ == 0) {
    // The emulator's own picture.
    if (pictureShown_) host_.releaseScreen();
    pictureShown_ = false;
    if (callbacks_.machine_redraw) callbacks_.machine_redraw();
    return;
  }
  const ScreenSource source{state_.port_latches, state_.crtc_registers, state_.video_ram,
                            state_.ram};
  RenderDebugScreen(source, screenMemAddr_, picture_);
  host_.showPicture(picture_);
  pictureShown_ = true;
}

std::optional<std::array<uint8_t, 2>> Bridge::instructionBytes(uint16_t pc) const {
  if (!inUserRam(pc, state_.port_latches[0x02])) return std::nullopt;
  return std::array<uint8_t, 2>{state_.ram[pc], state_.ram[uint16_t(pc + 1)]};
}

StepFlow::Cpu Bridge::stepCpu() const {
  StepFlow::Cpu cpu{word(cpu_, PC), word(cpu_, SP), cpu_[IFF1] != 0};
  const auto bytes = instructionBytes(cpu.pc);
  cpu.jumpsThroughRegister = bytes && jumpsThroughRegister((*bytes)[0], (*bytes)[1]);
  cpu.callsARoutine = bytes && callsARoutine((*bytes)[0]);
  return cpu;
}

void Bridge::stop(bool underVid) {
  breaks_.endTemporaryStops();
  step_.end();
  leaving_.end();
  // The next line read must answer this report: drop what arrived before it.
  link_->discardPendingInput();
  paintDebugScreen();
  host_.forceForeground(ideWindow_);
  wire::RegisterReport r = readRegisters(cpu_);
  r.w = w_;
  r.minSp = uint16_t(minSp_);
  r.underVideo = underVid;
  r.paging = state_.port_latches[0x02];
  const bool sent = link_->writeLine(wire::makeBreakLine(r, {state_.ram, 0x10000}));
  w_ = 0;
  stopped_ = true;
  leaveStop_ = false;
  if (sent) {
    commandLoop();
  } else {
    connectionLost();
  }
  stopped_ = false;
  leaveStop_ = false;
  // The emulator's own picture comes back and its pacing restarts, so the
  // stopped time is not caught up afterwards.
  if (pictureShown_) host_.releaseScreen();
  pictureShown_ = false;
  if (callbacks_.machine_redraw) callbacks_.machine_redraw();
  aliveCountdown_ = ALIVE_CHECK_INTERVAL;
}

void Bridge::commandLoop() {
  using Kind = wire::CommandKind;
  for (;;) {
    if (leaveStop_ || !session_ || !link_) return;
    auto r = link_->readLine(options_.commandSliceMs, ANSWER_LINE_LIMIT, Terminator::Lf);
    if (r.status == ReadStatus::TimedOut) {
      if (!host_.pumpMessages(0)) break;
      continue;
    }
    if (r.status != ReadStatus::Ok) {
      connectionLost();
      return;
    }
    // A window message may have come with the line (a stop or a new session).
    if (!host_.pumpMessages(options_.messageWaitMs)) break;
    if (leaveStop_ || !session_) return;
    host_.forceForeground(0);
    const wire::Command c = wire::parseCommand(r.text);
    switch (c.kind) {
      case Kind::ScreenMemAddr:
        if (c.screenSource < 0 || c.screenSource > 0xFFFF) break;
        screenMemAddr_ = uint16_t(c.screenSource);
        paintDebugScreen();
        if (!host_.pumpMessages(options_.messageWaitMs)) {
          EndDebugSession();
          return;
        }
        host_.forceForeground(ideWindow_);
        continue;
      case Kind::StopDebug:
        EndDebugSession();
        return;
      case Kind::Run:
      case Kind::Step:
      case Kind::StepInto: {
        const int timeout = base::debuglink::ServerReadTimeoutMs;
        if ((c.refreshBreak && !FetchBreakPoints(timeout)) ||
            ((c.refreshWatch || watchesAsked_) && !FetchWatchPoints(timeout))) {
          EndDebugSession();
          return;
        }
        watchesAsked_ = false;
        if (c.kind == Kind::StepInto && !c.address) break;
        const StepFlow::Cpu cpu = stepCpu();
        const auto bytes = instructionBytes(cpu.pc);
        const bool repeats = bytes && repeatsInPlace((*bytes)[0], (*bytes)[1]);
        leaving_.begin(cpu, repeats);
        if (c.kind == Kind::Step) {
          // With an address: over the call on the stopped line to that
          // line after it.
          step_.begin(cpu, repeats, c.address);
        } else {
          if (c.address) breaks_.set(*c.address, BreakTable::TEMPORARY);
          if (c.kind == Kind::StepInto) step_.begin(cpu, repeats);
        }
        return;
      }
      default:
        break;
    }
    // Not a command, or one with a malformed number: the peer does not speak
    // the protocol, so the session ends and the program runs on.
    EndDebugSession();
    return;
  }
  // The emulator is closing (its window was closed, a quit signal came): the
  // session ends, the workbench sees the link close, the program exits.
  EndDebugSession();
}

bool Bridge::windowMessage(uint32_t msg, uint64_t wParam, int64_t lParam, int64_t& reply) {
  switch (msg) {
    case wire::WM_DBG_START:
      reply = startSession(wParam, lParam);
      return true;
    case wire::WM_DBG_STOP:
      EndDebugSession();
      if (stopped_) leaveStop_ = true;
      host_.forceForeground(ideWindow_);
      return false;
    case wire::WM_DBG_BREAKPOINT:
      if (session_) {
        if (lParam == wire::BreakpointClear) {
          breaks_.clearBits(uint32_t(wParam), BreakTable::USER);
        } else if (lParam == wire::BreakpointToggle) {
          breaks_.toggle(uint32_t(wParam), BreakTable::USER);
        } else {
          breaks_.set(uint32_t(wParam), BreakTable::USER);
        }
      }
      return false;
    case wire::WM_DBG_WATCHPOINTS:
      // Only a running target reads the link here. A stopped one is in its
      // command loop, where the next line may be a command already on its
      // way: it fetches the list as the stop ends.
      if (session_ && stopped_) {
        watchesAsked_ = true;
      } else if (session_ && !FetchWatchPoints(base::debuglink::ServerReadTimeoutMs)) {
        connectionLost();
      }
      return false;
    case wire::WM_DBG_PLACE: {
      const int x = int(wParam & 0xFFFF) - host_.frameWidth() - 5;
      const int y = int((wParam >> 16) & 0x0FFF) + 5;
      host_.place(x, y);
      return false;
    }
    case wire::WM_DBG_RESET:
      host_.forceForeground(0);
      if (callbacks_.machine_cold_reset) callbacks_.machine_cold_reset();
      return false;
    default:
      return false;
  }
}

}  // namespace bridge
