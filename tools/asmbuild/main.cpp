// asmbuild [-I DIR]... [--no-autorun] SOURCE
// Assembles SOURCE as the workbench's build does: the output pane goes to
// stdout (UTF-8), and after an assembly without errors SOURCE's CAS file is
// written beside it (plus the .bin/.lst files the source asks for).
// Exit status: 0 without errors, 1 with errors, 2 for bad usage.
#include <cstdio>
#include <memory>
#include <string>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/OutputLog.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: asmbuild [-I DIR]... [--no-autorun] [-o CASFILE] SOURCE\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string source, includeDirs, casName;
  bool autoRun = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc) {
      includeDirs += std::string(argv[++i]) + "\r\n";
    } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
      includeDirs += arg.substr(2) + "\r\n";
    } else if (arg == "-o" && i + 1 < argc) {
      casName = argv[++i];
    } else if (arg == "--no-autorun") {
      autoRun = false;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (source.empty()) {
      source = arg;
    } else {
      return usage();
    }
  }
  if (source.empty()) return usage();

  base::StringList lines;
  if (!lines.loadFromFile(source)) {
    std::fprintf(stderr, "asmbuild: cannot read %s\n", source.c_str());
    return 2;
  }
  auto assembler = std::make_unique<z80asm>();
  base::StdoutOutputLog log;
  assembler->IncludeDirs = includeDirs;
  assembler->AutoRun = autoRun;
  assembler->OutputLog = &log;
  assembler->Assemble(std::move(lines), source);
  assembler->OutputLog = nullptr;
  if (assembler->ErrorCount != 0) return 1;

  std::vector<uint8_t> cas;
  if (!assembler->WriteCas(cas)) return 1;
  if (casName.empty()) casName = base::files::changeExtension(source, ".cas");
  std::string why;
  if (!base::files::writeFile(casName, cas, &why)) {
    std::fprintf(stderr, "asmbuild: cannot write %s: %s\n", casName.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
