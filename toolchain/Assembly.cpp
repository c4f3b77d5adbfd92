// The assembly half of the pipeline: it needs no compiler and no routine
// library, so the assembler's tool links without them.
#include "toolchain/TeeLog.h"
#include "toolchain/Toolchain.h"

namespace toolchain {

BuildResult BuildAsm(base::StringList lines, const std::string& fileName,
                     const BuildSettings& settings, base::OutputLog* log) {
  BuildResult result;
  TeeLog tee(result.log, log);
  result.assembler = NewAssembler(settings);
  if (Assemble(*result.assembler, std::move(lines), fileName, settings, &tee))
    CasImage(*result.assembler, result.cas);
  return result;
}

std::unique_ptr<z80asm> NewAssembler(const BuildSettings& settings) {
  auto assembler = std::make_unique<z80asm>();
  assembler->IncludeDirs = settings.IncludeDirs;
  return assembler;
}

bool Assemble(z80asm& assembler, base::StringList lines, const std::string& fileName,
              const BuildSettings& settings, base::OutputLog* log) {
  assembler.AutoRun = settings.AutoRun;
  assembler.CasFile = settings.CasFile;
  assembler.OutputLog = log;
  assembler.Assemble(std::move(lines), fileName);
  assembler.OutputLog = nullptr;
  assembler.CasFile.clear();
  return assembler.ErrorCount == 0;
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
