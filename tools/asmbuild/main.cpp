// asmbuild [-I DIR]... [--no-autorun] [-o FILE.cas] SOURCE
// Assembles SOURCE as the workbench's build does: the output pane goes to
// stdout (UTF-8), and an assembly without errors writes SOURCE's CAS file
// beside it (plus the .bin/.lst files the source asks for) before its result
// line; a file that cannot be written fails the build.
// Exit status: 0 without errors, 1 with errors, 2 for bad usage or an
// unreadable source.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/Files.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "toolchain/Toolchain.h"

namespace {

const char* const kUsage = "usage: asmbuild [-I DIR]... [--no-autorun] [-o FILE.cas] SOURCE\n";

const char* const kOptions =
    "  -I DIR        search include and incbin files in DIR too (repeatable)\n"
    "  --no-autorun  write a CAS header that does not start the program\n"
    "  -o FILE.cas   write the CAS file here instead of beside SOURCE\n"
    "  --help        print this help and exit\n";

int usage() {
  std::fputs(kUsage, stderr);
  std::fputs(kOptions, stderr);
  return 2;
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(kOptions, stdout);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  toolchain::BuildSettings settings;
  std::string source, casName;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return help();
    } else if (arg == "-I" && i + 1 < argc) {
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

  // A source above the whole-file limit is refused before a byte of it is read.
  std::optional<std::string> text = base::loadSourceText(source);
  if (!text) {
    std::fprintf(stderr, "asmbuild: %s\n", base::sourceReadFailureText(source).c_str());
    return 2;
  }
  base::StdoutOutputLog log;
  settings.CasFile = casName.empty() ? base::files::changeExtension(source, ".cas") : casName;
  // The pane's lines go straight to the terminal: nothing here reads them
  // again, so no build result keeps a copy of them.
  const auto assembler = toolchain::NewAssembler(settings);
  return toolchain::AssembleText(*assembler, std::move(*text), source, settings, &log) ? 0 : 1;
}
