// A bridge over a stand-in machine (plain arrays in the emulator's layout)
// and a recording window host, talking to the workbench's real link server
// on an ephemeral loopback port.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/DebugLinkWire.h"
#include "bridge/Bridge.h"
#include "ide/debug/DebugLinkServer.h"

namespace bridge::test {

namespace wire = base::debuglink;

// The machine's state table and the callbacks the bridge calls.
struct FakeMachine {
  std::array<uint8_t, 67> cpu{};
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  std::vector<uint8_t> video = std::vector<uint8_t>(0x10000, 0);
  std::array<uint8_t, 256> ports{};
  std::array<uint8_t, 16> crtc{};
  EmulatorStateTable state{};
  EmulatorCallbackTable callbacks{};

  // The callbacks are plain functions: they reach the one live machine here.
  static inline FakeMachine* current = nullptr;
  int model = 2;
  int resets = 0, coldResets = 0, redraws = 0;
  std::vector<std::string> typed;

  FakeMachine() {
    current = this;
    state.cpu = cpu.data();
    state.ram = ram.data();
    state.video_ram = video.data();
    state.port_latches = ports.data();
    state.crtc_registers = crtc.data();
    callbacks.machine_reset = [] { ++current->resets; };
    callbacks.machine_cold_reset = [] { ++current->coldResets; };
    callbacks.autotype_text = [](const char* t) { current->typed.emplace_back(t); };
    callbacks.machine_get_model = []() -> int32_t { return current->model; };
    callbacks.machine_redraw = [] { ++current->redraws; };
    setSp(0xFFF0);
  }
  ~FakeMachine() { current = nullptr; }
  void setPc(uint16_t pc) { std::memcpy(&cpu[14], &pc, 2); }
  void setSp(uint16_t sp) { std::memcpy(&cpu[12], &sp, 2); }
  void paging(uint8_t p) { ports[2] = p; }
};

// Pages 0-2 RAM, page 3 the SYS ROM: the usual paging of a running program.
constexpr uint8_t PAGING_RAM_ROM = 0x70;

class RecordingHost : public BridgeHost {
 public:
  void debugSession(bool on) override { sessions.push_back(on); }
  void place(int x, int y) override { placed = {x, y}; }
  int frameWidth() override { return 700; }
  bool inDialog() override { return dialogOpen; }
  bool senderGaveUp() override { return senderGone; }
  void forceForeground(uint64_t window) override { foreground.push_back(window); }
  void beep() override { ++beeps; }
  void showPicture(const RgbImage& image) override {
    ++pictures;
    lastPicture = image;
  }
  void releaseScreen() override { ++releases; }
  bool pumpMessages(int) override {
    ++pumps;
    if (onPump) onPump();
    return !closing;
  }

  // What the host was told of sessions: true at a start, false at an end.
  std::vector<bool> sessions;
  bool closing = false;     // the emulator's window was closed
  bool dialogOpen = false;  // the emulator's window shows a modal dialog
  bool senderGone = false;  // the start's sender stopped waiting for the reply
  std::optional<std::pair<int, int>> placed;
  std::vector<uint64_t> foreground;
  int beeps = 0, pictures = 0, releases = 0, pumps = 0;
  RgbImage lastPicture;
  std::function<void()> onPump;
};

// BREAK lines handed over by the server's connection thread.
class BreakQueue {
 public:
  void push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }
  // The next line; nothing after timeoutMs, or as soon as giveUp() is called.
  std::optional<std::string> pop(int timeoutMs = 60000) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return !lines_.empty() || givenUp_; }) ||
        lines_.empty())
      return std::nullopt;
    std::string s = std::move(lines_.front());
    lines_.pop_front();
    return s;
  }
  // Ends a pop() that waits now or comes later, until the next reset().
  void giveUp() {
    std::lock_guard lock(mutex_);
    givenUp_ = true;
    cv_.notify_all();
  }
  void reset() {
    std::lock_guard lock(mutex_);
    givenUp_ = false;
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  bool givenUp_ = false;
};

class BridgeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setBreakHandler([this](const base::net::ConnectionPtr& c, std::string line) {
      server.setHeldConnection(c);
      breaks.push(std::move(line));
    });
    ASSERT_TRUE(server.start(0));
    server.update([](ide::debug::DebugLinkState& s) { s.debugParams = "AllowStopUnderVid:1"; });
    options.port = server.port();
    options.startTimeoutMs = 5000;
    bridge = std::make_unique<Bridge>(host, options);
    bridge->init(m.state, m.callbacks);
    // A stop that nobody answers must not hang a failing test.
    host.onPump = [this] {
      if (host.pumps > watchdogPumps) bridge->EndDebugSession();
    };
  }
  void TearDown() override {
    bridge.reset();
    server.stop();
  }

  // The machine reaches the BASIC prompt.
  void makeReady() {
    m.paging(PAGING_RAM_ROM);
    m.setPc(0xDAD3);
    bridge->execInstr();
    ASSERT_TRUE(bridge->targetReady());
  }
  // A session of a program at `start`.
  int64_t start(const std::vector<uint8_t>& image, uint16_t start, int entry = -1) {
    server.update([&](ide::debug::DebugLinkState& s) {
      s.image = image;
      s.entryAddress = entry;
    });
    return bridge->startSession(0x77, int64_t(start) << 16 | int64_t(image.size() & 0xFFFF));
  }
  // One instruction at pc; when it stops, the workbench answers with `command`.
  // Returns the BREAK line, or nothing when the bridge did not stop.
  std::optional<std::string> instruction(uint16_t pc, const std::string& command = "RUN") {
    m.setPc(pc);
    std::optional<std::string> line;
    breaks.reset();
    std::thread answer([&] {
      line = breaks.pop();
      if (line) server.writeCommand(command);
    });
    bridge->execInstr();
    // A stop returns only after the answer; without one nothing comes.
    breaks.giveUp();
    answer.join();
    breaks.reset();
    return line;
  }
  // One instruction that must not stop.
  bool runsOn(uint16_t pc) {
    m.setPc(pc);
    const int pumps = host.pumps;
    bridge->execInstr();
    return breaks.size() == 0 && host.pumps == pumps;
  }
  // The parts of a BREAK line.
  static wire::RegisterReport report(const std::string& line) {
    std::string_view r, mem;
    wire::RegisterReport regs;
    EXPECT_TRUE(wire::splitBreakLine(line, r, mem));
    EXPECT_TRUE(wire::parseRegisterReport(r, regs)) << r;
    return regs;
  }

  FakeMachine m;
  RecordingHost host;
  ide::debug::DebugLinkServer server;
  BreakQueue breaks;
  BridgeOptions options;
  std::unique_ptr<Bridge> bridge;
  int watchdogPumps = 150;  // about 3 s of command-read slices
};

}  // namespace bridge::test
