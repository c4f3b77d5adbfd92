// Helpers for tests that run a second process: a forked child that runs a
// function and reports through its exit code, optionally as another user,
// and a wait for a condition with a generous limit.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tvc::test {

// The user id that tests of "another user" switch to.
constexpr uid_t NobodyUid = 65534;

// Runs body in a forked child; the child exits with body's result.
inline pid_t forkChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return pid;
}

// Runs body in a forked child that has switched to uid first (group too).
inline pid_t forkChildAs(uid_t uid, const std::function<int()>& body) {
  return forkChild([uid, body] {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) return 98;
    return body();
  });
}

// The child's exit code, -1 when it did not exit normally.
inline int waitChild(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls condition until it holds or limitMs has passed.
inline bool waitFor(const std::function<bool()>& condition, int limitMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tvc::test
