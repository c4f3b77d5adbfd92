// The tracker player's data image as text:
//   0 ChannelNr, InsturmentNr, TrackSize, PatternSize, CardFlag (bytes)
//   5 PatternOffs, InstrumentOffs (words)
//   9 the optional frequency table (72 words), one order list per channel,
//     a word offset per block, a word offset per instrument, the blocks and
//     the instrument envelopes.
// Offsets count from the label and wrap at 16 bits, as the player adds them
// to the label's address.
#include <string>

#include "asm/CSymbolLabel.h"
#include "asm/DataLines.h"
#include "base/Text.h"
#include "sound/NoteDivider.h"
#include "sound/SvnTracker.h"

namespace sound {
namespace {

// Strips blanks only, not tabs; a text of nothing but blanks comes back empty.
std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Reads leading digits and ignores what follows them, so "12x" gives 12. An empty, non-numeric or
// out-of-range item makes std::stol throw, which is turned into 0, so callers need no error path.
long decimalOrZero(std::string_view text) {
  std::string s = trimmed(text);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  try {
    return std::stol(s);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Splits at each comma and keeps the low eight bits of every item: "-3" becomes 253 and "200+100"
// becomes 300, stored as 44. A blank list, such as the track of a channel that is not converted,
// gives no bytes at all.
std::vector<uint8_t> ParseByteList(std::string_view text) {
  std::vector<uint8_t> out;
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma - start);
    long value = 0;
    // A "+" in first position is a sign, not a sum, so it is left for decimalOrZero to strip.
    if (const size_t plus = item.find('+'); plus != std::string_view::npos && plus > 0)
      value = decimalOrZero(item.substr(0, plus)) + decimalOrZero(item.substr(plus + 1));
    else
      value = decimalOrZero(item);
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Rebases offsets that were counted from the start of their own region. The sum wraps at 16 bits:
// 65530 plus 10 becomes 4.
void AddToWords(uint16_t value, std::vector<uint16_t>& words) {
  for (uint16_t& w : words) w = static_cast<uint16_t>(w + value);
}

std::string ExportConvertedMusic(const TrackerSong& song, const TrackerExportOptions& options) {
  const FormatBytesFn bytes =
      options.OnFormatBytes ? options.OnFormatBytes : FormatBytesFn(asmtext::FormatDbLines);
  const FormatWordLinesFn words =
      options.OnFormatWords ? options.OnFormatWords : FormatWordLinesFn(asmtext::FormatDwLines);
  const FreqTableTextFn freqTable =
      options.OnFreqTableText ? options.OnFreqTableText : FreqTableTextFn(FreqTableText);
  const int channels = song.ChannelCount;
  const int rows = song.RowsPerPattern;
  // The guard avoids dividing by zero for a song without rows, which then has no blocks.
  const int blocks = rows > 0 ? static_cast<int>(song.PatternRows.size()) / rows : 0;
  const int instruments = static_cast<int>(song.Instruments.size());
  int counter = 0;

  std::string tracks;
  for (int i = 0; i < channels; ++i)
    tracks += "\t;Track" + std::to_string(i) + "\r\n" +
              bytes(ParseByteList(song.TrackLines[static_cast<size_t>(i)]), counter, 31) + "\r\n";

  std::vector<std::string> blockTexts;
  std::vector<uint16_t> patternOffset;
  int blockBytes = 0;
  for (int b = 0; b < blocks; ++b) {
    // Blocks are encoded before anything is laid out, because their sizes decide the offsets; the
    // texts are kept and formatted further down.
    blockTexts.push_back(song.EncodeBlock(b));
    patternOffset.push_back(static_cast<uint16_t>(blockBytes));
    blockBytes += CountItems(blockTexts.back());
  }

  std::string instrumentText = "\t;Instruments\r\n";
  std::vector<uint16_t> instrumentOffset;
  int listBytes = 0;
  for (const SvnInsturment& k : song.Instruments) {
    instrumentOffset.push_back(static_cast<uint16_t>(listBytes));
    // The value list goes into the text as it stands, without passing through the byte formatter,
    // so its items are added to the counter by hand.
    instrumentText += "\t\t\t\tdb\t" + k.Values + "\r\n\r\n";
    const int items = CountItems(k.Values);
    listBytes += items;
    counter += items;
  }

  // Trimming first makes a track that is a single blank count as 0 items. Channel 0 stands for all
  // channels here, so the order lists must be equally long for the offsets below to hold.
  const int trackSize = CountItems(trimmed(song.TrackLines[0]));
  const int freqSize = options.FreqTable > 0 ? 144 : 0;
  // With 4 channels, 10 orders, no frequency table, 8 blocks and 3 instruments, the pattern
  // offsets start at 9 + 40 = 49, the instrument offsets at 49 + 16 = 65 and the blocks at 65 + 6
  // = 71.
  const int patternOffs = 9 + freqSize + channels * trackSize;
  const int instrumentOffs = patternOffs + 2 * blocks;

  std::string main;
  auto field = [&](const char* name, const char* dir, const std::string& value) {
    main += std::string("\t;") + name + "\r\n\t\t\t\t" + dir + "\t" + value + "\r\n";
  };
  field("ChannelNr", "db", std::to_string(channels));
  field("InsturmentNr", "db", std::to_string(instruments));
  field("TrackSize", "db", std::to_string(trackSize));
  field("PatternSize", "db", std::to_string(rows));
  field("CardFlag", "db", "0");
  field("PatternOffs", "dw", std::to_string(patternOffs));
  field("InstrumentOffs", "dw", std::to_string(instrumentOffs));
  // Five bytes and two words of header, which the field helper does not count.
  counter += 9;
  if (options.FreqTable > 0) main += "\r\n" + freqTable(options.FreqTable - 1, counter) + "\r\n";
  main += tracks;

  const int patternStart = instrumentOffs + 2 * instruments;
  AddToWords(static_cast<uint16_t>(patternStart), patternOffset);
  // The envelopes follow the last block, so their base is the block start plus the size of all
  // blocks.
  AddToWords(static_cast<uint16_t>(patternStart + blockBytes), instrumentOffset);

  std::string patternText = "\t;Patterns\r\n";
  for (const std::string& block : blockTexts)
    patternText += bytes(ParseByteList(block), counter, 29) + "\r\n\r\n";

  // The order of these appends must match the offset arithmetic above: both offset tables, then
  // blocks, then envelopes. The order of the formatter calls is free, since the counter is only a
  // sum.
  main += "\t;PatternOffset\r\n" + words(patternOffset, counter, 31) + "\r\n";
  main += "\t;InstrumentOffset\r\n" + words(instrumentOffset, counter, 31) + "\r\n";
  main += "\r\n" + patternText + "\r\n" + instrumentText + "\r\n";

  const std::string label = MusicLabel(options.MusicName);
  std::string text =
      "\t" + (options.CSource ? asmtext::CSymbolLabel(label) : label) + ":\r\n\r\n" + main;
  // The total is complete only here, after every formatter has run.
  text +=
      "\r\n\t\t\t; " + base::text::msg("Exportálva ") + std::to_string(counter) + " byte\r\n\r\n";
  if (options.CSource) return "//{\t" + label + "\r\n#asm\r\n" + text + "#endasm\r\n//}";
  return "\t\t;{\t" + label + "\r\n" + text + "\t\t;}";
}

std::string MusicLabel(const std::string& title) {
  return asmtext::LabelFromName(title, "TitleMusic");
}

}  // namespace sound
