// The SDL audio output under SDL's dummy and disk drivers: opening, every
// block played whole and in order, stop and resume, the latency rule; and the
// window with a device that cannot open. Whether the output keeps up with real
// time is measured by bench/audio, not here: a busy machine must not fail these.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "base/Files.h"
#include "emu/host/AudioOutput.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/sound.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"

using namespace emu::host;

namespace {

// SDL reads its driver at each start of its audio part.
struct Driver {
  explicit Driver(const char* name, const std::string& file = "") {
    setenv("SDL_AUDIODRIVER", name, 1);
    if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~Driver() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

// Frame k holds the value k + 1 in every sample, so the played stream shows
// which block played when.
void fill(int16_t* frame, int k) { std::fill_n(frame, 960, static_cast<int16_t>(k + 1)); }

// Polls until done() holds; false after a minute, far beyond what a device
// playing in real time needs on a machine ten times slower.
bool waitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(AudioOutput, DiskDevicePlaysEveryBlockInOrderWithoutSilenceBetween) {
  // 250 blocks, each written once the device holds fewer than 25 unplayed
  // ones (half the ring, so nothing is overwritten), then played to the end.
  constexpr int kBlocks = 250;
  constexpr uint32_t kAhead = 25 * AudioOutput::FRAME_BYTES;
  tvc::test::TempDir dir;
  Driver d("disk", dir.file("played.raw"));
  AudioOutput out;
  ASSERT_TRUE(out.audio_out_start());
  int16_t frame[960];
  const uint64_t before = out.underruns();
  for (int k = 0; k < kBlocks; ++k) {
    ASSERT_TRUE(waitUntil([&] { return out.queuedBytes() < kAhead; })) << "device stuck at " << k;
    fill(frame, k);
    out.audio_out_write_frame(frame);
  }
  // Silence between blocks is right only where the device found nothing to
  // play, which a writer held back by a busy machine can cause.
  const uint64_t dry = out.underruns() - before;
  ASSERT_TRUE(waitUntil([&] { return out.queuedBytes() == 0; }));
  // A callback after the one that took the last bytes: those are in the file.
  const uint64_t drained = out.underruns();
  ASSERT_TRUE(waitUntil([&] { return out.underruns() > drained; }));
  out.audio_out_release();
  const auto raw = base::files::readFile(dir.file("played.raw"));
  ASSERT_TRUE(raw);
  std::vector<int16_t> s(raw->size() / 2);
  std::memcpy(s.data(), raw->data(), s.size() * 2);
  // Every block once, whole and in order; silence only before the first, after
  // the last, and where the device ran dry.
  int16_t last = 0;
  size_t in_block = 0;
  uint64_t gaps = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      if (last != 0 && last != kBlocks && (i == 0 || s[i - 1] != 0)) ++gaps;
      continue;
    }
    if (s[i] != last) {
      ASSERT_EQ(s[i], last + 1) << "a block lost or repeated at sample " << i;
      ASSERT_TRUE(last == 0 || in_block == 960) << "block " << last << " cut at " << i;
      last = s[i];
      in_block = 0;
    }
    ++in_block;
  }
  EXPECT_EQ(last, kBlocks);
  EXPECT_EQ(in_block, 960u) << "the last block whole";
  EXPECT_LE(gaps, dry) << "silence between blocks while the device had blocks to play";
}

TEST(AudioOutput, StopPausesResumeAndAWrittenBlockPlayAgain) {
  Driver d("dummy");
  AudioOutput out;
  ASSERT_TRUE(out.audio_out_start());
  int16_t frame[960] = {};
  out.audio_out_stop();
  EXPECT_FALSE(out.playing());
  out.audio_out_resume();
  EXPECT_TRUE(out.playing());
  out.audio_out_stop();
  out.audio_out_write_frame(frame);
  EXPECT_TRUE(out.playing());
  // The write position runs on by a block per write, round the one-second ring.
  const uint32_t p = out.writePosition();
  for (int i = 0; i < 50; ++i) out.audio_out_write_frame(frame);
  EXPECT_EQ(out.writePosition(), p);
  // Re-opening keeps the position.
  out.audio_out_release();
  out.audio_out_write_frame(frame);
  EXPECT_EQ(out.writePosition(), (p + 1920) % 96000);
  ASSERT_TRUE(out.audio_out_start());
  EXPECT_EQ(out.writePosition(), (p + 1920) % 96000);
}

TEST(AudioOutput, LatencyRuleAddsBlocksWhenShortDropsWhenAheadAndNotWhileRecording) {
  Driver d("dummy");
  AudioOutput out;
  ASSERT_TRUE(out.audio_out_start());
  out.audio_out_stop();
  // Nothing ahead: the average is below 4, one more block each time, and every
  // entry moves up by one with it.
  EXPECT_EQ(out.audio_out_latency_check(false), 2);
  for (int32_t h : out.latencyHistory()) EXPECT_EQ(h, 1);
  EXPECT_EQ(out.audio_out_latency_check(true), 1) << "recording: no correction";
  // Far ahead (a paused device does not drain): the average passes 6 and the
  // mixer is told to drop an interval.
  int16_t frame[960] = {};
  for (int i = 0; i < 30; ++i) out.audio_out_write_frame(frame);
  out.audio_out_stop();
  int results[3] = {};
  for (int i = 0; i < 14; ++i) ++results[out.audio_out_latency_check(false)];
  EXPECT_GT(results[0], 0);
  // Without a device there is nothing to correct.
  out.audio_out_release();
  EXPECT_EQ(out.audio_out_latency_check(false), 1);
}

TEST(AudioOutput, AMissingDriverIsReportedAndNothingOpens) {
  Driver d("no-such-driver");
  AudioOutput out;
  std::string why;
  EXPECT_FALSE(out.audio_out_start(&why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(out.isOpen());
  int16_t frame[960] = {};
  out.audio_out_write_frame(frame);  // harmless
  EXPECT_EQ(out.audio_out_latency_check(false), 1);
}

using tvc::test::app;

std::unique_ptr<MainWindow> window(tvc::test::TempDir& dir, uint32_t sound,
                                   const std::string& saveAs = "") {
  app();
  base::Registry reg(kSettingsKey, dir.file("Vextrel.ini"));
  reg.writeDword("Sound", sound);
  reg.writeDword("StatusBar", 1);
  MainWindowOptions o;
  o.programFolder = dir.path();
  o.dataFolder = dir.path();
  o.registryFile = dir.file("Vextrel.ini");
  o.fileDialogHook = [saveAs](int, std::string& name) {
    if (saveAs.empty()) return false;
    name = saveAs;
    return true;
  };
  o.messageBoxHook = [](const std::string&, const std::string&, machine::MachineHost::BoxIcon) {};
  o.openGlAvailable = [] { return false; };
  auto w = std::make_unique<MainWindow>(o);
  w->startUp();
  w->show();
  QApplication::processEvents();
  return w;
}

TEST(AudioWindow, ADeviceThatCannotOpenLeavesTheEmulatorRunningSilently) {
  tvc::test::TempDir dir;
  Driver d("no-such-driver");
  auto w = window(dir, 1);
  EXPECT_FALSE(w->audioOutput()->isOpen());
  ASSERT_TRUE(w->statusBarWidget());
  EXPECT_TRUE(w->statusBarWidget()->partText(2).startsWith("Nincs hangkimenet"))
      << w->statusBarWidget()->partText(2).toStdString();
  const uint64_t before = machine::z80.tstates;
  for (int i = 0; i < 5; ++i) w->loopOnce();
  EXPECT_GT(uint64_t{machine::z80.tstates}, before + 4 * 62500);  // packed: read by value
  w->command(cmd::SyncSpeed);  // commands stop and resume an output that is not there
  w->command(cmd::Pause);
  w->command(cmd::Pause);
}

TEST(AudioWindow, SoundMenuOpensAndReleasesTheDeviceAndPauseStopsIt) {
  tvc::test::TempDir dir;
  Driver d("dummy");
  auto w = window(dir, 0);
  EXPECT_FALSE(w->audioOutput()->isOpen());
  w->command(cmd::SoundFirst + 2);  // "&Közepes minőség": 8
  EXPECT_TRUE(w->audioOutput()->isOpen());
  EXPECT_EQ(machine::sound_quality(), 8u);
  EXPECT_TRUE(w->isChecked(cmd::SoundFirst + 2));
  for (int i = 0; i < 3; ++i) w->loopOnce();
  EXPECT_TRUE(w->audioOutput()->playing());
  w->command(cmd::SoundFirst + 3);  // 16: the device stays as it is
  EXPECT_TRUE(w->audioOutput()->isOpen());
  EXPECT_FALSE(w->isChecked(cmd::SoundFirst + 2));
  w->command(cmd::Pause);
  EXPECT_FALSE(w->audioOutput()->playing());
  w->command(cmd::Pause);
  EXPECT_TRUE(w->audioOutput()->playing());
  w->command(cmd::SoundFirst);  // off
  EXPECT_FALSE(w->audioOutput()->isOpen());
  EXPECT_EQ(machine::sound_quality(), 0u);
}

TEST(AudioWindow, AltURecordsFramesUntilChosenAgainAndLocksTheSoundMenu) {
  tvc::test::TempDir dir;
  Driver d("dummy");
  const std::string path = dir.file("session.wav");
  auto w = window(dir, 1, path);
  w->command(cmd::AudioRecord);
  EXPECT_TRUE(w->isChecked(cmd::AudioRecord));
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "Hangfelvétel: " + path + "...");
  w->command(cmd::SoundFirst);  // ignored while recording
  EXPECT_EQ(machine::sound_quality(), 1u);
  EXPECT_TRUE(w->audioOutput()->isOpen());
  for (int i = 0; i < 30; ++i) w->loopOnce();
  EXPECT_FALSE(base::files::exists(path));
  w->command(cmd::AudioRecord);
  EXPECT_FALSE(w->isChecked(cmd::AudioRecord));
  const auto wav = base::files::readFile(path);
  ASSERT_TRUE(wav);
  ASSERT_GE(wav->size(), 44u + 20 * 1920) << "a block for every video frame";
  EXPECT_EQ((wav->size() - 44) % 1920, 0u);
  const uint32_t data =
      (*wav)[40] | (*wav)[41] << 8 | (*wav)[42] << 16 | uint32_t((*wav)[43]) << 24;
  EXPECT_EQ(data, wav->size() - 44);
  EXPECT_NE(w->statusBarWidget()->partText(2).toStdString().find("Audio file lezárva"),
            std::string::npos);
}

}  // namespace
