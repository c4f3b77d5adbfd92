// The debug session's start and stop as the window drives them, one event at
// a time, without a window, timers or an emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/DebugLinkWire.h"
#include "ide/DebugSession.h"

namespace ide {
namespace {

namespace dl = base::debuglink;
namespace wm = base::winmsg;

const wm::SendResult kAccepted{wm::SendStatus::Ok, dl::DbgStartAccepted};
const wm::SendResult kNotReady{wm::SendStatus::Ok, dl::DbgStartNotReady};

SessionRequest emulatorRunning() {
  SessionRequest request;
  request.emulatorRunning = true;
  return request;
}

SessionRequest emulatorToLaunch(bool exists = true) {
  SessionRequest request;
  request.emulatorProgram = "/opt/tvc/vextrel";
  request.programExists = exists;
  return request;
}

// A start with the emulator's window there and the link open: the first
// start message is to be sent.
void openLink(DebugSession& session) {
  ASSERT_EQ(session.Begin(emulatorRunning()).kind, SessionStep::OpenLink);
  const SessionStep send = session.LinkOpened(true, "");
  ASSERT_EQ(send.kind, SessionStep::SendStart);
  ASSERT_EQ(send.attempt, 1);
}

void startSession(DebugSession& session) {
  openLink(session);
  ASSERT_EQ(session.StartAnswered(session.Generation(), kAccepted).kind, SessionStep::Started);
  ASSERT_FALSE(session.Starting());
}

// Answers each start message with reply until the session gives up; the
// attempts made.
int refuseUntilGivenUp(DebugSession& session, const wm::SendResult& reply, SessionStep& last) {
  int attempts = 1;
  for (;;) {
    const SessionStep pause = session.StartAnswered(session.Generation(), reply);
    EXPECT_EQ(pause.kind, SessionStep::Pause);
    EXPECT_EQ(pause.delayMs, DebugSession::kRetryMs);
    last = session.PauseOver(pause.generation);
    if (last.kind != SessionStep::SendStart || attempts > 100) return attempts;
    EXPECT_EQ(last.attempt, ++attempts);
  }
}

TEST(DebugSession, RunningEmulatorTakesTheSessionOnARetry) {
  DebugSession session;
  EXPECT_FALSE(session.Starting());
  openLink(session);
  EXPECT_TRUE(session.Starting());
  const SessionStep pause = session.StartAnswered(session.Generation(), kNotReady);
  ASSERT_EQ(pause.kind, SessionStep::Pause);
  EXPECT_EQ(pause.delayMs, DebugSession::kRetryMs);
  EXPECT_TRUE(session.Starting());
  const SessionStep again = session.PauseOver(pause.generation);
  ASSERT_EQ(again.kind, SessionStep::SendStart);
  EXPECT_EQ(again.attempt, 2);
  EXPECT_EQ(session.StartAnswered(session.Generation(), kAccepted).kind, SessionStep::Started);
  EXPECT_FALSE(session.Starting());
  EXPECT_FALSE(session.Stopping());
}

// After the last attempt and its pause the start is given up, saying why;
// the link goes. A new start then begins from the first attempt.
TEST(DebugSession, StartGivesUpAfterTheLastAttemptAndSaysWhy) {
  struct Case {
    wm::SendResult reply;
    const char* says;
  };
  const Case cases[] = {
      {kNotReady, "BASIC készenléti jeléig"},
      {{wm::SendStatus::Ok, 0}, "nem fut a debug bridge"},
      {{wm::SendStatus::NoWindow, 0}, "ablaka bezárult"},
      {{wm::SendStatus::TimedOut, 0}, "nem válaszolt"},
      {{wm::SendStatus::Ok, dl::dbgStartFailedReply(dl::StartFailure::Answers, 5123)},
       "válaszai hiányoztak"},
  };
  DebugSession session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    openLink(session);
    SessionStep last;
    EXPECT_EQ(refuseUntilGivenUp(session, c.reply, last), DebugSession::kStartAttempts);
    ASSERT_EQ(last.kind, SessionStep::Fail);
    EXPECT_TRUE(last.closeLink);
    EXPECT_EQ(last.text, "A debug munkamenet nem indult: " + DebugSession::StartRefusal(c.reply));
    EXPECT_NE(last.text.find(c.says), std::string::npos);
    EXPECT_FALSE(session.Starting());
  }
  startSession(session);
}

// An emulator that never answers (stopped) is given up within the start's
// time: each start message waits only what is left of it, and the last
// failure says why. Replies that come at once keep their attempts.
TEST(DebugSession, AStartThatGetsNoAnswerIsGivenUpWithinItsTime) {
  const wm::SendResult timedOut{wm::SendStatus::TimedOut, 0};
  for (int replyMs : {DebugSession::kStartBudgetMs, 5000, 2999}) {
    SCOPED_TRACE(replyMs);
    DebugSession session;
    ASSERT_EQ(session.Begin(emulatorRunning()).kind, SessionStep::OpenLink);
    SessionStep step = session.LinkOpened(true, "");
    int spentMs = 0;
    while (step.kind == SessionStep::SendStart) {
      EXPECT_LE(spentMs + step.timeoutMs, DebugSession::kStartBudgetMs);
      const int waited = std::min(replyMs, step.timeoutMs);  // the send's own time-out
      spentMs += waited;
      step = session.StartAnswered(session.Generation(), timedOut, waited);
      if (step.kind == SessionStep::Pause) {
        spentMs += step.delayMs;
        step = session.PauseOver(step.generation);
      }
    }
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_TRUE(step.closeLink);
    EXPECT_NE(step.text.find("nem válaszolt"), std::string::npos) << step.text;
    EXPECT_LE(spentMs, 15000);
    EXPECT_FALSE(session.Starting());
    startSession(session);  // and the next start begins anew
  }
}

// A connection turned away while the start ran: another program holds the
// link. Said at the first reply, no retry.
TEST(DebugSession, ABusyLinkIsSaidAtOnce) {
  DebugSession session;
  openLink(session);
  const SessionStep step =
      session.StartAnswered(session.Generation(), {wm::SendStatus::Ok, 0}, 5000, true);
  ASSERT_EQ(step.kind, SessionStep::Fail);
  EXPECT_TRUE(step.closeLink);
  EXPECT_EQ(step.text, "A debug munkamenet nem indult: " + DebugSession::BusyRefusal());
  EXPECT_NE(step.text.find("foglalt"), std::string::npos);
  EXPECT_FALSE(session.Starting());
  // An accepted start is a start, whatever was turned away before it.
  openLink(session);
  EXPECT_EQ(session.StartAnswered(session.Generation(), kAccepted, 10, true).kind,
            SessionStep::Started);
  // So is a bridge that got the link but missed its answers: it is asked again.
  session.Stop();
  session.CutStopShort();
  openLink(session);
  const SessionStep retry = session.StartAnswered(
      session.Generation(),
      {wm::SendStatus::Ok, dl::dbgStartFailedReply(dl::StartFailure::Answers, 5123)}, 5000, true);
  ASSERT_EQ(retry.kind, SessionStep::Pause);
  EXPECT_EQ(session.PauseOver(retry.generation).kind, SessionStep::SendStart);
}

TEST(DebugSession, StartedEmulatorIsWaitedForThenPlaced) {
  DebugSession session;
  const SessionStep launch = session.Begin(emulatorToLaunch());
  ASSERT_EQ(launch.kind, SessionStep::Launch);
  EXPECT_EQ(launch.text, "/opt/tvc/vextrel");
  ASSERT_EQ(session.Launched(true).kind, SessionStep::LookForWindow);
  // Not there yet twice, then it shows.
  for (int i = 0; i < 2; ++i) {
    const SessionStep pause = session.WindowLooked(false);
    ASSERT_EQ(pause.kind, SessionStep::Pause);
    EXPECT_EQ(pause.delayMs, DebugSession::kWindowPollMs);
    ASSERT_EQ(session.PauseOver(pause.generation).kind, SessionStep::LookForWindow);
  }
  ASSERT_EQ(session.WindowLooked(true).kind, SessionStep::PlaceWindow);
  const SessionStep settle = session.Placed();
  ASSERT_EQ(settle.kind, SessionStep::Pause);
  EXPECT_EQ(settle.delayMs, DebugSession::kPlacePauseMs);
  ASSERT_EQ(session.PauseOver(settle.generation).kind, SessionStep::OpenLink);
  ASSERT_EQ(session.LinkOpened(true, "").kind, SessionStep::SendStart);
  EXPECT_EQ(session.StartAnswered(session.Generation(), kAccepted).kind, SessionStep::Started);
}

// A launched emulator whose process does no work (sleeps, or is stopped)
// is given up after ten seconds without its window, and ended.
TEST(DebugSession, EmulatorWindowThatNeverShowsIsGivenUpAfterTenSeconds) {
  struct Case {
    EmulatorLife life;
    const char* says;
  };
  const Case cases[] = {
      {EmulatorLife::Idle, "a folyamata 10 másodperce nem dolgozik."},
      {EmulatorLife::Stopped, "a folyamata meg van állítva."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    DebugSession session;
    session.Begin(emulatorToLaunch());
    SessionStep step = session.Launched(true);
    EXPECT_TRUE(session.OwnsEmulator());
    int waitedMs = 0;
    while (step.kind == SessionStep::LookForWindow && waitedMs <= 60000) {
      step = session.WindowLooked(false, c.life);
      if (step.kind != SessionStep::Pause) break;
      waitedMs += step.delayMs;
      step = session.PauseOver(step.generation);
    }
    EXPECT_EQ(waitedMs, 10000);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_FALSE(step.closeLink);
    EXPECT_TRUE(step.endEmulator);
    EXPECT_EQ(step.text,
              std::string("A debug munkamenet nem indult: az elindított emulátor ablaka nem jelent "
                          "meg: ") +
                  c.says + " A munkapad leállította az általa indított emulátort.");
    EXPECT_FALSE(session.Starting());
    EXPECT_FALSE(session.OwnsEmulator());
  }
}

// A launched emulator that starts slowly but works (a loaded machine) is
// waited for: each look at which it has worked gives it ten seconds more,
// up to the start's cap; one that exits ends the start at once.
TEST(DebugSession, ASlowEmulatorIsWaitedForWhileItWorks) {
  // Works at every fifth look (each 1.25 s), its window shows after 40 s.
  const auto lookUntil = [](DebugSession& session, int showsAtMs, int workEvery) {
    SessionStep step = session.Launched(true);
    int waitedMs = 0, looks = 0;
    while (step.kind == SessionStep::LookForWindow) {
      const EmulatorLife life =
          ++looks % workEvery == 0 ? EmulatorLife::Working : EmulatorLife::Idle;
      step = session.WindowLooked(waitedMs >= showsAtMs, life);
      if (step.kind != SessionStep::Pause) break;
      waitedMs += step.delayMs;
      step = session.PauseOver(step.generation);
    }
    return std::make_pair(step, waitedMs);
  };
  {
    DebugSession session;
    session.Begin(emulatorToLaunch());
    const auto [step, waitedMs] = lookUntil(session, 40000, 5);
    EXPECT_EQ(waitedMs, 40000);
    ASSERT_EQ(step.kind, SessionStep::PlaceWindow);
    EXPECT_TRUE(session.OwnsEmulator());
  }
  {
    // Never shows: given up at the cap, and ended.
    DebugSession session;
    session.Begin(emulatorToLaunch());
    const auto [step, waitedMs] = lookUntil(session, 1000000, 5);
    EXPECT_EQ(waitedMs, DebugSession::kStartCapMs);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_TRUE(step.endEmulator);
    EXPECT_EQ(step.text,
              "A debug munkamenet nem indult: az elindított emulátor ablaka 60 másodperc alatt "
              "sem jelent meg, bár a folyamata dolgozott. A munkapad leállította az általa "
              "indított emulátort.");
  }
  {
    DebugSession session;
    session.Begin(emulatorToLaunch());
    ASSERT_EQ(session.Launched(true).kind, SessionStep::LookForWindow);
    const SessionStep step = session.WindowLooked(false, EmulatorLife::Gone);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_FALSE(step.endEmulator);
    EXPECT_EQ(step.text,
              "A debug munkamenet nem indult: az elindított emulátor kilépett, mielőtt megjelent "
              "volna az ablaka.");
  }
}

// The machine of an emulator the start launched boots: its not-ready replies
// count no attempts until the start's cap, where the start is given up and
// the emulator ended. A start that takes the session leaves it running.
TEST(DebugSession, ALaunchedEmulatorsMachineBootsUpToTheCap) {
  for (const bool getsReady : {true, false}) {
    SCOPED_TRACE(getsReady ? "ready after 30 not-ready replies" : "never ready");
    DebugSession session;
    session.Begin(emulatorToLaunch());
    session.Launched(true);
    ASSERT_EQ(session.WindowLooked(true).kind, SessionStep::PlaceWindow);
    ASSERT_EQ(session.PauseOver(session.Placed().generation).kind, SessionStep::OpenLink);
    SessionStep step = session.LinkOpened(true, "");
    int replies = 0;
    while (step.kind == SessionStep::SendStart) {
      const bool ready = getsReady && replies == 30;
      step = session.StartAnswered(session.Generation(), ready ? kAccepted : kNotReady, 100);
      ++replies;
      if (step.kind == SessionStep::Pause) step = session.PauseOver(step.generation);
    }
    if (getsReady) {
      EXPECT_EQ(step.kind, SessionStep::Started);
      EXPECT_FALSE(session.OwnsEmulator());
      EXPECT_FALSE(session.Stop().endEmulator);
      continue;
    }
    // Given up when no pause and attempt fit before the cap any more.
    const int spentMs = DebugSession::kPlacePauseMs + replies * (100 + DebugSession::kRetryMs) -
                        DebugSession::kRetryMs;
    EXPECT_LE(spentMs, DebugSession::kStartCapMs);
    EXPECT_GT(spentMs + DebugSession::kRetryMs, DebugSession::kStartCapMs);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_TRUE(step.closeLink);
    EXPECT_TRUE(step.endEmulator);
    EXPECT_EQ(step.text, "A debug munkamenet nem indult: " + DebugSession::StartRefusal(kNotReady) +
                             " A munkapad leállította az általa indított emulátort.");
  }
}

// Waiting for a reply while the emulator works (on an earlier start message,
// or slowly on a loaded machine) spends none of the start's 13 seconds: a
// start whose replies take 20 s each, nearly all of it working, goes on to
// its next attempt. A reply that never comes is given up at the cap, saying
// that the emulator worked; one from a stopped or idle emulator at 13 s,
// saying what it did.
TEST(DebugSession, RepliesAreWaitedForWhileTheEmulatorWorks) {
  const wm::SendResult timedOut{wm::SendStatus::TimedOut, 0};
  {
    DebugSession session;
    openLink(session);
    const SessionStep pause = session.StartAnswered(session.Generation(), kNotReady, 20000, false,
                                                    {19500, EmulatorLife::Working});
    ASSERT_EQ(pause.kind, SessionStep::Pause);
    const SessionStep again = session.PauseOver(pause.generation);
    ASSERT_EQ(again.kind, SessionStep::SendStart);
    EXPECT_EQ(again.attempt, 2);
    EXPECT_EQ(again.timeoutMs, DebugSession::kStartBudgetMs - 500 - DebugSession::kRetryMs);
    EXPECT_EQ(again.capMs, DebugSession::kStartCapMs - 20000 - DebugSession::kRetryMs);
    const SessionStep last = session.StartAnswered(session.Generation(), timedOut, again.capMs,
                                                   false, {again.capMs, EmulatorLife::Working});
    ASSERT_EQ(last.kind, SessionStep::Fail);
    EXPECT_FALSE(last.endEmulator);  // a running emulator is the user's
    EXPECT_EQ(last.text,
              "A debug munkamenet nem indult: az emulátor nem válaszolt az indító üzenetre 60 "
              "másodperc alatt, bár a folyamata dolgozott.");
  }
  struct Case {
    EmulatorLife life;
    const char* says;
  };
  for (const Case& c : {Case{EmulatorLife::Stopped, "a folyamata meg van állítva."},
                        Case{EmulatorLife::Idle, "a folyamata nem dolgozik."}}) {
    DebugSession session;
    openLink(session);
    const SessionStep last = session.StartAnswered(
        session.Generation(), timedOut, DebugSession::kStartBudgetMs, false, {0, c.life});
    ASSERT_EQ(last.kind, SessionStep::Fail);
    EXPECT_EQ(last.text,
              std::string("A debug munkamenet nem indult: az emulátor nem válaszolt az indító "
                          "üzenetre: ") +
                  c.says);
  }
}

// What fails before the link is opened leaves nothing to close, and the next
// start goes ahead.
TEST(DebugSession, FailuresBeforeTheLinkAndAStartAfterThem) {
  SessionRequest noMessages;
  noMessages.windowMessages = false;
  noMessages.windowError = "nincs futásidejű mappa";
  struct Case {
    SessionRequest request;
    bool launches;
    std::string line;
  };
  const Case cases[] = {
      {noMessages, false,
       "A debug munkamenet nem indult: az ablaküzenetek nem használhatók (nincs futásidejű "
       "mappa), így az emulátor nem érhető el; nem indul emulátor."},
      {emulatorToLaunch(false), false,
       "A debug munkamenet nem indult: az emulátor nem található: /opt/tvc/vextrel"},
      {emulatorToLaunch(true), true,
       "A debug munkamenet nem indult: az emulátor nem indítható: /opt/tvc/vextrel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DebugSession session;
    SessionStep step = session.Begin(c.request);
    if (c.launches) {
      ASSERT_EQ(step.kind, SessionStep::Launch);
      step = session.Launched(false);
    }
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_EQ(step.text, c.line);
    EXPECT_FALSE(step.closeLink);
    EXPECT_FALSE(session.Starting());
    startSession(session);
  }
}

TEST(DebugSession, LinkServerThatCannotOpenEndsTheStart) {
  DebugSession session;
  ASSERT_EQ(session.Begin(emulatorRunning()).kind, SessionStep::OpenLink);
  const SessionStep fail = session.LinkOpened(false, "Address already in use");
  ASSERT_EQ(fail.kind, SessionStep::Fail);
  EXPECT_TRUE(fail.closeLink);  // the panel shown for it goes again
  EXPECT_EQ(fail.text, "A DebugLink szerver nem indítható: Address already in use");
  EXPECT_FALSE(session.Starting());
  startSession(session);
}

// A stop pauses, then the link closes; a start after it goes ahead, twice.
TEST(DebugSession, StopPausesThenClosesTheLink) {
  DebugSession session;
  for (int round = 0; round < 2; ++round) {
    startSession(session);
    const SessionStep pause = session.Stop();
    ASSERT_EQ(pause.kind, SessionStep::Pause);
    EXPECT_EQ(pause.delayMs, DebugSession::kStopPauseMs);
    EXPECT_TRUE(session.Stopping());
    EXPECT_FALSE(session.Starting());
    EXPECT_EQ(session.PauseOver(pause.generation).kind, SessionStep::CloseLink);
    EXPECT_FALSE(session.Stopping());
    EXPECT_EQ(session.PauseOver(pause.generation).kind, SessionStep::Nothing);
  }
}

// A start during a stop's pause closes the link at once; the old pause, and
// an answer to a start message from before the stop, then change nothing.
TEST(DebugSession, StartDuringAStopCutsItsPauseShort) {
  DebugSession session;
  openLink(session);
  const int before = session.Generation();
  const SessionStep stopPause = session.Stop();
  EXPECT_EQ(session.StartAnswered(before, kAccepted).kind, SessionStep::Nothing);
  EXPECT_TRUE(session.CutStopShort());
  EXPECT_FALSE(session.CutStopShort());
  EXPECT_FALSE(session.Stopping());
  openLink(session);
  const SessionStep retry = session.StartAnswered(session.Generation(), kNotReady);
  ASSERT_EQ(retry.kind, SessionStep::Pause);
  EXPECT_EQ(session.PauseOver(stopPause.generation).kind, SessionStep::Nothing);
  EXPECT_TRUE(session.Starting());
  const SessionStep again = session.PauseOver(retry.generation);
  ASSERT_EQ(again.kind, SessionStep::SendStart);
  EXPECT_EQ(again.attempt, 2);
}

// A retry pause under way when the session is stopped sends nothing after it.
// A stop during a start that launched the emulator gives the start up and
// ends that emulator.
TEST(DebugSession, StopDuringTheStartDropsItsRetry) {
  for (const bool launched : {false, true}) {
    SCOPED_TRACE(launched ? "launched" : "found");
    DebugSession session;
    if (launched) {
      session.Begin(emulatorToLaunch());
      session.Launched(true);
      session.WindowLooked(true);
      session.PauseOver(session.Placed().generation);
      session.LinkOpened(true, "");
    } else {
      openLink(session);
    }
    const SessionStep retry = session.StartAnswered(session.Generation(), kNotReady);
    const SessionStep stopPause = session.Stop();
    EXPECT_EQ(stopPause.endEmulator, launched);
    EXPECT_FALSE(session.Starting());
    EXPECT_FALSE(session.OwnsEmulator());
    EXPECT_EQ(session.PauseOver(retry.generation).kind, SessionStep::Nothing);
    EXPECT_EQ(session.PauseOver(stopPause.generation).kind, SessionStep::CloseLink);
  }
}

}  // namespace
}  // namespace ide
