// Whether the audio output keeps real time: a stream of 960-sample blocks
// paced as the emulator paces them (one every 20 ms of real time, one more
// when the latency check asks for it, none for the frame after it asks to
// drop one), through SDL's dummy driver and through its disk driver into a
// file. Prints, for each, how often the device ran dry after the first second
// (goal: never) and, for the disk driver, how many samples it played per
// second of real time (goal: 48000) and whether every block played whole and
// in order. Figures only: a busy machine lowers them.
//
//   bench_audio [--seconds N]   (default 60)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "bench/Usage.h"
#include "emu/host/AudioOutput.h"

using emu::host::AudioOutput;

namespace {

// Frame k holds the value k + 1 in every sample, so the played stream shows
// which block played when.
void fill(int16_t* frame, int k) { std::fill_n(frame, 960, static_cast<int16_t>(k + 1)); }

struct Stream {
  uint64_t underruns = 0;  // after the first second
  int blocks = 0;
  double seconds = 0;
};

Stream stream(AudioOutput& out, int frames) {
  using clock = std::chrono::steady_clock;
  int16_t frame[960];
  Stream r;
  bool drop = false;
  uint64_t warm = 0;
  const auto start = clock::now();
  for (int f = 0; f < frames; ++f) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * f));
    if (f == 50) warm = out.underruns();
    if (drop) {
      drop = false;
      continue;
    }
    const int check = out.audio_out_latency_check(false);
    fill(frame, r.blocks++);
    out.audio_out_write_frame(frame);
    if (check == 2) {
      fill(frame, r.blocks++);
      out.audio_out_write_frame(frame);
    }
    drop = check == 0;
  }
  r.underruns = out.underruns() - warm;
  r.seconds = std::chrono::duration<double>(clock::now() - start).count();
  return r;
}

// Blocks seen whole and in order in the played samples; false at the first
// block cut, repeated or out of order, or silence between blocks.
bool wholeAndInOrder(const std::vector<int16_t>& s, int& last) {
  last = 0;
  size_t inBlock = 0;
  bool silence = false;
  for (int16_t v : s) {
    if (v == 0) {
      silence = last != 0;
      continue;
    }
    if (v != last) {
      if (v <= last || (last != 0 && inBlock != 960) || silence) return false;
      last = v;
      inBlock = 0;
    }
    ++inBlock;
  }
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_audio [--seconds N]\n"
    "Streams N seconds (60 when not given, at least 2) of audio blocks paced as the emulator\n"
    "makes them and prints how often the output ran dry.\n";

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  int seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(2, bench::countArgument(argv[++i], kUsage));
    } else {
      bench::usageError(kUsage);
    }
  }
  const int frames = seconds * 50;

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    AudioOutput out;
    std::string why;
    if (!out.audio_out_start(&why)) {
      std::fprintf(stderr, "bench_audio: dummy driver: %s\n", why.c_str());
      return 1;
    }
    const Stream r = stream(out, frames);
    std::printf("dummy driver: %d blocks in %.1f s, ran dry %llu times (goal: 0)\n", r.blocks,
                r.seconds, static_cast<unsigned long long>(r.underruns));
  }

  char folder[] = "/tmp/bench_audio.XXXXXX";
  if (!::mkdtemp(folder)) {
    std::perror("bench_audio: mkdtemp");
    return 1;
  }
  const std::string file = std::string(folder) + "/played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Stream r;
  {
    AudioOutput out;
    std::string why;
    if (!out.audio_out_start(&why)) {
      std::fprintf(stderr, "bench_audio: disk driver: %s\n", why.c_str());
      return 1;
    }
    r = stream(out, frames);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the rest drains
  }
  const auto raw = base::files::readFile(file);
  std::remove(file.c_str());
  ::rmdir(folder);
  if (!raw) {
    std::fprintf(stderr, "bench_audio: %s not written\n", file.c_str());
    return 1;
  }
  std::vector<int16_t> s(raw->size() / 2);
  std::memcpy(s.data(), raw->data(), s.size() * 2);
  int last = 0;
  const bool whole = wholeAndInOrder(s, last);
  std::printf(
      "disk driver: %zu samples in %.1f s, %.0f a second (goal: 48000), ran dry %llu times "
      "(goal: 0); blocks up to %d of %d played %s\n",
      s.size(), r.seconds, s.size() / r.seconds, static_cast<unsigned long long>(r.underruns), last,
      r.blocks, whole ? "whole and in order" : "with a cut, a repeat or silence between");
  return 0;
}
