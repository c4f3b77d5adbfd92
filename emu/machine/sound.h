// The machine's sound: the mixer of every audible device and the machine's
// own tone generator (ports 04h-06h, 5Bh).
//
// Sound is rendered at 48000 samples a second, signed 16-bit mono, in blocks
// of 960 samples (one block per 62500 T-states at 3125000 Hz). Each audible
// device is a SoundSource in one mixer list; sound_update(now) renders the
// mix up to a T-state. Whoever changes a sound register calls it first, and
// the frame loop calls it at every frame end, so each change lands on its
// own sample. Full blocks go to the host (MachineHost::audio_out_write_frame)
// and, while one runs, into the audio recording.
//
// The generator: a 12-bit divider (sound_divider, event_queue.h), a run flag
// and a 4-bit volume. Its counter runs from the divider up to 4096, a tick
// every 8 T-states, and its square wave toggles at every overflow: a tone of
// clock / (16 x (4096 - divider)), 195312.5 / (4096 - divider) Hz at
// 3125000 Hz. The phase counts sixteenths of a tick with a 16-bit fraction
// besides and advances by exactly 2 x clock / 48000 units an output sample
// whatever the quality: the quality changes the filter, never the pitch.
// Q, the "Sound" quality, is the
// number of sub-samples a polyphase low-pass filter (8 taps each, Hamming
// windowed sinc) turns into one output sample; Q = 1 bypasses the filter and
// Q = 0 renders nothing. A DC stage (1/240 a sample) centres the output.
//
// Usage:
//   sound_init();                      // machine_init: empty list, fresh state
//   tvc_sound_reset();                 // machine_reset; joins the mixer once
//   sound_set_quality(8);              // from the "Sound" setting
//   sound_update(z80.tstates);         // before a register change, at frame end
//   sound_list_add(&my_source);        // another device becomes audible
// Everything runs on the machine's one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

inline constexpr int SOUND_RATE = 48000;
inline constexpr int SOUND_BLOCK = 960;

struct SoundSource {
  const char* name;
  SoundSource* next;
  // Fills buffer with n samples (n <= SOUND_BLOCK) and advances the source.
  void (*render)(int16_t* buffer, int n);
};

// The mixer list (first source, or null) and the block being filled.
extern SoundSource* sound_list;
extern int16_t sound_frame[SOUND_BLOCK];
extern int sound_fill;           // samples already in sound_frame
extern uint32_t sound_position;  // sample position the mix has reached
extern int sound_out_state;      // the last latency check: 0 drop, 1 normal, 2 one extra

// The generator's registers besides the divider (kept by the port decoder).
extern uint32_t sound_run;     // port 05h bit 4
extern uint32_t sound_volume;  // port 06h bits 2-5

struct TvcSoundGenerator {
  uint32_t phase;           // sixteenths of a generator tick
  int32_t level;            // 0 or 511
  uint32_t phase_fraction;  // 65536ths of a phase unit
};
extern TvcSoundGenerator tvc_sound;

// Every piece of sound state as at program start (machine_init).
void sound_init();
// The "Sound" setting: 0 off, 1-64 the quality factor. A value above 64 counts
// as 1, as the settings loader reads it.
void sound_set_quality(uint32_t q);
uint32_t sound_quality();

void sound_update(uint64_t now);
void sound_mix(int16_t* buffer, int n);
void sound_list_add(SoundSource* source);
void sound_list_remove(SoundSource* source);

void tvc_sound_render(int16_t* buffer, int n);
void tvc_sound_reset();
// Port 5Bh input: the generator's phase starts again (after sound_update).
void sound_phase_restart();

}  // namespace machine
