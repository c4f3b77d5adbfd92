// Audio recording: the mixed sound into a 48000 Hz, 16-bit mono WAV file.
//
// WavStream writes such a file block by block into a temporary file beside
// the target and renames it over the target when it is closed, so an
// emulator that dies mid-recording leaves no half-written file under the
// chosen name. The header's sizes are unsigned 32-bit: a stream stops taking
// blocks at that limit (full() tells) instead of writing sizes that wrap.
//
// The recording command (Alt+U) records what the machine plays: each sound
// block is appended once, as the mixer finishes it (a video frame is not a
// block long, so the frames do not pace it).
//
// Usage:
//   audio_record_command();          // start (file dialog 22) or stop
//   audio_record_start("/x/a.wav");  // start without the dialog
//   ... the mixer calls audio_record_block() while recording_kind is 1
//   audio_record_stop();             // the file gets its sizes and its name
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Files.h"

namespace machine {

class WavStream {
 public:
  static constexpr uint32_t HEADER_SIZE = 44;
  // The most data bytes whose RIFF size (data + 36) fits 32 bits.
  static constexpr uint64_t DATA_LIMIT = 0xFFFFFFFFull - 36;

  // Creates the temporary file and writes the header (sizes 0 until closed).
  explicit WavStream(const std::string& path, uint64_t data_limit = DATA_LIMIT);
  bool ok() const { return !file_.failed(); }
  // Appends samples; false when the write failed or the limit would be passed
  // (then nothing is written).
  bool append(const int16_t* samples, size_t count);
  bool full(size_t next_bytes) const { return data_bytes_ + next_bytes > limit_; }
  uint64_t data_bytes() const { return data_bytes_; }
  // Writes the sizes and renames the file into place; false when anything failed.
  bool close(std::string* error = nullptr);

 private:
  base::files::ReplacementFile file_;
  uint64_t data_bytes_ = 0;
  uint64_t limit_;
};

extern int recording_kind;  // 0 none, 1 audio recording, 2 AVI capture

// The menu command: stops a running audio recording, else asks for a file
// (purpose 22) and starts one. Nothing while an AVI capture runs.
void audio_record_command();
// Starts recording into path; false (with a status message) when the file
// cannot be made or sound is off.
bool audio_record_start(const std::string& path);
// Closes the recording; false when the file could not be completed.
bool audio_record_stop();
// One finished sound block into the file (the mixer, while recording_kind is 1).
void audio_record_block(const int16_t* block);
bool audio_record_open();
// For tests: the data bytes after which a recording stops (WavStream::DATA_LIMIT).
void audio_record_set_limit(uint64_t data_bytes);

}  // namespace machine
