// Counts the safe writes of one file, as the file system sees them: each
// safe write ends in a rename of its temporary file onto the file's name.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tvc::test {

class RenameCounter {
 public:
  // Watches the folder of path from now on.
  explicit RenameCounter(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    folder_ = slash == std::string::npos ? "." : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder_.c_str(), IN_MOVED_TO);
  }
  ~RenameCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  RenameCounter(const RenameCounter&) = delete;
  RenameCounter& operator=(const RenameCounter&) = delete;

  bool watching() const { return fd_ >= 0; }

  // Renames onto the file's name since the last call (the events are queued
  // by the time the rename returned).
  int take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  std::string folder_, name_;
  int fd_ = -1;
};

}  // namespace tvc::test
