// A pane that raises a stop flag at the first line holding a text, as a
// window that ends while a build logs.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "base/OutputLog.h"

namespace tvc::test {

class StoppingLog : public base::RecordingOutputLog {
 public:
  StoppingLog(std::atomic<bool>& stop, std::string at) : stop_(stop), at_(std::move(at)) {}
  void addLine(std::string_view utf8, uint32_t color, bool bold, int size) override {
    RecordingOutputLog::addLine(utf8, color, bold, size);
    if (utf8.find(at_) != std::string_view::npos) stop_ = true;
  }

 private:
  std::atomic<bool>& stop_;
  std::string at_;
};

}  // namespace tvc::test
