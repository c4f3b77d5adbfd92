/*
 * Checks how the emulator's settings travel between an EmulatorSettings value and a settings file
 * in a temporary directory. Loading fills in what the file lacks, stores those numeric defaults
 * and replaces values out of range; saving writes the structure back, with a flag that decides
 * whether the media values are stored too. Most checks load again or open a second Registry on the
 * same file, so they see what was stored and not the structure in memory.
 */
#include <gtest/gtest.h>

#include "emu/host/Settings.h"
#include "tests/base/RenameCounter.h"
#include "tests/base/TempDir.h"

using namespace emu::host;

namespace {
// Members are initialised in declaration order: the directory must exist before the file is named
// in it, and the name before the registry opens it. Each test gets a new fixture, so none sees
// another's stored values.
struct RegistryFixture : ::testing::Test {
  tvc::test::TempDir dir;
  std::string file = dir.file("Vextrel.ini");
  base::Registry reg{kSettingsKey, file};
};
}  // namespace

using SettingsLoad = RegistryFixture;

TEST_F(SettingsLoad, FirstRunWritesEveryNumericDefault) {
  const EmulatorSettings s = loadSettings(reg);
  const std::pair<const char*, uint32_t> defaults[] = {
      {"CustomCpuClockFreq", 3125000},
      {"RelativeSpeed", 100},
      {"StatusBar", 1},
      {"DoubleScan", 1},
      {"KeyMapping", 0},
      {"FastBoot", 0},
      {"SyncSpeed", 1},
      {"BlackAndWhite", 0},
      {"Sound", 1},
      {"UseGDI", 0},
      {"Model", 2},
      {"RunInBackground", 0},
      {"VirtualTapeTraps", 1},
      {"CrtEmulation", 0},
      {"KeepAspectRatio", 1},
      {"VBlankSync", 0},
      {"DisplaySaturation", 75},
      {"DisplayInterLaceShade", 80},
      {"DisplayBrightness", 50},
      {"DisplayContrast", 50},
      {"DisplayGamma", 25},
      {"TapeSound", 0},
  };
  base::Registry again(kSettingsKey, file);
  for (const auto& [name, value] : defaults) EXPECT_EQ(again.readDword(name), value) << name;
  // Strings are only written at exit.
  EXPECT_FALSE(again.readString("Cart"));
  // The display defaults stand both in the table above and in DisplayAdjust's own initialisers;
  // this ties the two together.
  EXPECT_EQ(s.display, DisplayAdjust{});
}

TEST_F(SettingsLoad, Clamps) {
  struct Case {
    const char* name;
    uint32_t stored;
    // A pointer to member, so that one loop can check a different field for each case.
    uint32_t EmulatorSettings::*field;
    uint32_t used;
  } cases[] = {
      {"RelativeSpeed", 5, &EmulatorSettings::RelativeSpeed, 100},
      {"RelativeSpeed", 200000, &EmulatorSettings::RelativeSpeed, 100},
      {"RelativeSpeed", 500, &EmulatorSettings::RelativeSpeed, 500},
      {"Model", 9, &EmulatorSettings::Model, 2},
      {"Model", 6, &EmulatorSettings::Model, 6},
      {"Sound", 65, &EmulatorSettings::Sound, 1},
      {"Sound", 64, &EmulatorSettings::Sound, 64},
      {"Sound", 2, &EmulatorSettings::Sound, 2},
      {"Sound", 5, &EmulatorSettings::Sound, 5},
      {"Sound", 0xFFFFFFFF, &EmulatorSettings::Sound, 1},
      {"Sound", 0, &EmulatorSettings::Sound, 0},
      {"CustomCpuClockFreq", 0, &EmulatorSettings::CustomCpuClockFreq, 3125000},
      {"CustomCpuClockFreq", 100000001, &EmulatorSettings::CustomCpuClockFreq, 3125000},
      {"CustomCpuClockFreq", 4000000, &EmulatorSettings::CustomCpuClockFreq, 4000000},
  };
  // A value out of range falls back to the default, not to the nearest limit: speeds 5 and 200000
  // both give 100. The cases share one registry, each overwriting its name's earlier value.
  for (const auto& c : cases) {
    reg.writeDword(c.name, c.stored);
    EXPECT_EQ(loadSettings(reg).*c.field, c.used) << c.name << " " << c.stored;
  }
  // Gamma is limited instead: 150 gives 100, not the default 25.
  reg.writeDword("DisplayGamma", 150);
  EXPECT_EQ(loadSettings(reg).display.gamma, 100u);
}

TEST_F(SettingsLoad, SaveKeepsMediaWhenAskedAndRoundTrips) {
  EmulatorSettings s = loadSettings(reg);
  s.Disk[0] = "old.dsk";
  s.Cart = "old.rom";
  s.BlackAndWhite = 0;
  saveSettings(reg, s, true);

  s.Disk[0] = "new.dsk";
  s.Cart = "new.rom";
  s.BlackAndWhite = 1;
  s.Sound = 16;
  s.IOCard[2] = "card.rom";
  s.TTPAutoMountFolder = "/tapes";
  s.display.gamma = 40;
  // With false, the disk, the cartridge and BlackAndWhite keep their stored values, while the
  // sound, card, folder and gamma are still written.
  saveSettings(reg, s, false);

  const EmulatorSettings back = loadSettings(reg);
  EXPECT_EQ(back.Disk[0], "old.dsk");
  EXPECT_EQ(back.Cart, "old.rom");
  EXPECT_EQ(back.BlackAndWhite, 0u);
  EXPECT_EQ(back.Sound, 16u);
  EXPECT_EQ(back.IOCard[2], "card.rom");
  EXPECT_EQ(back.TTPAutoMountFolder, "/tapes");
  EXPECT_EQ(back.display.gamma, 40u);
}

TEST_F(SettingsLoad, EverySavedValueComesBackAndOneValueCanBeWrittenAlone) {
  EmulatorSettings s = loadSettings(reg);
  // The numbers that have a default in the first test all differ from it here, so a field left out
  // of saving or loading would break the equality below.
  s.RelativeSpeed = 250;
  s.StatusBar = 0;
  s.DoubleScan = 0;
  s.KeyMapping = 2;
  s.FastBoot = 1;
  s.SyncSpeed = 0;
  s.BlackAndWhite = 1;
  s.Sound = 32;
  s.UseGDI = 3;
  s.Model = 5;
  s.RunInBackground = 1;
  s.VirtualTapeTraps = 0;
  s.CrtEmulation = 1;
  s.KeepAspectRatio = 0;
  s.VBlankSync = 1;
  s.display = {10, 20, 30, 40, 60};
  s.Cart = "c.rom";
  s.IOCard = {"a.rom", "b.rom", "c.rom", "d.rom"};
  s.Disk = {"0.dsk", "1.dsk", "2.dsk", "3.dsk"};
  s.TTPAutoMountFolder = "/tapes";
  s.TapeSound = 1;
  s.SysROMIndex = 1;
  s.ExtROMIndex = 2;
  s.RamSizeIndex = 3;
  saveSettings(reg, s, true);
  EXPECT_EQ(loadSettings(reg), s);

  // The configuration dialog's choice reaches the key at once, nothing else.
  EmulatorSettings changed = s;
  // Two fields change but one is named: the stored RamSizeIndex goes from 3 to 1, and Sound stays
  // 32.
  changed.RamSizeIndex = 1;
  changed.Sound = 0;
  EXPECT_TRUE(saveSetting(reg, changed, "RamSizeIndex"));
  EXPECT_FALSE(saveSetting(reg, changed, "NoSuchValue"));
  EXPECT_EQ(base::Registry(kSettingsKey, file).readDword("RamSizeIndex"), 1u);
  EXPECT_EQ(base::Registry(kSettingsKey, file).readDword("Sound"), 32u);
}

// The first run's defaults and each save at exit are one safe write each.
TEST_F(SettingsLoad, FirstRunAndSaveAreOneSafeWriteEach) {
  // Watching must start before the first load. A safe write ends in one rename, so defaults stored
  // one by one would count 22.
  tvc::test::RenameCounter renames(file);
  ASSERT_TRUE(renames.watching());
  EmulatorSettings s = loadSettings(reg);
  EXPECT_EQ(renames.take(), 1);
  loadSettings(reg);  // the defaults are there now: nothing to write
  EXPECT_EQ(renames.take(), 0);
  s.Sound = 32;
  s.Cart = "c.rom";
  saveSettings(reg, s, true);
  EXPECT_EQ(renames.take(), 1);
  base::Registry again(kSettingsKey, file);
  EXPECT_EQ(loadSettings(again), s);
}
