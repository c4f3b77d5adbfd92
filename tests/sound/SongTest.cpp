// The music editor's song model and the song file: edits, the track time line,
// byte-exact files, round trips and damaged files.
#include <gtest/gtest.h>

#include <random>

#include "base/Text.h"
#include "sound/MusicSong.h"
#include "sound/SongFile.h"

namespace sound {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the song file stores its counts; negative counts are passed as their two's
// complement bits.
void i32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void u16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// One length byte, then the characters. The cast keeps the low eight bits of the size, so callers
// must stay within 255 bytes.
void text(Bytes& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Two instruments, two patterns with notes, silence and empty rows, and both
// channels in use.
MusicSong sampleSong() {
  // Instrument 0 is the initial "Alap", so the new one gets index 1. The damaged-file test
  // computes byte offsets from this song's names, values and row counts; changing any of them
  // shifts those offsets.
  MusicSong song = MusicSong::Initial();
  const int lead = song.AddInstrument();
  EXPECT_TRUE(song.RenameInstrument(lead, "Lead"));
  EXPECT_TRUE(song.SetInstrumentValues(lead, "15,12,8,4"));
  const int p0 = song.AddPattern();
  const int p1 = song.AddPattern();
  song.SetRow(p0, 0, 24, "Lead");
  song.SetRow(p0, 3, kNoteSilence, "Alap");
  song.SetRow(p0, 4, 36, "Alap");
  song.SetRow(p1, 1, 60, "Lead");
  // A new pattern has 16 rows, so p1 keeps 4 and the song has 20. Rows are taken from the end,
  // which leaves the note in row 1 in place.
  for (int i = 0; i < 12; ++i) song.RemoveLastRow(p1);
  // The calls alternate between channels, yet the list stays grouped by channel: p0, p1 for
  // channel 0, then p1, p1 for channel 1.
  song.AddTrackEntry(0, "p0");
  song.AddTrackEntry(1, "p1");
  song.AddTrackEntry(0, "p1");
  song.AddTrackEntry(1, "p1");
  return song;
}

TEST(MusicSong, InstrumentItemsNamesValuesAndIndexes) {
  // An item is a name, a colon and the values. The values lose their tabs but keep their blanks,
  // and an item without a colon serves whole as both parts.
  EXPECT_EQ(InstrumentName("Alap: \t15"), "Alap");
  EXPECT_EQ(InstrumentValues("Alap: \t15"), " 15");
  EXPECT_EQ(InstrumentName("noColon"), "noColon");
  EXPECT_EQ(InstrumentValues("no\tColon"), "noColon");
  MusicSong song = MusicSong::Initial();
  // A longer name that begins with "Alap" shows that the lookup compares whole names, not
  // prefixes.
  song.Instruments.push_back("Alapx:\t1");
  EXPECT_EQ(song.InstrumentIndex("Alap"), 0);
  EXPECT_EQ(song.InstrumentIndex("Alapx"), 1);
  EXPECT_EQ(song.InstrumentIndex("Ala"), -1);
}

// A list may be empty; otherwise it needs a number from 0 to 255 between commas, with blanks
// allowed around it. A refused list leaves the item as it was, and an accepted one is stored after
// a colon and a tab, without the initial item's extra blank.
TEST(MusicSong, ValueListsAreCheckedAsTyped) {
  for (const char* good : {"", "15", " 1, 2,255", "0,0,0", "  10,8,0  "})
    EXPECT_TRUE(CheckValues(good)) << good;
  for (const char* bad : {"15,", "1,,2", "256", "a", "1,-1", "1, x", "1000"})
    EXPECT_FALSE(CheckValues(bad)) << bad;
  MusicSong song = MusicSong::Initial();
  EXPECT_FALSE(song.SetInstrumentValues(0, "1,"));
  EXPECT_EQ(song.Instruments[0], "Alap: \t15");
  EXPECT_TRUE(song.SetInstrumentValues(0, "15,10"));
  EXPECT_EQ(song.Instruments[0], "Alap:\t15,10");
}

// Rows refer to their instrument by name, so a rename has to rewrite the rows too. With two
// instruments of the same name the first one owns the rows, as a lookup by name finds it first.
TEST(MusicSong, RenamingAnInstrumentRefusesDuplicatesAndCarriesItsRows) {
  MusicSong song = MusicSong::Initial();
  const int a = song.AddInstrument();
  const int b = song.AddInstrument();  // the same default name: allowed
  const int p = song.AddPattern();
  const std::string fresh = base::text::msg("Új hangszer");
  song.SetRow(p, 0, 5, fresh);
  song.SetRow(p, 1, 7, "Alap");
  // The second "Új hangszer" does not own the rows: they stay with the first.
  EXPECT_TRUE(song.RenameInstrument(b, "Bass"));
  EXPECT_EQ(song.Rows[0].Instrument, fresh);
  // A name another instrument has is refused; nothing changes.
  EXPECT_FALSE(song.RenameInstrument(a, "Alap"));
  EXPECT_FALSE(song.RenameInstrument(a, "Bass"));
  EXPECT_FALSE(song.RenameInstrument(a, ""));
  // The colon ends the name within an item, so a name containing one would be split in the wrong
  // place.
  EXPECT_FALSE(song.RenameInstrument(a, "a:b"));
  EXPECT_EQ(InstrumentName(song.Instruments[a]), fresh);
  EXPECT_EQ(song.Rows[1].Instrument, "Alap");
  EXPECT_TRUE(song.RenameInstrument(a, "Lead"));
  EXPECT_EQ(song.Rows[0].Instrument, "Lead");
  EXPECT_EQ(song.Rows[1].Instrument, "Alap");
  // InstrumentUser gives the name of a pattern whose rows use the instrument, or an empty string
  // if there is none.
  EXPECT_EQ(song.InstrumentUser(a), "p0");
  EXPECT_EQ(song.InstrumentUser(b), "");
}

TEST(MusicSong, NewPatternNamesSkipNamesInUse) {
  MusicSong song = MusicSong::Initial();
  // AddPattern may reallocate the vector, but the index is evaluated before operator[] reads the
  // element, so this is well defined.
  EXPECT_EQ(song.Patterns[song.AddPattern()], "p0");
  EXPECT_EQ(song.PatternRowCount("p0"), 16);
  song.Patterns.push_back("x");
  // This row's pattern is not in the list. With two patterns listed the candidate is "p2"; the row
  // already uses it, so the number is appended again, giving "p22".
  song.Rows.push_back({"p2", kNoteEmpty, {}});
  EXPECT_EQ(song.NewPatternName(), "p22");
  // A list name without rows is in use as well.
  MusicSong other = MusicSong::Initial();
  other.Patterns.push_back("p1");
  EXPECT_EQ(other.NewPatternName(), "p11");
}

// All rows share one vector, in blocks that follow the order of the pattern list. Start and end
// are both inclusive: with 17 rows p0 fills 0 to 16, and p1 begins at 17.
TEST(MusicSong, PatternRowsKeepTheListsBlockOrder) {
  MusicSong song = MusicSong::Initial();
  const int p0 = song.AddPattern();
  const int p1 = song.AddPattern();
  song.AddRow(p0);
  EXPECT_EQ(song.FindPatternEnd("p0"), 16);
  EXPECT_EQ(song.FindPatternStart("p1"), 17);
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(song.RemoveLastRow(p0));
  EXPECT_FALSE(song.RemoveLastRow(p0));
  song.AddRow(p0);  // a pattern without rows starts again before p1's rows
  EXPECT_EQ(song.FindPatternStart("p0"), 0);
  EXPECT_EQ(song.FindPatternStart("p1"), 1);
  // The clone goes to the end of the list and takes the next free name, "p2", with a copy of p1's
  // 16 rows.
  EXPECT_EQ(song.ClonePattern(p1), 2);
  EXPECT_EQ(song.PatternRowCount("p2"), 16);
  song.RemovePattern(p0);
  EXPECT_EQ(song.FindPatternStart("p1"), 0);
  EXPECT_EQ(song.Patterns, (std::vector<std::string>{"p1", "p2"}));
}

// The editable notes end at 60, although the divider table runs to 71. A note at either limit
// stays put while the others move, so the intervals between them change; silence and empty rows
// are marker values and must not be shifted.
TEST(MusicSong, TransposeStaysWithinTheKeyboardsNotes) {
  MusicSong song = MusicSong::Initial();
  const int p = song.AddPattern();
  song.SetRow(p, 0, 60, "Alap");
  song.SetRow(p, 1, kNoteSilence, "Alap");
  song.SetRow(p, 2, 0, "Alap");
  song.SetRow(p, 3, 30, "Alap");
  song.Transpose(p, +1);
  EXPECT_EQ(song.Rows[0].Note, 60);
  EXPECT_EQ(song.Rows[1].Note, kNoteSilence);
  EXPECT_EQ(song.Rows[2].Note, 1);
  EXPECT_EQ(song.Rows[3].Note, 31);
  EXPECT_EQ(song.Rows[4].Note, kNoteEmpty);
  // The first step takes row 2 from 1 to 0; the second would go below 0 and leaves it there.
  song.Transpose(p, -1);
  song.Transpose(p, -1);
  EXPECT_EQ(song.Rows[2].Note, 0);
}

// Rows and track entries hold the pattern's name rather than an index, so a rename must update
// both or they would point at nothing.
TEST(MusicSong, RenamingAPatternFollowsIntoRowsAndTracks) {
  MusicSong song = MusicSong::Initial();
  const int p0 = song.AddPattern();
  song.AddPattern();
  song.AddTrackEntry(1, "p0");
  EXPECT_FALSE(song.RenamePattern(p0, "P1"));  // another pattern's name in any case
  EXPECT_FALSE(song.RenamePattern(p0, ""));
  EXPECT_TRUE(song.RenamePattern(p0, "intro"));
  EXPECT_EQ(song.Rows[0].Pattern, "intro");
  EXPECT_EQ(song.TrackEntries[0].Pattern, "intro");
  EXPECT_EQ(song.FindTrackEntry("intro"), 0);
}

TEST(MusicSong, DeletingAllPatternsAlsoClearsTheTracksThatNamedThem) {
  MusicSong song = sampleSong();
  song.ClearPatterns();
  EXPECT_TRUE(song.Patterns.empty());
  EXPECT_TRUE(song.Rows.empty());
  EXPECT_TRUE(song.TrackEntries.empty());
  EXPECT_TRUE(song.TrackGrid().empty());
  // The file stores a track entry as a pattern index, so an entry left behind with a removed name
  // would have nothing to be written as.
  EXPECT_TRUE(WriteSong(song).has_value());
}

// Columns 1 to 3 hold channel 0's pattern, note and instrument, and columns 4 to 6 the same for
// channel 1. Column 7 lists the channels that still have rows there. The 16-row p0 runs beside two
// 4-row p1 entries, so channel 1 ends after grid row 7.
TEST(MusicSong, TrackGridLaysBothChannelsSideBySide) {
  MusicSong song = MusicSong::Initial();
  const int p0 = song.AddPattern();
  const int p1 = song.AddPattern();
  for (int i = 0; i < 12; ++i) song.RemoveLastRow(p1);
  song.SetRow(p0, 2, 33, "Alap");
  song.AddTrackEntry(0, "p0");
  song.AddTrackEntry(1, "p1");
  song.AddTrackEntry(1, "p1");
  const auto grid = song.TrackGrid();
  ASSERT_EQ(grid.size(), 16u);
  EXPECT_EQ(grid[0][1], "p0");
  EXPECT_EQ(grid[2][2], "33");
  EXPECT_EQ(grid[2][3], "Alap");
  EXPECT_EQ(grid[0][4], "p1");
  // The pattern name appears where an entry begins, here at rows 0 and 4, and is blank on the rows
  // between. An empty note shows as its number, 128.
  EXPECT_EQ(grid[4][4], "p1");
  EXPECT_EQ(grid[1][4], "");
  EXPECT_EQ(grid[1][5], "128");
  for (int r = 8; r < 16; ++r) {
    EXPECT_EQ(grid[r][4] + grid[r][5] + grid[r][6], "") << r;
    EXPECT_EQ(grid[r][7], "0");
  }
  EXPECT_EQ(grid[0][7], "01");
  // Inserting on grid row 5 (the second p1) puts the pattern second in channel 1.
  const int position = MusicSong::TrackPosition(grid, 5, 1);
  EXPECT_EQ(position, 1);
  song.InsertTrackEntry(1, position, "p0");
  ASSERT_EQ(song.TrackEntries.size(), 4u);
  // The position counts within the channel: channel 0 has one entry, so position 1 of channel 1 is
  // index 2 of the shared list.
  EXPECT_EQ(song.TrackEntries[2].Pattern, "p0");
  EXPECT_EQ(song.TrackEntries[2].Channel, 1);
  song.DeleteTrackEntry(0, 0);
  EXPECT_EQ(song.FirstEntryOfChannel(0), -1);
  EXPECT_EQ(MusicSong::TrackPosition({}, 0, 0), -1);
}

// Of the four rows, 0 counts because it opens the pattern, 1 is a note and 3 is a silence; the
// empty row 2 does not count, which makes 3.
TEST(MusicSong, ExportedNotesCountEmptyFirstRows) {
  MusicSong song = MusicSong::Initial();
  const int p = song.AddPattern();
  for (int i = 0; i < 12; ++i) song.RemoveLastRow(p);
  song.SetRow(p, 1, 5, "Alap");
  song.SetRow(p, 3, kNoteSilence, "Alap");
  EXPECT_EQ(song.ExportedNoteCount(), 3);
  EXPECT_EQ(NoteName(0), "C-0");
  // Twelve notes to an octave, counted from 0: 33 = 2 * 12 + 9, the tenth note of octave 2.
  EXPECT_EQ(NoteName(33), "A-2");
  EXPECT_EQ(NoteName(71), "B-5");
}

// The sizes are 4 for the instrument count, 1 + 7 for the text, 4 for the pattern count and 4 for
// the track count. With no patterns there is no row count. The blank and tab after the colon are
// not saved; the reader puts them back.
TEST(SongFile, TheOpeningEditorSavesAs20Bytes) {
  Bytes expect;
  i32(expect, 1);
  text(expect, "Alap:15");
  i32(expect, 0);
  i32(expect, 0);
  EXPECT_EQ(WriteSong(MusicSong::Initial()), expect);
  const auto back = ReadSong(expect);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Instruments, std::vector<std::string>{"Alap: \t15"});
}

TEST(SongFile, AFileWrittenByHandFromTheLayoutLoads) {
  Bytes b;
  i32(b, 2);
  text(b, "Alap:15");
  text(b, "Lead:15,8,0");
  i32(b, 2);
  text(b, "intro");
  text(b, std::string(200, 'n'));  // longer than a signed length byte
  i32(b, 4);
  // A row takes five bytes: the note, then the pattern index, then the instrument index. This one
  // is note 24 in "intro", played with "Lead".
  b.push_back(24), u16(b, 0), u16(b, 1);
  b.push_back(128), u16(b, 0), u16(b, 0);
  b.push_back(72), u16(b, 1), u16(b, 0xFFFF);  // no such instrument: the first one
  b.push_back(128), u16(b, 1), u16(b, 7);      // an empty row's index is not looked at
  i32(b, 3);
  // A track entry takes three bytes: the channel, then the pattern index. Channel 0's entries come
  // first.
  b.push_back(0), u16(b, 1);
  b.push_back(1), u16(b, 0);
  b.push_back(1), u16(b, 1);
  std::string why;
  const auto song = ReadSong(b, &why);
  ASSERT_TRUE(song) << why;
  EXPECT_EQ(song->Instruments, (std::vector<std::string>{"Alap: \t15", "Lead: \t15,8,0"}));
  EXPECT_EQ(song->Patterns, (std::vector<std::string>{"intro", std::string(200, 'n')}));
  ASSERT_EQ(song->Rows.size(), 4u);
  EXPECT_EQ(song->Rows[0].Instrument, "Lead");
  EXPECT_EQ(song->Rows[1].Instrument, "");
  EXPECT_EQ(song->Rows[2].Instrument, "Alap");
  EXPECT_EQ(song->Rows[2].Pattern, std::string(200, 'n'));
  EXPECT_EQ(song->Rows[3].Instrument, "");
  ASSERT_EQ(song->TrackEntries.size(), 3u);
  EXPECT_EQ(song->TrackEntries[0].Pattern, std::string(200, 'n'));
  EXPECT_EQ(song->TrackEntries[1].Channel, 1);
}

// Removing all 16 rows leaves the pattern's name in the list. As soon as one pattern is listed the
// row count is written, even when it is 0.
TEST(SongFile, PatternsWithoutRowsAndSongsWithoutPatterns) {
  MusicSong song = MusicSong::Initial();
  const int p = song.AddPattern();
  for (int i = 0; i < 16; ++i) song.RemoveLastRow(p);
  Bytes expect;
  i32(expect, 1);
  text(expect, "Alap:15");
  i32(expect, 1);
  text(expect, "p0");
  i32(expect, 0);  // R
  i32(expect, 0);  // T
  EXPECT_EQ(WriteSong(song), expect);
  // Without patterns the next int32 is the track count, and a count the file
  // ends before reads as 0.
  Bytes none;
  i32(none, 1);
  text(none, "Alap:15");
  i32(none, 0);
  ASSERT_TRUE(ReadSong(none));
  EXPECT_TRUE(ReadSong(none)->TrackEntries.empty());
  // An empty file is no song: reading it as one would wipe the editor's.
  std::string why;
  EXPECT_FALSE(ReadSong({}, &why));
  EXPECT_EQ(why, "a file üres");
}

TEST(SongFile, AnInstrumentWithoutItsColonIsRefusedAsTheWriterCouldNotGiveItBack) {
  Bytes file;
  i32(file, 2);
  text(file, "Alap:15");
  text(file, "Bass 1");
  i32(file, 0);
  i32(file, 0);
  std::string why;
  EXPECT_FALSE(ReadSong(file, &why));
  // The number in the message counts from 0, so 1 means the second instrument.
  EXPECT_EQ(why, "a(z) 1. hangszer szövegében nincs \":\"");
}

TEST(SongFile, RoundTripIsByteIdentical) {
  MusicSong song = sampleSong();
  const int odd = song.AddPattern();
  // A pattern name may contain a colon, unlike an instrument name. This one is 194 bytes long, too
  // long for a length read as a signed byte.
  ASSERT_TRUE(song.RenamePattern(odd, "a:b " + std::string(190, 'z')));
  song.AddTrackEntry(0, song.Patterns[odd]);
  const auto first = WriteSong(song);
  ASSERT_TRUE(first);
  const auto back = ReadSong(*first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Patterns, song.Patterns);
  EXPECT_EQ(back->Rows.size(), song.Rows.size());
  for (size_t i = 0; i < song.Rows.size(); ++i) {
    EXPECT_EQ(back->Rows[i].Note, song.Rows[i].Note);
    EXPECT_EQ(back->Rows[i].Pattern, song.Rows[i].Pattern);
  }
  EXPECT_EQ(back->TrackGrid(), song.TrackGrid());
  // Comparing the bytes also covers the fields not compared one by one above, such as instrument
  // values.
  EXPECT_EQ(WriteSong(*back), first);
}

// Instrument names that differ only in blanks, and pattern names that differ
// only in letter case (as a file may hold them), stay apart through a save
// and a load, each with its own rows and track entries.
TEST(SongFile, NamesDifferingInBlanksOrCaseComeBackApart) {
  const struct {
    std::vector<const char*> instruments, patterns;  // UTF-8
  } cases[] = {
      {{"a b", "ab"}, {"p0"}},
      {{"Új hangszer", "Újhangszer", "Új  hangszer"}, {"dal"}},
      {{" lead", "lead", "lead "}, {"P1", "p1"}},
      {{"x\ty", "xy"}, {"Dal", "DAL", "dal"}},
      {{"Ének"}, {"Ének", "éNEK", "a b", "ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instruments[0]);
    MusicSong song = MusicSong::Initial();
    for (const char* name : c.instruments) {
      const int i = song.AddInstrument();
      ASSERT_TRUE(song.RenameInstrument(i, base::text::msg(name)));
      // The index goes into the values, so two instruments with similar names can still be told
      // apart. It starts at 1, as "Alap" is 0.
      ASSERT_TRUE(song.SetInstrumentValues(i, std::to_string(i) + ", 1"));
    }
    for (size_t p = 0; p < c.patterns.size(); ++p) {
      const std::string name = base::text::msg(c.patterns[p]);
      // Pushed straight into the list because RenamePattern refuses a name that differs from
      // another only in case.
      song.Patterns.push_back(name);
      // One row for each pair of pattern and instrument. The note p * 8 + i is unique while there
      // are at most 8 instruments, and it stays small: the largest here is 3 * 8 + 1 = 25.
      for (size_t i = 0; i < song.Instruments.size(); ++i)
        song.Rows.push_back(
            {name, static_cast<uint8_t>(p * 8 + i), InstrumentName(song.Instruments[i])});
      song.AddTrackEntry(static_cast<int>(p % 2), name);
    }
    const auto bytes = WriteSong(song);
    ASSERT_TRUE(bytes);
    const auto back = ReadSong(*bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Instruments.size(), song.Instruments.size());
    for (size_t i = 0; i < song.Instruments.size(); ++i)
      EXPECT_EQ(InstrumentName(back->Instruments[i]), InstrumentName(song.Instruments[i]));
    // Saving drops the blanks within the values, and loading adds one after the colon: "2, 1"
    // comes back as " 2,1".
    EXPECT_EQ(InstrumentValues(back->Instruments.back()),
              " " + std::to_string(song.Instruments.size() - 1) + ",1");
    EXPECT_EQ(back->Patterns, song.Patterns);
    ASSERT_EQ(back->Rows.size(), song.Rows.size());
    for (size_t r = 0; r < song.Rows.size(); ++r) {
      EXPECT_EQ(back->Rows[r].Pattern, song.Rows[r].Pattern) << r;
      EXPECT_EQ(back->Rows[r].Note, song.Rows[r].Note) << r;
      EXPECT_EQ(back->Rows[r].Instrument, song.Rows[r].Instrument) << r;
    }
    ASSERT_EQ(back->TrackEntries.size(), song.TrackEntries.size());
    for (size_t t = 0; t < song.TrackEntries.size(); ++t)
      EXPECT_EQ(back->TrackEntries[t].Pattern, song.TrackEntries[t].Pattern) << t;
    EXPECT_EQ(back->TrackGrid(), song.TrackGrid());
    EXPECT_EQ(WriteSong(*back), bytes);
  }
  // Names without blanks are written as before: only the values lose theirs.
  MusicSong plain = MusicSong::Initial();
  ASSERT_TRUE(plain.SetInstrumentValues(0, " 15, 8,  0"));
  Bytes expect;
  i32(expect, 1);
  text(expect, "Alap:15,8,0");
  i32(expect, 0);
  i32(expect, 0);
  EXPECT_EQ(WriteSong(plain), expect);
}

// The editor accepts this list of 1 + 130 * 2 = 261 characters, but the file's length byte ends at
// 255. The refusal therefore has to come when saving, with the limit named in the reason.
TEST(SongFile, TextsLongerThan255BytesAreRefusedNotCut) {
  MusicSong song = MusicSong::Initial();
  std::string values = "1";
  for (int i = 0; i < 130; ++i) values += ",1";
  ASSERT_TRUE(song.SetInstrumentValues(0, values));
  std::string why;
  EXPECT_FALSE(WriteSong(song, &why));
  EXPECT_NE(why.find("255"), std::string::npos);
  MusicSong named = MusicSong::Initial();
  // 256 is the first length that does not fit; cut to one byte it would read as 0.
  named.Patterns.push_back(std::string(256, 'x'));
  EXPECT_FALSE(WriteSong(named));
}

TEST(SongFile, DamagedFilesAreRefused) {
  const Bytes good = *WriteSong(sampleSong());
  // Offsets in the good file: the rows begin after the instruments and names.
  const size_t rows = 4 + 1 + 7 + 1 + 14 + 4 + 1 + 2 + 1 + 2 + 4;
  ASSERT_EQ(good[rows - 4], 20);  // R = 16 + 4
  const size_t tracks = rows + 20 * 5 + 4;
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"huge instrument count", 0, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"negative instrument count", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"pattern count past the end", 4 + 8 + 15, {0, 0, 1, 0}},
      {"row count past the end", rows - 4, {0xFF, 0xFF, 0, 0}},
      {"note 73", rows, {73}},
      {"note 127", rows, {127}},
      {"note 255", rows, {255}},
      {"row names pattern 2 of 2", rows + 1, {2, 0}},
      {"row names instrument 2 of 2", rows + 3, {2, 0}},
      {"track count past the end", tracks - 4, {100, 0, 0, 0}},
      {"channel 2", tracks, {2}},
      {"channel 0 after channel 1", tracks + 3 * 3, {0}},
      {"track names pattern 9", tracks + 1, {9, 0}},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    // Bytes are overwritten in place, so the file keeps its length and the changed field alone
    // causes the refusal.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
    std::string why;
    EXPECT_FALSE(ReadSong(bad, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Cut anywhere but right before a count (which then reads as 0), the file
  // is refused; so is a file cut to nothing.
  for (size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    // The three counts begin at bytes 27, 37 and 141. A cut inside a count, or inside a text, row
    // or track entry, is refused.
    const bool atCount = n == 4 + 8 + 15 || n == rows - 4 || n == tracks - 4;
    EXPECT_EQ(ReadSong(cut).has_value(), atCount) << "cut at " << n;
  }
}

// A damaged file is refused with a reason, or what was read saves, and the
// saved file reads back to the same bytes again.
TEST(SongFile, DamagedFilesAreRefusedWithAReasonOrReadBackAsSaved) {
  // The fixed seed and the standard's exact definition of mt19937 repeat the same damage on every
  // run, so a failing round number can be reproduced.
  std::mt19937 random(31);
  const Bytes good = *WriteSong(sampleSong());
  int refused = 0, taken = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) b[random() % b.size()] = static_cast<uint8_t>(random());
    // About a quarter of the rounds also shorten the file, possibly to nothing.
    if (random() % 4 == 0) b.resize(random() % b.size());
    std::string error;
    const auto song = ReadSong(b, &error);
    if (!song) {
      ASSERT_FALSE(error.empty()) << "round " << round;
      ++refused;
      continue;
    }
    ++taken;
    const auto saved = WriteSong(*song, &error);
    ASSERT_TRUE(saved) << "round " << round << ": " << error;
    const auto again = ReadSong(*saved, &error);
    ASSERT_TRUE(again) << "round " << round << ": " << error;
    // The saved file is compared with its own second save, not with the damaged input: saving may
    // normalise what the reader tolerated, such as an ignored instrument index on an empty row.
    ASSERT_EQ(WriteSong(*again), saved) << "round " << round;
  }
  // Both answers are met, many times each.
  EXPECT_GT(refused, 100);
  EXPECT_GT(taken, 100);
}

}  // namespace
}  // namespace sound
