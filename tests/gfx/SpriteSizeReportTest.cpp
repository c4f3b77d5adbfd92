// The sprite size report's figures.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "gfx/SpriteSizeReport.h"
#include "gfx/Tvcsprite.h"

namespace {

using base::text::msg;

std::string report(int ownU, int ownP, int colors, int allU, int allP) {
  std::string t =
      "A kijelölt sprite memória foglalása (tömörítés nélkül): " + std::to_string(ownU) +
      "\r\nA kompresszorozott mérete: " + std::to_string(ownP);
  if (colors)
    t += "\r\n\r\nA kijelölt sprite " + std::to_string(colors) + " különböző színt tartalmaz.";
  t += "\r\n\r\nA teljes sprite atlasz memória foglalása (tömörítés nélkül): " +
       std::to_string(allU) +
       "\r\nA teljes sprite atlasz kompresszorozott mérete: " + std::to_string(allP);
  return msg(t);
}

TEST(SpriteSizeReport, FiguresOfTheSelectedSpriteAndTheAtlas) {
  gfx::Worksheet w;
  EXPECT_EQ(gfx::SpriteSizeReportText(w), "");
  w.AddSprite("one", 16, 8, 0, 0);
  w.Sprite(0).Pixels.assign(64, 0x33);
  w.SelectedSprite = 0;
  // Single colour, no compression: the same number twice, atlas = sprite.
  EXPECT_EQ(gfx::SpriteSizeReportText(w), report(64, 64, 1, 64, 64));

  w.AddSprite("packed", 16, 16, 0, 4);
  w.Sprite(1).Pixels.assign(128, 0x12);
  w.AddSprite("four", 8, 4, 5, 0);
  gfx::TVCSprite enc;
  gfx::Bytes px = w.Sprite(1).Pixels;
  enc.Convert("packed", 0, 16, 16, 4, px, nullptr);
  const int packed = enc.GetDataSize();
  EXPECT_LT(packed, 128);
  w.SelectedSprite = 1;
  EXPECT_EQ(gfx::SpriteSizeReportText(w), report(128, packed, 2, 64 + 128 + 8, 64 + packed + 8));
  // The report leaves the document alone.
  EXPECT_EQ(w.Sprite(1).Pixels, gfx::Bytes(128, 0x12));
}

TEST(SpriteSizeReport, ARefusedSpriteIsNamedNotCounted) {
  gfx::Worksheet w;
  w.AddSprite("ok", 4, 2, 0, 0);
  w.AddSprite("broken", 4, 2, 2, 0);
  w.Sprite(1).Pixels = {0x99, 0x99, 0x99, 0x99};  // values beyond a 4-colour palette
  w.SelectedSprite = 0;
  const std::string text = gfx::SpriteSizeReportText(w);
  EXPECT_NE(text.find(msg("A teljes sprite atlasz memória foglalása (tömörítés nélkül): 4\r\n")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"broken\""), std::string::npos);
}

}  // namespace
