// The bridge's session start against a scripted peer that breaks the
// protocol: every fault ends the session cleanly, within the time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/Net.h"
#include "tests/bridge/BridgeFixture.h"

namespace bridge::test {
namespace {

using base::net::ConnectionPtr;
using Answer = std::function<void(const ConnectionPtr&)>;

// Answers each request line with the scripted action (the correct one unless replaced).
class ScriptedPeer {
 public:
  // The good session: no entry address, a four-byte image, one breakpoint and no watches. The
  // breakpoint stream is a 16-bit count, low byte first, then the address: 1, 0, 0x00, 0x40 is one
  // breakpoint at 0x4000. "BREAK" has no answer here, so a test that expects a stop adds one.
  ScriptedPeer() {
    answers_["GetEntry"] = line("-1");
    answers_["GetPrg"] = stream({1, 2, 3, 4});
    answers_["GetBreakPoints"] = stream({1, 0, 0x00, 0x40});
    answers_["GetWatchPoints"] = stream({0, 0});
    answers_["GetDebugParams"] = line("AllowStopUnderVid:1");
    answers_["GetCursorBreakPoint"] = line("0");
    answers_["GetScreenMemAddr"] = line("1");
  }
  static Answer line(std::string text) {
    return [text](const ConnectionPtr& c) { c->writeLine(text); };
  }
  static Answer stream(std::vector<uint8_t> bytes) {
    return [bytes](const ConnectionPtr& c) { c->writeStream(bytes); };
  }
  // Sends the bytes without the stream's framing, so a test can write a false length in front of
  // the data.
  static Answer raw(std::string bytes) {
    return [bytes](const ConnectionPtr& c) { c->writeRaw(bytes); };
  }
  // Leaves the connection open, so the bridge has to run into its own time-out, while hangUp()
  // gives it an end of connection at once.
  static Answer silent() {
    return [](const ConnectionPtr&) {};
  }
  static Answer hangUp() {
    return [](const ConnectionPtr& c) { c->close(); };
  }
  // Call this before start(): the connection's handler reads the map without taking the mutex.
  void replace(const std::string& request, Answer a) { answers_[request] = std::move(a); }
  // The lines received so far.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  uint16_t start() {
    base::net::ServerOptions o;
    server_.start(o, [this](const ConnectionPtr& c) {
      for (;;) {
        auto r = c->readLine(10000, 150000);
        if (r.status != base::net::ReadStatus::Ok) return;
        {
          // The line is recorded before it is answered, so a test that sees the effect of an
          // answer also finds its request in seen().
          std::lock_guard lock(mutex_);
          seen_.push_back(r.text);
        }
        // A BREAK line carries its report after the word, so it is looked up by the prefix alone;
        // other lines must match a key exactly. A line without an entry is recorded and left
        // unanswered.
        auto it = answers_.find(r.text.starts_with("BREAK ") ? "BREAK" : r.text);
        if (it != answers_.end()) it->second(c);
      }
    });
    return server_.port();
  }

 private:
  std::map<std::string, Answer> answers_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
  // Declared last and so destroyed first, while the map, the mutex and the list its handler uses
  // still exist.
  base::net::Server server_;
};

// A bridge whose machine has reached the BASIC prompt.
struct ReadyBridge {
  // Paging and PC have to be in place before execInstr(), which is where the bridge looks at them
  // and finds the prompt.
  explicit ReadyBridge(const BridgeOptions& options) : bridge(host, options) {
    bridge.init(m.state, m.callbacks);
    m.paging(PAGING_RAM_ROM);
    m.setPc(0xDAD3);
    bridge.execInstr();
  }
  // The order matters twice: the bridge is built after, and destroyed before, the machine and host
  // it uses, and the tests unpack the members by position.
  FakeMachine m;
  RecordingHost host;
  Bridge bridge;
};

struct Fault {
  const char* what;
  const char* request;
  Answer answer;
};

TEST(BridgeLink, ProtocolFaultsDuringTheStartEndTheSessionCleanly) {
  // Each row spoils one answer and leaves the others good. The first announces 0x64, that is 100
  // bytes, and sends three; its string length is given because the leading zeros would otherwise
  // end the literal. The counts 5 and 2 each stand before data for a single record, and 70000 is
  // above 65535.
  const Fault faults[] = {
      {"image stream cut short", "GetPrg", ScriptedPeer::raw(std::string("\0\0\0\x64\1\2\3", 7))},
      {"image count over 64 KB", "GetPrg", ScriptedPeer::raw(std::string("\x7F\xFF\xFF\xFF", 4))},
      {"peer closes mid-stream", "GetBreakPoints", ScriptedPeer::hangUp()},
      {"breakpoint count beyond its payload", "GetBreakPoints",
       ScriptedPeer::stream({5, 0, 0x00, 0x40})},
      {"watch stream without its count", "GetWatchPoints", ScriptedPeer::stream({})},
      {"watch count beyond its payload", "GetWatchPoints",
       ScriptedPeer::stream({2, 0, 0, 0x40, 0, 0, 1, 0, 0})},
      {"cursor address that is no number", "GetCursorBreakPoint", ScriptedPeer::line("abc")},
      {"cursor address past 16 bits", "GetCursorBreakPoint", ScriptedPeer::line("70000")},
      {"screen source that is no number", "GetScreenMemAddr", ScriptedPeer::line("-1")},
      {"silent peer", "GetScreenMemAddr", ScriptedPeer::silent()},
  };
  for (const Fault& f : faults) {
    ScriptedPeer peer;
    peer.replace(f.request, f.answer);
    BridgeOptions options;
    options.port = peer.start();
    // Short, because the silent peer uses up the wait.
    options.startTimeoutMs = 500;
    ReadyBridge b(options);
    auto& [m, host, bridge] = b;
    const auto t0 = std::chrono::steady_clock::now();
    // The start address is in the upper 16 bits and the length in the lower: 0x4000 and 4 give
    // 0x40000004, matching the peer's four-byte image.
    const int64_t reply = bridge.startSession(1, int64_t(0x4000) << 16 | 4);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_EQ(reply, wire::dbgStartFailedReply(wire::StartFailure::Answers, options.port))
        << f.what;
    EXPECT_FALSE(bridge.sessionActive()) << f.what;
    EXPECT_EQ(bridge.connection(), nullptr) << f.what;
    // Nothing may have been typed: the machine must not be told to run a program whose start
    // failed.
    EXPECT_TRUE(m.typed.empty()) << f.what;
    // In the rows that fail after GetBreakPoints, the good breakpoint at 0x4000 had already
    // arrived; it must not stay in the table.
    EXPECT_EQ(bridge.breakTable().at(0x4000), 0u) << f.what;
    EXPECT_LT(ms, 60000) << f.what;  // bounded by the start's time-out, never for ever
    host.sessions.clear();
    // PC is put on that breakpoint's address, where a leftover mark would matter.
    m.setPc(0x4000);
    bridge.execInstr();  // no stop, no crash
  }
}

TEST(BridgeLink, GreetsAtLoadAndAsksInOrderAtTheStart) {
  ScriptedPeer peer;
  BridgeOptions options;
  options.port = peer.start();
  ReadyBridge b(options);
  EXPECT_EQ(b.bridge.startSession(1, int64_t(0x4000) << 16 | 4), wire::DbgStartAccepted);
  const std::vector<std::string> expected = {std::string(wire::DebugLinkGreeting),
                                             "GetEntry",
                                             "GetPrg",
                                             "GetBreakPoints",
                                             "GetWatchPoints",
                                             "GetDebugParams",
                                             "GetCursorBreakPoint",
                                             "GetScreenMemAddr"};
  // The peer records on its own thread, so the list is polled for a while instead of being read
  // once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (peer.seen().size() < expected.size() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Comparing the whole list also catches a request that is repeated, extra or out of order.
  EXPECT_EQ(peer.seen(), expected);
  EXPECT_EQ(b.m.ram[0x4003], 4);
}

TEST(BridgeLink, FaultyRefetchWhileStoppedEndsTheSessionAndRunsOn) {
  ScriptedPeer peer;
  // The start's list is good; the one fetched for " RefreshBreak" claims more
  // records than it carries.
  auto asked = std::make_shared<std::atomic<int>>(0);
  // The counter is shared because the answer is stored as a copy and runs on the peer's thread,
  // while the test reads the count at the end.
  peer.replace("GetBreakPoints", [asked](const ConnectionPtr& c) {
    if ((*asked)++ == 0) {
      c->writeStream(std::vector<uint8_t>{1, 0, 0x00, 0x40});
    } else {
      c->writeStream(std::vector<uint8_t>{9, 0, 0x00, 0x40});
    }
  });
  // The answer to the stop both resumes and asks for a new breakpoint list, which leads to the
  // second, bad stream.
  peer.replace("BREAK", ScriptedPeer::line("RUN RefreshBreak"));
  BridgeOptions options;
  options.port = peer.start();
  ReadyBridge b(options);
  ASSERT_EQ(b.bridge.startSession(1, int64_t(0x4000) << 16 | 4), wire::DbgStartAccepted);
  b.m.setPc(0x4000);
  EXPECT_EQ(b.bridge.execInstr(), 1);  // stops, refetches, fails, runs on
  EXPECT_EQ(*asked, 2);
  EXPECT_FALSE(b.bridge.sessionActive());
  EXPECT_FALSE(b.bridge.stopped());
  // The failed refetch also drops the breakpoint from the good first list, not just the new
  // records.
  EXPECT_EQ(b.bridge.breakTable().at(0x4000), 0u);
  EXPECT_EQ(b.bridge.execInstr(), 1);
}

// The entry is the one answer a start can do without: silence here is no failure, unlike silence
// for GetScreenMemAddr above.
TEST(BridgeLink, MissingEntryAnswerLeavesTheStartAddress) {
  ScriptedPeer peer;
  peer.replace("GetEntry", ScriptedPeer::silent());
  BridgeOptions options;
  options.port = peer.start();
  ReadyBridge b(options);
  auto& [m, host, bridge] = b;
  EXPECT_EQ(bridge.startSession(1, int64_t(0x4000) << 16 | 4), wire::DbgStartAccepted);
  EXPECT_EQ(bridge.entryAddress(), -1);
  ASSERT_EQ(m.typed.size(), 1u);
  // 0x4000 is 16384 in decimal; the carriage return enters the BASIC line.
  EXPECT_EQ(m.typed[0], " print usr(16384)\r");
}

TEST(BridgeLink, LateEntryAnswerIsSkippedBeforeTheImage) {
  // A busy workbench answers GetEntry after the bridge stopped waiting; the
  // line then stands in front of the image stream.
  ScriptedPeer peer;
  peer.replace("GetEntry", [](const ConnectionPtr& c) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    c->writeLine("16500");
  });
  BridgeOptions options;
  options.port = peer.start();
  ReadyBridge b(options);
  auto& [m, host, bridge] = b;
  EXPECT_EQ(bridge.startSession(1, int64_t(0x4000) << 16 | 4), wire::DbgStartAccepted);
  EXPECT_TRUE(bridge.sessionActive());
  // The late 16500 is dropped, not adopted: the start has already settled on having no entry.
  EXPECT_EQ(bridge.entryAddress(), -1);
  // Had the late line been read as the start of the stream, these bytes would be wrong or the
  // start would have failed.
  EXPECT_EQ(std::vector<uint8_t>(m.ram.begin() + 0x4000, m.ram.begin() + 0x4004),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(bridge.breakTable().at(0x4000), BreakTable::USER);
  ASSERT_EQ(m.typed.size(), 1u);
  EXPECT_EQ(m.typed[0], " print usr(16384)\r");
}

TEST(BridgeLink, ARefusalAfterTheEntrysWaitIsConnectedAgain) {
  // On a loaded machine the workbench may turn a connection away (it still
  // serves the one just closed) only after the bridge stopped waiting for the
  // entry: the peer then closes before answering anything.
  ScriptedPeer peer;
  auto asked = std::make_shared<std::atomic<int>>(0);
  peer.replace("GetEntry", [asked](const ConnectionPtr& c) {
    // Only the first request is turned away; the one on the new connection gets a real entry,
    // which shows which of the two was used.
    if ((*asked)++ > 0) {
      c->writeLine("16500");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    c->close();
  });
  BridgeOptions options;
  options.port = peer.start();
  ReadyBridge b(options);
  auto& [m, host, bridge] = b;
  EXPECT_EQ(bridge.startSession(1, int64_t(0x4000) << 16 | 4), wire::DbgStartAccepted)
      << bridge.startError();
  // Two requests mean exactly one reconnection.
  EXPECT_EQ(*asked, 2);
  EXPECT_EQ(bridge.entryAddress(), 16500);
  EXPECT_EQ(std::vector<uint8_t>(m.ram.begin() + 0x4000, m.ram.begin() + 0x4004),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(m.typed.size(), 1u);
  EXPECT_EQ(m.typed[0], " print usr(16500)\r");
}

TEST(BridgeLink, NobodyListeningFailsTheStartAtOnce) {
  BridgeOptions options;
  {
    // The block's end destroys the server, so its port is read before that and nobody listens
    // there when the bridge connects.
    base::net::Server probe;  // a port that was free a moment ago
    probe.start({}, [](const ConnectionPtr&) {});
    options.port = probe.port();
  }
  ReadyBridge b(options);
  auto& [m, host, bridge] = b;
  // A refused connection has its own failure code, apart from the one for bad answers.
  EXPECT_EQ(bridge.startSession(1, int64_t(0x4000) << 16 | 4),
            wire::dbgStartFailedReply(wire::StartFailure::Unreachable, options.port));
  EXPECT_FALSE(bridge.sessionActive());
}

// While another client of the same user holds the workbench's one
// connection, the bridge is turned away: the start fails and says the
// debugger is busy (not that the socket belongs to someone else). Once the
// other client has gone, the next start works.
TEST(BridgeLink, ABusyWorkbenchIsToldAsBusy) {
  ScriptedPeer peer;
  BridgeOptions options;
  options.port = peer.start();
  options.startTimeoutMs = 1000;
  auto holder = base::net::connectLoopback(options.port, 5000);
  ASSERT_TRUE(holder);
  // The round trip makes sure the holder has the peer's one connection before the bridge tries; a
  // mere connect would leave that open.
  ASSERT_TRUE(holder->writeLine("GetEntry"));
  ASSERT_EQ(holder->readLine(5000, 100).text, "-1");  // it is being served
  ReadyBridge b(options);
  auto& [m, host, bridge] = b;
  // The second attempt shows that a refused start leaves the bridge able to try again and report
  // the same reason.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(bridge.startSession(1, int64_t(0x4000) << 16 | 4),
              wire::dbgStartFailedReply(wire::StartFailure::Busy, options.port));
    EXPECT_FALSE(bridge.sessionActive());
    EXPECT_NE(bridge.startError().find("busy"), std::string::npos) << bridge.startError();
    EXPECT_NE(bridge.startError().find(std::to_string(options.port)), std::string::npos);
    EXPECT_EQ(bridge.startError().find("another user"), std::string::npos);
  }
  holder->close();
  holder.reset();
  int64_t reply = 0;
  // The peer may need a moment to notice that the holder has gone, so a few more refusals are
  // allowed.
  for (int attempt = 0; attempt < 50 && reply != wire::DbgStartAccepted; ++attempt)
    reply = bridge.startSession(1, int64_t(0x4000) << 16 | 4);
  EXPECT_EQ(reply, wire::DbgStartAccepted);
  // A start that succeeds clears the text left by the refused ones.
  EXPECT_EQ(bridge.startError(), "");
}

}  // namespace
}  // namespace bridge::test
