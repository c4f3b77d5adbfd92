// "M&emória mentése CAS-ként...": a range of the emulated RAM written as a CAS
// file. The save dialog carries the memory-range panel, whose two fields start
// as the words at 1720h and 1726h (the BASIC program's start and end) in
// hexadecimal; the byte at the end address is not saved.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;

namespace emu::host {

// The range's two fields as texts (up to 5 characters each).
struct MemoryRangeTexts {
  std::string start;
  std::string end;
};

// "Memóriatartomány:" start "-" end. The fields show `texts` when made, and
// their contents go back into `texts` when the panel is destroyed with its
// dialog, whether the dialog was confirmed or cancelled.
class MemoryRangePanel : public QWidget {
  Q_OBJECT
 public:
  explicit MemoryRangePanel(MemoryRangeTexts& texts, QWidget* parent = nullptr);
  ~MemoryRangePanel() override;

  QLineEdit* startField;
  QLineEdit* endField;

 private:
  MemoryRangeTexts& texts_;
};

// The command. `dialog` shows the save dialog (purpose 18) with the panel
// over `range` and returns true with a file name; `status` shows a message.
// A range whose end lies below its start, and a file that cannot be
// written, are reported on the status line; nothing else is.
using MemorySaveDialog = std::function<bool(std::string& name, MemoryRangeTexts& range)>;
void cas_save_memory_command(const MemorySaveDialog& dialog,
                             const std::function<void(const std::string&)>& status);

}  // namespace emu::host
