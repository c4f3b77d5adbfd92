// The song file reader against damaged files: any input is read or refused,
// and a song that was read saves again and exports (or is refused) without a
// crash.
#include "FuzzDriver.h"
#include "sound/MusicExport.h"
#include "sound/NoteDivider.h"
#include "sound/SongFile.h"

namespace {

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string song(int patterns, int tracks) {
  sound::MusicSong s = sound::MusicSong::Initial();
  const int lead = s.AddInstrument();
  s.SetInstrumentValues(lead, "15,10,5,0");
  for (int p = 0; p < patterns; ++p) {
    s.AddPattern();
    s.SetRow(p, 0, static_cast<uint8_t>(p * 7 % 61), "Alap");
    s.SetRow(p, 3, sound::kNoteSilence, "Alap");
  }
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
  target.dictionary = {std::string("\x01\x00\x00\x00", 4),
                       std::string("\xFF\xFF\xFF\x7F", 4),
                       std::string("\x48", 1),  // silence
                       std::string("\x80", 1),  // empty row
                       std::string("\xFF\xFF", 2),
                       ":",
                       ",",
                       std::string(255, 'a')};
  target.one = [&](const std::string& input) {
    const auto read = sound::ReadSong(std::vector<uint8_t>(input.begin(), input.end()));
    if (!read) return;
    (void)sound::WriteSong(*read);
    (void)read->TrackGrid();
    (void)sound::ExportMusic(*read, dividers, words);
  };
  return fuzz::run(argc, argv, target);
}
