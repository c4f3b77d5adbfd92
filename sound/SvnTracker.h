// The tracker converter's logic: reading the outside tracker's text export
// (instruments with a volume envelope, the pattern rows of the chosen channels,
// the order list), encoding every pattern of every channel as a byte block,
// and writing the data image of the target's tracker-music player as
// assembly or C-with-assembly text.
//
// Reading. Every line is normalised first (blanks outside quotations
// collapsed, none after the first "("). The instruments are the INST2A03 lines
// whose volume macro is a MACRO line of the "# Macros" section; their value
// lists end in 128 (no loop) or in the negative distance back to the loop
// start. "Dummy" (list "128") is always the last instrument. The TRACK line
// gives the pattern length R; every PATTERN section then holds R ROW lines,
// whose channel cells ("C-4 01") become the entries
//   pattern(2) channel(1) row(2) ":" note(3) " " instrument(2)
// sorted without regard to case, so that block b (pattern, then channel) is
// entries b*R .. b*R+R-1 in row order. The ORDER lines of "# Tracks" give
// every channel's order list as block numbers.
//
// The player bounds what is accepted, and the reader refuses, with the line
// number, what would give a wrong image: a pattern length outside 1..127
// (a run of empty rows is stored as run + 128), more than 16 instruments
// (Dummy included; a row stores its instrument in four bits), a row naming an
// instrument past the list, a note outside C-1 .. B-6 and the noise names
// (the player would read its run byte as the next item), a missing, repeated
// or surplus row, a row without
// a cell for a converted channel, an order entry naming a pattern that has no
// rows, an order entry whose block number is above 255 or more than 255 ORDER
// lines (a track is bytes, its length one byte), and fields that are no
// numbers. The reader never throws.
//
// Texts are CP1250 strings; error messages are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/StringList.h"

namespace sound {

// One converted instrument: its name and its value list ("15,14,12,8,4,-3").
struct SvnInsturment {
  std::string Name;
  std::string Values;
};

constexpr int kTrackerMaxChannels = 4;
constexpr int kTrackerMaxInstruments = 16;  // Dummy included
constexpr int kTrackerMaxRows = 127;
constexpr int kTrackerMaxOrders = 255;  // ORDER lines: a track's length is one byte
constexpr int kTrackerMaxBlock = 255;   // a track names each block by one byte

struct TrackerSong {
  std::vector<SvnInsturment> Instruments;  // file order, then Dummy
  std::vector<std::string> PatternRows;    // sorted entries, see above
  int RowsPerPattern = 0;
  int ChannelCount = kTrackerMaxChannels;
  // The order list per channel: a blank, then block numbers separated by
  // ","; the channels that are not converted keep the single blank.
  std::array<std::string, 4> TrackLines{" ", " ", " ", " "};
  // What the converter lists after reading: instruments, order lists, blocks.
  std::vector<std::string> ReadOut;
  // The number each instrument line of the file gives its instrument, to its
  // index in Instruments: instruments that were skipped take no index, so the
  // rows' numbers are looked up here; a skipped one plays as Dummy.
  std::map<int, int> InstrumentNumbers;

  // A row's instrument number as an index into Instruments, -1 for a number
  // no instrument of the file has. A song without the file's numbers (one
  // made in code) takes the number as the index.
  int InstrumentIndexOf(int number) const;

  int BlockCount() const;
  // The notes of the converted channels whose index is below lowest, as the
  // file names them ("C-1"), each once, lowest first; noise is not a note.
  std::vector<std::string> NotesBelow(int lowest) const;
  // The bytes of block b as decimal numbers separated by ",".
  std::string EncodeBlock(int block) const;
  std::vector<int> EncodeBlockValues(int block) const;
};

// The reading steps, exposed for the converter and its tests.
std::string NormalizeLine(std::string_view line);
// The number of ","-separated items; "" has none, a trailing comma adds none.
int CountItems(std::string_view text);
// "---" 73, "..." 72, the noise names 0..3, a note name octave*12 + s - 12,
// anything else -1. nullopt when a note name's octave is no digit.
std::optional<int> NoteCode(std::string_view text);

// Reads a text export for channelCount channels (1..4). std::nullopt, and the
// reason with its line number in *error, when the text is refused.
std::optional<TrackerSong> ParseTrackerText(const base::StringList& source, int channelCount,
                                            std::string* error = nullptr);

// The data lines the export is written with; they add what they format to the
// running byte counter.
using FormatBytesFn =
    std::function<std::string(const std::vector<uint8_t>&, int& byteCount, int lastIndex)>;
using FormatWordLinesFn =
    std::function<std::string(const std::vector<uint16_t>&, int& byteCount, int lastIndex)>;
using FreqTableTextFn = std::function<std::string(int kind, int& byteCount)>;

struct TrackerExportOptions {
  std::string MusicName = "TitleMusic";  // the title, written as its MusicLabel (CP1250)
  bool CSource = false;                  // "#asm" framing and the "q" label prefix
  int FreqTable = 0;                     // 0 none, 1 the machine's generator, 2 the SN76489 card
  FormatBytesFn OnFormatBytes;           // unset: the suite's own data lines
  FormatWordLinesFn OnFormatWords;
  FreqTableTextFn OnFreqTableText;
};

// "+" items are summed; every value is kept as its low eight bits.
std::vector<uint8_t> ParseByteList(std::string_view text);
void AddToWords(uint16_t value, std::vector<uint16_t>& words);

// The label the text gives a music title: the title itself when the assembler
// takes it as a label, else the title made into one (asmtext::LabelFromName),
// so that "1st song" or "each" still assemble and name the data.
std::string MusicLabel(const std::string& title);

// The data image's text for a song that was read (RowsPerPattern > 0), under
// the title's MusicLabel.
std::string ExportConvertedMusic(const TrackerSong& song, const TrackerExportOptions& options);

}  // namespace sound
