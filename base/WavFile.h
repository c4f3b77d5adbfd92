// The one reader of WAV files, for the tape and for the sound tools' sample
// converter: the RIFF chunks are walked to the "fmt " and "data" chunks
// wherever they lie (a LIST or other chunk before them is passed over, an odd
// chunk padded to an even length), the plain or the extensible format header
// is read, and the format is checked against itself and against what the
// caller takes (`WavLimits`).
//
// Refused, with the reason in Hungarian: a file shorter than a WAV header, one
// without "RIFF"/"WAVE", a format chunk shorter than 16 bytes, a missing
// "fmt " or "data" chunk or a data chunk before the format, a chunk that runs
// past the end of the file, a format of 0 channels, 0 Hz or 0 bits, samples
// that are not integer PCM, a block length that is not the channels times the
// bytes of a sample (a header that contradicts itself), and a rate, a sample
// width or a channel count beyond the caller's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base::wav {

inline constexpr size_t kHeaderSize = 44;

struct Format {
  uint16_t tag = 0;  // 1: integer PCM; the extensible header's subformat in its place
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;  // bytes of one frame, every channel's sample
  uint16_t bits = 0;        // bits of one sample
};

// What a caller takes. A zero limit is no limit.
struct WavLimits {
  uint32_t maxRate = 0;
  uint16_t maxChannels = 0;
  std::vector<uint16_t> bits;  // the sample widths taken, smallest first
};

struct WavFile {
  Format format;
  size_t dataOffset = 0;  // the data chunk's first byte in the file
  size_t dataSize = 0;    // its length, whole frames or not
};

// True with the format and the data chunk's place in `out`, else false with
// the reason in `problem`.
bool read(const std::vector<uint8_t>& file, const WavLimits& limits, WavFile& out,
          std::string& problem);

// A sample of `bytes` (1-4) little-endian bytes as a signed value scaled to
// 16 bits: 8-bit samples are unsigned around 128, wider ones signed.
int32_t sample16(const uint8_t* p, int bytes);

}  // namespace base::wav
