// A program's answer to `--help`: its usage on standard output, before it
// does anything else (a window program opens no display for it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

// Ends the program (status 0) with its usage when any argument is `--help`,
// or `shortForm` when one is given.
inline void answerHelp(int argc, char** argv, const char* usage, const char* shortForm = nullptr) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 ||
        (shortForm && std::strcmp(argv[i], shortForm) == 0)) {
      std::fputs(usage, stdout);
      std::exit(0);
    }
  }
}

}  // namespace base
