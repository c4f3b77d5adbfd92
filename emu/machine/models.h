// The machine models: their ROM images, patches and RAM types, the fast-boot
// patch, and the memory reset.
//
// The maker's ROM images are read from the ROM folder (rom_folder()):
// sys12.rom, sys21.rom, sys22.rom (16 KB each), ext1.rom (4 KB), ext2.rom
// (8 KB); model 3's patch lists from model3-sys.patch and model3-ext.patch
// (records of a 32-bit little-endian offset and a value byte, ended by the
// offset FFFFFFFFh). A missing SYS image makes the model run our replacement
// ROM (replacement_rom.h), or FFh when none is built in; each missing file is
// reported once.
//
// Usage:
//   model_setup(5);      // ROM copies and RAM type of model 5
//   memory_reset();      // RAM fill, current model, paging 0, card resets
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

inline constexpr int MODEL_COUNT = 7;
inline constexpr int MODEL_CUSTOM = 6;
// The models' short names, as the status bar shows them.
extern const char* const model_names[MODEL_COUNT];

extern int current_model;
// The built-in 16 KB SYS ROM 1.2 image (the plug-in's basic_rom slot).
extern uint8_t sys12_image[0x4000];

// Where the ROM files are looked for: the rom_dir setting; else "roms"
// beside the program (in program_folder) when that exists; else the user's
// data folder.
std::string rom_folder_of(const std::string& program_folder);
// The same for the program of machine_init.
std::string rom_folder();
// The ROM images and patch lists of folder that exist (UTF-8 paths): the
// files the machine reads its ROMs from, inputs that no output may replace.
std::vector<std::string> rom_files_in(const std::string& folder);
// Forgets the ROM files read so far (machine_init, a new ROM folder).
void rom_images_reload();
// Whether a missing ROM image is reported when a model is set up (on unless
// turned off).
void rom_reports_enable(bool on);
// True when the SYS ROM of the current model came from our replacement ROM.
bool running_replacement_rom();

void model_setup(int model);
void memory_reset();
// The end of a fast boot on models 1-3: the patch kept (keep) or the image's
// own bytes back.
void fast_boot_finish(int keep);
// The fast-boot patch switched on for the current model (model 5: its one byte).
void fast_boot_start();
// Model 5's fast-boot byte: 18h on, 20h off.
void fast_boot_model5(bool on);
// The end of a boot, and a changed FastBoot setting: the current model's patch
// as machine_settings.fast_boot says (model 5 its byte, models 1-3 the patch
// kept or the image's bytes back).
void fast_boot_apply();

// Writes "memdump.bin" in `folder` with what mem_read sees at 0000h-FFFFh
// (safe write: a failed one keeps the old file); the status line says whether
// it was saved.
bool memory_dump(const std::string& folder);

}  // namespace machine
