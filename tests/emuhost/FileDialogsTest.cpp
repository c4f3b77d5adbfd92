/*
 * Checks two lookups keyed by a dialog's purpose number: the extension added to a typed save name,
 * and the entry holding title, filters and save flag. Neither test opens a dialog.
 */
#include <gtest/gtest.h>

#include "emu/host/FileDialogs.h"

using namespace emu::host;

TEST(FileDialogs, SaveExtension) {
  struct Case {
    // For purpose 17 the filter picks the extension: 1 gives .ttp, 2 and 3 give .wav. The other
    // rows pass 1.
    int purpose, filter;
    const char* path;
    const char* want;
  } cases[] = {
      {17, 1, "/t/tape", "/t/tape.ttp"},
      {17, 3, "/t/tape", "/t/tape.wav"},
      {17, 2, "/t/tape", "/t/tape.wav"},
      {18, 1, "/t/mem", "/t/mem.cas"},
      {19, 1, "/t/snap", "/t/snap.tvs"},
      {20, 1, "/t/pic", "/t/pic.gif"},
      {21, 1, "/t/vid", "/t/vid.avi"},
      {22, 1, "/t/snd", "/t/snd.wav"},
      {23, 1, "/t/pic", "/t/pic.bmp"},
      {23, 1, "/t/pic.png", "/t/pic.png"},
      // A dot in a folder name is no extension of the file.
      {19, 1, "/home/a.b/snap", "/home/a.b/snap.tvs"},
      {1, 1, "/t/prog", "/t/prog"},  // open dialogs leave names alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(appendSaveExtension(c.purpose, c.filter, c.path), c.want) << c.path;
}

TEST(FileDialogs, PurposeTable) {
  const auto p2 = fileDialogPurpose(2);
  EXPECT_FALSE(p2.save);
  EXPECT_EQ(p2.title, "Kazetta-file csatolása...");
  ASSERT_EQ(p2.filters.size(), 3u);
  EXPECT_EQ(p2.filters[1].first, "TTP file-ok (*.ttp)");
  const auto p18 = fileDialogPurpose(18);
  EXPECT_TRUE(p18.save);
  EXPECT_EQ(p18.defaultExtension, "cas");
  // Purpose 7 yields an entry with an empty title, not an error.
  EXPECT_TRUE(fileDialogPurpose(7).title.empty());
}
