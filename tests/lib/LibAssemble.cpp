// The harness builds with the suite's build pipeline, as the workbench does.
#include <algorithm>

#include "ccomp/linker/BuiltinLibrary.h"
#include "tests/lib/LibHarness.h"
#include "toolchain/Toolchain.h"

namespace libtest {
namespace {

constexpr const char* kFileName = "LibraryTest.zq80asm";

Program programOf(const z80asm& assembler, std::string source) {
  Program p;
  p.source = std::move(source);
  p.errors = assembler.ErrorCount;
  for (const auto& e : assembler.ErrorList) p.errorText += e.Text + "\n";
  std::copy(assembler.Memory, assembler.Memory + 65536, p.memory.begin());
  for (const auto& s : assembler.Symbols)
    if (s.State == 0) p.symbols[s.Name] = s.Value;
  return p;
}

}  // namespace

Program assemble(const std::string& source) {
  base::StringList lines;
  lines.setText(source);
  const toolchain::BuildResult built =
      toolchain::BuildAsm(std::move(lines), kFileName, toolchain::BuildSettings{});
  return programOf(*built.assembler, source);
}

namespace {

Program compileWith(int compilerType, const std::string& source, int optimize, int linkerMode) {
  static const base::StringList library = ccomp::builtinLibraryLines();
  toolchain::BuildSettings settings;
  settings.CompilerType = compilerType;
  settings.OptimizeLevel = optimize;
  settings.AutoLinkerMode = linkerMode;
  const toolchain::BuildResult built =
      toolchain::Toolchain(library).BuildC(source, kFileName, settings);
  if (built.compileErrors == 0) return programOf(*built.assembler, built.assembly.text());
  Program program;
  program.errors = built.compileErrors;
  program.errorText = built.log.text();
  program.source = built.assembly.text();
  return program;
}

}  // namespace

Program compileSmallC(const std::string& source, int optimize, int linkerMode) {
  return compileWith(0, source, optimize, linkerMode);
}

Program compileFastC(const std::string& source, int optimize, int linkerMode) {
  return compileWith(1, source, optimize, linkerMode);
}

}  // namespace libtest
