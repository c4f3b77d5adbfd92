// A fixture program built by tools/asmbuild as the workbench builds it, loaded
// at its origin into a flat 64 KB memory, against the same program written
// for GNU as and linked at the same address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/Files.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"

using tvc::test::TempDir;

TEST(EndToEnd, AsmbuildImageMatchesGnuAs) {
  TempDir dir;
  const std::string fixtures = std::string(TVC_SOURCE_DIR) + "/tests/asm/fixtures/e2e";
  for (const char* f : {"main.zq80asm", "defs.zq80inc", "peer.s"})
    std::filesystem::copy_file(fixtures + "/" + f, dir.file(f));
  const std::string build =
      tvc::test::binPath("asmbuild") + " " + dir.file("main.zq80asm") + " > " + dir.file("out.txt");
  ASSERT_EQ(std::system(build.c_str()), 0)
      << base::files::readText(dir.file("out.txt")).value_or("");
  const auto bin = base::files::readFile(dir.file("main.bin"));
  const auto cas = base::files::readFile(dir.file("main.cas"));
  ASSERT_TRUE(bin && cas);
  ASSERT_EQ(cas->size(), 144 + bin->size());
  EXPECT_TRUE(std::equal(bin->begin(), bin->end(), cas->begin() + 144));

  std::vector<uint8_t> memory(65536, 0);
  std::copy(bin->begin(), bin->end(), memory.begin() + 0x8000);

  const std::string peer = "cd " + dir.path() +
                           " && z80-unknown-coff-as -march=z80+full -o peer.o peer.s"
                           " && z80-unknown-coff-ld -Ttext=0x8000 -o peer.out peer.o"
                           " && z80-unknown-coff-objcopy -O binary peer.out peer.bin";
  ASSERT_EQ(std::system(peer.c_str()), 0);
  const auto expected = base::files::readFile(dir.file("peer.bin"));
  ASSERT_TRUE(expected);
  ASSERT_EQ(bin->size(), expected->size());
  EXPECT_TRUE(std::equal(expected->begin(), expected->end(), memory.begin() + 0x8000));
}
