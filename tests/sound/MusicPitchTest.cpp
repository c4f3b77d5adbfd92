// Notes played through the emulated machine's own generator: a Z80 program
// (assembled by tools/asmbuild, run as the SYS ROM by tools/tvcrun) writes
// the dividers of notes across the exported range, tvcrun --wav records them,
// and each note's pitch, found by its zero crossings, lies within a cent of
// the frequency its divider gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "sound/MusicExport.h"
#include "sound/NoteDivider.h"
#include "tests/base/BuildPaths.h"
#include "tests/machine/SoundFixture.h"

namespace sound {
namespace {

constexpr int kNoteSamples = 12000;  // 0.25 s a note: 30000 turns of a 26-T-state loop

std::string noteProgram(const std::vector<int>& notes) {
  std::string src = "\t\torg 0\n\t\tdi\n\t\tld a,3Ch\n\t\tout (06h),a\n";  // full volume
  for (size_t i = 0; i < notes.size(); ++i) {
    const uint16_t d = NoteDivider(notes[i], 0);
    const std::string wait = "wait" + std::to_string(i);
    src += "\t\tld a," + std::to_string(d & 0xFF) + "\n\t\tout (04h),a\n";
    src += "\t\tld a," + std::to_string(0x10 | d >> 8) + "\n\t\tout (05h),a\n";
    src += "\t\tld bc,30000\n" + wait + ":\tdec bc\n\t\tld a,b\n\t\tor c\n\t\tjr nz," + wait + "\n";
  }
  src += "\t\txor a\n\t\tout (05h),a\nforever:\tjr forever\n";
  return src;
}

TEST(MusicPitch, NotesPlayedByTheMachinesGeneratorHaveTheirFrequencies) {
  tvc::test::TempDir dir;
  const std::vector<int> notes = {0, 7, 12, 24, 33, 45, 60, 71};
  const int frames = static_cast<int>(notes.size()) * 25 + 10;
  const std::string src = dir.file("notes.zq80asm"), cas = dir.file("notes.cas");
  ASSERT_TRUE(base::files::writeFile(src, noteProgram(notes)));
  ASSERT_EQ(tvc::test::runProgram({tvc::test::binPath("asmbuild"), "--no-autorun", "-o", cas, src}),
            0);
  const auto code = base::files::readFile(cas);
  ASSERT_TRUE(code && code->size() > kCasHeaderSize);
  ASSERT_TRUE(base::files::writeFile(
      dir.file("sys12.rom"), std::vector<uint8_t>(code->begin() + kCasHeaderSize, code->end())));
  ASSERT_EQ(
      tvc::test::runProgram({tvc::test::binPath("tvcrun"), "--rom-dir", dir.path(), "--frames",
                             std::to_string(frames), "--wav", dir.file("notes.wav")}),
      0);
  const auto wav = base::files::readFile(dir.file("notes.wav"));
  ASSERT_TRUE(wav && wav->size() == 44u + static_cast<size_t>(frames) * 1920u);
  std::vector<int16_t> samples((wav->size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>((*wav)[44 + 2 * i] | (*wav)[45 + 2 * i] << 8);

  for (size_t n = 0; n < notes.size(); ++n) {
    // The steady middle of the note's quarter second.
    const auto first = samples.begin() + static_cast<long>(n * kNoteSamples + 2400);
    const std::vector<int16_t> part(first, first + kNoteSamples - 3600);
    const auto crossings = machine::test::rising_crossings(part, 0, 0, 1000);
    ASSERT_GE(crossings.size(), 5u) << "note " << notes[n];
    const double measured = 48000.0 / machine::test::mean_period(crossings);
    // The generator steps at 3,125,000 / 16 Hz and repeats every 4096 - d steps.
    const double wanted = 195312.5 / (4096 - NoteDivider(notes[n], 0));
    EXPECT_NEAR(1200 * std::log2(measured / wanted), 0, 1.0) << "note " << notes[n];
  }
}

}  // namespace
}  // namespace sound
