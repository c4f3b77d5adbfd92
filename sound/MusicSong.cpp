#include "sound/MusicSong.h"

#include <algorithm>
#include <cctype>

#include "base/Text.h"

namespace sound {

std::string InstrumentName(const std::string& item) {
  const size_t colon = item.find(':');
  return colon == std::string::npos ? item : item.substr(0, colon);
}

std::string InstrumentValues(const std::string& item) {
  const size_t colon = item.find(':');
  std::string values = colon == std::string::npos ? item : item.substr(colon + 1);
  std::erase(values, '\t');
  return values;
}

bool CheckValues(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const size_t last = text.find_last_not_of(" \t");
  const std::string trimmed = text.substr(first, last - first + 1);
  if (trimmed.back() == ',') return false;
  size_t at = 0;
  while (true) {
    const size_t comma = trimmed.find(',', at);
    std::string item =
        trimmed.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    item.erase(0, item.find_first_not_of(' '));
    if (item.empty() || item.size() > 3) return false;
    for (char c : item)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (std::stoi(item) > 255) return false;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

std::string NoteName(int note) {
  static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                      "F#", "G-", "G#", "A-", "A#", "B-"};
  return names[note % 12] + std::to_string(note / 12);
}

MusicSong MusicSong::Initial() {
  MusicSong song;
  song.Instruments.push_back("Alap: \t15");
  return song;
}

int MusicSong::InstrumentIndex(const std::string& name) const {
  const std::string head = name + ":";
  for (size_t i = 0; i < Instruments.size(); ++i)
    if (Instruments[i].rfind(head, 0) == 0) return static_cast<int>(i);
  return -1;
}

int MusicSong::PatternIndex(const std::string& name) const {
  // The exact name first: a song read from a file may hold names that differ
  // only in case, and each keeps its own rows and track entries.
  if (const auto exact = std::find(Patterns.begin(), Patterns.end(), name); exact != Patterns.end())
    return static_cast<int>(exact - Patterns.begin());
  for (size_t i = 0; i < Patterns.size(); ++i)
    if (base::text::equalsIgnoreCase(Patterns[i], name)) return static_cast<int>(i);
  return -1;
}

int MusicSong::FindPatternStart(const std::string& name) const {
  for (size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Pattern == name) return static_cast<int>(i);
  return -1;
}

int MusicSong::FindPatternEnd(const std::string& name) const {
  int i = FindPatternStart(name);
  if (i < 0) return -1;
  while (i + 1 < static_cast<int>(Rows.size()) && Rows[i + 1].Pattern == name) ++i;
  return i;
}

int MusicSong::PatternRowCount(const std::string& name) const {
  const int start = FindPatternStart(name);
  return start < 0 ? 0 : FindPatternEnd(name) - start + 1;
}

int MusicSong::FirstEntryOfChannel(int channel) const {
  for (size_t i = 0; i < TrackEntries.size(); ++i)
    if (TrackEntries[i].Channel == channel) return static_cast<int>(i);
  return -1;
}

int MusicSong::FindTrackEntry(const std::string& name) const {
  for (size_t i = 0; i < TrackEntries.size(); ++i)
    if (TrackEntries[i].Pattern == name) return static_cast<int>(i);
  return -1;
}

int MusicSong::ChannelEntryCount(int channel) const {
  return static_cast<int>(std::count_if(TrackEntries.begin(), TrackEntries.end(),
                                        [&](const ETrack& t) { return t.Channel == channel; }));
}

int MusicSong::AddInstrument() {
  Instruments.push_back(base::text::msg("Új hangszer") + ":\t");
  return static_cast<int>(Instruments.size()) - 1;
}

bool MusicSong::RenameInstrument(int index, const std::string& name) {
  std::string& item = Instruments.at(static_cast<size_t>(index));
  const std::string old = InstrumentName(item);
  if (name == old) return true;
  if (name.empty() || name.find(':') != std::string::npos) return false;
  for (const std::string& other : Instruments)
    if (InstrumentName(other) == name) return false;
  // Rows name an instrument through the first item of that name: they follow
  // this item only when it is that first item.
  const bool rowsAreOurs = InstrumentIndex(old) == index;
  if (item.find(':') == std::string::npos && !item.empty()) return false;
  item = name + ":\t" + InstrumentValues(item);
  if (rowsAreOurs)
    for (EPattern& row : Rows)
      if (row.Instrument == old) row.Instrument = name;
  return true;
}

bool MusicSong::SetInstrumentValues(int index, const std::string& values) {
  std::string& item = Instruments.at(static_cast<size_t>(index));
  if (item.find(':') == std::string::npos || !CheckValues(values)) return false;
  item = InstrumentName(item) + ":\t" + values;
  return true;
}

std::string MusicSong::InstrumentUser(int index) const {
  const std::string name = InstrumentName(Instruments.at(static_cast<size_t>(index)));
  for (const EPattern& row : Rows)
    if (row.Instrument == name) return row.Pattern;
  return {};
}

void MusicSong::RemoveInstrument(int index) { Instruments.erase(Instruments.begin() + index); }

std::string MusicSong::NewPatternName() const {
  const std::string count = std::to_string(Patterns.size());
  std::string name = "p" + count;
  while (FindPatternStart(name) >= 0 || PatternIndex(name) >= 0) name += count;
  return name;
}

int MusicSong::AddPattern() {
  const std::string name = NewPatternName();
  Patterns.push_back(name);
  for (int i = 0; i < kNewPatternRows; ++i) Rows.push_back({name, kNoteEmpty, {}});
  return static_cast<int>(Patterns.size()) - 1;
}

int MusicSong::ClonePattern(int index) {
  const std::string from = Patterns.at(static_cast<size_t>(index));
  const int start = FindPatternStart(from);
  if (start < 0) return -1;
  const int end = FindPatternEnd(from);
  const std::string name = NewPatternName();
  Patterns.push_back(name);
  for (int i = start; i <= end; ++i) {
    EPattern copy = Rows[static_cast<size_t>(i)];
    copy.Pattern = name;
    Rows.push_back(copy);
  }
  return static_cast<int>(Patterns.size()) - 1;
}

void MusicSong::RemovePattern(int index) {
  const std::string name = Patterns.at(static_cast<size_t>(index));
  std::erase_if(Rows, [&](const EPattern& row) { return row.Pattern == name; });
  Patterns.erase(Patterns.begin() + index);
}

bool MusicSong::RenamePattern(int index, const std::string& name) {
  if (name.empty() || PatternIndex(name) >= 0) return false;
  const std::string old = Patterns.at(static_cast<size_t>(index));
  renameRows(old, name);
  for (ETrack& entry : TrackEntries)
    if (entry.Pattern == old) entry.Pattern = name;
  Patterns[static_cast<size_t>(index)] = name;
  return true;
}

void MusicSong::renameRows(const std::string& from, const std::string& to) {
  for (EPattern& row : Rows)
    if (row.Pattern == from) row.Pattern = to;
}

void MusicSong::AddRow(int index) {
  const std::string name = Patterns.at(static_cast<size_t>(index));
  const int end = FindPatternEnd(name);
  size_t at = Rows.size();
  if (end >= 0) {
    at = static_cast<size_t>(end) + 1;
  } else {
    // A pattern without rows: its block starts before the rows of the first
    // pattern after it in the list that has any.
    for (size_t p = static_cast<size_t>(index) + 1; p < Patterns.size(); ++p) {
      const int start = FindPatternStart(Patterns[p]);
      if (start >= 0) {
        at = static_cast<size_t>(start);
        break;
      }
    }
  }
  Rows.insert(Rows.begin() + static_cast<long>(at), EPattern{name, kNoteEmpty, {}});
}

bool MusicSong::RemoveLastRow(int index) {
  const int end = FindPatternEnd(Patterns.at(static_cast<size_t>(index)));
  if (end < 0) return false;
  Rows.erase(Rows.begin() + end);
  return true;
}

void MusicSong::Transpose(int index, int delta) {
  const std::string& name = Patterns.at(static_cast<size_t>(index));
  const int start = FindPatternStart(name);
  if (start < 0) return;
  for (int i = start; i <= FindPatternEnd(name); ++i) {
    EPattern& row = Rows[static_cast<size_t>(i)];
    const int moved = row.Note + delta;
    if (row.Note < kNoteEmpty && moved >= 0 && moved <= kHighestKeyNote)
      row.Note = static_cast<uint8_t>(moved);
  }
}

bool MusicSong::SetRow(int index, int row, uint8_t note, const std::string& instrument) {
  const std::string& name = Patterns.at(static_cast<size_t>(index));
  if (row < 0 || row >= PatternRowCount(name)) return false;
  EPattern& r = Rows[static_cast<size_t>(FindPatternStart(name) + row)];
  r.Note = note;
  r.Instrument = instrument;
  return true;
}

bool MusicSong::SetRowInstrument(int index, int row, const std::string& instrument) {
  const std::string& name = Patterns.at(static_cast<size_t>(index));
  if (row < 0 || row >= PatternRowCount(name)) return false;
  Rows[static_cast<size_t>(FindPatternStart(name) + row)].Instrument = instrument;
  return true;
}

void MusicSong::AddTrackEntry(int channel, const std::string& pattern) {
  const int firstOf1 = FirstEntryOfChannel(1);
  if (channel == 0 && firstOf1 >= 0)
    TrackEntries.insert(TrackEntries.begin() + firstOf1, ETrack{0, pattern});
  else
    TrackEntries.push_back(ETrack{channel, pattern});
}

void MusicSong::InsertTrackEntry(int channel, int position, const std::string& pattern) {
  const int first = FirstEntryOfChannel(channel);
  if (first < 0 || position < 0 || position >= ChannelEntryCount(channel)) return;
  TrackEntries.insert(TrackEntries.begin() + first + position, ETrack{channel, pattern});
}

void MusicSong::DeleteTrackEntry(int channel, int position) {
  const int first = FirstEntryOfChannel(channel);
  if (first < 0 || position < 0 || position >= ChannelEntryCount(channel)) return;
  TrackEntries.erase(TrackEntries.begin() + first + position);
}

void MusicSong::ClearTracks() { TrackEntries.clear(); }

void MusicSong::ClearPatterns() {
  TrackEntries.clear();
  Rows.clear();
  Patterns.clear();
}

int MusicSong::ExportedNoteCount() const {
  int count = 0;
  for (const EPattern& row : Rows)
    if (row.Note < kNoteEmpty) ++count;
  for (const std::string& name : Patterns) {
    const int start = FindPatternStart(name);
    if (start >= 0 && Rows[static_cast<size_t>(start)].Note == kNoteEmpty) ++count;
  }
  return count;
}

std::vector<uint8_t> MusicSong::NotesBelow(int lowest) const {
  std::vector<uint8_t> notes;
  for (const EPattern& row : Rows)
    if (row.Note < kNoteSilence && row.Note < lowest) notes.push_back(row.Note);
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return notes;
}

std::vector<TrackGridRow> MusicSong::TrackGrid() const {
  std::vector<TrackGridRow> grid;
  for (int channel = 0; channel < 2; ++channel) {
    const size_t column = channel == 0 ? 1 : 4;
    const char flag = channel == 0 ? '0' : '1';
    size_t r = 0;
    for (const ETrack& entry : TrackEntries) {
      if (entry.Channel != channel) continue;
      const int start = FindPatternStart(entry.Pattern);
      if (start < 0) continue;
      for (int i = start; i <= FindPatternEnd(entry.Pattern); ++i, ++r) {
        if (r == grid.size()) {
          TrackGridRow fresh{};
          fresh[7] = "+";
          grid.push_back(fresh);
        }
        TrackGridRow& row = grid[r];
        const EPattern& p = Rows[static_cast<size_t>(i)];
        row[column] = i == start ? p.Pattern : std::string();
        row[column + 1] = std::to_string(p.Note);
        row[column + 2] = p.Instrument;
        if (row[7] == "+")
          row[7] = std::string(1, flag);
        else
          row[7] += flag;
      }
    }
  }
  return grid;
}

int MusicSong::TrackPosition(const std::vector<TrackGridRow>& grid, int cursorRow, int channel) {
  const size_t column = channel == 0 ? 1 : 4;
  int count = 0;
  for (int r = 1; r <= cursorRow && r <= static_cast<int>(grid.size()); ++r)
    if (!grid[static_cast<size_t>(r - 1)][column].empty()) ++count;
  return count - 1;
}

}  // namespace sound
