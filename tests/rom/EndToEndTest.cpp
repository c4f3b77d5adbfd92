// A program assembled by tools/asmbuild into a CAS file, loaded and run by
// tools/tvcrun on our system ROM: the screen matches the golden picture and
// the program's marker is in RAM.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/TempDir.h"

namespace tvc::test {
namespace {

// An 8-bit indexed PNG as its size, palette and filter-byte-prefixed rows.
struct IndexedPicture {
  uint32_t width = 0, height = 0;
  std::string palette, rows;
};

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::optional<IndexedPicture> readIndexedPng(const std::string& path) {
  const auto file = base::files::readFile(path);
  if (!file || file->size() < 8) return std::nullopt;
  const std::vector<uint8_t>& b = *file;
  IndexedPicture p;
  std::string idat;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(b, at);
    if (n > b.size() - at - 12) return std::nullopt;
    const std::string type(b.begin() + at + 4, b.begin() + at + 8);
    const std::string body(b.begin() + at + 8, b.begin() + at + 8 + n);
    if (type == "IHDR" && n >= 8) {
      p.width = be32(b, at + 8);
      p.height = be32(b, at + 12);
    } else if (type == "PLTE") {
      p.palette = body;
    } else if (type == "IDAT") {
      idat += body;
    }
    at += 12 + n;
  }
  uLongf size = uLongf(p.height) * (p.width + 1);
  p.rows.resize(size);
  if (uncompress(reinterpret_cast<Bytef*>(p.rows.data()), &size,
                 reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      size != p.rows.size())
    return std::nullopt;
  return p;
}

TEST(SystemRomEndToEnd, AssembledCasFileRunsAndPrints) {
  TempDir dir;
  const std::string roms = dir.path();  // no maker's ROM images there: our own ROM runs
  const std::string cas = dir.file("hello.cas");
  ASSERT_EQ(
      runProgram({TVC_BIN_DIR "/asmbuild", "-o", cas, TVC_SOURCE_DIR "/tests/rom/hello.zq80asm"}),
      0);
  ASSERT_EQ(runProgram({TVC_BIN_DIR "/tvcrun", "--rom-dir", roms, "--load", cas, "--frames", "60",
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
