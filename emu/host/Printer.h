// The printer port's output: every byte the emulated program prints is
// appended to a text file, accented letters turned into Windows-1250.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace emu::host {

class Printer {
 public:
  ~Printer();
  // Opens (creating when missing) the file for appending; on a failure gives
  // the reason (anything but a regular file is refused, never waited on), and
  // the next printed byte tries again.
  std::string printer_open(const std::string& path);
  void printer_put_char(uint8_t byte);
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace emu::host
