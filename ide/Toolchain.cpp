#include "ide/Toolchain.h"

namespace ide {

// Until the assembler and the compilers join the build, a build reports that
// they are missing and counts it as one error.
struct Toolchain::Impl {
  int errors = -1;
};

namespace {
void reportMissing(base::OutputLog* log, const char* what) {
  if (log)
    log->addLine(std::string(what) + " nem érhető el ebben a változatban.", base::colors::kRed);
}
}  // namespace

Toolchain::Toolchain() : impl_(std::make_unique<Impl>()) {}
Toolchain::~Toolchain() = default;

void Toolchain::CreateLinker() {}
void Toolchain::SetLibraryFiles(const std::vector<std::string>&) {}
void Toolchain::SetIncludeDirs(const std::vector<std::string>&) {}

int Toolchain::Assemble(const base::StringList&, const std::string&, bool, base::OutputLog* log) {
  reportMissing(log, "Az assembler");
  impl_->errors = 1;
  return 1;
}

int Toolchain::ErrorCount() const { return impl_->errors; }
std::vector<uint8_t> Toolchain::WriteCas() { return {}; }
base::StringList Toolchain::MemBlockSummary() const { return {}; }
base::StringList Toolchain::MemBlockDetails() const { return {}; }

Toolchain::CompileResult Toolchain::Compile(const std::string&, const CompileOptions&,
                                            base::OutputLog* log) {
  reportMissing(log, "A C fordító");
  return {1, {}};
}

}  // namespace ide
