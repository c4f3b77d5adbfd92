// The workbench program asked for its usage: it prints it and ends, without
// a display and without opening a window.
#include <gtest/gtest.h>

#include <string>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace {

TEST(WorkbenchProgram, HelpPrintsTheUsageWithoutADisplay) {
  tvc::test::TempDir dir;
  const std::string out = dir.file("help.txt");
  ASSERT_EQ(tvc::test::runWithoutDisplay({tvc::test::binPath("quorvant"), "--help"}, out), 0);
  const std::optional<std::string> text = base::files::readText(out);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("usage: quorvant [--help]\n", 0), 0u) << *text;
  for (const char* item : {"\n  --help ", "\n  VEXTREL_DEBUGLINK_PORT ", "\n  QUORVANT_INI "})
    EXPECT_NE(text->find(item), std::string::npos) << item << " missing from\n" << *text;
}

}  // namespace
