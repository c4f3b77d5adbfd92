// Frames per second of the headless machine running a busy program with the
// video on: the CRTC draws a 50 Hz picture while the program reads, changes
// and writes video RAM (with its wait states) and takes the sound interrupt.
// Prints the frame rate, its ratio to real time (50 frames per second) and
// where the time goes: the same program with the raster standing still (CRTC
// R0 = 0) gives the raster's share, and on a flat bus with no devices the
// processor's; the rest is memory, ports and events.
// The frame rate is the best of a few rounds (the second argument, default 3);
// the split comes from that round's three timings alone, so it adds up.
// Goal: at least 200 times real time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/machine/BusyProgram.h"
#include "bench/machine/TimeSplit.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_flat_bus.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"

namespace {

// Processor time of this process: the shared machine's load disturbs wall-clock time far more.
double processor_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds for `frames` slices of the machine; the video frames ended in `ended`.
double run_machine(int frames, const std::vector<std::pair<uint8_t, uint8_t>>& extra,
                   uint64_t& ended) {
  machine::HeadlessHost host;
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");
  bench::loadBusyProgram(extra);
  const double start = processor_seconds();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  const double s = processor_seconds() - start;
  ended = host.frames_ended();
  machine::set_machine_host(nullptr);
  return s;
}

// Seconds for the same program's T-states on the processor alone.
double run_processor(int frames) {
  machine::CpuState cpu{};
  machine::FlatBus bus(cpu);
  std::memcpy(bus.memory.data(), machine::sys_rom, machine::PAGE_SIZE);
  machine::cpu_reset(cpu);
  const uint64_t until = uint64_t{static_cast<uint64_t>(frames)} * machine::FRAME_TSTATES;
  const double start = processor_seconds();
  // The core inlined into this loop, as the emulator runs it.
  while (cpu.tstates < until) machine::cpu_execute<machine::FlatBus>(cpu, bus);
  return processor_seconds() - start;
}

constexpr const char* kUsage =
    "usage: bench_machine [FRAMES [ROUNDS]]\n"
    "  FRAMES  frames each timing runs (default 3000)\n"
    "  ROUNDS  rounds whose best is taken (default 3)\n";

// A positive count, or 0 when the text is none.
int count(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return *text && !*end && v > 0 && v <= 100000000 ? static_cast<int>(v) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const int frames = argc > 1 ? count(argv[1]) : 3000;
  // The best of a few rounds: the least disturbed by the machine's other work.
  const int rounds = argc > 2 ? count(argv[2]) : 3;
  if (argc > 3 || frames == 0 || rounds == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  uint64_t ended = 0, still_ended = 0;
  double full = 1e9, still = 1e9, cpu = 1e9;
  for (int round = 0; round < rounds; ++round) {
    uint64_t round_ended = 0;
    const double f = run_machine(frames, {}, round_ended);
    const double s = run_machine(frames, {{0x70, 0}, {0x71, 0}}, still_ended);
    const double c = run_processor(frames);
    if (f < full) full = f, still = s, cpu = c, ended = round_ended;
  }
  const double fps = frames / full;
  const bench::TimeSplit split = bench::timeSplit(full, still, cpu);
  std::printf(
      "machine: %d slices in %.3f s of processor time: %.0f frames/s, %.1f x real time (goal 200); "
      "%llu video frames ended\n",
      frames, full, fps, fps / 50.0, static_cast<unsigned long long>(ended));
  std::printf("machine: time split: raster %.0f%%, CPU %.0f%%, memory, ports and events %.0f%%\n",
              split.raster, split.cpu, split.rest);
  return 0;
}
