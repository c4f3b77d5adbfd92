// The ZX7 compressor: fixed streams, round trips through an independent
// decoder, the encoding limits, and the zx7pack tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "base/Files.h"
#include "gfx/Zx7compress.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/gfx/Zx7Decode.h"
#include "tests/z80/ToolRun.h"

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes drawn from 0 .. range - 1.
Bytes randomBlock(std::mt19937& rng, size_t n, int range) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % range);
  return b;
}

// A run of 1 to maxLength bytes of one value, the value drawn first, then the
// length: drawn one after the other, so that every compiler makes the same
// data (the order of a call's arguments is the compiler's choice).
template <class Value>
void appendRun(Bytes& b, std::mt19937& rng, unsigned maxLength, Value value) {
  const auto v = static_cast<uint8_t>(value());
  const size_t length = 1 + rng() % maxLength;
  b.insert(b.end(), length, v);
}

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
  const Bytes in(66000, 0xAA);
  std::vector<gfxtest::Zx7Match> matches;
  ASSERT_EQ(gfxtest::zx7Decode(pack(in), &matches), in);
  ASSERT_GE(matches.size(), 2u);
  for (const auto& m : matches) EXPECT_LE(m.length, 65536u);
}

TEST(Zx7, RandomAndStructuredBlocksRoundTripAndRepeat) {
  std::mt19937 rng(12345);
  auto randomBytes = [&](size_t n, int range) { return randomBlock(rng, n, range); };
  std::vector<Bytes> blocks;
  for (size_t n : {1u, 2u, 3u, 17u, 256u, 4096u, 65536u}) {
    blocks.push_back(randomBytes(n, 256));
    blocks.push_back(randomBytes(n, 3));
    if (n <= 4096) blocks.push_back(Bytes(n, 0));
  }
  // Picture-like data, 64 KB: runs of a few colours of random lengths.
  Bytes picture;
  while (picture.size() < 65536) appendRun(picture, rng, 24, [&] { return 0x11 * (rng() % 4); });
  picture.resize(65536);
  blocks.push_back(picture);
  for (const Bytes& in : blocks) {
    const Bytes out = pack(in);
    EXPECT_EQ(gfxtest::zx7Decode(out), in) << in.size();
    EXPECT_EQ(pack(in), out) << "a second compression gives other bytes";
  }
}

// The optimal parse written out plainly: at every position each length from
// 2 to the longest match is priced at the nearest offset that reaches it, in
// order of length, a later candidate winning only when it is cheaper.
std::vector<gfx::ZX7Compress::Optimal> plainParse(const Bytes& d) {
  const uint32_t n = static_cast<uint32_t>(d.size());
  std::vector<gfx::ZX7Compress::Optimal> t(n, {0, 0, 0});
  std::vector<uint32_t> match(gfx::ZX7Compress::kMaxOffset + 1, 0);  // match length per offset
  auto gamma = [](uint32_t v) {
    uint32_t bits = 1;
    for (; v > 1; v >>= 1) bits += 2;
    return bits;
  };
  t[0].bits = 8;
  for (uint32_t i = 1; i < n; ++i) {
    t[i].bits = t[i - 1].bits + 9;
    uint32_t reached = 1;
    for (uint32_t o = 1; o <= gfx::ZX7Compress::kMaxOffset; ++o) {
      match[o] = o <= i && d[i] == d[i - o] ? match[o] + 1 : 0;
      const uint32_t longest = std::min<uint32_t>(match[o], gfx::ZX7Compress::kMaxLength);
      for (uint32_t len = reached + 1; len <= longest; ++len) {
        const uint32_t cost = t[i - len].bits + 1 + (o > 128 ? 12 : 8) + gamma(len - 1);
        if (cost < t[i].bits) t[i] = {cost, o, len};
      }
      reached = std::max(reached, longest);
    }
  }
  return t;
}

TEST(Zx7, TheParseIsTheCheapestWithTheShortestLengthOnTies) {
  std::mt19937 rng(4404);
  std::vector<Bytes> blocks;
  for (int k = 0; k < 60; ++k) {
    Bytes b;
    const size_t n = 1 + rng() % 5000;
    const int range = 1 + static_cast<int>(rng() % 6);
    while (b.size() < n) {
      switch (rng() % 4) {
        case 0:  // a run
          appendRun(b, rng, 400, [&] { return rng() % range; });
          break;
        case 3:  // short runs, often as long as an earlier one of the same byte
          for (int j = 0; j < 8; ++j) appendRun(b, rng, 6, [&] { return rng() % range; });
          break;
        case 1:  // a few values at random
          for (int j = 0; j < 30; ++j) b.push_back(static_cast<uint8_t>(rng() % range));
          break;
        default:  // a copy from up to 2300 bytes back
          if (!b.empty()) {
            const size_t back = 1 + rng() % std::min<size_t>(b.size(), 2300);
            for (size_t j = 0, len = 2 + rng() % 300; j < len; ++j) b.push_back(b[b.size() - back]);
          }
      }
    }
    b.resize(n);
    blocks.push_back(b);
  }
  for (const Bytes& in : blocks) {
    gfx::ZX7Compress zx7;
    const auto n = static_cast<uint32_t>(in.size());
    const gfx::ZX7Compress::Optimal* table = zx7.Optimize(in.data(), n);
    ASSERT_NE(table, nullptr);
    const auto plain = plainParse(in);
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(table[i].bits, plain[i].bits) << in.size() << " at " << i;
      ASSERT_EQ(table[i].offset, plain[i].offset) << in.size() << " at " << i;
      ASSERT_EQ(table[i].length, plain[i].length) << in.size() << " at " << i;
    }
  }
}

// Streams of long runs, repeats and noise, fixed by their size and FNV-1a
// hash: long runs take the slowest paths of the parse.
TEST(Zx7, LongInputsGiveTheirFixedStreams) {
  std::mt19937 rng(44);
  auto randomBytes = [&](size_t n, int range) { return randomBlock(rng, n, range); };
  struct Case {
    const char* what;
    Bytes in;
    size_t size;
    uint64_t hash;
  };
  std::vector<Case> cases;
  cases.push_back({"48 KB of zeros", Bytes(48 * 1024, 0), 9, 0xe7940620f83a07acull});
  cases.push_back({"64 KB of one byte", Bytes(65536, 0xE5), 9, 0xe167269dcfd5908bull});
  cases.push_back({"66000 of one byte", Bytes(66000, 0xAA), 12, 0x684697485aefc6eeull});
  cases.push_back({"128 KB of one byte", Bytes(131072, 0x55), 14, 0xd236d5bef3701ba1ull});
  cases.push_back({"64 KB random", randomBytes(65536, 256), 72647, 0x4aa01bb4d615739bull});
  cases.push_back({"64 KB of three values", randomBytes(65536, 3), 19434, 0x2871df3451ebf0a4ull});
  Bytes picture;
  while (picture.size() < 65536) appendRun(picture, rng, 24, [&] { return 0x11 * (rng() % 4); });
  picture.resize(65536);
  cases.push_back({"64 KB picture", picture, 5863, 0x2d3a4d32a5313c89ull});
  Bytes period;
  const Bytes unit = randomBytes(200, 256);
  while (period.size() < 65536) period.insert(period.end(), unit.begin(), unit.end());
  period.resize(65536);
  cases.push_back({"64 KB period 200", period, 233, 0xf7d511065a173c8cull});
  Bytes noisy(65536, 0);
  for (size_t i = 0; i < noisy.size(); i += 1 + rng() % 2000)
    noisy[i] = static_cast<uint8_t>(rng());
  cases.push_back({"64 KB zeros with noise", noisy, 363, 0x0fa1b35932248cf6ull});
  Bytes runs(70000, 0x11);
  const Bytes gap = randomBytes(1000, 256);
  runs.insert(runs.end(), gap.begin(), gap.end());
  runs.insert(runs.end(), 70000, 0x22);
  runs.insert(runs.end(), gap.begin(), gap.end());
  runs.insert(runs.end(), 3000, 0x11);
  cases.push_back({"two long runs", runs, 2264, 0xbf2cac34afd60613ull});
  Bytes near;
  for (int k = 0; k < 300; ++k) {
    const size_t size = 40 + rng() % 200;
    const Bytes block = randomBytes(size, 1 + static_cast<int>(rng() % 256));
    near.insert(near.end(), block.begin(), block.end());
    const size_t back = std::min(near.size(), size_t{120 + rng() % 2100});
    for (size_t j = 0, len = 2 + rng() % 60; j < len; ++j) near.push_back(near[near.size() - back]);
  }
  cases.push_back({"blocks repeated in the window", near, 43511, 0x312688ff281286acull});
  for (const Case& c : cases) {
    const Bytes out = pack(c.in);
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : out) hash = (hash ^ b) * 1099511628211ull;
    EXPECT_EQ(out.size(), c.size) << c.what;
    EXPECT_EQ(hash, c.hash) << c.what;
    EXPECT_EQ(gfxtest::zx7Decode(out), c.in) << c.what;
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
  const std::string tool = tvc::test::binPath("zx7pack") + " ";
  Bytes in;
  for (int i = 0; i < 5000; ++i) in.push_back(static_cast<uint8_t>((i * i) >> 5));
  ASSERT_TRUE(base::files::writeFile(dir.file("in.bin"), in));
  for (int pass = 0; pass < 2; ++pass) {  // the second run replaces the first output
    const auto r = z80test::runCommand(tool + dir.file("in.bin") + " " + dir.file("out.zx7"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(base::files::readFile(dir.file("out.zx7")), gfx::zx7Pack(in));
  }
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.bin"), Bytes{}));
  // Every answer in Hungarian, as the suite's other messages.
  struct Case {
    std::string arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {dir.file("in.bin") + " " + dir.file("out.zx7"), 0, " byte"},
      {dir.file("empty.bin") + " " + dir.file("e.zx7"), 1, "a fájl üres, nincs mit tömöríteni"},
      {dir.file("missing") + " " + dir.file("m.zx7"), 1, "nem olvasható"},
      {dir.file("in.bin") + " " + dir.path() + "/no/such/dir/out", 1, "/no/such/dir/out: "},
      {dir.file("in.bin"), 2, "Használat: zx7pack BE KI"},
      {"--help", 0, "kiírja ezt a súgót"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto r = z80test::runCommand(tool + c.arguments + " 2>&1");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    for (const char* english :
         {"usage:", "cannot be read", "is empty", " bytes", "out of memory", "print this"})
      EXPECT_EQ(r.out.find(english), std::string::npos) << r.out;
  }
  EXPECT_FALSE(base::files::exists(dir.file("e.zx7")));
}

}  // namespace
