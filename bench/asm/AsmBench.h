// What the assembler's and the workbench's benchmarks share: the generated
// source they assemble (instruction mix, labels, forward references and data
// in the common dialect of our assembler and pasmo: labels with colons, equ,
// db/dw/ds) and the timing of a peer's whole run, started from a launcher
// process so that its peak memory is its own. A source of one 24,000-line
// block is about 42 KB of code from 1000h; a longer source is one program of
// several such blocks, each in its own range of the 60 KB above 1000h, so
// its lines carry code more thinly (the others are labels, constants and
// comments) and every assembler writes the same image.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline constexpr int BLOCK_LINES = 24000;

// wholeMemory: the blocks share the whole 64 KB from 0000h instead of the
// 60 KB above 1000h, and the comments are Hungarian, as a user's are.
inline std::string generateSource(int lines, bool wholeMemory = false) {
  std::mt19937 rng(1968);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* r8[] = {"a", "b", "c", "d", "e", "h", "l"};
  const char* r16[] = {"bc", "de", "hl"};
  std::ostringstream out;
  const int start = wholeMemory ? 0 : 0x1000;
  const char* comment = wholeMemory ? "; rutin része " : "; routine part ";
  out << "\torg " << start << "\n";
  // Each block's range; a block that has filled its range (less room for
  // the longest line) writes only lines without code until it ends.
  const int blocks = (lines + BLOCK_LINES - 1) / BLOCK_LINES;
  const int space = (wholeMemory ? 0xFF00 : 0xEF00);  // 64 nops follow
  const int range = blocks == 1 ? space + 0x100 : (space / blocks) & ~0xFF;
  // Of a longer source's lines, the share that may carry code, per 1024,
  // so that a block's code spreads over all its lines.
  const int codeShare = blocks == 1 ? 1024 : range * 1024 / (BLOCK_LINES * 2);
  int written = 1, label = 0, constant = 0, jump = 0, block = 0, bytes = 0;
  int next_block = BLOCK_LINES;
  while (written < lines) {
    if (written >= next_block) {
      ++block;
      out << "\torg " << start + block * range << "\n";
      ++written;
      next_block += BLOCK_LINES;
      bytes = 0;
    }
    const bool code = bytes + 6 < range && (blocks == 1 || pick(1024) < codeShare);
    if (!code) {
      // About as many symbols a line as the code mix defines.
      const int kind = pick(10);
      if (kind == 0)
        out << "L" << label++ << ":\n";
      else if (kind == 1)
        out << "C" << constant++ << "\tequ " << pick(200) << "+" << pick(50) << "\n";
      else
        out << comment << written << "\n";
      ++written;
      continue;
    }
    const int kind = pick(100);
    if (kind < 8) {
      out << "L" << label++ << ":\n";
    } else if (kind < 14) {
      out << comment << written << "\n";
    } else if (kind < 17) {
      out << "C" << constant++ << "\tequ " << pick(200) << "+" << pick(50) << "\n";
    } else if (kind < 21) {
      out << "\tdb " << pick(256) << "," << pick(256) << "," << pick(256) << "," << pick(256)
          << ",0\n";
      bytes += 5;
    } else if (kind < 23) {
      out << "\tdw L" << label + pick(20) << "\n";  // forward
      bytes += 2;
    } else if (kind < 33) {
      out << "\tld " << r8[pick(7)] << "," << r8[pick(7)] << "\n";
      bytes += 1;
    } else if (kind < 41) {
      out << "\tld " << r16[pick(3)] << "," << pick(65536) << "\n";
      bytes += 3;
    } else if (kind < 47) {
      out << "\tld a,(ix+" << pick(100) << ")\n";
      bytes += 3;
    } else if (kind < 53) {
      out << "\tadd a," << r8[pick(7)] << "\n";
      bytes += 1;
    } else if (kind < 58) {
      out << "\tcp " << pick(256) << "\n";
      bytes += 2;
    } else if (kind < 64) {
      out << "\tcall L" << label + 1 + pick(40) << "\n";  // forward
      bytes += 3;
    } else if (kind < 68) {
      out << "\tjp nz,L" << (label > 0 ? pick(label) : 0) << "\n";
      bytes += 3;
    } else if (kind < 72) {
      out << "\tjr z,J" << jump << "\n\tinc a\nJ" << jump << ":\n";  // short forward
      ++jump;
      written += 2;
      bytes += 3;
    } else if (kind < 75) {
      out << "J" << jump << ":\tdec a\n\tdjnz J" << jump << "\n";  // short backward
      ++jump;
      ++written;
      bytes += 3;
    } else if (kind < 80) {
      out << "\tpush " << r16[pick(3)] << "\n\tpop " << r16[pick(3)] << "\n";
      ++written;
      bytes += 2;
    } else if (kind < 84) {
      out << "\tinc " << r16[pick(3)] << "\n";
      bytes += 1;
    } else if (kind < 88) {
      out << "\tld (" << 0x8000 + pick(0x1000) << "),a\n";
      bytes += 3;
    } else if (kind < 91) {
      out << "\tld a,C" << (constant > 0 ? pick(constant) : 0) << "\n";
      if (constant == 0) out << "C0\tequ 1\n", ++constant, ++written;
      bytes += 2;
    } else if (kind < 95) {
      out << "\tset " << pick(8) << ",(iy+" << pick(50) << ")\n";
      bytes += 4;
    } else {
      out << "\tret\n";
      bytes += 1;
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

// Runs the program args[0] with its output into the file output (thrown
// away when it is ""); its times, its peak memory and its exit status.
inline Run runDirectly(const std::vector<std::string>& args, const std::string& output = "") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int out = output.empty() ? ::open("/dev/null", O_WRONLY)
                                   : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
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

// A process forked from a benchmark that holds its generated sources would
// count them in its peak memory: the kernel keeps, as a process's peak, the
// memory it had before its exec, and a forked child starts with its parent's.
// So a benchmark that measures peaks starts its programs from a launcher, a
// process it forks before it builds anything, which runs each program it is
// sent over a pipe and sends back its Run.
struct Launcher {
  int request = -1, reply = -1;  // the benchmark's ends of the two pipes
};
inline Launcher launcher;

inline bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

inline bool readAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Forks the launcher; call it first in main. It ends when the benchmark does.
inline void startLauncher() {
  int toLauncher[2], fromLauncher[2];
  if (::pipe(toLauncher) != 0 || ::pipe(fromLauncher) != 0) return;
  if (::fork() == 0) {
    ::close(toLauncher[1]);
    ::close(fromLauncher[0]);
    // A request: the output file and the arguments, each a length and its bytes.
    for (uint32_t count = 0; readAll(toLauncher[0], &count, sizeof count);) {
      std::vector<std::string> words(count);
      for (auto& word : words) {
        uint32_t length = 0;
        if (!readAll(toLauncher[0], &length, sizeof length)) _exit(0);
        word.resize(length);
        if (!readAll(toLauncher[0], word.data(), length)) _exit(0);
      }
      if (words.empty()) _exit(0);
      const Run run = runDirectly({words.begin() + 1, words.end()}, words[0]);
      if (!writeAll(fromLauncher[1], &run, sizeof run)) break;
    }
    _exit(0);
  }
  ::close(toLauncher[0]);
  ::close(fromLauncher[1]);
  launcher = {toLauncher[1], fromLauncher[0]};
}

// Runs a program as runDirectly does, through the launcher once it runs.
inline Run runProcess(const std::vector<std::string>& args, const std::string& output = "") {
  if (launcher.request < 0) return runDirectly(args, output);
  std::vector<std::string> words = {output};
  words.insert(words.end(), args.begin(), args.end());
  const auto count = static_cast<uint32_t>(words.size());
  bool sent = writeAll(launcher.request, &count, sizeof count);
  for (const auto& word : words) {
    const auto length = static_cast<uint32_t>(word.size());
    sent = sent && writeAll(launcher.request, &length, sizeof length) &&
           writeAll(launcher.request, word.data(), length);
  }
  Run run{0, 0, 0, -1};
  if (!sent || !readAll(launcher.reply, &run, sizeof run)) return {0, 0, 0, -1};
  return run;
}

}  // namespace bench
