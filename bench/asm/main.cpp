// Assembler throughput: generated sources of 24,000 and 240,000 lines
// (instruction mix, labels, forward references, data; about 42 KB of code per
// 24,000 lines, each such block assembled again from 1000h) assembled by
// tools/asmbuild and by pasmo in the same run. Prints lines per second for
// both (by processor time), their ratio (goal: at least 3), and the peak
// memory of both at each size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int BLOCK_LINES = 24000;

// The common dialect of both assemblers: labels with colons, equ, db/dw/ds.
std::string generateSource(int lines) {
  std::mt19937 rng(1968);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* r8[] = {"a", "b", "c", "d", "e", "h", "l"};
  const char* r16[] = {"bc", "de", "hl"};
  std::ostringstream out;
  out << "\torg 1000h\n";
  int written = 1, label = 0, constant = 0, jump = 0;
  int next_block = BLOCK_LINES;
  while (written < lines) {
    // Every block's code goes to the same addresses: the output stays within 64 KB.
    if (written >= next_block) {
      out << "\torg 1000h\n";
      ++written;
      next_block += BLOCK_LINES;
    }
    const int kind = pick(100);
    if (kind < 8) {
      out << "L" << label++ << ":\n";
    } else if (kind < 14) {
      out << "; routine part " << written << "\n";
    } else if (kind < 17) {
      out << "C" << constant++ << "\tequ " << pick(200) << "+" << pick(50) << "\n";
    } else if (kind < 21) {
      out << "\tdb " << pick(256) << "," << pick(256) << "," << pick(256) << "," << pick(256)
          << ",0\n";
    } else if (kind < 23) {
      out << "\tdw L" << label + pick(20) << "\n";  // forward
    } else if (kind < 33) {
      out << "\tld " << r8[pick(7)] << "," << r8[pick(7)] << "\n";
    } else if (kind < 41) {
      out << "\tld " << r16[pick(3)] << "," << pick(65536) << "\n";
    } else if (kind < 47) {
      out << "\tld a,(ix+" << pick(100) << ")\n";
    } else if (kind < 53) {
      out << "\tadd a," << r8[pick(7)] << "\n";
    } else if (kind < 58) {
      out << "\tcp " << pick(256) << "\n";
    } else if (kind < 64) {
      out << "\tcall L" << label + 1 + pick(40) << "\n";  // forward
    } else if (kind < 68) {
      out << "\tjp nz,L" << (label > 0 ? pick(label) : 0) << "\n";
    } else if (kind < 72) {
      out << "\tjr z,J" << jump << "\n\tinc a\nJ" << jump << ":\n";  // short forward
      ++jump;
      written += 2;
    } else if (kind < 75) {
      out << "J" << jump << ":\tdec a\n\tdjnz J" << jump << "\n";  // short backward
      ++jump;
      ++written;
    } else if (kind < 80) {
      out << "\tpush " << r16[pick(3)] << "\n\tpop " << r16[pick(3)] << "\n";
      ++written;
    } else if (kind < 84) {
      out << "\tinc " << r16[pick(3)] << "\n";
    } else if (kind < 88) {
      out << "\tld (" << 0x8000 + pick(0x1000) << "),a\n";
    } else if (kind < 91) {
      out << "\tld a,C" << (constant > 0 ? pick(constant) : 0) << "\n";
      if (constant == 0) out << "C0\tequ 1\n", ++constant, ++written;
    } else if (kind < 95) {
      out << "\tset " << pick(8) << ",(iy+" << pick(50) << ")\n";
    } else {
      out << "\tret\n";
    }
    ++written;
  }
  // Every forward label exists.
  for (int i = 0; i < 64; ++i) out << "L" << label++ << ":\tnop\n";
  return out.str();
}

// Processor time of the child (user + system): the shared machine's load
// disturbs wall-clock time far more than it disturbs this.
struct Run {
  double seconds;
  double wall;
  long maxRssKb;
  int status;
};

Run runProcess(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devnull = ::open("/dev/null", 1);
    ::dup2(devnull, 1);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {cpu, wall, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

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
  std::printf("ratio ours/pasmo: %.2f (goal >= 3), peak memory ours/pasmo: %.2f\n",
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
