// A small RIFF AVI writer: one uncompressed video stream (8-bit with a colour
// table, or 32-bit) at the frame rate the writer is given (50 frames a second
// until then) and, optionally, one PCM audio stream (48000 Hz, 16-bit mono),
// with an index. The file is written into a
// temporary file beside the target and renamed into place when closed, so an
// unfinished capture never stands under the chosen name.
//
// Usage:
//   AviWriter avi;
//   AviVideoFormat f{640, 576, 8, palette};        // palette: 256 x B, G, R, 0
//   avi.open("/x/run.avi", f, true);               // false when the file cannot be made
//   avi.writeFrame(rows);                          // the DIB bytes, rows bottom-up
//   avi.writeAudio(samples, 960);
//   avi.setFrameRate(3125000, 62400);              // frames of 62400 clocks at 3125000 Hz
//   avi.close();                                   // sizes and index; renamed into place
// The first video position is an empty frame, so the first picture is frame 1.
// A file stops taking data before it passes the size limit (2 GB by default):
// full() then tells, and close() still makes a valid file of what was taken.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.h"

namespace emu::host {

struct AviVideoFormat {
  int width = 640;
  int height = 576;
  int bitsPerPixel = 8;                 // 8 (with the colour table) or 32
  std::array<uint8_t, 1024> colours{};  // 256 x blue, green, red, 0 (8-bit only)
  uint32_t imageBytes() const {
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
           static_cast<uint32_t>(bitsPerPixel / 8);
  }
};

// The frame buffer as an 8-bit 640x576 frame: rows bottom-up; in the 288-line
// layout (`lines288`) each line twice.
void frameBufferDib(const uint8_t* frame, bool lines288, uint8_t* out);

class AviWriter {
 public:
  static constexpr uint64_t SIZE_LIMIT = 2000000000ull;  // under 2 GB: every reader copes
  static constexpr uint32_t AUDIO_RATE = 48000;

  explicit AviWriter(uint64_t sizeLimit = SIZE_LIMIT) : limit_(sizeLimit) {}
  ~AviWriter();

  bool open(const std::string& path, const AviVideoFormat& format, bool audio);
  bool isOpen() const { return file_ != nullptr; }
  bool hasAudio() const { return audio_; }
  // False when the frame was not taken (not open, the limit, a write error).
  bool writeFrame(const uint8_t* dib);
  bool writeAudio(const int16_t* samples, size_t count);
  // The video stream's rate, `rate` / `scale` frames a second (both above 0),
  // written into the headers at the close.
  void setFrameRate(uint32_t rate, uint32_t scale);
  // Whether `bytes` more would pass the size limit.
  bool full(uint64_t bytes) const;
  // Finishes the file; false when anything failed (the old file, if any, stays).
  bool close(std::string* error = nullptr);
  uint32_t framesWritten() const { return frames_; }
  const AviVideoFormat& format() const { return format_; }

 private:
  struct IndexEntry {
    char id[4];
    uint32_t flags, offset, size;
  };
  bool chunk(const char* id, const void* data, uint32_t size);
  void writeHeaders();

  uint64_t limit_;
  std::unique_ptr<base::files::ReplacementFile> file_;
  AviVideoFormat format_;
  bool audio_ = false;
  uint32_t frames_ = 0;  // pictures, the empty first position not counted
  uint32_t rate_ = 50, scale_ = 1;
  uint64_t audioBytes_ = 0;
  uint32_t audioChunks_ = 0;
  uint64_t moviBytes_ = 4;  // "movi" and the chunks after it
  long moviStart_ = 0;      // file position of "movi"
  std::vector<IndexEntry> index_;
};

}  // namespace emu::host
