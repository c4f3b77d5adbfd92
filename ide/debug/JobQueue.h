// One background thread that runs jobs in the order they were queued: the
// debugger's blocking sends (window messages that wait for the emulator,
// command lines on the link) run here, so the window never waits on them.
// The destructor runs what is queued and joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ide::debug {

class JobQueue {
 public:
  using Job = std::function<void()>;

  JobQueue() : thread_([this] { run(); }) {}
  ~JobQueue() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      ++pending_;
    }
    wake_.notify_all();
  }
  // Waits until every job queued so far has run, or timeoutMs passed; true
  // when the queue is idle.
  bool waitIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return pending_ == 0; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // ending, nothing left
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      if (--pending_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  int pending_ = 0;
  bool ending_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace ide::debug
