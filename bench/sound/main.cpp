// Frames per second of the headless machine with its sound rendered (the
// machine's generator playing a tone and an SN76489 card playing three tones
// and noise) beside the same run with sound off ("Sound" 0, no card). Prints
// both rates and their ratio; goal: sound on runs at least 80% as fast.
// Also prints the rate at the medium and best qualities (8 and 16) for scale.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "bench/Usage.h"
#include "bench/machine/BusyProgram.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/sound.h"

namespace {

// Generator: divider 3500, volume 15, sixteen colours kept. Card in slot 0
// (ports 10h-1Fh): tones on channels 0-2, white noise, all at full volume.
const std::vector<std::pair<uint8_t, uint8_t>> kSoundOutputs = {
    {0x04, 0xAC}, {0x05, 0x3D}, {0x06, 0x3E},  // divider DACh, running, interrupt on
    {0x10, 0x84}, {0x10, 0x0C}, {0x10, 0x90},  // channel 0: tone 196
    {0x10, 0xA0}, {0x10, 0x0F}, {0x10, 0xB2},  // channel 1: tone 240
    {0x10, 0xC8}, {0x10, 0x12}, {0x10, 0xD4},  // channel 2: tone 296
    {0x10, 0xE5}, {0x10, 0xF6},                // white noise, rate 1
};

double framesPerSecond(uint32_t quality, bool card, const std::string& cardRom, int frames) {
  machine::HeadlessHost host;
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");
  machine::sound_set_quality(quality);
  if (card && machine::io_card_load(0, cardRom) != 1) {
    std::fprintf(stderr, "bench_sound: the card did not load\n");
    std::exit(1);
  }
  machine::machine_reset();
  bench::loadBusyProgram(kSoundOutputs);
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  machine::io_card_remove(0);
  machine::set_machine_host(nullptr);
  return frames / seconds;
}

// The best of three runs, so that a busy machine disturbs the figure less.
double best(uint32_t quality, bool card, const std::string& cardRom, int frames) {
  double r = 0;
  for (int i = 0; i < 3; ++i) r = std::max(r, framesPerSecond(quality, card, cardRom, frames));
  return r;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_sound [FRAMES]\n"
    "Prints the headless machine's frames per second over FRAMES frames (1500 when not given)\n"
    "with the sound card off and on at qualities 1, 8 and 16.\n";

int main(int argc, char** argv) {
  const int frames = bench::countAt(argc, argv, 1, 1, 1500, kUsage);
  char folder[] = "/tmp/bench-sound-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string cardRom = std::string(folder) + "/sndmx.rom";
  std::string rom(0x2000, '\0');
  rom.replace(0, 4, "MOPS");
  rom.replace(5, 5, "SndMx");
  if (!base::files::writeFile(cardRom, rom)) return 1;

  const double off = best(0, false, cardRom, frames);
  const double on = best(1, true, cardRom, frames);
  const double medium = best(8, true, cardRom, frames);
  const double good = best(16, true, cardRom, frames);
  std::printf(
      "sound: off %.0f frames/s; on (generator + SN76489, quality 1) %.0f frames/s, "
      "ratio %.2f (goal 0.80); quality 8 %.0f (%.2f), quality 16 %.0f (%.2f)\n",
      off, on, on / off, medium, medium / off, good, good / off);
  ::unlink(cardRom.c_str());
  ::rmdir(folder);
  return 0;
}
