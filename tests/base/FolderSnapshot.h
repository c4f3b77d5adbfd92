// What a folder holds, for tests that check a run left every file as it
// was: each entry's kind, and a regular file's link count and bytes, a link's
// target. Nothing but a regular file is opened (a pipe would wait).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/Files.h"

namespace tvc::test {

inline std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    const std::string path = e.path().string();
    std::string what;
    if (::lstat(path.c_str(), &st) != 0)
      what = "gone";
    else if (S_ISLNK(st.st_mode))
      what = "link " + std::filesystem::read_symlink(e.path()).string();
    else if (S_ISREG(st.st_mode))
      what = "file " + std::to_string(st.st_nlink) + " " +
             base::files::readText(path).value_or("(unreadable)");
    else if (S_ISDIR(st.st_mode))
      what = "folder";
    else if (S_ISFIFO(st.st_mode))
      what = "pipe";
    else
      what = "other";
    files[std::filesystem::relative(e.path(), folder).string()] = what;
  }
  return files;
}

}  // namespace tvc::test
