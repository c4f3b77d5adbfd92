// Snapshots: the running machine frozen into one ".tvs" file and brought back.
//
// The file is a fixed image of SNAPSHOT_SIZE bytes: eight 4-byte tags, each
// followed by its data (CpuState, port latches and palette, the port inputs,
// RAM, 32 KB of video RAM from the displayed page, CrtcState, the event area,
// IrqState), all little-endian. Cards, cartridge, tapes and disks are not in it.
//
// Usage:
//   snapshot_save("/home/me/game.tvs");     // 1 saved, 0 when it cannot be written
//   snapshot_load("/home/me/game.tvs");     // 1 loaded, 0 refused (machine untouched)
//   std::string why = snapshot_check(bytes);   // empty when an image would load
//
// Saving reads nothing through the devices: the port inputs are taken with
// io_peek, so a save never acknowledges an interrupt or advances a device.
// Loading checks the whole image first (size, magic, clock, the event chain)
// and only then changes the machine. The raster's counters, the frame loop's
// carry, the CRTC address latch and the tone generator's phase ride in the
// event records' callback fields (ignored by every reader of the layout), so a
// loaded machine goes on exactly where the saved one stood; an image without
// them loads with the raster starting its output line anew. Not restored: the
// other latches of ports 7-255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

inline constexpr size_t SNAPSHOT_SIZE = 99351;

// Offsets of the chunks' data in the image.
namespace snapshot_layout {
inline constexpr size_t CPU = 8;
inline constexpr size_t PORT_LATCHES = 79;
inline constexpr size_t PALETTE = 335;
inline constexpr size_t PORT_INPUTS = 343;
inline constexpr size_t RAM = 603;
inline constexpr size_t VIDEO_RAM = 66143;
inline constexpr size_t CRTC = 98915;
inline constexpr size_t EVENTS = 99027;
inline constexpr size_t IRQ = 99327;
inline constexpr size_t VIDEO_RAM_SIZE = 0x8000;
}  // namespace snapshot_layout

// The machine's state as a snapshot image.
std::vector<uint8_t> snapshot_image();
// Why an image would be refused, in words; empty when it would load.
std::string snapshot_check(const std::vector<uint8_t>& image);
// Loads an image that snapshot_check accepts; 0 (nothing changed) for any other.
int snapshot_apply(const std::vector<uint8_t>& image);

// 1 saved; 0 when the file cannot be written (error, when given, says why).
int snapshot_save(const std::string& path, std::string* error = nullptr);
int snapshot_load(const std::string& path);
// The reason the last snapshot_load refused its file (empty after a success).
const std::string& snapshot_last_error();
// For the user, in Hungarian, when the last refusal is one the user can mend
// (a card the saving machine had); empty otherwise.
std::string snapshot_last_error_hint();

}  // namespace machine
