// A fresh machine whose host keeps every sound block the mixer sends, answers
// the latency check from a script and the save dialog with a chosen name; and
// the signal measures the sound tests use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "emu/machine/audio_record.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/sound.h"
#include "tests/base/TempDir.h"

namespace machine::test {

class SoundHost : public HeadlessHost {
 public:
  void audio_out_write_frame(const int16_t* frame) override {
    samples.insert(samples.end(), frame, frame + SOUND_BLOCK);
    ++blocks;
  }
  int audio_out_latency_check() override {
    ++checks;
    if (latency.empty()) return 1;
    const int r = latency.front();
    latency.pop_front();
    return r;
  }
  bool file_dialog(int purpose, std::string& name) override {
    dialog_purposes.push_back(purpose);
    if (dialog_answer.empty()) return false;
    name = dialog_answer;
    return true;
  }
  void recording_stopped() override { ++stopped_by_itself; }

  std::vector<int16_t> samples;
  int blocks = 0;
  int checks = 0;
  std::deque<int> latency;
  std::string dialog_answer;
  std::vector<int> dialog_purposes;
  int stopped_by_itself = 0;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_machine_host(&host);
    machine_settings = MachineSettings{};
    machine_settings.rom_dir = dir.path();
    machine_init(dir.path().c_str());
    sound_set_quality(1);
    tvc_sound_reset();
    audio_record_set_limit(WavStream::DATA_LIMIT);
  }
  void TearDown() override {
    if (recording_kind == 1) audio_record_stop();
    recording_kind = 0;
    sound_set_quality(1);
    set_machine_host(nullptr);
  }
  // A port output at T-state t, as an instruction there makes it.
  static void out_at(uint64_t t, uint8_t port, uint8_t value) {
    z80.tstates = t;
    io_out(port, value);
  }
  // Renders up to T-state t, a frame at a time as the frame loop does.
  static void render_to(uint64_t t) {
    for (uint64_t at = z80.tstates + FRAME_TSTATES; at < t; at += FRAME_TSTATES) sound_update(at);
    jump_to(t);
  }
  // One update for all the time up to T-state t.
  static void jump_to(uint64_t t) {
    z80.tstates = t;
    sound_update(t);
  }

  tvc::test::TempDir dir;
  SoundHost host;
};

// Rising crossings of a level, with a hysteresis band so that small ripples
// near the level count once: the index of the first sample above level + band
// after the signal was below level - band.
inline std::vector<size_t> rising_crossings(const std::vector<int16_t>& s, size_t from,
                                            double level, double band) {
  std::vector<size_t> at;
  bool low = false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] < level - band) low = true;
    if (low && s[i] > level + band) {
      at.push_back(i);
      low = false;
    }
  }
  return at;
}

// The mean length of a period in samples, from the first to the last crossing.
inline double mean_period(const std::vector<size_t>& crossings) {
  if (crossings.size() < 2) return 0;
  return static_cast<double>(crossings.back() - crossings.front()) /
         static_cast<double>(crossings.size() - 1);
}

}  // namespace machine::test
