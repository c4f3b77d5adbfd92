// ZX7 compression speed and ratio on 48 KB of sprite-like data and on random
// data, and the time to encode and compress the whole atlas of a 200-sprite
// worksheet (every sprite converted and ZX7- or RLE-compressed as the export
// does; the goal is under one second).
//
// Long runs and repeats of 48 to 128 KB are compressed once each and timed
// against a goal of at most one second for any 64 KB block.
//
// The reference ZX7 packer publishes no speed figures, only that its optimal
// parse is "nearly instantaneous on modern computers"; its format is fixed,
// so our streams have the reference's ratio by construction.
#include <chrono>
#include <cstdio>
#include <random>

#include "bench/Usage.h"
#include "gfx/Tvcsprite.h"
#include "gfx/Worksheet.h"
#include "gfx/Zx7compress.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A sprite of a game: a blob of a few colours on a transparent (0) field.
gfx::SpriteArrayElement makeSprite(std::mt19937& rng, int index) {
  gfx::SpriteArrayElement s;
  s.Name = "spr" + std::to_string(index);
  s.Width = static_cast<uint16_t>(16 + 8 * (rng() % 3));
  s.Height = static_cast<uint16_t>(16 + rng() % 17);
  s.Type = static_cast<uint8_t>(rng() % 6);
  s.Flags = static_cast<uint8_t>(index % 2 ? 4 : 1);
  const int colours = s.Type <= 1 ? 16 : s.Type <= 3 ? 4 : 8;
  s.Pixels.assign(size_t{s.Width} * s.Height / 2, 0);
  const int cx = s.Width / 2, cy = s.Height / 2, r = std::min(cx, cy) - 1;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) {
      const int dx = x - cx, dy = y - cy;
      int v = dx * dx + dy * dy < r * r ? 1 + (dx * dx + dy * dy) * (colours - 1) / (r * r + 1) : 0;
      if (s.Type >= 4 && v == 0) v = 4;  // transparent around the blob
      uint8_t& b = s.Pixels[static_cast<size_t>(y * (s.Width / 2) + x / 2)];
      b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | v : (b & 0x0F) | v << 4);
    }
  return s;
}

void zx7Figures(const char* what, const gfx::Bytes& data) {
  const auto start = Clock::now();
  int rounds = 0;
  size_t packed = 0;
  do {
    packed = gfx::zx7Pack(data).value_or(gfx::Bytes{}).size();
    ++rounds;
  } while (seconds(start) < 1.0);
  const double s = seconds(start) / rounds;
  std::printf("%-28s %7zu -> %7zu bytes (%5.1f%%)  %8.1f KB/s\n", what, data.size(), packed,
              100.0 * double(packed) / double(data.size()), double(data.size()) / 1024 / s);
}

// The time of one compression of a block, against the goal of at most one
// second for any 64 KB block.
void zx7Once(const char* what, const gfx::Bytes& data) {
  const auto start = Clock::now();
  const size_t packed = gfx::zx7Pack(data).value_or(gfx::Bytes{}).size();
  const double s = seconds(start);
  std::printf("%-28s %7zu -> %7zu bytes  %6.3f s%s\n", what, data.size(), packed, s,
              data.size() <= 65536 && s > 1.0 ? "  GOAL MISSED" : "");
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_gfx\n"
    "Prints the sprite compressor's speed and ratio on 48 KB of sprite data and of random data,\n"
    "and its time on long runs and repeats.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  std::mt19937 rng(2026);
  std::vector<gfx::SpriteArrayElement> atlas;
  for (int i = 0; i < 200; ++i) atlas.push_back(makeSprite(rng, i));

  // 48 KB of converted sprite bytes, as the export would compress them.
  gfx::Bytes spriteData;
  gfx::TVCSprite enc;
  for (size_t i = 0; spriteData.size() < 48 * 1024; i = (i + 1) % atlas.size()) {
    gfx::SpriteArrayElement s = atlas[i];
    if (enc.Convert(s.Name, s.Type, s.Width, s.Height, 0, s.Pixels, s.Palette.data()) > 0)
      spriteData.insert(spriteData.end(), enc.ConvertedData.begin(), enc.ConvertedData.end());
  }
  spriteData.resize(48 * 1024);
  gfx::Bytes random(48 * 1024);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  zx7Figures("48 KB of sprite data", spriteData);
  zx7Figures("48 KB of random data", random);

  // Long runs and repeats, once each (the goal: at most 1 s for 64 KB).
  zx7Once("48 KB of zeros", gfx::Bytes(48 * 1024, 0));
  zx7Once("64 KB of one byte", gfx::Bytes(65536, 0xE5));
  zx7Once("128 KB of one byte", gfx::Bytes(131072, 0x55));
  gfx::Bytes noisy(65536, 0);
  for (size_t i = 0; i < noisy.size(); i += 1 + rng() % 2000)
    noisy[i] = static_cast<uint8_t>(rng());
  zx7Once("64 KB of zeros with noise", noisy);
  gfx::Bytes period;
  while (period.size() < 65536) period.insert(period.end(), random.begin(), random.begin() + 200);
  period.resize(65536);
  zx7Once("64 KB of a 200-byte period", period);
  gfx::Bytes pairs(65536);
  for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = i % 2 ? 0x0F : 0xF0;
  zx7Once("64 KB of two bytes in turn", pairs);
  gfx::Bytes sprite64;
  while (sprite64.size() < 65536)
    sprite64.insert(sprite64.end(), spriteData.begin(), spriteData.end());
  sprite64.resize(65536);
  zx7Once("64 KB of sprite data", sprite64);

  const auto start = Clock::now();
  size_t raw = 0, packed = 0;
  int refused = 0;
  for (gfx::SpriteArrayElement& s : atlas) {
    const int n = enc.Convert(s.Name, s.Type, s.Width, s.Height, s.Flags, s.Pixels,
                              s.Type >= 2 ? s.Palette.data() : nullptr);
    if (n < 0) {
      ++refused;
      continue;
    }
    enc.GenerateAsm("");
    raw += static_cast<size_t>(n);
    packed += static_cast<size_t>(enc.GetDataSize());
  }
  const double atlasSeconds = seconds(start);
  std::printf("200-sprite atlas: %zu -> %zu bytes, encoded with text in %.3f s (goal < 1 s)%s\n",
              raw, packed, atlasSeconds, atlasSeconds < 1.0 ? "" : "  GOAL MISSED");
  if (refused) std::printf("  %d sprites refused\n", refused);
  return 0;
}
