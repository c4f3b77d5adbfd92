// What the workbench uses of the assembler, the C compilers and the routine
// library: one long-lived assembler for builds on the GUI thread, a compiler
// for one build at a time, and the auto-linker over the built-in library.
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

  // Folders searched for included files after the source's own folder.
  void SetIncludeDirs(const std::vector<std::string>& dirs);

  // Assembles CP1250 lines as the text of the file at path (UTF-8); returns
  // the error count.
  int Assemble(const base::StringList& lines, const std::string& path, bool autoRun,
               base::OutputLog* log);
  int ErrorCount() const;
  std::vector<uint8_t> WriteCas();
  base::StringList MemBlockSummary() const;
  base::StringList MemBlockDetails() const;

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
