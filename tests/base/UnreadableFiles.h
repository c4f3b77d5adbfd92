// Ways a settings file can be there and still not be readable, for the tests
// that check such a file is never written over; and what tells that a file
// was written over.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/Files.h"

namespace tvc::test {

struct UnreadableWay {
  const char* name;
  // Makes the file at path (holding text where it can) unreadable this way;
  // false when this way does not work here (the superuser reads any file).
  bool (*make)(const std::string& path, const std::string& text);
};

inline constexpr UnreadableWay kUnreadableWays[] = {
    {"over the size limit",
     [](const std::string& path, const std::string& text) {
       // The user's settings and notes, then far more than a settings file holds.
       if (!base::files::writeFile(path, text)) return false;
       std::filesystem::resize_file(path, base::files::kMaxWholeFileSize + (2 << 20));
       return true;
     }},
    {"no read permission",
     [](const std::string& path, const std::string& text) {
       if (!base::files::writeFile(path, text)) return false;
       ::chmod(path.c_str(), 0200);
       return ::access(path.c_str(), R_OK) != 0;
     }},
    {"a pipe",
     [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0600) == 0; }},
};

// The inode, size, time and mode of the file: any write changes one of them.
inline std::string fileIdentity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
         std::to_string(st.st_mode);
}

}  // namespace tvc::test
