// Names a C program declares and an "#asm" block defines: written by hand in each form the
// assembler takes, included from a file, or written into the C tab by the graphics and sound
// exports; and "(void)" parameter lists. Each program is built by both compilers at both
// optimisation levels and run on our Z80 core: main's value shows that every name reached its
// data or its code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "gfx/GraphicsExport.h"
#include "gfx/Worksheet.h"
#include "sound/NoteDivider.h"
#include "sound/SoundEffect.h"
#include "sound/SvnTracker.h"
#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

void expectMain(const std::string& source, int16_t expected) {
  for (const difftest::Build& build : difftest::kBuilds) {
    int16_t value = 0;
    std::string error;
    ASSERT_TRUE(difftest::runMain(source, build, &value, &error))
        << build.name() << ": " << error << "\n"
        << source;
    EXPECT_EQ(value, expected) << build.name() << "\n" << source;
  }
}

// The label forms the assembler takes: in column 1 or indented (by a tab or blanks), with a
// colon or without, and from a file the block includes.
TEST(AsmBlockNames, EveryLabelFormTheAssemblerTakesNamesItsData) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("labels.inc")) << "\tqball:\n\tdb 7\n  qfive\n\tld hl,5\n\tret\n";
  const std::string head =
      "extern char ball[];\nint five();\nmain()\n{\n  return ball[0] * 10 + five();\n}\n#asm\n";
  const std::string kBlocks[] = {
      "qball:\n\tdb 7\nqfive:\n\tld hl,5\n\tret\n",
      "qball\tdb 7\nqfive\tld hl,5\n\tret\n",
      "\tqball:\n\tdb 7\n  qfive:\n\tld hl,5\n\tret\n",
      "\tqball\tdb 7\n\tqfive\tld hl,5\n\tret\n",
      "  qball\n\tdb 7\n\tqfive\n\tld hl,5\n\tret\n",
      "\tinclude \"" + dir.file("labels.inc") + "\"\n",
  };
  for (const std::string& block : kBlocks) expectMain(head + block + "#endasm\n", 75);
}

// The graphics export into a C tab: a sprite's data and the base address table, named by
// "extern" declarations. The base table's first word is the distance from it to the sprite
// count (its three words); the sprite's first two bytes are its width in bytes and its height.
TEST(AsmBlockNames, TheGraphicsExportIntoACTabIsReachedThroughItsNames) {
  gfx::Worksheet sheet;
  sheet.AddSprite("ball", 4, 2, 0, 0);
  sheet.Sprite(0).Pixels = {0x12, 0x30, 0x45, 0x67};
  base::StringList lines;
  lines.setText(
      "extern char ball[];\r\nextern int GraphicsBaseAddr[];\r\nmain()\r\n{\r\n"
      "  return GraphicsBaseAddr[0] * 100 + ball[0] * 10 + ball[1];\r\n}\r\n");
  gfx::GraphicsExport exporter(sheet);
  const auto result = exporter.Export(gfx::gefCTarget | gfx::gefBaseTable);
  ASSERT_TRUE(result) << exporter.Error;
  gfx::GraphicsExport::WriteIntoTarget(lines, *result);
  ASSERT_NE(lines.text().find("\tqball:"), std::string::npos) << lines.text();
  ASSERT_NE(lines.text().find("\tqGraphicsBaseAddr:"), std::string::npos) << lines.text();
  expectMain(lines.text(), 6 * 100 + 2 * 10 + 2);
}

// A sound effect exported for C: its steps' Delay byte and tone word (the divider and the
// volume times 4096) under its name.
TEST(AsmBlockNames, TheSoundEffectExportIntoACTabIsReachedThroughItsName) {
  const auto text = sound::ExportSoundEffect({{"", "5", "300", "2"}, {"", "7", "400", "3"}}, "boom",
                                             true, 0, sound::NoteDivider);
  ASSERT_TRUE(text);
  ASSERT_NE(text->find("\tqboom:"), std::string::npos) << *text;
  expectMain(
      "extern char boom[];\r\nmain()\r\n{\r\n  return boom[1] + boom[2] * 256 + boom[3];"
      "\r\n}\r\n" +
          *text,
      300 + 2 * 4096 + 7);
}

// A tracker song converted for C: its channel count and rows per pattern head the data.
TEST(AsmBlockNames, TheTrackerExportIntoACTabIsReachedThroughItsName) {
  const std::vector<std::string> exported = {
      "# SnevenTracker text export 0.2.1",
      "# Song information",
      "TITLE           \"Dal\"",
      "# Macros",
      "MACRO       0   0  -1  -1   0 : 15 10 5",
      "# Instruments",
      "INST2A03   0     0  -1  -1  -1  -1 \"Lead\"",
      "# Tracks",
      "TRACK   4   6 150 \"Song\"",
      "COLUMNS : 1 1 1 1",
      "ORDER 00 : 00 00 00 00",
      "PATTERN 00",
      "ROW 00 : C-4 00 F ... : ... .. . ... : ... .. . ... : ... .. . ...",
      "ROW 01 : ... .. . ... : E-4 00 . ... : ... .. . ... : ... .. . ...",
      "ROW 02 : --- .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
      "ROW 03 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...",
      "# End of export",
  };
  std::string error;
  const auto song = sound::ParseTrackerText(base::StringList(exported), 2, &error);
  ASSERT_TRUE(song) << error;
  sound::TrackerExportOptions options;
  options.CSource = true;
  options.MusicName = "Dal";
  const std::string text = sound::ExportConvertedMusic(*song, options);
  ASSERT_NE(text.find("\tqDal:"), std::string::npos) << text;
  expectMain("extern char Dal[];\r\nmain()\r\n{\r\n  return Dal[0] * 100 + Dal[3];\r\n}\r\n" + text,
             2 * 100 + 4);
}

// "(void)" and "()" alike: no parameters, in heads, prototypes and a function pointer's type.
TEST(AsmBlockNames, VoidParameterListsRun) {
  expectMain(
      "int seven(void);\nint (*fp)(void);\nint one(void) { return 1; }\nmain()\n{\n"
      "  fp = one;\n  return seven() * 10 + (*fp)();\n}\nint seven(void)\n{\n  return 7;\n}\n",
      71);
}

}  // namespace
