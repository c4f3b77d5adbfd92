// Assembler throughput: generated sources of 24,000 and 240,000 lines
// (instruction mix, labels, forward references, data; about 42 KB of code per
// 24,000 lines, each such block assembled again from 1000h) assembled by
// tools/asmbuild and by pasmo in the same run. Prints lines per second for
// both (by processor time), their ratio and the peak memory of both at each
// size. Goals at 240,000 lines: a ratio to pasmo of at least 7.3, which the
// assembler has reached and holds (the first goal, 5.3, stood for four times
// sjasmplus, which ran 1.33 times pasmo side by side); and a peak under
// 15,000 KB (twice sjasmplus's 7.5 MB).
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
  const double oursRate = lines / ours.seconds, peerRate = lines / peer.seconds;
  std::printf("source: %d lines, %ju bytes of code\n", lines, static_cast<uintmax_t>(size));
  std::printf(
      "ours:  %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB, %.0f bytes a line)\n",
      oursRate, ours.seconds * 1e3, ours.wall * 1e3, ours.maxRssKb, ours.maxRssKb * 1024.0 / lines);
  std::printf("pasmo: %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB)\n", peerRate,
              peer.seconds * 1e3, peer.wall * 1e3, peer.maxRssKb);
  std::printf(
      "ratio ours/pasmo: %.2f (goal >= 7.3), peak memory ours/pasmo: %.2f (goal: under "
      "15000 KB at 240000 lines)\n",
      oursRate / peerRate, static_cast<double>(ours.maxRssKb) / peer.maxRssKb);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::filesystem::temp_directory_path() / "tvc-bench-asm";
  std::filesystem::create_directories(dir);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  for (int lines : {BLOCK_LINES, 10 * BLOCK_LINES})
    if (!benchSize(lines, rounds, dir)) return 1;
  return 0;
}
