// ccbuild: compiles a C source as the workbench does with its default
// settings, writes the generated assembly beside it as SOURCE.gen.zq80asm,
// assembles that text under that file's name (the assembler's messages name
// its lines, an "#asm" block's among them, in the file they are in) and writes
// SOURCE.cas; prints the output pane's lines. A failed compile writes only the
// generated assembly and removes nothing; an output that would replace the
// source, one of its headers, the other output or anything but a regular file
// is refused before either is written.
//
//   ccbuild [--fast] [--opt N] [--heap START,SIZE] SOURCE.c
//
// Exit status: 0 without errors, 1 with compile errors, an output it cannot write or a GLOBAL
// HEAP block that the program cannot use (in the system's memory below 0C00h or over the
// program), 2 for bad use, a source it cannot read or a refused output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/OutputFiles.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "ccomp/base/CompileOptions.h"
#include "ccomp/linker/AutoLinker.h"
#include "toolchain/Toolchain.h"

namespace {

constexpr const char* kUsage = "usage: ccbuild [--fast] [--opt N] [--heap START,SIZE] SOURCE.c\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int help() {
  const toolchain::BuildSettings defaults;
  std::fputs(kUsage, stdout);
  std::printf(
      "  --fast             use the Fast C compiler instead of Small C\n"
      "  --opt N            peephole optimisation level, 0 for none (default %d)\n"
      "  --heap START,SIZE  address and size of the GLOBAL HEAP block (default %d,%d)\n"
      "  --help             print this help and exit\n",
      defaults.OptimizeLevel, defaults.HeapStart, defaults.HeapSize);
  return 0;
}

bool parseNumber(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || v < 0 || v > 65535) return false;
  value = static_cast<int>(v);
  return true;
}

// Why the GLOBAL HEAP block cannot take the uninitialised globals of the program that the
// generated lines assembled to, or "": it may not overlap the program, whose extent the
// assembly tells before it writes anything.
std::string heapProblem(const z80asm& assembler, const toolchain::BuildSettings& settings) {
  const int heapStart = settings.HeapStart, heapEnd = settings.HeapStart + settings.HeapSize;
  if (settings.HeapSize == 0) return "";
  const int length = assembler.ProgramLength();
  const int programStart = assembler.Origin, programEnd = assembler.Origin + length;
  if (length <= 0 || heapEnd <= programStart || heapStart >= programEnd) return "";
  return "a HEAP (" + std::to_string(heapStart) + "-" + std::to_string(heapEnd - 1) +
         ") átfedi a programot (" + std::to_string(programStart) + "-" +
         std::to_string(programEnd - 1) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  // The workbench's settings at their defaults: Small C, autorun on, include
  // files looked up beside the source and then in the program's folder.
  toolchain::BuildSettings settings;
  settings.IncludeDirs = base::files::programFolder() + "/";
  std::string source;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return help();
    } else if (arg == "--fast") {
      settings.CompilerType = 1;
    } else if (arg == "--opt" && i + 1 < argc) {
      if (!parseNumber(argv[++i], settings.OptimizeLevel)) return usage();
    } else if (arg == "--heap" && i + 1 < argc) {
      const std::string v = argv[++i];
      const size_t comma = v.find(',');
      if (comma == std::string::npos || !parseNumber(v.substr(0, comma), settings.HeapStart) ||
          !parseNumber(v.substr(comma + 1), settings.HeapSize))
        return usage();
      // A heap past FFFFh is no address range at all (bad use); one in the system's memory is
      // one the program cannot use.
      const ccomp::HeapFault fault = ccomp::CheckHeap(settings.HeapStart, settings.HeapSize);
      if (fault != ccomp::HeapFault::None) {
        std::fprintf(stderr, "ccbuild: --heap %s: %s\n", v.c_str(),
                     ccomp::HeapFaultText(fault, settings.HeapStart).c_str());
        return fault == ccomp::HeapFault::PastMemoryEnd ? 2 : 1;
      }
    } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
      source = arg;
    } else {
      return usage();
    }
  }
  if (source.empty()) return usage();
  // Read as the workbench's editor holds it: lines split at CR LF, LF or a
  // lone CR and joined with CR LF; a UTF-16 file with its byte-order mark is
  // read as the assembler tool reads one.
  base::StringList lines;
  if (!lines.loadFromFile(source)) {
    std::fprintf(stderr, "ccbuild: %s\n", base::sourceReadFailureText(source).c_str());
    return 2;
  }
  toolchain::Toolchain tc;
  for (const auto& problem : tc.Linker().Problems)
    std::fprintf(stderr, "%s\n", base::text::cp1250ToUtf8(problem).c_str());
  base::StdoutOutputLog log;
  const std::string folder = base::files::folderOf(source);
  // The file as written, for the characters of its literals that CP1250 lacks.
  std::string original = base::files::readText(source).value_or("");
  if (auto utf8 = base::text::utf16FileToUtf8(original))
    original = std::move(*utf8);
  else if (!base::text::isValidUtf8(original))
    original.clear();
  const toolchain::CompileResult compiled =
      tc.Compile(lines.text(), settings, folder, &log, original);
  std::string stem = source;
  if (base::text::equalsIgnoreCase(base::files::extensionOf(stem), ".c"))
    stem.resize(stem.size() - 2);
  const std::string output = stem + ".gen.zq80asm";
  settings.CasFile = base::files::changeExtension(source, ".cas");
  // The C source and its headers are inputs: no output replaces one of them
  // (whatever name or link leads there), nor the other output, nor anything
  // but a regular file. Both are checked before either is written.
  std::vector<std::string> inputs = compiled.inputs;
  inputs.insert(inputs.begin(), source);
  const std::vector<std::string> outputs = {output, settings.CasFile};
  bool refused = false;
  for (const auto& conflict : base::files::outputConflicts(outputs, inputs)) {
    std::fprintf(stderr, "ccbuild: %s\n", base::files::conflictText(conflict).c_str());
    refused = true;
  }
  for (const auto& path : outputs)
    if (const std::string why = base::files::outputRefusal(path); !why.empty()) {
      std::fprintf(stderr, "ccbuild: %s: %s\n", path.c_str(), why.c_str());
      refused = true;
    }
  if (refused) return 2;
  // The generated assembly is written also after errors (it shows what the
  // compiler made of the source); a failed compile removes nothing and says
  // when the CAS file of an earlier build is older than the source.
  std::string error;
  if (!compiled.output.saveToFile(output, &error)) {
    std::fprintf(stderr, "ccbuild: a kimeneti fájl nem írható: %s (%s)\n", output.c_str(),
                 error.c_str());
    return 1;
  }
  if (compiled.errors) {
    base::files::reportOutdatedOutputs({settings.CasFile}, inputs, &log);
    return 1;
  }
  // One assembly: the heap is checked against the program it assembled before any output is
  // written, and a program it overlaps is refused with nothing written and none of the
  // assembler's lines. The CAS file is written before the result line: a failed write fails
  // the build.
  settings.OtherInputs = inputs;
  auto assembler = toolchain::NewAssembler(settings);
  const std::string problem = toolchain::AssembleChecked(
      *assembler, compiled.output, output, settings, &log,
      [&settings](const z80asm& assembled) { return heapProblem(assembled, settings); });
  if (!problem.empty()) {
    std::fprintf(stderr, "ccbuild: --heap %d,%d: %s\n", settings.HeapStart, settings.HeapSize,
                 problem.c_str());
    return 1;
  }
  return assembler->ErrorCount == 0 ? 0 : 1;
}
