/*
 * Runs one body at a time on its own thread and hands calls to a process-wide runner, or makes
 * them in place when none is set. When the body returns, running_ falls before the termination
 * callback goes out, so that callback already sees the job as ended.
 */
#include "base/Worker.h"

#include <condition_variable>
#include <memory>

namespace base {
namespace {
std::mutex gRunnerMutex;
Worker::GuiRunner gRunner;

Worker::GuiRunner currentRunner() {
  std::lock_guard lock(gRunnerMutex);
  // The copy lets callers invoke the runner without holding the lock.
  return gRunner;
}
}  // namespace

void Worker::setGuiRunner(GuiRunner runner) {
  std::lock_guard lock(gRunnerMutex);
  gRunner = std::move(runner);
}

void Worker::runOnGui(Call call) {
  const GuiRunner runner = currentRunner();
  if (runner)
    runner(std::move(call));
  else
    call();
}

Worker::~Worker() {
  requestStop();
  wait();
}

bool Worker::start(std::function<void(Worker&)> body) {
  if (running_) return false;
  // A finished job's thread stays joinable, and assigning over a joinable std::thread would
  // terminate the program.
  wait();
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, body = std::move(body)] {
    body(*this);
    Call done;
    {
      std::lock_guard lock(mutex_);
      done = onTerminate_;
    }
    running_ = false;
    if (done) runOnGui(done);
  });
  return true;
}

void Worker::wait() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Worker::setOnTerminate(Call onTerminate) {
  std::lock_guard lock(mutex_);
  onTerminate_ = std::move(onTerminate);
}

void Worker::synchronize(const Call& call) {
  const GuiRunner runner = currentRunner();
  if (!runner) {
    call();
    return;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared, because the waiter may return while the runner's thread is still unlocking the mutex.
  auto state = std::make_shared<Done>();
  runner([state, &call] {
    call();
    std::lock_guard lock(state->m);
    state->done = true;
    state->cv.notify_one();
  });
  std::unique_lock lock(state->m);
  state->cv.wait(lock, [&] { return state->done; });
}

}  // namespace base
