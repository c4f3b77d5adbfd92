/*
 * Carries signals through one process-wide pipe from onSignal to readPipe(), which the event loop
 * calls and which passes each number to quit_. Handlers go in only after the pipe and its notifier
 * exist.
 */
#include "base/ui/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace base::ui {

namespace {

int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
  // write() may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a quit request: losing this one is harmless.
  [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
  // A later instance reuses the open pipe. Non-blocking ends keep the handler from stalling on a
  // full pipe and let readPipe() stop at an empty one.
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
  for (int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  for (int sig : kSignals) {
    struct sigaction now {};
    // Signals left ignored, or handled by others since, keep their disposition.
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onSignal) ::signal(sig, SIG_DFL);
  }
}

void QuitSignals::readPipe() {
  unsigned char byte = 0;
  while (::read(pipeFds[0], &byte, 1) == 1)
    if (quit_) quit_(byte);
}

}  // namespace base::ui
