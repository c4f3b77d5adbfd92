// The data lines assemble back into the values they were made from, and the
// grid layout text is read whole before anything is laid out.
#include <gtest/gtest.h>

#include "AsmTestUtil.h"
#include "asm/DataLines.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST(DataLinesRoundTrip, ByteAndWordLinesAssembleToTheirValues) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + (i == 5 ? 0 : 1)));
  bytes.push_back(0);
  bytes.push_back(255);
  std::vector<uint16_t> words{0, 1, 255, 256, 32767, 32768, 65535};
  for (int i = 0; i < 70; ++i) words.push_back(static_cast<uint16_t>(i * 941));

  for (const int lastIndex : {0, 1, 29, 31}) {
    SCOPED_TRACE(lastIndex);
    int count = 0;
    const auto byteLines = linesOf(asmtext::FormatDbLines(bytes, count, lastIndex));
    EXPECT_EQ(count, static_cast<int>(bytes.size()));
    auto a = tvc::test::assemble(byteLines);
    ASSERT_EQ(a->ErrorCount, 0) << tvc::test::errorsOf(*a);
    EXPECT_EQ(tvc::test::bytesOf(*a), bytes);

    count = 0;
    const auto wordLines = linesOf(asmtext::FormatDwLines(words, count, lastIndex));
    EXPECT_EQ(count, static_cast<int>(words.size() * 2));
    a = tvc::test::assemble(wordLines);
    ASSERT_EQ(a->ErrorCount, 0) << tvc::test::errorsOf(*a);
    std::vector<uint8_t> expected;
    for (uint16_t w : words) {
      expected.push_back(static_cast<uint8_t>(w));
      expected.push_back(static_cast<uint8_t>(w >> 8));
    }
    EXPECT_EQ(tvc::test::bytesOf(*a), expected);
  }
}

TEST(GridLayout, ItemsKeepTheirColumnsAndDashKeepsTheHeader) {
  const auto columns =
      asmtext::SetupGridColumns("20,-; 200,Szimbólum neve;abc;; 50,Értéke , x;7,", 6);
  ASSERT_TRUE(columns);
  ASSERT_EQ(columns->size(), 4u);
  const auto& c = *columns;
  EXPECT_EQ(c[0].Column, 0);
  EXPECT_EQ(c[0].Width, 20);
  EXPECT_FALSE(c[0].HasTitle);
  EXPECT_EQ(c[1].Column, 1);
  EXPECT_EQ(c[1].Width, 200);
  EXPECT_EQ(c[1].Title, "Szimbólum neve");
  // "abc" and the empty item take columns 2 and 3 without changing them.
  EXPECT_EQ(c[2].Column, 4);
  EXPECT_EQ(c[2].Width, 50);
  EXPECT_EQ(c[2].Title, "Értéke , x");
  EXPECT_EQ(c[3].Column, 5);
  EXPECT_TRUE(c[3].HasTitle);
  EXPECT_EQ(c[3].Title, "");
}

TEST(GridLayout, BadTextsAreRefusedWhole) {
  struct Case {
    const char* spec;
    int columns;
    const char* error;
  } cases[] = {
      {",Név", 3, "'' is not a valid integer value"},
      {"10,a; x1,Név", 3, "' x1' is not a valid integer value"},
      {"10 ,a", 3, "'10 ' is not a valid integer value"},
      {"-5,a", 3, "'-5' is not a valid integer value"},
      {"10,a;20,b;30,c", 2,
       "A rácsnak 2 oszlopa van, az oszlopleírás 3. eleme nem fér el benne: "
       "10,a;20,b;30,c"},
  };
  for (const Case& k : cases) {
    std::string error;
    EXPECT_FALSE(asmtext::SetupGridColumns(k.spec, k.columns, &error)) << k.spec;
    EXPECT_EQ(error, k.error);
  }
  // Items without a comma past the last column change nothing, so they fit.
  EXPECT_TRUE(asmtext::SetupGridColumns("10,a;20,b;;", 2));
}

}  // namespace
