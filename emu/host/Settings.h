// The emulator's settings, kept as named values of its settings key. One
// table in Settings.cpp names each value with its type, range and use; the
// defaults are the built-in values of EmulatorSettings. loadSettings reads
// every value, writes the default of each missing numeric value back (so a
// first run leaves a complete key) and mends what is out of range;
// saveSettings writes them at exit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/Registry.h"

namespace emu::host {

// Saturation, brightness, gamma, contrast, interlace shade: the order of the
// machine's display adjustment record.
struct DisplayAdjust {
  uint32_t saturation = 75;
  uint32_t brightness = 50;
  uint32_t gamma = 25;
  uint32_t contrast = 50;
  uint32_t interlaceShade = 80;
  bool operator==(const DisplayAdjust&) const = default;
};

struct EmulatorSettings {
  uint32_t CustomCpuClockFreq = 3125000;
  uint32_t RelativeSpeed = 100;
  uint32_t StatusBar = 1;
  uint32_t DoubleScan = 1;
  uint32_t KeyMapping = 0;
  uint32_t FastBoot = 0;
  uint32_t SyncSpeed = 1;
  uint32_t BlackAndWhite = 0;
  uint32_t Sound = 1;
  uint32_t UseGDI = 0;
  uint32_t Model = 2;
  uint32_t RunInBackground = 0;
  uint32_t VirtualTapeTraps = 1;
  uint32_t CrtEmulation = 0;
  uint32_t KeepAspectRatio = 1;
  uint32_t VBlankSync = 0;
  DisplayAdjust display;
  std::string Cart;
  std::array<std::string, 4> IOCard;  // slot 0 is "IOCard", 1-3 "IOCard%i"
  std::array<std::string, 4> Disk;    // "Disk%u"
  std::string TTPAutoMountFolder;
  uint32_t TapeSound = 0;
  // Written by the configuration dialog and at exit; read by the custom model.
  uint32_t SysROMIndex = 0;
  uint32_t ExtROMIndex = 0;
  uint32_t RamSizeIndex = 0;
  bool operator==(const EmulatorSettings&) const = default;
};

// The settings key's path.
inline constexpr const char* kSettingsKey = "Software\\Emulators\\Vextrel";

EmulatorSettings loadSettings(base::Registry& reg);

// saveMedia false keeps the stored disks, cartridge and black-and-white value
// (a command-line switch asked for them only for this run).
// False when the settings file could not be written (Registry::lastError says why).
bool saveSettings(base::Registry& reg, const EmulatorSettings& s, bool saveMedia);

// Writes the one numeric value `name` now (a dialog's choice that the machine
// reads before the exit); false when the table has no such value.
bool saveSetting(base::Registry& reg, const EmulatorSettings& s, const char* name);

}  // namespace emu::host
