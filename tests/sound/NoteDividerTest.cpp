// Note dividers against the golden values of the note table, for the three
// generator kinds, and the frequency table as data text.
#include <gtest/gtest.h>

#include <algorithm>

#include "sound/NoteDivider.h"

namespace sound {
namespace {

// The comparison is exact, so the table has to hold the float nearest to the frequency rounded to
// two decimals; an unrounded equal-tempered value would fail.
TEST(NoteFrequencyTable, TellingRowsToTheHundredth) {
  const struct {
    int note;
    float hz;
  } rows[] = {{0, 65.41f},   {5, 87.31f},    {12, 130.81f},  {24, 261.63f},  {33, 440.00f},
              {36, 523.25f}, {52, 1318.51f}, {60, 2093.00f}, {70, 3729.31f}, {71, 3951.07f}};
  for (const auto& r : rows) EXPECT_EQ(NoteFrequencyTable()[r.note], r.hz) << "note " << r.note;
}

// Kind 0 counts up to 4096, so its divider is 4096 - 195312.5 / hz: note 33 gives 4096 - 443.89 =
// 3652.1, stored as 3652. Kinds 1 and 2 store the period itself, which shrinks as the pitch rises.
TEST(NoteDivider, GoldenValuesOfTheThreeGenerators) {
  const struct {
    int note;
    uint16_t kind0, kind1, kind2;
  } rows[] = {{0, 1110, 1710, 1492}, {5, 1858, 1281, 1118}, {33, 3652, 254, 221},
              {52, 3947, 84, 74},    {70, 4043, 29, 26},    {71, 4046, 28, 24}};
  for (const auto& r : rows) {
    EXPECT_EQ(NoteDivider(r.note, 0), r.kind0) << "note " << r.note;
    EXPECT_EQ(NoteDivider(r.note, 1), r.kind1) << "note " << r.note;
    EXPECT_EQ(NoteDivider(r.note, 2), r.kind2) << "note " << r.note;
  }
}

// Rounding to nearest would turn the first two into 1859 and 30.
TEST(NoteDivider, TruncatesQuotientsJustBelowAndAboveAWholeNumber) {
  EXPECT_EQ(NoteDivider(5, 0), 1858);  // 1858.9996
  EXPECT_EQ(NoteDivider(70, 1), 29);   // 29.995
  EXPECT_EQ(NoteDivider(4, 2), 1185);  // 1185.005
  EXPECT_EQ(NoteDivider(8, 1), 1077);  // beyond the SN76489's ten bits, kept whole
  EXPECT_EQ(NoteDivider(6, 2), 1055);
}

TEST(NoteDivider, RangesRunMonotonicallyOverTheTable) {
  for (int kind = 0; kind < 3; ++kind)
    for (int note = 1; note < kNoteCount; ++note) {
      // Equality is allowed because truncation may give neighbouring notes the same divider.
      if (kind == 0)
        EXPECT_GE(NoteDivider(note, kind), NoteDivider(note - 1, kind));
      else
        EXPECT_LE(NoteDivider(note, kind), NoteDivider(note - 1, kind));
    }
}

// The table starts empty, so even an unknown kind must size it to 72.
TEST(NoteDivider, UnknownKindsGiveZeros) {
  for (int kind : {3, -1}) {
    std::vector<uint16_t> table;
    BuildFreqTable(kind, table);
    EXPECT_EQ(table, std::vector<uint16_t>(72, 0)) << "kind " << kind;
  }
}

TEST(BuildFreqTable, ReplacesWhatTheArrayHeld) {
  std::vector<uint16_t> table(100, 7);
  BuildFreqTable(1, table);
  ASSERT_EQ(table.size(), 72u);
  for (int i = 0; i < 72; ++i) EXPECT_EQ(table[i], NoteDivider(i, 1));
}

// The counter is passed by reference and advances by the bytes emitted: 72 words of 2 bytes take
// it from 10 to 154.
TEST(FreqTableText, ThreeLinesOf32And32And8Words) {
  int counter = 10;
  const std::string text = FreqTableText(0, counter);
  EXPECT_EQ(counter, 154);
  ASSERT_EQ(text.rfind("\tFreqTable:\r\n\t\t\t\tdw\t1110,1277,", 0), 0u);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  // Splits at CRLF; the last line has no line end, so the npos branch has to collect it before
  // leaving.
  for (size_t at = 0;;) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 4u);
  std::string expectLast = "\t\t\t\tdw\t";
  for (int i = 64; i < 72; ++i)
    expectLast += std::to_string(NoteDivider(i, 0)) + (i < 71 ? "," : "");
  EXPECT_EQ(lines[3], expectLast);
  for (int l = 1; l <= 2; ++l)
    EXPECT_EQ(std::count(lines[l].begin(), lines[l].end(), ','), 31) << lines[l];
}

}  // namespace
}  // namespace sound
