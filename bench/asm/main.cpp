// Assembler throughput: generated sources of 24,000 and 240,000 lines
// (instruction mix, labels, forward references, data; one program each, the
// longer one in ten blocks with their own address ranges) assembled by
// tools/asmbuild and by pasmo in the same run, after checking that both write
// the same bytes. Prints lines per second for both (by processor time), their
// ratio and the peak memory of both at each size. Goals at 240,000 lines: a
// ratio to pasmo of at least 7.3, which the assembler has reached and holds
// (the first goal, 5.3, stood for four times sjasmplus, which ran 1.33 times
// pasmo side by side); and a peak under 15,000 KB (twice sjasmplus's 7.5 MB).
//
// Then macro expansion alone (our dialect; the peer writes macros otherwise):
// calls of a one-line macro and a doubling nest of macros, each at two sizes
// four times apart. Goal: time grows with the lines produced, at most 5 times
// for 4 times the lines.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AsmBench.h"
#include "base/Files.h"

namespace {

using bench::BLOCK_LINES;
using bench::generateSource;
using bench::Run;
using bench::runProcess;

Run best(const std::vector<std::string>& args, int rounds) {
  Run b{1e9, 1e9, 0, 0};
  for (int i = 0; i < rounds; ++i) {
    const Run r = runProcess(args);
    if (r.status != 0) return r;
    if (r.seconds < b.seconds) b = r;
    if (r.maxRssKb > b.maxRssKb) b.maxRssKb = r.maxRssKb;
  }
  return b;
}

// Assembles a source of `lines` lines with both; false when one failed.
bool benchSize(int lines, int rounds, const std::string& dir) {
  const std::string name = dir + "/bench" + std::to_string(lines);
  const std::string src = name + ".asm";
  std::ofstream(src) << generateSource(lines);
  const std::string asmbuild = std::string(TVC_BIN_DIR) + "/asmbuild";

  const Run ours = best({asmbuild, "-o", name + ".cas", src}, rounds);
  if (ours.status != 0) {
    std::printf("asmbuild failed (status %d)\n", ours.status);
    return false;
  }
  const auto size = std::filesystem::file_size(name + ".cas") - 144;
  const Run peer = best({"pasmo", src, name + ".bin"}, rounds);
  if (peer.status != 0) {
    std::printf("pasmo failed (status %d)\n", peer.status);
    return false;
  }
  // The same program from both, or the figures compare different work.
  const auto cas = base::files::readFile(name + ".cas");
  const auto bin = base::files::readFile(name + ".bin");
  if (!cas || !bin || cas->size() < 144 ||
      !std::equal(cas->begin() + 144, cas->end(), bin->begin(), bin->end())) {
    size_t differ = 0;
    if (cas && bin && cas->size() >= 144)
      for (size_t i = 0; i < bin->size() && 144 + i < cas->size(); ++i)
        differ += (*cas)[144 + i] != (*bin)[i];
    std::printf("ours and pasmo's images differ (%zu of %zu bytes, sizes %zu and %zu)\n", differ,
                bin ? bin->size() : 0, cas && cas->size() >= 144 ? cas->size() - 144 : 0,
                bin ? bin->size() : 0);
    return false;
  }
  const double oursRate = lines / ours.seconds, peerRate = lines / peer.seconds;
  std::printf("source: %d lines, %ju bytes of code, the same bytes from both\n", lines,
              static_cast<uintmax_t>(size));
  std::printf(
      "ours:  %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB, %.0f bytes a line)\n",
      oursRate, ours.seconds * 1e3, ours.wall * 1e3, ours.maxRssKb, ours.maxRssKb * 1024.0 / lines);
  std::printf("pasmo: %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB)\n", peerRate,
              peer.seconds * 1e3, peer.wall * 1e3, peer.maxRssKb);
  // The goals are for the long source only.
  const bool goals = lines == 10 * BLOCK_LINES;
  std::printf("ratio ours/pasmo: %.2f%s, peak memory ours/pasmo: %.2f%s\n", oursRate / peerRate,
              goals ? " (goal >= 7.3)" : "", static_cast<double>(ours.maxRssKb) / peer.maxRssKb,
              goals ? " (goal: ours under 15000 KB)" : "");
  return true;
}

// A source of `calls` calls of a one-line macro.
std::string macroCalls(int calls) {
  std::string s = "\torg 0\n#macro one(x)\n\tdb x\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\tone(" + std::to_string(i & 0xFF) + ")\n";
  return s;
}

// A source whose one call expands to 2^depth lines through `depth` macros
// that each call the one below twice.
std::string macroNest(int depth) {
  std::string s = "\torg 0\n#macro m0()\n\tnop\n#endm\n";
  for (int k = 1; k <= depth; ++k) {
    const std::string below = "m" + std::to_string(k - 1) + "()";
    s += "#macro m" + std::to_string(k) + "()\n\t" + below + "\n\t" + below + "\n#endm\n";
  }
  return s + "\tm" + std::to_string(depth) + "()\n";
}

// Times our assembler on two sources whose expansions differ fourfold.
bool benchMacros(const char* what, const std::string& small, const std::string& large,
                 int smallLines, int rounds, const std::string& dir) {
  const std::string asmbuild = std::string(TVC_BIN_DIR) + "/asmbuild";
  Run runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = dir + "/macro" + std::to_string(i);
    std::ofstream(name + ".asm") << (i == 0 ? small : large);
    runs[i] = best({asmbuild, "-o", name + ".cas", name + ".asm"}, rounds);
    if (runs[i].status != 0) {
      std::printf("asmbuild failed on the %s (status %d)\n", what, runs[i].status);
      return false;
    }
  }
  std::printf(
      "%s: %d lines produced in %.1f ms, %d in %.1f ms (%.0f lines/s); 4x the lines took "
      "%.2fx the time (goal <= 5)\n",
      what, smallLines, runs[0].seconds * 1e3, 4 * smallLines, runs[1].seconds * 1e3,
      4 * smallLines / runs[1].seconds, runs[1].seconds / runs[0].seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::filesystem::temp_directory_path() / "tvc-bench-asm";
  std::filesystem::create_directories(dir);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  for (int lines : {BLOCK_LINES, 10 * BLOCK_LINES})
    if (!benchSize(lines, rounds, dir)) return 1;
  if (!benchMacros("macro calls", macroCalls(16000), macroCalls(64000), 16000, rounds, dir) ||
      !benchMacros("nested macros", macroNest(13), macroNest(15), 1 << 13, rounds, dir))
    return 1;
  return 0;
}
