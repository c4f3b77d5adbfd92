// A WAV file read into the samples the tape plays: the RIFF chunks are walked
// to the "fmt " and "data" chunks wherever they lie (a LIST or other chunk
// before them is passed over), and PCM samples of 8, 16, 24 or 32 bits (the
// plain or the extensible format header) are made 8-bit unsigned mono, the
// channels of a frame averaged. 1-bit mono files (the tape's own 1-bit
// recordings) keep their bytes, eight samples each.
//
// Refused, with the reason in Hungarian: a file shorter than a WAV header, one
// without "RIFF"/"WAVE", a missing "fmt " or "data" chunk, a format of 0
// channels, 0 Hz or 0 bits, a rate above the tape clock, samples that are not
// integer PCM or of another width, a chunk that runs past the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct WavTapeImage {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t file_bits = 0;  // bits a sample in the file
  bool one_bit = false;    // samples are bits, most significant first
  std::vector<uint8_t> samples;
};

// True with the tape's samples in `out`, else false with the reason in `problem`.
bool wav_tape_image_read(const std::vector<uint8_t>& file, WavTapeImage& out, std::string& problem);

}  // namespace machine
