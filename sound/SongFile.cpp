/*
 * Turns a MusicSong into the bytes of a song file and back. WriteSong replaces pattern and
 * instrument names by their list positions, and ReadSong resolves those positions against the
 * lists it has already read, so the lists have to come before rows and track entries. Both sides
 * must keep the same order and field widths, since the format has no tags to resynchronise on.
 * Failures travel as std::nullopt with a message, and no half-built song leaves ReadSong.
 */
#include "sound/SongFile.h"

#include <algorithm>

#include "base/Text.h"

namespace sound {
namespace {

constexpr size_t kRowBytes = 5;
constexpr size_t kTrackBytes = 3;
// An instrument index above this reads as 0 (0xFFFF stands for no instrument).
constexpr uint16_t kNoInstrumentAbove = 10000;

// Shifting out the low byte first fixes the byte order whatever the machine: 16 becomes the bytes
// 16, 0, 0, 0.
void putInt32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The length has one byte, so a longer text is refused before anything is appended. The message
// quotes just the first 40 bytes, converted because song texts are CP1250 and messages UTF-8.
bool putText(std::vector<uint8_t>& out, const std::string& text, const char* what,
             std::string* error) {
  if (text.size() > 255) {
    if (error)
      *error = std::string(what) + " (\"" + base::text::cp1250ToUtf8(text.substr(0, 40)) +
               "...\") hosszabb 255 bájtnál, nem fér el a zene file-ban";
    return false;
  }
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

// A cursor over the file's bytes. It keeps a reference, so the vector must outlive it. The number
// reads leave the position alone when they fail; text() may already have consumed the length byte,
// which does no harm because ReadSong gives up at the first failed text.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : b_(bytes) {}
  size_t left() const { return b_.size() - at_; }
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = b_[at_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(b_[at_] | b_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  // A count at the very end of the file reads as 0; a cut one fails.
  bool count(int32_t& v) {
    if (left() == 0) {
      v = 0;
      return true;
    }
    if (left() < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t{b_[at_ + i]} << (8 * i);
    at_ += 4;
    // A stored value of 2^31 or more turns negative here, which is why each caller tests count < 0
    // before casting to size_t.
    v = static_cast<int32_t>(u);
    return true;
  }
  bool text(std::string& out) {
    uint8_t n = 0;
    if (!u8(n) || left() < n) return false;
    out.assign(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return true;
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
};

std::optional<MusicSong> refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

// Appends the sections in file order and gives up at the first item that cannot be stored; the
// partly filled vector is then discarded.
std::optional<std::vector<uint8_t>> WriteSong(const MusicSong& song, std::string* error) {
  std::vector<uint8_t> out;
  putInt32(out, static_cast<uint32_t>(song.Instruments.size()));
  for (const std::string& item : song.Instruments) {
    // The values lose their tabs and blanks; the name keeps them, so that
    // "a b" and "ab" come back as two instruments (the reader takes the name
    // as it stands).
    const size_t colon = item.find(':');
    // The item "Alap: \t15" is written as "Alap:15", and ReadSong puts the ": \t" back. An item
    // without a colon is treated as values alone.
    std::string values = colon == std::string::npos ? item : item.substr(colon + 1);
    std::erase_if(values, [](char c) { return c == '\t' || c == ' '; });
    const std::string text =
        colon == std::string::npos ? values : item.substr(0, colon + 1) + values;
    if (!putText(out, text, "A hangszer", error)) return std::nullopt;
  }
  putInt32(out, static_cast<uint32_t>(song.Patterns.size()));
  for (const std::string& name : song.Patterns)
    if (!putText(out, name, "A pattern neve", error)) return std::nullopt;
  // Without patterns the row count itself is left out, not written as 0. ReadSong makes the same
  // test on its pattern list; if the two differed, the track count would be read as the row count.
  if (!song.Patterns.empty()) {
    putInt32(out, static_cast<uint32_t>(song.Rows.size()));
    for (const EPattern& row : song.Rows) {
      // PatternIndex prefers the exact name, so two patterns whose names differ only in case keep
      // their own rows. A row naming no listed pattern stops the save, as there is no index to
      // store for it.
      const int pattern = song.PatternIndex(row.Pattern);
      if (pattern < 0) {
        if (error) *error = "egy sor olyan patternt nevez meg, amely nincs a listában";
        return std::nullopt;
      }
      out.push_back(row.Note);
      putU16(out, static_cast<uint16_t>(pattern));
      // Rows with an empty note store 0 without a look-up, because ReadSong ignores their
      // instrument field. For the others a missing instrument (-1) becomes 0xFFFF.
      const int instrument = row.Note >= kNoteEmpty ? 0 : song.InstrumentIndex(row.Instrument);
      putU16(out, instrument < 0 ? 0xFFFF : static_cast<uint16_t>(instrument));
    }
  }
  putInt32(out, static_cast<uint32_t>(song.TrackEntries.size()));
  for (const ETrack& entry : song.TrackEntries) {
    const int pattern = song.PatternIndex(entry.Pattern);
    if (pattern < 0) {
      if (error) *error = "egy track-bejegyzés olyan patternt nevez meg, amely nincs a listában";
      return std::nullopt;
    }
    out.push_back(static_cast<uint8_t>(entry.Channel));
    putU16(out, static_cast<uint16_t>(pattern));
  }
  return out;
}

// Reads the sections in the order WriteSong puts them, filling a local song that is returned only
// from the last line. Every count is checked against the bytes left before its loop runs, so a
// damaged count can neither start a huge loop nor reserve a huge block.
std::optional<MusicSong> ReadSong(const std::vector<uint8_t>& bytes, std::string* error) {
  Reader in(bytes);
  MusicSong song;
  int32_t count = 0;

  // An empty file would read as an empty song and wipe the editor's.
  if (bytes.empty()) return refuse(error, "a file üres");
  // Each text takes at least its length byte, each row 5 bytes, each track
  // entry 3: a count beyond that cannot be honest.
  if (!in.count(count) || count < 0 || static_cast<size_t>(count) > in.left())
    return refuse(error, "a hangszerek száma nem fér el a file-ban");
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    if (!in.text(text)) return refuse(error, "egy hangszer szövege csonka");
    // Without the colon the name cannot be told from the values, and a save
    // would not give it back.
    if (text.find(':') == std::string::npos)
      return refuse(error, "a(z) " + std::to_string(i) + ". hangszer szövegében nincs \":\"");
    std::string item;
    // Restores the editor's form of the item: "Alap:15" becomes "Alap: \t15". The name before the
    // colon is not touched, so InstrumentName still finds it.
    for (char c : text) item += c == ':' ? std::string(": \t") : std::string(1, c);
    song.Instruments.push_back(item);
  }

  if (!in.count(count) || count < 0 || static_cast<size_t>(count) > in.left())
    return refuse(error, "a patternek száma nem fér el a file-ban");
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!in.text(name)) return refuse(error, "egy pattern neve csonka");
    song.Patterns.push_back(name);
  }

  if (!song.Patterns.empty()) {
    // Dividing the bytes left by the row size, instead of multiplying the count, cannot overflow.
    // It also guarantees that each row's five bytes exist, which is why the u8 and u16 results
    // below go unchecked. kRowBytes must follow any change of the row's fields.
    if (!in.count(count) || count < 0 || static_cast<size_t>(count) > in.left() / kRowBytes)
      return refuse(error, "a sorok száma nem fér el a file-ban");
    song.Rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      EPattern row;
      uint16_t pattern = 0, instrument = 0;
      in.u8(row.Note);
      in.u16(pattern);
      in.u16(instrument);
      if (row.Note > kNoteSilence && row.Note != kNoteEmpty)
        return refuse(error, "a(z) " + std::to_string(i) + ". sor hangja (" +
                                 std::to_string(row.Note) + ") nem hang");
      if (pattern >= song.Patterns.size())
        return refuse(error, "a(z) " + std::to_string(i) + ". sor nem létező patternt nevez meg");
      row.Pattern = song.Patterns[pattern];
      // Only notes and silence carry an instrument; an empty row keeps an empty name whatever its
      // field holds. With no instruments in the song, index 0 is accepted and the name stays
      // empty, while any other index up to 10000 refuses the file.
      if (row.Note < kNoteEmpty) {
        if (instrument > kNoInstrumentAbove) instrument = 0;
        if (instrument < song.Instruments.size())
          row.Instrument = InstrumentName(song.Instruments[instrument]);
        else if (!song.Instruments.empty() || instrument != 0)
          return refuse(error,
                        "a(z) " + std::to_string(i) + ". sor nem létező hangszert nevez meg");
      }
      song.Rows.push_back(std::move(row));
    }
  }

  if (!in.count(count) || count < 0 || static_cast<size_t>(count) > in.left() / kTrackBytes)
    return refuse(error, "a track-bejegyzések száma nem fér el a file-ban");
  for (int32_t i = 0; i < count; ++i) {
    ETrack entry;
    uint8_t channel = 0;
    uint16_t pattern = 0;
    in.u8(channel);
    in.u16(pattern);
    // Once an entry of channel 1 has been read, channel 0 may not return: the sequence 0, 0, 1
    // passes and 0, 1, 0 is refused. MusicSong expects channel 0's entries to come first.
    if (channel > 1 ||
        (channel == 0 && !song.TrackEntries.empty() && song.TrackEntries.back().Channel == 1))
      return refuse(error,
                    "a(z) " + std::to_string(i) + ". track-bejegyzés csatornája nincs sorrendben");
    if (pattern >= song.Patterns.size())
      return refuse(
          error, "a(z) " + std::to_string(i) + ". track-bejegyzés nem létező patternt nevez meg");
    entry.Channel = channel;
    entry.Pattern = song.Patterns[pattern];
    song.TrackEntries.push_back(std::move(entry));
  }
  return song;
}

}  // namespace sound
