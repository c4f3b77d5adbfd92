#include "emu/host/Settings.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace emu::host {

namespace {

// What a stored number outside its range becomes.
enum class OutOfRange {
  Default,  // the built-in value
  Clamp,    // the nearest end
};

// When a value is read and written.
enum Use : unsigned {
  Saved = 0,
  Media = 1,        // written at exit only when the media settings are kept
  ReadOnly = 2,     // never written back at exit
  NoWriteBack = 4,  // a missing value is not written at start
};

// One numeric value: its name, its field (whose built-in value in
// EmulatorSettings is the default), its range and its use.
struct DwordKey {
  const char* name;
  uint32_t& (*field)(EmulatorSettings&);
  uint32_t min = 0;
  uint32_t max = UINT32_MAX;
  OutOfRange outside = OutOfRange::Default;
  unsigned use = Saved;
};

// One text value; missing, it stays empty. Texts are written only at exit.
struct StringKey {
  std::string name;
  std::string& (*field)(EmulatorSettings&, int index);
  int index = 0;
  unsigned use = Saved;
};

template <uint32_t EmulatorSettings::*F>
uint32_t& field(EmulatorSettings& s) {
  return s.*F;
}
template <uint32_t DisplayAdjust::*F>
uint32_t& shown(EmulatorSettings& s) {
  return s.display.*F;
}
using S = EmulatorSettings;
using D = DisplayAdjust;

// Every numeric value of the settings key, in the order they are read.
const DwordKey kDwords[] = {
    {"CustomCpuClockFreq", field<&S::CustomCpuClockFreq>, 1, 100000000, OutOfRange::Default,
     ReadOnly},
    {"RelativeSpeed", field<&S::RelativeSpeed>, 10, 100000},
    {"StatusBar", field<&S::StatusBar>},
    {"DoubleScan", field<&S::DoubleScan>},
    {"KeyMapping", field<&S::KeyMapping>},
    {"FastBoot", field<&S::FastBoot>},
    {"SyncSpeed", field<&S::SyncSpeed>},
    {"BlackAndWhite", field<&S::BlackAndWhite>, 0, UINT32_MAX, OutOfRange::Default, Media},
    {"Sound", field<&S::Sound>, 0, 64},
    {"UseGDI", field<&S::UseGDI>},
    {"Model", field<&S::Model>, 0, 6},
    {"RunInBackground", field<&S::RunInBackground>},
    {"VirtualTapeTraps", field<&S::VirtualTapeTraps>},
    {"CrtEmulation", field<&S::CrtEmulation>},
    {"KeepAspectRatio", field<&S::KeepAspectRatio>},
    {"VBlankSync", field<&S::VBlankSync>},
    {"DisplaySaturation", shown<&D::saturation>, 0, 100, OutOfRange::Clamp},
    {"DisplayInterLaceShade", shown<&D::interlaceShade>, 0, 100, OutOfRange::Clamp},
    {"DisplayBrightness", shown<&D::brightness>, 0, 100, OutOfRange::Clamp},
    {"DisplayContrast", shown<&D::contrast>, 0, 100, OutOfRange::Clamp},
    {"DisplayGamma", shown<&D::gamma>, 0, 100, OutOfRange::Clamp},
    {"TapeSound", field<&S::TapeSound>},
    // Written by the configuration dialog and at exit; read by the custom model.
    {"SysROMIndex", field<&S::SysROMIndex>, 0, UINT32_MAX, OutOfRange::Default, NoWriteBack},
    {"ExtROMIndex", field<&S::ExtROMIndex>, 0, UINT32_MAX, OutOfRange::Default, NoWriteBack},
    {"RamSizeIndex", field<&S::RamSizeIndex>, 0, UINT32_MAX, OutOfRange::Default, NoWriteBack},
};

// Every text value: the cartridge, the card slots (slot 0 is "IOCard", 1-3
// "IOCard%i"), the disks ("Disk%u") and the tape folder.
std::vector<StringKey> stringKeys() {
  std::vector<StringKey> keys;
  keys.push_back(
      {"Cart", [](EmulatorSettings& s, int) -> std::string& { return s.Cart; }, 0, Media});
  for (int i = 0; i < 4; ++i)
    keys.push_back({i ? "IOCard" + std::to_string(i) : "IOCard",
                    [](EmulatorSettings& s, int n) -> std::string& { return s.IOCard[n]; }, i});
  for (int i = 0; i < 4; ++i)
    keys.push_back({"Disk" + std::to_string(i),
                    [](EmulatorSettings& s, int n) -> std::string& { return s.Disk[n]; }, i,
                    Media});
  keys.push_back({"TTPAutoMountFolder",
                  [](EmulatorSettings& s, int) -> std::string& { return s.TTPAutoMountFolder; }});
  return keys;
}

uint32_t readDword(base::Registry& reg, const DwordKey& key, uint32_t def) {
  uint32_t value = key.use & NoWriteBack ? reg.readDword(key.name).value_or(def)
                                         : reg.readDwordOrWrite(key.name, def);
  if (value < key.min || value > key.max)
    value = key.outside == OutOfRange::Clamp ? (value < key.min ? key.min : key.max) : def;
  return value;
}

void writeDword(base::Registry& reg, const DwordKey& key, EmulatorSettings& s) {
  reg.writeDword(key.name, key.field(s));
}

}  // namespace

EmulatorSettings loadSettings(base::Registry& reg) {
  EmulatorSettings s;
  EmulatorSettings defaults;
  // The defaults a first run stores reach the file in one write.
  reg.beginUpdate();
  for (const DwordKey& key : kDwords) key.field(s) = readDword(reg, key, key.field(defaults));
  reg.endUpdate();
  for (const StringKey& key : stringKeys())
    if (auto v = reg.readString(key.name)) key.field(s, key.index) = *v;
  return s;
}

bool saveSettings(base::Registry& reg, const EmulatorSettings& settings, bool saveMedia) {
  EmulatorSettings s = settings;
  auto wanted = [saveMedia](unsigned use) {
    return !(use & ReadOnly) && (saveMedia || !(use & Media));
  };
  reg.beginUpdate();  // every value in one write
  for (const StringKey& key : stringKeys()) {
    if (!wanted(key.use)) continue;
    const std::string& value = key.field(s, key.index);
    if (!reg.writeString(key.name, value)) reg.writeString(key.name, "");
  }
  for (const DwordKey& key : kDwords)
    if (wanted(key.use)) writeDword(reg, key, s);
  return reg.endUpdate() && reg.isOpen();
}

bool saveSetting(base::Registry& reg, const EmulatorSettings& settings, const char* name) {
  EmulatorSettings s = settings;
  for (const DwordKey& key : kDwords)
    if (std::string_view(key.name) == name) {
      writeDword(reg, key, s);
      return true;
    }
  return false;
}

}  // namespace emu::host
