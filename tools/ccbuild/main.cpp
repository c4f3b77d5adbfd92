// ccbuild: compiles a C source as the workbench does with its default
// settings, writes the generated assembly beside it as SOURCE.gen.zq80asm,
// assembles that text under the C file's name and writes SOURCE.cas; prints
// the output pane's lines.
//
//   ccbuild [--fast] [--opt N] [--heap START,SIZE] SOURCE.c
//
// Exit status: 0 without errors, 1 with compile errors, 2 for bad use or I/O.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "ccomp/smallc/CComp.h"

namespace {

constexpr const char* kUsage = "usage: ccbuild [--fast] [--opt N] [--heap START,SIZE] SOURCE.c\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "  --fast             use the Fast C compiler instead of Small C\n"
      "  --opt N            peephole optimisation level, 0 for none (default 1)\n"
      "  --heap START,SIZE  address and size of the GLOBAL HEAP block (default 3756,1536)\n"
      "  --help             print this help and exit\n",
      stdout);
  return 0;
}

bool parseNumber(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || v < 0 || v > 65535) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = false;
  int optimize = 1, heapStart = 3756, heapSize = 1536;
  std::string source;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return help();
    } else if (arg == "--fast") {
      fast = true;
    } else if (arg == "--opt" && i + 1 < argc) {
      if (!parseNumber(argv[++i], optimize)) return usage();
    } else if (arg == "--heap" && i + 1 < argc) {
      const std::string v = argv[++i];
      const size_t comma = v.find(',');
      if (comma == std::string::npos || !parseNumber(v.substr(0, comma), heapStart) ||
          !parseNumber(v.substr(comma + 1), heapSize))
        return usage();
    } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
      source = arg;
    } else {
      return usage();
    }
  }
  if (source.empty()) return usage();
  const auto bytes = base::files::readText(source);
  if (!bytes) {
    std::fprintf(stderr, "ccbuild: cannot read %s\n", source.c_str());
    return 2;
  }
  const base::StringList builtin = ccomp::builtinLibraryLines();
  ccomp::AutoLinker linker(&builtin);
  for (const auto& problem : linker.Problems)
    std::fprintf(stderr, "%s\n", base::text::cp1250ToUtf8(problem).c_str());
  base::StdoutOutputLog log;
  // The workbench makes one compiler per build, of the kind its settings name.
  std::unique_ptr<ccomp::CCompBase> compiler;
  if (fast) {
    compiler = std::make_unique<ccomp::CCompF>(&linker, &log);
  } else {
    auto smallC = std::make_unique<ccomp::CComp>(&linker, &log);
    smallC->SourceFolder = base::files::folderOf(source);
    compiler = std::move(smallC);
  }
  ccomp::CCompBase& cc = *compiler;
  cc.AddSource(base::text::decodeSourceFile(*bytes), false);
  cc.OptimizeLevel = optimize;
  cc.HeapStart = heapStart;
  cc.HeapSize = heapSize;
  if (fast)
    static_cast<ccomp::CCompF&>(cc).Compile();
  else
    static_cast<ccomp::CComp&>(cc).Compile();
  const int errors = cc.GetErrorCount();
  std::printf("Hibák száma: %d\n", errors);
  std::string stem = source;
  if (base::text::equalsIgnoreCase(base::files::extensionOf(stem), ".c"))
    stem.resize(stem.size() - 2);
  const std::string output = stem + ".gen.zq80asm";
  std::string error;
  if (!cc.GetOutput().saveToFile(output, &error)) {
    std::fprintf(stderr, "ccbuild: cannot write %s: %s\n", output.c_str(), error.c_str());
    return 2;
  }
  if (errors) return 1;

  // The workbench's assembler with its settings at their defaults: autorun on,
  // include files looked up beside the source and then in the program's folder.
  auto assembler = std::make_unique<z80asm>();
  assembler->AutoRun = true;
  assembler->IncludeDirs = base::files::programFolder() + "/";
  assembler->OutputLog = &log;
  // The CAS file is written before the result line: a failed write fails the build.
  assembler->CasFile = base::files::changeExtension(source, ".cas");
  assembler->Assemble(cc.GetOutput(), source);
  return assembler->ErrorCount == 0 ? 0 : 1;
}
