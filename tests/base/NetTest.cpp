#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "base/Net.h"

namespace {

using base::net::ConnectionPtr;
using base::net::ReadStatus;
using base::net::Server;
using base::net::ServerOptions;
using base::net::Terminator;
using tvc::test::waitFor;

constexpr int Long = 10000;  // a limit that a working peer never reaches

// A server whose handler hands each connection to the test and waits until
// the connection is closed.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    ASSERT_TRUE(server_.start(options, [this](const ConnectionPtr& c) {
      {
        std::lock_guard lock(mutex_);
        accepted_.push_back(c);
      }
      ++handled_;
      // Hold the connection until the test or the server closes it.
      while (c->isOpen() && c->readLine(-1, 1 << 20).status == ReadStatus::Ok) ++linesSeen_;
    }));
  }

  // The handlers write to the members below: stop them before those go.
  void TearDown() override { server_.stop(); }

  // The server's end of the n-th accepted connection.
  ConnectionPtr serverSide(size_t n = 0) {
    EXPECT_TRUE(waitFor([&] {
      std::lock_guard lock(mutex_);
      return accepted_.size() > n;
    }));
    std::lock_guard lock(mutex_);
    return accepted_.size() > n ? accepted_[n] : nullptr;
  }

  ConnectionPtr connect() {
    std::string error;
    auto c = base::net::connectLoopback(server_.port(), Long, &error);
    EXPECT_TRUE(c) << error;
    return c;
  }

  Server server_;
  std::mutex mutex_;
  std::vector<ConnectionPtr> accepted_;
  std::atomic<int> handled_{0};
  std::atomic<int> linesSeen_{0};
};

// A server that echoes every line and stream: streams are announced by a
// line "STREAM".
class EchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start({}, [](const ConnectionPtr& c) {
      for (;;) {
        auto line = c->readLine(-1, 1 << 20);
        if (line.status != ReadStatus::Ok) return;
        if (line.text == "STREAM") {
          auto stream = c->readStream(Long, 1 << 20);
          if (stream.status != ReadStatus::Ok) return;
          c->writeStream(stream.bytes);
        } else {
          c->writeLine(line.text);
        }
      }
    }));
    std::string error;
    client_ = base::net::connectLoopback(server_.port(), Long, &error);
    ASSERT_TRUE(client_) << error;
  }
  Server server_;
  ConnectionPtr client_;
};

TEST_F(EchoTest, LinesRoundTripWithTheirContent) {
  const std::vector<std::string> lines = {"",
                                          "GetEntry",
                                          "a line with\ta tab",
                                          "lone\nLF stays inside",
                                          "lone\rCR too",
                                          std::string(150000, 'X'),
                                          "last"};
  for (const auto& text : lines) ASSERT_TRUE(client_->writeLine(text));
  for (const auto& text : lines) {
    auto got = client_->readLine(Long, 200000);
    ASSERT_EQ(got.status, ReadStatus::Ok);
    EXPECT_EQ(got.text, text);
  }
}

TEST_F(EchoTest, StreamsRoundTripOfEverySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{65536}, size_t{200000}}) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(client_->writeLine("STREAM"));
    ASSERT_TRUE(client_->writeStream(bytes));
    auto got = client_->readStream(Long, 1 << 20);
    ASSERT_EQ(got.status, ReadStatus::Ok) << size;
    EXPECT_EQ(got.bytes, bytes);
  }
}

TEST_F(LoopbackTest, LfTerminatorDropsTheCrBeforeIt) {
  auto client = connect();
  auto peer = serverSide();
  peer->writeRaw(std::string_view("one\r\ntwo\nthree\r\r\n"));
  EXPECT_EQ(client->readLine(Long, 100, Terminator::Lf).text, "one");
  EXPECT_EQ(client->readLine(Long, 100, Terminator::Lf).text, "two");
  EXPECT_EQ(client->readLine(Long, 100, Terminator::Lf).text, "three\r");
}

TEST_F(LoopbackTest, TimeOutKeepsWhatArrivedForTheNextRead) {
  auto client = connect();
  auto peer = serverSide();
  EXPECT_EQ(client->readLine(20, 100).status, ReadStatus::TimedOut);
  peer->writeRaw(std::string_view("GetE"));
  EXPECT_EQ(client->readLine(20, 100).status, ReadStatus::TimedOut);
  peer->writeRaw(std::string_view("ntry\r\n"));
  auto line = client->readLine(Long, 100);
  EXPECT_EQ(line.status, ReadStatus::Ok);
  EXPECT_EQ(line.text, "GetEntry");
  // A stream whose bytes have not all come yet times out the same way.
  peer->writeRaw(std::string_view("\0\0\0\3ab", 6));
  EXPECT_EQ(client->readStream(20, 100).status, ReadStatus::TimedOut);
  peer->writeRaw(std::string_view("c"));
  auto stream = client->readStream(Long, 100);
  ASSERT_EQ(stream.status, ReadStatus::Ok);
  EXPECT_EQ(std::string(stream.bytes.begin(), stream.bytes.end()), "abc");
}

TEST_F(LoopbackTest, LengthLimitCountsTheLineWithoutItsTerminator) {
  auto client = connect();
  auto peer = serverSide();
  peer->writeLine(std::string(10, 'a'));
  auto line = client->readLine(Long, 10);
  EXPECT_EQ(line.status, ReadStatus::Ok);
  EXPECT_EQ(line.text.size(), 10u);
  peer->writeLine(std::string(11, 'b'));
  EXPECT_EQ(client->readLine(Long, 10).status, ReadStatus::TooLong);
}

TEST_F(LoopbackTest, OverlongLineIsReportedWithoutWaitingForItsEnd) {
  auto client = connect();
  auto peer = serverSide();
  peer->writeRaw(std::string(5000, 'x'));  // no terminator ever comes
  EXPECT_EQ(client->readLine(-1, 100).status, ReadStatus::TooLong);
}

TEST_F(LoopbackTest, OversizeStreamCountIsRefusedBeforeItsBytes) {
  auto client = connect();
  auto peer = serverSide();
  peer->writeRaw(std::string_view("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(client->readStream(-1, 65536).status, ReadStatus::TooLong);
}

TEST_F(LoopbackTest, PeerClosingMidItemEndsTheRead) {
  {
    auto client = connect();
    auto peer = serverSide(0);
    peer->writeRaw(std::string_view("\0\0\0\x10short", 9));
    peer->close();
    EXPECT_EQ(client->readStream(-1, 100).status, ReadStatus::Closed);
  }
  {
    ASSERT_TRUE(waitFor([&] { return server_.connectionCount() == 0; }));
    auto client = connect();
    auto peer = serverSide(1);
    peer->writeRaw(std::string_view("half a li"));
    peer->close();
    EXPECT_EQ(client->readLine(-1, 100).status, ReadStatus::Closed);
  }
}

TEST_F(LoopbackTest, CloseFromAnotherThreadWakesABlockedReader) {
  auto client = connect();
  std::thread closer([&] { client->close(); });
  EXPECT_EQ(client->readLine(-1, 100).status, ReadStatus::Closed);
  closer.join();
  EXPECT_FALSE(client->writeLine("after close"));
}

TEST_F(LoopbackTest, PendingInputIsSeenAndDiscarded) {
  auto client = connect();
  auto peer = serverSide();
  EXPECT_FALSE(client->inputPending());
  peer->writeLine("unread");
  ASSERT_TRUE(waitFor([&] { return client->inputPending(); }));
  client->discardPendingInput();
  EXPECT_FALSE(client->inputPending());
  peer->writeLine("next");
  EXPECT_EQ(client->readLine(Long, 100).text, "next");
  // Bytes a timed-out read left behind count as pending too.
  peer->writeRaw(std::string_view("part"));
  EXPECT_EQ(client->readLine(Long / 100, 100).status, ReadStatus::TimedOut);
  EXPECT_TRUE(client->inputPending());
}

TEST_F(LoopbackTest, WritesFromTwoThreadsKeepLinesWhole) {
  auto client = connect();
  auto peer = serverSide();
  const int perThread = 300;
  const std::string a(3000, 'a'), b(3000, 'b');
  std::thread one([&] {
    for (int i = 0; i < perThread; ++i) peer->writeLine(a);
  });
  std::thread two([&] {
    for (int i = 0; i < perThread; ++i) peer->writeLine(b);
  });
  int as = 0, bs = 0;
  for (int i = 0; i < 2 * perThread; ++i) {
    auto line = client->readLine(Long, 10000);
    ASSERT_EQ(line.status, ReadStatus::Ok);
    if (line.text == a)
      ++as;
    else if (line.text == b)
      ++bs;
    else
      FAIL() << "a mixed line";
  }
  one.join();
  two.join();
  EXPECT_EQ(as, perThread);
  EXPECT_EQ(bs, perThread);
}

TEST_F(LoopbackTest, OneClientAtATimeOthersAreClosed) {
  auto first = connect();
  serverSide(0);
  auto second = connect();
  EXPECT_EQ(second->readLine(Long, 100).status, ReadStatus::Closed);
  EXPECT_EQ(server_.refusedCount(), 1u);
  EXPECT_EQ(handled_, 1);
  // When the first goes, the next is served.
  first->close();
  ASSERT_TRUE(waitFor([&] { return server_.connectionCount() == 0; }));
  auto third = connect();
  serverSide(1)->writeLine("welcome");
  EXPECT_EQ(third->readLine(Long, 100).text, "welcome");
}

TEST_F(LoopbackTest, StopEndsBlockedConnectionsAndTheServerStartsAgain) {
  for (int round = 0; round < 2; ++round) {
    auto client = connect();
    serverSide(round);
    server_.stop();
    EXPECT_FALSE(server_.active());
    EXPECT_EQ(client->readLine(Long, 100).status, ReadStatus::Closed);
    std::string error;
    ASSERT_TRUE(server_.start(
        {},
        [this](const ConnectionPtr& c) {
          {
            std::lock_guard lock(mutex_);
            accepted_.push_back(c);
          }
          while (c->readLine(-1, 100).status == ReadStatus::Ok) {
          }
        },
        &error))
        << error;
  }
}

TEST(NetServer, BindsLoopbackOnlyAndReportsABusyPort) {
  Server first, second;
  ASSERT_TRUE(first.start({}, [](const ConnectionPtr&) {}));
  ServerOptions options;
  options.port = first.port();
  std::string error;
  EXPECT_FALSE(second.start(
      options, [](const ConnectionPtr&) {}, &error));
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  EXPECT_FALSE(first.start({}, [](const ConnectionPtr&) {})) << "already active";
}

TEST(NetClient, NobodyListeningIsAnError) {
  Server server;
  ASSERT_TRUE(server.start({}, [](const ConnectionPtr&) {}));
  const uint16_t port = server.port();
  server.stop();
  std::string error;
  EXPECT_FALSE(base::net::connectLoopback(port, Long, &error));
  EXPECT_FALSE(error.empty());
}

// A 32-bit word as the kernel prints it: its native value in hex.
std::string hexWord(uint32_t word) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", word);
  return text;
}

TEST(NetProcTable, FindsTheOwnerOfAnAddressPair) {
  // 127.0.0.1:1968 <-> 127.0.0.1:40000 owned by 1000; a TIME_WAIT of the
  // same pair (uid 0) is not the socket.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:07B0 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 1\n"
      "   1: 0100007F:9C40 0100007F:07B0 06 00000000:00000000 03:00000BB8 00000000     0 0 0\n"
      "   2: 0100007F:9C40 0100007F:07B0 01 00000000:00000000 00:00000000 00000000  1000 0 2\n"
      "   3: 0100007F:07B0 0100007F:9C40 01 00000000:00000000 00:00000000 00000000    33 0 3\n"
      // Closed by its program (FIN_WAIT2, no inode): shows uid 0 whoever owned it.
      "   4: 0100007F:9C44 0100007F:07B0 05 00000000:00000000 00:00000000 00000000     0 0 0\n"
      "garbage line\n";
  const uint32_t lo = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table, lo, htons(40000), lo, htons(1968)), 1000);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table, lo, htons(1968), lo, htons(40000)), 33);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table, lo, htons(40001), lo, htons(1968)), -1);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table, lo, htons(40004), lo, htons(1968), true),
            -1);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table, lo, htons(40000), lo, htons(1968), true),
            1000);
  // The IPv6 table: an IPv4-mapped peer counts, a real IPv6 address does not.
  const std::string mapped = "0000000000000000" + hexWord(htonl(0xFFFF)) + "0100007F";
  const std::string table6 =
      "  sl  local_address                         remote_address                        st\n"
      "   0: " +
      mapped + ":9C41 " + mapped +
      ":07B0 01 00000000:00000000 00:00000000 00000000  "
      "1001 0 4\n"
      "   1: 00000000000000000000000001000000:9C42 " +
      mapped +
      ":07B0 01 00000000:00000000 "
      "00:00000000 00000000  1002 0 5\n";
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table6, lo, htons(40001), lo, htons(1968)), 1001);
  EXPECT_EQ(base::net::socketOwnerFromProcTable(table6, lo, htons(40002), lo, htons(1968)), -1);
}

// Another user's client is turned away before the handler sees it, and a
// client refuses a server of another user.
TEST(NetOtherUser, RefusedByServerAndByClient) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  // The child is made before the server's threads exist: a child forked while
  // another thread holds the allocator's lock would wait on it for ever.
  int portPipe[2];
  ASSERT_EQ(::pipe(portPipe), 0);
  const pid_t child = tvc::test::forkChildAs(tvc::test::NobodyUid, [&portPipe] {
    uint16_t port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 5;
    // The server's check: connect without checking the server.
    auto c = base::net::connectLoopback(port, Long, nullptr, false);
    if (!c) return 2;
    c->writeLine("GetEntry");
    // Closed, or reset when the line arrived before the server closed.
    if (c->readLine(Long, 100).status == ReadStatus::Ok) return 3;
    // The client's check: root's listening socket is not ours.
    if (base::net::connectLoopback(port, Long, nullptr, true)) return 4;
    return 0;
  });
  std::atomic<int> handled{0};
  Server server;
  ASSERT_TRUE(server.start({}, [&](const ConnectionPtr& c) {
    ++handled;
    c->writeLine("served");
  }));
  const uint16_t port = server.port();
  ASSERT_EQ(::write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  EXPECT_EQ(tvc::test::waitChild(child), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_GE(server.refusedCount(), 1u);
  // Our own user is still served.
  auto c = base::net::connectLoopback(port, Long);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine(Long, 100).text, "served");
}

// A port that a program of another user (or of ours) holds first is named
// in the server's refusal, with the fact that another program holds it.
TEST(NetServer, APortHeldByAnotherProgramIsNamedSo) {
  const uid_t users[] = {::geteuid(), tvc::test::NobodyUid};
  for (const uid_t user : users) {
    if (user != ::geteuid() && ::geteuid() != 0) continue;  // needs root to be another user
    SCOPED_TRACE(user);
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t holder = tvc::test::forkChildAs(user, [&] {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof addr;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 2;
      const uint16_t port = ntohs(addr.sin_port);
      if (::write(toParent[1], &port, sizeof port) != sizeof port) return 3;
      char done;
      return ::read(toChild[0], &done, 1) == 1 ? 0 : 4;
    });
    uint16_t port = 0;
    ASSERT_EQ(::read(toParent[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    Server server;
    ServerOptions options;
    options.port = port;
    std::string error;
    EXPECT_FALSE(server.start(
        options, [](const ConnectionPtr&) {}, &error));
    EXPECT_NE(error.find(std::to_string(port) + ". port"), std::string::npos) << error;
    EXPECT_NE(error.find("egy másik program használja ezt a portot"), std::string::npos) << error;
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    EXPECT_EQ(tvc::test::waitChild(holder), 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  }
}

// A client turned away by a server of its own user, because another client
// holds the one connection, is told that the debugger is busy, not that the
// server belongs to another user. Run as an ordinary user: root's check reads
// a closed socket's uid 0 as its own.
TEST(NetClient, ABusyServerOfOurOwnIsToldAsBusy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an ordinary user";
  const pid_t child = tvc::test::forkChildAs(tvc::test::NobodyUid, [] {
    Server server;
    if (!server.start({}, [](const ConnectionPtr& c) {
          while (c->readLine(Long, 100).status == ReadStatus::Ok) c->writeLine("served");
        }))
      return 2;
    auto holder = base::net::connectLoopback(server.port(), Long);
    if (!holder || !holder->writeLine("x") || holder->readLine(Long, 100).text != "served")
      return 3;
    int refusals = 0;
    for (int attempt = 0; attempt < 200 && refusals < 3; ++attempt) {
      std::string error;
      auto c = base::net::connectLoopback(server.port(), Long, &error);
      if (c) {  // checked before the server turned it away: closed at once
        if (c->readLine(Long, 100).status == ReadStatus::Ok) return 4;
        continue;
      }
      if (error.find("another user") != std::string::npos) return 5;
      if (error.find("busy") == std::string::npos) return 6;
      if (error.find(std::to_string(server.port())) == std::string::npos) return 7;
      ++refusals;
    }
    return refusals > 0 ? 0 : 8;
  });
  EXPECT_EQ(tvc::test::waitChild(child), 0);
}

}  // namespace
