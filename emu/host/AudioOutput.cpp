#include "emu/host/AudioOutput.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace emu::host {

namespace {

// A small device buffer (10 ms) so that the lead the latency check keeps is
// what the listener hears.
constexpr Uint16 DEVICE_SAMPLES = 480;

}  // namespace

AudioOutput::AudioOutput() : ring_(RING_BYTES, 0) {}

AudioOutput::~AudioOutput() { audio_out_release(); }

bool AudioOutput::audio_out_start(std::string* error) {
  audio_out_release();
  // The program handles its own signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  sdl_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = DEVICE_SAMPLES;
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    if (error) *error = SDL_GetError();
    audio_out_release();
    return false;
  }
  // Whatever the ring held belongs to no one now.
  std::fill(ring_.begin(), ring_.end(), 0);
  read_position_ = write_position_;
  written_ = 0;
  audio_out_resume();
  return true;
}

void AudioOutput::audio_out_release() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (sdl_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_ = false;
}

void AudioOutput::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOutput*>(self);
  const uint32_t want = static_cast<uint32_t>(len);
  const uint32_t n = std::min(want, out->written_);
  for (uint32_t done = 0; done < n;) {
    const uint32_t part = std::min(n - done, RING_BYTES - out->read_position_);
    uint8_t* from = out->ring_.data() + out->read_position_;
    std::memcpy(stream + done, from, part);
    std::memset(from, 0, part);
    out->read_position_ = (out->read_position_ + part) % RING_BYTES;
    done += part;
  }
  out->written_ -= n;
  if (n < want) {
    std::memset(stream + n, 0, want - n);
    ++out->underruns_;
  }
}

void AudioOutput::audio_out_write_frame(const int16_t* frame) {
  if (device_) {
    SDL_LockAudioDevice(device_);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    const uint32_t first = std::min(FRAME_BYTES, RING_BYTES - write_position_);
    std::memcpy(ring_.data() + write_position_, bytes, first);
    std::memcpy(ring_.data(), bytes + first, FRAME_BYTES - first);
    if (written_ + FRAME_BYTES > RING_BYTES) {
      // A whole second ahead: the oldest unplayed block is overwritten.
      read_position_ = (read_position_ + FRAME_BYTES) % RING_BYTES;
      written_ -= FRAME_BYTES;
    }
    written_ += FRAME_BYTES;
    SDL_UnlockAudioDevice(device_);
    if (!playing()) audio_out_resume();
  }
  write_position_ = (write_position_ + FRAME_BYTES) % RING_BYTES;
}

int32_t AudioOutput::lead() const {
  SDL_LockAudioDevice(device_);
  const uint32_t n = written_;
  SDL_UnlockAudioDevice(device_);
  return static_cast<int32_t>(n);
}

int AudioOutput::audio_out_latency_check(bool recording) {
  if (!device_) return 1;
  history_[slot_] = lead() / static_cast<int32_t>(FRAME_BYTES);
  slot_ = (slot_ + 1) % HISTORY;
  const int32_t average = std::accumulate(history_.begin(), history_.end(), 0) / HISTORY;
  if (recording) return 1;  // a recording keeps one block per frame
  if (average > 6) {
    for (int32_t& h : history_) --h;
    return 0;
  }
  if (average < 4) {
    for (int32_t& h : history_) ++h;
    return 2;
  }
  return 1;
}

void AudioOutput::audio_out_stop() {
  if (device_) SDL_PauseAudioDevice(device_, 1);
}

void AudioOutput::audio_out_resume() {
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

bool AudioOutput::playing() const {
  return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

uint64_t AudioOutput::underruns() const {
  if (!device_) return underruns_;
  SDL_LockAudioDevice(device_);
  const uint64_t n = underruns_;
  SDL_UnlockAudioDevice(device_);
  return n;
}

}  // namespace emu::host
