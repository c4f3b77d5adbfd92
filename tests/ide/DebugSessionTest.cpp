// The debug session's start and stop as the window drives them, one event at
// a time, without a window, timers or an emulator.
#include <gtest/gtest.h>

#include <algorithm>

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

TEST(DebugSession, EmulatorWindowThatNeverShowsIsGivenUpAfterTenSeconds) {
  DebugSession session;
  session.Begin(emulatorToLaunch());
  SessionStep step = session.Launched(true);
  int waitedMs = 0;
  while (step.kind == SessionStep::LookForWindow && waitedMs <= 60000) {
    step = session.WindowLooked(false);
    if (step.kind != SessionStep::Pause) break;
    waitedMs += step.delayMs;
    step = session.PauseOver(step.generation);
  }
  EXPECT_EQ(waitedMs, 10000);
  ASSERT_EQ(step.kind, SessionStep::Fail);
  EXPECT_FALSE(step.closeLink);
  EXPECT_EQ(step.text,
            "A debug munkamenet nem indult: az elindított emulátor ablaka nem jelent meg.");
  EXPECT_FALSE(session.Starting());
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
TEST(DebugSession, StopDuringTheStartDropsItsRetry) {
  DebugSession session;
  openLink(session);
  const SessionStep retry = session.StartAnswered(session.Generation(), kNotReady);
  const SessionStep stopPause = session.Stop();
  EXPECT_FALSE(session.Starting());
  EXPECT_EQ(session.PauseOver(retry.generation).kind, SessionStep::Nothing);
  EXPECT_EQ(session.PauseOver(stopPause.generation).kind, SessionStep::CloseLink);
}

}  // namespace
}  // namespace ide
