// Compile speed of the Small C compiler on a generated source of 5,000 lines,
// in lines per second, against SDCC (when it is installed) on the same text.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "base/OutputLog.h"
#include "toolchain/Toolchain.h"

namespace {

// Functions of 20 lines each, in the subset both compilers take.
std::string generatedSource(int lines) {
  std::string s = "int total;\nint table[16];\n";
  int written = 2;
  for (int f = 0; written + 20 <= lines; ++f) {
    const std::string n = std::to_string(f);
    s += "int f" + n + "(int a, int b) {\n";
    s += "  int i;\n  int s;\n  s = 0;\n";
    s += "  for (i = 0; i < a; i++) {\n";
    s += "    if (i % 3 == 0) s += b * 3;\n";
    s += "    else s -= i / 2;\n";
    s += "    table[i & 15] = s;\n";
    s += "  }\n";
    s += "  while (s > 100) {\n";
    s += "    s = s - 7;\n";
    s += "  }\n";
    s += "  switch (a) {\n";
    s += "  case 1: s = s + 1; break;\n";
    s += "  case 2: s = s << 2; break;\n";
    s += "  default: s = s ^ 5;\n";
    s += "  }\n";
    s += "  total = total + s;\n";
    s += "  return s + " + n + ";\n";
    s += "}\n";
    written += 20;
  }
  s += "int main() { return f0(3, 4); }\n";
  return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kLines = 5000;
  const std::string source = generatedSource(kLines);
  // One toolchain for all rounds, as the workbench keeps one for its builds.
  toolchain::Toolchain tc;
  tc.Linker();
  const toolchain::BuildSettings settings;
  const int rounds = 5;
  int errors = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    base::RecordingOutputLog log;
    errors += tc.Compile(source, settings, "", &log).errors;
  }
  const double ours = secondsSince(start) / rounds;
  std::printf("Small C: %d lines in %.3f s, %.0f lines/s%s\n", kLines, ours, kLines / ours,
              errors ? " (with errors)" : "");

  // The peer: SDCC compiling the same text to Z80 assembly.
  if (std::system("command -v sdcc >/dev/null 2>&1") != 0) {
    std::printf("SDCC: not installed, no ratio\n");
    return errors ? 1 : 0;
  }
  const std::string dir = "/tmp/bench_ccomp_" + std::to_string(::getpid());
  std::system(("mkdir -p " + dir).c_str());
  base::files::writeFile(dir + "/gen.c", source);
  const auto peerStart = std::chrono::steady_clock::now();
  const int rc = std::system(("cd " + dir + " && sdcc -mz80 -S gen.c >/dev/null 2>&1").c_str());
  const double peer = secondsSince(peerStart);
  std::system(("rm -rf " + dir).c_str());
  if (rc != 0) {
    std::printf("SDCC: failed on the source, no ratio\n");
    return errors ? 1 : 0;
  }
  std::printf("SDCC:    %d lines in %.3f s, %.0f lines/s\n", kLines, peer, kLines / peer);
  std::printf("ratio (SDCC time / Small C time): %.1f\n", peer / ours);
  return errors ? 1 : 0;
}
