// The tracker converter window for real (offscreen): a text export loaded
// through its button and exported with each frequency table; notes the chosen
// generator cannot play are refused as the music editor refuses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "base/Files.h"
#include "sound/NoteDivider.h"
#include "sound/ui/FrmSvnTrackerConv.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"
#include "tests/sound/LongSong.h"
#include "tests/sound/ScriptedPrompter.h"

namespace sound::ui {
namespace {

// One pattern of four rows on two channels: the notes of the first cell and
// a noise cell, which the player plays on its noise channel.
std::string tune(const std::string& first, const std::string& second) {
  return "# SnevenTracker text export 0.2.1\r\n"
         "# Macros\r\n"
         "MACRO 0 0 -1 -1 0 : 15 10 5\r\n"
         "# Instruments\r\n"
         "INST2A03 0 0 -1 -1 -1 -1 \"Lead\"\r\n"
         "# Tracks\r\n"
         "TRACK 4 6 150 \"Dal\"\r\n"
         "ORDER 00 : 00 00 00 00\r\n"
         "PATTERN 00\r\n"
         "ROW 00 : " +
         first +
         " 00 . ... : L-# 00 . ... : ... .. . ... : ... .. . ...\r\n"
         "ROW 01 : ... .. . ... : " +
         second +
         " 00 . ... : ... .. . ... : ... .. . ...\r\n"
         "ROW 02 : " +
         first +
         " 00 . ... : ... .. . ... : ... .. . ... : ... .. . ...\r\n"
         "ROW 03 : A-4 00 . ... : ... .. . ... : ... .. . ... : ... .. . ...\r\n";
}

TEST(TrackerConverterWindow, NotesTheChosenTableCannotPlayAreRefusedNamingThem) {
  tvc::test::app();
  tvc::test::TempDir dir;
  const struct {
    const char *first, *second;
    int table;            // the "Frekvencia tábla export" choice
    const char* refused;  // the notes the message names, or nullptr: exported
  } cases[] = {
      {"C-1", "G#1", 2, "C-1, G#1"},  // the SN76489 card takes dividers up to 1023
      {"G#1", "C-2", 2, "G#1"},       // the card's lowest note is A-1
      {"A-1", "C-2", 2, nullptr},     // its lowest note
      {"C-1", "G#1", 1, nullptr},     // the machine's own generator plays them
      {"C-1", "G#1", 0, nullptr},     // no table: the player's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second + " table " + std::to_string(c.table));
    const std::string file = dir.file("tune.txt");
    ASSERT_TRUE(base::files::writeFile(file, tune(c.first, c.second)));
    Script script;
    TFormSvnTrackerConv conv;
    conv.setPrompter(std::make_unique<ScriptedPrompter>(script));
    conv.show();
    conv.CmbChannelNr->setCurrentText("2");
    script.files = {QString::fromStdString(file)};
    QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
    ASSERT_TRUE(conv.song()) << script.errors.join('\n').toStdString();
    conv.CmbExportFreqTable->setCurrentIndex(c.table);
    // Twice: a refused export leaves the window as it was.
    for (int round = 0; round < (c.refused ? 2 : 1); ++round) {
      QApplication::clipboard()->setText("before");
      script.errors.clear();
      QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
      if (!c.refused) {
        EXPECT_TRUE(script.errors.isEmpty()) << script.errors.join('\n').toStdString();
        EXPECT_FALSE(conv.isVisible());
        EXPECT_NE(QApplication::clipboard()->text(), "before");
        continue;
      }
      ASSERT_EQ(script.errors.size(), 1);
      EXPECT_EQ(script.errors[0].toStdString(), UnplayableNotesMessage({c.refused}));
      EXPECT_TRUE(conv.isVisible());
      EXPECT_EQ(QApplication::clipboard()->text(), "before");
    }
  }
}

// A song whose tracks would need a block number above 255 (pattern 40 on
// four channels) is refused when it is loaded, naming the pattern and the
// limit, and the export writes nothing; the same song one pattern shorter
// loads and exports.
TEST(TrackerConverterWindow, ASongWhoseBlocksATrackCannotNameIsRefusedAndNothingIsWritten) {
  tvc::test::app();
  tvc::test::TempDir dir;
  const auto write = [&](const std::string& name, int patterns, int last) {
    std::string text;
    for (const std::string& line : soundtest::LongSongLines(patterns, {0, last}))
      text += line + "\r\n";
    EXPECT_TRUE(base::files::writeFile(dir.file(name), text));
    return QString::fromStdString(dir.file(name));
  };
  Script script;
  TFormSvnTrackerConv conv;
  conv.setPrompter(std::make_unique<ScriptedPrompter>(script));
  conv.show();
  // Twice: a refused file leaves the window as it was.
  for (int round = 0; round < 2; ++round) {
    script.files = {write("long.txt", 65, 64)};
    script.errors.clear();
    QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
    ASSERT_EQ(script.errors.size(), 1);
    EXPECT_EQ(script.errors[0].toStdString(),
              "7. sor: a(z) 40 pattern 0. csatornájának blokkszáma 256, de a lejátszó sávja egy "
              "byte-on tárolja a blokkszámot: legfeljebb 255 lehet.");
    EXPECT_FALSE(conv.song());
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_TRUE(conv.isVisible());
  }
  script.files = {write("fits.txt", 64, 63)};
  script.errors.clear();
  QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
  ASSERT_TRUE(conv.song()) << script.errors.join('\n').toStdString();
  EXPECT_EQ(conv.song()->TrackLines[3], " 3,255");
  QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
  EXPECT_TRUE(script.errors.isEmpty()) << script.errors.join('\n').toStdString();
  EXPECT_NE(QApplication::clipboard()->text().indexOf("\t;Track3\r\n\t\t\t\tdb\t3,255\r\n"), -1)
      << QApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace sound::ui
