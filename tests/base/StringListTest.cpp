/*
 * Checks base::StringList as an editable list of lines held as CP1250 bytes. Text set in memory or
 * loaded from a file is split into lines, and joining or saving ends each line with CR LF. The
 * file tests work in a temporary folder of their own and compare raw bytes, so accents are written
 * as hex escapes.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "base/Files.h"
#include "base/StringList.h"

using base::StringList;

TEST(StringList, EditsLikeAList) {
  StringList l;
  EXPECT_EQ(l.add("b"), 0);
  l.insert(0, "a");
  l.add("c");
  l.put(2, "C");
  // The list is a, b, C here, so removing index 1 drops b and moves C down to index 1.
  l.remove(1);
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l[0], "a");
  EXPECT_EQ(l[1], "C");
  EXPECT_EQ(l.text(), "a\r\nC\r\n");
  l.clear();
  EXPECT_TRUE(l.empty());
}

TEST(StringList, FindsWithoutRegardToCase) {
  StringList l({"Start", "\xC1rv\xEDz"});
  EXPECT_EQ(l.indexOf("START"), 0);
  EXPECT_EQ(l.indexOf("\xE1RV\xCDZ"), 1);
  EXPECT_EQ(l.indexOf("missing"), -1);
}

// A break ends a line rather than opening another: "a\n\r\nb" gives a, an empty line and b, while
// a final break adds nothing.
TEST(StringList, SplitsAtEveryKindOfLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) {
    StringList l;
    l.setText(c.text);
    EXPECT_EQ(l.lines(), c.lines) << c.text;
  }
}

TEST(StringList, LoadsSourcesInEveryEncodingAsCp1250) {
  tvc::test::TempDir dir;
  // The UTF-16 bytes need their explicit length of 8, since a plain literal would stop at the
  // first zero byte.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "db \"\xC3\xA1\"\r\n",
       {"db \"\xE1\""}},                           // UTF-8 with mark
      {"db \"\xC3\xA9\"\n", {"db \"\xE9\""}},      // UTF-8
      {"db \"\xE9\xE1\"\n", {"db \"\xE9\xE1\""}},  // CP1250 accents
      {std::string("\xFF\xFE"
                   "a\0\xE1\0\n\0",
                   8),
       {"a\xE1"}},  // UTF-16 LE
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("src.zq80asm");
    ASSERT_TRUE(base::files::writeFile(path, c.bytes));
    StringList l;
    ASSERT_TRUE(l.loadFromFile(path));
    EXPECT_EQ(l.lines(), c.lines);
  }
  // A failed load must leave the lines already held as they were.
  StringList untouched({"keep"});
  EXPECT_FALSE(untouched.loadFromFile(dir.file("missing")));
  EXPECT_EQ(untouched[0], "keep");
}

TEST(StringList, SavesAsUtf8WithoutAMark) {
  tvc::test::TempDir dir;
  StringList l({"\xE1"});
  ASSERT_TRUE(l.saveToFile(dir.file("out.c")));
  EXPECT_EQ(*base::files::readText(dir.file("out.c")), "\xC3\xA1\r\n");
}
