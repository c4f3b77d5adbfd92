// The output pane's lines of a build that runs on the build thread: the run
// logs into the queue, and the window takes the lines on its own thread, a
// few thousand at a time so that the user's events come in between. The
// first line after a take wakes the window once, so a run that logs tens of
// thousands of lines costs the window a take now and then, not one a line.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "base/OutputLog.h"

namespace ide {

class BuildLogQueue : public base::OutputLog {
 public:
  using Line = base::RecordingOutputLog::Line;
  // wake is called on the logging thread when lines wait and no take is due.
  explicit BuildLogQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override;
  // The pane is cleared when the build starts: nothing of the run clears it.
  void clear() override {}

  // The first `most` lines logged since the last take, in order; *more tells
  // whether others wait (no wake comes for them: the taker takes them later).
  std::vector<Line> take(size_t most, bool* more);

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<Line> lines_;
  bool woken_ = false;
};

}  // namespace ide
