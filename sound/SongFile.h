// The song file (".sng"): one song of the music editor, little-endian, with no
// signature:
//   int32 I, I instrument texts (u8 length + bytes; the item with its values'
//   tabs and blanks removed, the name as it is), int32 P, P pattern names
//   (u8 length + bytes), when P > 0 int32 R and R rows (u8 note, u16 pattern
//   index, u16 instrument index: 0 for an empty row, 0xFFFF when no
//   instrument has the row's name), int32 T and T track entries (u8 channel,
//   u16 pattern index).
// Reading builds a new song and gives it back only when the whole file is
// valid: every count must fit the bytes left, notes are 0..71, 72 or 128,
// indexes name items that exist, channels are 0 then 1. A count missing
// because the file ends there reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/MusicSong.h"

namespace sound {

// The file's bytes; std::nullopt (and why, as UTF-8, in error) when a text does
// not fit its length byte.
std::optional<std::vector<uint8_t>> WriteSong(const MusicSong& song, std::string* error = nullptr);
// The song in the bytes; std::nullopt and why (UTF-8) when they are not a song.
std::optional<MusicSong> ReadSong(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace sound
