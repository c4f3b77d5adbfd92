#include "emu/machine/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emu/machine/audio_record.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"

namespace machine {

SoundSource* sound_list = nullptr;
int16_t sound_frame[SOUND_BLOCK];
int sound_fill = 0;
uint32_t sound_position = 0;
int sound_out_state = 1;
uint32_t sound_run = 0;
uint32_t sound_volume = 0;
TvcSoundGenerator tvc_sound{0, 0, 0};

namespace {

constexpr int MAX_QUALITY = 64;
constexpr int RING = 512;

// The generator's low-pass decimator: 8 taps for each of Q sub-sample phases.
struct SoundFilter {
  uint32_t q = 0;  // the quality the taps were designed for
  int32_t taps[8 * MAX_QUALITY] = {};
  int32_t tap_sums[8] = {};  // the Q taps of each of the 8 outputs summed

  int32_t ring[RING] = {};
  uint32_t index = 0;
  double dc = 0.0;
} filter;

uint32_t quality = 1;
bool tvc_sound_listed = false;
int16_t scratch[SOUND_BLOCK];

SoundSource tvc_sound_source{"TVCSound", nullptr, tvc_sound_render};

void filter_design(uint32_t q) {
  const int n = static_cast<int>(8 * q);
  const double pi = 4.0 * std::atan(1.0);
  const double a = q == 1 ? 4095.0 : 4000.0;
  for (int i = 0; i < n; ++i) {
    const int k = i - n / 2;
    const double w = 0.54 - 0.46 * std::cos(2.0 * pi * i / n);
    const double x = pi * k / q;
    const double s = k == 0 ? 1.0 : std::sin(x) / x;
    filter.taps[i] = static_cast<int32_t>(w * a * s / q + 0.5);
  }
  for (uint32_t m = 0; m < 8; ++m) {
    filter.tap_sums[m] = 0;
    for (uint32_t j = 0; j < q; ++j) filter.tap_sums[m] += filter.taps[j + m * q];
  }
  filter.q = q;
}

// A full block leaves: into a running audio recording, then to the host.
void block_out() {
  if (recording_kind == 1) audio_record_block(sound_frame);
  machine_host().audio_out_write_frame(sound_frame);
}

}  // namespace

void sound_init() {
  sound_list = nullptr;
  std::memset(sound_frame, 0, sizeof sound_frame);
  sound_fill = 0;
  sound_position = 0;
  sound_out_state = 1;
  sound_run = 0;
  sound_volume = 0;
  tvc_sound = TvcSoundGenerator{0, 0, 0};
  filter = SoundFilter{};
  tvc_sound_listed = false;
  tvc_sound_source.next = nullptr;
}

void sound_set_quality(uint32_t q) { quality = q > MAX_QUALITY ? 1 : q; }
uint32_t sound_quality() { return quality; }

void sound_list_add(SoundSource* source) {
  SoundSource** link = &sound_list;
  for (; *link; link = &(*link)->next)
    if (*link == source) return;
  source->next = nullptr;
  *link = source;
}

void sound_list_remove(SoundSource* source) {
  for (SoundSource** link = &sound_list; *link; link = &(*link)->next) {
    if (*link == source) {
      *link = source->next;
      break;
    }
  }
  source->next = nullptr;
}

void sound_mix(int16_t* buffer, int n) {
  SoundSource* s = sound_list;
  if (!s || n <= 0) return;
  // A source that renders nothing (the generator with sound off) gives silence.
  std::fill_n(buffer, n, int16_t{0});
  s->render(buffer, n);
  for (s = s->next; s; s = s->next) {
    std::fill_n(scratch, n, int16_t{0});
    s->render(scratch, n);
    for (int i = 0; i < n; ++i)
      buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(buffer[i]) +
                                       static_cast<uint16_t>(scratch[i]));
  }
}

void sound_update(uint64_t now) {
  const int32_t clock = static_cast<int32_t>(static_cast<uint32_t>(z80.clock_hz));
  if (clock <= 0) return;  // no clock, no time to render
  const double samples = std::floor(static_cast<double>(now) * SOUND_RATE / clock + 0.5);
  const uint32_t pos = static_cast<uint32_t>(std::fmod(samples, 4294967296.0));
  uint32_t delta = pos - sound_position;
  if (delta == 0) return;
  if (sound_out_state == 0) {
    // The output is too far ahead: this interval is dropped.
    sound_out_state = machine_host().audio_out_latency_check();
    sound_position = pos;
    return;
  }
  if (uint64_t{static_cast<uint32_t>(sound_fill)} + delta >= SOUND_BLOCK) {
    sound_out_state = machine_host().audio_out_latency_check();
    sound_mix(sound_frame + sound_fill, SOUND_BLOCK - sound_fill);
    block_out();
    const uint32_t rest =
        static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(sound_fill)} + delta) % SOUND_BLOCK);
    sound_fill = 0;
    if (sound_out_state == 2) {
      // The output is short of samples: one further block at once.
      sound_mix(sound_frame, SOUND_BLOCK);
      block_out();
      sound_position = pos;
      return;
    }
    delta = rest;
  }
  if (delta > 0) {
    sound_mix(sound_frame + sound_fill, static_cast<int>(delta));
    sound_fill += static_cast<int>(delta);
  }
  sound_position = pos;
}

void tvc_sound_render(int16_t* buffer, int n) {
  const uint32_t q = quality;
  if (q == 0) return;
  if (q != filter.q) filter_design(q);
  // Phase units per sub-sample in 65536ths: 2 x clock / 48000 a sample, split
  // into Q sub-samples.
  const uint64_t clock = static_cast<uint32_t>(z80.clock_hz);
  const uint64_t rate = uint64_t{SOUND_RATE} * q;
  const uint64_t step = (clock * 131072 + rate / 2) / rate;
  const uint32_t divider = sound_divider & 0xFFF;
  const int32_t volume = static_cast<int32_t>(sound_volume & 0x0F);
  const bool running = sound_run != 0;
  const bool moves = running && divider != 4095;
  TvcSoundGenerator& g = tvc_sound;
  constexpr uint32_t OVERFLOW = 4096 * 16;

  // Advances the phase by `units` 65536ths of a unit; the counter's overflow
  // toggles the level and restarts the count from the divider, keeping the
  // overshoot.
  auto advance = [&](uint64_t units) {
    const uint64_t total = g.phase_fraction + units;
    g.phase += static_cast<uint32_t>(total >> 16);
    g.phase_fraction = static_cast<uint32_t>(total & 0xFFFF);
    // A high tone may overflow more than once in a step.
    while (g.phase >= OVERFLOW) {
      g.level ^= 511;
      g.phase -= (4096 - divider) * 16;
    }
  };
  // The generator's input for one sub-sample.
  auto sub_sample = [&]() -> int32_t {
    if (!running) return 511 * volume;
    if (moves) advance(step);
    return g.level * volume;
  };

  for (int i = 0; i < n; ++i) {
    int32_t v;
    if (q == 1) {
      v = sub_sample();
    } else {
      // A sample whose Q sub-samples all see one level (no toggle inside it)
      // adds that level times each output's tap sum: the same integers as Q
      // sub-samples one by one, in an eighth of the work or less.
      const uint64_t whole = step * q;
      if (!moves || g.phase + ((g.phase_fraction + whole) >> 16) < OVERFLOW) {
        if (moves) advance(whole);
        const int32_t x = running ? g.level * volume : 511 * volume;
        for (uint32_t m = 0; m < 8; ++m)
          filter.ring[(filter.index + m) & (RING - 1)] += filter.tap_sums[m] * x;
      } else {
        for (int j = static_cast<int>(q) - 1; j >= 0; --j) {
          const int32_t x = sub_sample();
          for (uint32_t m = 0; m < 8; ++m)
            filter.ring[(filter.index + m) & (RING - 1)] += filter.taps[j + m * q] * x;
        }
      }
      v = filter.ring[filter.index] >> 12;
      filter.ring[filter.index] = 0;
      filter.index = (filter.index + 1) & (RING - 1);
    }
    const int64_t t = static_cast<int64_t>(v - filter.dc);
    const int16_t y = static_cast<int16_t>(static_cast<uint16_t>(t));
    buffer[i] = y;
    filter.dc += y * 0.004166666666666667;
  }
}

void tvc_sound_reset() {
  sound_divider = 0;
  sound_volume = 0;
  sound_run = 1;
  tvc_sound = TvcSoundGenerator{0, 0, 0};
  if (!tvc_sound_listed) {
    sound_list_add(&tvc_sound_source);
    tvc_sound_listed = true;
  }
}

void sound_phase_restart() {
  tvc_sound.phase = (sound_divider & 0xFFF) * 16;
  tvc_sound.phase_fraction = 0;
  tvc_sound.level = 0;
}

}  // namespace machine
