#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"
#include "base/Files.h"
#include "base/WinMsg.h"

namespace {

using namespace base::winmsg;
using tvc::test::forkChild;
using tvc::test::waitChild;
using tvc::test::waitFor;

constexpr uint32_t MsgAdd = WM_USER + 1;      // replies wParam + lParam
constexpr uint32_t MsgPost = WM_USER + 2;     // adds wParam to a counter
constexpr uint32_t MsgCounter = WM_USER + 3;  // replies the counter
constexpr uint32_t MsgQuit = WM_USER + 4;
constexpr uint32_t MsgFront = WM_USER + 5;   // answered only by a procedure in front
constexpr uint32_t MsgRemote = WM_USER + 6;  // replies whether it came from another process

// Pipes that tell a child to go on and tell the parent the child is ready.
struct Signal {
  int fds[2];
  Signal() { EXPECT_EQ(::pipe(fds), 0); }
  ~Signal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void raise() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  bool wait() {
    char c;
    return ::read(fds[0], &c, 1) == 1;
  }
};

class WinMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    // Where a fallback folder would be noted: the test's own.
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (auto noted = base::files::readText(config_.file("tvc-winmsg-folder")))
      std::filesystem::remove_all(noted->substr(0, noted->find('\n')), ec);
  }
  tvc::test::TempDir runtime_, config_;
};

// The window procedure of the test windows.
struct TestWindow {
  int64_t counter = 0;
  bool quit = false;
  int calls = 0;
  LResult operator()(Handle, uint32_t msg, WParam w, LParam l) {
    ++calls;
    switch (msg) {
      case MsgAdd:
        return static_cast<LResult>(w) + l;
      case MsgPost:
        counter += static_cast<int64_t>(w);
        return 0;
      case MsgCounter:
        return counter;
      case MsgQuit:
        quit = true;
        return 0;
      default:
        return -1;
    }
  }
};

// A child process that owns a "TestWindow" and pumps it until MsgQuit; a
// procedure in front answers MsgFront and passes the rest on.
pid_t startWindowChild(Signal& ready) {
  return forkChild([&ready] {
    WindowSystem windows;
    TestWindow state;
    const Handle h = windows.registerWindow(
        "TestWindow",
        [&](Handle w, uint32_t m, WParam wp, LParam lp) { return state(w, m, wp, lp); });
    if (!h) return 2;
    WindowProc previous;
    previous = windows.setWindowProc(h, [&](Handle w, uint32_t m, WParam wp, LParam lp) {
      if (m == MsgFront) return LResult{1968};
      if (m == MsgRemote) return LResult{windows.messageFromOtherProcess()};
      return WindowSystem::callWindowProc(previous, w, m, wp, lp);
    });
    ready.raise();
    while (!state.quit) windows.waitMessage(1000);
    return 0;
  });
}

TEST_F(WinMsgTest, SendPostAndChainBetweenTwoProcesses) {
  Signal ready;
  const pid_t child = startWindowChild(ready);
  ASSERT_TRUE(ready.wait());
  WindowSystem windows;
  const Handle h = windows.findWindow("TestWindow");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(static_cast<pid_t>(h >> 32), child);
  EXPECT_FALSE(windows.isOwnWindow(h));

  auto r = windows.sendMessage(h, MsgAdd, 5, -12);
  ASSERT_EQ(r.status, SendStatus::Ok);
  EXPECT_EQ(r.value, -7);
  EXPECT_EQ(windows.sendMessage(h, MsgFront, 0, 0).value, 1968) << "the procedure in front";
  EXPECT_EQ(windows.sendMessage(h, 0x1234, 0, 0).value, -1) << "passed on to the window's own";
  EXPECT_EQ(windows.sendMessage(h, MsgRemote, 0, 0).value, 1);

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(windows.postMessage(h, MsgPost, 10, 0));
  EXPECT_TRUE(waitFor([&] { return windows.sendMessage(h, MsgCounter, 0, 0).value == 30; }));

  EXPECT_TRUE(windows.postMessage(h, MsgQuit, 0, 0));
  EXPECT_EQ(waitChild(child), 0);
  EXPECT_EQ(windows.findWindow("TestWindow"), 0u) << "its socket went with it";
  EXPECT_EQ(windows.sendMessage(h, MsgAdd, 1, 1).status, SendStatus::NoWindow);
}

TEST_F(WinMsgTest, SilentOwnerTimesOutAndEndedOwnerIsGone) {
  Signal ready, go;
  const pid_t child = forkChild([&] {
    WindowSystem windows;
    if (!windows.registerWindow("Silent", TestWindow())) ::_exit(2);
    ready.raise();
    go.wait();   // never pumps
    ::_exit(0);  // leaves its socket behind, as a crash would
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  WindowSystem windows;
  const Handle h = windows.findWindow("Silent");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(windows.sendMessage(h, MsgAdd, 1, 2, 100).status, SendStatus::TimedOut);
  go.raise();
  EXPECT_EQ(waitChild(child), 0);
  EXPECT_EQ(windows.sendMessage(h, MsgAdd, 1, 2, 100).status, SendStatus::NoWindow);
  EXPECT_EQ(windows.findWindow("Silent"), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(WindowSystem::folder())) << "the stale socket is removed";
}

// A send whose wait runs out asks how much longer to wait: a reply that
// comes meanwhile is taken.
TEST_F(WinMsgTest, ASendWaitsOnForALateReplyWhileTold) {
  Signal ready, go;
  const pid_t child = forkChild([&] {
    WindowSystem windows;
    TestWindow state;
    if (!windows.registerWindow("Late", [&](Handle w, uint32_t m, WParam wp, LParam lp) {
          return state(w, m, wp, lp);
        }))
      return 2;
    ready.raise();
    go.wait();  // pumps only from now on
    while (!state.quit) windows.waitMessage(1000);
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  WindowSystem windows;
  const Handle h = windows.findWindow("Late");
  ASSERT_NE(h, 0u);
  int asked = 0;
  const SendResult late = windows.sendMessage(h, MsgAdd, 1, 2, 20, [&] {
    if (++asked == 3) go.raise();
    return 20;
  });
  ASSERT_EQ(late.status, SendStatus::Ok);
  EXPECT_EQ(late.value, 3);
  EXPECT_GE(asked, 3);
  EXPECT_TRUE(windows.postMessage(h, MsgQuit, 0, 0));
  EXPECT_EQ(waitChild(child), 0);
}

// A busy owner reaches a send whose sender has given up: its procedure can
// tell, and a send still waited for or a post does not read so.
TEST_F(WinMsgTest, AProcedureTellsASendItsSenderNoLongerWaitsFor) {
  constexpr uint32_t MsgCheck = WM_USER + 7;  // notes what it sees, replies it
  constexpr uint32_t MsgSeen = WM_USER + 8;   // replies the notes, a digit each
  Signal ready, go;
  const pid_t child = forkChild([&] {
    WindowSystem windows;
    LResult seen = 0;
    bool quit = false;
    if (!windows.registerWindow("Busy", [&](Handle, uint32_t m, WParam, LParam) -> LResult {
          if (m == MsgCheck) {
            const bool stopped = windows.senderStoppedWaiting();
            seen = seen * 10 + (stopped ? 2 : 1);
            return stopped;
          }
          if (m == MsgQuit) quit = true;
          return m == MsgSeen ? seen : 0;
        }))
      return 2;
    ready.raise();
    go.wait();  // busy until now
    while (!quit) windows.waitMessage(1000);
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  WindowSystem windows;
  const Handle h = windows.findWindow("Busy");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(windows.sendMessage(h, MsgCheck, 0, 0, 100).status, SendStatus::TimedOut);
  go.raise();
  const SendResult waited = windows.sendMessage(h, MsgCheck, 0, 0);
  ASSERT_EQ(waited.status, SendStatus::Ok);
  EXPECT_EQ(waited.value, 0);
  EXPECT_TRUE(windows.postMessage(h, MsgCheck, 0, 0));
  EXPECT_TRUE(waitFor([&] { return windows.sendMessage(h, MsgSeen, 0, 0).value == 211; }))
      << windows.sendMessage(h, MsgSeen, 0, 0).value;
  EXPECT_TRUE(windows.postMessage(h, MsgQuit, 0, 0));
  EXPECT_EQ(waitChild(child), 0);
}
TEST_F(WinMsgTest, OwnWindowsSendDirectlyAndPostThroughThePump) {
  WindowSystem windows;
  TestWindow state;
  std::thread::id ranOn;
  const Handle h = windows.registerWindow("Own", [&](Handle w, uint32_t m, WParam wp, LParam lp) {
    ranOn = std::this_thread::get_id();
    if (m == MsgRemote) return LResult{windows.messageFromOtherProcess()};
    return state(w, m, wp, lp);
  });
  ASSERT_NE(h, 0u);
  EXPECT_EQ(windows.findWindow("Own"), h);
  EXPECT_EQ(windows.findWindow("Other"), 0u);

  std::thread sender([&] { EXPECT_EQ(windows.sendMessage(h, MsgAdd, 2, 3).value, 5); });
  const auto senderId = sender.get_id();
  sender.join();
  EXPECT_EQ(ranOn, senderId) << "a send to an own window runs on the sender's thread";
  EXPECT_EQ(windows.sendMessage(h, MsgRemote, 0, 0).value, 0);

  EXPECT_TRUE(windows.postMessage(h, MsgPost, 4, 0));
  EXPECT_EQ(state.counter, 0) << "a post waits for the pump";
  EXPECT_EQ(windows.dispatchPending(), 1u);
  EXPECT_EQ(state.counter, 4);
  EXPECT_EQ(windows.dispatchPending(), 0u);

  windows.unregisterWindow(h);
  EXPECT_EQ(windows.sendMessage(h, MsgAdd, 2, 3).status, SendStatus::NoWindow);
  EXPECT_FALSE(windows.postMessage(h, MsgPost, 1, 0));
  EXPECT_EQ(windows.findWindow("Own"), 0u);
}

TEST_F(WinMsgTest, ProcedureInFrontAndRestored) {
  WindowSystem windows;
  TestWindow state;
  const Handle h = windows.registerWindow("Chain", std::ref(state));
  ASSERT_NE(h, 0u);
  std::vector<uint32_t> seenInFront;
  WindowProc previous;
  previous = windows.setWindowProc(h, [&](Handle w, uint32_t m, WParam wp, LParam lp) {
    seenInFront.push_back(m);
    if (m == MsgFront) return LResult{42};
    return WindowSystem::callWindowProc(previous, w, m, wp, lp);
  });
  ASSERT_TRUE(previous);
  EXPECT_EQ(windows.sendMessage(h, MsgFront, 0, 0).value, 42);
  EXPECT_EQ(windows.sendMessage(h, MsgAdd, 1, 1).value, 2);
  EXPECT_EQ(seenInFront, (std::vector<uint32_t>{MsgFront, MsgAdd}));

  windows.setWindowProc(h, previous);  // restore
  EXPECT_EQ(windows.sendMessage(h, MsgFront, 0, 0).value, -1);
  EXPECT_EQ(seenInFront.size(), 2u);
  EXPECT_FALSE(windows.setWindowProc(h + 1, previous)) << "not a window of ours";
}

TEST_F(WinMsgTest, AProcedureMayWaitForFurtherMessages) {
  WindowSystem windows;
  TestWindow state;
  Handle h = 0;
  h = windows.registerWindow("Nested", [&](Handle w, uint32_t m, WParam wp, LParam lp) {
    if (m == MsgFront) {
      // Stopped inside a message, as the bridge is while the target waits.
      while (state.counter < 3) windows.waitMessage(1000);
      return LResult{7};
    }
    return state(w, m, wp, lp);
  });
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 3; ++i) windows.postMessage(h, MsgPost, 1, 0);
  EXPECT_EQ(windows.sendMessage(h, MsgFront, 0, 0).value, 7);
  EXPECT_EQ(state.counter, 3);
}

TEST_F(WinMsgTest, ClassNamesAreChecked) {
  WindowSystem windows;
  std::string error;
  EXPECT_EQ(windows.registerWindow("../evil", TestWindow(), &error), 0u);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(windows.registerWindow("", TestWindow()), 0u);
  EXPECT_EQ(windows.registerWindow(std::string(65, 'a'), TestWindow()), 0u);
  EXPECT_NE(windows.registerWindow(EmulatorWindowClass, TestWindow()), 0u);
}

TEST_F(WinMsgTest, FolderIsPrivate) {
  const std::string folder = WindowSystem::folder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder that others may enter is not used: a private one of its own
  // stands in, the same for every later look.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  std::string error;
  const std::string fallback = WindowSystem::folder(&error);
  ASSERT_FALSE(fallback.empty()) << error;
  EXPECT_NE(fallback, folder);
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(WindowSystem::folder(), fallback);
  WindowSystem windows;
  EXPECT_NE(windows.registerWindow("Open", TestWindow()), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}

// Four other processes post thousands of messages as fast as they can to a
// window whose procedure takes its time: every message they could post
// arrives once, and none is dropped on the way.
TEST_F(WinMsgTest, AFloodOfPostsArrivesWhole) {
  WindowSystem windows;
  std::vector<uint64_t> seen;
  const Handle h = windows.registerWindow("Flooded", [&](Handle, uint32_t msg, WParam w, LParam) {
    if (msg == MsgPost) seen.push_back(w);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a busy window
    return LResult{0};
  });
  ASSERT_NE(h, 0u);
  constexpr int kSenders = 4;
  constexpr uint64_t kPosts = 1500;  // each
  int posted[2];
  ASSERT_EQ(::pipe(posted), 0);
  std::vector<pid_t> senders;
  for (int n = 0; n < kSenders; ++n)
    senders.push_back(forkChild([&, n] {
      WindowSystem theirs;
      const Handle target = theirs.findWindow("Flooded");
      uint64_t sent = 0;
      for (uint64_t i = 0; i < kPosts; ++i)
        sent += theirs.postMessage(target, MsgPost, n * kPosts + i, 0) ? 1 : 0;
      return ::write(posted[1], &sent, sizeof sent) == sizeof sent ? 0 : 2;
    }));
  for (const pid_t child : senders) {
    int code = -1;
    while (waitpid(child, &code, WNOHANG) == 0) windows.waitMessage(5);
    ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0);
  }
  uint64_t sent = 0;
  for (int n = 0; n < kSenders; ++n) {
    uint64_t one = 0;
    ASSERT_EQ(::read(posted[0], &one, sizeof one), static_cast<ssize_t>(sizeof one));
    sent += one;
  }
  ::close(posted[0]);
  ::close(posted[1]);
  EXPECT_TRUE(waitFor([&] {
    windows.dispatchPending();
    return seen.size() + windows.droppedCount() >= sent;
  }));
  EXPECT_EQ(sent, kSenders * kPosts) << "the senders could post every message";
  EXPECT_EQ(windows.droppedCount(), 0u);
  ASSERT_EQ(seen.size(), sent);
  std::sort(seen.begin(), seen.end());
  for (uint64_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i) << "each message once";
}

// Sends a raw frame to a socket path; true when a reply came back.
bool rawSend(const std::string& path, Handle window, uint32_t msg) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  WireFrame frame;
  frame.window = window;
  frame.msg = msg;
  int64_t reply;
  const bool replied = ::send(fd, &frame, sizeof frame, MSG_NOSIGNAL) == sizeof frame &&
                       ::recv(fd, &reply, sizeof reply, MSG_WAITALL) == sizeof reply;
  ::close(fd);
  return replied;
}

// Writes bytes to a socket path and closes without waiting for a reply.
void rawWrite(const std::string& path, const void* bytes, size_t size) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::send(fd, bytes, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
  ::close(fd);
}

std::string onlySocketIn(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) return e.path().string();
  return {};
}

// Malformed frames are dropped by the pump; only a well-formed one runs.
TEST_F(WinMsgTest, MalformedFramesAreDropped) {
  WindowSystem windows;
  TestWindow state;
  const Handle h = windows.registerWindow("Strict", std::ref(state));
  ASSERT_NE(h, 0u);
  const std::string socket = onlySocketIn(WindowSystem::folder());
  WireFrame good;
  good.kind = WireFrame::KindPost;
  good.window = h;
  good.msg = MsgPost;
  good.wParam = 1;
  std::vector<WireFrame> bad(4, good);
  bad[0].magic = 0x12345678;
  bad[1].window = h + 1;
  bad[2].kind = 3;
  bad[3].window = 0;
  for (const WireFrame& frame : bad) rawWrite(socket, &frame, sizeof frame);
  rawWrite(socket, &good, sizeof good - 1);  // one byte short
  rawWrite(socket, "", 0);                   // nothing at all
  std::vector<uint8_t> trailing(sizeof good + 100, 0xEE);
  std::memcpy(trailing.data(), &good, sizeof good);
  rawWrite(socket, trailing.data(), trailing.size());
  EXPECT_TRUE(waitFor([&] {
    windows.dispatchPending();
    return state.counter == 1;
  }));
  // The four bad frames and the short one are counted, the empty
  // connection is no message.
  EXPECT_TRUE(waitFor([&] {
    windows.dispatchPending();
    return windows.droppedCount() >= 5;
  }));
  windows.dispatchPending();
  EXPECT_EQ(windows.droppedCount(), 5u);
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(state.counter, 1);
  // The window still serves.
  EXPECT_TRUE(windows.postMessage(h, MsgPost, 5, 0));
  windows.dispatchPending();
  EXPECT_EQ(state.counter, 6);
}

// A window is reachable by its own user only: the folder keeps others out,
// and a peer of another user that reaches the socket anyway is closed
// before its message is read; a sender refuses a window of another user.
TEST_F(WinMsgTest, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  WindowSystem windows;
  TestWindow state;
  const Handle h = windows.registerWindow("Guarded", std::ref(state));
  ASSERT_NE(h, 0u);
  const std::string folder = WindowSystem::folder();
  const std::string socket = onlySocketIn(folder);
  auto pumpUntilExit = [&](pid_t child) {
    int code = -1;
    while (waitpid(child, &code, WNOHANG) == 0) windows.waitMessage(20);
    return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  };
  pid_t child = forkChild([&] { return rawSend(socket, h, MsgAdd) ? 0 : 2; });
  EXPECT_EQ(pumpUntilExit(child), 0) << "reachable by its own user";
  EXPECT_EQ(state.calls, 1);

  // The real layout: the folder is closed to the other user.
  child = tvc::test::forkChildAs(tvc::test::NobodyUid, [&] {
    WindowSystem theirs;
    if (theirs.findWindow("Guarded") != 0) return 2;
    if (rawSend(socket, h, MsgAdd)) return 3;
    return 0;
  });
  EXPECT_EQ(pumpUntilExit(child), 0);

  // Opened on purpose: the window itself refuses the other user.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  child = tvc::test::forkChildAs(tvc::test::NobodyUid,
                                 [&] { return rawSend(socket, h, MsgAdd) ? 3 : 0; });
  EXPECT_EQ(pumpUntilExit(child), 0);
  EXPECT_EQ(state.calls, 1) << "the other user's message never ran";
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

  // A window of the other user, linked into our folder, is refused by the
  // sender before anything is sent.
  tvc::test::TempDir theirRuntime;
  ASSERT_EQ(::chown(theirRuntime.path().c_str(), tvc::test::NobodyUid, tvc::test::NobodyUid), 0);
  Signal ready, done;
  child = tvc::test::forkChildAs(tvc::test::NobodyUid, [&] {
    ::setenv("XDG_RUNTIME_DIR", theirRuntime.path().c_str(), 1);
    WindowSystem theirs;
    TestWindow theirState;
    if (!theirs.registerWindow("Theirs", std::ref(theirState))) return 2;
    ready.raise();
    done.wait();
    theirs.dispatchPending();
    return theirState.calls == 0 ? 0 : 3;
  });
  ASSERT_TRUE(ready.wait());
  const std::string theirSocket = onlySocketIn(theirRuntime.path() + "/tvc-winmsg");
  const std::string linked = folder + "/" + std::filesystem::path(theirSocket).filename().string();
  ASSERT_EQ(::link(theirSocket.c_str(), linked.c_str()), 0);
  const Handle theirs = windows.findWindow("Theirs");
  ASSERT_NE(theirs, 0u);
  EXPECT_EQ(windows.sendMessage(theirs, MsgAdd, 1, 1).status, SendStatus::Refused);
  EXPECT_FALSE(windows.postMessage(theirs, MsgPost, 1, 0));
  done.raise();
  EXPECT_EQ(waitChild(child), 0);
}

// When XDG_RUNTIME_DIR is unset, another user who makes /tmp/tvc-winmsg-<uid>
// first cannot switch the window messages off: both programs meet in a fresh
// private folder whose name is noted in the user's own configuration folder.
TEST(WinMsgFallback, AFolderPlantedByAnotherUserLeadsToAPrivateFolderOfOurOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run processes as two other users";
  // A user id of this test alone, so that no other program's folder is touched.
  const uid_t user = 50000 + static_cast<uid_t>(::getpid() % 10000);
  const std::string planted = "/tmp/tvc-winmsg-" + std::to_string(user);
  tvc::test::TempDir home;
  ASSERT_EQ(::chown(home.path().c_str(), user, user), 0);
  struct Cleanup {
    std::string planted, note;
    ~Cleanup() {
      std::error_code ec;
      if (auto dir = base::files::readText(note)) {
        while (!dir->empty() && dir->back() == '\n') dir->pop_back();
        std::filesystem::remove_all(*dir, ec);
      }
      std::filesystem::remove_all(planted, ec);
    }
  } cleanup{planted, home.path() + "/.config/tvc-winmsg-folder"};
  std::filesystem::remove_all(planted);
  ASSERT_EQ(waitChild(tvc::test::forkChildAs(
                tvc::test::NobodyUid, [&] { return ::mkdir(planted.c_str(), 0700) == 0 ? 0 : 2; })),
            0);
  const auto asUser = [&](const std::string& homeFolder, std::function<int()> body) {
    return tvc::test::forkChildAs(user, [homeFolder, body] {
      ::unsetenv("XDG_RUNTIME_DIR");
      ::unsetenv("XDG_CONFIG_HOME");
      ::setenv("HOME", homeFolder.c_str(), 1);
      return body();
    });
  };

  for (int round = 0; round < 2; ++round) {  // the second run finds the noted folder again
    SCOPED_TRACE(round);
    Signal ready;
    const pid_t owner = asUser(home.path(), [&] {
      WindowSystem windows;
      TestWindow state;
      std::string error;
      if (!windows.registerWindow("Debuggee", std::ref(state), &error)) return 2;
      ready.raise();
      while (!state.quit) windows.waitMessage(1000);
      return state.counter == 5 ? 0 : 3;
    });
    ASSERT_TRUE(ready.wait());
    const pid_t sender = asUser(home.path(), [] {
      WindowSystem windows;
      const Handle h = windows.findWindow("Debuggee");
      if (!h) return 2;
      if (windows.sendMessage(h, MsgAdd, 2, 3).value != 5) return 3;
      if (!windows.postMessage(h, MsgPost, 5, 0) || !windows.postMessage(h, MsgQuit, 0, 0))
        return 4;
      return 0;
    });
    EXPECT_EQ(waitChild(sender), 0);
    EXPECT_EQ(waitChild(owner), 0);
  }

  // The planted folder got nothing; the folder used is the user's alone.
  EXPECT_TRUE(std::filesystem::is_empty(planted));
  auto noted = base::files::readText(cleanup.note);
  ASSERT_TRUE(noted);
  const std::string folder = noted->substr(0, noted->find('\n'));
  EXPECT_TRUE(folder.starts_with(planted + "-")) << folder;
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, user);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Nowhere to note a folder (a home that is not the user's): the program
  // is told once, with the folder that is taken.
  tvc::test::TempDir foreignHome;
  const pid_t refused = asUser(foreignHome.path(), [&] {
    WindowSystem windows;
    TestWindow state;
    std::string error;
    if (windows.registerWindow("Debuggee", std::ref(state), &error)) return 2;
    return error.find(planted) != std::string::npos ? 0 : 3;
  });
  EXPECT_EQ(waitChild(refused), 0);
}

}  // namespace
