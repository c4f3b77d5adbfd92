// Starts openbox on the test's X display and returns once it manages the
// screen, so that windows shown afterwards are placed, maximised and focused
// by it however long a busy machine takes to start it.
#pragma once

#include <QProcess>
#include <QThread>
#include <cstdlib>

namespace tvc::test {

inline bool startWindowManager(QProcess& wm, int timeoutMs = 30000) {
  wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  wm.start("openbox", {"--sm-disable"});
  if (!wm.waitForStarted(timeoutMs)) return false;
  // A manager names itself on the root window once it has taken the screen.
  const char* managing = "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (std::system(managing) == 0) return true;
    QThread::msleep(50);
  }
  return false;
}

}  // namespace tvc::test
