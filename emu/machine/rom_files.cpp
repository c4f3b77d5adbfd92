#include "emu/machine/rom_files.h"

#include <fstream>

namespace machine {

std::optional<std::vector<uint8_t>> read_file_prefix(const std::string& path, size_t max_bytes) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> data(max_bytes);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(max_bytes));
  data.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace machine
