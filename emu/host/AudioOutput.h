// The emulator's audio output: the machine's 960-sample blocks (48000 Hz,
// signed 16-bit mono) played through an SDL2 audio device.
//
// Blocks go into a ring of one second (96000 bytes, 50 blocks) at a write
// position that only ever moves forward; SDL's callback thread plays from the
// ring behind it. The latency check keeps the output four to six blocks
// (80-120 ms) ahead of the device: it averages the lead over the last 14
// blocks and asks the mixer to drop an interval (0) or to add a block (2).
// Played bytes are cleared, and the device never plays past what was
// written: an output that runs dry is silent until the next block, it does
// not repeat the old second.
//
// Usage:
//   AudioOutput audio;
//   if (!audio.audio_out_start(&why)) status(why);  // a failed device: silence
//   audio.audio_out_write_frame(sound_frame);        // per block
//   int r = audio.audio_out_latency_check(recording);
//   audio.audio_out_stop(); audio.audio_out_resume(); audio.audio_out_release();
// Every method runs on the emulator's thread; only the callback runs on
// SDL's, and it shares the ring and the read position under SDL's device lock.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace emu::host {

class AudioOutput {
 public:
  static constexpr uint32_t RING_BYTES = 96000;
  static constexpr uint32_t FRAME_BYTES = 1920;
  static constexpr int HISTORY = 14;

  AudioOutput();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device and starts playing; false (and why) when there is none.
  bool audio_out_start(std::string* error = nullptr);
  void audio_out_release();
  bool isOpen() const { return device_ != 0; }

  // One block of 960 samples into the ring; playing starts again if it was stopped.
  void audio_out_write_frame(const int16_t* frame);
  // 1 normal, 0 too far ahead, 2 short of blocks; always 1 while recording.
  int audio_out_latency_check(bool recording);
  void audio_out_stop();
  void audio_out_resume();
  // The device keeps its memory; nothing to restore (kept for the callers' order).
  void audio_out_restore() {}

  bool playing() const;
  uint32_t writePosition() const { return write_position_; }
  // How often the device wanted more than had been written (silence was played).
  uint64_t underruns() const;
  // Bytes written and not yet played (0 without a device).
  uint32_t queuedBytes() const { return device_ ? static_cast<uint32_t>(lead()) : 0; }
  const std::array<int32_t, HISTORY>& latencyHistory() const { return history_; }

 private:
  static void callback(void* self, Uint8* stream, int len);
  // The lead of the writer over the device in bytes, negative when behind.
  int32_t lead() const;

  SDL_AudioDeviceID device_ = 0;
  bool sdl_ = false;
  std::vector<uint8_t> ring_;
  uint32_t write_position_ = 0;  // never reset: it survives re-opening the device
  uint32_t read_position_ = 0;   // where the device plays next (the callback's)
  uint32_t written_ = 0;         // bytes written and not yet played
  uint64_t underruns_ = 0;
  std::array<int32_t, HISTORY> history_{};
  int slot_ = 0;
};

}  // namespace emu::host
