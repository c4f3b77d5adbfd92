// The debug session's start and stop as the window drives them, one event at
// a time, without a window, timers or an emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A start that launched the emulator, its window found and placed: the link
// is to be opened.
void launchToTheLink(DebugSession& session) {
  ASSERT_EQ(session.Begin(emulatorToLaunch()).kind, SessionStep::Launch);
  ASSERT_EQ(session.Launched(true).kind, SessionStep::LookForWindow);
  ASSERT_EQ(session.WindowLooked(true).kind, SessionStep::PlaceWindow);
  ASSERT_EQ(session.PauseOver(session.Placed().generation).kind, SessionStep::OpenLink);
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

// An emulator whose window has gone (its program ended) is given up at its
// first reply, saying so: no retry can reach it. One the start launched has
// ended by itself: it is not ended again.
TEST(DebugSession, AnEmulatorGoneIsGivenUpAtOnce) {
  const wm::SendResult gone{wm::SendStatus::NoWindow, 0};
  for (const bool launched : {false, true}) {
    SCOPED_TRACE(launched ? "launched" : "the user's");
    DebugSession session;
    if (launched)
      launchToTheLink(session);
    else
      ASSERT_EQ(session.Begin(emulatorRunning()).kind, SessionStep::OpenLink);
    ASSERT_EQ(session.LinkOpened(true, "").kind, SessionStep::SendStart);
    const SessionStep step = session.StartAnswered(session.Generation(), gone, 10);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_TRUE(step.closeLink);
    EXPECT_FALSE(step.endEmulator);
    EXPECT_EQ(step.text, "A debug munkamenet nem indult: az emulátor ablaka bezárult.");
    EXPECT_FALSE(session.Starting());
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

// A launched emulator whose window never shows: one whose process is
// stopped is given up after ten seconds; one whose process runs (it may
// sleep on the X server or the disk of a loaded machine) is waited for up
// to the start's cap. Either is ended, and the pane says which it was.
TEST(DebugSession, EmulatorWindowThatNeverShowsIsGivenUpSayingWhy) {
  struct Case {
    EmulatorLife life;
    int givenUpAtMs;
    const char* says;
  };
  const Case cases[] = {
      {EmulatorLife::Stopped, 10000,
       "az elindított emulátor ablaka nem jelent meg: a folyamata meg van állítva."},
      {EmulatorLife::Running, DebugSession::kStartCapMs,
       "az elindított emulátor ablaka 60 másodperc alatt sem jelent meg, bár a folyamata futott."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    DebugSession session;
    session.Begin(emulatorToLaunch());
    SessionStep step = session.Launched(true);
    EXPECT_TRUE(session.OwnsEmulator());
    int waitedMs = 0;
    while (step.kind == SessionStep::LookForWindow && waitedMs <= 100000) {
      EXPECT_EQ(session.Waiting(false), StartWait::Window);
      step = session.WindowLooked(false, c.life);
      if (step.kind != SessionStep::Pause) break;
      waitedMs += step.delayMs;
      step = session.PauseOver(step.generation);
    }
    EXPECT_EQ(waitedMs, c.givenUpAtMs);
    ASSERT_EQ(step.kind, SessionStep::Fail);
    EXPECT_FALSE(step.closeLink);
    EXPECT_TRUE(step.endEmulator);
    EXPECT_EQ(step.text, std::string("A debug munkamenet nem indult: ") + c.says +
                             " A munkapad leállította az általa indított emulátort.");
    EXPECT_FALSE(session.Starting());
    EXPECT_FALSE(session.OwnsEmulator());
    EXPECT_EQ(session.Waiting(false), StartWait::None);
  }
}

// A launched emulator that starts slowly (a loaded machine) is waited for:
// each look at which its process runs gives it ten seconds more, also when
// it is stopped now and then in between (a debugger), up to the start's cap;
// one that exits ends the start at once.
TEST(DebugSession, ASlowEmulatorIsWaitedForWhileItRuns) {
  // Runs at every fifth look (each 1.25 s), its window shows after 40 s.
  const auto lookUntil = [](DebugSession& session, int showsAtMs, int workEvery) {
    SessionStep step = session.Launched(true);
    int waitedMs = 0, looks = 0;
    while (step.kind == SessionStep::LookForWindow) {
      const EmulatorLife life =
          ++looks % workEvery == 0 ? EmulatorLife::Running : EmulatorLife::Stopped;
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
              "sem jelent meg, bár a folyamata futott. A munkapad leállította az általa "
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
    launchToTheLink(session);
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

// Waiting for a reply while the emulator's process runs (it works on an
// earlier start message, or slowly on a loaded machine) spends none of the
// start's 13 seconds: a start whose replies take 20 s each, nearly all of it
// running, goes on to its next attempt. A reply that never comes is given up
// at the cap, saying that the emulator ran; one from a stopped emulator at
// 13 s, saying so.
TEST(DebugSession, RepliesAreWaitedForWhileTheEmulatorRuns) {
  const wm::SendResult timedOut{wm::SendStatus::TimedOut, 0};
  {
    DebugSession session;
    openLink(session);
    const SessionStep pause = session.StartAnswered(session.Generation(), kNotReady, 20000, false,
                                                    {19500, EmulatorLife::Running});
    ASSERT_EQ(pause.kind, SessionStep::Pause);
    const SessionStep again = session.PauseOver(pause.generation);
    ASSERT_EQ(again.kind, SessionStep::SendStart);
    EXPECT_EQ(again.attempt, 2);
    EXPECT_EQ(again.timeoutMs, DebugSession::kStartBudgetMs - 500 - DebugSession::kRetryMs);
    EXPECT_EQ(again.capMs, DebugSession::kStartCapMs - 20000 - DebugSession::kRetryMs);
    const SessionStep last = session.StartAnswered(session.Generation(), timedOut, again.capMs,
                                                   false, {again.capMs, EmulatorLife::Running});
    ASSERT_EQ(last.kind, SessionStep::Fail);
    EXPECT_FALSE(last.endEmulator);  // a running emulator is the user's
    EXPECT_EQ(last.text,
              "A debug munkamenet nem indult: az emulátor nem válaszolt az indító üzenetre 60 "
              "másodperc alatt, bár a folyamata futott.");
  }
  {
    DebugSession session;
    openLink(session);
    const SessionStep last =
        session.StartAnswered(session.Generation(), timedOut, DebugSession::kStartBudgetMs, false,
                              {0, EmulatorLife::Stopped});
    ASSERT_EQ(last.kind, SessionStep::Fail);
    EXPECT_EQ(last.text,
              "A debug munkamenet nem indult: az emulátor nem válaszolt az indító üzenetre: a "
              "folyamata meg van állítva.");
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
      launchToTheLink(session);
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

// A stop at any stage of a start gives it up: whatever the start waited
// for afterwards (a pause, a window look, a reply) leads to nothing, the
// emulator the start launched is ended, and only an emulator that got a
// start message and runs on is told. The next start begins anew.
TEST(DebugSession, AStopAtAnyStageOfTheStartMakesNoSession) {
  struct Case {
    const char* stage;
    bool launched;
    // Takes the start to its stage; returns the event that would have come
    // next, to be reported after the stop.
    std::function<SessionStep(DebugSession&)> event;
    bool messaged;
  };
  const auto launch = [](DebugSession& s) {
    s.Begin(emulatorToLaunch());
    s.Launched(true);
  };
  const auto placed = [&](DebugSession& s) {
    launch(s);
    s.WindowLooked(true);
    return s.Placed();
  };
  const Case cases[] = {
      {"launching", true,
       [](DebugSession& s) {
         s.Begin(emulatorToLaunch());
         return s.Launched(true);
       },
       false},
      {"looking for its window", true,
       [&](DebugSession& s) {
         launch(s);
         const SessionStep pause = s.WindowLooked(false);
         return pause;
       },
       false},
      {"placing its window", true, [&](DebugSession& s) { return placed(s); }, false},
      {"sending the start message", true,
       [&](DebugSession& s) {
         s.PauseOver(placed(s).generation);
         s.LinkOpened(true, "");
         SessionStep answered{SessionStep::Nothing};
         answered.generation = s.Generation();
         return answered;
       },
       false},
      {"a dialog open in the user's emulator", false,
       [](DebugSession& s) {
         openLink(s);
         return s.StartAnswered(s.Generation(), {wm::SendStatus::Ok, dl::DbgStartInDialog});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    DebugSession session;
    const SessionStep next = c.event(session);
    ASSERT_TRUE(session.Starting());
    const int before = next.kind == SessionStep::Pause ? next.generation : session.Generation();
    const SessionStep stop = session.Stop();
    EXPECT_EQ(stop.endEmulator, c.launched);
    EXPECT_EQ(stop.tellEmulator, c.messaged);
    EXPECT_FALSE(session.Starting());
    EXPECT_FALSE(session.OwnsEmulator());
    EXPECT_EQ(session.PauseOver(before).kind, SessionStep::Nothing);
    EXPECT_EQ(session.WindowLooked(true).kind, SessionStep::Nothing);
    EXPECT_EQ(session.Placed().kind, SessionStep::Nothing);
    EXPECT_EQ(session.StartAnswered(before, kAccepted).kind, SessionStep::Nothing);
    EXPECT_EQ(session.PauseOver(stop.generation).kind, SessionStep::CloseLink);
    startSession(session);
  }
}

// An emulator that shows a dialog answers each start message so at once:
// the start waits for the dialog to close, counting no attempts, up to its
// cap, for an emulator it launched and one the user runs alike; then the
// pane says that the dialog stayed open. Closed before, the session starts.
TEST(DebugSession, ADialogInTheEmulatorIsWaitedForUpToTheCap) {
  const wm::SendResult inDialog{wm::SendStatus::Ok, dl::DbgStartInDialog};
  for (const bool closes : {true, false}) {
    for (const bool launched : {false, true}) {
      SCOPED_TRACE(std::string(closes ? "closes" : "stays open") +
                   (launched ? ", launched" : ", the user's"));
      DebugSession session;
      if (launched) {
        launchToTheLink(session);
      } else {
        session.Begin(emulatorRunning());
      }
      SessionStep step = session.LinkOpened(true, "");
      int replies = 0;
      while (step.kind == SessionStep::SendStart) {
        const bool closed = closes && replies == 40;
        step = session.StartAnswered(session.Generation(), closed ? kAccepted : inDialog, 20);
        ++replies;
        if (step.kind != SessionStep::Pause) break;
        EXPECT_EQ(session.Waiting(false), StartWait::Dialog);
        step = session.PauseOver(step.generation);
        EXPECT_EQ(session.Waiting(false), StartWait::Dialog);
        EXPECT_EQ(session.Waiting(true), StartWait::Reply);  // a reply overdue: busy
      }
      if (closes) {
        EXPECT_EQ(step.kind, SessionStep::Started);
        continue;
      }
      EXPECT_GT(replies, DebugSession::kStartAttempts);
      ASSERT_EQ(step.kind, SessionStep::Fail);
      EXPECT_EQ(step.endEmulator, launched);
      EXPECT_EQ(step.text.rfind("A debug munkamenet nem indult: az emulátorban egy "
                                "párbeszédablak maradt nyitva",
                                0),
                0u)
          << step.text;
    }
  }
}

// What a start waits for, stage by stage, and the pane's line for it.
TEST(DebugSession, WhatAStartWaitsForIsNamed) {
  DebugSession session;
  EXPECT_EQ(session.Waiting(false), StartWait::None);
  session.Begin(emulatorToLaunch());
  EXPECT_EQ(session.Waiting(false), StartWait::Window);
  session.Launched(true);
  EXPECT_EQ(session.Waiting(false), StartWait::Window);
  session.WindowLooked(true);
  session.PauseOver(session.Placed().generation);
  EXPECT_EQ(session.Waiting(false), StartWait::None);  // the link opens
  session.LinkOpened(true, "");
  EXPECT_EQ(session.Waiting(false), StartWait::Reply);
  const SessionStep pause = session.StartAnswered(session.Generation(), kNotReady, 30);
  EXPECT_EQ(session.Waiting(false), StartWait::Booting);
  session.PauseOver(pause.generation);
  EXPECT_EQ(session.Waiting(false), StartWait::Booting);
  EXPECT_EQ(session.Waiting(true), StartWait::Reply);
  const SessionStep again =
      session.StartAnswered(session.Generation(), {wm::SendStatus::TimedOut, 0}, 13000, false,
                            {13000, EmulatorLife::Running});
  ASSERT_EQ(again.kind, SessionStep::Pause);
  EXPECT_EQ(session.Waiting(false), StartWait::Reply);

  const std::pair<StartWait, const char*> lines[] = {
      {StartWait::Window, "az elindított emulátor ablaka még nem jelent meg."},
      {StartWait::Reply, "az emulátor még nem válaszolt az indító üzenetre (elfoglalt)."},
      {StartWait::Booting, "az emulált gép még indul, nem érte el a BASIC készenléti jelét."},
      {StartWait::Dialog,
       "az emulátorban egy párbeszédablak van nyitva; bezárása után folytatódik."},
  };
  for (const auto& [what, says] : lines)
    EXPECT_EQ(DebugSession::WaitLine(what, 12),
              std::string("A debug munkamenet indítása 12 másodperce vár: ") + says +
                  " (Shift+F5: megszakítás)");
}

}  // namespace
}  // namespace ide
