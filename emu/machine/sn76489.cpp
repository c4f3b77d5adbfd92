/*
 * Emulates one sound chip: port writes change its registers, and the mixer gets its samples
 * through sn76489_render. sn76489_attach derives the time step from the clock and puts the chip's
 * source in the mixer's list, with in_list guarding against a second entry. Both sides work on the
 * single sn76489 state, so a port write first brings the sound up to date and only then changes a
 * register.
 */
#include "emu/machine/sn76489.h"

#include <cstdio>

#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/sound.h"

namespace machine {

Sn76489Chip sn76489;

const uint16_t SnVolumeTable[16] = {2047, 1626, 1292, 1026, 815, 647, 514, 408,
                                    324,  258,  205,  163,  129, 103, 81,  0};

namespace {

SoundSource sn_source{"sn76489", nullptr, sn76489_render};

constexpr uint32_t PERIOD_MASK = 0x3FFFF;

// A counter that a short period cannot reload above zero stays at zero, so the
// channel still changes on every sample but the next period starts on time
// instead of after the debt of every sample before it.
void settle(int32_t& counter) {
  if (counter < 0) counter = 0;
}

}  // namespace

void sn76489_init() {
  sn76489 = Sn76489Chip{};
  // The link is cleared without a call to sound_list_remove, so the mixer's list must not still
  // hold the source here.
  sn_source.next = nullptr;
  sn76489_reset();
}

void sn76489_reset() {
  // Volume 15 is silence. The latch, noise control, shift register and time step keep their
  // values.
  for (Sn76489Channel& c : sn76489.channels) c = Sn76489Channel{0, 15, 0, 0};
}

void sn76489_attach(uint32_t clock) {
  // Rounded to the nearest unit: 3125000 Hz gives 1042 with a rest of -1000, so every third sample
  // is one unit shorter.
  const uint32_t step = ((clock & 0xFFFFFF) + 1500) / 3000;
  if (step == 0 || clock > 0xFFFFFF) {
    char text[96];
    std::snprintf(text, sizeof text, "SN76489: nem használható órajel (%u Hz).", clock);
    machine_host().status_message(text);
    sn76489_reset();
    sn76489_sound_remove();
    return;
  }
  sn76489.clock = clock;
  sn76489.step = step;
  sn76489.step_rest = static_cast<int32_t>(clock) - static_cast<int32_t>(3000 * step);
  sn76489.rest_gathered = 0;
  if (!sn76489.in_list) {
    sound_list_add(&sn_source);
    sn76489.in_list = true;
  }
  sn76489_reset();
}

void sn76489_sound_remove() {
  if (!sn76489.in_list) return;
  sound_list_remove(&sn_source);
  sn76489.in_list = false;
}

void sn76489_detach(int) {
  sn76489_reset();
  sn76489_sound_remove();
}

void sn76489_noise_control(uint8_t value) {
  Sn76489Chip& c = sn76489;
  c.shift_register = 0x4000;
  c.noise_control = value & 7;
  const uint32_t rate = value & 3;
  c.channels[3].period = rate < 3 ? (rate + 1) * 4096 : c.channels[2].period;
}

void sn76489_port_write(uint8_t value) {
  sound_update(z80.tstates);
  Sn76489Chip& c = sn76489;
  bool tone = false;
  if (value & 0x80) {
    c.latched = (value >> 5) & 3;
    Sn76489Channel& ch = c.channels[c.latched];
    if (value & 0x10) {
      ch.volume = value & 0x0F;
    } else if (c.latched == 3) {
      sn76489_noise_control(value);
    } else {
      // The low four bits of N land in bits 8-11 and the data byte's six in bits 12-17, which
      // makes the period N x 256: 8Eh then 0Fh give N = 254, period FE00h.
      ch.period = (ch.period & ~0xF00u) | (value & 0x0Fu) << 8;
      tone = true;
    }
  } else if (c.latched == 3) {
    sn76489_noise_control(value);
  } else {
    Sn76489Channel& ch = c.channels[c.latched];
    ch.period = (ch.period & 0xFFFu) | (value & 0x3Fu) << 12;
    tone = true;
  }
  // At rate 3 the noise holds a copy of channel 2's period, so a tone write has to renew it.
  if (tone && (c.noise_control & 3) == 3) c.channels[3].period = c.channels[2].period;
}

void sn76489_render(int16_t* buffer, int n) {
  Sn76489Chip& c = sn76489;
  Sn76489Channel& noise = c.channels[3];
  for (int i = 0; i < n; ++i) {
    // This sample's whole units: step, and one more or one less whenever the
    // rest gathered makes up a whole unit.
    c.rest_gathered += c.step_rest;
    const int32_t extra = c.rest_gathered / 3000;
    c.rest_gathered -= extra * 3000;
    const int32_t step = static_cast<int32_t>(c.step) + extra;
    noise.counter -= step;
    if (noise.counter <= 0) {
      // With period 0 the register does not shift and the output holds.
      if (noise.period != 0) {
        noise.counter += static_cast<int32_t>(noise.period);
        const uint32_t r = c.shift_register;
        const uint32_t feedback = (c.noise_control & 4) ? (r ^ (r >> 1)) & 1 : r & 1;
        c.shift_register = (r >> 1) | feedback << 15;
        noise.output = ~c.shift_register & 1;
      }
      settle(noise.counter);
    }
    // Four channels at full volume add up to 4 x 2047 x 2 = 16376, which fits the signed 16-bit
    // sample.
    uint32_t s = SnVolumeTable[noise.volume & 15] * noise.output * 2;
    for (int k = 2; k >= 0; --k) {
      Sn76489Channel& ch = c.channels[k];
      ch.counter -= step;
      if (ch.counter <= 0) {
        const uint32_t period = ch.period & PERIOD_MASK;
        ch.counter += static_cast<int32_t>(period ? period : 1024u * 256);
        ch.output ^= 1;
        settle(ch.counter);
      }
      s += SnVolumeTable[ch.volume & 15] * ch.output * 2;
    }
    buffer[i] = static_cast<int16_t>(s);
  }
}

}  // namespace machine
