/*
 * Exercises the debug link server over real loopback connections, and the window-message senders
 * against a window of the same process. The fixture starts the server on a free port, connects one
 * client and checks what comes back for the lines it writes. Stop reports take another path: the
 * server hands them to a handler that stores them under a mutex, so tests poll for them with a
 * deadline. After a report its connection is held, and commands written by the server travel back
 * on it. Answers come in request order on one connection, so an answer left unread would be taken
 * for the next one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "base/ChildProcess.h"
#include "base/TempDir.h"
#include "ide/debug/DebugLinkServer.h"

namespace {

namespace dl = base::debuglink;
using base::net::ConnectionPtr;
using base::net::ReadStatus;
using base::net::Terminator;
using ide::debug::DebugLinkServer;
using ide::debug::DebugLinkState;
using tvc::test::waitFor;

constexpr int Long = 10000;  // a limit that a working peer never reaches

// The workbench's server on an ephemeral port and a client that talks to it
// as the plug-in does (writes CR LF, reads up to LF).
class DebugLinkServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before start() so that no stop report can arrive without a handler. It may run on
    // another thread than the test's, so breaks_ is read and written under mutex_.
    server_.setBreakHandler([this](const ConnectionPtr& c, std::string line) {
      std::lock_guard lock(mutex_);
      breaks_.push_back({c, std::move(line)});
    });
    std::string error;
    ASSERT_TRUE(server_.start(0, &error)) << error;
    client_ = connect();
  }

  // A failed connect is recorded as a test failure and gives null, also inside the polling loops
  // below. A client the server refuses still connects here; the refusal shows only when it reads.
  ConnectionPtr connect() {
    std::string error;
    auto c = base::net::connectLoopback(server_.port(), Long, &error);
    EXPECT_TRUE(c) << error;
    return c;
  }

  std::string request(const std::string& line) {
    EXPECT_TRUE(client_->writeLine(line));
    auto answer = client_->readLine(Long, 1000, Terminator::Lf);
    EXPECT_EQ(answer.status, ReadStatus::Ok) << line;
    return answer.text;
  }

  std::vector<uint8_t> requestStream(const std::string& line, size_t maxSize = 65536) {
    EXPECT_TRUE(client_->writeLine(line));
    auto answer = client_->readStream(Long, maxSize);
    EXPECT_EQ(answer.status, ReadStatus::Ok) << line;
    return answer.bytes;
  }

  size_t breakCount() {
    std::lock_guard lock(mutex_);
    return breaks_.size();
  }

  // Gives each address its own value, so an answer taken from the wrong field shows: the entry is
  // 8192 (0x2000) and the cursor break is 8195 (0x2003). The first watch point has the relation
  // WatchNone, the case that must be left out of the answer.
  void fillState() {
    server_.update([](DebugLinkState& s) {
      s.image = {0x3E, 0x01, 0xC9};
      s.entryAddress = 8192;
      s.breakpoints = {{0x2000}, {0x2005}};
      s.watchPoints = {{0x3000, 0, dl::WatchMemoryRam, dl::WatchNone, 0},
                       {0x3002, dl::WatchFlagWord, dl::WatchMemoryVideo, dl::WatchEqual, 0},
                       {0x3004, 0, dl::WatchMemoryRam, dl::WatchRange, 0x3010}};
      s.cursorBreakAddress = 8195;
      s.screenSource = 1;
      s.debugParams = std::string(dl::DefaultDebugParams);
    });
  }

  DebugLinkServer server_;
  ConnectionPtr client_;
  std::mutex mutex_;
  std::vector<std::pair<ConnectionPtr, std::string>> breaks_;
};

TEST_F(DebugLinkServerTest, SessionStartRequestsInTheirOrder) {
  fillState();
  ASSERT_TRUE(client_->writeLine(dl::DebugLinkGreeting));  // ignored
  // Had the greeting been answered, that line would be read here in place of 8192.
  EXPECT_EQ(request("GetEntry"), "8192");
  EXPECT_EQ(requestStream("GetPrg"), (std::vector<uint8_t>{0x3E, 0x01, 0xC9}));
  std::vector<dl::BreakpointRecord> bps;
  ASSERT_TRUE(dl::unpackBreakpoints(requestStream("GetBreakPoints"), bps));
  ASSERT_EQ(bps.size(), 2u);
  EXPECT_EQ(bps[1].address, 0x2005);
  std::vector<dl::WatchPointRecord> wps;
  ASSERT_TRUE(dl::unpackWatchPoints(requestStream("GetWatchPoints"), wps));
  ASSERT_EQ(wps.size(), 2u) << "the unwatched variable does not travel";
  // Index 0 is the second entry of the state, because the one at 0x3000 was dropped before
  // packing.
  EXPECT_EQ(wps[0].address, 0x3002);
  EXPECT_EQ(wps[0].reference, 0) << "\"=\" without a reference travels with 0";
  EXPECT_EQ(wps[1].relation, dl::WatchRange);
  EXPECT_EQ(request("GetDebugParams"), "AllowStopUnderVid:1");
  EXPECT_EQ(request("GetCursorBreakPoint"), "8195");
  EXPECT_EQ(request("GetScreenMemAddr"), "1");
  EXPECT_EQ(breakCount(), 0u);
}

// The screen source selects what is sent: 2 sends the back buffer's address in decimal (0xC000 is
// 49152), while 0 and 1 are sent as they are. After the source goes back to 0 the stored back
// buffer address no longer matters. Fields never set answer with 0 or with an empty stream.
TEST_F(DebugLinkServerTest, AnswersFollowTheState) {
  server_.update([](DebugLinkState& s) {
    s.entryAddress = -1;
    s.screenSource = 2;
    s.backBufferAddress = 0xC000;
  });
  EXPECT_EQ(request("GetEntry"), "-1");
  EXPECT_EQ(request("GetScreenMemAddr"), "49152");
  server_.update([](DebugLinkState& s) { s.screenSource = 0; });
  EXPECT_EQ(request("GetScreenMemAddr"), "0");
  EXPECT_EQ(request("GetCursorBreakPoint"), "0");
  EXPECT_EQ(requestStream("GetPrg"), std::vector<uint8_t>{});
}

TEST_F(DebugLinkServerTest, NoWatchPointsIsACountOfTwoAndTwoZeroBytes) {
  // A count other than 00 00 00 02 would not fit the limit of 2 or not
  // match the payload.
  EXPECT_EQ(requestStream("GetWatchPoints", 2), (std::vector<uint8_t>{0, 0}));
  // An empty list still has a payload of two zero bytes, unlike an empty image, whose stream has
  // no bytes at all.
  EXPECT_EQ(requestStream("GetBreakPoints", 2), (std::vector<uint8_t>{0, 0}));
}

// Prefix words are answered when the line begins with them, equal words
// only when the line is the word; everything else gets no answer, which
// the answer to the sentinel that follows each line shows.
TEST_F(DebugLinkServerTest, PrefixAndEqualMatches) {
  fillState();
  enum Expect { Nothing, Line, Stream, Break };
  const std::vector<std::pair<std::string, Expect>> cases = {
      {"GetPrgXYZ", Stream},
      {"GetPrg", Stream},
      {"GetBreakPoints please", Stream},
      {"GetWatchPoints2", Stream},
      {"GetEntry ", Nothing},
      {" GetEntry", Nothing},
      {"getentry", Nothing},
      {"GetEntr", Nothing},
      {"GetDebugParamsX", Nothing},
      {"GetCursorBreakPoint ", Nothing},
      {"GetScreenMemAddr1", Nothing},
      {"GetPr", Nothing},
      {"", Nothing},
      {"Brutal jol kapcsolodtam :)", Nothing},
      {"RUN", Nothing},
      {"BREAKfast", Break},
      {"GetDebugParams", Line},
      {"GetEntry", Line},
  };
  size_t breaks = 0;
  for (const auto& [line, expect] : cases) {
    ASSERT_TRUE(client_->writeLine(line));
    // The sentinel is written before anything is read. Its answer is known, 8195 from fillState(),
    // and it must come right after whatever the tested line produced.
    ASSERT_TRUE(client_->writeLine("GetCursorBreakPoint"));
    if (expect == Stream) {
      EXPECT_EQ(client_->readStream(Long, 65536).status, ReadStatus::Ok) << line;
    } else if (expect == Line) {
      // If the word went unanswered, the sentinel's 8195 would be read here and fail the check.
      EXPECT_NE(client_->readLine(Long, 100, Terminator::Lf).text, "8195") << line;
    } else if (expect == Break) {
      // A stop report gets no answer on the connection, so it is counted and compared with the
      // handler's count at the end.
      ++breaks;
    }
    EXPECT_EQ(client_->readLine(Long, 100, Terminator::Lf).text, "8195") << line;
  }
  // No waiting is needed: the report went ahead of its sentinel on the same connection, and the
  // sentinel has been answered.
  EXPECT_EQ(breakCount(), breaks);
}

TEST_F(DebugLinkServerTest, FetchingClearsTheChangedFlags) {
  server_.update([](DebugLinkState& s) { s.breakpointsChanged = s.watchesChanged = true; });
  // The words begin with a space, so they can be appended to a command as they are.
  EXPECT_EQ(server_.flagWords(), " RefreshBreak RefreshWatch");
  EXPECT_EQ(server_.flagWords(), " RefreshBreak RefreshWatch") << "building a command keeps them";
  requestStream("GetBreakPoints");
  // Each fetch clears its own flag and leaves the other. Checking straight after the answer relies
  // on the server clearing the flag before the answer is complete.
  EXPECT_EQ(server_.flagWords(), " RefreshWatch");
  requestStream("GetWatchPoints");
  EXPECT_EQ(server_.flagWords(), "");
  EXPECT_FALSE(server_.snapshot().watchesChanged);
}

TEST_F(DebugLinkServerTest, BreakHoldsTheConnectionForTheNextCommand) {
  fillState();
  std::vector<uint8_t> ram(65536, 0x3C);
  dl::RegisterReport registers;
  registers.pc = 0x2005;
  const std::string breakLine = dl::makeBreakLine(registers, ram);
  // The first round lets the target go with a run command and the second with a step. The second
  // also shows that a released connection can be held again by a new report.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client_->writeLine(breakLine));
    ASSERT_TRUE(waitFor([&] { return breakCount() == size_t(round) + 1; }));
    {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(breaks_.back().second, breakLine);
      // The server must hold the connection before it calls the handler; otherwise this comparison
      // could run too early.
      EXPECT_EQ(breaks_.back().first, server_.heldConnection());
    }
    EXPECT_TRUE(server_.hasHeldConnection());
    // The connection thread goes on answering while the target is stopped.
    EXPECT_EQ(request("GetCursorBreakPoint"), "8195");

    // A screen-source change keeps the target stopped.
    EXPECT_EQ(server_.writeCommand(dl::screenMemAddrCommand(0)),
              DebugLinkServer::WriteResult::Written);
    EXPECT_EQ(client_->readLine(Long, 100, Terminator::Lf).text, "ScreenMemAddr 0");
    EXPECT_TRUE(server_.hasHeldConnection());

    const std::string command =
        round == 0 ? dl::runCommand(true, false) : dl::stepCommand(false, false, 8195);
    EXPECT_EQ(server_.writeCommand(command), DebugLinkServer::WriteResult::Written);
    EXPECT_EQ(client_->readLine(Long, 100, Terminator::Lf).text, command);
    EXPECT_FALSE(server_.hasHeldConnection());
    // With nothing held the command is turned down and not sent, so no stray line waits for the
    // next round's reads.
    EXPECT_EQ(server_.writeCommand(dl::runCommand(false, false)),
              DebugLinkServer::WriteResult::NoConnection);
  }
}

// A flood of full stop reports while the GUI thread is busy keeps one report
// waiting, the latest, on the connection that sent it; the GUI thread is
// called once for the flood.
TEST(DebugLinkLatestBreak, AFloodOfReportsKeepsOnlyTheLatest) {
  DebugLinkServer server;
  ide::debug::LatestBreak latest;
  std::atomic<int> calls{0};
  // put() returns true when the GUI thread has to be called, which is when no report was waiting.
  // A report that finds one waiting replaces it and counts in replaced().
  server.setBreakHandler([&](const ConnectionPtr& c, std::string line) {
    if (latest.put(c, std::move(line))) ++calls;
  });
  std::string error;
  ASSERT_TRUE(server.start(0, &error)) << error;
  auto client = base::net::connectLoopback(server.port(), Long, &error);
  ASSERT_TRUE(client) << error;
  const std::string memory(131072, 'A');
  constexpr int kReports = 300;
  for (int i = 0; i < kReports; ++i)
    ASSERT_TRUE(client->writeLine("BREAK PC:" + std::to_string(1000 + i) + ",P:112 Mem:" + memory));
  // Every report either causes a call or replaces another, so the sum reaches 300 once all are
  // handled. Nothing is taken meanwhile, which makes it 1 call and 299 replacements.
  ASSERT_TRUE(waitFor([&] { return latest.replaced() + calls == kReports; }));
  EXPECT_EQ(calls, 1);
  ConnectionPtr from;
  std::string line;
  ASSERT_TRUE(latest.take(from, line));
  // The last report has i = 299, hence PC 1299. The size check after it shows that the long memory
  // part arrived whole.
  EXPECT_TRUE(line.starts_with("BREAK PC:1299,"));
  EXPECT_EQ(line.size(), std::string("BREAK PC:1299,P:112 Mem:").size() + memory.size());
  EXPECT_EQ(from, server.heldConnection());
  EXPECT_FALSE(latest.take(from, line)) << "taken once";
  // The next report after a take calls the GUI thread again.
  ASSERT_TRUE(client->writeLine("BREAK PC:7,P:112 Mem:"));
  ASSERT_TRUE(waitFor([&] { return calls == 2; }));
  ASSERT_TRUE(latest.take(from, line));
  EXPECT_EQ(line, "BREAK PC:7,P:112 Mem:");
}

TEST_F(DebugLinkServerTest, UnreadInputOnTheHeldConnectionIsSeen) {
  ASSERT_TRUE(client_->writeLine("BREAK PC:0000"));
  ASSERT_TRUE(waitFor([&] { return breakCount() == 1; }));
  // The report was read together with its line end, so nothing is left over.
  EXPECT_FALSE(server_.heldInputPending());
  // Without a line end the request cannot be completed, so the input stays pending long enough for
  // the poll to see it.
  ASSERT_TRUE(client_->writeRaw(std::string_view("GetBre")));  // a request still arriving
  EXPECT_TRUE(waitFor([&] { return server_.heldInputPending(); }));
}

TEST_F(DebugLinkServerTest, OverlongLineClosesOnlyThatConnection) {
  fillState();
  // At the limit the line is read (and ignored).
  ASSERT_TRUE(client_->writeLine(std::string(dl::ServerLineLimit, 'A')));
  EXPECT_EQ(request("GetEntry"), "8192");
  ASSERT_TRUE(client_->writeLine(std::string(dl::ServerLineLimit + 1, 'A')));
  EXPECT_NE(client_->readLine(Long, 100, Terminator::Lf).status, ReadStatus::Ok);
  EXPECT_TRUE(server_.active());
  // The server may still be ending the old session, and a client that comes too early connects but
  // gets no answer. So each try makes a new connection and counts only once a request is answered.
  ASSERT_TRUE(waitFor([&] {
    client_ = connect();
    return client_ && client_->writeLine("GetEntry") &&
           client_->readLine(Long, 100, Terminator::Lf).text == "8192";
  }));
}

TEST_F(DebugLinkServerTest, PeerThatVanishesMidLineOrMidBreakEndsItsSession) {
  fillState();
  // None of these holds an LF, so none is a complete line, not even the lone CR.
  const std::vector<std::string> partials = {"GetEnt", "BREAK AF:0000, Mem:AAAA", "\r"};
  for (const auto& partial : partials) {
    ASSERT_TRUE(client_->writeRaw(partial));
    client_->close();
    client_.reset();
    ASSERT_TRUE(waitFor([&] {
      client_ = connect();
      return client_ && client_->writeLine("GetEntry") &&
             client_->readLine(Long, 100, Terminator::Lf).text == "8192";
    })) << partial;
  }
  // The cut-off report begins with BREAK, yet without its line end it must not reach the handler.
  EXPECT_EQ(breakCount(), 0u);
}

TEST_F(DebugLinkServerTest, ASecondClientIsRefusedWhileOneIsConnected) {
  fillState();
  // An answered request proves that the server has taken the first client; a connect alone can
  // succeed before that.
  EXPECT_EQ(request("GetEntry"), "8192");
  auto second = connect();
  ASSERT_TRUE(second);
  // The result is not checked, since the server may have closed this connection before the write.
  // The read that follows decides.
  second->writeLine("GetEntry");
  EXPECT_NE(second->readLine(Long, 100, Terminator::Lf).status, ReadStatus::Ok);
  EXPECT_EQ(request("GetEntry"), "8192") << "the first goes on";
}

TEST_F(DebugLinkServerTest, CommandOnAConnectionThatEndedFails) {
  ASSERT_TRUE(client_->writeLine("BREAK PC:0000"));
  ASSERT_TRUE(waitFor([&] { return breakCount() == 1; }));
  client_->close();
  // The server notices the end and closes its side; the held connection
  // stays until the next command, whose write fails.
  const ConnectionPtr held = server_.heldConnection();
  ASSERT_TRUE(waitFor([&] { return !held->isOpen(); }));
  // Failed means that a connection was held but the write did not get through; NoConnection would
  // mean that none was held.
  EXPECT_EQ(server_.writeCommand(dl::runCommand(false, false)),
            DebugLinkServer::WriteResult::Failed);
}

TEST_F(DebugLinkServerTest, StopEndsTheSessionAndTheServerStartsAgain) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client_->writeLine("BREAK PC:0000"));
    // breaks_ is not cleared between rounds, so the count goes on to 2. That second report also
    // shows that the handler set in SetUp() survives stop() and start().
    ASSERT_TRUE(waitFor([&] { return breakCount() == size_t(round) + 1; }));
    server_.stop();
    EXPECT_FALSE(server_.active());
    EXPECT_FALSE(server_.hasHeldConnection());
    EXPECT_NE(client_->readLine(Long, 100, Terminator::Lf).status, ReadStatus::Ok);
    std::string error;
    ASSERT_TRUE(server_.start(0, &error)) << error;
    // Port 0 may give another port after the restart, so the client connects anew through
    // server_.port().
    client_ = connect();
    server_.update([](DebugLinkState& s) { s.entryAddress = 100; });
    EXPECT_EQ(request("GetEntry"), "100");
  }
}

// The window-message senders, to a window of this process.
TEST(DebugLinkMessages, SendersCarryTheirParameters) {
  // A runtime directory of its own keeps the test apart from windows registered by other programs
  // of the user. The variable has to be set before the WindowSystem is created.
  tvc::test::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  base::winmsg::WindowSystem windows;
  struct Seen {
    uint32_t msg;
    uint64_t w;
    int64_t l;
  };
  std::vector<Seen> seen;
  const auto emulator =
      windows.registerWindow(base::winmsg::EmulatorWindowClass,
                             [&](base::winmsg::Handle, uint32_t m, uint64_t w, int64_t l) {
                               // Only the start message gets a non-zero reply, so the value
                               // checked below must have come from this handler.
                               seen.push_back({m, w, l});
                               return m == dl::WM_DBG_START ? dl::DbgStartAccepted : 0;
                             });
  ASSERT_NE(emulator, 0u);
  ASSERT_EQ(windows.findWindow("TVCWindow"), emulator);
  const auto started = ide::debug::sendDbgStart(windows, emulator, 77, 6639, 8000);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value, dl::DbgStartAccepted);
  EXPECT_TRUE(ide::debug::sendDbgPlace(windows, emulator, 1200, 96).ok());
  EXPECT_TRUE(ide::debug::sendDbgStop(windows, emulator).ok());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, 2992u);
  EXPECT_EQ(seen[0].w, 77u);
  // The high word 0x19EF is 6639, the argument passed above. The 8000 (0x1F40) appears in neither
  // parameter.
  EXPECT_EQ(seen[0].l, 0x19EF0551);
  EXPECT_EQ(seen[1].msg, 2995u);
  // The first argument, 1200, goes into the low 16 bits and the second, 96, into the bits above:
  // 96 * 65536 + 1200 = 6292656.
  EXPECT_EQ(seen[1].w, (96u << 16) | 1200u);
  EXPECT_EQ(seen[1].l, 0);
  EXPECT_EQ(seen[2].msg, 2993u);
  EXPECT_EQ(seen[2].w, 0u);
  EXPECT_EQ(seen[2].l, 0);
  // Handle 0 stands for no window and is reported through the status.
  EXPECT_EQ(ide::debug::sendDbgStop(windows, 0).status, base::winmsg::SendStatus::NoWindow);
}

}  // namespace
