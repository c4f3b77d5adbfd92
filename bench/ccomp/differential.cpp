// Random programs through both compilers at both optimisation levels against the reference
// (tests/ccomp/Differential.h), thousands at a time, with the time they take.
//
//   bench_ccomp_differential [count [first seed]]   runs seeds first .. first + count - 1
//                                                   (10000 from 1 by default)
//   bench_ccomp_differential --print seed           writes the program of a seed and its
//                                                   host text
//   bench_ccomp_differential --main file.c...       the value main returns from each C file
//                                                   under each build
//   bench_ccomp_differential --result file.c        the global `result` of a C file under
//                                                   each build
//   bench_ccomp_differential --reduce seed build    removes lines from the program of a seed
//                                                   while build 0-3 still disagrees, and writes
//                                                   what is left
#include "tests/ccomp/Differential.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Usage.h"
#include "tests/base/TempDir.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& ls, const std::vector<bool>& kept) {
  std::string out;
  for (size_t i = 0; i < ls.size(); ++i)
    if (kept[i]) out += ls[i] + "\n";
  return out;
}

// Greedy removal of line ranges, halving the range while nothing more goes: a line of the
// program and the same line of its host text go together, and what is left must still build
// on both sides and still disagree.
int reduce(uint32_t seed, const difftest::Build& build) {
  const difftest::RandomProgram ours = difftest::generateProgram(seed);
  difftest::RandomProgram host = difftest::generateProgram(seed, "p0_", "p0_main");
  const std::vector<std::string> ourLines = lines(ours.source), hostLines = lines(host.hostSource);
  if (ourLines.size() != hostLines.size()) {
    std::fprintf(stderr, "the two texts differ in lines\n");
    return 2;
  }
  tvc::test::TempDir dir;
  std::vector<bool> kept(ourLines.size(), true);
  // A line that gives a variable its first value stays, and so does a return: without them a
  // read is undefined.
  const std::regex setup(R"(^\s+(\w+ = (\(?-?\d+\)?|\w+|'.')|return .*);$)");
  std::vector<bool> fixed(ourLines.size());
  for (size_t i = 0; i < ourLines.size(); ++i) fixed[i] = std::regex_match(ourLines[i], setup);
  std::string last;  // the difference of the last trial
  auto disagrees = [&](const std::vector<bool>& k) {
    host.hostSource = joined(hostLines, k);
    const difftest::Outcome reference = difftest::runReference({host}, dir.path())[0];
    if (!reference.ok) return false;
    const difftest::Outcome mine = difftest::runOurs(joined(ourLines, k), ours.globals, build);
    last = mine.ok ? difftest::difference(ours.globals, mine, reference) : "";
    return !last.empty();
  };
  if (!disagrees(kept)) {
    std::fprintf(stderr, "seed %u agrees under %s\n", seed, build.name());
    return 2;
  }
  for (size_t chunk = kept.size() / 2; chunk >= 1; chunk /= 2) {
    for (bool progress = true; progress;) {
      progress = false;
      for (size_t at = 0; at < kept.size(); at += chunk) {
        std::vector<bool> trial = kept;
        bool any = false;
        for (size_t i = at; i < std::min(kept.size(), at + chunk); ++i)
          if (!fixed[i]) any |= trial[i], trial[i] = false;
        if (any && disagrees(trial)) kept = trial, progress = true;
      }
    }
  }
  disagrees(kept);
  std::printf("%s/* %s */\n/* host */\n%s", joined(ourLines, kept).c_str(), last.c_str(),
              joined(hostLines, kept).c_str());
  return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_ccomp_differential [COUNT [FIRST]]\n"
    "       bench_ccomp_differential --print SEED\n"
    "       bench_ccomp_differential --main FILE.c...\n"
    "       bench_ccomp_differential --result FILE.c\n"
    "       bench_ccomp_differential --reduce SEED BUILD\n"
    "Runs random programs of seeds FIRST to FIRST + COUNT - 1 (10000 from 1 when not given)\n"
    "through both compilers at both optimisation levels against the reference; --print writes\n"
    "a seed's program, --main and --result print a C file's value under each build, --reduce\n"
    "cuts a seed's program down while build 0-3 still disagrees.\n";

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc >= 3 && std::strcmp(argv[1], "--main") == 0) {
    // The value main returns from each C file under each build, a line per file.
    for (int i = 2; i < argc; ++i) {
      std::ifstream in(argv[i]);
      const std::string source((std::istreambuf_iterator<char>(in)), {});
      std::printf("%s", argv[i]);
      for (const auto& build : difftest::kBuilds) {
        int16_t value = 0;
        std::string error;
        if (difftest::runMain(source, build, &value, &error, 4000000000))
          std::printf("\t%d", value);
        else
          std::printf("\t%s", error.find("build") == 0 ? "build" : "hang");
      }
      std::printf("\n");
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--result") == 0) {
    // The global `result` of a C file under each build.
    std::ifstream in(argv[2]);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    for (const auto& build : difftest::kBuilds) {
      const difftest::Outcome o = difftest::runOurs(source, {{"result", 2}}, build);
      if (o.ok)
        std::printf("%-16s %d\n", build.name(), int16_t(o.bytes[0] | o.bytes[1] << 8));
      else
        std::printf("%-16s %s\n", build.name(), o.error.c_str());
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--reduce") == 0)
    return reduce(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                  difftest::kBuilds[std::atoi(argv[3]) & 3]);
  if (argc == 3 && std::strcmp(argv[1], "--print") == 0) {
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::printf("%s\n/* host */\n%s", difftest::generateProgram(seed).source.c_str(),
                difftest::generateProgram(seed).hostSource.c_str());
    return 0;
  }
  const int count = bench::countAt(argc, argv, 1, 2, 10000, kUsage);
  const auto first = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
  tvc::test::TempDir dir;
  std::map<std::string, int> per;  // disagreeing programs per build
  const auto start = std::chrono::steady_clock::now();
  difftest::runSeeds(
      first, count, dir.path(),
      [&](const difftest::Disagreement& d) {
        ++per[d.build->name()];
        std::printf("seed %u, %s: %s\n", d.seed, d.build->name(), d.what.substr(0, 160).c_str());
      },
      [&](int done) {
        if (done % 1000 == 0) std::fprintf(stderr, "%d programs\n", done);
      });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d programs (seeds %u to %u) in %.1f s\n", count, first,
              first + static_cast<uint32_t>(count) - 1, seconds);
  for (const auto& build : difftest::kBuilds)
    std::printf("%-16s %d disagree\n", build.name(), per[build.name()]);
  return per["Small C --opt 0"] + per["Small C --opt 1"] > 0 ? 1 : 0;
}
