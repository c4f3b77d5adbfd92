// The sprite encoder: video bytes, masks, the compression schemes, headers,
// the text from the templates, and what it refuses.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "gfx/TemplateStore.h"
#include "gfx/Tvcsprite.h"
#include "tests/gfx/Zx7Decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gfx::TVCSprite;

const uint8_t kPal[4] = {0, 2, 5, 9};

TEST(SpriteEncoder, VideoBytesOfBothModesAndTheMask) {
  TVCSprite s;
  Bytes px{0x1F, 0x00};
  ASSERT_EQ(s.Convert("a", 0, 4, 1, 0, px, nullptr), 2);
  EXPECT_EQ(s.ConvertedData, (Bytes{0x57, 0x00}));
  EXPECT_EQ(s.EncodedImage, (Bytes{2, 1, 0x57, 0x00}));

  Bytes four{0x30, 0x21};
  ASSERT_EQ(s.Convert("b", 5, 4, 1, 0, four, kPal), 1);
  EXPECT_EQ(s.ConvertedData, Bytes{0x9A});
  EXPECT_EQ(s.MaskBytes, Bytes{0x00});
  Bytes transparent{0x70, 0x00};
  s.Convert("c", 5, 4, 1, 0, transparent, kPal);
  EXPECT_EQ(s.MaskBytes, Bytes{0x88});
  Bytes allClear{0x44, 0x44};
  s.Convert("d", 5, 4, 1, 0, allClear, kPal);
  EXPECT_EQ(s.MaskBytes, Bytes{0xFF});

  // Type 4 uncompressed: mask byte, video byte pairs.
  Bytes masked{0x70, 0x21, 0x30, 0x21};
  ASSERT_EQ(s.Convert("e", 4, 8, 1, 0, masked, kPal), 2);
  EXPECT_EQ(s.ConvertedData, (Bytes{0x88, 0x9A, 0x00, 0x9A}));
  EXPECT_EQ(s.HeaderLength, 2);

  // Types 2/3: palette entries, leftmost pixel in bits 7-6; header width in
  // 16-colour bytes, palette bytes times 3 with flags bit 7.
  Bytes pal4{0x12, 0x30};
  ASSERT_EQ(s.Convert("f", 2, 4, 1, 0x80, pal4, kPal), 1);
  EXPECT_EQ(s.ConvertedData, Bytes{0x6C});
  EXPECT_EQ(s.EncodedImage, (Bytes{2, 1, 0, 12, 51, 195, 0x6C}));
}

TEST(SpriteEncoder, FlagByteRleChoosesTheCheapestFlagAndDropsWhenItSavesTooLittle) {
  TVCSprite s;
  // 40 bytes 05h then 01h: pixel bytes 03h and 01h convert to them.
  Bytes px(41, 0x03);
  px[40] = 0x01;
  ASSERT_EQ(s.Convert("r", 1, 82, 1, 1, px, nullptr), 41);
  EXPECT_EQ(s.FlagByte, 0x00);
  EXPECT_EQ(s.CompressedData, (Bytes{0x00, 0x05, 0x28, 0x01}));
  EXPECT_EQ(s.Flags & 7, 1);
  EXPECT_EQ(s.EncodedImage, (Bytes{41, 1, 0x11, 0x00, 41, 0, 0x00, 0x05, 0x28, 0x01}));

  // Saving 31 bytes: goes out uncompressed, still with the 6-byte header.
  Bytes less(34, 0x03);
  ASSERT_EQ(s.Convert("r", 1, 68, 1, 2, less, nullptr), 34);
  ASSERT_EQ(s.CompressedData.size(), 3u);
  EXPECT_EQ(s.Flags & 7, 0);
  EXPECT_EQ(s.CompressionState, 1);
  EXPECT_EQ(s.HeaderLength, 6);
  const std::string text = s.GenerateAsm("");
  EXPECT_NE(text.find("\t\t\t\tdb\t1\t\t; A sprite tipusa"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t\t\tdw\t34\t\t;"), std::string::npos);
  EXPECT_EQ(s.ByteCounter, 34);
}

TEST(SpriteEncoder, RowSchemeRunsStopAtTheRowEnd) {
  TVCSprite s;
  Bytes px(40, 0x33);
  ASSERT_EQ(s.Convert("w", 0, 40, 2, 3, px, nullptr), 40);
  EXPECT_EQ(s.CompressedData, (Bytes{0xFB, 0xAB, 0xFB, 0xAB}));
  EXPECT_EQ(s.CompressionState, 2);
  EXPECT_EQ(s.HeaderLength, 2);
}

TEST(SpriteEncoder, Code8RemapsHighColoursAndRestoresThePixels) {
  TVCSprite s;
  Bytes px{0x03, 0x90, 0x99, 0x39};
  EXPECT_EQ(s.Code8(8, 1, px, 0), 1);
  EXPECT_EQ(px, (Bytes{0x03, 0x10, 0x11, 0x31}));
  EXPECT_EQ(Bytes(s.Code8Map, s.Code8Map + 8), (Bytes{0, 9, 0, 3, 0, 0, 0, 0}));
  s.Decode8(8, 1, px, 0);
  EXPECT_EQ(px, (Bytes{0x03, 0x90, 0x99, 0x39}));

  Bytes low{0x12, 0x34};
  EXPECT_EQ(s.Code8(4, 1, low, 0), 0);
  EXPECT_EQ(Bytes(s.Code8Map, s.Code8Map + 8), Bytes(8, 0));
  EXPECT_EQ(s.Code8(4, 1, low, 2), -1);

  // Row scheme with flags bit 7: palette of eight in the header, "+128" width.
  Bytes sprite(8, 0x99);
  sprite[0] = 0x03;
  const Bytes before = sprite;
  ASSERT_EQ(s.Convert("p", 0, 4, 4, 0x83, sprite, nullptr), 8);
  EXPECT_EQ(sprite, before);
  EXPECT_EQ(s.HeaderLength, 10);
  EXPECT_EQ(s.ColorPalette8[1], s.GetColorByte(9) * 3);
  const std::string text = s.GenerateAsm("q");
  EXPECT_EQ(text.rfind("\tqp:\r\n\t\t\t\tdb\t2+128\t\t\t;", 0), 0u) << text;
  EXPECT_EQ(s.ByteCounter, 8 + static_cast<int>(s.CompressedData.size()));
}

TEST(SpriteEncoder, Zx7CompressedDataDecodesToTheConvertedData) {
  TVCSprite s;
  Bytes px(64, 0x11);
  for (size_t i = 0; i < px.size(); i += 5) px[i] = 0x2A;
  ASSERT_EQ(s.Convert("z", 0, 16, 8, 4, px, nullptr), 64);
  EXPECT_EQ(gfxtest::zx7Decode(s.CompressedData), s.ConvertedData);
  EXPECT_EQ(s.GetDataSize(), static_cast<int>(s.CompressedData.size()));
  EXPECT_EQ(s.HeaderLength, 2);
}

TEST(SpriteEncoder, TemplatesAndTheBody) {
  TVCSprite s;
  Bytes px{0x21, 0x03, 0x12, 0x30};
  ASSERT_EQ(s.Convert("pal", 3, 4, 2, 0x80, px, kPal), 2);
  EXPECT_EQ(s.GenerateAsm(""),
            "\tpal:\r\n\t\t\t\tdb\t2+128\t\t\t; A sprite sz" + base::text::msg("é") + "less" +
                base::text::msg("é") + "ge byte-okban\r\n\t\t\t\tdb\t2\t\t\t; A sprite magass" +
                base::text::msg("á") + "ga\r\n\t\t\t\tdb\t0,12,51,195\t; A sprite " +
                base::text::msg("által használt") + " paletta\r\n\t\t\t\tdb\t" +
                std::to_string(s.ConvertedData[0]) + "," + std::to_string(s.ConvertedData[1]) +
                "\r\n");
  EXPECT_EQ(s.GenerateAsmBody().rfind("\t\t\t\tdb\t0,12,51,195", 0), 0u);

  // A template name without a block gives "\r\n".
  s.OnGetTemplate = [](const std::string&) { return std::string(); };
  s.OnListPlaceholders = [](const std::string&, base::StringList& l) { l.clear(); };
  EXPECT_EQ(s.GenerateAsm(""), "\r\n");
}

TEST(SpriteEncoder, RefusesWhatItCannotEncode) {
  TVCSprite s;
  struct Case {
    const char* what;
    uint8_t type;
    int width, height;
    uint8_t flags;
    Bytes pixels;
  };
  const Case cases[] = {
      {"4-colour pixel beyond the palette", 2, 4, 1, 0, {0x04, 0x00}},
      {"masked pixel value 8", 4, 4, 1, 0, {0x80, 0x00}},
      {"height over 255", 0, 2, 256, 0, Bytes(256, 0)},
      {"row over 255 bytes", 0, 512, 1, 0, Bytes(256, 0)},
      {"too few pixels", 0, 8, 8, 0, Bytes(3, 0)},
      {"eight colours, none 0",
       0,
       16,
       1,
       3,
       {0x12, 0x34, 0x56, 0x79, 0x00 + 0x11, 0x22, 0x33, 0x44}},
      {"nine colours", 1, 18, 1, 3, {0x01, 0x23, 0x45, 0x67, 0x89, 0, 0, 0, 0}},
      {"row scheme on a 4-colour type", 5, 4, 1, 3, {0, 0}},
      {"empty ZX7", 0, 0, 0, 4, {}},
      {"unknown type", 6, 2, 1, 0, {0}},
  };
  for (const Case& c : cases) {
    Bytes px = c.pixels;
    EXPECT_EQ(s.Convert("bad", c.type, c.width, c.height, c.flags, px, kPal), -1) << c.what;
    EXPECT_NE(s.Error.find("bad"), std::string::npos) << c.what;
    EXPECT_EQ(px, c.pixels) << c.what;
  }
  Bytes px{0x11};
  EXPECT_EQ(s.Convert("ok", 0, 2, 1, 0, px, nullptr), 1);
  EXPECT_TRUE(s.Error.empty());

  // Names that would break the text or be read as placeholders.
  for (const char* name : {"a\r\nb: db 1", "x$width$", "tab\tname"}) {
    ASSERT_EQ(s.Convert(name, 0, 2, 1, 0, px, nullptr), 1);
    EXPECT_EQ(s.GenerateAsm(""), "") << name;
    EXPECT_FALSE(s.Error.empty());
  }
}

TEST(SpriteEncoder, ColorCountCountsDistinctValues) {
  TVCSprite s;
  EXPECT_EQ(s.ColorCount(4, 2, Bytes{0x55, 0x55, 0x55, 0x55}), 1);
  EXPECT_EQ(s.ColorCount(4, 1, Bytes{0x0F, 0x3F}), 3);
}

TEST(TemplateStore, BlocksAndPlaceholders) {
  gfx::TemplateStore store(
      "x\r\nFirst\r\n\r\n\tdb $a$,$b$ $tail\r\n$c$\r\nEND\r\nfirst\r\nno\r\nend");
  EXPECT_EQ(store.GetTemplateBlock("FIRST"), "\tdb $a$,$b$ $tail\r\n$c$");
  base::StringList list;
  store.ListTemplatePlaceholders("first", list);
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"$a$", "$b$", "$tail", "$c$"}));
  EXPECT_EQ(store.GetTemplateBlock("none"), "");
}

}  // namespace
