// The ZX7 compressor: fixed streams, round trips through an independent
// decoder, the encoding limits, and the zx7pack tool.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/Files.h"
#include "gfx/Zx7compress.h"
#include "tests/base/TempDir.h"
#include "tests/gfx/Zx7Decode.h"
#include "tests/z80/ToolRun.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& in) {
  auto out = gfx::zx7Pack(in);
  EXPECT_TRUE(out.has_value());
  return out.value_or(Bytes{});
}

TEST(Zx7, FixedStreams) {
  struct Case {
    Bytes in, out;
  };
  Bytes abc;
  for (int k = 0; k < 4; ++k) abc.insert(abc.end(), {0x61, 0x62, 0x63});
  const Case cases[] = {
      {{0x41}, {0x41, 0x80, 0x00, 0x40}},
      {Bytes(10, 0x41), {0x41, 0x88, 0x00, 0x80, 0x00, 0x40}},
      {abc, {0x61, 0x22, 0x62, 0x63, 0x20, 0x02, 0x00, 0x10}},
      {{1, 2, 3, 4}, {0x01, 0x10, 0x02, 0x03, 0x04, 0x00, 0x08}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack(c.in), c.out) << c.in.size();
    EXPECT_EQ(gfxtest::zx7Decode(c.out), c.in);
  }
}

TEST(Zx7, OffsetsUpTo128TakeOneByteLongerOnesTwelveBits) {
  for (int distinct : {128, 129}) {
    // distinct different bytes, then the first four again: the only match is
    // at offset `distinct`.
    Bytes in;
    for (int i = 0; i < distinct; ++i) in.push_back(static_cast<uint8_t>(i));
    in.insert(in.end(), in.begin(), in.begin() + 4);
    const Bytes out = pack(in);
    std::vector<gfxtest::Zx7Match> matches;
    ASSERT_EQ(gfxtest::zx7Decode(out, &matches), in) << distinct;
    ASSERT_EQ(matches.size(), 1u) << distinct;
    EXPECT_EQ(matches[0].offset, static_cast<uint32_t>(distinct));
    EXPECT_EQ(matches[0].length, 4u);
    EXPECT_EQ(matches[0].offsetByte, distinct == 128 ? 0x7F : 0x80);
    // 8 bits for the first byte, 9 a literal, the match, 18 for the end.
    const int matchBits = 1 + (distinct > 128 ? 12 : 8) + 3;
    EXPECT_EQ(out.size(), static_cast<size_t>((8 + (distinct - 1) * 9 + matchBits + 18 + 7) / 8));
  }
}

TEST(Zx7, TheWindowEndsAt2176) {
  std::mt19937 rng(7);
  for (int distance : {2176, 2177}) {
    Bytes in(static_cast<size_t>(distance));
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    in.insert(in.end(), in.begin(), in.begin() + 32);
    std::vector<gfxtest::Zx7Match> matches;
    ASSERT_EQ(gfxtest::zx7Decode(pack(in), &matches), in);
    bool farthest = false;
    for (const auto& m : matches) {
      EXPECT_LE(m.offset, 2176u);
      farthest |= m.offset == 2176;
    }
    EXPECT_EQ(farthest, distance == 2176);
  }
}

TEST(Zx7, LongRunsAreSplitIntoMatchesOfAtMost65536) {
  // The parse walks a run's lengths one by one, so this is the slowest case.
  const Bytes in(66000, 0xAA);
  std::vector<gfxtest::Zx7Match> matches;
  ASSERT_EQ(gfxtest::zx7Decode(pack(in), &matches), in);
  ASSERT_GE(matches.size(), 2u);
  for (const auto& m : matches) EXPECT_LE(m.length, 65536u);
}

TEST(Zx7, RandomAndStructuredBlocksRoundTripAndRepeat) {
  std::mt19937 rng(12345);
  auto randomBytes = [&](size_t n, int range) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % range);
    return b;
  };
  std::vector<Bytes> blocks;
  for (size_t n : {1u, 2u, 3u, 17u, 256u, 4096u, 65536u}) {
    blocks.push_back(randomBytes(n, 256));
    blocks.push_back(randomBytes(n, 3));
    if (n <= 4096) blocks.push_back(Bytes(n, 0));
  }
  // Picture-like data, 64 KB: runs of a few colours of random lengths.
  Bytes picture;
  while (picture.size() < 65536) picture.insert(picture.end(), 1 + rng() % 24, 0x11 * (rng() % 4));
  picture.resize(65536);
  blocks.push_back(picture);
  for (const Bytes& in : blocks) {
    const Bytes out = pack(in);
    EXPECT_EQ(gfxtest::zx7Decode(out), in) << in.size();
    EXPECT_EQ(pack(in), out) << "a second compression gives other bytes";
  }
}

TEST(Zx7, EmptyInputIsAnErrorNotACrash) {
  EXPECT_FALSE(gfx::zx7Pack(Bytes{}).has_value());
  gfx::ZX7Compress zx7;
  const uint8_t byte = 1;
  EXPECT_EQ(zx7.Optimize(&byte, 0), nullptr);
  uint32_t size = 99;
  EXPECT_EQ(zx7.Compress(nullptr, &byte, 1, size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(Zx7, PackToolWritesTheStreamAndRefusesBadInput) {
  tvc::test::TempDir dir;
  const std::string tool = std::string(TVC_BIN_DIR) + "/zx7pack ";
  Bytes in;
  for (int i = 0; i < 5000; ++i) in.push_back(static_cast<uint8_t>((i * i) >> 5));
  ASSERT_TRUE(base::files::writeFile(dir.file("in.bin"), in));
  for (int pass = 0; pass < 2; ++pass) {  // the second run replaces the first output
    const auto r = z80test::runCommand(tool + dir.file("in.bin") + " " + dir.file("out.zx7"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(base::files::readFile(dir.file("out.zx7")), gfx::zx7Pack(in));
  }
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.bin"), Bytes{}));
  EXPECT_EQ(
      z80test::runCommand(tool + dir.file("empty.bin") + " " + dir.file("e.zx7") + " 2>/dev/null")
          .status,
      1);
  EXPECT_FALSE(base::files::exists(dir.file("e.zx7")));
  EXPECT_EQ(
      z80test::runCommand(tool + dir.file("missing") + " " + dir.file("m.zx7") + " 2>/dev/null")
          .status,
      1);
  EXPECT_EQ(z80test::runCommand(tool + dir.file("in.bin") + " " + dir.path() +
                                "/no/such/dir/out 2>/dev/null")
                .status,
            1);
  EXPECT_EQ(z80test::runCommand(tool + dir.file("in.bin") + " 2>/dev/null").status, 2);
}

}  // namespace
