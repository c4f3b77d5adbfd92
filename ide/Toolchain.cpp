#include "ide/Toolchain.h"

#include "ccomp/fastc/CCompF.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "ccomp/smallc/CComp.h"

namespace ide {

struct Toolchain::Impl {
  // The linker keeps a pointer to the built-in library: it lives as long.
  base::StringList baseLibrary;
  std::unique_ptr<ccomp::AutoLinker> linker;
};

Toolchain::Toolchain() : impl_(std::make_unique<Impl>()) {}
Toolchain::~Toolchain() = default;

void Toolchain::CreateLinker() {
  if (impl_->linker) return;
  impl_->baseLibrary = ccomp::builtinLibraryLines();
  impl_->linker = std::make_unique<ccomp::AutoLinker>(&impl_->baseLibrary);
}

void Toolchain::SetLibraryFiles(const std::vector<std::string>& files) {
  CreateLinker();
  impl_->linker->LibraryFiles = base::StringList(files);
  ReloadLinker();
}

void Toolchain::ReloadLinker() {
  CreateLinker();
  impl_->linker->Reload();
}

namespace {

// One compiler object per build, as the workbench's build driver makes it.
template <class Compiler>
Toolchain::CompileResult compileWith(Compiler& compiler, const std::string& source,
                                     const Toolchain::CompileOptions& options) {
  compiler.AddSource(source, false);
  compiler.OptimizeLevel = options.optimizeLevel;
  compiler.AutoLinkerMode = options.autoLinkerMode;
  compiler.HeapStart = options.heapStart;
  compiler.HeapSize = options.heapSize;
  compiler.Compile();
  return {compiler.GetErrorCount(), compiler.GetOutput()};
}

}  // namespace

Toolchain::CompileResult Toolchain::Compile(const std::string& source,
                                            const CompileOptions& options, base::OutputLog* log) {
  CreateLinker();
  if (options.fast) {
    ccomp::CCompF compiler(impl_->linker.get(), log);
    return compileWith(compiler, source, options);
  }
  ccomp::CComp compiler(impl_->linker.get(), log);
  compiler.SourceFolder = options.sourceFolder;
  return compileWith(compiler, source, options);
}

}  // namespace ide
