// The music editor's song: instruments (volume envelopes), patterns with their
// rows, and the two channels' track entries, with every edit the editor makes
// on them. The editor's window only shows this model and calls these edits.
//
// Texts are CP1250. An instrument is one item "name:\tvalues" (values: decimal
// 0..255 separated by ","); its position in the list is its index. A pattern
// is a name in the pattern list; its rows lie together in Rows, in playing
// order, the patterns' blocks in list order. Track entries of channel 0 come
// before those of channel 1. Pattern names are told apart without regard to
// case in the list, exactly in the rows, as the editor has always done; a song
// read from a file may still hold names that differ only in case, and the
// list look-up then finds each by its exact name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

constexpr uint8_t kNoteSilence = 72;
constexpr uint8_t kNoteEmpty = 128;
// Notes typed from the keyboard and transposed stay at or below this.
constexpr int kHighestKeyNote = 60;
constexpr int kNewPatternRows = 16;

struct EPattern {
  std::string Pattern;
  uint8_t Note = kNoteEmpty;  // 0..71 a note, 72 silence, 128 empty
  std::string Instrument;
};

struct ETrack {
  int Channel = 0;
  std::string Pattern;
};

// The track grid's cells of one row: 0 row number (left empty), 1-3 channel
// 0's pattern, note and instrument, 4-6 channel 1's, 7 the flags column.
using TrackGridRow = std::array<std::string, 8>;

// The name of an instrument item: the text before its first ":", or all of it.
std::string InstrumentName(const std::string& item);
// Its values: the text after its first ":" (all of it when there is none),
// tabs removed.
std::string InstrumentValues(const std::string& item);
// Whether a typed value text is a list of integers 0..255: no trailing ",",
// no empty or non-numeric item; an empty text passes.
bool CheckValues(const std::string& text);
// "C-0" for 0, "A-2" for 33, "B-5" for 71.
std::string NoteName(int note);

class MusicSong {
 public:
  std::vector<std::string> Instruments;
  std::vector<std::string> Patterns;
  std::vector<EPattern> Rows;
  std::vector<ETrack> TrackEntries;

  // What the editor holds when it opens: the one instrument "Alap: \t15".
  static MusicSong Initial();

  // Position of the first item that begins with name + ":", or -1.
  int InstrumentIndex(const std::string& name) const;
  // Position of the list item equal to name; without one, of the first item
  // equal to it without regard to case; else -1.
  int PatternIndex(const std::string& name) const;
  // First and last row of the pattern's run of rows; -1 when it has none.
  int FindPatternStart(const std::string& name) const;
  int FindPatternEnd(const std::string& name) const;
  int PatternRowCount(const std::string& name) const;
  int FirstEntryOfChannel(int channel) const;
  int FindTrackEntry(const std::string& name) const;
  int ChannelEntryCount(int channel) const;

  // Instruments. AddInstrument returns the new item's index.
  int AddInstrument();
  // Renames item index: refused (false) for an empty name, a name holding ":",
  // and a name another item has. Rows naming the item's instrument follow it.
  bool RenameInstrument(int index, const std::string& name);
  // Replaces the item's values when CheckValues accepts them.
  bool SetInstrumentValues(int index, const std::string& values);
  // The pattern of the first row that uses the item's name, "" when none.
  std::string InstrumentUser(int index) const;
  void RemoveInstrument(int index);

  // Patterns. New names are "p" + the list's size, the size appended again
  // while rows of that name exist.
  std::string NewPatternName() const;
  // "Új pattern": a new pattern of 16 empty rows; returns its list index.
  int AddPattern();
  // A copy of the pattern's rows under a new name; -1 when it has no rows.
  int ClonePattern(int index);
  // Removes the pattern and its rows (callers refuse one the tracks use).
  void RemovePattern(int index);
  // False for an empty name or one the list has (any case).
  bool RenamePattern(int index, const std::string& name);
  // "Hossz +" and "Hossz -"; the latter false when the pattern has no rows.
  void AddRow(int index);
  bool RemoveLastRow(int index);
  // Moves the pattern's notes by delta where they stay within 0..60.
  void Transpose(int index, int delta);
  // Row row (from 0) of the pattern; false when it has no such row.
  bool SetRow(int index, int row, uint8_t note, const std::string& instrument);
  bool SetRowInstrument(int index, int row, const std::string& instrument);

  // Tracks. Positions count the channel's entries from 0.
  void AddTrackEntry(int channel, const std::string& pattern);
  void InsertTrackEntry(int channel, int position, const std::string& pattern);
  void DeleteTrackEntry(int channel, int position);
  void ClearTracks();
  // Every pattern and its rows, and the track entries that named them.
  void ClearPatterns();

  // The note entries an export writes: rows below 128, plus one for each
  // pattern whose first row is empty.
  int ExportedNoteCount() const;
  // The notes below `lowest` that rows play (silence and empty rows aside),
  // each once, lowest first.
  std::vector<uint8_t> NotesBelow(int lowest) const;

  // The song as a time line, one row per pattern row played.
  std::vector<TrackGridRow> TrackGrid() const;
  // The cursor row's entry position in a channel: the rows 1..cursorRow
  // (grid rows, 0 the header) whose channel pattern cell is not empty, less 1.
  static int TrackPosition(const std::vector<TrackGridRow>& grid, int cursorRow, int channel);

 private:
  void renameRows(const std::string& from, const std::string& to);
};

}  // namespace sound
