// A program assembled by tools/asmbuild into a CAS file, loaded and run by
// tools/tvcrun on our system ROM: the screen matches the golden picture and
// the program's marker is in RAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/IndexedPng.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace tvc::test {
namespace {

TEST(SystemRomEndToEnd, AssembledCasFileRunsAndPrints) {
  TempDir dir;
  const std::string roms = dir.path();  // no maker's ROM images there: our own ROM runs
  const std::string cas = dir.file("hello.cas");
  ASSERT_EQ(runProgram({tvc::test::binPath("asmbuild"), "-o", cas,
                        TVC_SOURCE_DIR "/tests/rom/hello.zq80asm"}),
            0);
  ASSERT_EQ(
      runProgram({tvc::test::binPath("tvcrun"), "--rom-dir", roms, "--load", cas, "--frames", "60",
                  "--screenshot", dir.file("screen.png"), "--dump-ram", dir.file("ram.bin")}),
      0);

  const auto ram = base::files::readFile(dir.file("ram.bin"));
  ASSERT_TRUE(ram && ram->size() == 0x10000);
  // The marker byte follows the text (see hello.zq80asm): find it through the
  // code's own store instruction, ld (marker),a.
  const size_t store = 0x1A03 + 3 + 3 + 2 + 2;  // ld de; ld bc; rst 30h + code; ld a,n
  ASSERT_EQ((*ram)[store], 0x32);
  const uint16_t marker = (*ram)[store + 1] | (*ram)[store + 2] << 8;
  EXPECT_EQ((*ram)[marker], 0xA5);

  const auto screen = readIndexedPng(dir.file("screen.png"));
  const auto golden = readIndexedPng(TVC_SOURCE_DIR "/tests/rom/hello_screen.png");
  ASSERT_TRUE(screen && golden);
  EXPECT_EQ(screen->width, golden->width);
  EXPECT_EQ(screen->height, golden->height);
  EXPECT_EQ(screen->palette, golden->palette);
  EXPECT_TRUE(screen->rows == golden->rows) << "the screen differs from tests/rom/hello_screen.png";
}

}  // namespace
}  // namespace tvc::test
