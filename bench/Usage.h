// The command line of a benchmark. `--help` (or `-h`) prints the usage on
// standard output and ends the program before it measures anything; a word
// the benchmark does not take prints the usage on standard error and ends it
// with status 2.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/ProgramHelp.h"

namespace bench {

// Ends the program with its usage when any argument asks for help.
inline void answerHelp(int argc, char** argv, const char* usage) {
  base::answerHelp(argc, argv, usage, "-h");
}

[[noreturn]] inline void usageError(const char* usage) {
  std::fputs(usage, stderr);
  std::exit(2);
}

// A count given on the command line: a whole number above zero, or the usage error.
inline int countArgument(const char* text, const char* usage) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value <= 0 || value > INT_MAX) usageError(usage);
  return static_cast<int>(value);
}

// The benchmarks that take up to `most` counts in order: the count at
// `index` (from 1) or `fallback` when it is not given; more arguments than
// `most` is the usage error.
inline int countAt(int argc, char** argv, int index, int most, int fallback, const char* usage) {
  answerHelp(argc, argv, usage);
  if (argc - 1 > most) usageError(usage);
  return argc > index ? countArgument(argv[index], usage) : fallback;
}

// The benchmarks that take no arguments.
inline void noArguments(int argc, char** argv, const char* usage) {
  answerHelp(argc, argv, usage);
  if (argc > 1) usageError(usage);
}

}  // namespace bench
