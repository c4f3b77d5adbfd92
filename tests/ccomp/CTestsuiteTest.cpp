// c-testsuite's single-exec programs that data/c-testsuite.txt lists as inside the dialects,
// built by our compilers and run on our Z80 core: each must return 0 from main. The suite is
// read from the folder that C_TESTSUITE_DIR names; without it the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Files.h"
#include "tests/ccomp/Differential.h"

namespace {

constexpr uint64_t kBudget = 4000000000;  // the slowest program needs about a tenth of it

TEST(CTestsuite, ListedProgramsReturnZero) {
  const char* root = std::getenv("C_TESTSUITE_DIR");
  if (!root || !*root) GTEST_SKIP() << "C_TESTSUITE_DIR is not set";
  std::ifstream list(std::string(TVC_SOURCE_DIR) + "/tests/ccomp/data/c-testsuite.txt");
  ASSERT_TRUE(list.good());
  int built = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string file, kind;
    in >> file >> kind;
    if (kind == "out") continue;
    ASSERT_TRUE(kind == "both" || kind == "smallc") << line;
    std::string note;
    std::getline(in >> std::ws, note);
    const auto source = base::files::readText(std::string(root) + "/tests/single-exec/" + file);
    ASSERT_TRUE(source) << file;
    for (const auto& build : difftest::kBuilds) {
      const bool fastC = build.compiler == libtest::Compiler::FastC;
      if (fastC && kind == "smallc") continue;
      int16_t value = -1;
      std::string error;
      const bool ran = difftest::runMain(*source, build, &value, &error, kBudget);
      if (fastC && note.rfind("Fast C:", 0) == 0 && !difftest::kFastCStrict) {
        if (!ran || value != 0)
          std::printf("%s, %s: still wrong (%s)\n", file.c_str(), build.name(), note.c_str());
        continue;
      }
      EXPECT_TRUE(ran) << file << ", " << build.name() << ": " << error;
      EXPECT_EQ(value, 0) << file << ", " << build.name();
      ++built;
    }
  }
  EXPECT_GT(built, 0);
}

}  // namespace
