// Bounded reads of the machine's image files (ROMs, cartridges, card ROMs,
// patch lists): never more than the caller's buffer takes, whatever the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

// Up to max_bytes from the start of the file; nullopt when it cannot be opened.
std::optional<std::vector<uint8_t>> read_file_prefix(const std::string& path, size_t max_bytes);

}  // namespace machine
