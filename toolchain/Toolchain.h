// The build pipeline, headless: C source through a compiler into assembly
// text, assembly through the assembler into a CAS image, with every line of
// the output pane on the way. The workbench, the command-line tools, the tests
// and the benchmarks all build through it, so that a program builds the same
// everywhere.
//
// What it needs: the routine library for the auto-linker (the built-in one,
// or another base library for tests), the settings of one build
// (BuildSettings, at the workbench's defaults unless changed) and a sink for
// the output pane (any base::OutputLog, or none).
//
// Two ways to call it:
//   - whole builds, for tools and tests:
//       toolchain::Toolchain tc;
//       toolchain::BuildResult r = tc.BuildC(cp1250Source, "/dir/prog.c", settings);
//       (or toolchain::BuildAsm(lines, "/dir/prog.zq80asm", settings) for assembly)
//       if (r.ok()) use r.cas;          // r.assembly, r.assembler, r.log hold the rest
//     (settings.CasFile set: the assembler writes the CAS file itself.)
//   - the stages one by one, where the caller does something in between (the
//     workbench puts the generated text into its own tab, ccbuild writes it
//     to a file): Compile, then Assemble into an assembler the caller keeps.
//
// Texts handed in and out are CP1250 (sources, assembly lines); paths and the
// output pane's lines are UTF-8. Nothing throws for bad input: errors are
// counted and logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/z80asm.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "ccomp/base/CompileOptions.h"

namespace ccomp {
class AutoLinker;
}

namespace toolchain {

// The settings one build reads. The compiler's part (OptimizeLevel,
// AutoLinkerMode, HeapStart, HeapSize) comes with its defaults from
// ccomp::CompileOptions.
struct BuildSettings : ccomp::CompileOptions {
  int CompilerType = 0;     // 0 Small C, anything else Fast C
  bool AutoRun = true;      // the autostart mark of the CAS header
  std::string IncludeDirs;  // include folders of a fresh assembler, CR LF separated (UTF-8)
  // Where an assembly without errors writes its CAS file (UTF-8), before its
  // result line, so that a failed write fails the build; empty for none.
  std::string CasFile;
  // Files the build reads besides those the assembler finds itself (a C
  // source and its headers, UTF-8): no output is written over them.
  std::vector<std::string> OtherInputs;
};

struct CompileResult {
  int errors = 0;
  base::StringList output;  // the generated assembly, complete also after errors
  // The files the compiler read or looked at besides the source (its
  // headers, also those of blocks the conditions skip), and those the
  // program's "#asm" and "#options" blocks would read, also those the
  // conditions skip (UTF-8 paths): inputs of the build as the source is.
  std::vector<std::string> inputs;
  // The compile ended at a stop request: output and errors are not complete.
  bool stopped = false;
};

// What a whole build leaves behind.
struct BuildResult {
  int compileErrors = 0;              // errors of the C compile; 0 for assembly sources
  base::StringList assembly;          // a C build's generated assembly, also after errors
  std::unique_ptr<z80asm> assembler;  // after its run; null when the compile failed
  std::vector<uint8_t> cas;           // the CAS image; empty unless the build had no errors
  base::RecordingOutputLog log;       // every line the build wrote to the output pane

  int assemblerErrors() const { return assembler ? assembler->ErrorCount : 0; }
  bool ok() const { return compileErrors == 0 && assembler && assembler->ErrorCount == 0; }
};

class Toolchain {
 public:
  // Over the built-in routine library.
  Toolchain();
  // Over another base library (its lines are copied).
  explicit Toolchain(const base::StringList& baseLibrary);
  ~Toolchain();
  Toolchain(const Toolchain&) = delete;
  Toolchain& operator=(const Toolchain&) = delete;

  // The auto-linker every compile of this object uses, built on first use.
  ccomp::AutoLinker& Linker();
  // Replaces the list of library files and reloads the index.
  void SetLibraryFiles(const std::vector<std::string>& files);
  // Reads the base library and the library files again and rebuilds the index.
  void ReloadLinker();

  // Compiles a C source (CP1250) with the compiler the settings choose.
  // sourceFolder (UTF-8) is where #include "name" looks first. The log gets
  // the compiler's lines and then "Hibák száma: " with the error count.
  // utf8Original, when given, is the source as written (UTF-8): a character of a string or
  // char constant that the source lost in CP1250 is warned about at its line.
  CompileResult Compile(std::string_view source, const BuildSettings& settings,
                        const std::string& sourceFolder, base::OutputLog* log,
                        std::string_view utf8Original = {});

  // Whole builds. fileName (UTF-8 path, need not exist) names the messages and
  // any binary or listing the source asks for; a C source's folder is where
  // its includes are looked for. Every output line also goes to log when given.
  BuildResult BuildC(std::string_view source, const std::string& fileName,
                     const BuildSettings& settings, base::OutputLog* log = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A compile as Toolchain::Compile does it, with the auto-linker given (a
// compile writes its link lists into it). stop, when given, is polled at
// every line read: once it is true the compile ends, stopped, with nothing
// more in the log.
CompileResult Compile(ccomp::AutoLinker& linker, std::string_view source,
                      const BuildSettings& settings, const std::string& sourceFolder,
                      base::OutputLog* log, std::string_view utf8Original = {},
                      const std::atomic<bool>* stop = nullptr);

// A whole build of assembly lines (CP1250), as BuildC after its compile; it
// needs no Toolchain object.
BuildResult BuildAsm(base::StringList lines, const std::string& fileName,
                     const BuildSettings& settings, base::OutputLog* log = nullptr);

// A fresh assembler with the settings' include folders.
std::unique_ptr<z80asm> NewAssembler(const BuildSettings& settings);

// The value each expression (CP1250) has once the assembler has read the lines
// as the file fileName, in a run that writes nothing, to the pane neither (as
// a background pass); none where it names what the lines do not define or
// does not read as an expression. With unreadFiles, also what the assembler
// said of each file it could not read or include (CP1250, "file: message",
// the file as the line names it). stop, when given, ends the run at its next
// line once it is true.
std::vector<std::optional<int64_t>> ValuesAfterReading(
    const base::StringList& lines, const std::vector<std::string>& expressions,
    const std::string& fileName, const BuildSettings& settings,
    std::vector<std::string>* unreadFiles = nullptr, const std::atomic<bool>* stop = nullptr);

// The files that assembly lines (CP1250) would read or look at (includes, and
// incbin files in every branch and macro call), as the assembler finds them
// for the file fileName; nothing is assembled or written.
std::vector<std::string> FilesAssemblyReads(base::StringList lines, const std::string& fileName,
                                            const BuildSettings& settings);

// Assembles lines (CP1250) as the file fileName into assembler, with the
// autostart mark and the CAS file of the settings and the log as its output
// pane. The assembler keeps its own include and source folders. True without
// errors (a CAS file that cannot be written is one).
bool Assemble(z80asm& assembler, base::StringList lines, const std::string& fileName,
              const BuildSettings& settings, base::OutputLog* log);
// Assemble with a check of the assembled program before its first output is written, in the
// one run: check says why the program may not be used, "" when it may. A reason leaves every
// output unwritten and the log without a line of this run (its lines wait for the check), and
// is returned; "" otherwise, the run's errors then being the assembler's as Assemble's are.
std::string AssembleChecked(z80asm& assembler, base::StringList lines, const std::string& fileName,
                            const BuildSettings& settings, base::OutputLog* log,
                            const std::function<std::string(const z80asm&)>& check);
// The same over the whole text of a source (CP1250), taken over as it is: a
// large source then needs no string per line, and nothing keeps a copy of
// the pane's lines (a source of many messages would hold them twice).
bool AssembleText(z80asm& assembler, std::string text, const std::string& fileName,
                  const BuildSettings& settings, base::OutputLog* log);

// The CAS image of the last assembly; false, and nothing in out, when the
// program range is not sane.
bool CasImage(const z80asm& assembler, std::vector<uint8_t>& out);

// The workbench's lines after a CAS file was written: "CAS kiírása: " + path
// and "Legenerált CAS mérete: " + the image's size.
void LogCasWritten(const z80asm& assembler, const std::string& path, base::OutputLog* log);

}  // namespace toolchain
