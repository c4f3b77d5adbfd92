// The assembly half of the pipeline: it needs no compiler and no routine
// library, so the assembler's tool links without them.
#include "base/Files.h"
#include "base/Text.h"
#include "toolchain/TeeLog.h"
#include "toolchain/Toolchain.h"

namespace toolchain {

namespace {
// One run of assembler with the settings' autostart mark and CAS file and
// the log as its output pane; run starts it.
template <typename Run>
bool assembleWith(z80asm& assembler, const BuildSettings& settings, base::OutputLog* log, Run run) {
  assembler.AutoRun = settings.AutoRun;
  assembler.CasFile = settings.CasFile;
  assembler.OtherInputs = settings.OtherInputs;
  assembler.OutputLog = log;
  run(assembler);
  assembler.OutputLog = nullptr;
  assembler.CasFile.clear();
  assembler.OtherInputs.clear();
  return assembler.ErrorCount == 0;
}

template <typename Run>
BuildResult buildWith(const BuildSettings& settings, base::OutputLog* log, Run run) {
  BuildResult result;
  TeeLog tee(result.log, log);
  result.assembler = NewAssembler(settings);
  if (assembleWith(*result.assembler, settings, &tee, run)) CasImage(*result.assembler, result.cas);
  return result;
}
}  // namespace

BuildResult BuildAsm(base::StringList lines, const std::string& fileName,
                     const BuildSettings& settings, base::OutputLog* log) {
  return buildWith(settings, log, [&](z80asm& a) { a.Assemble(std::move(lines), fileName); });
}

BuildResult BuildAsmText(std::string text, const std::string& fileName,
                         const BuildSettings& settings, base::OutputLog* log) {
  return buildWith(settings, log, [&](z80asm& a) { a.AssembleText(std::move(text), fileName); });
}

std::vector<std::string> CIncludedFiles(std::string_view source, const std::string& sourceFolder) {
  std::vector<std::string> files;
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() < 8 ||
        !base::text::equalsIgnoreCase(std::string(line.substr(0, 8)), "#include"))
      continue;
    line.remove_prefix(8);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || (line.front() != '"' && line.front() != '<')) continue;
    const size_t close = line.find(line.front() == '"' ? '"' : '>', 1);
    if (close == std::string_view::npos) continue;
    const std::string name = base::text::cp1250ToUtf8(std::string(line.substr(1, close - 1)));
    const auto path = base::files::resolveInFolder(sourceFolder.empty() ? "." : sourceFolder, name);
    if (path && base::files::isRegularFile(*path)) files.push_back(*path);
  }
  return files;
}

std::unique_ptr<z80asm> NewAssembler(const BuildSettings& settings) {
  auto assembler = std::make_unique<z80asm>();
  assembler->IncludeDirs = settings.IncludeDirs;
  return assembler;
}

bool Assemble(z80asm& assembler, base::StringList lines, const std::string& fileName,
              const BuildSettings& settings, base::OutputLog* log) {
  return assembleWith(assembler, settings, log,
                      [&](z80asm& a) { a.Assemble(std::move(lines), fileName); });
}

bool CasImage(const z80asm& assembler, std::vector<uint8_t>& out) {
  out.clear();
  return assembler.WriteCas(out);
}

void LogCasWritten(const z80asm& assembler, const std::string& path, base::OutputLog* log) {
  if (!log) return;
  std::vector<uint8_t> cas;
  assembler.WriteCas(cas);
  log->addPlain("CAS kiírása: " + path);
  log->addPlain("Legenerált CAS mérete: " + std::to_string(cas.size()));
}

}  // namespace toolchain
