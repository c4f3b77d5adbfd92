/*
 * Parses the text export of SnevenTracker into a TrackerSong and encodes its patterns for the
 * player. Reader normalizes the lines, then collects instruments, sorted pattern rows and track
 * orders, and finally checks every row the encoder will meet. The sorted PatternRows are the
 * shared ground: a block is one pattern on one channel, RowsPerPattern consecutive entries, and
 * its number is its place in that order. The encoding methods rely on this layout and on the fixed
 * character positions inside an entry.
 */
#include "sound/SvnTracker.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <utility>

#include "base/Text.h"

namespace sound {
namespace {

constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr const char* kRule = "  --------------  ";

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

std::string trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return std::string(s.substr(i));
}

// A whole decimal number with an optional sign, as the file writes them.
std::optional<long> decimal(std::string_view s) {
  // std::from_chars takes a leading "-" but not a "+", so the plus is removed first. The end test
  // refuses trailing characters, so "12x" is no number.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Field n (from 0) of a line split at every blank.
std::optional<std::string> FieldOf(std::string_view line, int n) {
  // Two blanks in a row would enclose an empty field, so positions are dependable only on lines
  // NormalizeLine has collapsed. Too few blanks give nullopt, not an empty text.
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) return std::nullopt;
    start = blank + 1;
  }
  const size_t end = line.find(' ', start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

int FindLineStarting(const std::vector<std::string>& lines, std::string_view text, int start) {
  for (int i = std::max(start, 0); i < static_cast<int>(lines.size()); ++i)
    if (startsWith(lines[static_cast<size_t>(i)], text)) return i;
  return -1;
}

int FindSection(const std::vector<std::string>& lines, std::string_view title) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (base::text::equalsIgnoreCase(lines[i], title)) return static_cast<int>(i);
  return -1;
}

// Cutting to 15 before padding to 16 leaves at least one blank between the name and the values
// that follow it in the read-out.
std::string pad16(std::string name) {
  name.resize(std::min<size_t>(name.size(), 15));
  name.resize(16, ' ');
  return name;
}

// Parses one source, once: Read runs the stages in order and each leaves in the members what the
// next ones need. The source and the error text are held by reference and pointer, so both must
// live until Read returns.
class Reader {
 public:
  Reader(const base::StringList& source, int channelCount, std::string* error)
      : source_(source), error_(error) {
    song_.ChannelCount = channelCount;
  }

  std::optional<TrackerSong> Read();

 private:
  // Returns false so that a stage can fail in one statement. The index counts from 0 and is shown
  // from 1; a negative one means the problem belongs to no line.
  bool fail(int index, const std::string& what) {
    if (error_) *error_ = index < 0 ? what : std::to_string(index + 1) + ". sor: " + what;
    return false;
  }
  bool ReadInstruments();
  bool ReadPatternRows(int trackLine);
  bool ClosePattern();
  bool ReadOrders();
  bool CheckBlocks();
  int FindBlockStart(std::string_view key) const;

  const base::StringList& source_;
  std::string* error_;
  std::vector<std::string> lines_;
  TrackerSong song_;
  // The rows while they are collected: the entry's sort key (upper case),
  // the entry and its line.
  struct Row {
    std::string key, entry;
    int line;
  };
  std::vector<Row> rows_;
  // Keyed by an entry's first three characters, pattern and channel digit. std::less<> lets a
  // string_view be looked up without building a string.
  std::map<std::string, int, std::less<>> blockStarts_;  // first entry of each block
  std::vector<int> rowLines_;                            // the line of each sorted entry
  std::string pattern_;
  int patternLine_ = -1;
  std::set<std::string> patternRowsSeen_;
  std::set<std::string> patternsSeen_;
};

// The order of the stages matters. Instruments come first because CheckBlocks looks them up; the
// pattern size must be known before ClosePattern can count rows; and the orders need the sorted
// rows to find block numbers. On success the song is moved out, so the reader is spent afterwards.
std::optional<TrackerSong> Reader::Read() {
  if (song_.ChannelCount < 1 || song_.ChannelCount > kTrackerMaxChannels) {
    fail(-1, "A mentendő csatornák száma 1 és 4 között lehet.");
    return std::nullopt;
  }
  if (source_.empty() || source_[0].substr(0, 15) != "# SnevenTracker") {
    fail(-1, "Nem SnevenTracker file!");
    return std::nullopt;
  }
  lines_.reserve(static_cast<size_t>(source_.count()));
  // One normalized line per source line, blank ones included, so an index into lines_ is also the
  // source's line number that fail reports.
  for (const std::string& line : source_) lines_.push_back(NormalizeLine(line));
  if (!ReadInstruments()) return std::nullopt;

  const int track = FindLineStarting(lines_, "TRACK", 0);
  if (track < 0) {
    fail(-1, "Nincs TRACK sor: a pattern mérete nem ismert.");
    return std::nullopt;
  }
  const auto rows = FieldOf(lines_[static_cast<size_t>(track)], 1);
  const auto r = rows ? decimal(*rows) : std::nullopt;
  if (!r) {
    fail(track, "a pattern mérete nem szám.");
    return std::nullopt;
  }
  if (*r < 1 || *r > kTrackerMaxRows) {
    fail(track, "a pattern mérete " + std::to_string(*r) + ", a lejátszó 1.." +
                    std::to_string(kTrackerMaxRows) + " sort kezel.");
    return std::nullopt;
  }
  song_.RowsPerPattern = static_cast<int>(*r);
  if (!ReadPatternRows(track) || !ReadOrders() || !CheckBlocks()) return std::nullopt;

  song_.ReadOut.push_back(kRule);
  for (const std::string& t : song_.TrackLines) song_.ReadOut.push_back(t);
  song_.ReadOut.push_back(kRule);
  for (int b = 0; b < song_.BlockCount(); ++b) song_.ReadOut.push_back(song_.EncodeBlock(b));
  return std::move(song_);
}

// Builds the instrument list from the volume macros. An instrument without a volume macro gets no
// entry of its own: its number is mapped to the Dummy added at the end. The list therefore has no
// gaps, and InstrumentNumbers translates the file's numbers to positions in it.
bool Reader::ReadInstruments() {
  auto collect = [&](std::string_view section, std::string_view prefix) {
    std::vector<int> found;
    const int at = FindSection(lines_, section);
    for (int i = at + 1; i < static_cast<int>(lines_.size()); ++i) {
      const std::string& line = lines_[static_cast<size_t>(i)];
      if (startsWith(line, "#")) break;
      if (startsWith(line, prefix)) found.push_back(i);
    }
    return found;
  };
  const std::vector<int> macros = collect("# Macros", "MACRO");
  const std::vector<int> instruments = collect("# Instruments", "INST2A03");

  std::vector<int> skipped;
  for (size_t position = 0; position < instruments.size(); ++position) {
    const int i = instruments[position];
    const std::string& line = lines_[static_cast<size_t>(i)];
    const auto volume = FieldOf(line, 2);
    const auto name = FieldOf(line, 7);
    if (!volume || !name) return fail(i, "az INST2A03 sor nem tartalmaz 8 mezőt.");
    const auto numberText = FieldOf(line, 1);
    const auto numberRead = numberText ? decimal(*numberText) : std::nullopt;
    // An INST2A03 line whose number cannot be read is numbered by its place among the instrument
    // lines.
    const int number = numberRead ? static_cast<int>(*numberRead) : static_cast<int>(position);
    if (*volume == "-1") {
      skipped.push_back(number);
      continue;
    }
    int macro = -1;
    // The macro number is compared as text with the instrument's volume field, and the first match
    // wins.
    for (const int m : macros)
      if (FieldOf(lines_[static_cast<size_t>(m)], 2) == volume) {
        macro = m;
        break;
      }
    const size_t colon =
        macro < 0 ? std::string::npos : lines_[static_cast<size_t>(macro)].find(": ");
    if (colon == std::string::npos) {
      skipped.push_back(number);
      continue;
    }
    const std::string& mline = lines_[static_cast<size_t>(macro)];
    const auto loopText = FieldOf(mline, 3);
    const auto loop = loopText ? decimal(*loopText) : std::nullopt;
    if (!loop) return fail(macro, "a MACRO sor ismétlési pontja nem szám.");
    std::string values = mline.substr(colon + 2);
    std::replace(values.begin(), values.end(), ' ', ',');
    // Each value is a volume step of the envelope: a list that is not all
    // numbers would put text into the data and shift every offset after it.
    const int count = CountItems(values);
    {
      size_t start = 0;
      // count comes from CountItems, which ignores one trailing comma, so the last round may end
      // at npos; substr then takes the rest and start is not used again.
      for (int k = 0; k < count; ++k) {
        const size_t comma = values.find(',', start);
        const std::string item = values.substr(start, comma - start);
        const auto v = decimal(item);
        if (!v || *v < 0 || *v > 255)
          return fail(macro,
                      "a MACRO sor \"" + base::text::cp1250ToUtf8(item) + "\" értéke nem hangerő.");
        start = comma + 1;
      }
      if (count == 0) return fail(macro, "a MACRO sor nem tartalmaz értéket.");
    }
    // The loop item counts back from itself into the list, as a signed byte.
    if (*loop != -1 && (*loop < 0 || *loop >= count))
      return fail(macro, "a MACRO sor ismétlési pontja (" + base::text::cp1250ToUtf8(*loopText) +
                             ") nem a sor egyik értéke (-1 vagy 0-" + std::to_string(count - 1) +
                             ").");
    if (*loop != -1 && count - *loop > 128)
      return fail(macro,
                  "a MACRO sor ismétlési pontja több mint 128 értékkel a sor vége előtt van.");
    // The values 15,12,8 without a loop become 15,12,8,128. With loop point 1 they become
    // 15,12,8,-2, where 1 - 3 = -2 leads from the added item at index 3 back to index 1. The
    // checks above keep this number within -128..-1.
    if (*loop == -1)
      values += ",128";
    else
      values += "," + std::to_string(*loop - count);
    std::string kept = *name;
    kept.erase(std::remove(kept.begin(), kept.end(), '"'), kept.end());
    // The + 1 keeps a place for the Dummy, so the complete list never exceeds
    // kTrackerMaxInstruments.
    if (static_cast<int>(song_.Instruments.size()) + 1 >= kTrackerMaxInstruments)
      return fail(i, "több hangszer, mint amennyit a lejátszó kezel (" +
                         std::to_string(kTrackerMaxInstruments - 1) + " és a Dummy).");
    song_.ReadOut.push_back(pad16(kept) + values);
    // The position is taken before the push_back, so it is the index the new instrument gets.
    // emplace keeps the first entry when a number occurs twice.
    song_.InstrumentNumbers.emplace(number, static_cast<int>(song_.Instruments.size()));
    song_.Instruments.push_back({std::move(kept), std::move(values)});
  }
  // This has to wait until all real instruments are in: only now is the list's size the index the
  // Dummy will have.
  for (const int number : skipped)
    song_.InstrumentNumbers.emplace(number, static_cast<int>(song_.Instruments.size()));
  // The Dummy must stay last, because EncodeBlockValues uses the last instrument for "---" rows.
  song_.Instruments.push_back({"Dummy", "128"});
  song_.ReadOut.push_back(pad16("Dummy") + "128");
  return true;
}

// Called at each PATTERN line and once after the last line, to end the pattern before.
// patternLine_ is still -1 at the first call, when there is nothing to check. The exact row count
// is what gives all blocks the same length.
bool Reader::ClosePattern() {
  if (patternLine_ >= 0 && static_cast<int>(patternRowsSeen_.size()) != song_.RowsPerPattern)
    return fail(patternLine_, "a(z) " + base::text::cp1250ToUtf8(pattern_) + " pattern " +
                                  std::to_string(patternRowsSeen_.size()) + " sort tartalmaz, " +
                                  std::to_string(song_.RowsPerPattern) + " helyett.");
  patternRowsSeen_.clear();
  return true;
}

// Collects one entry per row and channel, then sorts them into blocks. Repeated patterns and rows
// are refused without regard to case; together with ClosePattern's count this makes every block
// exactly RowsPerPattern entries long, which ReadOrders and EncodeBlockValues need for their index
// arithmetic.
bool Reader::ReadPatternRows(int trackLine) {
  const int first = FindLineStarting(lines_, "PATTERN", trackLine);
  if (first < 0) return fail(trackLine, "a TRACK sor után nincs PATTERN sor.");
  for (int i = first; i < static_cast<int>(lines_.size()); ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    if (startsWith(line, "PATTERN")) {
      if (!ClosePattern()) return false;
      pattern_ = trimLeft(line.size() > 7 ? std::string_view(line).substr(7) : "");
      patternLine_ = i;
      if (pattern_.size() != 2) return fail(i, "a pattern száma nem két karakter.");
      if (!patternsSeen_.insert(base::text::upper(pattern_)).second)
        return fail(i, "a(z) " + base::text::cp1250ToUtf8(pattern_) + " pattern ismétlődik.");
    } else if (startsWith(line, "ROW")) {
      if (line.size() < 6 || (line.size() > 6 && line[6] != ' ' && line[6] != ':'))
        return fail(i, "a sor száma nem két karakter.");
      const std::string row = line.substr(4, 2);
      if (!patternRowsSeen_.insert(base::text::upper(row)).second)
        return fail(i, "a(z) " + base::text::cp1250ToUtf8(row) + " sor ismétlődik.");
      if (static_cast<int>(patternRowsSeen_.size()) > song_.RowsPerPattern)
        return fail(i, "a patternben több sor van, mint a pattern mérete.");
      size_t colon = line.find(':');
      for (int c = 0; c < song_.ChannelCount; ++c) {
        // A cell starts two characters after its colon, past the blank, and is six long: note,
        // blank, instrument. Too short a rest gives a shorter text, which the next test refuses.
        const std::string cell =
            colon == std::string::npos || colon + 2 > line.size() ? "" : line.substr(colon + 2, 6);
        if (cell.size() != 6 || cell[3] != ' ')
          return fail(i, "a(z) " + std::to_string(c) + ". csatorna cellája hiányzik vagy hibás.");
        // Pattern "01", channel 2, row "0A" and cell "C-3 05" make "0120A:C-3 05". Positions 0-1
        // are the pattern, 2 the channel, 3-4 the row, 6-8 the note and 10-11 the instrument;
        // CheckBlocks, NotesBelow and EncodeBlockValues cut entries at these offsets.
        std::string entry = pattern_ + static_cast<char>('0' + c) + row + ":" + cell;
        rows_.push_back({base::text::upper(entry), std::move(entry), i});
        colon = line.find(':', colon + 1);
      }
    }
  }
  if (!ClosePattern()) return false;

  // Sorting by key puts pattern before channel before row, so each block's rows end up side by
  // side in ascending order. The upper-case key keeps "0a" and "0B" in sequence.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.key < b.key; });
  for (Row& r : rows_) {
    // emplace ignores later rows of the same block, so the map keeps the position of its first.
    // The key must be cut out before the entry is moved away on the next line.
    blockStarts_.emplace(r.entry.substr(0, 3), static_cast<int>(song_.PatternRows.size()));
    song_.PatternRows.push_back(std::move(r.entry));
    rowLines_.push_back(r.line);
  }
  rows_.clear();
  return true;
}

// A three-character key, the usual pattern number and channel digit, is looked up exactly as
// written. Keys of another length fall back to a prefix scan over all entries.
int Reader::FindBlockStart(std::string_view key) const {
  if (key.size() == 3) {
    const auto at = blockStarts_.find(key);
    return at == blockStarts_.end() ? -1 : at->second;
  }
  for (size_t i = 0; i < song_.PatternRows.size(); ++i)
    if (startsWith(song_.PatternRows[i], key)) return static_cast<int>(i);
  return -1;
}

// Turns each ORDER line into one block number per saved channel. All four pattern numbers must be
// present even when fewer channels are saved. The scan ends at the first PATTERN line, so later
// orders are not reached.
bool Reader::ReadOrders() {
  const int tracks = FindSection(lines_, "# Tracks");
  if (tracks < 0) return fail(-1, "Nincs \"# Tracks\" sor.");
  int orders = 0;
  for (int i = tracks; i < static_cast<int>(lines_.size()); ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    if (startsWith(line, "PATTERN")) break;
    const size_t colon = line.find(':');
    if (!startsWith(line, "ORDER") || colon == std::string::npos) continue;
    const std::string list = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    std::vector<std::string> numbers;
    for (int c = 0; c < kTrackerMaxChannels; ++c) {
      const auto n = FieldOf(list, c);
      if (!n) return fail(i, "az ORDER sor nem tartalmaz 4 pattern számot.");
      numbers.push_back(*n);
    }
    // The player's tracks are as long as one byte says (TrackSize).
    if (++orders > kTrackerMaxOrders)
      return fail(i, "több ORDER sor, mint amennyit a lejátszó kezel (" +
                         std::to_string(kTrackerMaxOrders) + "): a sáv hossza egy byte.");
    for (int c = 0; c < song_.ChannelCount; ++c) {
      const std::string key = numbers[static_cast<size_t>(c)] + static_cast<char>('0' + c);
      const int start = FindBlockStart(key);
      if (start < 0)
        return fail(i, "a(z) " + base::text::cp1250ToUtf8(numbers[static_cast<size_t>(c)]) +
                           " patternnek nincsenek sorai a(z) " + std::to_string(c) +
                           ". csatornán.");
      // A track names each block by one byte.
      const int block = start / song_.RowsPerPattern;
      if (block > kTrackerMaxBlock)
        return fail(i, "a(z) " + base::text::cp1250ToUtf8(numbers[static_cast<size_t>(c)]) +
                           " pattern " + std::to_string(c) + ". csatornájának blokkszáma " +
                           std::to_string(block) +
                           ", de a lejátszó sávja egy byte-on tárolja a blokkszámot: legfeljebb " +
                           std::to_string(kTrackerMaxBlock) + " lehet.");
      std::string& t = song_.TrackLines[static_cast<size_t>(c)];
      // A track line holding a single blank counts as empty, so its first number gets no comma.
      if (t != " ") t += ",";
      t += std::to_string(block);
    }
  }
  return true;
}

// Encodes every block once with checks, so that the export never meets a
// field it cannot read.
bool Reader::CheckBlocks() {
  const int instruments = static_cast<int>(song_.Instruments.size());
  for (size_t i = 0; i < song_.PatternRows.size(); ++i) {
    const std::string& entry = song_.PatternRows[i];
    const std::string note = entry.substr(6, 3);
    const std::string inst = entry.substr(10, 2);
    if (note != "..." && !NoteCode(note))
      return fail(rowLines_[i],
                  "a(z) \"" + base::text::cp1250ToUtf8(note) + "\" hang oktávja nem szám.");
    // A note item is its code and a run byte; a code the player does not
    // know as a note (255 is its note off) would make it read the run byte
    // as the next item.
    if (note != "..." && note != "---" && (*NoteCode(note) < 0 || *NoteCode(note) > 71))
      return fail(rowLines_[i], "a(z) \"" + base::text::cp1250ToUtf8(note) +
                                    "\" hang nem alakítható át: a lejátszó a C-1..B-6 hangokat és "
                                    "a zajokat ismeri.");
    // The encoder never reads the instrument of these rows: ".." repeats the last one, "..." only
    // lengthens a run and "---" takes the Dummy. Whatever such a field holds is therefore no
    // error.
    if (inst == ".." || note == "..." || note == "---") continue;
    const auto n = decimal(inst);
    if (!n || inst[0] == '-' || inst[0] == '+')
      return fail(rowLines_[i],
                  "a(z) \"" + base::text::cp1250ToUtf8(inst) + "\" hangszer száma nem szám.");
    const int index = song_.InstrumentIndexOf(static_cast<int>(*n));
    if (index < 0 || index >= instruments)
      return fail(rowLines_[i], "a(z) " + std::to_string(*n) + ". hangszer nem létezik (" +
                                    std::to_string(instruments) + " hangszer van).");
  }
  return true;
}

}  // namespace

// Makes lines splittable by single blanks: leading ones go, and each run of blanks or tabs shrinks
// to one blank, so "  ROW  00 :  C-3" becomes "ROW 00 : C-3". Text between quotes keeps its
// blanks, and after a "(" all unquoted blanks are dropped. Either kind of quote character closes
// an open quote.
std::string NormalizeLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string out;
  out.reserve(line.size() - i);
  char quote = 0;
  bool afterParen = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '(') afterParen = true;
    if (c == '"' || c == '\'') {
      quote = quote ? 0 : c;
      out += c;
    } else if ((c == ' ' || c == '\t') && !quote) {
      if (!afterParen && !out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One trailing comma does not open a new item: "15,12," counts 2. An empty item between commas
// does count, so "15,,12" is 3 and ReadInstruments then refuses the empty value.
int CountItems(std::string_view text) {
  if (text.empty()) return 0;
  int count = 1 + static_cast<int>(std::count(text.begin(), text.end(), ','));
  if (text.back() == ',') --count;
  return count;
}

// Accepts a bare note or a whole entry, whose part up to the colon is dropped. "A-3" gives 3 * 12
// + 9 - 12 = 33. An unknown name gives -1, a known name without an octave digit nullopt. The
// formula also yields 72 for "C-7", the code of "...", so callers must rule out notes above 71
// first, as CheckBlocks does.
std::optional<int> NoteCode(std::string_view text) {
  if (const size_t colon = text.find(':'); colon != std::string_view::npos)
    text.remove_prefix(colon + 1);
  text = text.substr(0, 3);
  if (text == "---") return 73;
  if (text == "...") return 72;
  if (text == "L-#") return 0;
  if (text == "M-#") return 1;
  if (text == "H-#") return 2;
  if (text == "C-#") return 3;
  if (text.size() >= 2) {
    const std::string name = base::text::upper(text.substr(0, 2));
    for (int s = 0; s < 12; ++s)
      if (name == kNoteNames[s]) {
        if (text.size() < 3 || text[2] < '0' || text[2] > '9') return std::nullopt;
        return (text[2] - '0') * 12 + s - 12;
      }
  }
  return -1;
}

std::optional<TrackerSong> ParseTrackerText(const base::StringList& source, int channelCount,
                                            std::string* error) {
  return Reader(source, channelCount, error).Read();
}

// Without a number map the number is itself the index. Otherwise an unknown number gives -1, which
// must not reach the encoder.
int TrackerSong::InstrumentIndexOf(int number) const {
  if (InstrumentNumbers.empty()) return number;
  const auto found = InstrumentNumbers.find(number);
  return found == InstrumentNumbers.end() ? -1 : found->second;
}

// Counts the places where the first three characters change, which equals the number of blocks
// only because the entries are sorted.
int TrackerSong::BlockCount() const {
  int count = 0;
  for (size_t i = 0; i < PatternRows.size(); ++i)
    if (i == 0 || PatternRows[i].compare(0, 3, PatternRows[i - 1], 0, 3) != 0) ++count;
  return count;
}

// The map keyed by note code sorts the names from lowest to highest and drops repeats, keeping the
// first spelling met.
std::vector<std::string> TrackerSong::NotesBelow(int lowest) const {
  std::map<int, std::string> low;
  for (const std::string& entry : PatternRows) {
    if (entry.size() < 9) continue;
    const std::string note = entry.substr(6, 3);
    // Noise must be skipped before NoteCode is asked, since its codes 0..3 are also those of C-1
    // to D#1.
    if (note == "..." || note == "---" || note[2] == '#') continue;  // "L-#": noise
    const int code = NoteCode(note).value_or(-1);
    if (code >= 0 && code < lowest) low.emplace(code, note);
  }
  std::vector<std::string> names;
  for (const auto& [code, note] : low) names.push_back(note);
  return names;
}

// Encodes a block as items, each covering a row and the "..." rows after it. A block number out of
// range gives an empty list. Notes and instruments are taken as already checked by CheckBlocks;
// the fallbacks here report nothing.
std::vector<int> TrackerSong::EncodeBlockValues(int block) const {
  std::vector<int> out;
  const int rows = RowsPerPattern;
  const size_t first = static_cast<size_t>(block) * static_cast<size_t>(rows);
  if (rows <= 0 || block < 0 || first + static_cast<size_t>(rows) > PatternRows.size()) return out;
  auto noteOf = [&](int r) { return PatternRows[first + static_cast<size_t>(r)].substr(6, 3); };
  // The instrument carried to rows with ".." starts at 0 in every block, so a block's encoding
  // does not depend on the one played before it.
  int last = 0;
  for (int r = 0; r < rows;) {
    const std::string& entry = PatternRows[first + static_cast<size_t>(r)];
    const std::string note = noteOf(r);
    const std::string inst = entry.substr(10, 2);
    int code = 72;
    int instrument = 0;
    // Only row 0 can start an item with "...": later ones are swallowed by the run of the item
    // before them. Such a start keeps code 72 and leaves the carried instrument alone.
    if (r != 0 || note != "...") {
      code = NoteCode(note).value_or(-1);
      if (note == "---") {
        instrument = last = static_cast<int>(Instruments.size()) - 1;
      } else if (inst != "..") {
        instrument = last = InstrumentIndexOf(static_cast<int>(decimal(inst).value_or(0)));
      } else {
        instrument = last;
      }
    }
    int run = 1;  // EmptyRunLength
    while (r + run < rows && noteOf(r + run) == "...") ++run;
    // With run 3, "---" gives 255,130: one row, then 128 + 2 more. An empty start of 16 rows gives
    // 144. Note 33 with instrument 2 and run 4 gives 33,66, as 4 * 16 + 2. Run 20 does not fit the
    // four bits above the instrument, so it gives 33,18,147: one row, then 128 + 19 more. The
    // instrument has to stay below 16 to leave the run's bits alone.
    if (code == 73) {
      out.push_back(255);
      if (run > 1) out.push_back(run + 127);
    } else if (code == 72) {
      out.push_back(run + 128);
    } else if (run <= 15) {
      out.push_back(code);
      out.push_back(run * 16 + instrument);
    } else {
      out.push_back(code);
      out.push_back(instrument + 16);
      out.push_back(run + 127);
    }
    r += run;
  }
  return out;
}

// The block's values as decimals with commas between them; a block number out of range gives an
// empty text.
std::string TrackerSong::EncodeBlock(int block) const {
  std::string text;
  for (const int v : EncodeBlockValues(block)) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

}  // namespace sound
