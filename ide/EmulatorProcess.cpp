#include "ide/EmulatorProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace ide {

namespace {

// Through the system calls themselves: the C library's wrappers lack C++
// declarations here.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void pidfdSignal(int pidfd, int signal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// The state letter of /proc/<pid>/stat (the field after the command's
// closing parenthesis; the command itself may hold blanks and parentheses);
// none when the process is not there.
std::optional<char> readState(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return std::nullopt;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  if (!(fields >> state) || state.empty()) return std::nullopt;
  return state[0];
}

bool pidfdEnded(int pidfd, int waitMs) {
  if (pidfd < 0) return true;
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, waitMs) != 0;
}

}  // namespace

ProcessLife::ProcessLife(pid_t pid) : pid_(pid) {}

EmulatorLife ProcessLife::look() const {
  const std::optional<char> state = readState(pid_);
  if (!state || *state == 'Z' || *state == 'X') return EmulatorLife::Gone;
  if (*state == 'T' || *state == 't') return EmulatorLife::Stopped;
  return EmulatorLife::Running;
}

namespace {
// How often the process is looked at while a reply is waited for: often,
// because a start ended meanwhile withdraws its message only when the wait
// stops (an emulator reaching it later leaves it undone).
constexpr int kLookMs = 100;

int msSince(std::chrono::steady_clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
          .count());
}
}  // namespace

ReplyWait::ReplyWait(pid_t pid, int quietMs, int capMs, std::function<bool()> stillWanted)
    : process_(pid),
      quietMs_(quietMs),
      capMs_(capMs),
      stillWanted_(std::move(stillWanted)),
      start_(Clock::now()),
      looked_(start_) {}

int ReplyWait::firstMs() const { return std::max(std::min({kLookMs, quietMs_, capMs_}), 0); }

int ReplyWait::elapsedMs() const { return msSince(start_); }

int ReplyWait::more() {
  const int sliceMs = msSince(looked_);
  looked_ = Clock::now();
  seen_.life = process_.look();
  if (seen_.life == EmulatorLife::Running)
    seen_.runningMs += sliceMs;
  else
    stoppedSoFarMs_ += sliceMs;
  if (seen_.life == EmulatorLife::Gone || (stillWanted_ && !stillWanted_())) return 0;
  return std::max(std::min({kLookMs, quietMs_ - stoppedSoFarMs_, capMs_ - elapsedMs()}), 0);
}

LaunchedEmulator::LaunchedEmulator(pid_t pid) : life_(pid), pidfd_(pid > 0 ? pidfdOpen(pid) : -1) {}

LaunchedEmulator::~LaunchedEmulator() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool LaunchedEmulator::ended() const { return pidfdEnded(pidfd_, 0); }

EmulatorLife LaunchedEmulator::look() { return ended() ? EmulatorLife::Gone : life_.look(); }

void LaunchedEmulator::askToEnd() {
  if (ended()) return;
  pidfdSignal(pidfd_, SIGTERM);
  pidfdSignal(pidfd_, SIGCONT);
}

void LaunchedEmulator::killUnlessEndedWithin(int ms) {
  if (!pidfdEnded(pidfd_, ms)) pidfdSignal(pidfd_, SIGKILL);
}

}  // namespace ide
