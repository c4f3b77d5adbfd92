// The music data image: the song in the layout the target machine's music
// player reads, its assembly text, and the CAS file that carries it.
//
// Image layout (little-endian offsets from its first byte):
//   0  six u16 offsets: frequency table (16), envelopes (160), track 0,
//      track 1, pattern offsets, patterns
//   12 u8 entries of track 0 and of track 1, u8 instrument count, u8 log2 of
//      the envelope slot size
//   16 the 72 dividers, 160 one envelope slot per instrument, the track bytes
//      (pattern positions, channel 0 first), a u16 offset per pattern, and the
//      patterns: a row count, then per note entry note, instrument, duration.
// What does not fit a byte or word field, and values that are no envelope,
// refuse the export with a message rather than write a wrong image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sound/MusicSong.h"

namespace sound {

// The data-line formatter for the frequency table: appends "dw" lines of
// lastIndex + 1 words to text and adds the bytes written to byteCount.
using FormatWordsFn = std::function<void(const std::vector<uint16_t>& words, int& byteCount,
                                         std::string& text, int lastIndex)>;

constexpr size_t kCasHeaderSize = 144;

struct MusicImage {
  std::vector<uint8_t> Image;
  std::string Text;  // CP1250, lines ended by CR LF
};

// Appends the envelope slots to out and returns the slot size's log2 (2..5);
// std::nullopt (and why) when an instrument's values are no envelope.
std::optional<int> WriteEnvelopes(const MusicSong& song, std::vector<uint8_t>& out,
                                  std::string* error = nullptr);
// The encoding of rows first..last (inclusive) of the song's rows.
std::vector<uint8_t> EncodePattern(const MusicSong& song, int first, int last);

// The image and its text; dividers are the chosen generator's 72 values.
std::optional<MusicImage> ExportMusic(const MusicSong& song, const std::vector<uint16_t>& dividers,
                                      const FormatWordsFn& formatWords,
                                      std::string* error = nullptr);

// The tape image: a 144-byte header (auto-run off) and the image.
std::vector<uint8_t> WriteCasFile(const std::vector<uint8_t>& image);

}  // namespace sound
