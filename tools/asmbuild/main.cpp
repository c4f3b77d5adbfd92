// asmbuild [-I DIR]... [--no-autorun] SOURCE
// Assembles SOURCE as the workbench's build does: the output pane goes to
// stdout (UTF-8), and after an assembly without errors SOURCE's CAS file is
// written beside it (plus the .bin/.lst files the source asks for).
// Exit status: 0 without errors, 1 with errors, 2 for bad usage.
#include <cstdio>
#include <memory>
#include <string>

#include "base/Files.h"
#include "base/OutputLog.h"
#include "toolchain/Toolchain.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: asmbuild [-I DIR]... [--no-autorun] [-o CASFILE] SOURCE\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  toolchain::BuildSettings settings;
  std::string source, casName;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc) {
      settings.IncludeDirs += std::string(argv[++i]) + "\r\n";
    } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
      settings.IncludeDirs += arg.substr(2) + "\r\n";
    } else if (arg == "-o" && i + 1 < argc) {
      casName = argv[++i];
    } else if (arg == "--no-autorun") {
      settings.AutoRun = false;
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
  base::StdoutOutputLog log;
  const toolchain::BuildResult built =
      toolchain::Toolchain().BuildAsm(std::move(lines), source, settings, &log);
  if (!built.ok() || built.cas.empty()) return 1;
  const std::vector<uint8_t>& cas = built.cas;
  if (casName.empty()) casName = base::files::changeExtension(source, ".cas");
  std::string why;
  if (!base::files::writeFile(casName, cas, &why)) {
    std::fprintf(stderr, "asmbuild: cannot write %s: %s\n", casName.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
