// The start and the stop of a debug session as decisions, without widgets,
// timers or sockets. The window reports each event (the session asked for,
// the emulator launched, its window looked for, the link opened, the start
// message answered, a pause over, a stop) and does the step it gets back:
// it owns the emulator process, the window messages, the link server and
// the timers, and waits the pauses the steps name.
//
// Each start and each stop begins a new generation; an event of an older
// generation (an answer or a pause that was under way) leads to nothing.
#pragma once

#include <cstdint>
#include <string>

#include "base/WinMsg.h"
#include "ide/EmulatorProcess.h"

namespace ide {

struct SessionStep {
  enum Kind {
    Nothing,        // a stale event, or nothing more to do
    Pause,          // wait delayMs, then report PauseOver
    Fail,           // the start failed: text is the output pane's line
    Launch,         // start the emulator program (text), then report Launched
    LookForWindow,  // look for the emulator's window, then report WindowLooked
    PlaceWindow,    // place the new emulator window, then report Placed
    OpenLink,       // show the panel, start the link server, then report LinkOpened
    SendStart,      // send the start message (attempt), then report StartAnswered
    Started,        // the emulator took the session
    CloseLink,      // a stop's pause is over: close the link server
  };
  SessionStep(Kind k = Nothing) : kind(k) {}  // NOLINT: a kind is a step
  Kind kind;
  // The generation a pause belongs to: what PauseOver is told after it.
  int generation = 0;
  int delayMs = 0;
  int attempt = 0;
  // With SendStart: how long to wait for the reply while the emulator's
  // process is stopped, and how long at most.
  int timeoutMs = 0;
  int capMs = 0;
  // With Fail: the link server is closed and the debugger's panel hidden.
  bool closeLink = false;
  // With Fail, and with the pause of a stop during a start: the emulator
  // this start launched is ended.
  bool endEmulator = false;
  // With the pause of a stop: the emulator is told that the session ends (a
  // start message went to it, and it is not being ended).
  bool tellEmulator = false;
  std::string text;
};

// What a start under way waits for, as the output pane names it.
enum class StartWait {
  None,     // nothing that takes long
  Window,   // the window of the emulator it launched
  Reply,    // the reply to the start message: the emulator is busy
  Booting,  // the emulated machine to reach its prompt
  Dialog,   // a dialog open in the emulator to close
};

// What the window found when a session was asked for.
struct SessionRequest {
  // This window takes window messages; windowError says why not.
  bool windowMessages = true;
  std::string windowError;
  // An emulator window is there already.
  bool emulatorRunning = false;
  // The emulator program started otherwise, and whether it is there.
  std::string emulatorProgram;
  bool programExists = false;
};

class DebugSession {
 public:
  // The start message goes at most this many times, a retry pause apart.
  static constexpr int kStartAttempts = 13;
  static constexpr int kRetryMs = 1000;
  // The start is given up, saying why, when the emulator has not taken the
  // session within this: the waits for the replies and the pauses together.
  // An emulator that answers nothing (stopped) is given up after it too.
  // A wait for a reply while the emulator's process runs (it works on an
  // earlier message, or starts slowly on a loaded machine) does not count.
  static constexpr int kStartBudgetMs = 13000;
  // A started emulator gets kWindowPolls looks after the first, kWindowPollMs
  // apart (10 s), to show its window; each look at which its process runs
  // (is not stopped) gives it these again, up to kStartCapMs.
  static constexpr int kWindowPollMs = 250;
  static constexpr int kWindowPolls = 40;
  // However it works, the start is given up after this (the pauses and the
  // waits for replies together). The machine of an emulator the start
  // launched boots until then: its not-ready replies count no attempts. Nor
  // do the replies of an emulator that shows a dialog: it is waited for
  // until the dialog has closed, up to this.
  static constexpr int kStartCapMs = 60000;
  // The placed window settles before the session starts in it.
  static constexpr int kPlacePauseMs = 1000;
  // A stopped session's link stays open this long for the bridge's last words.
  static constexpr int kStopPauseMs = 2000;

  // True from the request until the emulator has taken (or refused) the session.
  bool Starting() const;
  // True from a stop until its pause is over.
  bool Stopping() const { return phase_ == Phase::Stopping; }
  int Generation() const { return generation_; }

  // From a Launch until the session has started or the start has ended: the
  // emulator this start launched, which a start given up ends.
  bool OwnsEmulator() const { return launched_ && Starting(); }

  // A session asked for, after its build.
  SessionStep Begin(const SessionRequest& request);
  SessionStep Launched(bool ok);
  // life: how the launched emulator's process has been since the last look.
  SessionStep WindowLooked(bool found, EmulatorLife life = EmulatorLife::Running);
  SessionStep Placed();
  // port: the one the link server listens on.
  SessionStep LinkOpened(bool ok, const std::string& error, uint16_t port = 0);
  // elapsedMs: how long the reply took; busy: the link server turned the
  // emulator's connection away meanwhile, since another program held it;
  // wait: how the emulator was meanwhile.
  SessionStep StartAnswered(int generation, const base::winmsg::SendResult& reply,
                            int elapsedMs = 0, bool busy = false, const EmulatorWait& wait = {});
  SessionStep PauseOver(int generation);
  // The session ends: the window tells the emulator, then pauses.
  SessionStep Stop();
  // A new start during a stop's pause: true when the link server must be
  // closed now, since the new session needs it.
  bool CutStopShort();

  // What the start waits for now; replyOverdue: the start message under way
  // has waited for its reply for a while.
  StartWait Waiting(bool replyOverdue) const;
  // The output pane's line for a start that has waited seconds for what.
  static std::string WaitLine(StartWait what, int seconds);
  // The output pane's line for a start ended by the user.
  static std::string StartCancelledLine();

  // The output pane's line for a start that failed for the reason why.
  static std::string StartFailedLine(const std::string& why);
  // Why the start message did not start a session; linkPort: the port the
  // link server listened on (0: not known).
  static std::string StartRefusal(const base::winmsg::SendResult& reply, uint16_t linkPort = 0);
  // Why, when another program held the link's connection.
  static std::string BusyRefusal();

 private:
  enum class Phase {
    Idle,
    Launching,
    LookingForWindow,
    Placing,
    OpeningLink,
    Sending,
    Retrying,
    GivingUp,
    Running,
    Stopping
  };
  SessionStep Go(Phase phase, SessionStep step);
  // The start ends with the output pane's line; the emulator it launched is
  // ended, unless its process has ended already.
  SessionStep Failed(const std::string& line, bool closeLink = false, bool emulatorGone = false);
  SessionStep PauseOf(int ms) const;
  // Why the start is given up after this reply; atCap: at kStartCapMs.
  std::string Refusal(const base::winmsg::SendResult& reply, const EmulatorWait& wait,
                      bool atCap) const;

  Phase phase_ = Phase::Idle;
  int generation_ = 0;
  std::string program_;
  int pollsLeft_ = 0;
  int attempt_ = 0;
  int budgetLeftMs_ = 0;
  // The attempts that count towards kStartAttempts.
  int refusals_ = 0;
  // The pauses and waits of this start so far, towards kStartCapMs.
  int spentMs_ = 0;
  bool launched_ = false;
  uint16_t linkPort_ = 0;
  base::winmsg::SendResult lastReply_;
  EmulatorWait lastWait_;
  // A start message of this start was answered without taking the session.
  bool refused_ = false;
};

}  // namespace ide
