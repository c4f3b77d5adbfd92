/*
 * Passes log lines between threads under one mutex, with woken_ recording that a take is already
 * due.
 */
#include "ide/BuildLogQueue.h"

#include <algorithm>
#include <iterator>

namespace ide {

void BuildLogQueue::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back({std::string(utf8), color, bold, size});
    // Three lines logged before a take cause one wake.
    wake = !std::exchange(woken_, true);
  }
  // Called with the lock released, so a wake_ that calls take directly does not deadlock.
  if (wake && wake_) wake_();
}

std::vector<BuildLogQueue::Line> BuildLogQueue::take(size_t most, bool* more) {
  std::lock_guard lock(mutex_);
  const size_t count = std::min(most, lines_.size());
  std::vector<Line> taken(std::make_move_iterator(lines_.begin()),
                          std::make_move_iterator(lines_.begin() + static_cast<long>(count)));
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(count));
  *more = !lines_.empty();
  woken_ = *more;
  return taken;
}

}  // namespace ide
