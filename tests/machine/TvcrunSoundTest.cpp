// Tones played by Z80 programs (assembled by tools/asmbuild, run as the SYS
// ROM by tools/tvcrun) through the machine's generator and an SN76489 card,
// recorded with tvcrun --wav; each tone's frequency is found by its zero
// crossings and compared with the divider's formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Files.h"
#include "emu/machine/sn76489.h"
#include "emu/machine/tape_cas.h"
#include "sound/NoteDivider.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/machine/SoundFixture.h"
#include "tests/z80/ToolRun.h"

namespace machine::test {
namespace {

struct Out {
  int port;
  int value;
};

// A SYS ROM that makes the port outputs and then loops for ever.
std::string tone_program(const std::vector<Out>& outs) {
  std::string src = "                org 0\n                di\n";
  for (const Out& o : outs)
    src += "                ld a," + std::to_string(o.value) + "\n                out (" +
           std::to_string(o.port) + "),a\n";
  src += "forever:        jr forever\n";
  return src;
}

class TvcrunSound : public ::testing::Test {
 protected:
  // Assembles the program into the SYS ROM file, runs `frames` frames and
  // returns the recorded samples (empty when something failed).
  // card_name with card: the card's name ("SndMx" 8 KB or "JOY+SN" 64 KB) in slot 0.
  std::vector<int16_t> play(const std::vector<Out>& outs, bool card = false, int frames = 100,
                            int quality = 1, const std::string& card_name = "SndMx") {
    const std::string src = dir.file("tone.zq80asm"), cas = dir.file("tone.cas");
    EXPECT_TRUE(base::files::writeFile(src, tone_program(outs)));
    const auto built = z80test::runCommand(tvc::test::binPath("asmbuild") + " --no-autorun -o " +
                                           cas + " " + src + " 2>&1");
    EXPECT_EQ(built.status, 0) << built.out;
    const auto code = base::files::readFile(cas);
    if (!code || code->size() <= CAS_HEADER_SIZE) return {};
    EXPECT_TRUE(base::files::writeFile(dir.file("sys12.rom"),
                                       std::string(code->begin() + CAS_HEADER_SIZE, code->end())));
    std::string args = "--rom-dir " + dir.path() + " --frames " + std::to_string(frames) +
                       " --wav " + dir.file("out.wav") + " --sound " + std::to_string(quality);
    if (card) {
      std::string rom(card_name == "SndMx" ? 0x2000 : 0x10000, '\0');
      rom.replace(0, 4, "MOPS");
      rom.replace(5, card_name.size(), card_name);
      EXPECT_TRUE(base::files::writeFile(dir.file("sndmx.rom"), rom));
      args += " --card " + dir.file("sndmx.rom");
    }
    const auto run = z80test::runCommand(tvc::test::binPath("tvcrun") + " " + args + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    const auto wav = base::files::readFile(dir.file("out.wav"));
    if (!wav || wav->size() < 44) return {};
    EXPECT_EQ(wav->size(), 44u + size_t(frames) * 1920) << "one block a frame";
    std::vector<int16_t> samples((wav->size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>((*wav)[44 + 2 * i] | (*wav)[45 + 2 * i] << 8);
    return samples;
  }

  tvc::test::TempDir dir;
};

TEST_F(TvcrunSound, GeneratorTonesHaveTheDividersFrequency) {
  for (int d : {2000, 3500, 3900, 4050}) {
    const auto s = play({{0x04, d & 0xFF}, {0x05, 0x10 | d >> 8}, {0x06, 0x3C}});
    ASSERT_EQ(s.size(), 96000u) << d;
    const auto crossings = rising_crossings(s, 4800, 0, 1000);
    ASSERT_GT(crossings.size(), 10u) << d;
    // A tone of 195312.5 / (4096 - D) Hz.
    const double period = 48000.0 * (4096 - d) / 195312.5;
    EXPECT_NEAR(mean_period(crossings), period, 1.0 / (crossings.size() - 1)) << d;
  }
}

// The pitch of a recorded tone against the one its divider stands for in the
// sound tools' note tables, within a cent, over the notes the tools export:
// the machine's generator at two qualities (the quality shapes the filter, not
// the pitch), the SN76489 cards at both clocks (f = clock / (32 x N)).
TEST_F(TvcrunSound, TonesSoundAtTheToolsPitchWithinACent) {
  struct Case {
    int kind;
    int quality;
  };
  const Case cases[] = {{0, 1}, {0, 8}, {0, 16}, {1, 1}, {2, 1}};
  for (const Case& c : cases) {
    const int kind = c.kind;
    // The chip's tone value has 10 bits: the lowest notes are out of its reach.
    for (int note : {kind == 0 ? 0 : 9, 24, 33, 52, 71}) {
      const int d = sound::NoteDivider(note, c.kind);
      double expected = 0;
      std::vector<Out> outs;
      if (kind == 0) {
        expected = 3125000.0 / (16 * (4096 - d));
        outs = {{0x04, d & 0xFF}, {0x05, 0x10 | d >> 8}, {0x06, 0x3C}};
      } else {
        expected = (kind == 1 ? 3579545.0 : 3125000.0) / (32 * d);
        if (kind == 2) outs.push_back({0x1F, 0x08});  // the chip enabled
        outs.insert(outs.end(), {{0x10, 0x80 | (d & 0x0F)}, {0x10, d >> 4}, {0x10, 0x90}});
      }
      SCOPED_TRACE("kind " + std::to_string(kind) + " quality " + std::to_string(c.quality) +
                   " divider " + std::to_string(d));
      const auto s = play(outs, kind != 0, 100, c.quality, kind == 2 ? "JOY+SN" : "SndMx");
      ASSERT_EQ(s.size(), 96000u);
      const double mid = kind == 0 ? 0 : SnVolumeTable[0];
      const auto crossings = rising_crossings(s, 4800, mid, 1000);
      ASSERT_GT(crossings.size(), 100u);
      const double f = 48000.0 / mean_period(crossings);
      EXPECT_NEAR(1200 * std::log2(f / expected), 0.0, 1.0) << f << " Hz for " << expected;
    }
  }
}

TEST_F(TvcrunSound, SilenceIsZero) {
  const auto s = play({{0x04, 0x00}, {0x05, 0x10}, {0x06, 0x00}});
  ASSERT_EQ(s.size(), 96000u);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(TvcrunSound, SnCardTonesHaveTheChipsFrequencyAndAttenuationAmplitude) {
  // Channel 0, tone value N, attenuation k; the generator stays silent.
  const struct { int n, k; } cases[] = {{200, 0}, {57, 4}, {1000, 14}, {12, 9}};
  for (const auto& c : cases) {
    const auto s = play({{0x10, 0x80 | (c.n & 0x0F)}, {0x10, c.n >> 4}, {0x10, 0x90 | c.k}}, true);
    ASSERT_EQ(s.size(), 96000u) << c.n;
    const auto [lo, hi] = std::minmax_element(s.begin() + 4800, s.end());
    EXPECT_EQ(*lo, 0) << c.n;
    EXPECT_EQ(*hi, 2 * SnVolumeTable[c.k]) << c.n;
    // A half wave lasts N x 256 units, 3579545 / 3000 units a sample.
    const double period = 2.0 * c.n * 256 / (3579545 / 3000.0);
    const auto crossings = rising_crossings(s, 4800, SnVolumeTable[c.k], SnVolumeTable[c.k] / 2);
    ASSERT_GT(crossings.size(), 10u) << c.n;
    EXPECT_NEAR(mean_period(crossings), period, 1.0 / (crossings.size() - 1) + 1e-9) << c.n;
  }
}

TEST_F(TvcrunSound, GeneratorAndCardSoundTogether) {
  const auto s = play({{0x04, 0x00},
                       {0x05, 0x1F},  // divider F00h
                       {0x06, 0x3C},
                       {0x10, 0x80 | (300 & 0x0F)},
                       {0x10, 300 >> 4},
                       {0x10, 0x90}},
                      true);
  ASSERT_EQ(s.size(), 96000u);
  // The sum reaches above either source alone: the card's 4094 plus the generator's half wave.
  EXPECT_GT(*std::max_element(s.begin(), s.end()), 4094 + 3000);
}

TEST_F(TvcrunSound, AWavFileThatCannotBeWrittenOrAnUnknownCardIsReported) {
  const auto r = z80test::runCommand(tvc::test::binPath("tvcrun") + " --frames 5 --wav " +
                                     dir.file("missing/out.wav") + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("mentése nem sikerült"), std::string::npos) << r.out;
  ASSERT_TRUE(base::files::writeFile(dir.file("junk.rom"), std::string(100, 'x')));
  const auto c =
      z80test::runCommand(tvc::test::binPath("tvcrun") + " --frames 5 --card " +
                          dir.file("junk.rom") + " --wav " + dir.file("o.wav") + " 2>&1");
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("Ismeretlen csatolókártya"), std::string::npos) << c.out;
  EXPECT_FALSE(base::files::exists(dir.file("o.wav")));
}

}  // namespace
}  // namespace machine::test
