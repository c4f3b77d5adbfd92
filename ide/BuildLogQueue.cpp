#include "ide/BuildLogQueue.h"

namespace ide {

void BuildLogQueue::addLine(std::string_view utf8, uint32_t color, bool bold, int size) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back({std::string(utf8), color, bold, size});
    wake = !std::exchange(woken_, true);
  }
  if (wake && wake_) wake_();
}

std::vector<BuildLogQueue::Line> BuildLogQueue::take() {
  std::lock_guard lock(mutex_);
  woken_ = false;
  return std::exchange(lines_, {});
}

}  // namespace ide
