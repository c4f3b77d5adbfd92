// Helpers for tests that run a second process: a program run to its end, a forked child that runs a
// function and reports through its exit code, optionally as another user,
// and a wait for a condition with a generous limit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tvc::test {

// Starts a program (args[0] a path) with its standard output discarded and
// the environment env (the process's own when empty); -1 when it did not start.
inline pid_t spawnProgram(std::vector<std::string> args, std::vector<std::string> env = {}) {
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child takes the quit signals as a program started from a terminal
  // does, even where the test runs with them ignored (started in the
  // background by a shell).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&quitSignals, signal);
  posix_spawnattr_setsigdefault(&attributes, &quitSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                  env.empty() ? environ : envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Runs a program (args[0] a path) with its standard output discarded and
// returns its exit status, -1 when it did not start or exit normally.
inline int runProgram(std::vector<std::string> args) {
  const pid_t pid = spawnProgram(std::move(args));
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program (args[0] a path) without any display: DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM are taken out of its environment. Its
// standard output goes to the file out. Returns its exit status, -1 when it
// did not start or exit normally.
inline int runWithoutDisplay(std::vector<std::string> args, const std::string& out) {
  std::vector<std::string> env = {"TVC_TEST_OUT=" + out};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
        name != "TVC_TEST_OUT")
      env.push_back(entry);
  }
  args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$TVC_TEST_OUT\""});
  const pid_t pid = spawnProgram(std::move(args), std::move(env));
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts this test program again as a helper process, its standard output
// discarded, with the extra environment entries ("NAME=value") and only the
// named test selected; the helper does its part before that test starts (a
// test environment of its own that the entries switch on) and exits. For a
// second process while threads run, where a fork is not safe.
inline pid_t spawnSelf(const std::string& test, std::vector<std::string> extraEnv) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  for (char** e = environ; *e; ++e) extraEnv.emplace_back(*e);
  return spawnProgram({self, "--gtest_filter=" + test}, std::move(extraEnv));
}

// The user id that tests of "another user" switch to.
constexpr uid_t NobodyUid = 65534;

// The threads this process runs now.
inline int threadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

// Runs body in a forked child; the child exits with body's result. Only a
// process of one thread forks: a child forked while another thread holds a
// lock (the allocator's, say) would wait on it for ever, now and then. So a
// test forks its children before it starts a thread, and a fork with threads
// running fails the test at once (-1, no child).
inline pid_t forkChild(const std::function<int()>& body) {
  if (const int threads = threadCount(); threads != 1) {
    ADD_FAILURE() << "a child forked while " << threads << " threads run";
    return -1;
  }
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
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls condition until it holds or limitMs has passed (a minute unless told:
// far beyond what a machine ten times slower needs).
inline bool waitFor(const std::function<bool()>& condition, int limitMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tvc::test
