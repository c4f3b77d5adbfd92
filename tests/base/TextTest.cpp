#include "base/Text.h"

#include <gtest/gtest.h>

using namespace base::text;

TEST(Text, EveryCp1250CodeSurvivesARoundTripThroughUtf8) {
  for (int c = 0; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    const std::string utf8 = cp1250ToUtf8(one);
    EXPECT_TRUE(isValidUtf8(utf8)) << c;
    EXPECT_EQ(utf8ToCp1250(utf8), one) << c;
  }
}

TEST(Text, HungarianLettersMapToTheirCodes) {
  EXPECT_EQ(cp1250ToUtf8("\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB"), "áéíóöőúüű");
  EXPECT_EQ(utf8ToCp1250("ŐŰ árvíztűrő"), "\xD5\xDB \xE1rv\xEDzt\xFBr\xF5");
  EXPECT_EQ(cp1250ToUtf8("\x80"), "€");
}

TEST(Text, MalformedOrForeignUtf8BecomesQuestionMarks) {
  struct Case {
    const char* in;
    const char* out;
    bool valid;
  } cases[] = {
      {"abc", "abc", true},
      {"\xC3", "?", false},                 // truncated sequence
      {"\xC0\xAF", "??", false},            // overlong "/"
      {"\xED\xA0\x80", "???", false},       // surrogate
      {"\xF4\x90\x80\x80", "????", false},  // above U+10FFFF
      {"\xFF", "?", false},
      {"日本", "??", true},                 // no CP1250 form
      {"😀", "?", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToCp1250(c.in), c.out) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.in;
  }
}

TEST(Text, SourceFilesAreUtf8UnlessTheyAreNot) {
  EXPECT_EQ(decodeSourceFile("\xEF\xBB\xBFld a,\"\xC3\xA1\""), "ld a,\"\xE1\"");  // mark dropped
  EXPECT_EQ(decodeSourceFile("db \"\xE1rv\xEDz\""), "db \"\xE1rv\xEDz\"");      // CP1250 kept
  EXPECT_EQ(decodeSourceFile("\xBB\xBF"), "\xBB\xBF");  // only the full mark is a mark
  EXPECT_EQ(encodeSourceFile("\xE1"), "\xC3\xA1");
  EXPECT_EQ(msg("Hibakód: "), "Hibak\xF3" "d: ");
}

TEST(Text, CaseFoldingCoversAccentedLetters) {
  EXPECT_TRUE(equalsIgnoreCase("\xE1rv\xEDzt\xFBr\xF5", "\xC1RV\xCDZT\xDBR\xD5"));
  EXPECT_TRUE(equalsIgnoreCase("\x9A\xB3", "\x8A\xA3"));  // š ł
  EXPECT_FALSE(equalsIgnoreCase("\xF7", "\xD7"));          // ÷ and × are not letters
  EXPECT_EQ(upper("ld \xDF"), "LD \xDF");                  // ß has no capital here
  EXPECT_EQ(lower("LD HL"), "ld hl");
}
