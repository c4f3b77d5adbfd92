#include <gtest/gtest.h>

#include "base/TargetCharset.h"
#include "base/Text.h"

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
      {"日本", "??", true},  // no CP1250 form
      {"😀", "?", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToCp1250(c.in), c.out) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.in;
  }
}

TEST(Text, SourceFilesAreUtf8UnlessTheyAreNot) {
  EXPECT_EQ(decodeSourceFile("\xEF\xBB\xBFld a,\"\xC3\xA1\""), "ld a,\"\xE1\"");  // mark dropped
  EXPECT_EQ(decodeSourceFile("db \"\xE1rv\xEDz\""), "db \"\xE1rv\xEDz\"");        // CP1250 kept
  EXPECT_EQ(decodeSourceFile("\xBB\xBF"), "\xBB\xBF");  // only the full mark is a mark
  EXPECT_EQ(encodeSourceFile("\xE1"), "\xC3\xA1");
  EXPECT_EQ(msg("Hibakód: "),
            "Hibak\xF3"
            "d: ");
}

TEST(Text, CaseFoldingCoversAccentedLetters) {
  EXPECT_TRUE(equalsIgnoreCase("\xE1rv\xEDzt\xFBr\xF5", "\xC1RV\xCDZT\xDBR\xD5"));
  EXPECT_TRUE(equalsIgnoreCase("\x9A\xB3", "\x8A\xA3"));  // š ł
  EXPECT_FALSE(equalsIgnoreCase("\xF7", "\xD7"));         // ÷ and × are not letters
  EXPECT_EQ(upper("ld \xDF"), "LD \xDF");                 // ß has no capital here
  EXPECT_EQ(lower("LD HL"), "ld hl");
}

TEST(Text, TargetCharacterMapIsOneToOneOnTheAccentedLetters) {
  using base::text::cp1250ToTarget;
  using base::text::targetAccentToCp1250;
  // The letters in the order of their machine codes, as UTF-8.
  const std::string capitals = "ÁÉÍÓÖŐÚÜŰ", smalls = "áéíóöőúüű";
  const std::string cpCapitals = utf8ToCp1250(capitals), cpSmalls = utf8ToCp1250(smalls);
  ASSERT_EQ(cpCapitals.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(cp1250ToTarget(static_cast<uint8_t>(cpCapitals[i])), 0x80 + i);
    EXPECT_EQ(cp1250ToTarget(static_cast<uint8_t>(cpSmalls[i])), 0x90 + i);
  }
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = cp1250ToTarget(static_cast<uint8_t>(c));
    if (code == c) continue;
    ++changed;
    uint8_t back = 0;
    ASSERT_TRUE(targetAccentToCp1250(code, back)) << c;
    EXPECT_EQ(back, c);
  }
  EXPECT_EQ(changed, 18);
  uint8_t untouched = 7;
  for (const int code : {0x7F, 0x89, 0x8F, 0x99, 0xC1})
    EXPECT_FALSE(targetAccentToCp1250(static_cast<uint8_t>(code), untouched)) << code;
  EXPECT_EQ(untouched, 7);
  EXPECT_EQ(base::text::cp1250ToTargetString(utf8ToCp1250("Ős x")), "\x85s x");
}
