// A named pipe for tests of code that must never wait on one: should the code
// block in open() (a pipe without a peer waits for ever), the watch opens the
// pipe's other end after a generous wait, so the test goes on and fails
// instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tvc::test {

class PipeWatch {
 public:
  explicit PipeWatch(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0644) == 0;
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
      // Both ends at once: a writer or a reader blocked in open() goes on.
      const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      unblocked_ = true;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (fd >= 0) ::close(fd);
    });
  }
  ~PipeWatch() { stop(); }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // Ends the watch; true when the code under test had to be released.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return unblocked_;
  }

 private:
  std::string path_;
  bool made_ = false, done_ = false, unblocked_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace tvc::test
