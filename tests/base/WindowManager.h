// Starts openbox on the test's X display and returns once it manages the
// screen, so that windows shown afterwards are placed, maximised and focused
// by it however long a busy machine takes to start it.
//
// Two things make "it has named itself on the root window" too early a sign:
// a manager stopped earlier on the same display leaves its name there, and a
// manager that has just named itself may still be starting, and a window
// mapped then can be lost for good (never mapped: the screen stays black).
// So the old name goes first, and the manager counts as ready once a probe
// window it was asked to map is on the screen; a probe it lost is replaced by
// a new one. Needs the test's QGuiApplication.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <cstdlib>

#include "base/ui/EventWait.h"

namespace tvc::test {

inline bool startWindowManager(QProcess& wm, int timeoutMs = 60000) {
  (void)!std::system("xprop -root -remove _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1");
  wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  wm.start("openbox", {"--sm-disable"});
  if (!wm.waitForStarted(timeoutMs)) return false;
  QElapsedTimer clock;
  clock.start();
  // A manager names itself on the root window once it has taken the screen.
  const char* named = "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
  while (std::system(named) != 0) {
    if (clock.elapsed() > timeoutMs || wm.state() != QProcess::Running) return false;
    QThread::msleep(50);
  }
  while (clock.elapsed() < timeoutMs && wm.state() == QProcess::Running) {
    QWindow probe;
    probe.resize(40, 40);
    probe.show();
    (void)base::ui::serveEventsUntil([&probe] { return probe.isExposed(); }, 5000);
    if (probe.isExposed()) return true;
  }
  return false;
}

}  // namespace tvc::test
