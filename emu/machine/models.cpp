#include "emu/machine/models.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "base/Files.h"
#include "base/Registry.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/replacement_rom.h"
#include "emu/machine/rom_files.h"

namespace machine {

const char* const model_names[MODEL_COUNT] = {"32kB/v1.2", "32kB+/v1.2", "64kB/v1.2", "64kB/v1.2c",
                                              "64kB/v2.1", "64kB/v2.2",  "Saját"};
int current_model = 2;
uint8_t sys12_image[0x4000];

namespace {

enum SysImage { SYS12, SYS21, SYS22 };
enum ExtImage { EXT1, EXT2 };

struct ModelEntry {
  SysImage sys;
  ExtImage ext;
  uint32_t ext_length;
  uint32_t ext_offset;
  bool patched;  // model 3's two patch lists
  int ram_type;
};

constexpr ModelEntry model_table[6] = {
    {SYS12, EXT1, 0x1000, 0x3000, false, 0}, {SYS12, EXT1, 0x1000, 0x3000, false, 1},
    {SYS12, EXT1, 0x1000, 0x3000, false, 2}, {SYS12, EXT1, 0x1000, 0x3000, true, 2},
    {SYS21, EXT2, 0x2000, 0x2000, false, 3}, {SYS22, EXT2, 0x2000, 0x2000, false, 3},
};

constexpr const char* sys_files[3] = {"sys12.rom", "sys21.rom", "sys22.rom"};
constexpr const char* ext_files[2] = {"ext1.rom", "ext2.rom"};
constexpr const char* sys_patch_file = "model3-sys.patch";
constexpr const char* ext_patch_file = "model3-ext.patch";
constexpr uint32_t EXT_PATCH_BASE = 0x2000;

struct PatchRecord {
  int32_t offset;
  uint8_t value;
};

// The ROM files as read from the ROM folder; empty when missing.
struct RomSet {
  bool loaded = false;
  std::optional<std::vector<uint8_t>> sys[3];
  std::optional<std::vector<uint8_t>> ext[2];
  std::vector<PatchRecord> sys_patch, ext_patch;
  std::set<std::string> reported;
};
RomSet roms;
// Off while machine_init sets up its stand-in model: the model the program
// then picks names the images it is missing.
bool report_missing_images = true;
// The maker's SYS image of the current model is missing: our ROM (or FFh) stands in.
bool replacement_running = false;

// The fast-boot patch of SYS ROM 1.2: the memory test and the start-up waits skipped.
struct FastBootSite {
  uint16_t offset;
  std::vector<uint8_t> bytes;
};
const FastBootSite fast_boot_sites[] = {
    {0x0275, {0x00, 0x00, 0x00, 0x18}},
    {0x0285, {0x00, 0x00, 0x00, 0x18}},
    {0x0295, {0x00, 0x00, 0x00, 0x21, 0x00, 0xC0}},
    {0x1A19, {0xC3, 0x77, 0xDA}},
};
constexpr uint16_t MODEL5_FAST_BOOT = 0x0F21;

std::vector<PatchRecord> read_patch(const std::string& path) {
  std::vector<PatchRecord> records;
  const auto data = read_file_prefix(path, 1 << 20);
  if (!data) return records;
  for (size_t i = 0; i + 5 <= data->size(); i += 5) {
    const uint8_t* p = data->data() + i;
    const int32_t offset =
        static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    if (offset == -1) break;
    records.push_back({offset, p[4]});
  }
  return records;
}

// Writes every record that falls inside the area; others are ignored.
void apply_patch(const std::vector<PatchRecord>& list, uint8_t* area, size_t area_size,
                 size_t base) {
  for (const PatchRecord& r : list)
    if (r.offset >= 0 && base + static_cast<size_t>(r.offset) < area_size)
      area[base + static_cast<size_t>(r.offset)] = r.value;
}

// A 16 KB ROM copy: the image's bytes (at most 16 KB), then FFh.
void fill_rom(uint8_t* rom, std::span<const uint8_t> image) {
  std::memset(rom, 0xFF, PAGE_SIZE);
  // An empty image may have no data pointer at all, which memcpy must not get.
  if (!image.empty()) std::memcpy(rom, image.data(), std::min(image.size(), size_t{PAGE_SIZE}));
}

void load_roms() {
  if (roms.loaded) return;
  const std::string folder = rom_folder();
  for (int i = 0; i < 3; ++i)
    roms.sys[i] = read_file_prefix(base::files::joinPath(folder, sys_files[i]), 0x4000);
  for (int i = 0; i < 2; ++i)
    roms.ext[i] = read_file_prefix(base::files::joinPath(folder, ext_files[i]), 0x4000);
  roms.sys_patch = read_patch(base::files::joinPath(folder, sys_patch_file));
  roms.ext_patch = read_patch(base::files::joinPath(folder, ext_patch_file));
  const auto& sys12 = roms.sys[SYS12];
  fill_rom(sys12_image, sys12 && !sys12->empty() ? std::span<const uint8_t>(*sys12)
                                                 : replacement_rom_images().sys);
  roms.loaded = true;
}

// A missing image is named once, with what runs in its place: for a SYS
// image our own system ROM (or an empty ROM), for an EXT image the SYS ROM
// that was found, without an EXT ROM.
void report_missing(const std::string& file, const std::string& what_runs) {
  if (!report_missing_images || !roms.reported.insert(file).second) return;
  machine_host().status_message("Hiányzó ROM-kép: " + file + " (" + what_runs + ").");
}

void report_missing_sys(const char* file) {
  report_missing(file,
                 replacement_rom_images().sys.empty() ? "üres ROM" : "a saját rendszer-ROM fut");
}

// The EXT bytes placed so that they end at the end of the EXT area.
void place_ext_at_top(const uint8_t* data, size_t length) {
  length = std::min<size_t>(length, PAGE_SIZE) & ~size_t{0xFF};
  if (length) std::memcpy(ext_area + PAGE_SIZE - length, data, length);  // data may be null
}

// A built-in SYS image into the SYS ROM copy. False when the file is missing
// and the replacement ROM (or FFh) stands in.
bool copy_sys(SysImage which) {
  const auto& image = roms.sys[which];
  if (image && !image->empty()) {
    fill_rom(sys_rom, *image);
    return true;
  }
  report_missing_sys(sys_files[which]);
  const auto rep = replacement_rom_images();
  fill_rom(sys_rom, rep.sys);
  place_ext_at_top(rep.ext.data(), rep.ext.size());
  return false;
}

// `sys_name`: the SYS ROM that runs beside it, for the message of a missing
// EXT image.
void copy_ext(ExtImage which, uint32_t length, uint32_t offset, const std::string& sys_name) {
  const auto& image = roms.ext[which];
  if (!image || image->empty()) {
    report_missing(ext_files[which], "a(z) " + sys_name + " fut EXT ROM nélkül");
    return;
  }
  std::memcpy(ext_area + offset, image->data(), std::min<size_t>(length, image->size()));
}

std::string registry_string(const char* name) {
  base::Registry* reg = machine_host().registry();
  if (!reg) return {};
  return reg->readString(name).value_or("");
}

void setup_custom_model() {
  uint32_t sys_index = registry_dword("SysROMIndex", 0);
  if (sys_index > 3) sys_index = 0;
  replacement_running = false;
  if (sys_index == 3) {
    // An unreadable file leaves the previous contents.
    if (auto data = read_file_prefix(registry_string("SysROMPath"), PAGE_SIZE))
      std::memcpy(sys_rom, data->data(), data->size());
  } else {
    replacement_running = !copy_sys(static_cast<SysImage>(sys_index));
  }
  std::memset(ext_area, 0xFF, PAGE_SIZE);
  uint32_t ext_index = registry_dword("ExtROMIndex", 0);
  if (ext_index > 2) ext_index = 0;
  if (replacement_running) {
    const auto rep = replacement_rom_images();
    place_ext_at_top(rep.ext.data(), rep.ext.size());
  } else if (ext_index == 2) {
    if (auto data = read_file_prefix(registry_string("ExtROMPath"), PAGE_SIZE))
      place_ext_at_top(data->data(), data->size());
  } else {
    const std::string sys_name = sys_index == 3
                                     ? base::files::fileNameOf(registry_string("SysROMPath"))
                                     : std::string(sys_files[sys_index]);
    if (ext_index == 0)
      copy_ext(EXT1, 0x1000, 0x3000, sys_name);
    else
      copy_ext(EXT2, 0x2000, 0x2000, sys_name);
  }
  page_map.ram_type = static_cast<int>(registry_dword("RamSizeIndex", 2) & 3);
  machine_settings.custom_cpu_clock =
      registry_dword("CustomCpuClockFreq", machine_settings.custom_cpu_clock);
}

}  // namespace

std::string rom_folder() { return rom_folder_of(machine_program_folder()); }

std::string rom_folder_of(const std::string& program_folder) {
  if (!machine_settings.rom_dir.empty()) return machine_settings.rom_dir;
  const std::string beside = base::files::joinPath(program_folder, "roms");
  if (base::files::exists(beside)) return beside;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::string data = xdg && *xdg ? xdg : std::string(home ? home : "") + "/.local/share";
  return data + "/vextrel/roms";
}

std::vector<std::string> rom_files_in(const std::string& folder) {
  std::vector<std::string> files;
  const auto add = [&](const char* name) {
    const std::string path = base::files::joinPath(folder, name);
    if (base::files::exists(path)) files.push_back(path);
  };
  for (const char* name : sys_files) add(name);
  for (const char* name : ext_files) add(name);
  add(sys_patch_file);
  add(ext_patch_file);
  return files;
}

void rom_images_reload() { roms = RomSet{}; }

void rom_reports_enable(bool on) { report_missing_images = on; }

bool running_replacement_rom() {
  return replacement_running && !replacement_rom_images().sys.empty();
}

void model_setup(int model) {
  load_roms();
  tape_traps_installed = 0;  // the fresh ROM copy carries no trap patches
  current_model = model;
  if (model >= 0 && model < MODEL_CUSTOM) {
    const ModelEntry& row = model_table[model];
    std::memset(ext_area, 0xFF, PAGE_SIZE);
    replacement_running = !copy_sys(row.sys);
    if (!replacement_running) {
      if (row.patched) apply_patch(roms.sys_patch, sys_rom, PAGE_SIZE, 0);
      copy_ext(row.ext, row.ext_length, row.ext_offset, sys_files[row.sys]);
      if (row.patched) apply_patch(roms.ext_patch, ext_area, PAGE_SIZE, EXT_PATCH_BASE);
    }
    page_map.ram_type = row.ram_type;
    z80.clock_hz = CPU_CLOCK_HZ;
  } else {
    setup_custom_model();
  }
  if (model == 5)
    fast_boot_model5(machine_settings.fast_boot != 0);
  else if (model == 2)
    fast_boot_finish(static_cast<int>(machine_settings.fast_boot));
  if (machine_settings.virtual_tape_traps) tape_traps_install();
}

void fast_boot_model5(bool on) {
  // The patch sites belong to the maker's ROM; our own ROM boots fast anyway.
  if (current_model != 5 || replacement_running) return;
  sys_rom[MODEL5_FAST_BOOT] = on ? 0x18 : 0x20;
}

void fast_boot_finish(int keep) {
  if (current_model < 1 || current_model > 3 || replacement_running) return;
  for (const FastBootSite& site : fast_boot_sites)
    for (size_t i = 0; i < site.bytes.size(); ++i)
      sys_rom[site.offset + i] = keep ? site.bytes[i] : sys12_image[site.offset + i];
}

void fast_boot_apply() {
  if (current_model == 5)
    fast_boot_model5(machine_settings.fast_boot != 0);
  else
    fast_boot_finish(static_cast<int>(machine_settings.fast_boot));
}

void fast_boot_start() {
  if (current_model == 5)
    fast_boot_model5(true);
  else
    fast_boot_finish(1);
}

void memory_reset() {
  uint32_t pattern = machine_settings.startup_pattern;
  if (pattern >= 256) pattern = static_cast<uint32_t>(std::rand()) & 0xFF;
  std::memset(ram, static_cast<int>(pattern), sizeof ram);
  model_setup(current_model);
  if (machine_settings.fast_boot && current_model == 5) fast_boot_model5(true);
  card_slot = 0;
  page_map_reset();
  io_cards_reset();
}

bool memory_dump(const std::string& folder) {
  std::string image(0x10000, '\0');
  for (uint32_t a = 0; a < 0x10000; ++a)
    image[a] = static_cast<char>(mem_read(static_cast<uint16_t>(a)));
  std::string why;
  if (!base::files::writeFile(base::files::joinPath(folder, "memdump.bin"), image, &why)) {
    machine_host().status_message(not_saved_message("memdump.bin", why));
    return false;
  }
  machine_host().status_message("Memory to 'memdump.bin' saved.");
  return true;
}

}  // namespace machine
