// The bridge against the workbench's link server: session start, stops,
// commands, watch points and the window messages of the family.
#include "tests/bridge/BridgeFixture.h"

namespace bridge::test {
namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

WatchPointEntry watch(uint16_t address, uint8_t flags, uint8_t kind, uint8_t relation,
                      uint16_t reference = 0) {
  WatchPointEntry e;
  e.address = address, e.flags = flags, e.memoryKind = kind, e.relation = relation;
  e.reference = reference;
  return e;
}

// Refused, the start leaves the machine alone but runs it on, whatever the
// emulator's pause and focus, until it has booted to the prompt.
TEST_F(BridgeSessionTest, StartBeforeTheBasicPromptRepliesNotReadyAndRunsTheMachineOnUntilReady) {
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(start(bytes(16), 0x4000), wire::DbgStartNotReady);
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(m.resets, 0);
  EXPECT_EQ(m.ram[0x4000], 0);
  EXPECT_TRUE(m.typed.empty());
  EXPECT_EQ(host.sessions, std::vector<bool>{true});
  makeReady();
  EXPECT_EQ(host.sessions, (std::vector<bool>{true, false}));
  // Address 0 (a reset) makes the prompt unreached again.
  makeReady();
  m.setPc(0);
  bridge->execInstr();
  EXPECT_FALSE(bridge->targetReady());
}

// A start that fails after its reset keeps the machine running whatever its
// pause and focus until it is back at the prompt, then lets the host go.
TEST_F(BridgeSessionTest, AFailedStartRunsTheResetMachineUntilItIsReadyAgain) {
  makeReady();
  server.stop();
  EXPECT_TRUE(wire::parseDbgStartFailed(start(bytes(16), 0x4000)));
  EXPECT_EQ(m.resets, 1);
  EXPECT_EQ(host.sessions, std::vector<bool>{true});
  m.setPc(0);
  bridge->execInstr();
  EXPECT_EQ(host.sessions, std::vector<bool>{true});
  makeReady();
  EXPECT_EQ(host.sessions, (std::vector<bool>{true, false}));
}

// While the emulator shows a modal dialog its machine stands still: a start
// then is answered "in a dialog" and does nothing, whether the machine is
// at its prompt or not; once the dialog has closed the same start goes on.
TEST_F(BridgeSessionTest, AStartWhileADialogIsOpenDoesNothingAndSaysSo) {
  host.dialogOpen = true;
  EXPECT_EQ(start(bytes(16), 0x4000), wire::DbgStartInDialog);
  EXPECT_TRUE(host.sessions.empty()) << "a machine not ready is not run on from the dialog";
  makeReady();
  EXPECT_EQ(start(bytes(16), 0x4000), wire::DbgStartInDialog);
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(m.resets, 0);
  EXPECT_EQ(m.ram[0x4000], 0);
  EXPECT_TRUE(m.typed.empty());
  EXPECT_TRUE(host.sessions.empty());
  host.dialogOpen = false;
  EXPECT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  EXPECT_EQ(m.resets, 1);
  EXPECT_EQ(m.ram[0x4000], 1);
}

// A start that waited in a busy emulator until the workbench gave it up
// changes nothing; the next one, waited for, starts.
TEST_F(BridgeSessionTest, AStartItsSenderNoLongerWaitsForLeavesTheMachineAlone) {
  makeReady();
  host.senderGone = true;
  start(bytes(16), 0x4000);
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(m.resets, 0);
  EXPECT_EQ(m.ram[0x4000], 0);
  EXPECT_TRUE(m.typed.empty());
  EXPECT_TRUE(host.sessions.empty());
  host.senderGone = false;
  EXPECT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  EXPECT_EQ(m.resets, 1);
  EXPECT_EQ(m.ram[0x4000], 1);
}

TEST_F(BridgeSessionTest, ReadyAddressFollowsTheModelAtEachTest) {
  m.model = 5;
  m.paging(PAGING_RAM_ROM);
  m.setPc(0xDAD3);
  bridge->execInstr();
  EXPECT_FALSE(bridge->targetReady());
  m.setPc(0xCFF2);
  bridge->execInstr();
  EXPECT_TRUE(bridge->targetReady());
  m.setPc(0);
  bridge->execInstr();
  m.model = 2;  // switched after the plug-in was initialised
  m.setPc(0xDAD3);
  bridge->execInstr();
  EXPECT_TRUE(bridge->targetReady());
  // RAM in page 3 is no prompt.
  m.setPc(0);
  bridge->execInstr();
  m.paging(0xB0);
  m.setPc(0xDAD3);
  bridge->execInstr();
  EXPECT_FALSE(bridge->targetReady());
}

TEST_F(BridgeSessionTest, StartLoadsTheProgramFetchesTheListsAndTypesTheCall) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) {
    s.breakpoints = {{0x4003}, {0x4005}};
    s.watchPoints = {watch(0x5000, 0, 0, 2, 7)};
    s.cursorBreakAddress = 0x4008;
    s.screenSource = 1;
    s.debugParams = "Other:5,AllowStopUnderVid:0";
  });
  EXPECT_EQ(start(bytes(32), 0x4000, 0x4010), wire::DbgStartAccepted);
  EXPECT_TRUE(bridge->sessionActive());
  EXPECT_EQ(m.resets, 1);
  EXPECT_EQ(m.ram[0x4000], 1);
  EXPECT_EQ(m.ram[0x401F], 32);
  EXPECT_EQ(m.ram[0x4020], 0);
  ASSERT_EQ(m.typed.size(), 1u);
  EXPECT_EQ(m.typed[0], " print usr(16400)\r");
  EXPECT_EQ(bridge->breakTable().at(0x4003), BreakTable::USER);
  EXPECT_EQ(bridge->breakTable().at(0x4005), BreakTable::USER);
  EXPECT_EQ(bridge->breakTable().at(0x4008), BreakTable::TEMPORARY);
  ASSERT_EQ(bridge->watches().size(), 1u);
  EXPECT_EQ(bridge->watches()[0].reference, 7);
  EXPECT_EQ(bridge->screenMemAddr(), 1);
  EXPECT_FALSE(bridge->allowStopUnderVid());
  EXPECT_EQ(bridge->ideWindow(), 0x77u);
  EXPECT_EQ(host.sessions, std::vector<bool>{true});  // the machine runs whatever its pause
}

TEST_F(BridgeSessionTest, WithoutEntryTheStartAddressIsCalled) {
  makeReady();
  EXPECT_EQ(start(bytes(8), 0x4000, -1), wire::DbgStartAccepted);
  ASSERT_EQ(m.typed.size(), 1u);
  EXPECT_EQ(m.typed[0], " print usr(16384)\r");
}

TEST_F(BridgeSessionTest, BasicAreaProgramGetsItsLengthAndRun) {
  makeReady();
  EXPECT_EQ(start(bytes(300), wire::BasicProgramStart), wire::DbgStartAccepted);
  EXPECT_EQ(m.ram[0x1726], 0x2C);
  EXPECT_EQ(m.ram[0x1727], 0x01);
  ASSERT_EQ(m.typed.size(), 1u);
  EXPECT_EQ(m.typed[0], " run\r");
}

TEST_F(BridgeSessionTest, ImageShorterThanItsCountCopiesWhatItHoldsAndStopsAtFFFFh) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.image = bytes(10); });
  EXPECT_EQ(bridge->startSession(1, int64_t(0x4000) << 16 | 300), wire::DbgStartAccepted);
  EXPECT_EQ(m.ram[0x4009], 10);
  EXPECT_EQ(m.ram[0x400A], 0);
  // An image at FFF8h: 8 bytes fit, the rest never wraps to 0000h.
  m.ram[0] = 0xEE;
  server.update([](ide::debug::DebugLinkState& s) { s.image = bytes(16, 0x10); });
  EXPECT_EQ(bridge->startSession(1, int64_t(0xFFF8) << 16 | 16), wire::DbgStartAccepted);
  EXPECT_EQ(m.ram[0xFFFF], 0x17);
  EXPECT_EQ(m.ram[0], 0xEE);
}

TEST_F(BridgeSessionTest, BreakpointStopReportsRegistersAndMemoryThenSteps) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4002}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.cpu[0] = 0x44, m.cpu[1] = 0x12;  // F, A
  m.setSp(0xFFE0);
  EXPECT_TRUE(runsOn(0x4000));
  m.setSp(0xFFF0);
  EXPECT_TRUE(runsOn(0x4001));
  const auto line = instruction(0x4002, "STEP");
  ASSERT_TRUE(line);
  const wire::RegisterReport r = report(*line);
  EXPECT_EQ(r.pc, 0x4002);
  EXPECT_EQ(r.af, 0x1244);
  EXPECT_EQ(r.sp, 0xFFF0);
  EXPECT_EQ(r.minSp, 0xFFE0);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(r.paging, PAGING_RAM_ROM);
  EXPECT_FALSE(r.underVideo);
  std::string_view rep, mem;
  ASSERT_TRUE(wire::splitBreakLine(*line, rep, mem));
  std::vector<uint8_t> image(0x10000);
  EXPECT_EQ(wire::decodeMemoryImage(mem, image), 0x10000u);
  EXPECT_EQ(image, m.ram);
  // The step stops at the next instruction in user RAM, not in ROM.
  EXPECT_TRUE(runsOn(0xC123));
  const auto stepped = instruction(0x4003, "RUN");
  ASSERT_TRUE(stepped);
  EXPECT_EQ(report(*stepped).pc, 0x4003);
  // The user breakpoint stays; a ROM breakpoint never stops.
  EXPECT_EQ(bridge->breakTable().at(0x4002), BreakTable::USER);
  int64_t reply = 0;
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0xC100, wire::BreakpointSet, reply);
  EXPECT_TRUE(runsOn(0xC100));
}

TEST_F(BridgeSessionTest, RunWithRefreshWordsFetchesBothListsAndRunsToTheAddress) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  server.update([](ide::debug::DebugLinkState& s) {
    s.breakpoints = {{0x4100}};
    s.watchPoints = {watch(0x6000, 0, 0, 1)};
    s.breakpointsChanged = s.watchesChanged = true;
  });
  ASSERT_TRUE(instruction(0x4000, "RUN RefreshBreak RefreshWatch 4660"));
  EXPECT_EQ(bridge->breakTable().at(0x4000), 0u);
  EXPECT_EQ(bridge->breakTable().at(0x4100), BreakTable::USER);
  EXPECT_EQ(bridge->breakTable().at(0x1234), BreakTable::TEMPORARY);
  ASSERT_EQ(bridge->watches().size(), 1u);
  EXPECT_FALSE(server.snapshot().breakpointsChanged);
  EXPECT_FALSE(server.snapshot().watchesChanged);
  // The temporary stop waits until it is met, then is used up.
  EXPECT_TRUE(runsOn(0x1000));
  EXPECT_TRUE(runsOn(0x1233));
  ASSERT_TRUE(instruction(0x1234, "RUN"));
  EXPECT_EQ(bridge->breakTable().at(0x1234), 0u);
  EXPECT_TRUE(runsOn(0x1234));
}

TEST_F(BridgeSessionTest, WatchHitStopsOnceAndKeepsItsAddressUntilReported) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) {
    s.watchPoints = {watch(0x6000, 0, 0, 1), watch(0x0000, 0, 0, 1), watch(0x0010, 0, 0, 1)};
  });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.setPc(0x4000);
  bridge->writeCallback(0x6000, 5, 0);
  bridge->writeCallback(0x6001, 5, 0);  // the same instruction's next byte
  EXPECT_EQ(bridge->watchAddress(), 0x6000);
  const auto line = instruction(0x4001);
  ASSERT_TRUE(line);
  EXPECT_EQ(report(*line).w, 0x6000);
  EXPECT_EQ(bridge->watchAddress(), 0);
  EXPECT_TRUE(runsOn(0x4002));
  // A watch at 0000h never stops; a port output never hits address 0010h.
  m.setPc(0x4002);
  bridge->writeCallback(0x0000, 1, 0);
  bridge->writeCallback(0x0010, 1, 1);
  EXPECT_EQ(bridge->watchAddress(), 0);
  EXPECT_TRUE(runsOn(0x4003));
  // Writes made by ROM code are not watched.
  m.setPc(0xC100);
  bridge->writeCallback(0x6000, 1, 0);
  EXPECT_EQ(bridge->watchAddress(), 0);
}

TEST_F(BridgeSessionTest, PagingDecidesTheWatchKindAndVideoWordsReadVideoRam) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) {
    s.watchPoints = {watch(0x8000, 1, 0, 2, 0x1234), watch(0x8000, 1, 1, 2, 0x1234)};
  });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.ram[0x8000] = 0x34;
  m.video[0x0000] = 0x99;
  m.setPc(0x4000);
  m.paging(PAGING_RAM_ROM);  // RAM at 8000h: the RAM watch, high byte joins RAM
  bridge->writeCallback(0x8001, 0x12, 0);
  EXPECT_EQ(bridge->watchAddress(), 0x8000);
  ASSERT_TRUE(instruction(0x4001));
  m.paging(0x50);  // video at 8000h: only the video watch, its low byte from video RAM
  bridge->writeCallback(0x8001, 0x12, 0);
  EXPECT_EQ(bridge->watchAddress(), 0);
  m.video[0x0000] = 0x34;
  bridge->writeCallback(0x8001, 0x12, 0);
  EXPECT_EQ(bridge->watchAddress(), 0x8000);
}

TEST_F(BridgeSessionTest, CodeUnderVideoStopsWhileAllowed) {
  makeReady();
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.paging(0x50);  // video at 8000h
  const auto line = instruction(0x8100);
  ASSERT_TRUE(line);
  EXPECT_TRUE(report(*line).underVideo);
}

TEST_F(BridgeSessionTest, ScreenCommandRepaintsAndKeepsTheTargetStopped) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) {
    s.breakpoints = {{0x4000}};
    s.screenSource = 0;
  });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.ports[0x00] = 0xAA;
  m.setPc(0x4000);
  std::thread answer([&] {
    ASSERT_TRUE(breaks.pop());
    server.writeCommand("ScreenMemAddr 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.writeCommand("RUN");
  });
  const int redraws = m.redraws;
  bridge->execInstr();
  answer.join();
  EXPECT_EQ(host.pictures, 1);
  EXPECT_EQ(host.lastPicture.width, 160 * 4);
  EXPECT_EQ(host.lastPicture.at(0, 0)[0], 255);
  // Leaving the stop gives the screen back, redraws it and restarts the pacing.
  EXPECT_EQ(host.releases, 1);
  EXPECT_EQ(m.redraws, redraws + 2);  // the stop's own picture, then the redraw on leaving
  EXPECT_TRUE(bridge->sessionActive());
  EXPECT_FALSE(bridge->stopped());
}

TEST_F(BridgeSessionTest, EveryAnsweredLinePollsTheWindowMessages) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  const int before = host.pumps;
  ASSERT_TRUE(instruction(0x4000, "RUN"));
  EXPECT_GT(host.pumps, before);
  // The emulator window came to the front after the line; the workbench's at the stop.
  EXPECT_NE(std::find(host.foreground.begin(), host.foreground.end(), 0x77u),
            host.foreground.end());
  EXPECT_EQ(host.foreground.back(), 0u);
}

TEST_F(BridgeSessionTest, StopDebugEndsTheSessionAndTheProgramRunsOn) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  ASSERT_TRUE(instruction(0x4000, "STOPDEBUG"));
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(bridge->breakTable().at(0x4000), 0u);
  EXPECT_EQ(host.sessions, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.beeps, 0);
  EXPECT_TRUE(runsOn(0x4000));
}

TEST_F(BridgeSessionTest, MalformedCommandEndsTheSessionCleanly) {
  for (const char* bad : {"RUN 12x", "STEPINTO", "JUMP 5", "", "ScreenMemAddr -3"}) {
    makeReady();
    server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
    ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted) << bad;
    ASSERT_TRUE(instruction(0x4000, bad)) << bad;
    EXPECT_FALSE(bridge->sessionActive()) << bad;
    EXPECT_FALSE(bridge->stopped()) << bad;
    EXPECT_TRUE(runsOn(0x4000)) << bad;
  }
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(BridgeSessionTest, LostConnectionWhileStoppedBeepsAndRunsOn) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.setPc(0x4000);
  std::thread gone([&] {
    ASSERT_TRUE(breaks.pop());
    server.stop();
  });
  bridge->execInstr();
  gone.join();
  EXPECT_EQ(host.beeps, 1);
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_TRUE(runsOn(0x4000));
}

TEST_F(BridgeSessionTest, LostConnectionWhileRunningIsNoticedSoon) {
  makeReady();
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  server.stop();
  m.setPc(0x4000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (bridge->sessionActive() && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 1000; ++i) bridge->execInstr();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(host.beeps, 1);
}

TEST_F(BridgeSessionTest, StartDuringAStopEndsThatStopFirst) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  int64_t reply = -1;
  host.onPump = [&] {
    if (reply != -1 || !bridge->stopped()) return;
    int64_t r = 0;
    // The server may still be closing the old connection: the workbench
    // repeats a start that did not answer 1968, here for as long as a busy
    // machine may take.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool first = true; r != wire::DbgStartAccepted && std::chrono::steady_clock::now() < end;
         first = false) {
      if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      bridge->windowMessage(wire::WM_DBG_START, 0x78, int64_t(0x4000) << 16 | 16, r);
    }
    reply = r;
  };
  m.setPc(0x4000);
  bridge->execInstr();  // returns: the stop ended
  EXPECT_EQ(reply, wire::DbgStartAccepted);
  EXPECT_FALSE(bridge->stopped());
  EXPECT_TRUE(bridge->sessionActive());
  EXPECT_EQ(bridge->ideWindow(), 0x78u);
  EXPECT_EQ(breaks.size(), 1u);
}

TEST_F(BridgeSessionTest, StopMessageDuringAStopEndsIt) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  host.onPump = [&] {
    int64_t r = 0;
    if (bridge->stopped() && bridge->sessionActive()) {
      EXPECT_FALSE(bridge->windowMessage(wire::WM_DBG_STOP, 0, 0, r));  // passed on
    }
  };
  m.setPc(0x4000);
  bridge->execInstr();
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_FALSE(bridge->stopped());
  EXPECT_EQ(host.foreground.back(), 0x77u);
}

// The emulator's window is closed (or a quit signal came) while the target
// is stopped: the stop ends, the session with it (the link closes, so the
// workbench sees it), and the emulator's thread is free to exit.
TEST_F(BridgeSessionTest, ClosingTheEmulatorDuringAStopEndsTheSession) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  host.onPump = [&] { host.closing = true; };
  m.setPc(0x4000);
  EXPECT_EQ(bridge->execInstr(), 1);
  EXPECT_FALSE(bridge->stopped());
  EXPECT_FALSE(bridge->sessionActive());
  EXPECT_EQ(bridge->connection(), nullptr);
  EXPECT_EQ(host.sessions, (std::vector<bool>{true, false}));
}

// Watch points changed while the program runs reach the bridge at once.
TEST_F(BridgeSessionTest, WatchPointMessageWhileRunningFetchesTheList) {
  makeReady();
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  EXPECT_TRUE(bridge->watches().empty());
  server.update([](ide::debug::DebugLinkState& s) {
    s.watchPoints = {watch(0x4010, 0, 0, 1)};
    s.watchesChanged = true;
  });
  int64_t r = 0;
  EXPECT_FALSE(bridge->windowMessage(wire::WM_DBG_WATCHPOINTS, 0, 0, r));
  ASSERT_EQ(bridge->watches().size(), 1u);
  EXPECT_EQ(bridge->watches()[0].address, 0x4010);
  EXPECT_FALSE(server.snapshot().watchesChanged);
  // The program writes the watched byte: it stops there.
  m.setPc(0x4002);
  bridge->writeCallback(0x4010, 5, 0);
  EXPECT_EQ(bridge->watchAddress(), 0x4010);
  EXPECT_TRUE(bridge->sessionActive());
}

// A watch point message that reaches the bridge while it is still stopped
// (sent just after the command that ends the stop, which carries no flag
// word) is not lost: the list is fetched as the stop ends, once.
TEST_F(BridgeSessionTest, WatchPointMessageWhileStoppedIsFetchedAsTheStopEnds) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4002}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  for (const char* command : {"RUN", "STEP", "RUN RefreshWatch"}) {
    SCOPED_TRACE(command);
    server.update([](ide::debug::DebugLinkState& s) {
      s.watchPoints = {watch(0x4010, 0, 0, 1)};
      s.watchesChanged = true;
    });
    // The message comes with the stop's first look at the window messages.
    bool sent = false;
    const std::function<void()> watchdog = host.onPump;
    host.onPump = [&] {
      if (!std::exchange(sent, true)) {
        EXPECT_TRUE(bridge->stopped());
        int64_t r = 0;
        bridge->windowMessage(wire::WM_DBG_WATCHPOINTS, 0, 0, r);
      }
      watchdog();
    };
    ASSERT_TRUE(instruction(0x4002, command));
    host.onPump = watchdog;
    ASSERT_TRUE(sent);
    ASSERT_EQ(bridge->watches().size(), 1u);
    EXPECT_FALSE(server.snapshot().watchesChanged);
    EXPECT_TRUE(bridge->sessionActive());
    // A step stops at the next instruction; the watch then takes the write.
    if (std::string(command) == "STEP") {
      ASSERT_TRUE(instruction(0x4003));
    }
    m.setPc(0x4004);
    bridge->writeCallback(0x4010, 5, 0);
    EXPECT_EQ(bridge->watchAddress(), 0x4010);
    ASSERT_TRUE(instruction(0x4005));
    server.update([](ide::debug::DebugLinkState& s) { s.watchPoints.clear(); });
    int64_t r = 0;
    bridge->windowMessage(wire::WM_DBG_WATCHPOINTS, 0, 0, r);
    ASSERT_TRUE(bridge->watches().empty());
  }
}

TEST_F(BridgeSessionTest, BreakpointPlaceAndResetMessages) {
  int64_t r = 0;
  // Outside a session the breakpoint message changes nothing.
  EXPECT_FALSE(bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, 0, r));
  EXPECT_EQ(bridge->breakTable().at(0x4000), 0u);
  makeReady();
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x14000, 3, r);  // an unknown code sets; masked
  EXPECT_EQ(bridge->breakTable().at(0x4000), BreakTable::USER);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, wire::BreakpointToggle, r);
  EXPECT_EQ(bridge->breakTable().at(0x4000), 0u);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, wire::BreakpointToggle, r);
  EXPECT_EQ(bridge->breakTable().at(0x4000), BreakTable::USER);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, wire::BreakpointClear, r);
  EXPECT_EQ(bridge->breakTable().at(0x4000), 0u);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, wire::BreakpointSet, r);
  EXPECT_EQ(bridge->breakTable().at(0x4000), BreakTable::USER);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x4000, wire::BreakpointClear, r);

  EXPECT_FALSE(bridge->windowMessage(wire::WM_DBG_PLACE, wire::dbgPlaceWParam(1200, 0xF064), 0, r));
  ASSERT_TRUE(host.placed);
  EXPECT_EQ(host.placed->first, 1200 - 700 - 5);
  EXPECT_EQ(host.placed->second, 0x064 + 5);  // only the low 12 bits of the y

  EXPECT_FALSE(bridge->windowMessage(wire::WM_DBG_RESET, 0, 0, r));
  EXPECT_EQ(m.coldResets, 1);
  EXPECT_EQ(host.foreground.back(), 0u);  // in front, never kept above the workbench's dialogs
  EXPECT_FALSE(bridge->windowMessage(15, 0, 0, r));  // anything else goes on
}

// The machine's side of an interrupt: the return address pushed, interrupts
// off, the handler's first instruction; and the handler's return.
class BridgeStepTest : public BridgeSessionTest {
 protected:
  static constexpr int IFF1 = 26;
  uint16_t sp() const { return uint16_t(m.cpu[12] | m.cpu[13] << 8); }
  // A CALL's (or a PUSH's) word on the stack below `sp`, and SP at it.
  void push(uint16_t word) {
    const uint16_t at = uint16_t(sp() - 2);
    m.ram[at] = uint8_t(word), m.ram[uint16_t(at + 1)] = uint8_t(word >> 8);
    m.setSp(at);
  }
  bool interrupt(uint16_t returnTo, uint16_t handler) {
    const uint16_t frame = uint16_t(sp() - 2);
    m.ram[frame] = uint8_t(returnTo), m.ram[frame + 1] = uint8_t(returnTo >> 8);
    m.setSp(frame);
    m.cpu[IFF1] = 0;
    return runsOn(handler);
  }
  void returnFromInterrupt() {
    m.setSp(uint16_t(sp() + 2));
    m.cpu[IFF1] = 1;
  }
};

// A breakpoint on a HALT: the program stops there, and whatever comes next
// (a step, Go, run to cursor) it goes on after the HALT once its interrupt
// came, rather than stopping again at the HALT it waits on; the next time
// round the loop it stops there again. The interrupt's handler is the
// system's, in page 0 RAM.
TEST_F(BridgeStepTest, ABreakpointOnAHaltStopsWhenTheProgramComesBackNotWhileItWaits) {
  makeReady();
  std::vector<uint8_t> image(16, 0);
  image[5] = 0x76;  // 4005h: HALT, 4006h: the jump back to it
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4005}}; });
  ASSERT_EQ(start(image, 0x4000), wire::DbgStartAccepted);
  m.cpu[IFF1] = 1;
  ASSERT_TRUE(runsOn(0x4004));
  for (const char* command : {"STEP", "RUN", "RUN 16390", "STEP", "RUN"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(instruction(0x4005, command));
    for (int wait = 0; wait < 3; ++wait) ASSERT_TRUE(runsOn(0x4005)) << "stopped again at the HALT";
    ASSERT_TRUE(interrupt(0x4006, 0x0038));
    ASSERT_TRUE(runsOn(0x0039));
    returnFromInterrupt();
    if (std::string(command) == "RUN") {
      EXPECT_TRUE(runsOn(0x4006));
    } else {
      const auto after = instruction(0x4006, "RUN");
      ASSERT_TRUE(after);
      EXPECT_EQ(report(*after).pc, 0x4006);
    }
  }
}

TEST_F(BridgeStepTest, StepOverAndStepIntoCommands) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4000}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.setSp(0xFFE0);
  ASSERT_TRUE(instruction(0x4000, "STEP 16387"));  // over the call: stop at 4003h
  EXPECT_TRUE(bridge->stepping());
  EXPECT_EQ(bridge->breakTable().at(0x4003), 0u);  // the step itself ends there
  push(0x4003);
  EXPECT_TRUE(runsOn(0x5000));  // inside the called routine
  EXPECT_TRUE(runsOn(0x5001));  // its return
  m.setSp(0xFFE0);
  ASSERT_TRUE(instruction(0x4003, "STEPINTO 16390"));
  EXPECT_TRUE(bridge->stepping());
  EXPECT_EQ(bridge->breakTable().at(0x4006), BreakTable::TEMPORARY);
  push(0x4006);
  ASSERT_TRUE(instruction(0x5000, "RUN"));  // the first instruction of the call
  // That stop ended the step: its stop after the call is gone with it.
  EXPECT_EQ(bridge->breakTable().at(0x4006), 0u);
  EXPECT_TRUE(runsOn(0x5001));
  m.setSp(0xFFE0);
  EXPECT_TRUE(runsOn(0x4006));
  // A step over cut short by a breakpoint inside the call ends there, the
  // step with it: the return after it runs on.
  server.update([](ide::debug::DebugLinkState& s) {
    s.breakpoints = {{0x4000}, {0x5000}};
    s.breakpointsChanged = true;
  });
  ASSERT_TRUE(instruction(0x4000, "STEP RefreshBreak 16387"));
  push(0x4003);
  ASSERT_TRUE(instruction(0x5000, "RUN"));
  EXPECT_FALSE(bridge->stepping());
  EXPECT_TRUE(runsOn(0x5001));
  m.setSp(0xFFE0);
  EXPECT_TRUE(runsOn(0x4003));
}

// A step over a CALL in a routine that calls itself through it: the returns
// of the deeper calls reach the line after the CALL and run on; the step
// ends at the return of its own call. A run to cursor to the same address
// stops there at any depth.
TEST_F(BridgeStepTest, AStepOverARecursiveCallEndsAtItsOwnReturn) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x5003}}; });
  ASSERT_EQ(start(bytes(32), 0x5000), wire::DbgStartAccepted);
  m.setSp(0xFFE0);
  ASSERT_TRUE(instruction(0x5003, "STEP 20486"));  // call 5000h at depth 1; 5006h after it
  int64_t reply = 0;
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointClear, reply);
  // Depth 2 and 3, each saving a word before its own call from 5003h.
  push(0x5006);
  ASSERT_TRUE(runsOn(0x5000));
  push(0x1111);
  ASSERT_TRUE(runsOn(0x5003));
  push(0x5006);
  ASSERT_TRUE(runsOn(0x5000));
  push(0x2222);
  ASSERT_TRUE(runsOn(0x5003));
  push(0x5006);
  ASSERT_TRUE(runsOn(0x5000));  // depth 4, which returns at once
  m.setSp(uint16_t(sp() + 2));
  ASSERT_TRUE(runsOn(0x5006)) << "stopped at the return of depth 4";
  m.setSp(uint16_t(sp() + 2));
  ASSERT_TRUE(runsOn(0x5007));
  m.setSp(uint16_t(sp() + 2));
  ASSERT_TRUE(runsOn(0x5006)) << "stopped at the return of depth 3";
  m.setSp(uint16_t(sp() + 2));
  ASSERT_TRUE(runsOn(0x5007));
  m.setSp(uint16_t(sp() + 2));
  const auto line = instruction(0x5006, "RUN 20486");
  ASSERT_TRUE(line);
  EXPECT_EQ(report(*line).sp, 0xFFE0);
  // Run to cursor: no depth asked.
  m.setSp(0xFFD0);
  const auto cursor = instruction(0x5006, "RUN");
  ASSERT_TRUE(cursor);
  EXPECT_EQ(report(*cursor).sp, 0xFFD0);
}

// A step over a routine that takes its return address off the stack, leaves
// its results there and jumps back (pop ix / push de ... / jp (ix), as the
// C runtime's routines that push a value do): the step ends at the line
// after the call with the stack lower by the results. A recursive routine
// that leaves results runs on through the returns of its deeper copies.
TEST_F(BridgeStepTest, AStepOverACallThatLeavesResultsOnTheStackEndsAtTheNextLine) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x5003}}; });
  ASSERT_EQ(start(bytes(32), 0x5000), wire::DbgStartAccepted);
  int64_t reply = 0;
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointClear, reply);
  m.ram[0x5030] = 0xDD, m.ram[0x5031] = 0xE9;  // JP (IX)
  for (int words = 0; words <= 3; ++words) {
    SCOPED_TRACE(std::to_string(words) + " words left");
    m.setSp(0xFFE0);
    bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointSet, reply);
    ASSERT_TRUE(instruction(0x5003, "STEP 20486"));
    bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointClear, reply);
    push(0x5006);  // the call
    ASSERT_TRUE(runsOn(0x5020));
    m.setSp(uint16_t(sp() + 2));  // pop ix
    for (int w = 0; w < words; ++w) push(uint16_t(0x1234 * (w + 1)));
    ASSERT_TRUE(runsOn(0x5030));
    const auto line = instruction(0x5006, "RUN");
    ASSERT_TRUE(line) << "the step ran on past the line after the call";
    EXPECT_EQ(report(*line).sp, uint16_t(0xFFE0 - 2 * words));
  }
  // Recursion, each copy leaving a word.
  m.setSp(0xFFE0);
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointSet, reply);
  ASSERT_TRUE(instruction(0x5003, "STEP 20486"));
  bridge->windowMessage(wire::WM_DBG_BREAKPOINT, 0x5003, wire::BreakpointClear, reply);
  push(0x5006);  // depth 2
  ASSERT_TRUE(runsOn(0x5000));
  ASSERT_TRUE(runsOn(0x5003));
  push(0x5006);  // depth 3
  ASSERT_TRUE(runsOn(0x5020));
  m.setSp(uint16_t(sp() + 2));
  push(0xAAAA);
  ASSERT_TRUE(runsOn(0x5030));
  ASSERT_TRUE(runsOn(0x5006)) << "stopped at the return of the deeper copy";
  m.setSp(uint16_t(sp() + 2));  // its result used, depth 2 returns with its own
  ASSERT_TRUE(runsOn(0x5020));
  m.setSp(uint16_t(sp() + 2));
  push(0xBBBB);
  ASSERT_TRUE(runsOn(0x5030));
  const auto outer = instruction(0x5006, "RUN");
  ASSERT_TRUE(outer);
  EXPECT_EQ(report(*outer).sp, 0xFFDE);
}

// F10 on a block instruction, even one with a breakpoint on it, runs it to
// its end (an interrupt in between too); Go from such a breakpoint runs on
// to the next breakpoint.
TEST_F(BridgeStepTest, AStepOrGoFromABlockInstructionRunsItToItsEnd) {
  makeReady();
  std::vector<uint8_t> image(16, 0);
  image[6] = 0xED, image[7] = 0xB0;  // 4006h: LDIR
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4006}, {0x400A}}; });
  ASSERT_EQ(start(image, 0x4000), wire::DbgStartAccepted);
  m.setSp(0xFFF0);
  m.cpu[IFF1] = 1;
  for (const char* command : {"STEP", "RUN"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(runsOn(0x4004));
    ASSERT_TRUE(instruction(0x4006, command));
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(runsOn(0x4006)) << "stopped in the copy";
    ASSERT_TRUE(interrupt(0x4006, 0x0038));
    ASSERT_TRUE(runsOn(0x0039));
    returnFromInterrupt();
    ASSERT_TRUE(runsOn(0x4006)) << "stopped in the copy after the interrupt";
    const auto after = instruction(std::string(command) == "STEP" ? 0x4008 : 0x400A, "RUN");
    ASSERT_TRUE(after);
    // The next time round the loop the breakpoint stops it again.
    ASSERT_TRUE(runsOn(0x4004));
    ASSERT_TRUE(instruction(0x4006, "RUN"));
    ASSERT_TRUE(runsOn(0x4008));
  }
}

// A step from the program's own interrupt handler, whose last instruction
// jumps to the system's handler in page 0 RAM: the system's code runs
// through, as the ROM's does, and the step ends where the interrupted
// program goes on.
TEST_F(BridgeStepTest, AStepNeverEndsInTheSystemsOwnCode) {
  makeReady();
  server.update([](ide::debug::DebugLinkState& s) { s.breakpoints = {{0x4008}}; });
  ASSERT_EQ(start(bytes(16), 0x4000), wire::DbgStartAccepted);
  m.setSp(0xFFE0);
  m.cpu[IFF1] = 0;
  ASSERT_TRUE(instruction(0x4008, "STEP"));  // jp to the system's handler
  for (uint16_t pc : {0x00B7, 0x00B8, 0x00DB, 0x0038, 0x19EE})
    ASSERT_TRUE(runsOn(pc)) << "stopped in the system's code at " << pc;
  ASSERT_TRUE(runsOn(0xC123));  // and in the ROM
  m.setSp(0xFFE2);
  m.cpu[IFF1] = 1;
  const auto line = instruction(0x4002);
  ASSERT_TRUE(line);
  EXPECT_EQ(report(*line).pc, 0x4002);
}

}  // namespace
}  // namespace bridge::test
