// The emulator's process as a debug session's start sees it: its signs of
// life, read from /proc, and the end of an emulator the start launched.
//
// A start waits for a slow emulator as long as its process runs: on a loaded
// machine a healthy one may sleep for seconds on the X server or the disk,
// so the processor time it used says nothing. One that is stopped (SIGSTOP,
// a debugger) or has ended is not waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ide {

enum class EmulatorLife {
  Gone,     // the process has ended
  Stopped,  // stopped by a signal or a debugger
  Running,  // neither: it may work or sleep
};

// Looks at a process of this user again and again.
class ProcessLife {
 public:
  explicit ProcessLife(pid_t pid);
  pid_t pid() const { return pid_; }
  // How the process is now.
  EmulatorLife look() const;

 private:
  pid_t pid_;
};

// How the emulator was while the window waited for its reply.
struct EmulatorWait {
  // Of the time waited, how long its process ran (was not stopped).
  int runningMs = 0;
  // At the last look; none when the reply came before a look.
  std::optional<EmulatorLife> life;
};

// The wait for a reply of the emulator's window (process pid): up to quietMs
// while its process is stopped, on while it runs, up to capMs in all; not
// after it has ended, nor once stillWanted says the reply is wanted no more.
// firstMs() and more() are WindowSystem::sendMessage's time-out and waitMore.
class ReplyWait {
 public:
  ReplyWait(pid_t pid, int quietMs, int capMs, std::function<bool()> stillWanted = nullptr);
  int firstMs() const;
  int more();
  const EmulatorWait& seen() const { return seen_; }
  // How long the wait has taken so far.
  int elapsedMs() const;

 private:
  using Clock = std::chrono::steady_clock;
  ProcessLife process_;
  int quietMs_, capMs_;
  std::function<bool()> stillWanted_;
  Clock::time_point start_, looked_;
  int stoppedSoFarMs_ = 0;
  EmulatorWait seen_;
};

// An emulator a start given up asks to end has this long before it is killed.
constexpr int kEmulatorEndGraceMs = 2000;

// An emulator a start launched: its life, and its end when the start is
// given up. Its process is held by a pidfd, so that no other process that
// takes its number later is looked at or signalled.
class LaunchedEmulator {
 public:
  explicit LaunchedEmulator(pid_t pid);
  ~LaunchedEmulator();
  LaunchedEmulator(const LaunchedEmulator&) = delete;
  LaunchedEmulator& operator=(const LaunchedEmulator&) = delete;

  pid_t pid() const { return life_.pid(); }
  bool ended() const;
  EmulatorLife look();
  // Asks it to end (SIGTERM, and SIGCONT so that a stopped one acts on it).
  void askToEnd();
  // Kills it unless it ends within ms.
  void killUnlessEndedWithin(int ms);

 private:
  ProcessLife life_;
  int pidfd_ = -1;
};

}  // namespace ide
