#include "ide/DebugSession.h"

#include <algorithm>
#include <utility>

#include "base/DebugLinkWire.h"

namespace ide {

namespace dl = base::debuglink;

bool DebugSession::Starting() const {
  return phase_ != Phase::Idle && phase_ != Phase::Running && phase_ != Phase::Stopping;
}

SessionStep DebugSession::Go(Phase phase, SessionStep step) {
  phase_ = phase;
  return step;
}

SessionStep DebugSession::Failed(const std::string& line, bool closeLink, bool emulatorGone) {
  phase_ = Phase::Idle;
  SessionStep step{SessionStep::Fail};
  step.text = line;
  step.closeLink = closeLink;
  // No refused start leaves the emulator it launched behind.
  step.endEmulator = std::exchange(launched_, false) && !emulatorGone;
  if (step.endEmulator) step.text += " A munkapad leállította az általa indított emulátort.";
  return step;
}

SessionStep DebugSession::PauseOf(int ms) const {
  SessionStep step{SessionStep::Pause};
  step.generation = generation_;
  step.delayMs = ms;
  return step;
}

SessionStep DebugSession::Begin(const SessionRequest& request) {
  launched_ = false;
  spentMs_ = 0;
  // Without window messages no emulator could be reached: none is started.
  if (!request.windowMessages)
    return Failed(StartFailedLine("az ablaküzenetek nem használhatók (" + request.windowError +
                                  "), így az emulátor nem érhető el; nem indul emulátor."));
  ++generation_;
  program_ = request.emulatorProgram;
  if (request.emulatorRunning) return Go(Phase::OpeningLink, {SessionStep::OpenLink});
  if (!request.programExists)
    return Failed(StartFailedLine("az emulátor nem található: " + request.emulatorProgram));
  SessionStep launch{SessionStep::Launch};
  launch.text = request.emulatorProgram;
  return Go(Phase::Launching, launch);
}

SessionStep DebugSession::Launched(bool ok) {
  if (phase_ != Phase::Launching) return {};
  if (!ok) return Failed(StartFailedLine("az emulátor nem indítható: " + program_));
  launched_ = true;
  pollsLeft_ = kWindowPolls;
  return Go(Phase::LookingForWindow, {SessionStep::LookForWindow});
}

SessionStep DebugSession::WindowLooked(bool found, EmulatorLife life) {
  if (phase_ != Phase::LookingForWindow) return {};
  // The new emulator window goes where it hides none of the debugger's
  // panels before the session starts in it.
  if (found) return Go(Phase::Placing, {SessionStep::PlaceWindow});
  if (life == EmulatorLife::Gone)
    return Failed(StartFailedLine("az elindított emulátor kilépett, mielőtt megjelent volna az "
                                  "ablaka."),
                  false, true);
  if (spentMs_ >= kStartCapMs)
    return Failed(StartFailedLine("az elindított emulátor ablaka " +
                                  std::to_string(kStartCapMs / 1000) +
                                  " másodperc alatt sem jelent meg, bár a folyamata futott."));
  // A slow start goes on as long as the emulator's process runs.
  if (life == EmulatorLife::Running) pollsLeft_ = kWindowPolls;
  if (pollsLeft_ == 0)
    return Failed(StartFailedLine(
        "az elindított emulátor ablaka nem jelent meg: a folyamata meg van állítva."));
  --pollsLeft_;
  spentMs_ += kWindowPollMs;
  return PauseOf(kWindowPollMs);
}

SessionStep DebugSession::Placed() {
  if (phase_ != Phase::Placing) return {};
  spentMs_ += kPlacePauseMs;
  return PauseOf(kPlacePauseMs);
}

SessionStep DebugSession::LinkOpened(bool ok, const std::string& error, uint16_t port) {
  if (phase_ != Phase::OpeningLink) return {};
  linkPort_ = port;
  if (!ok) return Failed("A DebugLink szerver nem indítható: " + error, true);
  attempt_ = 1;
  refusals_ = 0;
  refused_ = false;
  budgetLeftMs_ = kStartBudgetMs;
  SessionStep send{SessionStep::SendStart};
  send.attempt = attempt_;
  send.timeoutMs = budgetLeftMs_;
  send.capMs = std::max(kStartCapMs - spentMs_, 0);
  return Go(Phase::Sending, send);
}

SessionStep DebugSession::StartAnswered(int generation, const base::winmsg::SendResult& reply,
                                        int elapsedMs, bool busy, const EmulatorWait& wait) {
  if (generation != generation_ || phase_ != Phase::Sending) return {};
  if (reply.ok() && reply.value == dl::DbgStartAccepted) {
    // The emulator is the user's from now on.
    launched_ = false;
    return Go(Phase::Running, {SessionStep::Started});
  }
  // Answers missing at the bridge (a workbench too busy to give them within
  // the bridge's time) are asked for again with the next start message: the
  // bridge did get the link, whatever was turned away before.
  const auto failed = reply.ok() ? dl::parseDbgStartFailed(reply.value) : std::nullopt;
  const bool answersMissing = failed && failed->why == dl::StartFailure::Answers;
  // Another program holds the link: no retry can change that soon.
  if (busy && !answersMissing) return Failed(StartFailedLine(BusyRefusal()), true);
  // Nor can it when the bridge could not reach the link or found it held.
  if (failed && !answersMissing)
    return Failed(StartFailedLine(StartRefusal(reply, linkPort_)), true);
  // Nor when the emulator's window is gone: its program has ended.
  if (reply.status == base::winmsg::SendStatus::NoWindow)
    return Failed(StartFailedLine(StartRefusal(reply, linkPort_)), true, true);
  lastReply_ = reply;
  lastWait_ = wait;
  refused_ = true;
  elapsedMs = std::max(elapsedMs, 0);
  spentMs_ += elapsedMs;
  // The machine of an emulator this start launched boots, or the emulator
  // shows a dialog: it is waited for up to the cap, its replies counting no
  // attempts.
  const bool booting = (launched_ && reply.ok() && reply.value == dl::DbgStartNotReady) ||
                       (reply.ok() && reply.value == dl::DbgStartInDialog);
  if (!booting) {
    budgetLeftMs_ -= std::max(elapsedMs - std::max(wait.runningMs, 0), 0);
    ++refusals_;
  }
  // No time left for a pause and another attempt: given up now, saying why.
  const bool atCap = spentMs_ + kRetryMs > kStartCapMs;
  if ((!booting && budgetLeftMs_ < kRetryMs) || atCap)
    return Failed(StartFailedLine(Refusal(reply, wait, atCap)), true);
  if (!booting) budgetLeftMs_ -= kRetryMs;
  spentMs_ += kRetryMs;
  // Abandoned after the last attempt and its pause, saying why.
  return Go(refusals_ >= kStartAttempts ? Phase::GivingUp : Phase::Retrying, PauseOf(kRetryMs));
}

SessionStep DebugSession::PauseOver(int generation) {
  if (generation != generation_) return {};
  switch (phase_) {
    case Phase::LookingForWindow:
      return {SessionStep::LookForWindow};
    case Phase::Placing:
      return Go(Phase::OpeningLink, {SessionStep::OpenLink});
    case Phase::Retrying: {
      SessionStep send{SessionStep::SendStart};
      send.attempt = ++attempt_;
      send.timeoutMs = budgetLeftMs_;
      send.capMs = std::max(kStartCapMs - spentMs_, 0);
      return Go(Phase::Sending, send);
    }
    case Phase::GivingUp:
      return Failed(StartFailedLine(Refusal(lastReply_, lastWait_, false)), true);
    case Phase::Stopping:
      return Go(Phase::Idle, {SessionStep::CloseLink});
    default:
      return {};
  }
}

SessionStep DebugSession::Stop() {
  // A stop during the start gives it up.
  const bool endEmulator = OwnsEmulator();
  const bool messaged = phase_ == Phase::Sending || phase_ == Phase::Retrying ||
                        phase_ == Phase::GivingUp || phase_ == Phase::Running;
  launched_ = false;
  ++generation_;
  SessionStep pause = PauseOf(kStopPauseMs);
  pause.endEmulator = endEmulator;
  pause.tellEmulator = messaged && !endEmulator;
  return Go(Phase::Stopping, pause);
}

bool DebugSession::CutStopShort() {
  if (phase_ != Phase::Stopping) return false;
  phase_ = Phase::Idle;
  return true;
}

std::string DebugSession::Refusal(const base::winmsg::SendResult& reply, const EmulatorWait& wait,
                                  bool atCap) const {
  if (reply.status != base::winmsg::SendStatus::TimedOut) return StartRefusal(reply, linkPort_);
  // What the emulator did while it did not answer.
  const std::string why = "az emulátor nem válaszolt az indító üzenetre";
  if (atCap && wait.runningMs > 0)
    return why + " " + std::to_string(kStartCapMs / 1000) +
           " másodperc alatt, bár a folyamata futott.";
  if (wait.life == EmulatorLife::Stopped) return why + ": a folyamata meg van állítva.";
  return StartRefusal(reply, linkPort_);
}

StartWait DebugSession::Waiting(bool replyOverdue) const {
  switch (phase_) {
    case Phase::Launching:
    case Phase::LookingForWindow:
    case Phase::Placing:
      return StartWait::Window;
    case Phase::Sending:
      if (replyOverdue) return StartWait::Reply;
      [[fallthrough]];
    case Phase::Retrying:
    case Phase::GivingUp:
      // What the last reply said is what the next one is waited for.
      if (!refused_) return StartWait::Reply;
      if (lastReply_.status == base::winmsg::SendStatus::TimedOut) return StartWait::Reply;
      if (lastReply_.ok() && lastReply_.value == dl::DbgStartNotReady) return StartWait::Booting;
      if (lastReply_.ok() && lastReply_.value == dl::DbgStartInDialog) return StartWait::Dialog;
      return StartWait::None;
    default:
      return StartWait::None;
  }
}

std::string DebugSession::WaitLine(StartWait what, int seconds) {
  const char* text = "...";
  switch (what) {
    case StartWait::Window:
      text = "az elindított emulátor ablaka még nem jelent meg.";
      break;
    case StartWait::Reply:
      text = "az emulátor még nem válaszolt az indító üzenetre (elfoglalt).";
      break;
    case StartWait::Booting:
      text = "az emulált gép még indul, nem érte el a BASIC készenléti jelét.";
      break;
    case StartWait::Dialog:
      text = "az emulátorban egy párbeszédablak van nyitva; bezárása után folytatódik.";
      break;
    case StartWait::None:
      break;
  }
  return "A debug munkamenet indítása " + std::to_string(seconds) + " másodperce vár: " + text +
         " (Shift+F5: megszakítás)";
}

std::string DebugSession::StartCancelledLine() {
  return "A debug munkamenet indítása megszakítva.";
}

std::string DebugSession::StartFailedLine(const std::string& why) {
  return "A debug munkamenet nem indult: " + why;
}

std::string DebugSession::BusyRefusal() {
  return "a debugger foglalt: egy másik program tartja a kapcsolatát.";
}

std::string DebugSession::StartRefusal(const base::winmsg::SendResult& reply, uint16_t linkPort) {
  if (const auto failed = reply.ok() ? dl::parseDbgStartFailed(reply.value) : std::nullopt) {
    const std::string port = std::to_string(failed->port);
    switch (failed->why) {
      case dl::StartFailure::Busy:
        return BusyRefusal();
      case dl::StartFailure::Unreachable:
        return "a debug bridge nem indította el a munkamenetet: nem érte el a debuggert "
               "(127.0.0.1, " +
               port + ". port)" +
               (linkPort != 0 && linkPort != failed->port
                    ? "; a munkapad portja " + std::to_string(linkPort) +
                          ", pedig mindkét program a " + dl::DebugLinkPortVariable +
                          " változóból veszi a portot."
                    : ".");
      case dl::StartFailure::Answers:
        return "a debug bridge nem indította el a munkamenetet: a debugger válaszai hiányoztak "
               "vagy hibásak voltak (127.0.0.1, " +
               port + ". port).";
    }
  }
  if (reply.ok() && reply.value == dl::DbgStartInDialog)
    return "az emulátorban egy párbeszédablak maradt nyitva (amíg nyitva van, a gép áll); "
           "bezárása után próbálja újra.";
  if (reply.ok() && reply.value == dl::DbgStartNotReady)
    return "az emulált gép nem jutott el a BASIC készenléti jeléig (még indul, vagy egy program "
           "fut benne); a gép újraindítása után próbálja újra.";
  if (reply.ok())
    return "az emulátorban nem fut a debug bridge (libzqdebug.so hiányzik a program mappájából).";
  if (reply.status == base::winmsg::SendStatus::NoWindow) return "az emulátor ablaka bezárult.";
  return "az emulátor nem válaszolt az indító üzenetre.";
}

}  // namespace ide
