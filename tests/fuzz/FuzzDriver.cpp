#include "FuzzDriver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/Files.h"

// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TVC_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVC_FUZZ_ASAN 1
#endif
#endif

#ifdef TVC_FUZZ_ASAN
// Under AddressSanitizer a runaway allocation ends the run with a report
// instead of taking the machine's memory; options given in ASAN_OPTIONS still
// apply on top of these.
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=1536"; }
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace fuzz {
namespace {

constexpr size_t kMaxInput = 64 * 1024;  // mutants grow no larger
constexpr size_t kMaxPool = 512;
constexpr unsigned kSecondsPerInput = 20;  // an input taking longer is a hang

// What the crash handlers need, set up before the first input runs.
const std::string* current = nullptr;
char crashPath[4096];

void saveCurrent() {
  if (!current) return;
  const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const char* p = current->data();
  size_t left = current->size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  const char note[] = "\nfuzz: the failing input is saved as ";
  (void)!::write(2, note, sizeof note - 1);
  (void)!::write(2, crashPath, std::strlen(crashPath));
  (void)!::write(2, "\n", 1);
}

void onFatalSignal(int sig) {
  saveCurrent();
  current = nullptr;
  if (sig == SIGALRM) {
    const char msg[] = "fuzz: one input ran longer than its time limit\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(1);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
  // A sanitizer reports its own faults and then calls the death callback; its
  // segmentation-fault report is worth more than ours, so SIGSEGV stays its.
#ifdef TVC_FUZZ_ASAN
  __sanitizer_set_death_callback(saveCurrent);
  const int signals[] = {SIGABRT, SIGALRM};
#else
  const int signals[] = {SIGABRT, SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  // Without the sanitizer nothing else bounds a runaway allocation.
  const rlimit limit{rlim_t{3} << 30, rlim_t{3} << 30};
  ::setrlimit(RLIMIT_AS, &limit);
#endif
  for (int sig : signals) ::signal(sig, onFatalSignal);
}

class Mutator {
 public:
  Mutator(uint32_t seed, const Target& target) : rng_(seed), target_(target) {}

  std::string mutate(std::string s, const std::vector<std::string>& pool) {
    const int edits = 1 + static_cast<int>(below(4));
    for (int e = 0; e < edits; ++e) once(s, pool);
    if (s.size() > kMaxInput) s.resize(kMaxInput);
    return s;
  }

  size_t below(size_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  void once(std::string& s, const std::vector<std::string>& pool) {
    const size_t at = below(s.size() + 1);
    switch (below(12)) {
      case 0:
        if (!s.empty()) s[at % s.size()] ^= static_cast<char>(1u << below(8));
        break;
      case 1: {
        static const char special[] = {0,   '\n', '\r',   '"',    '\'',   ',', ';',  ':',
                                       '(', ')',  '\x7F', '\x80', '\xFF', ' ', '\\', '#'};
        if (!s.empty()) s[at % s.size()] = special[below(sizeof special)];
        break;
      }
      case 2:
        s.insert(at, 1 + below(4), static_cast<char>(rng_()));
        break;
      case 3:
        if (!s.empty()) s.erase(at % s.size(), 1 + below(16));
        break;
      case 4: {  // a piece of the input repeated somewhere else
        if (s.empty()) break;
        const size_t from = below(s.size());
        const std::string piece = s.substr(from, 1 + below(64));
        s.insert(below(s.size() + 1), piece);
        break;
      }
      case 5:
      case 6:
        if (!target_.dictionary.empty())
          s.insert(at, target_.dictionary[below(target_.dictionary.size())]);
        break;
      case 7: {  // the head of this input and the tail of another
        const std::string& other = pool[below(pool.size())];
        s = s.substr(0, at) + other.substr(below(other.size() + 1));
        break;
      }
      case 8:
        s.resize(at);
        break;
      case 9:
      case 10: {  // a whole line repeated or moved: the readers are line based
        const size_t from = lineStart(s, below(s.size() + 1));
        const size_t newline = s.find('\n', from);
        const size_t end = newline == std::string::npos ? s.size() : newline + 1;
        const std::string line = s.substr(from, end - from);
        if (below(2) == 0) s.erase(from, end - from);
        s.insert(lineStart(s, below(s.size() + 1)), line);
        break;
      }
      default: {  // a number replaced by an extreme one
        static const char* const numbers[] = {
            "0",   "-1",  "65535",  "65536",       "32768",      "-32768", "4294967295",
            "255", "256", "0FFFFh", "99999999999", "0x7FFFFFFF", "1e308",  "-2147483648"};
        size_t digit = s.find_first_of("0123456789", at);
        if (digit == std::string::npos) digit = s.find_first_of("0123456789");
        if (digit == std::string::npos) break;
        size_t end = digit;
        while (end < s.size() && std::isalnum(static_cast<unsigned char>(s[end]))) ++end;
        s.replace(digit, end - digit, numbers[below(std::size(numbers))]);
        break;
      }
    }
  }

  static size_t lineStart(const std::string& s, size_t at) {
    const size_t newline = at == 0 ? std::string::npos : s.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
  }

  std::mt19937 rng_;
  const Target& target_;
};

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--iterations N] [--seconds S] [--seed N] [--crash-dir DIR]\n"
               "       %s FILE...\n",
               program, program);
  return 2;
}

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: wrong answer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();  // the handler keeps the input
}

std::string sourceFile(const std::string& relativePath) {
  const std::string path = std::string(TVC_SOURCE_DIR) + "/" + relativePath;
  const auto bytes = base::files::readFile(path);
  if (!bytes) {
    // A seed that moved away would quietly shrink the search to nothing.
    std::fprintf(stderr, "fuzz: seed file %s is missing\n", path.c_str());
    std::exit(2);
  }
  return std::string(bytes->begin(), bytes->end());
}

int run(int argc, char** argv, const Target& target) {
  long iterations = 20000;
  double seconds = 60;
  uint32_t seed = 1;
  std::string crashDir = ".";
  std::vector<std::string> replay;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--iterations" && hasValue) {
      iterations = std::atol(argv[++i]);
    } else if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && hasValue) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--crash-dir" && hasValue) {
      crashDir = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(argv[0]);
    } else {
      replay.push_back(arg);
    }
  }
  std::snprintf(crashPath, sizeof crashPath, "%s/%s-crash.bin", crashDir.c_str(),
                target.name.c_str());
  installHandlers();

  if (!replay.empty()) {
    for (const auto& path : replay) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
        return 2;
      }
      std::ostringstream text;
      text << in.rdbuf();
      const std::string input = text.str();
      current = &input;
      ::alarm(kSecondsPerInput);
      target.one(input);
      ::alarm(0);
      current = nullptr;
      std::printf("fuzz: %s: %s ended\n", target.name.c_str(), path.c_str());
    }
    return 0;
  }

  std::vector<std::string> pool = target.seeds;
  if (pool.empty()) pool.emplace_back();
  const size_t seedCount = pool.size();
  Mutator mutator(seed, target);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  long done = 0;
  for (; done < iterations; ++done) {
    if (elapsed() > seconds) {
      // The run promised a number of inputs; one cut short by the cap has not
      // searched what it says, so it fails rather than passing quietly.
      std::printf("fuzz: %s: time cap of %.0f s reached after %ld of %ld inputs (seed %u)\n",
                  target.name.c_str(), seconds, done, iterations, seed);
      return 1;
    }
    // Each seed runs as it is first; then mutants of the pool, some of which
    // join it so that edits pile up.
    const std::string input = done < static_cast<long>(seedCount)
                                  ? pool[static_cast<size_t>(done)]
                                  : mutator.mutate(pool[mutator.below(pool.size())], pool);
    current = &input;
    ::alarm(kSecondsPerInput);
    target.one(input);
    ::alarm(0);
    current = nullptr;
    if (mutator.below(8) == 0) {
      if (pool.size() < kMaxPool)
        pool.push_back(input);
      else
        pool[seedCount + mutator.below(kMaxPool - seedCount)] = input;
    }
  }
  std::printf("fuzz: %s: %ld of %ld inputs in %.1f s (seed %u), no crash\n", target.name.c_str(),
              done, iterations, elapsed(), seed);
  return 0;
}

}  // namespace fuzz
