// The tracker converter's reading of a text export and its data image: a
// small export written here in the tracker's format gives known blocks and a
// known text that assembles to the described layout; damaged exports are
// refused with their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "asm/z80asm.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "sound/NoteDivider.h"
#include "sound/SvnTracker.h"
#include "tests/sound/LongSong.h"

namespace sound {
namespace {

using Lines = std::vector<std::string>;

// Two patterns of 8 rows; channels 0 and 1 play, 2 and 3 are empty.
// Instruments: Lead (macro 0, loop at 2), NoVol (no volume macro: skipped),
// Bass (macro 1); MACRO 1 0 has the index of Lead's macro but a later line.
// The rows name Bass by its number 02 and the skipped NoVol by 01.
Lines exportText() {
  return {
      "# SnevenTracker text export 0.2.1",                                    // 1
      "# Module version 0440",                                                // 2
      "",                                                                     // 3
      "# Song information",                                                   // 4
      "TITLE           \"Proba dal\"",                                        // 5
      "",                                                                     // 6
      "# Macros",                                                             // 7
      "MACRO       0   0   2  -1   0 : 15 14 12 8 4",                         // 8
      "MACRO       0   1  -1  -1   0 : 10 5",                                 // 9
      "MACRO       1   0  -1  -1   0 : 0 12",                                 // 10
      "",                                                                     // 11
      "# Instruments",                                                        // 12
      "INST2A03   0     0  -1  -1  -1  -1 \"Lead 1\"",                        // 13
      "INST2A03   1    -1  -1  -1  -1  -1 \"NoVol\"",                         // 14
      "INST2A03   2     1  -1  -1  -1  -1 \"Bass\"",                          // 15
      "",                                                                     // 16
      "# Tracks",                                                             // 17
      "",                                                                     // 18
      "TRACK   8   6 150 \"Song\"",                                           // 19
      "COLUMNS : 1 1 1 1",                                                    // 20
      "",                                                                     // 21
      "ORDER 00 : 00 00 00 00",                                               // 22
      "ORDER 01 : 01 00 01 00",                                               // 23
      "",                                                                     // 24
      "PATTERN 00",                                                           // 25
      "ROW 00 : C-4 00 F A01 : ... .. . ... : ... .. . ... : ... .. . ...",   // 26
      "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 27
      "ROW 02 : ... .. . ... : A-2 02 . ... : ... .. . ... : ... .. . ...",   // 28
      "ROW 03 : --- .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 29
      "ROW 04 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 30
      "ROW 05 : D#3 .. . 4 00 : ... .. . ... : ... .. . ... : ... .. . ...",  // 31
      "ROW 06 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 32
      "ROW 07 : ... .. . ... : ... .. . ... : C-3 01 . ... : ... .. . ...",   // 33
      "",                                                                     // 34
      "PATTERN 01",                                                           // 35
      "ROW 00 : L-# 02 . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 36
      "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 37
      "ROW 02 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 38
      "ROW 03 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 39
      "ROW 04 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 40
      "ROW 05 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 41
      "ROW 06 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 42
      "ROW 07 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",   // 43
      "",                                                                     // 44
      "# End of export",                                                      // 45
  };
}

// " 1 1 ... 1": a macro's values, count of them.
std::string repeatedVolume(int count) {
  // Each value brings its own leading blank, so the result can follow the colon of a MACRO line
  // directly. Count 0 gives an empty string.
  std::string values;
  for (int i = 0; i < count; ++i) values += " 1";
  return values;
}

// With the default of two channels the third channel's C-3 in row 07 plays no part; only a test
// asking for four channels sees it.
std::optional<TrackerSong> read(const Lines& lines, int channels = 2,
                                std::string* error = nullptr) {
  return ParseTrackerText(base::StringList(lines), channels, error);
}

TEST(TrackerReader, NormalisesBlanksOutsideQuotesAndAfterTheFirstParenthesis) {
  // Runs of blanks shrink to one and the ends are trimmed, but text in either kind of quotes keeps
  // its spacing. After the first parenthesis blanks outside quotes vanish altogether, and a
  // parenthesis inside quotes counts too: in the fourth case the quoted part stays whole while "s
  // t" closes up to "st".
  const std::pair<const char*, const char*> cases[] = {
      {"  \tMACRO   0 \t 1   : 15  14 ", "MACRO 0 1 : 15 14"},
      {"TITLE  \"A  b\"  'c  d'", "TITLE \"A  b\" 'c  d'"},
      {"X a (b  c) d", "X a (bc)d"},
      {"X \"(q  r\" s  t", "X \"(q  r\"st"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeLine(in), out) << in;
  // An empty text has no items, and an empty place between two commas counts as one, but a comma
  // at the end opens no further item.
  EXPECT_EQ(CountItems(""), 0);
  EXPECT_EQ(CountItems("1,,2"), 3);
  EXPECT_EQ(CountItems("1,2,"), 2);
}

TEST(TrackerReader, NoteCodesCoverNotesNoiseAndTheRest) {
  // A note's code is 12 * (octave - 1) + semitone: C#4 is 12 * 3 + 1 = 37 and B-6 is 12 * 5 + 11 =
  // 71. The two codes after that are the empty cell and the note off. The noise names reuse codes
  // 0 to 3, so C-# is 3 while C-1 is 0. A row prefix up to the colon is ignored.
  const std::pair<const char*, int> cases[] = {
      {"---", 73}, {"...", 72}, {"L-#", 0},  {"M-#", 1},  {"H-#", 2},  {"C-#", 3},
      {"C-1", 0},  {"B-6", 71}, {"C#4", 37}, {"c#4", 37}, {"===", -1}, {"00:C-4", 36},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(NoteCode(text), code) << text;
  // A bad or missing octave tests as false, whereas the unknown name === above still yields the
  // value -1.
  EXPECT_FALSE(NoteCode("C-X"));
  EXPECT_FALSE(NoteCode("D-"));
}

TEST(TrackerReader, AnExportGivesItsInstrumentsOrderListsAndBlocks) {
  std::string why;
  const auto song = read(exportText(), 2, &why);
  ASSERT_TRUE(song) << why;
  // NoVol is dropped and Dummy is appended last, so Bass, number 02 in the rows, sits at index 1
  // and Dummy at index 2. The block bytes below use these new indices.
  ASSERT_EQ(song->Instruments.size(), 3u);
  EXPECT_EQ(song->Instruments[0].Name, "Lead");
  // The last number is the way back from the end of the values to the loop point: loop 2 of 5
  // values gives 2 - 5 = -3. A macro without a loop ends in 128 instead, as Bass does.
  EXPECT_EQ(song->Instruments[0].Values, "15,14,12,8,4,-3");
  EXPECT_EQ(song->Instruments[1].Name, "Bass");
  EXPECT_EQ(song->Instruments[1].Values, "10,5,128");
  EXPECT_EQ(song->Instruments[2].Name, "Dummy");
  EXPECT_EQ(song->RowsPerPattern, 8);
  // 2 patterns * 2 channels * 8 rows. Channels beyond the requested two are not stored.
  EXPECT_EQ(song->PatternRows.size(), 32u);
  // Three digits for pattern and channel, two for the row, a colon, then only the note and the
  // instrument: the volume F and the effect A01 of the source cell are gone.
  EXPECT_EQ(song->PatternRows[0], "00000:C-4 00");
  // One block per pattern and channel, numbered pattern * channels + channel. Order 00, 01 on
  // channel 0 therefore reads 0,2, and channel 1, which plays pattern 00 twice, reads 1,1.
  EXPECT_EQ(song->BlockCount(), 4);
  // Instruments, four track lines (a lone blank for an unused channel) and then the blocks. In the
  // first block C-4 is 36 and lasts 3 rows with instrument 0: 16 * 3 + 0 = 48. The note off is
  // 255, the empty row after it 128 + 1 = 129, and D#3 is 27 with 16 * 3 + 2 = 50 for 3 rows of
  // Dummy.
  const Lines readOut = {
      "Lead            15,14,12,8,4,-3",
      "Bass            10,5,128",
      "Dummy           128",
      "  --------------  ",
      " 0,2",
      " 1,1",
      " ",
      " ",
      "  --------------  ",
      // C-4 and two empty rows; note off, instrument Dummy, and one empty row;
      // D#3 keeps Dummy as the last instrument.
      "36,48,255,129,27,50",
      "130,21,97",
      "0,129",
      "136",
  };
  EXPECT_EQ(song->ReadOut, readOut);

  // All four channels: the third plays C-3 at its last row, with the skipped
  // instrument 01, which plays as Dummy (index 2).
  const auto four = read(exportText(), 4, &why);
  // Stops the test here with the reader's message, since the lines below dereference the optional.
  ASSERT_TRUE(four) << why;
  EXPECT_EQ(four->BlockCount(), 8);
  // Seven empty rows give 128 + 7 = 135, C-3 is 24, and one row of Dummy is 16 * 1 + 2 = 18.
  EXPECT_EQ(four->EncodeBlock(2), "135,24,18");
  // With four channels pattern 01 starts at block 4, so channel 2 plays blocks 0 * 4 + 2 and 1 * 4
  // + 2.
  EXPECT_EQ(four->TrackLines[2], " 2,6");
  EXPECT_EQ(four->TrackLines[3], " 3,3");
}

// Feeds EncodeBlock a hand-built song, so that rows the text reader would refuse, such as an
// unknown note or an instrument past the list, can be encoded too.
TEST(TrackerReader, BlocksEncodeRunsNoteOffsAndInstruments) {
  struct Case {
    const char* what;
    int rows;
    std::vector<std::pair<int, std::string>> cells;  // row, "C-4 01"
    std::string expected;
  };
  // A note takes two bytes: its code, then 16 * rows + instrument, where rows counts the note's
  // own row and the empty ones after it. Four bits hold at most 15 rows: 15 rows of instrument 1
  // give 16 * 15 + 1 = 241. At 16 rows the note is written as one row, 17, and the 15 empty rows
  // follow as 128 + 15 = 143. Empty rows at the start or after a note off use that same 128 +
  // count form.
  const Case cases[] = {
      {"empty start, then a long run", 64, {{2, "C-4 01"}}, "130,36,17,189"},
      {"empty throughout", 64, {}, "192"},
      {"note off on the last row", 4, {{0, "C-2 00"}, {3, "--- .."}}, "12,48,255"},
      {"note off and three empty rows", 4, {{0, "--- .."}}, "255,131"},
      {"run of 16 takes the long form", 16, {{0, "C-2 01"}}, "12,17,143"},
      {"run of 15 the short form", 16, {{0, "C-2 01"}, {15, "D-2 .."}}, "12,241,14,17"},
      {"no instrument after a note off is Dummy", 4, {{0, "--- .."}, {1, "E-1 .."}}, "255,4,50"},
      {"no instrument at the start is 0", 2, {{0, "E-1 .."}}, "4,32"},
      {"an unknown note is -1", 2, {{0, "=== 01"}}, "-1,33"},
      {"instrument 17 leaves the second byte as it is", 1, {{0, "C-1 17"}}, "0,33"},
  };
  for (const Case& c : cases) {
    TrackerSong song;
    song.RowsPerPattern = c.rows;
    // Dummy has to be the last entry: a note without an instrument after a note off is expected to
    // take index 2, which is where the 2 in 16 * 3 + 2 = 50 comes from.
    song.Instruments = {{"A", "1,128"}, {"B", "1,128"}, {"Dummy", "128"}};
    // Every row of the block gets an entry, empty unless the case names it, because the run
    // lengths are counted from the empty rows.
    for (int r = 0; r < c.rows; ++r) {
      std::string cell = "... ..";
      for (const auto& [row, text] : c.cells)
        if (row == r) cell = text;
      // Room for eight hexadecimal digits and the terminator, more than the two digits these row
      // numbers need.
      char row[9];
      std::snprintf(row, sizeof row, "%02X", r);
      // The key is the one the reader builds: zeros for pattern and channel, the row in
      // hexadecimal, then the cell. All rows belong to block 0.
      song.PatternRows.push_back(std::string("000") + row + ":" + cell);
    }
    EXPECT_EQ(song.EncodeBlock(0), c.expected) << c.what;
  }
}

TEST(TrackerReader, PatternNumbersSortAsHexadecimal) {
  Lines lines = exportText();
  // These two replacements come before the insertion below, which moves every later line down by
  // nine.
  lines[34] = "PATTERN 0A";
  lines[22] = "ORDER 01 : 0A 00 0A 00";
  // PATTERN 10 goes in ahead of PATTERN 00, so blocks numbered in file order would fail the checks
  // below. As hexadecimal numbers the order is 00, 0A (10), 10 (16).
  lines.insert(lines.begin() + 24,
               {"PATTERN 10", "ROW 00 : C-1 00 . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 02 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 03 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 04 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 05 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 06 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
                "ROW 07 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ..."});
  std::string why;
  const auto song = read(lines, 1, &why);
  ASSERT_TRUE(song) << why;
  // Blocks: pattern 00, 0A, 10.
  EXPECT_EQ(song->EncodeBlock(1), "0,129");
  // C-1 is code 0 and lasts all 8 rows with instrument 0: 16 * 8 + 0 = 128.
  EXPECT_EQ(song->EncodeBlock(2), "0,128");
  // The order names patterns 00 and 0A, which with one channel are blocks 0 and 1. Pattern 10 is
  // never played but still has its block.
  EXPECT_EQ(song->TrackLines[0], " 0,1");
}

TEST(TrackerReader, DamagedExportsAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    // Changes a fresh copy of the good export in place, so each case carries its own damage only.
    std::function<void(Lines&)> damage;
    std::string message;  // what the error begins with or holds
    int channels = 2;
  };
  // The text of the pattern's first row. Put at index 27 it repeats row 00; the surplus case keeps
  // everything from the sixth character on and replaces the number with 08, one past the last row
  // of 8.
  const std::string row0 = "ROW 00 : C-4 00 F A01 : ... .. . ... : ... .. . ... : ... .. . ...";
  // The line expected is the index touched plus one, except where something is absent: a missing
  // row is reported at its PATTERN line, a missing pattern at the TRACK line. A file lacking its
  // header, TRACK or "# Tracks" line has no line to name. In the loop cases, 129 values looping to
  // 0 need a step of 0 - 129 = -129, below what a signed byte holds.
  const Case cases[] = {
      {"foreign file", [](Lines& l) { l[0] = "# FamiTracker text export"; },
       "Nem SnevenTracker file!"},
      {"empty file", [](Lines& l) { l.clear(); }, "Nem SnevenTracker file!"},
      {"pattern length 0", [](Lines& l) { l[18] = "TRACK 0 6 150 \"Song\""; }, "19. sor"},
      {"pattern length too long for the player", [](Lines& l) { l[18] = "TRACK 128 6 150 \"S\""; },
       "19. sor"},
      {"pattern length no number", [](Lines& l) { l[18] = "TRACK x6 6"; }, "19. sor"},
      {"no TRACK line", [](Lines& l) { l[18] = "TRAK 8"; }, "Nincs TRACK sor"},
      {"no # Tracks line", [](Lines& l) { l[16] = "# Trax"; }, "Nincs \"# Tracks\" sor"},
      {"no PATTERN line", [](Lines& l) { l.resize(24); }, "19. sor"},
      {"duplicate row", [&](Lines& l) { l[27] = row0; }, "28. sor"},
      {"missing row", [](Lines& l) { l.erase(l.begin() + 29); }, "25. sor"},
      {"surplus row", [&](Lines& l) { l.insert(l.begin() + 33, "ROW 08" + row0.substr(6)); },
       "34. sor"},
      {"repeated pattern", [](Lines& l) { l[34] = "PATTERN 00"; }, "35. sor"},
      {"pattern number of three characters", [](Lines& l) { l[34] = "PATTERN 001"; }, "35. sor"},
      {"row number of three characters", [](Lines& l) { l[27] = "ROW 001 : ... .. . ..."; },
       "28. sor"},
      {"missing channel cell", [](Lines& l) { l[30] = "ROW 04 : ... .. . ..."; }, "31. sor"},
      {"truncated cell", [](Lines& l) { l[30] = "ROW 04 : ... .. . ... : C-"; }, "31. sor"},
      {"truncated file",
       [](Lines& l) {
         // Keeps 30 lines and cuts the last, ROW 04, to "ROW 04 : ...", so the file breaks off
         // inside the first channel's cell.
         l.resize(30);
         l.back().resize(12);
       },
       "30. sor"},
      {"instrument past the list", [](Lines& l) { l[35] = "ROW 00 : L-# 03 . ... : ... .. . ..."; },
       "36. sor"},
      {"instrument no decimal", [](Lines& l) { l[35] = "ROW 00 : L-# 0A . ... : ... .. . ..."; },
       "36. sor"},
      {"octave no digit", [](Lines& l) { l[35] = "ROW 00 : C-X 01 . ... : ... .. . ..."; },
       "36. sor"},
      {"note release", [](Lines& l) { l[35] = "ROW 00 : === 01 . ... : ... .. . ..."; }, "36. sor"},
      {"note below C-1", [](Lines& l) { l[35] = "ROW 00 : B-0 01 . ... : ... .. . ..."; },
       "36. sor"},
      {"note above B-6", [](Lines& l) { l[35] = "ROW 00 : C-7 01 . ... : ... .. . ..."; },
       "36. sor"},
      {"order names a pattern without rows", [](Lines& l) { l[22] = "ORDER 01 : 01 07 01 00"; },
       "23. sor"},
      {"order with three numbers", [](Lines& l) { l[22] = "ORDER 01 : 01 00 01"; }, "23. sor"},
      {"instrument line of seven fields", [](Lines& l) { l[14] = "INST2A03 2 1 -1 -1 -1 -1"; },
       "15. sor"},
      {"macro loop no number", [](Lines& l) { l[7] = "MACRO 0 0 x -1 0 : 15"; }, "8. sor"},
      {"macro loop past its values", [](Lines& l) { l[7] = "MACRO 0 0 5 -1 0 : 15 14 12 8 4"; },
       "8. sor"},
      {"macro loop below -1", [](Lines& l) { l[7] = "MACRO 0 0 -3 -1 0 : 15 14 12 8 4"; },
       "8. sor"},
      {"macro loop of a huge number",
       [](Lines& l) { l[7] = "MACRO 0 0 -2147483648 -3 0 : 15 12 8 4"; }, "8. sor"},
      {"macro loop too far back for a byte",
       [](Lines& l) { l[7] = "MACRO 0 0 0 -1 0 :" + repeatedVolume(129); }, "8. sor"},
      {"macro value no volume", [](Lines& l) { l[8] = "MACRO 0 1 -1 -1 0 : 10 ; ld"; }, "9. sor"},
      {"more instruments than the player",
       [](Lines& l) {
         for (int i = 0; i < 14; ++i) l.insert(l.begin() + 15, "INST2A03 9 1 -1 -1 -1 -1 \"More\"");
       },
       "29. sor"},
      {"five channels", [](Lines&) {}, "1 és 4 között", 5},
      {"no channels", [](Lines&) {}, "1 és 4 között", 0},
  };
  for (const Case& c : cases) {
    Lines lines = exportText();
    c.damage(lines);
    std::string why;
    EXPECT_FALSE(read(lines, c.channels, &why)) << c.what;
    // A search rather than an equality, since the expected text is often just the line number. On
    // failure both the case and the actual message are printed.
    EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
  }
  // A loop at the last value, and one 128 values back from the end.
  for (const std::string& macro : {std::string("MACRO 0 0 4 -1 0 : 15 14 12 8 4"),
                                   "MACRO 0 0 0 -1 0 :" + repeatedVolume(128)}) {
    Lines lines = exportText();
    // Replaces Lead's macro, which the first instrument line refers to by index 0.
    lines[7] = macro;
    std::string why;
    EXPECT_TRUE(read(lines, 4, &why)) << macro.substr(0, 40) << ": " << why;
  }
  // Sixteen instruments with Dummy are what the player holds.
  Lines lines = exportText();
  // One fewer than in the refused case above: Lead, Bass, these 13 and Dummy.
  for (int i = 0; i < 13; ++i)
    lines.insert(lines.begin() + 15, "INST2A03 9 1 -1 -1 -1 -1 \"More\"");
  EXPECT_TRUE(read(lines));
}

// The offsets count from the start of the data. 9 header bytes and 2 tracks of 2 entries put the
// block offsets at 13; 4 words later come the instrument offsets at 21, and 3 words later the
// first block at 27. Blocks of 6, 3, 2 and 1 bytes lead to 39, where the instruments of 6, 3 and 1
// bytes start, for 49 in all. A change to the sample export has to be carried through this chain
// by hand.
std::string goldenText() {
  return "\t\t;{\tTitleMusic\r\n"
         "\tTitleMusic:\r\n\r\n"
         "\t;ChannelNr\r\n\t\t\t\tdb\t2\r\n"
         "\t;InsturmentNr\r\n\t\t\t\tdb\t3\r\n"
         "\t;TrackSize\r\n\t\t\t\tdb\t2\r\n"
         "\t;PatternSize\r\n\t\t\t\tdb\t8\r\n"
         "\t;CardFlag\r\n\t\t\t\tdb\t0\r\n"
         "\t;PatternOffs\r\n\t\t\t\tdw\t13\r\n"
         "\t;InstrumentOffs\r\n\t\t\t\tdw\t21\r\n"
         "\t;Track0\r\n\t\t\t\tdb\t0,2\r\n"
         "\t;Track1\r\n\t\t\t\tdb\t1,1\r\n"
         "\t;PatternOffset\r\n\t\t\t\tdw\t27,33,36,38\r\n"
         "\t;InstrumentOffset\r\n\t\t\t\tdw\t39,45,48\r\n"
         "\r\n"
         "\t;Patterns\r\n"
         "\t\t\t\tdb\t36,48,255,129,27,50\r\n\r\n"
         "\t\t\t\tdb\t130,21,97\r\n\r\n"
         "\t\t\t\tdb\t0,129\r\n\r\n"
         "\t\t\t\tdb\t136\r\n\r\n"
         "\r\n"
         "\t;Instruments\r\n"
         "\t\t\t\tdb\t15,14,12,8,4,-3\r\n\r\n"
         "\t\t\t\tdb\t10,5,128\r\n\r\n"
         "\t\t\t\tdb\t128\r\n\r\n"
         "\r\n"
         "\r\n\t\t\t; " +
         base::text::msg("Exportálva") +
         " 49 byte\r\n\r\n"
         "\t\t;}";
}

// Assembles an exported text and returns its bytes. The offsets in the text are plain numbers
// counted from the start of the data, so the origin chosen here does not show in the result.
std::vector<uint8_t> assemble(const std::string& text) {
  base::StringList lines;
  lines.add("\torg 4000h");
  base::StringList body;
  body.setText(text);
  for (const std::string& l : body) lines.add(l);
  auto a = std::make_unique<z80asm>();
  base::RecordingOutputLog log;
  // Has to be attached before Assemble, or the warnings checked for below would not be recorded.
  a->OutputLog = &log;
  a->Assemble(lines, "/tmp/tracker.zq80asm");
  EXPECT_EQ(a->ErrorCount, 0);
  // A warning ("Figyelem") fails the test as an error does: the exported text has to assemble
  // without either.
  EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
  return a->ProgramBytes();
}

TEST(TrackerExport, TheExportGivesTheKnownTextWhichAssemblesToTheLayout) {
  const auto song = read(exportText());
  ASSERT_TRUE(song);
  const std::string text = ExportConvertedMusic(*song, {});
  EXPECT_EQ(text, goldenText());
  // Words are stored low byte first, so offset 13 appears as 13, 0. The loop step -3 becomes 253.
  // Of the two final 128s the first ends Bass and the second is the whole of Dummy.
  const std::vector<uint8_t> image = {2,  3,  2,  8,   0,   13,  0,  21,  0,   0,  2,  1,   1,
                                      27, 0,  33, 0,   36,  0,   38, 0,   39,  0,  45, 0,   48,
                                      0,  36, 48, 255, 129, 27,  50, 130, 21,  97, 0,  129, 136,
                                      15, 14, 12, 8,   4,   253, 10, 5,   128, 128};
  EXPECT_EQ(assemble(text), image);

  // C form: "q" label inside #asm, framed by //{ and //}.
  TrackerExportOptions c;
  c.CSource = true;
  c.MusicName = "Dal";
  const std::string ctext = ExportConvertedMusic(*song, c);
  EXPECT_TRUE(ctext.starts_with("//{\tDal\r\n#asm\r\n\tqDal:\r\n\r\n\t;ChannelNr")) << ctext;
  // The size stays 49, since the C frame and the directives add no bytes to the data.
  EXPECT_TRUE(ctext.ends_with(" 49 byte\r\n\r\n#endasm\r\n//}"));
}

TEST(TrackerExport, TheTitleBecomesALabelThatNamesTheData) {
  const auto song = read(exportText());
  ASSERT_TRUE(song);
  // Characters a label cannot hold become an underscore. A title gets one in front if it starts
  // with a digit or would read as something else: hl as a register, nop as an instruction, each as
  // a hexadecimal number, e, a, c being digits and h the suffix. An empty title falls back to
  // TitleMusic.
  const struct {
    const char* title;  // UTF-8
    const char* label;
  } cases[] = {
      {"TitleMusic", "TitleMusic"},
      {"Dal", "Dal"},
      {"1st song", "_1st_song"},
      {"each", "_each"},
      {"hl", "_hl"},
      {"my tune", "my_tune"},
      {"Szép dal", "Szép_dal"},
      {"", "TitleMusic"},
      {"a;b", "a_b"},
      {"x:y", "x_y"},
      {"nop", "_nop"},
      {"0ffh", "_0ffh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TrackerExportOptions options;
    // The table is UTF-8 but the exporter works on single-byte CP1250 text, so the title and the
    // expected label are both converted before comparing.
    options.MusicName = base::text::utf8ToCp1250(c.title);
    const std::string label = base::text::utf8ToCp1250(c.label);
    EXPECT_EQ(MusicLabel(options.MusicName), label);
    for (const bool cSource : {false, true}) {
      options.CSource = cSource;
      const std::string text = ExportConvertedMusic(*song, options);
      // The C form puts q before the label, so that is the name the loading instruction below has
      // to use.
      const std::string dataLabel = cSource ? "q" + label : label;
      EXPECT_NE(text.find("\t" + dataLabel + ":\r\n"), std::string::npos) << text;
      // A program that loads the label's address and holds the data after it.
      std::string body = text;
      // The assembler takes only what lies between the C directives. The 6 is the length of "#asm"
      // with its line break, skipped at the start and so also taken off the length.
      if (cSource)
        body = body.substr(body.find("#asm\r\n") + 6,
                           body.find("#endasm") - body.find("#asm\r\n") - 6);
      auto a = std::make_unique<z80asm>();
      base::RecordingOutputLog log;
      a->OutputLog = &log;
      // The load instruction takes three bytes, so with the origin at 8000h the data and its label
      // start at 8003h.
      a->AssembleText("\torg 8000h\r\n\tld hl," + dataLabel + "\r\n" + body, "title.zq80asm");
      ASSERT_EQ(a->ErrorCount, 0) << log.text();
      EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
      const std::vector<uint8_t> code = a->ProgramBytes();
      // Guards the indexing below, and asks for at least one byte of data behind the instruction.
      ASSERT_GT(code.size(), 3u);
      // The opcode of loading hl with a constant. A label taken for a register would give other
      // code, and one taken for a number would hardly give the address checked next.
      EXPECT_EQ(code[0], 0x21);
      EXPECT_EQ(code[1] | code[2] << 8, 0x8003);  // the label, no number or register
    }
  }
}

// A track is bytes and its length one byte. Block numbers above 255 (from
// pattern 40 on four channels, 56 on three, 80 on two; blocks are numbered
// pattern by pattern, channel by channel) and more than 255 ORDER lines are
// refused at their line, naming the pattern and channel or the limit; 255 of
// either still exports, and the image holds every block number as it is.
TEST(TrackerExport, TracksHoldBlockNumbersAndLengthsUpTo255) {
  // A block number is pattern * channels + channel. On three channels pattern 85 gives 255 for
  // channel 0, which fits, and 256 for channel 1, so the message names channel 1. On four channels
  // pattern 63 ends at 63 * 4 + 3 = 255 and passes, while pattern 64 starts at 256.
  const struct Case {
    int channels, patterns;
    std::vector<int> order;
    // Counted from 0, so 255 in the cases with too many order lines is the 256th line, the first
    // one over the limit. Unused where the song is exported.
    size_t refusedEntry;  // the order entry refused
    const char* message;  // nullptr: exported
  } cases[] = {
      {4,
       65,
       {0, 64},
       1,
       "a(z) 40 pattern 0. csatornájának blokkszáma 256, de a lejátszó sávja egy byte-on "
       "tárolja a blokkszámot: legfeljebb 255 lehet."},
      {4, 64, {0, 63}, 0, nullptr},
      {3,
       87,
       {86},
       0,
       "a(z) 56 pattern 0. csatornájának blokkszáma 258, de a lejátszó sávja egy byte-on "
       "tárolja a blokkszámot: legfeljebb 255 lehet."},
      {3,
       86,
       {1, 85},
       1,
       "a(z) 55 pattern 1. csatornájának blokkszáma 256, de a lejátszó sávja egy byte-on "
       "tárolja a blokkszámot: legfeljebb 255 lehet."},
      {3, 85, {84, 0}, 0, nullptr},
      {2,
       129,
       {128},
       0,
       "a(z) 80 pattern 0. csatornájának blokkszáma 256, de a lejátszó sávja egy byte-on "
       "tárolja a blokkszámot: legfeljebb 255 lehet."},
      {2, 128, {127}, 0, nullptr},
      {4, 2, std::vector<int>(300, 1), 255,
       "több ORDER sor, mint amennyit a lejátszó kezel (255): a sáv hossza egy byte."},
      {4, 2, std::vector<int>(256, 0), 255,
       "több ORDER sor, mint amennyit a lejátszó kezel (255): a sáv hossza egy byte."},
      {4, 2, std::vector<int>(255, 1), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.patterns) +
                 " patterns, " + std::to_string(c.order.size()) + " order lines");
    std::string why;
    const auto song = read(soundtest::LongSongLines(c.patterns, c.order), c.channels, &why);
    if (c.message) {
      EXPECT_FALSE(song);
      // Compares the whole message, with the line number worked out from the refused entry, so the
      // error must point at that ORDER line and not just at some line.
      EXPECT_EQ(why, std::to_string(soundtest::OrderLine(c.refusedEntry)) + ". sor: " + c.message);
      continue;
    }
    ASSERT_TRUE(song) << why;
    const std::vector<uint8_t> image = assemble(ExportConvertedMusic(*song, {}));
    ASSERT_GT(image.size(), 9u);
    EXPECT_EQ(image[0], c.channels);
    EXPECT_EQ(image[2], c.order.size()) << "TrackSize";
    // Without a frequency table the tracks follow the 9 header bytes directly, one after another,
    // each as long as the order list.
    const size_t tracks = 9, length = c.order.size();
    ASSERT_GE(image.size(), tracks + c.channels * length);
    // Header bytes 5 and 6, low byte first: where the list of block offsets starts.
    const int patternOffs = image[5] | image[6] << 8;
    for (int ch = 0; ch < c.channels; ++ch)
      for (size_t i = 0; i < length; ++i) {
        // Computed from the order list independently of the exporter, up to 255, for instance 127
        // * 2 + 1 on two channels.
        const int block = c.order[i] * c.channels + ch;
        ASSERT_EQ(image[tracks + size_t(ch) * length + i], block) << "channel " << ch << " " << i;
        // Its offset names the block's bytes: one row, empty.
        const size_t at = image[size_t(patternOffs + 2 * block)] |
                          image[size_t(patternOffs + 2 * block + 1)] << 8;
        // An offset past the end has to stop the test before it is used as an index.
        ASSERT_LT(at, image.size());
        // The single empty row of such a block is written as 128 + 1.
        EXPECT_EQ(image[at], 1 + 128);
      }
  }
}

TEST(TrackerExport, AFrequencyTableMovesTheOffsetsAndIsCounted) {
  const auto song = read(exportText(), 4);
  ASSERT_TRUE(song);
  for (int table : {1, 2}) {
    // 0 would mean no table, so only the two real choices run here.
    TrackerExportOptions o;
    o.FreqTable = table;
    const std::string text = ExportConvertedMusic(*song, o);
    // 4 channels of 2 entries after 9 + 144 bytes.
    EXPECT_NE(text.find("\t;PatternOffs\r\n\t\t\t\tdw\t161\r\n"), std::string::npos);
    std::vector<uint16_t> dividers;
    // The export option counts tables from 1 because 0 stands for none, while BuildFreqTable
    // counts from 0.
    BuildFreqTable(table - 1, dividers);
    const std::vector<uint8_t> image = assemble(text);
    ASSERT_GE(image.size(), 9u + 144u);
    // The table has 72 words, one for each note code from C-1 to B-6, and lies right behind the 9
    // header bytes: note n is at 9 + 2 * n, low byte first.
    for (int n = 0; n < 72; ++n)
      EXPECT_EQ(image[9 + 2 * n] | image[10 + 2 * n] << 8, dividers[static_cast<size_t>(n)]);
    const auto at = text.find("; " + base::text::msg("Exportálva") + " ");
    // 13 skips "; " (2), the word at one byte per letter (10) and the blank (1). The number parsed
    // there stops at " byte" and has to match the size really assembled, table included.
    EXPECT_EQ(std::stoul(text.substr(at + 13)), image.size());
    // Every block offset points at its block's bytes.
    const int blocks = song->BlockCount();
    const int patternOffs = image[5] | image[6] << 8;
    for (int b = 0; b < blocks; ++b) {
      const size_t at = image[static_cast<size_t>(patternOffs + 2 * b)] |
                        image[static_cast<size_t>(patternOffs + 2 * b + 1)] << 8;
      // The block is encoded again here and its text turned into bytes, which gives both the
      // expected content and the length to compare at the offset.
      const std::vector<uint8_t> bytes = ParseByteList(song->EncodeBlock(b));
      // Checked first so that the range built below stays inside the image.
      ASSERT_LE(at + bytes.size(), image.size());
      EXPECT_EQ(std::vector<uint8_t>(image.begin() + static_cast<long>(at),
                                     image.begin() + static_cast<long>(at + bytes.size())),
                bytes)
          << "block " << b;
    }
  }
  // Blanks are ignored, sums are worked out, and a value outside a byte keeps its low 8 bits: -1
  // becomes 255 and 300 becomes 300 - 256 = 44.
  EXPECT_EQ(ParseByteList(" 1, 2 + 3,-1,300"), (std::vector<uint8_t>{1, 5, 255, 44}));
}

}  // namespace
}  // namespace sound
