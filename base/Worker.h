// A background job on its own thread: start, a stop request that does not
// wait, a running state, a Terminated() poll for the job's body, and a
// callback when the job has ended. The callback and synchronize() run on the
// GUI thread through a hook that the Qt side installs once; without a hook
// (tests, tools) they run on the calling thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace base {

class Worker {
 public:
  using Call = std::function<void()>;
  // Queues a call onto the GUI thread. Installed once by the program.
  using GuiRunner = std::function<void(Call)>;
  static void setGuiRunner(GuiRunner runner);

  Worker() = default;
  ~Worker();  // requests a stop and waits for the thread
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts body on a new thread. Returns false while a job is still running.
  bool start(std::function<void(Worker&)> body);
  void requestStop() { stop_ = true; }
  bool Terminated() const { return stop_; }
  bool running() const { return running_; }
  // Waits for the thread to end (never call it from the job itself).
  void wait();

  // Called on the GUI thread after the body has returned.
  void setOnTerminate(Call onTerminate);
  // Runs call on the GUI thread and waits for it (from the job's thread).
  void synchronize(const Call& call);

 private:
  static void runOnGui(Call call);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  Call onTerminate_;
};

}  // namespace base
