// The song file reader against damaged files: any input is refused with a
// reason, or read as a song that saves, reads back the same (patterns, rows,
// tracks, instrument names; the values as saved) and exports (or is refused)
// without a crash.
#include <algorithm>

#include "FuzzDriver.h"
#include "sound/MusicExport.h"
#include "sound/NoteDivider.h"
#include "sound/SongFile.h"

namespace {

// Goes through the iterators, so zero bytes in the file stay in the string.
std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Builds a song and returns its saved bytes as a seed. Each pattern gets a note in row 0 and a
// silence in row 3; with no patterns the track loop adds nothing either, so song(0, 0) holds just
// the one instrument added to the initial song.
std::string song(int patterns, int tracks) {
  sound::MusicSong s = sound::MusicSong::Initial();
  const int lead = s.AddInstrument();
  s.SetInstrumentValues(lead, "15,10,5,0");
  for (int p = 0; p < patterns; ++p) {
    s.AddPattern();
    // The remainder keeps the note within 0 to 60: patterns 0, 1 and 2 get notes 0, 7 and 14.
    s.SetRow(p, 0, static_cast<uint8_t>(p * 7 % 61), "Alap");
    s.SetRow(p, 3, sound::kNoteSilence, "Alap");
  }
  // The patterns > 0 test also guards the remainder against division by zero. song(3, 5) gives
  // channels 0, 1, 0, 1, 0 and pattern indexes 0, 1, 2, 0, 1.
  for (int t = 0; t < tracks && patterns > 0; ++t) s.AddTrackEntry(t % 2, s.Patterns[t % patterns]);
  return bytesOf(*sound::WriteSong(s));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint16_t> dividers;
  sound::BuildFreqTable(0, dividers);
  const sound::FormatWordsFn words = [](const std::vector<uint16_t>& w, int& count,
                                        std::string& text, int) {
    text = std::to_string(w.size());
    count += static_cast<int>(2 * w.size());
  };

  fuzz::Target target;
  target.name = "song";
  target.seeds = {song(0, 0), song(1, 1), song(3, 5), std::string(4, '\0'), "Alap:15"};
  // The explicit lengths keep the zero bytes; without the 4 this token would end after its first
  // byte.
  target.dictionary = {std::string("\x01\x00\x00\x00", 4),
                       std::string("\xFF\xFF\xFF\x7F", 4),
                       std::string("\x48", 1),  // silence
                       std::string("\x80", 1),  // empty row
                       std::string("\xFF\xFF", 2),
                       ":",
                       ",",
                       std::string(255, 'a')};
  target.one = [&](const std::string& input) {
    std::string error;
    const auto read = sound::ReadSong(std::vector<uint8_t>(input.begin(), input.end()), &error);
    if (!read) {
      fuzz::expect(!error.empty(), "a song refused without a reason");
      return;
    }
    // What was read saves, and the saved file reads back as the same song.
    const auto written = sound::WriteSong(*read, &error);
    // fail() does not return, so the optional holds a value from here on, and the message is
    // joined only when it is needed.
    if (!written) fuzz::fail("a song that was read does not save: " + error);
    const auto again = sound::ReadSong(*written, &error);
    if (!again) fuzz::fail("a saved song does not read back: " + error);
    fuzz::expect(again->Patterns == read->Patterns, "the patterns read back otherwise");
    // With both ends given for both ranges, std::equal also reports a different number of rows,
    // not just a changed field.
    fuzz::expect(
        std::equal(again->Rows.begin(), again->Rows.end(), read->Rows.begin(), read->Rows.end(),
                   [](const sound::EPattern& a, const sound::EPattern& b) {
                     return a.Pattern == b.Pattern && a.Note == b.Note &&
                            a.Instrument == b.Instrument;
                   }),
        "the rows read back otherwise");
    fuzz::expect(std::equal(again->TrackEntries.begin(), again->TrackEntries.end(),
                            read->TrackEntries.begin(), read->TrackEntries.end(),
                            [](const sound::ETrack& a, const sound::ETrack& b) {
                              return a.Channel == b.Channel && a.Pattern == b.Pattern;
                            }),
                 "the tracks read back otherwise");
    // Must come before the loop, which indexes both lists by the size of the first.
    fuzz::expect(again->Instruments.size() == read->Instruments.size(),
                 "the instruments read back otherwise");
    for (size_t i = 0; i < read->Instruments.size(); ++i)
      fuzz::expect(sound::InstrumentName(again->Instruments[i]) ==
                       sound::InstrumentName(read->Instruments[i]),
                   "an instrument's name reads back otherwise");
    // Comparing the two saves byte for byte also covers what the field checks above leave out,
    // such as the instruments' values.
    fuzz::expect(sound::WriteSong(*again) == written, "a saved song saves again otherwise");
    (void)read->TrackGrid();
    (void)sound::ExportMusic(*read, dividers, words);
  };
  return fuzz::run(argc, argv, target);
}
