// What the assembler's and the workbench's benchmarks share: the generated
// source they assemble (instruction mix, labels, forward references and data
// in the common dialect of our assembler and pasmo: labels with colons, equ,
// db/dw/ds; every 24,000-line block is assembled again from 1000h, so the
// output stays within 64 KB) and the timing of a peer's whole run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline constexpr int BLOCK_LINES = 24000;

inline std::string generateSource(int lines) {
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

inline Run runProcess(const std::vector<std::string>& args) {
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

}  // namespace bench
