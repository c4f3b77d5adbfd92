#include "emu/host/Settings.h"

namespace emu::host {

namespace {

void readFlagOrValue(base::Registry& reg, const char* name, uint32_t& value) {
  value = reg.readDwordOrWrite(name, value);
}

void readClampedTo100(base::Registry& reg, const char* name, uint32_t& value) {
  value = reg.readDwordOrWrite(name, value);
  if (value > 100) value = 100;
}

void readString(base::Registry& reg, const std::string& name, std::string& value) {
  if (auto v = reg.readString(name)) value = *v;
}

}  // namespace

EmulatorSettings loadSettings(base::Registry& reg) {
  EmulatorSettings s;
  readFlagOrValue(reg, "CustomCpuClockFreq", s.CustomCpuClockFreq);
  if (s.CustomCpuClockFreq == 0 || s.CustomCpuClockFreq > 100000000) s.CustomCpuClockFreq = 3125000;
  readFlagOrValue(reg, "RelativeSpeed", s.RelativeSpeed);
  if (s.RelativeSpeed < 10 || s.RelativeSpeed > 100000) s.RelativeSpeed = 100;
  readFlagOrValue(reg, "StatusBar", s.StatusBar);
  readFlagOrValue(reg, "DoubleScan", s.DoubleScan);
  readFlagOrValue(reg, "KeyMapping", s.KeyMapping);
  readFlagOrValue(reg, "FastBoot", s.FastBoot);
  readFlagOrValue(reg, "SyncSpeed", s.SyncSpeed);
  readFlagOrValue(reg, "BlackAndWhite", s.BlackAndWhite);
  readFlagOrValue(reg, "Sound", s.Sound);
  if (s.Sound > 64) s.Sound = 1;
  readFlagOrValue(reg, "UseGDI", s.UseGDI);
  readFlagOrValue(reg, "Model", s.Model);
  readFlagOrValue(reg, "RunInBackground", s.RunInBackground);
  readFlagOrValue(reg, "VirtualTapeTraps", s.VirtualTapeTraps);
  readFlagOrValue(reg, "CrtEmulation", s.CrtEmulation);
  readFlagOrValue(reg, "KeepAspectRatio", s.KeepAspectRatio);
  readFlagOrValue(reg, "VBlankSync", s.VBlankSync);
  readClampedTo100(reg, "DisplaySaturation", s.display.saturation);
  readClampedTo100(reg, "DisplayInterLaceShade", s.display.interlaceShade);
  readClampedTo100(reg, "DisplayBrightness", s.display.brightness);
  readClampedTo100(reg, "DisplayContrast", s.display.contrast);
  readClampedTo100(reg, "DisplayGamma", s.display.gamma);
  readString(reg, "Cart", s.Cart);
  readString(reg, "IOCard", s.IOCard[0]);
  for (int i = 1; i < 4; ++i) readString(reg, "IOCard" + std::to_string(i), s.IOCard[i]);
  for (int i = 0; i < 4; ++i) readString(reg, "Disk" + std::to_string(i), s.Disk[i]);
  if (auto v = reg.readString("TTPAutoMountFolder"); v && !v->empty()) s.TTPAutoMountFolder = *v;
  readFlagOrValue(reg, "TapeSound", s.TapeSound);
  if (s.Model >= 7) s.Model = 2;
  // Not written back when missing: the configuration dialog and the exit do.
  s.SysROMIndex = reg.readDword("SysROMIndex").value_or(0);
  s.ExtROMIndex = reg.readDword("ExtROMIndex").value_or(0);
  s.RamSizeIndex = reg.readDword("RamSizeIndex").value_or(0);
  return s;
}

void saveSettings(base::Registry& reg, const EmulatorSettings& s, bool saveMedia) {
  auto str = [&](const std::string& name, const std::string& value) {
    if (!reg.writeString(name, value)) reg.writeString(name, "");
  };
  if (saveMedia) {
    for (int i = 0; i < 4; ++i) str("Disk" + std::to_string(i), s.Disk[i]);
    str("Cart", s.Cart);
    reg.writeDword("BlackAndWhite", s.BlackAndWhite);
  }
  str("IOCard", s.IOCard[0]);
  for (int i = 1; i < 4; ++i) str("IOCard" + std::to_string(i), s.IOCard[i]);
  const std::pair<const char*, uint32_t> dwords[] = {
      {"Model", s.Model},
      {"RelativeSpeed", s.RelativeSpeed},
      {"StatusBar", s.StatusBar},
      {"DoubleScan", s.DoubleScan},
      {"KeyMapping", s.KeyMapping},
      {"FastBoot", s.FastBoot},
      {"SyncSpeed", s.SyncSpeed},
      {"Sound", s.Sound},
      {"UseGDI", s.UseGDI},
      {"RunInBackground", s.RunInBackground},
      {"VirtualTapeTraps", s.VirtualTapeTraps},
  };
  for (const auto& [name, value] : dwords) reg.writeDword(name, value);
  str("TTPAutoMountFolder", s.TTPAutoMountFolder);
  const std::pair<const char*, uint32_t> rest[] = {
      {"DisplaySaturation", s.display.saturation},
      {"DisplayInterLaceShade", s.display.interlaceShade},
      {"DisplayBrightness", s.display.brightness},
      {"DisplayContrast", s.display.contrast},
      {"DisplayGamma", s.display.gamma},
      {"TapeSound", s.TapeSound},
      {"CrtEmulation", s.CrtEmulation},
      {"KeepAspectRatio", s.KeepAspectRatio},
      {"VBlankSync", s.VBlankSync},
      {"SysROMIndex", s.SysROMIndex},
      {"ExtROMIndex", s.ExtROMIndex},
      {"RamSizeIndex", s.RamSizeIndex},
  };
  for (const auto& [name, value] : rest) reg.writeDword(name, value);
}

}  // namespace emu::host
