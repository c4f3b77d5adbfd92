// Compile speed of the Small C and Fast C compilers on a generated source of
// 5,000 lines, in lines per second, against SDCC (when it is installed) on the
// same text; then, for a handful of programs, the T-states of a run on our
// Z80 core and the bytes of the program image under Small C and Fast C.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "base/OutputLog.h"
#include "toolchain/Toolchain.h"
#ifdef HAVE_LIB_HARNESS
#include "bench/Usage.h"
#include "tests/lib/LibHarness.h"
#endif

namespace {

// A function of 20 lines in the subset both compilers take, adding its result to `global`.
std::string functionText(const std::string& n, const std::string& global) {
  std::string s = "int f" + n + "(int a, int b) {\n";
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
  s += "  " + global + " = " + global + " + s;\n";
  s += "  return s + " + n + ";\n";
  s += "}\n";
  return s;
}

std::string generatedSource(int lines) {
  std::string s = "int total;\nint table[16];\n";
  for (int f = 0, written = 2; written + 20 <= lines; ++f, written += 20)
    s += functionText(std::to_string(f), "total");
  s += "int main() { return f0(3, 4); }\n";
  return s;
}

// A program whose functions each come with a global of their own, as a game's modules do: the
// globals land in the heap block near the listing's start while the code grows behind it.
std::string generatedModules(int lines) {
  std::string s = "int table[16];\n";
  for (int f = 0, written = 1; written + 21 <= lines; ++f, written += 21) {
    const std::string n = std::to_string(f);
    s += "int g" + n + ";\n" + functionText(n, "g" + n);
  }
  s += "int main() { return f0(3, 4); }\n";
  return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per compile of the source, and the errors of all rounds.
double timeCompiles(toolchain::Toolchain& tc, const std::string& source,
                    const toolchain::BuildSettings& settings, int rounds, int& errors) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    base::RecordingOutputLog log;
    errors += tc.Compile(source, settings, "", &log).errors;
  }
  return secondsSince(start) / rounds;
}

#ifdef HAVE_LIB_HARNESS
// Programs without recursion, in the subset both compilers take.
const char* const kPrograms[][2] = {
    {"loops",
     "int a[64]; int s;\nmain() { int i; int j; s = 0;\n"
     "  for (j = 0; j < 20; j++) for (i = 0; i < 64; i++) { a[i] = i * 3 + j; s += a[i]; } }\n"},
    {"strings",
     "char b[64]; int n;\nmain() { int i; n = 0;\n"
     "  for (i = 0; i < 30; i++) { strcpy(b, \"hello, world\"); strcat(b, \"!!\"); n += strlen(b); "
     "} }\n"},
    {"structs",
     "struct pt { int x; int y; char c; };\nstruct pt p[16]; int s;\n"
     "main() { int i; struct pt *q; s = 0;\n"
     "  for (i = 0; i < 16; i++) { p[i].x = i; p[i].y = i * 2; }\n"
     "  for (i = 0; i < 16; i++) { q = &p[i]; s += q->x + q->y; } }\n"},
    {"calls",
     "int r;\nint mac(int a, int b, int c) { return a * b + c; }\n"
     "main() { int i; r = 0; for (i = 0; i < 200; i++) r = mac(i, 3, r) & 4095; }\n"},
};

// T-states of main and the bytes from the program's start to its last non-zero byte.
void runFigures(libtest::Compiler compiler, const char* source, int optimize) {
  const libtest::Program p = compiler == libtest::Compiler::FastC
                                 ? libtest::compileFastC(source, optimize, 0)
                                 : libtest::compileSmallC(source, optimize, 0);
  if (p.errors) {
    std::printf(" %22s", "errors");
    return;
  }
  libtest::Machine m(p, compiler);
  const bool ok = m.callC("qmain", {}, 200000000);
  constexpr int kStart = 6639;
  int last = kStart;
  for (int a = kStart; a < 65536; ++a)
    if (p.memory[a]) last = a;
  std::printf(" %12llu T %6d B%s", static_cast<unsigned long long>(m.tstatesUsed),
              last - kStart + 1, ok ? "" : "!");
}
#endif

}  // namespace

constexpr const char* kUsage =
    "usage: bench_ccomp\n"
    "Prints both C compilers' compile speed on a generated 5,000-line program, then compiles\n"
    "and runs the sample programs with each build and prints their sizes and running times.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  constexpr int kLines = 5000;
  const std::string source = generatedSource(kLines);
  // One toolchain for all rounds, as the workbench keeps one for its builds.
  toolchain::Toolchain tc;
  tc.Linker();
  const toolchain::BuildSettings settings;
  const int rounds = 5;
  int errors = 0;
  const double ours = timeCompiles(tc, source, settings, rounds, errors);
  std::printf("Small C: %d lines in %.3f s, %.0f lines/s%s\n", kLines, ours, kLines / ours,
              errors ? " (with errors)" : "");
  int fastErrors = 0;
  toolchain::BuildSettings fastSettings;
  fastSettings.CompilerType = 1;
  const double fast = timeCompiles(tc, source, fastSettings, rounds, fastErrors);
  std::printf("Fast C:  %d lines in %.3f s, %.0f lines/s%s\n", kLines, fast, kLines / fast,
              fastErrors ? " (with errors)" : "");
  errors += fastErrors;
  // Growth: the time a line takes should not grow with the program (both compilers, optimised).
  for (int compiler : {0, 1}) {
    toolchain::BuildSettings growth;
    growth.CompilerType = compiler;
    std::printf("%s growth:", compiler ? "Fast C " : "Small C");
    double first = 0, last = 0;
    for (int lines : {256, 1024, 4096, 16384}) {
      int growthErrors = 0;
      // The small programs several times, so that each size is timed over as many lines.
      const double t =
          timeCompiles(tc, generatedModules(lines), growth, 16384 / lines, growthErrors);
      const double perLine = t / lines;
      if (first == 0) first = perLine;
      last = perLine;
      std::printf(" %d lines %.3f s%s;", lines, t, growthErrors ? " (with errors)" : "");
      errors += growthErrors;
    }
    std::printf(" time per line, largest against smallest: %.1f\n", last / first);
  }
#ifdef HAVE_LIB_HARNESS
  std::printf("%-8s %22s %22s %22s\n", "program", "Small C", "Fast C", "Fast C optimised");
  for (const auto& program : kPrograms) {
    std::printf("%-8s", program[0]);
    runFigures(libtest::Compiler::SmallC, program[1], 1);
    runFigures(libtest::Compiler::FastC, program[1], 0);
    runFigures(libtest::Compiler::FastC, program[1], 1);
    std::printf("\n");
  }
#endif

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
  std::printf("ratio (SDCC time / Fast C time): %.1f\n", peer / fast);
  return errors ? 1 : 0;
}
