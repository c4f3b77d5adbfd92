// Inside the pipeline: a pane that records every line of a build and passes
// it on to the caller's pane.
#pragma once

#include "base/OutputLog.h"

namespace toolchain {

class TeeLog : public base::OutputLog {
 public:
  TeeLog(base::RecordingOutputLog& record, base::OutputLog* next) : record_(record), next_(next) {}
  void addLine(std::string_view utf8, uint32_t color, bool bold = false, int size = 0) override {
    record_.addLine(utf8, color, bold, size);
    if (next_) next_->addLine(utf8, color, bold, size);
  }
  void clear() override {
    record_.clear();
    if (next_) next_->clear();
  }
  void repaint() override {
    if (next_) next_->repaint();
  }

 private:
  base::RecordingOutputLog& record_;
  base::OutputLog* next_;
};

}  // namespace toolchain
