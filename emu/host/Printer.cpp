#include "emu/host/Printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/Files.h"
#include "base/SystemError.h"
#include "emu/host/CharConv.h"

namespace emu::host {

namespace {

// The file opened (made when missing) for appending, or null with the reason.
// A pipe or device under its name is refused without waiting for a reader.
std::FILE* openForAppending(const std::string& path, std::string& why) {
  bool notRegular = false;
  const int fd = base::files::openRegular(path, O_WRONLY | O_APPEND | O_CREAT, &notRegular);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "ab");
  if (!file) {
    why = notRegular ? base::files::kNotRegularRefusal : base::systemErrorText(errno);
    if (fd >= 0) ::close(fd);
  }
  return file;
}

}  // namespace

Printer::~Printer() {
  if (file_) std::fclose(file_);
}

std::string Printer::printer_open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_ = path;
  std::string why;
  if (!path_.empty()) file_ = openForAppending(path_, why);
  return why;
}

void Printer::printer_put_char(uint8_t byte) {
  if (!file_) {
    if (path_.empty()) return;
    std::string why;
    file_ = openForAppending(path_, why);
    if (!file_) return;  // printing silently does nothing
    std::fputc('\n', file_);
  }
  // A line end reaches the disk at once, so the text can be read meanwhile.
  if (byte == 13) std::fflush(file_);
  std::fputc(printer_char_to_ansi(byte), file_);
}

}  // namespace emu::host
