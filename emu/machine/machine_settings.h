// The settings the machine itself reads. The host's settings loader fills
// them from the settings key (value names in comments); machine_init sets
// KeyMapping, FastBoot and VirtualTapeTraps to their start values, the rest
// keep what the host gave them.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

struct MachineSettings {
  uint32_t fast_boot = 0;           // FastBoot: keep the fast-boot ROM patch after booting
  uint32_t virtual_tape_traps = 1;  // VirtualTapeTraps
  uint32_t key_mapping = 0;         // KeyMapping
  uint32_t black_and_white = 0;     // BlackAndWhite (also port 59h bit 6)
  uint32_t double_scan = 1;         // DoubleScan
  uint32_t startup_pattern = 0;     // RAM fill byte at a cold reset; 256 or more: one random byte
  uint32_t custom_cpu_clock = 3125000;  // CustomCpuClockFreq (kept, does not change the clock)
  // The folder of the ROM image files; empty: "roms" in the program folder,
  // else $XDG_DATA_HOME/vextrel/roms (~/.local/share/vextrel/roms).
  std::string rom_dir;
  uint32_t tape_sound = 0;             // TapeSound: the tape signal is audible
  uint32_t tape_comparator_level = 0;  // 0-127, the WAV input's hysteresis
  // TTPAutoMountFolder: where nameless TTP loads look; empty: the program folder.
  std::string ttp_automount_folder;
};
extern MachineSettings machine_settings;

// Set by the host's command line (/a): autoload_file then types nothing, and
// clears it when it returns.
extern int autostart_requested;

}  // namespace machine
