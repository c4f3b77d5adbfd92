// The documented-instruction exerciser, run through the run tool as a CP/M program: every
// instruction group's results and flags (bits 5 and 3 masked) against a real chip's CRCs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string runTool(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

TEST(Zexdoc, EveryGroupPasses) {
  const std::string command = std::string("'") + TVC_BIN_DIR + "/z80run' --cpm '" + TVC_SOURCE_DIR +
                              "/tests/z80/fixtures/zexdoc.com'";
  int status = -1;
  std::string out = runTool(command, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Tests complete"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

}  // namespace
