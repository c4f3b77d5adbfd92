// The tools interrupted (Ctrl+C, SIGTERM, SIGHUP) at random moments while
// they write their outputs, many times over: afterwards every output is
// wholly its old content or wholly its new one (a file with a second hard
// link, written in place, included), and no temporary file is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace {

using tvc::test::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One tool run: the inputs it reads, its outputs with what they hold before
// the run (nothing when they do not exist yet), and the outputs that have a
// second name (a hard link) beside them.
struct WriteCase {
  std::string name;
  std::vector<std::string> args;  // "@" stands for the run's folder
  std::map<std::string, std::string> inputs;
  std::map<std::string, std::optional<std::string>> outputs;
  std::vector<std::string> linked;
};

std::string largeSource() {
  std::string text = " genlist\n org 6639\n";
  for (int i = 0; i < 6000; ++i)
    text += " ld a," + std::to_string(i % 256) + "\n ld (hl),a\n inc hl\n";
  return text + " ret\n";
}

std::string largeCSource() {
  std::string text = "int a[10];\nmain() {\n";
  for (int i = 0; i < 1500; ++i)
    text += "  a[" + std::to_string(i % 10) + "] = a[" + std::to_string((i + 1) % 10) + "] + " +
            std::to_string(i) + " * 3;\n";
  return text + "}\n";
}

std::string noise(size_t size) {
  std::mt19937 random(90);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

const std::vector<WriteCase>& writeCases() {
  static const std::vector<WriteCase> cases = {
      {"zx7pack over a file with a second name",
       {"zx7pack", "@/data.raw", "@/packed.zx7"},
       {{"data.raw", noise(1 << 20)}},
       {{"packed.zx7", std::string(3 << 19, 'o')}},
       {"packed.zx7"}},
      {"asmbuild writing its listing and CAS file",
       {"asmbuild", "@/big.zq80asm"},
       {{"big.zq80asm", largeSource()}},
       {{"big.lst", "the old listing"}, {"big.cas", std::nullopt}},
       {}},
      {"asmbuild writing a listing with a second name",
       {"asmbuild", "@/big.zq80asm"},
       {{"big.zq80asm", largeSource()}},
       {{"big.lst", std::string(1 << 20, 'o')}, {"big.cas", "the old program"}},
       {"big.lst"}},
      {"ccbuild writing its generated assembly and CAS file",
       {"ccbuild", "@/big.c"},
       {{"big.c", largeCSource()}},
       {{"big.gen.zq80asm", "the old assembly"}, {"big.cas", std::nullopt}},
       {}},
  };
  return cases;
}

// Lays out the case's folder: its inputs, the outputs' old contents and their
// second names ("<name>.link").
void prepare(const WriteCase& c, const TempDir& dir) {
  for (const auto& [name, text] : c.inputs)
    ASSERT_TRUE(base::files::writeFile(dir.file(name), text));
  for (const auto& [name, text] : c.outputs)
    if (text) {
      ASSERT_TRUE(base::files::writeFile(dir.file(name), *text));
    }
  for (const auto& name : c.linked)
    ASSERT_EQ(::link(dir.file(name).c_str(), dir.file(name + ".link").c_str()), 0);
}

std::vector<std::string> argsIn(const WriteCase& c, const TempDir& dir) {
  std::vector<std::string> args = {tvc::test::binPath(c.args[0])};
  for (size_t i = 1; i < c.args.size(); ++i)
    args.push_back(c.args[i][0] == '@' ? dir.path() + c.args[i].substr(1) : c.args[i]);
  return args;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

bool holdsTemporary(const std::string& folder) {
  for (const auto& name : namesIn(folder))
    if (name[0] == '.') return true;
  return false;
}

// The first byte of a file, or nothing.
base::files::Bytes firstByte(const std::string& path) {
  return base::files::readFileRange(path, 0, 1).value_or(base::files::Bytes{});
}

// The moment a run is interrupted: a while after the tool's first temporary
// file appears, or after the first byte of a file with a second name changes
// (its copy in place has started).
enum class From { Temporary, CopyInPlace };

// Starts the case's tool and waits until `from` is seen (or the tool ends);
// returns the pid, or -1 with the exit status in `status` when the tool
// ended first.
pid_t startAndWait(const WriteCase& c, const TempDir& dir, From from, int& status) {
  std::vector<base::files::Bytes> before;
  for (const auto& name : c.linked) before.push_back(firstByte(dir.file(name)));
  const auto seen = [&] {
    if (from == From::Temporary) return holdsTemporary(dir.path());
    for (size_t i = 0; i < c.linked.size(); ++i)
      if (firstByte(dir.file(c.linked[i])) != before[i]) return true;
    return false;
  };
  const pid_t pid = tvc::test::spawnProgram(argsIn(c, dir));
  EXPECT_GT(pid, 0);
  status = -1;
  while (!seen())
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
  return pid;
}

// How long the tool goes on after its first temporary file appears.
Clock::duration writingTime(const WriteCase& c) {
  TempDir dir;
  prepare(c, dir);
  int status = -1;
  const pid_t pid = startAndWait(c, dir, From::Temporary, status);
  const auto start = Clock::now();
  if (pid > 0) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return Clock::now() - start;
}

// The outputs of an uninterrupted run.
std::map<std::string, std::string> newOutputs(const WriteCase& c) {
  TempDir dir;
  prepare(c, dir);
  EXPECT_EQ(tvc::test::runProgram(argsIn(c, dir)), 0);
  std::map<std::string, std::string> made;
  for (const auto& [name, old] : c.outputs)
    made[name] = base::files::readText(dir.file(name)).value_or("(none)");
  return made;
}

TEST(InterruptedWrite, EveryOutputIsWhollyOldOrWhollyNewAndNoTemporaryFileStays) {
  constexpr int kRuns = 6;  // each signal twice a case
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (const WriteCase& c : writeCases()) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> made = newOutputs(c);
    const auto writing = std::chrono::duration_cast<std::chrono::microseconds>(writingTime(c));
    for (int run = 0; run < kRuns; ++run) {
      const int signal = kSignals[run % 3];
      // Every other run of a case with a second name lands in its copy in
      // place.
      const From from = !c.linked.empty() && run % 2 ? From::CopyInPlace : From::Temporary;
      const long longest = from == From::Temporary ? writing.count() * 5 / 4 : 200;
      const std::chrono::microseconds delay(
          std::uniform_int_distribution<long>(0, longest)(random));
      SCOPED_TRACE(
          "signal " + std::to_string(signal) + " " + std::to_string(delay.count()) + " us after " +
          (from == From::Temporary ? "the temporary file appeared" : "the copy in place started") +
          " (writing takes " + std::to_string(writing.count()) + " us)");
      TempDir dir;
      prepare(c, dir);
      const std::set<std::string> before = namesIn(dir.path());
      int status = -1;
      const pid_t pid = startAndWait(c, dir, from, status);
      if (pid > 0) {
        std::this_thread::sleep_for(delay);
        // A copy in place of a few megabytes is over in a millisecond: the
        // tool is stopped where it is, so that the signal lands there.
        if (from == From::CopyInPlace) ::kill(pid, SIGSTOP);
        ::kill(pid, signal);
        if (from == From::CopyInPlace) ::kill(pid, SIGCONT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      }
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) == 0))
          << status;
      std::set<std::string> expected = before;
      for (const auto& [name, old] : c.outputs) {
        SCOPED_TRACE(name);
        const std::optional<std::string> now = base::files::readText(dir.file(name));
        if (now) expected.insert(name);
        EXPECT_TRUE(now == old || now == made.at(name))
            << "neither old nor new: " << (now ? std::to_string(now->size()) + " bytes" : "none");
      }
      for (const auto& name : c.linked)
        EXPECT_EQ(base::files::readText(dir.file(name + ".link")),
                  base::files::readText(dir.file(name)));
      EXPECT_EQ(namesIn(dir.path()), expected);
    }
  }
}

}  // namespace
