// The output pane's lines of a build that runs on the build thread: the run
// logs into the queue, and the window takes the lines on its own thread. The
// first line after a take wakes the window once, so a run that logs tens of
// thousands of lines costs the window a take now and then, not one a line.
#pragma once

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

  // The lines logged since the last take, in order.
  std::vector<Line> take();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<Line> lines_;
  bool woken_ = false;
};

}  // namespace ide
