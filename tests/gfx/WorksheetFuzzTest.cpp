// Damaged worksheet files: whatever the bytes, the reader either refuses them
// with the document untouched or reads a document that writes and reads back
// the same. Built with the address and undefined-behaviour sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "gfx/Worksheet.h"

namespace {

using gfx::Bytes;

Bytes seedFile() {
  gfx::Worksheet w;
  for (int i = 0; i < 3; ++i) {
    const int s = w.AddSprite("s" + std::to_string(i), static_cast<uint16_t>(8 + 4 * i), 6,
                              static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i));
    w.Sprite(s).MaskKind = static_cast<uint8_t>(i % 3);
    w.Sprite(s).Mask.assign(
        gfx::maskSize(w.Sprite(s).Width, 6, w.Sprite(s).Type, w.Sprite(s).MaskKind), 0x5A);
    w.Sprite(s).Comment = "c";
  }
  for (int k = 0; k < 2; ++k) {
    gfx::SceneHeadElement h;
    h.Name = "scene";
    h.Width = 100;
    h.Height = 80;
    for (int r = 0; r < 3; ++r) {
      gfx::SceneRowElement row;
      row.SpriteName = "s1";
      row.ExtraCount = static_cast<uint8_t>(r * 3);
      h.Rows.push_back(row);
    }
    w.Scenes.push_back(h);
    gfx::AnimHeadElement a;
    a.Name = "a";
    a.Rows.push_back({"s2", 1, 2, 3, 4, 5, 6, 7});
    w.Anims.push_back(a);
  }
  return w.WriteWorksheet();
}

TEST(WorksheetFuzz, DamagedFilesAreRefusedOrReadBack) {
  const Bytes seed = seedFile();
  std::mt19937 rng(4711);
  gfx::Worksheet previous;
  ASSERT_TRUE(previous.ReadWorksheet(seed.data(), seed.size()));
  const Bytes before = previous.WriteWorksheet();
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes data = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !data.empty(); ++e) {
      const size_t at = rng() % data.size();
      switch (rng() % 4) {
        case 0:
          data[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          data[at] = rng() % 2 ? 0xFF : 0x00;
          break;
        case 2:
          data.erase(data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(std::min(data.size(), at + 1 + rng() % 6)));
          break;
        default:
          data.resize(at);
      }
    }
    gfx::Worksheet w;
    ASSERT_TRUE(w.ReadWorksheet(seed.data(), seed.size()));
    std::string error;
    if (w.ReadWorksheet(data.data(), data.size(), &error)) {
      ++accepted;
      const Bytes again = w.WriteWorksheet();
      gfx::Worksheet w2;
      ASSERT_TRUE(w2.ReadWorksheet(again.data(), again.size()));
      ASSERT_EQ(w2.WriteWorksheet(), again);
    } else {
      ASSERT_FALSE(error.empty());
      ASSERT_EQ(w.WriteWorksheet(), before);
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
