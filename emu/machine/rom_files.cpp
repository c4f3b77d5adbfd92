#include "emu/machine/rom_files.h"

#include "base/Files.h"

namespace machine {

std::optional<std::vector<uint8_t>> read_file_prefix(const std::string& path, size_t max_bytes) {
  if (path.empty()) return std::nullopt;
  // Only a regular file is read: a pipe named like a ROM would make the
  // open wait for a writer for ever.
  return base::files::readFileRange(path, 0, max_bytes);
}

}  // namespace machine
