#include "sound/MusicExport.h"

#include <algorithm>

#include "asm/DataLines.h"
#include "base/Text.h"

namespace sound {
namespace {

// The indent of the data lines, which the pattern row counts share.
constexpr const char* kLinePrefix = "\t\t\t\t";
constexpr int kFreqTableOffset = 16;
constexpr int kEnvelopesOffset = 160;
constexpr size_t kMaxEnvelope = 32;

std::optional<std::vector<uint8_t>> envelopeValues(const std::string& item, std::string* error) {
  std::vector<uint8_t> values;
  const std::string text = InstrumentValues(item);
  if (text.find_first_not_of(" \t") == std::string::npos) return values;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    const std::string one =
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // CheckValues accepts exactly one value in its text.
    if (one.find_first_not_of(' ') == std::string::npos || !CheckValues(one)) {
      if (error)
        *error = "a(z) \"" + base::text::cp1250ToUtf8(InstrumentName(item)) +
                 "\" hangszer egyik értéke nem 0..255 közötti szám";
      return std::nullopt;
    }
    values.push_back(static_cast<uint8_t>(std::stoi(one)));
    if (comma == std::string::npos) return values;
    at = comma + 1;
  }
}

void putU16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

std::optional<MusicImage> refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<int> WriteEnvelopes(const MusicSong& song, std::vector<uint8_t>& out,
                                  std::string* error) {
  std::vector<std::vector<uint8_t>> envelopes;
  size_t longest = 0;
  for (const std::string& item : song.Instruments) {
    auto values = envelopeValues(item, error);
    if (!values) return std::nullopt;
    // The player stops at a 0: one ends the envelope unless it is there. An
    // empty list leaves the slot all zeros.
    if (!values->empty() && values->back() != 0) values->push_back(0);
    if (values->size() > kMaxEnvelope) {
      if (error)
        *error = "a(z) \"" + base::text::cp1250ToUtf8(InstrumentName(item)) +
                 "\" hangszer a záró 0-val együtt nem fér el 32 bájtban";
      return std::nullopt;
    }
    longest = std::max(longest, values->size());
    envelopes.push_back(std::move(*values));
  }
  const int shift = longest >= 17 ? 5 : longest >= 9 ? 4 : longest >= 5 ? 3 : 2;
  for (std::vector<uint8_t>& slot : envelopes) {
    slot.resize(size_t{1} << shift, 0);
    out.insert(out.end(), slot.begin(), slot.end());
  }
  return shift;
}

std::vector<uint8_t> EncodePattern(const MusicSong& song, int first, int last) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(last - first + 1));
  for (int i = first; i <= last; ++i) {
    const EPattern& row = song.Rows[static_cast<size_t>(i)];
    if (i != first && row.Note > kNoteSilence) continue;
    // An empty first row starts the pattern with silence.
    const uint8_t note = row.Note > kNoteSilence ? kNoteSilence : row.Note;
    int instrument = 0;
    if (note != kNoteSilence) {
      instrument = song.InstrumentIndex(row.Instrument);
      if (instrument < 0) instrument = 255;
    }
    int duration = 1;
    while (i + duration <= last && song.Rows[static_cast<size_t>(i + duration)].Note > kNoteSilence)
      ++duration;
    out.push_back(note);
    out.push_back(static_cast<uint8_t>(instrument));
    out.push_back(static_cast<uint8_t>(duration));
  }
  return out;
}

std::optional<MusicImage> ExportMusic(const MusicSong& song, const std::vector<uint16_t>& dividers,
                                      const FormatWordsFn& formatWords, std::string* error) {
  const size_t instruments = song.Instruments.size();
  const size_t patterns = song.Patterns.size();
  if (instruments > 255) return refuse(error, "255-nél több hangszer nem fér el az adatokban");
  if (patterns > 256) return refuse(error, "256-nál több pattern nem fér el az adatokban");
  if (dividers.size() != 72) return refuse(error, "a frekvencia táblázat nem 72 hangot tartalmaz");
  for (int channel = 0; channel < 2; ++channel)
    if (song.ChannelEntryCount(channel) > 255)
      return refuse(error, "a(z) " + std::to_string(channel) +
                               ". csatornán 255-nél több track-bejegyzés van, ez nem fér el");

  std::vector<uint8_t> envelopes;
  const auto shift = WriteEnvelopes(song, envelopes, error);
  if (!shift) return std::nullopt;

  std::vector<uint8_t> tracks0, tracks1;
  for (const ETrack& entry : song.TrackEntries) {
    const int position = song.PatternIndex(entry.Pattern);
    if (position < 0) return refuse(error, "egy track-bejegyzés nem létező patternt nevez meg");
    (entry.Channel == 0 ? tracks0 : tracks1).push_back(static_cast<uint8_t>(position));
  }
  std::vector<std::vector<uint8_t>> encodings;
  std::vector<uint16_t> patternOffsets;
  size_t encodedSize = 0;
  for (const std::string& name : song.Patterns) {
    const int rows = song.PatternRowCount(name);
    if (rows > 255)
      return refuse(error, "a(z) \"" + base::text::cp1250ToUtf8(name) +
                               "\" patternben 255-nél több sor van, ez nem fér el");
    patternOffsets.push_back(static_cast<uint16_t>(encodedSize));
    const int start = song.FindPatternStart(name);
    encodings.push_back(start < 0 ? std::vector<uint8_t>{0}
                                  : EncodePattern(song, start, song.FindPatternEnd(name)));
    encodedSize += encodings.back().size();
  }

  const size_t track0 = kEnvelopesOffset + envelopes.size();
  const size_t track1 = track0 + tracks0.size();
  const size_t patternOffs = track1 + tracks1.size();
  const size_t patternsAt = patternOffs + 2 * patterns;
  if (patternsAt + encodedSize > 65535)
    return refuse(error, "a zene adatai hosszabbak lennének 65535 bájtnál");
  const size_t header[6] = {kFreqTableOffset, kEnvelopesOffset, track0,
                            track1,           patternOffs,      patternsAt};
  const uint8_t sizes[4] = {static_cast<uint8_t>(tracks0.size()),
                            static_cast<uint8_t>(tracks1.size()), static_cast<uint8_t>(instruments),
                            static_cast<uint8_t>(*shift)};

  MusicImage out;
  std::vector<uint8_t>& image = out.Image;
  for (size_t v : header) putU16(image, v);
  image.insert(image.end(), std::begin(sizes), std::end(sizes));
  for (uint16_t d : dividers) putU16(image, d);
  image.insert(image.end(), envelopes.begin(), envelopes.end());
  image.insert(image.end(), tracks0.begin(), tracks0.end());
  image.insert(image.end(), tracks1.begin(), tracks1.end());
  for (uint16_t offset : patternOffsets) putU16(image, offset);
  for (const auto& e : encodings) image.insert(image.end(), e.begin(), e.end());

  static const char* const headerLabels[10] = {
      "\tOffsetFreqTable\t\tdw\t", "\tOffsetEnvelopes\t\tdw\t", "\tOffsetTrack0\t\tdw\t",
      "\tOffsetTrack1\t\tdw\t",    "\tOffsetPatternOffs\tdw\t", "\tOffsetPatterns\t\tdw\t",
      "\tSizeTrack0\t\tdb\t",      "\tSizeTrack1\t\tdb\t",      "\tEnvelopeNr\t\tdb\t",
      "\tEnvelopeShift\t\tdb\t"};
  std::string& text = out.Text;
  for (int i = 0; i < 10; ++i)
    text += headerLabels[i] + std::to_string(i < 6 ? header[i] : sizes[i - 6]) + "\r\n";
  text += "\r\n\tFreqTable:\r\n";
  int counted = 0;  // the image's length is known; the formatters' count is not needed
  std::string table;
  formatWords(dividers, counted, table, 31);
  text += table;
  text += "\r\n\tEnvelopes:\r\n" + asmtext::FormatDbLines(envelopes, counted, 31) + "\r\n";
  text += "\r\n\tTracks0:\r\n" + asmtext::FormatDbLines(tracks0, counted, 31);
  text += "\r\n\tTracks1:\r\n" + asmtext::FormatDbLines(tracks1, counted, 31) + "\r\n";
  text += "\r\n\tPatternOffsets:\r\n" + asmtext::FormatDwLines(patternOffsets, counted, 31);
  text += "\r\n\tPatterns:\r\n";
  for (const auto& e : encodings) {
    text += std::string(kLinePrefix) + "db\t" + std::to_string(e[0]) + "\r\n";
    text +=
        asmtext::FormatDbLines(std::vector<uint8_t>(e.begin() + 1, e.end()), counted, 23) + "\r\n";
  }
  return out;
}

std::vector<uint8_t> WriteCasFile(const std::vector<uint8_t>& image) {
  // Sized once for header and program, the program copied in: GCC 12 at -O3
  // takes an append after the fixed header for a write past its end.
  std::vector<uint8_t> cas(kCasHeaderSize + image.size(), 0);
  const size_t total = image.size() + kCasHeaderSize;
  cas[0] = 0x11;
  cas[2] = static_cast<uint8_t>(total / 128);
  cas[3] = static_cast<uint8_t>((total / 128) >> 8);
  cas[4] = static_cast<uint8_t>(total % 128);
  cas[129] = 0x01;
  cas[130] = static_cast<uint8_t>(image.size());
  cas[131] = static_cast<uint8_t>(image.size() >> 8);
  std::copy(image.begin(), image.end(), cas.begin() + kCasHeaderSize);
  return cas;
}

}  // namespace sound
