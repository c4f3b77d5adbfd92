#include "emu/machine/audio_record.h"

#include <cstdio>
#include <cstring>

#include "emu/machine/machine_host.h"
#include "emu/machine/sound.h"

namespace machine {

int recording_kind = 0;

namespace {

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

// The 44-byte header of a 48000 Hz, 16-bit mono PCM file with `data` data bytes.
void wav_header(uint8_t* h, uint32_t riff, uint32_t data) {
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, riff);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 1);
  put_u32(h + 24, SOUND_RATE);
  put_u32(h + 28, SOUND_RATE * 2);
  put_u16(h + 32, 2);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data);
}

constexpr size_t BLOCK_BYTES = SOUND_BLOCK * 2;

std::unique_ptr<WavStream> audio_record_file;
uint64_t record_limit = WavStream::DATA_LIMIT;
int record_frames = 0;

void status(const char* text) { machine_host().status_message(text); }

}  // namespace

WavStream::WavStream(const std::string& path, uint64_t data_limit)
    : file_(path), limit_(data_limit < DATA_LIMIT ? data_limit : DATA_LIMIT) {
  uint8_t header[HEADER_SIZE];
  wav_header(header, 0, 0);
  file_.write(header, sizeof header);
}

bool WavStream::append(const int16_t* samples, size_t count) {
  const size_t bytes = count * 2;
  if (full(bytes) || !ok()) return false;
  uint8_t out[BLOCK_BYTES];
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(count - done, size_t{SOUND_BLOCK});
    for (size_t i = 0; i < n; ++i) put_u16(out + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (!file_.write(out, 2 * n)) return false;
    done += n;
  }
  data_bytes_ += bytes;
  return true;
}

bool WavStream::close(std::string* error) {
  if (ok()) {
    uint8_t header[HEADER_SIZE];
    wav_header(header, static_cast<uint32_t>(data_bytes_ + HEADER_SIZE - 8),
               static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_.stream(), 0, SEEK_SET) != 0) file_.setFailed(errno);
    file_.write(header, sizeof header);
  }
  return file_.commit(error);
}

bool audio_record_open() { return audio_record_file != nullptr; }

void audio_record_set_limit(uint64_t data_bytes) { record_limit = data_bytes; }

bool audio_record_start(const std::string& path) {
  if (sound_quality() == 0) return false;
  auto file = std::make_unique<WavStream>(path, record_limit);
  if (!file->ok()) {
    status("WAV: hiba történt.");
    return false;
  }
  audio_record_file = std::move(file);
  record_frames = 0;
  machine_host().status_message("Hangfelvétel: " + path + "...");
  recording_kind = 1;
  return true;
}

bool audio_record_stop() {
  if (!audio_record_file) return true;
  std::unique_ptr<WavStream> file = std::move(audio_record_file);
  const uint64_t bytes = file->data_bytes();
  if (!file->close()) {
    status("WAV: hiba történt.");
    return false;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Audio file lezárva (%u byte).", static_cast<unsigned>(bytes));
  status(text);
  return true;
}

void audio_record_command() {
  if (recording_kind == 2) return;
  if (recording_kind == 1) {
    recording_kind = 0;
    audio_record_stop();
    return;
  }
  std::string name;
  if (!machine_host().file_dialog(22, name) || name.empty()) {
    status("WAV: hiba történt.");
    return;
  }
  audio_record_start(name);
}

void audio_record_block(const int16_t* block) {
  if (!audio_record_file) return;
  const bool at_limit = audio_record_file->full(BLOCK_BYTES);
  if (at_limit || !audio_record_file->append(block, SOUND_BLOCK)) {
    // Closing says how it went; at the limit the file is whole and the reason follows.
    recording_kind = 0;
    if (audio_record_stop() && at_limit)
      status("Hangfelvétel leállítva: a WAV fájl elérte a legnagyobb méretét.");
    machine_host().recording_stopped();
    return;
  }
  if (++record_frames >= 100) {
    char text[96];
    std::snprintf(text, sizeof text, "Audiofelvétel... %6.1f kbyte eddig. Alt+U a megálláshoz.",
                  static_cast<double>(audio_record_file->data_bytes()) / 1024.0);
    status(text);
    record_frames = 0;
  }
}

}  // namespace machine
