// Two real processes: the emulator `vextrel` with the bridge loaded, and this
// test as the workbench (the link server and the window-message sender). A
// program assembled by asmbuild is debugged over the real socket: a break at a
// label, registers and memory from the BREAK report, a step, a watch that
// triggers on a write, resume, stop; then the workbench disappears in the
// middle of a session and the emulator goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Registry.h"
#include "base/WinMsg.h"
#include "ide/debug/DebugLinkServer.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/bridge/BridgeFixture.h"

extern char** environ;

namespace bridge::test {
namespace {

namespace wm = base::winmsg;
using Clock = std::chrono::steady_clock;

// The program's image and its labels from the listing's symbol table.
struct Program {
  std::vector<uint8_t> image;
  std::map<std::string, uint16_t> labels;
};

Program assemble(const tvc::test::TempDir& dir) {
  Program p;
  const std::string src = dir.file("counter.zq80asm");
  std::filesystem::copy_file(TVC_SOURCE_DIR "/tests/bridge/counter.zq80asm", src);
  const std::string cmd = tvc::test::binPath("asmbuild") + " --no-autorun " + src + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  if (auto bin = base::files::readFile(dir.file("counter.bin"))) p.image = *bin;
  std::ifstream lst(dir.file("counter.lst"));
  std::string line;
  bool symbols = false;
  while (std::getline(lst, line)) {
    if (line.starts_with("Symbol Table")) {
      symbols = true;
      continue;
    }
    std::istringstream in(line);
    std::string name, hex;
    if (symbols && in >> name >> hex &&
        hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
      p.labels[name] = uint16_t(std::stoul(hex, nullptr, 16));
  }
  return p;
}

class Emulator {
 public:
  // Starts vextrel with its own settings, data and window folders.
  explicit Emulator(const tvc::test::TempDir& dir, uint16_t port) {
    // Settings of this run only; it keeps running without the focus.
    base::Registry("Software\\Emulators\\Vextrel", dir.file("config/Emulators/Vextrel.ini"))
        .writeDword("RunInBackground", 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string s = *e;
      if (s.starts_with("XDG_") || s.starts_with("VEXTREL_DEBUGLINK_PORT=")) continue;
      env.push_back(s);
    }
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    env.push_back("XDG_DATA_HOME=" + dir.file("data"));
    env.push_back("XDG_RUNTIME_DIR=" + dir.path());
    env.push_back("VEXTREL_DEBUGLINK_PORT=" + std::to_string(port));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("SDL_JOYSTICK_DISABLED=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = tvc::test::binPath("vextrel");
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    running_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Emulator() {
    if (!running_) return;
    // Its settings do not matter: the emulator ends at once.
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  bool alive() {
    int status;
    // An ended child is reaped here: its pid must not be killed later.
    if (running_ && waitpid(pid_, &status, WNOHANG) != 0) running_ = false;
    return running_;
  }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
};

class BridgeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // This process's window registry is the emulator's folder.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    program = assemble(dir);
    ASSERT_FALSE(program.image.empty());
    ASSERT_TRUE(program.labels.count("brkhere"));
    windows = std::make_unique<wm::WindowSystem>();
    workbench = windows->registerWindow(
        "QuorvantTest",
        [](wm::Handle, uint32_t, wm::WParam, wm::LParam) -> wm::LResult { return 0; });
    ASSERT_NE(workbench, 0u);
    ASSERT_NO_FATAL_FAILURE(startServer());
  }
  void startServer() {
    server = std::make_unique<ide::debug::DebugLinkServer>();
    // The server holds the connection itself; the handler only queues the
    // line (it must not reach `server`, which a test replaces).
    server->setBreakHandler([this](const base::net::ConnectionPtr&, std::string line) {
      breaks.push(std::move(line));
    });
    ASSERT_TRUE(server->start(port));
    port = server->port();
    server->update([&](ide::debug::DebugLinkState& s) {
      s.image = program.image;
      s.entryAddress = -1;
      s.breakpoints = {{program.labels["brkhere"]}};
      s.screenSource = 1;
      s.debugParams = std::string(wire::DefaultDebugParams);
    });
  }
  // The connection thread must be gone before the queue it fills.
  void TearDown() override { server.reset(); }
  wm::Handle findEmulator(int timeoutMs = BootMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (wm::Handle h = windows->findWindow(wm::EmulatorWindowClass)) return h;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
  // WM_DBG_START, repeated while the machine has not reached its prompt.
  int64_t startSession(wm::Handle emulator) {
    const uint16_t start = program.labels["start"];
    const uint16_t end = uint16_t(start + program.image.size());
    const auto until = Clock::now() + std::chrono::milliseconds(BootMs);
    int64_t reply = 0;
    for (bool first = true; reply != wire::DbgStartAccepted && Clock::now() < until;
         first = false) {
      if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto r = ide::debug::sendDbgStart(*windows, emulator, workbench, start, end);
      reply = r.ok() ? r.value : -1;
    }
    return reply;
  }
  // The next BREAK line; a test that gets none ends at once (with
  // ASSERT_TRUE on the result), so nothing reads a report or memory that
  // never came.
  std::optional<wire::RegisterReport> nextBreak(std::vector<uint8_t>* memory = nullptr) {
    if (memory) memory->assign(0x10000, 0);
    const auto line = breaks.pop(BootMs);
    EXPECT_TRUE(line) << "no BREAK line";
    if (!line) return std::nullopt;
    wire::RegisterReport r;
    std::string_view rep, mem;
    EXPECT_TRUE(wire::splitBreakLine(*line, rep, mem));
    EXPECT_TRUE(wire::parseRegisterReport(rep, r));
    if (memory) {
      EXPECT_EQ(wire::decodeMemoryImage(mem, *memory), 0x10000u);
    }
    return r;
  }

  // Bounds of the waits: generous, for a loaded machine; a passing run
  // never waits them out.
  static constexpr int BootMs = 120000;

  tvc::test::TempDir dir;
  Program program;
  std::unique_ptr<wm::WindowSystem> windows;
  wm::Handle workbench = 0;
  uint16_t port = 0;
  BreakQueue breaks;  // before the server: it outlives the server's threads
  std::unique_ptr<ide::debug::DebugLinkServer> server;
};

TEST_F(BridgeEndToEnd, BreakStepWatchResumeAndStop) {
  Emulator emu(dir, port);
  const wm::Handle emulator = findEmulator();
  ASSERT_NE(emulator, 0u);
  ASSERT_EQ(startSession(emulator), wire::DbgStartAccepted);

  // The breakpoint at the label, with the registers and the whole RAM.
  std::vector<uint8_t> memory;
  auto r = nextBreak(&memory);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, program.labels["brkhere"]);
  EXPECT_EQ(r->paging, 0x70);
  EXPECT_EQ(r->w, 0);
  EXPECT_EQ(
      std::vector<uint8_t>(memory.begin() + 0x4000, memory.begin() + 0x4000 + program.image.size()),
      program.image);
  const uint8_t a = uint8_t(r->af >> 8);
  EXPECT_EQ(uint8_t(r->bc >> 8), a);  // ld a,b just ran

  // One step: inc a.
  ASSERT_EQ(server->writeCommand("STEP"), ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, program.labels["brkhere"] + 1);
  EXPECT_EQ(uint8_t(r->af >> 8), uint8_t(a + 1));

  // A watch on the counter instead of the breakpoint: the write stops the
  // program right after it, reporting the watch's address.
  const uint16_t counter = program.labels["counter"];
  server->update([&](ide::debug::DebugLinkState& s) {
    s.breakpoints.clear();
    wire::WatchPointRecord w;
    w.address = counter;
    w.relation = wire::WatchAnyWrite;
    s.watchPoints = {w};
    s.breakpointsChanged = s.watchesChanged = true;
  });
  ASSERT_EQ(server->writeCommand(wire::runCommand(true, true)),
            ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak(&memory);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->w, counter);
  EXPECT_EQ(r->pc, program.labels["after"]);
  EXPECT_EQ(memory[counter], uint8_t(a + 1));

  // Resume; the next write stops again with the next count.
  ASSERT_EQ(server->writeCommand("RUN"), ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak(&memory);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->w, counter);
  EXPECT_EQ(memory[counter], uint8_t(a + 2));

  // Stop: the command, then the window message; the emulator runs on.
  ASSERT_EQ(server->writeCommand("STOPDEBUG"), ide::debug::DebugLinkServer::WriteResult::Written);
  EXPECT_TRUE(ide::debug::sendDbgStop(*windows, emulator, BootMs).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(breaks.size(), 0u);
  EXPECT_TRUE(emu.alive());
  // A new session starts in the same emulator.
  ASSERT_EQ(startSession(emulator), wire::DbgStartAccepted);
  r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->w, counter);
  EXPECT_EQ(server->writeCommand("STOPDEBUG"), ide::debug::DebugLinkServer::WriteResult::Written);
}

// A step over a call that a breakpoint in the routine cuts short ends there:
// Go then runs to the next breakpoint, not to the call's return address.
TEST_F(BridgeEndToEnd, GoAfterAStepOverCutShortRunsToTheNextBreakpoint) {
  const uint16_t call = program.labels["after"], back = program.labels["back"];
  const uint16_t inside = program.labels["inside"], brkhere = program.labels["brkhere"];
  ASSERT_EQ(back, call + 3);
  const auto breakpoints = [&](std::vector<uint16_t> addresses) {
    server->update([&](ide::debug::DebugLinkState& s) {
      s.breakpoints.clear();
      for (uint16_t a : addresses) s.breakpoints.push_back({a});
      s.breakpointsChanged = true;
    });
  };
  breakpoints({call});
  Emulator emu(dir, port);
  const wm::Handle emulator = findEmulator();
  ASSERT_NE(emulator, 0u);
  ASSERT_EQ(startSession(emulator), wire::DbgStartAccepted);
  auto r = nextBreak();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->pc, call);

  // F10 on the call, with a breakpoint inside the routine: it stops there.
  breakpoints({call, inside});
  ASSERT_EQ(server->writeCommand(wire::stepCommand(true, false, back)),
            ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, inside);

  // Both breakpoints gone, one at the loop's count instead; F5.
  breakpoints({brkhere});
  ASSERT_EQ(server->writeCommand(wire::runCommand(true, false)),
            ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, brkhere) << "stopped at " << r->pc << ", the step over's return address is "
                            << back;
  // And a step over that ends where it should still does.
  breakpoints({call});
  ASSERT_EQ(server->writeCommand(wire::runCommand(true, false)),
            ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->pc, call);
  ASSERT_EQ(server->writeCommand(wire::stepCommand(false, false, back)),
            ide::debug::DebugLinkServer::WriteResult::Written);
  r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, back);
  EXPECT_EQ(server->writeCommand("STOPDEBUG"), ide::debug::DebugLinkServer::WriteResult::Written);
}

TEST_F(BridgeEndToEnd, WorkbenchDisappearsMidSessionAndTheEmulatorRunsOn) {
  Emulator emu(dir, port);
  const wm::Handle emulator = findEmulator();
  ASSERT_NE(emulator, 0u);
  ASSERT_EQ(startSession(emulator), wire::DbgStartAccepted);
  ASSERT_TRUE(nextBreak());
  // The workbench's end of the link goes away while the target is stopped.
  server.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(emu.alive());
  // The emulator answers window messages again: its thread left the stop.
  const auto reply = windows->sendMessage(emulator, wire::WM_DBG_PLACE, 0, 0, BootMs);
  EXPECT_TRUE(reply.ok());
  // A new workbench starts a new session on the same port.
  ASSERT_NO_FATAL_FAILURE(startServer());
  ASSERT_EQ(startSession(emulator), wire::DbgStartAccepted);
  const auto r = nextBreak();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pc, program.labels["brkhere"]);
  EXPECT_EQ(server->writeCommand("STOPDEBUG"), ide::debug::DebugLinkServer::WriteResult::Written);
}

}  // namespace
}  // namespace bridge::test
