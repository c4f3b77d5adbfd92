// Holds the builds of a window on their build thread, after each took its
// copies, until released: a build is then under way for certain while a
// test types and clicks.
#pragma once

#include <condition_variable>
#include <mutex>

#include "QtTestSupport.h"
#include "ide/FrmMain.h"

namespace ide::test {

class BuildHold {
 public:
  explicit BuildHold(TFormMain& f) : form_(f) {
    form_.BuildThreadStarts = [this] {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return free_; });
    };
  }
  ~BuildHold() {
    release();
    test::pumpUntil([this] { return !form_.BuildRunning(); });
    form_.BuildThreadStarts = nullptr;
  }
  BuildHold(const BuildHold&) = delete;
  BuildHold& operator=(const BuildHold&) = delete;
  void release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    released_.notify_all();
  }

 private:
  TFormMain& form_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool free_ = false;
};

}  // namespace ide::test
