#include "toolchain/Toolchain.h"

#include <type_traits>

#include "base/Files.h"
#include "base/OutputFiles.h"
#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "ccomp/smallc/CComp.h"
#include "toolchain/TeeLog.h"

namespace toolchain {

namespace {

// The name the compiler's output is read under when the assembler is asked about it: in the
// source's folder, where the output's includes are looked for first.
std::string outputName(const std::string& sourceFolder) {
  return base::files::joinPath(sourceFolder.empty() ? "." : sourceFolder, "compiled.zq80asm");
}

// One compiler object per build, of the kind the settings choose.
template <class Compiler>
CompileResult compileWith(ccomp::AutoLinker& linker, std::string_view source,
                          const BuildSettings& settings, const std::string& sourceFolder,
                          base::OutputLog* log, std::string_view utf8Original,
                          const std::atomic<bool>* stop) {
  Compiler compiler(&linker, log);
  compiler.StopFlag = stop;
  // What the output defines, with its "#asm" blocks and the files they include, is the
  // assembler's to say.
  compiler.AssemblerValues = [&](const base::StringList& output,
                                 const std::vector<std::string>& expressions) {
    ccomp::CCompBase::AssemblerAnswer answer;
    answer.Values = ValuesAfterReading(output, expressions, outputName(sourceFolder), settings,
                                       &answer.UnreadFiles, stop);
    return answer;
  };
  compiler.AddSource(source, false);
  if (!utf8Original.empty()) compiler.NoteOriginalText(utf8Original);
  compiler.OptimizeLevel = settings.OptimizeLevel;
  compiler.AutoLinkerMode = settings.AutoLinkerMode;
  compiler.HeapStart = settings.HeapStart;
  compiler.HeapSize = settings.HeapSize;
  // Fast C has no "#include".
  if constexpr (std::is_same_v<Compiler, ccomp::CComp>) compiler.SourceFolder = sourceFolder;
  compiler.Compile();
  if (compiler.Stopped || (stop && *stop)) {
    CompileResult stopped;
    stopped.stopped = true;
    return stopped;
  }
  if (log) log->repaint();
  CompileResult result{compiler.GetErrorCount(), compiler.GetOutput(),
                       std::move(compiler.ReadFiles)};
  // What the program's own assembly reads (an "#asm" block's include or incbin) is an input: no
  // output of the build may be written over it, the generated text included, which is written
  // before it is assembled. So is what the blocks the conditions skipped would read, as a
  // skipped header is: other defines take them.
  if (!compiler.AssemblyLines.empty())
    for (auto& path :
         FilesAssemblyReads(std::move(compiler.AssemblyLines), outputName(sourceFolder), settings))
      result.inputs.push_back(std::move(path));
  return result;
}

}  // namespace

struct Toolchain::Impl {
  // The linker keeps a pointer to the base library: it lives as long.
  base::StringList baseLibrary;
  bool builtin = true;
  std::unique_ptr<ccomp::AutoLinker> linker;
};

Toolchain::Toolchain() : impl_(std::make_unique<Impl>()) {}

Toolchain::Toolchain(const base::StringList& baseLibrary) : impl_(std::make_unique<Impl>()) {
  impl_->baseLibrary = baseLibrary;
  impl_->builtin = false;
}

Toolchain::~Toolchain() = default;

ccomp::AutoLinker& Toolchain::Linker() {
  if (!impl_->linker) {
    if (impl_->builtin) impl_->baseLibrary = ccomp::builtinLibraryLines();
    impl_->linker = std::make_unique<ccomp::AutoLinker>(&impl_->baseLibrary);
  }
  return *impl_->linker;
}

void Toolchain::SetLibraryFiles(const std::vector<std::string>& files) {
  Linker().LibraryFiles = base::StringList(files);
  ReloadLinker();
}

void Toolchain::ReloadLinker() { Linker().Reload(); }

CompileResult Toolchain::Compile(std::string_view source, const BuildSettings& settings,
                                 const std::string& sourceFolder, base::OutputLog* log,
                                 std::string_view utf8Original) {
  return toolchain::Compile(Linker(), source, settings, sourceFolder, log, utf8Original);
}

CompileResult Compile(ccomp::AutoLinker& linker, std::string_view source,
                      const BuildSettings& settings, const std::string& sourceFolder,
                      base::OutputLog* log, std::string_view utf8Original,
                      const std::atomic<bool>* stop) {
  CompileResult result = settings.CompilerType == 0
                             ? compileWith<ccomp::CComp>(linker, source, settings, sourceFolder,
                                                         log, utf8Original, stop)
                             : compileWith<ccomp::CCompF>(linker, source, settings, sourceFolder,
                                                          log, utf8Original, stop);
  if (result.stopped) return result;
  if (log) log->addPlain("Hibák száma: " + std::to_string(result.errors));
  // The routine libraries the linker read are inputs as the headers are.
  for (const auto& library : linker.LibraryFiles) result.inputs.push_back(library);
  return result;
}

BuildResult Toolchain::BuildC(std::string_view source, const std::string& fileName,
                              const BuildSettings& settings, base::OutputLog* log) {
  BuildResult result;
  TeeLog tee(result.log, log);
  CompileResult compiled = Compile(source, settings, base::files::folderOf(fileName), &tee);
  result.compileErrors = compiled.errors;
  result.assembly = std::move(compiled.output);
  BuildSettings withHeaders = settings;
  for (auto& header : compiled.inputs) withHeaders.OtherInputs.push_back(std::move(header));
  if (result.compileErrors != 0) {
    // No assembly and nothing removed: the pane says when the CAS file of an
    // earlier build is older than the source.
    std::vector<std::string> inputs = withHeaders.OtherInputs;
    inputs.push_back(fileName);
    if (!settings.CasFile.empty())
      base::files::reportOutdatedOutputs({settings.CasFile}, inputs, &tee);
    return result;
  }
  result.assembler = NewAssembler(withHeaders);
  if (Assemble(*result.assembler, result.assembly, fileName, withHeaders, &tee))
    CasImage(*result.assembler, result.cas);
  return result;
}

}  // namespace toolchain
