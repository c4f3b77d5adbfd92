// A WAV file read into the samples the tape plays, through the one WAV reader
// (base/WavFile.h: any chunk order, the plain or the extensible format header,
// a header that contradicts itself refused) with the tape's limits: integer
// PCM samples of 8, 16, 24 or 32 bits on any number of channels at a rate up
// to the tape clock, made 8-bit unsigned mono from the channel that carries
// the most signal (two channels that cancel, or a signal beside silence, would
// mix to nothing or to half). 1-bit mono files (the tape's own 1-bit
// recordings) keep their bytes, eight samples each.
//
// Refused, with the reason in Hungarian: whatever the WAV reader refuses, and
// 1-bit samples on more than one channel.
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
