// Compiling small C sources in tests: a result with the output lines and the
// log as UTF-8, and slices of the output by section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/OutputLog.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/smallc/CComp.h"
#include "toolchain/Toolchain.h"

namespace cctest {

struct Compiled {
  std::vector<std::string> lines;  // UTF-8
  std::string log;
  int errors = 0;

  // The lines between the two section markers, joined with "\n".
  std::string main() const {
    std::string out;
    bool in = false;
    for (const auto& l : lines) {
      if (l.find("FRONT SZEKCIÓ VÉGE") != std::string::npos) {
        in = true;
        continue;
      }
      if (l.find("FŐSZEKCIÓ VÉGE") != std::string::npos) break;
      if (in) out += l + "\n";
    }
    return out;
  }
  // The lines from one label line up to the next "qname:" label or an empty line
  // (the routines a function linked follow it).
  std::string function(std::string_view label) const {
    std::string out;
    bool in = false;
    for (const auto& l : lines) {
      if (l == std::string(label) + ":")
        in = true;
      else if (in && (l.empty() || (l[0] == 'q' && l.back() == ':')))
        break;
      if (in) out += l + "\n";
    }
    return out;
  }
  std::string all() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

inline base::StringList testLibrary() {
  base::StringList lib;
  lib.loadFromFile(std::string(TVC_SOURCE_DIR) + "/tests/ccomp/data/testlib.alnk");
  return lib;
}

struct Options {
  int optimize = 0;
  int mode = 0;
  std::string folder;
};

// Compiles with the build pipeline over the test library; compiler type 0 is
// Small C, 1 Fast C.
inline Compiled compileWith(int compilerType, std::string_view utf8Source, const Options& o) {
  static const base::StringList lib = testLibrary();
  toolchain::BuildSettings settings;
  settings.CompilerType = compilerType;
  settings.OptimizeLevel = o.optimize;
  settings.AutoLinkerMode = o.mode;
  base::RecordingOutputLog log;
  const toolchain::CompileResult result = toolchain::Toolchain(lib).Compile(
      base::text::utf8ToCp1250(utf8Source), settings, o.folder, &log);
  Compiled r;
  for (const auto& l : result.output) r.lines.push_back(base::text::cp1250ToUtf8(l));
  r.log = log.text();
  r.errors = result.errors;
  return r;
}

inline Compiled compile(std::string_view utf8Source, const Options& o = {}) {
  return compileWith(0, utf8Source, o);
}

// The same source through the Fast C compiler.
inline Compiled compileFast(std::string_view utf8Source, const Options& o = {}) {
  return compileWith(1, utf8Source, o);
}

// The instruction lines of a Fast C function from its entry label to its last
// "RET", without comments and empty lines, each as written (tabs kept).
inline std::string body(const Compiled& c, std::string_view function) {
  std::string out, pending;
  bool in = false;
  for (const auto& l : c.lines) {
    if (l == "q" + std::string(function) + ":") {
      in = true;
      continue;
    }
    if (!in) continue;
    if (l.empty() || l[0] == ';' || (l.size() > 1 && l[0] == '\t' && l[1] == ';')) continue;
    if (l[0] == 'q' && l.back() == ':') break;
    pending += l + "\n";
    if (l == "\tRET") {
      out += pending;
      pending.clear();
    }
  }
  return out;
}

}  // namespace cctest
