// The README's first programs, taken from README.md itself, built with the
// command-line tools as the README says and run by tools/tvcrun on our system
// ROM: each prints its line (the screen matches its golden picture), so the
// section works when followed word for word.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/IndexedPng.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace tvc::test {
namespace {

// The body of the first fenced block of README.md opened by "```<tag>".
std::optional<std::string> readmeBlock(const std::string& tag) {
  const auto readme = base::files::readText(TVC_SOURCE_DIR "/README.md");
  if (!readme) return std::nullopt;
  const std::string open = "\n```" + tag + "\n";
  const size_t start = readme->find(open);
  if (start == std::string::npos) return std::nullopt;
  const size_t body = start + open.size();
  const size_t end = readme->find("\n```\n", body);
  if (end == std::string::npos) return std::nullopt;
  return readme->substr(body, end - body + 1);
}

struct FirstProgram {
  const char* tag;     // the README block's tag
  const char* source;  // the file name the README gives it
  const char* tool;    // the tool the README builds it with
  const char* cas;     // the CAS file the tool writes beside it
  const char* golden;  // the screen after 60 frames
};

class FirstProgramTest : public ::testing::TestWithParam<FirstProgram> {};

TEST_P(FirstProgramTest, BuildsWithItsToolAndPrintsOnTheScreen) {
  const FirstProgram& p = GetParam();
  const auto text = readmeBlock(p.tag);
  ASSERT_TRUE(text) << "README.md has no ```" << p.tag << " block";
  TempDir dir;
  const std::string source = dir.file(p.source);
  ASSERT_TRUE(base::files::writeFile(source, *text));
  ASSERT_EQ(runProgram({tvc::test::binPath(p.tool), source}), 0);
  const std::string cas = dir.file(p.cas);
  ASSERT_TRUE(base::files::exists(cas)) << p.cas << " not written beside the source";

  // No maker's ROM images in the folder: our own system ROM runs it.
  ASSERT_EQ(runProgram({tvc::test::binPath("tvcrun"), "--rom-dir", dir.path(), "--load", cas,
                        "--frames", "60", "--screenshot", dir.file("screen.png")}),
            0);
  const auto screen = readIndexedPng(dir.file("screen.png"));
  const auto golden = readIndexedPng(std::string(TVC_SOURCE_DIR "/tests/rom/") + p.golden);
  ASSERT_TRUE(screen && golden);
  EXPECT_EQ(screen->width, golden->width);
  EXPECT_EQ(screen->height, golden->height);
  EXPECT_EQ(screen->palette, golden->palette);
  EXPECT_TRUE(screen->rows == golden->rows) << "the screen differs from tests/rom/" << p.golden;
}

INSTANTIATE_TEST_SUITE_P(Readme, FirstProgramTest,
                         ::testing::Values(FirstProgram{"zq80asm", "hello.zq80asm", "asmbuild",
                                                        "hello.cas", "first_asm_screen.png"},
                                           FirstProgram{"c", "hello_c.c", "ccbuild", "hello_c.cas",
                                                        "first_c_screen.png"}),
                         [](const ::testing::TestParamInfo<FirstProgram>& info) {
                           return std::string(info.param.tool);
                         });

}  // namespace
}  // namespace tvc::test
