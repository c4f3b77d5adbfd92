// Runs a shell command and collects what it prints and how it ended: the run tool's tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace z80test {

struct ToolRun {
  int status;  // the exit status; -1 when the command did not start or did not exit
  std::string out;
};

inline ToolRun runCommand(const std::string& command) {
  ToolRun r{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace z80test
