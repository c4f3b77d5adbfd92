#include "emu/machine/wav_tape_image.h"

#include <cstdlib>

#include "base/WavFile.h"
#include "emu/machine/tape_wav.h"

namespace machine {

namespace {

namespace wav = base::wav;

// The channel that carries the most signal: the largest spread around its own
// mean. Two channels that are one signal and its inverse, or a signal and
// silence, would mix to nothing or to half; one channel keeps it whole.
int loudest_channel(const uint8_t* data, size_t frames, const wav::Format& f) {
  const int bytes = f.bits / 8;
  int best = 0;
  double best_spread = -1;
  for (int c = 0; c < f.channels; ++c) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i)
      sum += wav::sample16(data + i * f.blockAlign + c * bytes, bytes);
    const double mean = frames ? sum / double(frames) : 0;
    double spread = 0;
    for (size_t i = 0; i < frames; ++i)
      spread += std::abs(wav::sample16(data + i * f.blockAlign + c * bytes, bytes) - mean);
    if (spread > best_spread) best = c, best_spread = spread;
  }
  return best;
}

}  // namespace

bool wav_tape_image_read(const std::vector<uint8_t>& file, WavTapeImage& out,
                         std::string& problem) {
  // The tape takes at most one sample a T-state; a faster rate is no tape, and
  // a new recording would take it over and overflow its header's byte rate.
  const wav::WavLimits limits{static_cast<uint32_t>(TAPE_CLOCK_HZ), 0, {1, 8, 16, 24, 32}};
  wav::WavFile w;
  if (!wav::read(file, limits, w, problem)) return false;
  const wav::Format& f = w.format;
  if (f.bits == 1 && f.channels != 1)
    return problem = "1 bites minták csak egy csatornán olvashatók", false;
  out.rate = f.rate;
  out.channels = f.channels;
  out.file_bits = f.bits;
  out.one_bit = f.bits == 1;
  const uint8_t* data = file.data() + w.dataOffset;
  if (out.one_bit) {
    out.samples.assign(data, data + w.dataSize);
    return true;
  }
  const int bytes = f.bits / 8;
  const size_t frames = w.dataSize / f.blockAlign;
  const int channel = loudest_channel(data, frames, f);
  out.samples.resize(frames);
  for (size_t i = 0; i < frames; ++i)
    out.samples[i] = static_cast<uint8_t>(
        (wav::sample16(data + i * f.blockAlign + channel * bytes, bytes) >> 8) + 128);
  return true;
}

}  // namespace machine
