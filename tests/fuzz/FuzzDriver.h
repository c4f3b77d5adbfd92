// A small mutation fuzzer shared by the readers' fuzz programs.
//
// Each program names its target (a function that takes one input and must end
// without crashing, whatever the input, with the answer the reader owes it:
// refused with a message, or taken and read back the same), its seed inputs
// and a dictionary of
// tokens the mutator splices in. The run is reproducible: a fixed seed and a
// fixed number of iterations give the same inputs every time. A time cap
// ends a run that falls behind: it names the count it reached and exits with
// status 1, so a run that passes has run every input it promised.
//
//   fuzz_x [--iterations N] [--seconds S] [--seed N] [--crash-dir DIR]
//   fuzz_x FILE...          replays the given inputs once each
//
// When an input crashes the program (signal, sanitizer report, a wrong answer
// that expect() caught, or running longer than the per-input limit), it is written to
// DIR/<name>-crash.bin before the program dies, so the crash can be replayed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fuzz {

struct Target {
  std::string name;
  std::vector<std::string> seeds;
  std::vector<std::string> dictionary;
  std::function<void(const std::string&)> one;
};

// Runs the command line above; returns the program's exit status.
int run(int argc, char** argv, const Target& target);

// Ends the run as a crash, the input kept, when a reader gave a wrong answer:
// what names the answer that was owed.
[[noreturn]] void fail(const std::string& what);
inline void expect(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The whole content of a file of the source tree (empty when missing).
std::string sourceFile(const std::string& relativePath);

}  // namespace fuzz
