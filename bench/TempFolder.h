// A folder of a benchmark run's own under the temporary folder (its sources,
// settings and outputs), removed with everything in it when the run ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class TempFolder {
 public:
  // stem: the folder's name before its random end, such as "bench-editor".
  explicit TempFolder(const std::string& stem)
      : path_((std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string()) {
    if (!::mkdtemp(path_.data())) {
      std::perror((stem + ": cannot make a temporary folder").c_str());
      path_.clear();
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
