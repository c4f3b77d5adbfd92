// The SN76489 sound chip of the sound cards ("SndMx", "JOY+SN"): three
// square-wave tone channels and one noise channel, each with a 4-bit
// attenuation, heard through the mixer source "sn76489" (sound.h).
//
// Time runs in units of 1/16 of a chip clock; clock / 3000 units pass per 48 kHz
// output sample: step whole units (1193 at 3579545 Hz, 1042 at 3125000 Hz),
// the rest, (clock - 3000 x step) / 3000, gathered sample by sample so that
// no time is lost. A tone value N keeps each half wave for N x 256 units
// (N = 0 counts as 1024), so a tone sounds at clock / (32 x N). The noise register is 16 bits wide,
// starts at 4000h at every noise-control write and shifts every
// (rate + 1) x 4096 units (rates 0-2) or every channel 2 half wave (rate 3);
// its new bit 15 is bit 0 XOR bit 1 (white) or bit 0 (periodic) and the
// noise is heard while bit 0 is clear. The output is not centred: 0 to 16376.
//
// There is one chip, shared by every card that uses it.
//
// Usage:
//   sn76489_init();               // machine_init: detached, silent
//   sn76489_attach(3579545);      // joins the mixer, resets the chip
//   sn76489_port_write(0x9F);     // a byte written to the chip
//   sn76489_detach(0);            // leaves the mixer
#pragma once

#include <cstdint>

namespace machine {

struct Sn76489Channel {
  uint32_t period;  // time units (tone: N x 256 in an 18-bit field)
  uint32_t volume;  // attenuation 0-15
  int32_t counter;  // units left of the current half wave (noise: to the next shift)
  uint32_t output;  // 0 or 1
};

struct Sn76489Chip {
  uint32_t clock;
  uint32_t step;
  int32_t step_rest;           // clock - 3000 x step: thousandths of a unit a sample beyond step
  int32_t rest_gathered;       // thousandths of a unit gathered so far
  Sn76489Channel channels[4];  // 0-2 tone, 3 noise
  uint32_t shift_register;
  uint32_t noise_control;  // bit 2 white noise, bits 0-1 rate
  uint32_t latched;        // channel 0-3
  bool in_list;
};
extern Sn76489Chip sn76489;

// Attenuation 0-15 to amplitude: 2047 x 10^(-2k/20), 0 for 15.
extern const uint16_t SnVolumeTable[16];

void sn76489_init();
// A clock that gives no usable step (below 1500 Hz, above 16777215 Hz) is
// refused with a status message; the chip then stays out of the mixer.
void sn76489_attach(uint32_t clock);
void sn76489_port_write(uint8_t value);
void sn76489_reset();
void sn76489_detach(int unused);
void sn76489_sound_remove();
void sn76489_noise_control(uint8_t value);
void sn76489_render(int16_t* buffer, int n);

}  // namespace machine
