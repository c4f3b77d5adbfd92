#include "base/ui/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace base::ui {

bool serveEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QElapsedTimer clock;
  clock.start();
  // Wakes the blocking wait below when no event comes; its own timeout is the
  // event that ends the wait then.
  QTimer tick;
  tick.start(kWaitTickMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (done()) return true;
    if (timeoutMs >= 0 && clock.elapsed() > timeoutMs) return false;
  }
}

}  // namespace base::ui
