/*
 * Checks how the workbench's settings, recent-file list and session go to an ini file and come
 * back. Most tests write or save a file in a temporary folder of their own, read it through a
 * fresh SettingsFile, and often open it again with base::IniFile to see the stored text itself.
 * Saving returns an optional that is empty on success and holds a value on failure. Loading puts
 * its complaints in a list and carries on, so the tests look at both the values and that list. The
 * last part covers the helpers for recent files and colour text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "base/Files.h"
#include "base/IniFile.h"
#include "base/RenameCounter.h"
#include "base/TempDir.h"
#include "ide/Settings.h"

namespace ide {
namespace {

// One load's outcome: the settings, which start at their built-in defaults, and the messages for
// values that could not be read.
struct Loaded {
  WorkbenchSettings s;
  std::vector<std::string> problems;
};

// Builds a new SettingsFile for each call, so a test sees what is on the disk and nothing kept
// from an earlier save.
Loaded load(const std::string& path) {
  Loaded l;
  SettingsFile(path).Load(l.s, l.problems);
  return l;
}

TEST(Settings, MissingFileGivesDefaults) {
  tvc::test::TempDir dir;
  const Loaded l = load(dir.file("none.ini"));
  // A default-constructed object stands for the built-in defaults, so the colour table need not be
  // spelled out here.
  const WorkbenchSettings built;
  EXPECT_TRUE(l.problems.empty());
  EXPECT_EQ(l.s.FontName, "Courier New");
  EXPECT_EQ(l.s.FontSize, 8);
  EXPECT_EQ(l.s.CompilerType, 0);  // a missing key means Small C
  EXPECT_EQ(l.s.HeapStart, 3756);
  EXPECT_EQ(l.s.HeapSize, 1536);
  EXPECT_EQ(l.s.OptimizeLevel, 1);
  EXPECT_EQ(l.s.AutoLinkerMode, 0);
  EXPECT_TRUE(l.s.AutoFormat);
  EXPECT_TRUE(l.s.AutoRun);
  EXPECT_FALSE(l.s.LoadSheets);
  EXPECT_EQ(l.s.AsmColors, built.AsmColors);
  EXPECT_TRUE(l.s.RecentFiles.empty());
  // Loading must not create the file as a side effect.
  EXPECT_FALSE(base::files::exists(dir.file("none.ini")));
}

TEST(Settings, EveryKeyRoundTrips) {
  tvc::test::TempDir dir;
  WorkbenchSettings s;
  s.AsmEditorColor = 0x102030;
  s.AsmFontColor = 0x405060;
  // Every slot gets its own colour (0x010101, 0x020202 and so on), so two slots swapped on the way
  // to the file or back would fail the comparison.
  for (int i = 0; i < kAsmColorCount; ++i) s.AsmColors[i] = 0x010101u * (i + 1);
  s.CEditorColor = 0xABCDEF;
  // A value with leading zeros shows that the padding of the hex text does no harm on the way
  // back.
  s.CFontColor = 0x0000FE;
  for (int i = 0; i < kCColorCount; ++i) s.CColors[i] = 0x0A0B0Cu + i;
  s.FontName = "Liberation Mono";
  s.FontSize = 11;
  s.AutoFormat = false;
  s.AutoRun = false;
  s.CloseFoldersAfterLoad = true;
  s.LoadSheets = true;
  s.DefPathCas = "/tmp/cas out";
  s.Emulator = "/opt/vextrel";
  s.EmulatorParams = "/w2 %cas%";
  s.CompilerType = 1;
  s.OptimizeLevel = 0;
  s.AutoLinkerMode = 1;
  s.HeapStart = 40000;
  s.HeapSize = 100;
  s.AutoLinkerViewRect = {10, 20, 810, 620};
  s.WorksheetDefPath = "/w";
  s.AsmSourceDirs = {"/a", "/b"};
  s.CSourceDirs = {"/c"};
  s.AutoLinkFiles = {"/lib/x.alnk"};
  // Spaces and an ampersand in a path must survive unchanged.
  s.RecentFiles = {"/p/one & two.c", "/p/b.zq80asm"};
  ASSERT_FALSE(SettingsFile(dir.file("q.ini")).Save(s).has_value());

  const Loaded l = load(dir.file("q.ini"));
  EXPECT_TRUE(l.problems.empty());
  EXPECT_EQ(l.s.AsmEditorColor, s.AsmEditorColor);
  EXPECT_EQ(l.s.AsmFontColor, s.AsmFontColor);
  EXPECT_EQ(l.s.AsmColors, s.AsmColors);
  EXPECT_EQ(l.s.CEditorColor, s.CEditorColor);
  EXPECT_EQ(l.s.CFontColor, s.CFontColor);
  EXPECT_EQ(l.s.CColors, s.CColors);
  EXPECT_EQ(l.s.FontName, s.FontName);
  EXPECT_EQ(l.s.FontSize, s.FontSize);
  EXPECT_EQ(l.s.AutoFormat, s.AutoFormat);
  EXPECT_EQ(l.s.AutoRun, s.AutoRun);
  EXPECT_EQ(l.s.CloseFoldersAfterLoad, s.CloseFoldersAfterLoad);
  EXPECT_EQ(l.s.LoadSheets, s.LoadSheets);
  EXPECT_EQ(l.s.DefPathCas, s.DefPathCas);
  EXPECT_EQ(l.s.Emulator, s.Emulator);
  EXPECT_EQ(l.s.EmulatorParams, s.EmulatorParams);
  EXPECT_EQ(l.s.CompilerType, s.CompilerType);
  EXPECT_EQ(l.s.OptimizeLevel, s.OptimizeLevel);
  EXPECT_EQ(l.s.AutoLinkerMode, s.AutoLinkerMode);
  EXPECT_EQ(l.s.HeapStart, s.HeapStart);
  EXPECT_EQ(l.s.HeapSize, s.HeapSize);
  EXPECT_EQ(l.s.AutoLinkerViewRect.left, 10);
  EXPECT_EQ(l.s.AutoLinkerViewRect.top, 20);
  EXPECT_EQ(l.s.AutoLinkerViewRect.right, 810);
  EXPECT_EQ(l.s.AutoLinkerViewRect.bottom, 620);
  EXPECT_EQ(l.s.WorksheetDefPath, s.WorksheetDefPath);
  EXPECT_EQ(l.s.AsmSourceDirs, s.AsmSourceDirs);
  EXPECT_EQ(l.s.CSourceDirs, s.CSourceDirs);
  EXPECT_EQ(l.s.AutoLinkFiles, s.AutoLinkFiles);
  EXPECT_EQ(l.s.RecentFiles, s.RecentFiles);

  // A round trip would also pass if saving and loading shared the same wrong format. Reading the
  // raw text pins it down: six upper-case hex digits without a prefix, and the rectangle as
  // left,top,right,bottom.
  const base::IniFile ini(dir.file("q.ini"));
  EXPECT_EQ(ini.readString("Colors", "EditorBackground", ""), "102030");
  EXPECT_EQ(ini.readString("ColorsC", "EditorBackground", ""), "ABCDEF");
  EXPECT_EQ(ini.readString("AutoLinkerView", "Dim", ""), "10,20,810,620");
}

// Each save of the settings, the first one included, and each save of the
// session is one safe write of the file.
TEST(Settings, ASaveIsOneSafeWrite) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  // The counter has to exist before the first save, or the rename that creates the file would go
  // uncounted.
  tvc::test::RenameCounter renames(path);
  ASSERT_TRUE(renames.watching());
  WorkbenchSettings s;
  s.AsmSourceDirs = {"/a", "/b"};
  s.RecentFiles = {"/p/one.c", "/p/two.c"};
  ASSERT_FALSE(SettingsFile(path).Save(s).has_value());
  // Each take is expected to give 1, not a running total, so it counts the renames since the take
  // before.
  EXPECT_EQ(renames.take(), 1);
  s.CompilerType = 1;
  s.RecentFiles = {"/p/three.c"};
  ASSERT_FALSE(SettingsFile(path).Save(s).has_value());
  EXPECT_EQ(renames.take(), 1);
  ASSERT_FALSE(
      SettingsFile(path).SaveSession({{{"/p/a.c", false}, {"/p/w", true}}, 1}).has_value());
  EXPECT_EQ(renames.take(), 1);
  // The session shares the file with the settings, so saving it must leave the compiler type and
  // the recent files of the second save in place.
  Loaded l = load(path);
  EXPECT_EQ(l.s.CompilerType, 1);
  EXPECT_EQ(l.s.RecentFiles, std::vector<std::string>{"/p/three.c"});
  std::vector<std::string> problems;
  EXPECT_EQ(SettingsFile(path).LoadSession(problems).tabs.size(), 2u);

  // A file that cannot be written is still reported.
  EXPECT_TRUE(SettingsFile("/nonexistent/folder/q.ini").Save(s).has_value());
}

TEST(Settings, EmptyMissingAndOddValues) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path,
                                     "[CCompiler]\nCompilerType=\n[AsmEdit]\nFontName=\n"
                                     "[Colors]\nMnemonic=a0b0c0\n"
                                     "[AsmPath]\nA=/x\nItem7=\nZ=/y\n"));
  Loaded l = load(path);
  EXPECT_TRUE(l.problems.empty());
  EXPECT_EQ(l.s.CompilerType, 1);  // present but empty keeps Fast C
  EXPECT_EQ(l.s.FontName, "Courier New");
  EXPECT_EQ(l.s.AsmColors[acMnemonic], 0xA0B0C0u);
  // Folders are taken in file order whatever their keys are called, and the empty Item7 is
  // skipped.
  EXPECT_EQ(l.s.AsmSourceDirs, (std::vector<std::string>{"/x", "/y"}));
  ASSERT_FALSE(SettingsFile(path).Save(l.s).has_value());
  const base::IniFile ini(path);
  // Saving renumbers the list from Item0, and the old keys A, Item7 and Z are gone.
  EXPECT_EQ(ini.readSectionValues("AsmPath"),
            (std::vector<std::pair<std::string, std::string>>{{"Item0", "/x"}, {"Item1", "/y"}}));
  EXPECT_FALSE(ini.valueExists("AutoLinkerView", "Dim"));  // never set: not written
}

TEST(Settings, LegacyFolderMigrates) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, "[AsmEdit]\nDefPathAsm=/old\n[AsmPath]\nItem0=/new\n"));
  Loaded l = load(path);
  // The single folder under the old key wins over the Item0 list beside it.
  EXPECT_EQ(l.s.AsmSourceDirs, std::vector<std::string>{"/old"});
  ASSERT_FALSE(SettingsFile(path).Save(l.s).has_value());
  const base::IniFile ini(path);
  EXPECT_FALSE(ini.valueExists("AsmEdit", "DefPathAsm"));
  EXPECT_EQ(ini.readString("AsmPath", "Item0", ""), "/old");
  // With the old key removed, a second load must find the same folder in the list alone.
  EXPECT_EQ(load(path).s.AsmSourceDirs, std::vector<std::string>{"/old"});
}

TEST(Settings, BadValuesKeepTheirDefaultsAndAreReported) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path,
                                     "[Colors]\nMnemonic=zz\nNumber=112233\n"
                                     "[AutoLinkerView]\nDim=1,2\n"
                                     "[AsmEdit]\nFontSize=big\nAutoRun=maybe\nLoadSheets=1\n"
                                     "[CCompiler]\nHeapStart=x12\nHeapSize=99\n"));
  const Loaded l = load(path);
  const WorkbenchSettings built;
  // The five are Mnemonic=zz, Dim with two numbers instead of four, FontSize=big, AutoRun=maybe
  // and HeapStart=x12. Number, LoadSheets and HeapSize are valid and must be taken.
  EXPECT_EQ(l.problems.size(), 5u);
  EXPECT_EQ(l.s.AsmColors[acMnemonic], built.AsmColors[acMnemonic]);
  EXPECT_EQ(l.s.AsmColors[acNumber], 0x112233u);  // reading went on
  // A right edge of -1 is the default that a rejected Dim leaves in place.
  EXPECT_EQ(l.s.AutoLinkerViewRect.right, -1);
  EXPECT_EQ(l.s.FontSize, 8);
  EXPECT_TRUE(l.s.AutoRun);
  EXPECT_TRUE(l.s.LoadSheets);
  EXPECT_EQ(l.s.HeapStart, 3756);
  EXPECT_EQ(l.s.HeapSize, 99);
  EXPECT_NE(l.problems[0].find("'zz' is not a valid integer value"), std::string::npos);
}

TEST(Settings, RecentFilesList) {
  std::vector<std::string> list;
  // Eleven paths, /f0 to /f10, go into a list that holds ten. Each goes to the front, so /f0 drops
  // off the end.
  for (int i = 0; i < 11; ++i) AddRecentFile(list, "/f" + std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f10");
  EXPECT_EQ(list.back(), "/f1");  // the oldest fell off
  // Adding a path already listed moves it: /f8 goes from third place to first, /f10 and /f9 slide
  // down one, and the length stays ten.
  AddRecentFile(list, "/f8");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], "/f8");
  EXPECT_EQ(list[1], "/f10");
  EXPECT_EQ(list[2], "/f9");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/f8"), 1);

  // Gaps close up on reading, and a shorter list leaves no stale key behind.
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, "[RecentFiles]\nFile0=/a\nFile2=/c\n"));
  Loaded l = load(path);
  // File1 is missing, yet reading goes on to File2.
  EXPECT_EQ(l.s.RecentFiles, (std::vector<std::string>{"/a", "/c"}));
  ASSERT_FALSE(SettingsFile(path).Save(l.s).has_value());
  EXPECT_EQ(base::IniFile(path).readSectionValues("RecentFiles"),
            (std::vector<std::pair<std::string, std::string>>{{"File0", "/a"}, {"File1", "/c"}}));
}

TEST(Settings, RecentFilesAreComparedAsTheFileSystemDoes) {
  tvc::test::TempDir dir;
  const std::string lower = dir.file("prog.zq80asm");
  const std::string upper = dir.file("PROG.zq80asm");
  ASSERT_TRUE(base::files::writeFile(lower, "a"));
  // This needs a case-sensitive file system; elsewhere both names would be one file and the list
  // below would come out shorter.
  ASSERT_TRUE(base::files::writeFile(upper, "b"));
  const std::string link = dir.file("link.zq80asm");
  ASSERT_EQ(::symlink(lower.c_str(), link.c_str()), 0);
  std::vector<std::string> list;
  AddRecentFile(list, lower);
  AddRecentFile(list, upper);  // a case apart: another file
  EXPECT_EQ(list, (std::vector<std::string>{upper, lower}));
  // Neither file exists, so there is nothing on the disk to compare; names that differ in case
  // still count as two entries.
  AddRecentFile(list, dir.file("nothere.c"));
  AddRecentFile(list, dir.file("NOTHERE.c"));
  EXPECT_EQ(list.size(), 4u);
  AddRecentFile(list, link);  // the same file under another name moves up
  // The link takes the place of the entry for its target, so the lower-case path is gone and the
  // count stays four.
  EXPECT_EQ(list,
            (std::vector<std::string>{link, dir.file("NOTHERE.c"), dir.file("nothere.c"), upper}));
}

TEST(Settings, SessionRoundTrip) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  // SheetFile9 is left from a longer session and must vanish on saving, while the unrelated key
  // Other must stay.
  ASSERT_TRUE(base::files::writeFile(path, "[SheetFiles]\nSheetFile9=/stale.c,0\nOther=keep\n"));
  Session s;
  s.tabs = {{"/x/a b.zq80asm", false}, {"/x/w.zq80work", true}};
  s.activePage = 1;
  ASSERT_FALSE(SettingsFile(path).SaveSession(s).has_value());
  std::vector<std::string> problems;
  const Session back = SettingsFile(path).LoadSession(problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(back.tabs.size(), 2u);
  EXPECT_EQ(back.tabs[0].path, "/x/a b.zq80asm");
  EXPECT_FALSE(back.tabs[0].worksheet);
  EXPECT_TRUE(back.tabs[1].worksheet);
  EXPECT_EQ(back.activePage, 1);
  EXPECT_EQ(base::IniFile(path).readString("SheetFiles", "Other", ""), "keep");

  ASSERT_TRUE(base::files::writeFile(path, "[SheetFiles]\nSheetFile1=x\nSheetActPage=two\n"));
  const Session bad = SettingsFile(path).LoadSession(problems);
  EXPECT_TRUE(bad.tabs.empty());  // too short to hold ",k"
  EXPECT_EQ(bad.activePage, 0);
  // Only SheetActPage=two is reported; the short tab entry is dropped without a message. The list
  // was still empty after the first load, so the count belongs to this one.
  EXPECT_EQ(problems.size(), 1u);
}

// Reading accepts either letter case and gives no value for other characters. Writing uses upper
// case and pads to six digits, so 0x0a0b0c becomes 0A0B0C.
TEST(Settings, ColorHex) {
  EXPECT_EQ(ColorFromHex("FF8040"), 0xFF8040u);
  EXPECT_EQ(ColorFromHex("ff8040"), 0xFF8040u);
  EXPECT_FALSE(ColorFromHex("GG0000").has_value());
  EXPECT_EQ(ColorToHex(0x0a0b0c), "0A0B0C");
}

}  // namespace
}  // namespace ide
