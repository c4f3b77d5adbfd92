// The mixer, the machine's sound generator and the audio recording, driven
// through the machine's ports at chosen T-states.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/Files.h"
#include "emu/machine/crtc.h"
#include "emu/machine/sn76489.h"
#include "tests/machine/SoundFixture.h"

namespace machine::test {
namespace {

// Generator stopped (port 05h bit 4 clear): a steady level the DC stage removes.
constexpr uint8_t STOPPED = 0x00;

TEST_F(SoundTest, AFrameOfSilenceIsExactlyOneBlockOfZeros) {
  render_to(FRAME_TSTATES);
  ASSERT_EQ(host.blocks, 1);
  EXPECT_EQ(sound_fill, 0);
  EXPECT_EQ(sound_position, 960u);
  EXPECT_TRUE(
      std::all_of(host.samples.begin(), host.samples.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(host.checks, 1);
}

TEST_F(SoundTest, ARegisterChangeLandsOnTheSampleOfItsTState) {
  // T-state -> first sample that hears the change: round(t x 48000 / 3125000).
  const struct {
    uint64_t t;
    size_t sample;
  } cases[] = {{32, 0},      {33, 1},      {1000, 15},   {1017, 16},
               {31250, 480}, {62499, 960}, {62500, 960}, {93750, 1440}};
  for (const auto& c : cases) {
    SetUp();
    host.samples.clear();
    out_at(0, 0x05, STOPPED);
    out_at(c.t, 0x06, 0x3C);  // volume 15: the steady level jumps from 0 to 7665
    render_to(2 * FRAME_TSTATES);
    ASSERT_EQ(host.samples.size(), 1920u);
    const auto first =
        std::find_if(host.samples.begin(), host.samples.end(), [](int16_t s) { return s != 0; });
    EXPECT_EQ(static_cast<size_t>(first - host.samples.begin()), c.sample) << "t=" << c.t;
    EXPECT_EQ(*first, 7665) << "t=" << c.t;
    TearDown();
  }
}

TEST_F(SoundTest, VolumeStepsGiveTheirLevelAndTheDcStageBringsThemToSilence) {
  for (uint8_t volume = 0; volume < 16; ++volume) {
    SetUp();
    host.samples.clear();
    out_at(0, 0x05, STOPPED);
    out_at(0, 0x06, static_cast<uint8_t>(volume << 2));
    render_to(10 * FRAME_TSTATES);
    ASSERT_EQ(host.samples.size(), 9600u);
    EXPECT_EQ(host.samples[0], 511 * volume) << int(volume);
    // A few thousand samples later the steady level is silence, exactly 0.
    EXPECT_TRUE(std::all_of(host.samples.begin() + 5000, host.samples.end(), [](int16_t s) {
      return s == 0;
    })) << int(volume);
    TearDown();
  }
}

TEST_F(SoundTest, SameVolumeBitsOnPort06RenderNothingButAVideoModeChangeIsTaken) {
  out_at(0, 0x06, 0x3C);
  const uint32_t before = sound_position;
  out_at(20000, 0x06, 0x3D);  // only the video mode bits change
  EXPECT_EQ(sound_position, before);
  EXPECT_EQ(video_mode, 1);
  out_at(20000, 0x06, 0x38);
  EXPECT_EQ(sound_position, 307u);  // rendered up to round(20000 x 0.01536)
}

TEST_F(SoundTest, ToneFrequencyFollowsTheDividerAtEachQuality) {
  // The level toggles every (4096 - D) x 16 phase units; a sample advances the
  // phase by 2 x 3125000 / 48000 units at every quality, so a period lasts
  // 48000 x (4096 - D) / 195312.5 samples.
  for (uint32_t q : {1u, 8u, 16u, 64u}) {
    for (uint32_t d : {3000u, 3500u, 3900u, 4000u}) {
      SetUp();
      sound_set_quality(q);
      host.samples.clear();
      out_at(0, 0x04, static_cast<uint8_t>(d & 0xFF));
      out_at(0, 0x05, static_cast<uint8_t>(0x10 | d >> 8));
      out_at(0, 0x06, 0x3C);
      render_to(100 * FRAME_TSTATES);  // two seconds
      const double period = 48000.0 * (4096 - d) / 195312.5;
      const auto crossings = rising_crossings(host.samples, 4800, 0, 1000);
      ASSERT_GT(crossings.size(), 100u) << "Q=" << q << " D=" << d;
      // Every period is whole samples long: within one sample of the formula,
      // and on average the formula itself.
      for (size_t i = 1; i < crossings.size(); ++i)
        ASSERT_NEAR(static_cast<double>(crossings[i] - crossings[i - 1]), period, 1.0)
            << "Q=" << q << " D=" << d << " at " << crossings[i];
      EXPECT_NEAR(mean_period(crossings), period, 2.0 / (crossings.size() - 1))
          << "Q=" << q << " D=" << d;
      TearDown();
    }
  }
}

TEST_F(SoundTest, UnfilteredSquareWaveStepsByTheVolumesAmplitude) {
  for (uint8_t volume : {1, 7, 15}) {
    SetUp();
    host.samples.clear();
    out_at(0, 0x04, 0x00);
    out_at(0, 0x05, 0x1F);  // divider 3840: toggles every 255 x 16 units, 31-32 samples
    out_at(0, 0x06, static_cast<uint8_t>(volume << 2));
    (void)io_in(0x5B);  // the phase starts from the divider: the first edge comes soon
    render_to(5 * FRAME_TSTATES);
    const auto& s = host.samples;
    int edges = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const int jump = s[i] - s[i - 1];
      if (std::abs(jump) < 100 * volume) continue;  // the slow DC drift between edges
      ++edges;
      // The edge is 511 x volume, less the DC tracker's own move (y / 240) and truncation.
      EXPECT_NEAR(std::abs(jump), 511 * volume, std::abs(s[i - 1]) / 240.0 + 2)
          << int(volume) << " at " << i;
    }
    EXPECT_GT(edges, 140) << int(volume);
    TearDown();
  }
}

TEST_F(SoundTest, DividerChangeMidFrameAffectsOnlyTheSamplesFromItsTState) {
  out_at(0, 0x04, 0x00);
  out_at(0, 0x05, 0x1F);  // divider F00h: half period 255 x 16 / 130 = 31.4 samples
  out_at(0, 0x06, 0x3C);
  (void)io_in(0x5B);
  out_at(31250, 0x04, 0xFF);  // divider FFFh from sample 480 on: the phase stops
  render_to(FRAME_TSTATES);
  ASSERT_EQ(host.samples.size(), 960u);
  const auto& s = host.samples;
  // Before sample 480 the level toggles; from it on it holds (only the DC stage moves).
  const auto before = rising_crossings(s, 0, 0, 1000);
  ASSERT_GE(before.size(), 6u);
  EXPECT_LT(before.back(), 480u);
  for (size_t i = 481; i < 960; ++i)
    ASSERT_LE(std::abs(s[i]), std::abs(s[i - 1])) << "the held level only decays, at " << i;
}

TEST_F(SoundTest, Port5BRestartsThePhaseFromTheDivider) {
  out_at(0, 0x04, 0x00);
  out_at(0, 0x05, 0x1F);
  out_at(0, 0x06, 0x3C);
  out_at(10000, 0x05, 0x1F);
  z80.tstates = 20000;
  EXPECT_EQ(io_in(0x5B), 0x00);
  EXPECT_EQ(tvc_sound.phase, 0xF00u * 16);
  EXPECT_EQ(tvc_sound.level, 0);
  EXPECT_EQ(sound_position, 307u);
}

TEST_F(SoundTest, FilterTapsAtQualityOneAreASingleTap) {
  // Q = 1 bypasses the filter: a running generator is a plain 0 / 511 x volume
  // square wave before the DC stage, its first edge a full step.
  out_at(0, 0x04, 0x00);
  out_at(0, 0x05, 0x1F);
  out_at(0, 0x06, 0x04);  // volume 1
  render_to(FRAME_TSTATES);
  const auto& s = host.samples;
  // The first toggle from 0 comes once the phase, 130.2 a sample, reaches
  // 65536: at the 504th sample.
  const size_t first = 503;
  EXPECT_EQ(s[first - 1], 0);
  EXPECT_EQ(s[first], 511);
}

TEST_F(SoundTest, SoundOffRendersNothingAndLaterSourcesStillAdd) {
  sound_set_quality(0);
  std::fill_n(sound_frame, SOUND_BLOCK, int16_t{1234});  // what an earlier block left
  sn76489_attach(3579545);
  sn76489_port_write(0x80 | 4);  // channel 0: tone 100 at full volume
  sn76489_port_write(100 >> 4);
  sn76489_port_write(0x90);
  out_at(0, 0x05, STOPPED);
  out_at(0, 0x06, 0x3C);
  render_to(FRAME_TSTATES);
  ASSERT_EQ(host.blocks, 1);
  // The generator adds nothing, the chip its square wave, nothing stale stays.
  EXPECT_TRUE(std::all_of(host.samples.begin(), host.samples.end(),
                          [](int16_t s) { return s == 0 || s == 4094; }));
  EXPECT_GT(std::count(host.samples.begin(), host.samples.end(), 4094), 400);
  // Settings above 64 count as 1, as the settings loader reads them.
  sound_set_quality(65);
  EXPECT_EQ(sound_quality(), 1u);
}

// Mixer sources of fixed values.
void render_30000(int16_t* b, int n) { std::fill_n(b, n, int16_t{30000}); }
void render_minus_1(int16_t* b, int n) { std::fill_n(b, n, int16_t{-1}); }
void render_nothing(int16_t*, int) {}

TEST(SoundMixer, SourcesAddWithSixteenBitWrapAroundAndEmptyListLeavesTheBuffer) {
  sound_init();
  SoundSource a{"a", nullptr, render_30000}, b{"b", nullptr, render_30000},
      c{"c", nullptr, render_minus_1}, none{"none", nullptr, render_nothing};
  int16_t buffer[4] = {7, 7, 7, 7};
  sound_mix(buffer, 4);
  EXPECT_EQ(buffer[0], 7) << "empty list";

  sound_list_add(&a);
  sound_list_add(&b);
  sound_list_add(&a);  // already there: not twice
  sound_mix(buffer, 4);
  EXPECT_EQ(buffer[3], static_cast<int16_t>(60000 - 65536)) << "no saturation";

  sound_list_add(&c);
  sound_list_add(&none);  // renders nothing: adds nothing
  sound_mix(buffer, 4);
  EXPECT_EQ(buffer[0], static_cast<int16_t>(60000 - 65536 - 1));

  sound_list_remove(&b);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(a.next, &c);
  sound_mix(buffer, 4);
  EXPECT_EQ(buffer[0], 29999);
  sound_list_remove(&a);
  EXPECT_EQ(sound_list, &c);
  sound_init();
}

TEST_F(SoundTest, LatencyCheckDropsAnIntervalOrAddsABlock) {
  // 2: one extra block at once, the rest of the interval dropped.
  host.latency = {2};
  jump_to(FRAME_TSTATES + 6250);  // 1056 samples
  EXPECT_EQ(host.blocks, 2);
  EXPECT_EQ(sound_fill, 0);
  EXPECT_EQ(sound_position, 1056u);
  // 0: the next interval is not rendered; the check is asked again then.
  host.latency = {0, 1};
  jump_to(2 * FRAME_TSTATES + 6250);  // 960 more samples: block 3, and the check says 0
  EXPECT_EQ(host.blocks, 3);
  EXPECT_EQ(sound_out_state, 0);
  const int checks = host.checks;
  jump_to(2 * FRAME_TSTATES + 9375);  // dropped: nothing rendered
  EXPECT_EQ(host.checks, checks + 1);
  EXPECT_EQ(sound_fill, 0);
  EXPECT_EQ(sound_position, 2064u);
  jump_to(2 * FRAME_TSTATES + 12500);
  EXPECT_EQ(sound_fill, 48);
  EXPECT_EQ(host.blocks, 3);
}

TEST_F(SoundTest, AtMostTwoBlocksLeaveOneUpdate) {
  jump_to(10 * FRAME_TSTATES);
  EXPECT_EQ(host.blocks, 1);
  EXPECT_EQ(sound_position, 9600u);
  EXPECT_EQ(sound_fill, 0);
}

// -- audio recording --------------------------------------------------------

struct WavFile {
  std::vector<uint8_t> bytes;
  uint32_t u32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  }
};

WavFile read_wav(const std::string& path) {
  auto data = base::files::readFile(path);
  return WavFile{data ? *data : std::vector<uint8_t>{}};
}

size_t files_in(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST_F(SoundTest, RecordingOf250FramesHasItsSizesAndReportsEvery100Frames) {
  const std::string path = dir.file("rec.wav");
  host.dialog_answer = path;
  audio_record_command();
  ASSERT_EQ(recording_kind, 1);
  EXPECT_EQ(host.dialog_purposes, std::vector<int>{22});
  EXPECT_EQ(host.last_message(), "Hangfelvétel: " + path + "...");
  EXPECT_FALSE(base::files::exists(path)) << "the file gets its name when it is complete";

  out_at(0, 0x04, 0x00);
  out_at(0, 0x05, 0x1F);
  out_at(0, 0x06, 0x3C);
  std::vector<std::string> progress;
  for (int f = 1; f <= 250; ++f) {
    render_to(uint64_t(f) * FRAME_TSTATES);
    video_frame_end();
    if (host.last_message().rfind("Audiofelvétel", 0) == 0 &&
        (progress.empty() || progress.back() != host.last_message()))
      progress.push_back(host.last_message());
  }
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "Audiofelvétel...  187.5 kbyte eddig. Alt+U a megálláshoz.",
                          "Audiofelvétel...  375.0 kbyte eddig. Alt+U a megálláshoz."}));
  audio_record_command();  // stop
  EXPECT_EQ(recording_kind, 0);
  EXPECT_EQ(host.last_message(), "Audio file lezárva (480000 byte).");

  const WavFile w = read_wav(path);
  ASSERT_EQ(w.bytes.size(), 44u + 250 * 1920);
  EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(w.u32(4), w.bytes.size() - 8);
  EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(w.u32(16), 16u);
  EXPECT_EQ(w.u32(20), 0x00010001u);  // PCM, one channel
  EXPECT_EQ(w.u32(24), 48000u);
  EXPECT_EQ(w.u32(28), 96000u);
  EXPECT_EQ(w.u32(32), 0x00100002u);  // block align 2, 16 bits
  EXPECT_EQ(std::string(w.bytes.begin() + 36, w.bytes.begin() + 40), "data");
  EXPECT_EQ(w.u32(40), w.bytes.size() - 44);
  // The last frame's block is what the mixer played last.
  EXPECT_EQ(0, std::memcmp(w.bytes.data() + w.bytes.size() - 1920,
                           host.samples.data() + host.samples.size() - 960, 1920));
  EXPECT_EQ(files_in(dir.path()), 1u) << "no temporary file left";

  // Recording again over the same name replaces the file.
  audio_record_command();
  ASSERT_EQ(recording_kind, 1);
  render_to(z80.tstates + FRAME_TSTATES);  // one block more
  video_frame_end();
  audio_record_command();
  EXPECT_EQ(read_wav(path).bytes.size(), 44u + 1920);
}

TEST_F(SoundTest, RecordingCommandWithoutANameOrWithSoundOffStartsNothing) {
  audio_record_command();  // the dialog is cancelled
  EXPECT_EQ(recording_kind, 0);
  EXPECT_EQ(host.last_message(), "WAV: hiba történt.");

  host.dialog_answer = dir.file("off.wav");
  sound_set_quality(0);
  audio_record_command();
  EXPECT_EQ(recording_kind, 0);
  EXPECT_FALSE(base::files::exists(host.dialog_answer));
  EXPECT_EQ(files_in(dir.path()), 0u);

  // A file that cannot be made is reported and leaves no recording behind.
  sound_set_quality(1);
  host.dialog_answer = dir.file("no/such/folder.wav");
  audio_record_command();
  EXPECT_EQ(recording_kind, 0);
  EXPECT_EQ(host.last_message(), "WAV: hiba történt.");

  // An AVI capture running: the command does nothing.
  recording_kind = 2;
  host.dialog_purposes.clear();
  audio_record_command();
  EXPECT_TRUE(host.dialog_purposes.empty());
  recording_kind = 0;
}

TEST_F(SoundTest, RecordingStopsWholeAtTheSizeLimit) {
  audio_record_set_limit(3 * 1920 + 100);
  const std::string path = dir.file("limit.wav");
  ASSERT_TRUE(audio_record_start(path));
  for (int f = 1; f <= 5; ++f) {
    render_to(uint64_t(f) * FRAME_TSTATES);
    video_frame_end();
  }
  EXPECT_EQ(recording_kind, 0);
  EXPECT_EQ(host.stopped_by_itself, 1);
  EXPECT_EQ(host.last_message(), "Hangfelvétel leállítva: a WAV fájl elérte a legnagyobb méretét.");
  const WavFile w = read_wav(path);
  ASSERT_EQ(w.bytes.size(), 44u + 3 * 1920);
  EXPECT_EQ(w.u32(4), w.bytes.size() - 8);
  EXPECT_EQ(w.u32(40), 3u * 1920);
}

TEST_F(SoundTest, AKilledRecordingLeavesNoFileUnderItsName) {
  const std::string path = dir.file("killed.wav");
  ASSERT_TRUE(base::files::writeFile(path, std::string("old recording")));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    audio_record_start(path);
    for (int f = 1; f <= 20; ++f) {
      render_to(uint64_t(f) * FRAME_TSTATES);
      video_frame_end();
    }
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(base::files::readText(path).value_or(""), "old recording");
}

TEST(WavStream, StopsTakingBlocksAtItsLimitAndWritesLittleEndianSamples) {
  tvc::test::TempDir dir;
  const int16_t block[960] = {1, -2, 3};
  {
    WavStream w(dir.file("a.wav"), 1920);
    EXPECT_TRUE(w.append(block, 960));
    EXPECT_TRUE(w.full(2));
    EXPECT_FALSE(w.append(block, 1)) << "past the limit nothing is written";
    EXPECT_TRUE(w.close());
  }
  const WavFile w = read_wav(dir.file("a.wav"));
  ASSERT_EQ(w.bytes.size(), 44u + 1920);
  EXPECT_EQ(w.bytes[44], 1);
  EXPECT_EQ(w.bytes[46], 0xFE);
  EXPECT_EQ(w.bytes[47], 0xFF);
  EXPECT_EQ(WavStream::DATA_LIMIT + 36, 0xFFFFFFFFull);
}

}  // namespace
}  // namespace machine::test
