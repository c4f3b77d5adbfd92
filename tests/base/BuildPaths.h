// Where a test finds the programs of its build: beside the running test
// program, in the build's bin/ folder, where every program of a build lands.
// Read at run time, so a test program's code built once serves every build
// folder that links it (the sanitizer build starts its own instrumented
// tools).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvc::test {

inline const std::string& binDir() {
  static const std::string dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  return dir;
}

// The path of a program of this build: binPath("asmbuild").
inline std::string binPath(std::string_view program) {
  return binDir() + "/" + std::string(program);
}

// The build folder itself, bin/'s parent.
inline std::string buildDir() { return std::filesystem::path(binDir()).parent_path().string(); }

}  // namespace tvc::test
