// Serving the event loop while waiting for a state, without spinning: the
// thread sleeps until an event arrives or a short tick passes, so a wait
// leaves the processor to the threads and programs it waits for.
#pragma once

#include <functional>

namespace base::ui {

// How often done() is asked while no event arrives: states that change
// without an event on this thread (another thread's flag, a child process, a
// file) are seen this late at most.
constexpr int kWaitTickMs = 10;

// Serves this thread's events until done() holds; false once timeoutMs has
// passed without it (a negative timeoutMs waits without limit). done() is
// asked first, then after each batch of events and at least every tick.
bool serveEventsUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace base::ui
