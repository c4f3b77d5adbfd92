#include "ide/DebugSession.h"

#include <algorithm>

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

SessionStep DebugSession::Failed(const std::string& line, bool closeLink) {
  phase_ = Phase::Idle;
  SessionStep step{SessionStep::Fail};
  step.text = line;
  step.closeLink = closeLink;
  return step;
}

SessionStep DebugSession::PauseOf(int ms) const {
  SessionStep step{SessionStep::Pause};
  step.generation = generation_;
  step.delayMs = ms;
  return step;
}

SessionStep DebugSession::Begin(const SessionRequest& request) {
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
  pollsLeft_ = kWindowPolls;
  return Go(Phase::LookingForWindow, {SessionStep::LookForWindow});
}

SessionStep DebugSession::WindowLooked(bool found) {
  if (phase_ != Phase::LookingForWindow) return {};
  // The new emulator window goes where it hides none of the debugger's
  // panels before the session starts in it.
  if (found) return Go(Phase::Placing, {SessionStep::PlaceWindow});
  if (pollsLeft_ == 0)
    return Failed(StartFailedLine("az elindított emulátor ablaka nem jelent meg."));
  --pollsLeft_;
  return PauseOf(kWindowPollMs);
}

SessionStep DebugSession::Placed() {
  if (phase_ != Phase::Placing) return {};
  return PauseOf(kPlacePauseMs);
}

SessionStep DebugSession::LinkOpened(bool ok, const std::string& error, uint16_t port) {
  if (phase_ != Phase::OpeningLink) return {};
  linkPort_ = port;
  if (!ok) return Failed("A DebugLink szerver nem indítható: " + error, true);
  attempt_ = 1;
  budgetLeftMs_ = kStartBudgetMs;
  SessionStep send{SessionStep::SendStart};
  send.attempt = attempt_;
  send.timeoutMs = budgetLeftMs_;
  return Go(Phase::Sending, send);
}

SessionStep DebugSession::StartAnswered(int generation, const base::winmsg::SendResult& reply,
                                        int elapsedMs, bool busy) {
  if (generation != generation_ || phase_ != Phase::Sending) return {};
  if (reply.ok() && reply.value == dl::DbgStartAccepted)
    return Go(Phase::Running, {SessionStep::Started});
  // Another program holds the link: no retry can change that soon.
  if (busy) return Failed(StartFailedLine(BusyRefusal()), true);
  // Nor can it when the bridge itself failed to start the session.
  if (reply.ok() && dl::parseDbgStartFailed(reply.value))
    return Failed(StartFailedLine(StartRefusal(reply, linkPort_)), true);
  lastReply_ = reply;
  budgetLeftMs_ -= std::max(elapsedMs, 0);
  // No time left for a pause and another attempt: given up now, saying why.
  if (budgetLeftMs_ < kRetryMs)
    return Failed(StartFailedLine(StartRefusal(reply, linkPort_)), true);
  budgetLeftMs_ -= kRetryMs;
  // Abandoned after the last attempt and its pause, saying why.
  return Go(attempt_ >= kStartAttempts ? Phase::GivingUp : Phase::Retrying, PauseOf(kRetryMs));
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
      return Go(Phase::Sending, send);
    }
    case Phase::GivingUp:
      return Failed(StartFailedLine(StartRefusal(lastReply_, linkPort_)), true);
    case Phase::Stopping:
      return Go(Phase::Idle, {SessionStep::CloseLink});
    default:
      return {};
  }
}

SessionStep DebugSession::Stop() {
  ++generation_;
  return Go(Phase::Stopping, PauseOf(kStopPauseMs));
}

bool DebugSession::CutStopShort() {
  if (phase_ != Phase::Stopping) return false;
  phase_ = Phase::Idle;
  return true;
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
  if (reply.ok() && reply.value == dl::DbgStartNotReady)
    return "az emulált gép nem jutott el a BASIC készenléti jeléig (még indul, vagy egy program "
           "fut benne); a gép újraindítása után próbálja újra.";
  if (reply.ok())
    return "az emulátorban nem fut a debug bridge (libzqdebug.so hiányzik a program mappájából).";
  if (reply.status == base::winmsg::SendStatus::NoWindow) return "az emulátor ablaka bezárult.";
  return "az emulátor nem válaszolt az indító üzenetre.";
}

}  // namespace ide
