// The "db" / "dw" data-line formatters.
#include <gtest/gtest.h>

#include "asm/DataLines.h"

namespace {

TEST(DataLines, LinesHoldLastIndexPlusOneValuesAndOnlyFullLinesEnd) {
  int count = 10;
  EXPECT_EQ(asmtext::FormatDbLines({1, 2, 3}, count, 1), "\t\t\t\tdb\t1,2\r\n\t\t\t\tdb\t3");
  EXPECT_EQ(count, 13);

  std::vector<uint8_t> bytes(65, 255);
  count = 0;
  const std::string text = asmtext::FormatDbLines(bytes, count, 31);
  EXPECT_EQ(count, 65);
  const std::string full = "\t\t\t\tdb\t255" + [] {
    std::string s;
    for (int i = 0; i < 31; ++i) s += ",255";
    return s;
  }() + "\r\n";
  EXPECT_EQ(text, full + full + "\t\t\t\tdb\t255");
  bytes.resize(64);
  count = 0;
  EXPECT_EQ(asmtext::FormatDbLines(bytes, count, 31), full + full);

  count = 0;
  EXPECT_EQ(asmtext::FormatDbLines({7, 0}, count, 0), "\t\t\t\tdb\t7\r\n\t\t\t\tdb\t0\r\n");
  count = 5;
  EXPECT_EQ(asmtext::FormatDbLines({}, count, 31), "");
  EXPECT_EQ(count, 5);
}

TEST(DataLines, WordsAreUnsignedAndCountTwoBytes) {
  int count = 0;
  EXPECT_EQ(asmtext::FormatDwLines({65535, 0, 1234}, count, 29), "\t\t\t\tdw\t65535,0,1234");
  EXPECT_EQ(count, 6);
}

}  // namespace
