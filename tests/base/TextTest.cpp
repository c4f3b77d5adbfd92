#include <gtest/gtest.h>

#include <vector>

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
  // A stray byte in a UTF-8 file is read by the code page; the valid letters
  // around it stay letters (ő twice, not "Ĺ‘").
  EXPECT_EQ(decodeSourceFile("; \xC5\x91 \xF5 \xC5\x91"), "; \xF5 \xF5 \xF5");
  size_t strays = 0;
  EXPECT_EQ(utf8WithCp1250Strays("\xC5\x91\xF5\x81\xC5", &strays),
            "\xC5\x91\xC5\x91\xC2\x81\xC4\xB9");
  EXPECT_EQ(strays, 3u);
  EXPECT_EQ(encodeSourceFile("\xE1"), "\xC3\xA1");
  EXPECT_EQ(msg("Hibakód: "),
            "Hibak\xF3"
            "d: ");
}

TEST(Text, ASourceDecodedInItsOwnBufferReadsAsItsUtf8ReadingInCp1250) {
  // The reading in two steps, by way of UTF-8, is what the decoding in place
  // must give: for every byte alone, after a mark, and for runs of bytes
  // that mix whole, cut and overlong sequences, strays and plain text.
  const auto twoSteps = [](std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return utf8ToCp1250(utf8WithCp1250Strays(bytes));
  };
  std::vector<std::string> inputs = {
      "",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "; rutin r\xC3\xA9sze \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x98\x80 v\xE9ge",
      "\xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
      "\xEF\xBB\xBF\xC5\x91\xF5\x81\xC5"};
  for (int b = 0; b < 256; ++b) {
    inputs.push_back(std::string(1, static_cast<char>(b)));
    inputs.push_back("\xEF\xBB\xBF" + std::string(1, static_cast<char>(b)) + "x");
  }
  uint32_t seed = 1968;
  for (int n = 0; n < 200; ++n) {
    std::string random;
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Mostly bytes that begin or continue sequences.
      random += static_cast<char>(k % 3 == 0 ? 'a' + (seed >> 16) % 26 : 0x80 + (seed >> 16) % 128);
    }
    inputs.push_back(random);
  }
  for (const auto& in : inputs) {
    EXPECT_EQ(decodeSourceFile(in), twoSteps(in)) << in;
    EXPECT_EQ(decodeOwnedSourceFile(std::string(in)), twoSteps(in)) << in;
  }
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

// Every UTF-16 unit, alone and with an odd byte after it, and each half of a
// surrogate pair before each kind of neighbour, in both byte orders, reads as
// valid UTF-8: one character for each unit or pair, U+FFFD for a unit that is
// none.
TEST(Text, EveryUtf16UnitReadsAsValidUtf8) {
  const uint32_t neighbours[] = {u'A', 0x00E1, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD};
  for (bool big : {false, true}) {
    const auto bytes = [&](std::initializer_list<uint32_t> units) {
      std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
      for (uint32_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? std::string{hi, lo} : std::string{lo, hi};
      }
      return out;
    };
    std::vector<uint32_t> wrong;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
      const bool half = u >= 0xD800 && u < 0xE000;
      const auto alone = utf16FileToUtf8(bytes({u}));
      const auto odd = utf16FileToUtf8(bytes({u}) + "x");
      bool good = alone && isValidUtf8(*alone) && (!half || *alone == "\xEF\xBF\xBD") && odd &&
                  *odd == *alone + "\xEF\xBF\xBD";
      if (half)
        for (uint32_t n : neighbours) {
          const auto two = utf16FileToUtf8(bytes({u, n}));
          good = good && two && isValidUtf8(*two);
        }
      if (!good) wrong.push_back(u);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " units, the first " << std::hex << wrong[0];
  }
}
