#include "emu/host/Printer.h"

#include "emu/host/CharConv.h"

namespace emu::host {

Printer::~Printer() {
  if (file_) std::fclose(file_);
}

void Printer::printer_open(const std::string& path) {
  if (file_) std::fclose(file_);
  path_ = path;
  file_ = path_.empty() ? nullptr : std::fopen(path_.c_str(), "ab");
}

void Printer::printer_put_char(uint8_t byte) {
  if (!file_) {
    if (path_.empty()) return;
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) return;  // printing silently does nothing
    std::fputc('\n', file_);
  }
  // A line end reaches the disk at once, so the text can be read meanwhile.
  if (byte == 13) std::fflush(file_);
  std::fputc(printer_char_to_ansi(byte), file_);
}

}  // namespace emu::host
