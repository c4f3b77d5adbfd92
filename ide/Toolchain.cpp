#include "ide/Toolchain.h"

#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "ccomp/smallc/CComp.h"

namespace ide {

struct Toolchain::Impl {
  // The linker keeps a pointer to the built-in library: it lives as long.
  base::StringList baseLibrary;
  std::unique_ptr<ccomp::AutoLinker> linker;
};

namespace {
void reportMissing(base::OutputLog* log, const char* what) {
  if (log)
    log->addLine(std::string(what) + " nem érhető el ebben a változatban.", base::colors::kRed);
}
}  // namespace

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

Toolchain::CompileResult Toolchain::Compile(const std::string& source,
                                            const CompileOptions& options, base::OutputLog* log) {
  if (options.fast) {
    reportMissing(log, "A Fast C fordító");
    return {1, {}};
  }
  CreateLinker();
  ccomp::CComp compiler(impl_->linker.get(), log);
  compiler.AddSource(source, false);
  compiler.OptimizeLevel = options.optimizeLevel;
  compiler.AutoLinkerMode = options.autoLinkerMode;
  compiler.HeapStart = options.heapStart;
  compiler.HeapSize = options.heapSize;
  compiler.SourceFolder = options.sourceFolder;
  compiler.Compile();
  return {compiler.GetErrorCount(), compiler.GetOutput()};
}

}  // namespace ide
