// What the workbench uses of the C compilers and the routine library: the
// auto-linker over the built-in library, and a compiler for one build at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/OutputLog.h"
#include "base/StringList.h"

namespace ide {

class Toolchain {
 public:
  Toolchain();
  ~Toolchain();
  Toolchain(const Toolchain&) = delete;
  Toolchain& operator=(const Toolchain&) = delete;

  // Builds the auto-linker over the built-in routine library, then loads the
  // library files given (when any).
  void CreateLinker();
  void SetLibraryFiles(const std::vector<std::string>& files);
  // Reads the built-in library and the library files again and rebuilds the index.
  void ReloadLinker();

  struct CompileResult {
    int errors = 0;
    base::StringList output;  // assembly text, also after errors
  };
  struct CompileOptions {
    bool fast = false;
    int optimizeLevel = 1;
    int autoLinkerMode = 0;
    int heapStart = 3756;
    int heapSize = 1536;
    std::string sourceFolder;  // UTF-8; where #include "name" looks first
  };
  // source is the C text in CP1250.
  CompileResult Compile(const std::string& source, const CompileOptions& options,
                        base::OutputLog* log);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ide
