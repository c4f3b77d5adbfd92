// Frames per second of the headless machine running a busy program with the
// video on: the CRTC draws a 50 Hz picture while the program reads, changes
// and writes video RAM (with its wait states) and takes the sound interrupt.
// Prints the frame rate and its ratio to real time (50 frames per second).
// Goal: at least 20 times real time, aiming at 50.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "bench/machine/BusyProgram.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  machine::HeadlessHost host;
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");
  bench::loadBusyProgram();

  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fps = frames / seconds;
  std::printf(
      "machine: %d slices in %.3f s: %.0f frames/s, %.1f x real time (goal 20, aim 50); "
      "%llu video frames ended\n",
      frames, seconds, fps, fps / 50.0, static_cast<unsigned long long>(host.frames_ended()));
  machine::set_machine_host(nullptr);
  return 0;
}
