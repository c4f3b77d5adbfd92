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
// them loads with the raster starting its output line anew. A record whose
// values the raster and the frame loop could not run from (a damaged or
// crafted file) is ignored as a whole: the image loads as one without it and
// the status line says so. Not restored: the other latches of ports 7-255.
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

// The raster record: 56 bytes, 8 in each event record's callback field, opened
// by the mark "RPOS" and closed by a checksum over the bytes before it. The
// offsets of its values (little-endian; one byte each from COUNTERS on: the
// character, scan line, row, adjust, horizontal and vertical sync counters, the
// sync flags and the display-off bits).
namespace raster_record {
inline constexpr size_t SIZE = 56;
inline constexpr size_t COUNTERS = 4;
inline constexpr size_t FETCH_ADDRESS = 12;      // 16 bits
inline constexpr size_t ROW_START_ADDRESS = 14;  // 16 bits
inline constexpr size_t OUTPUT_LINE = 16;        // 32 bits
inline constexpr size_t WRITE_OFFSET = 20;       // 32 bits, into frame_buffer
inline constexpr size_t LINE_EXTRA = 24;         // 16 bits: the saver's frame_line_extra
inline constexpr size_t FIELD_PARITY = 26;
inline constexpr size_t LAST_INTERLACE = 27;
inline constexpr size_t RASTER_ODD = 28;
inline constexpr size_t CRTC_ADDRESS = 29;
inline constexpr size_t SOUND_LEVEL = 30;
inline constexpr size_t CARRY = 32;             // 32 bits, signed
inline constexpr size_t PREVIOUS_TSTATES = 36;  // 32 bits, signed
inline constexpr size_t SOUND_PHASE = 40;       // 32 bits
inline constexpr size_t CHECKSUM = SIZE - 4;
}  // namespace raster_record

// The machine's state as a snapshot image.
std::vector<uint8_t> snapshot_image();
// Why an image would be refused, in words; empty when it would load.
std::string snapshot_check(const std::vector<uint8_t>& image);
// Loads an image that snapshot_check accepts; 0 (nothing changed) for any other.
int snapshot_apply(const std::vector<uint8_t>& image);

// The raster record of an image (empty for an image too short to hold one),
// and an image with `record` put in and its checksum made anew.
std::vector<uint8_t> snapshot_raster_record(const std::vector<uint8_t>& image);
void snapshot_put_raster_record(std::vector<uint8_t>& image, const std::vector<uint8_t>& record);

// 1 saved; 0 when the file cannot be written (error, when given, says why).
int snapshot_save(const std::string& path, std::string* error = nullptr);
int snapshot_load(const std::string& path);
// The reason the last snapshot_load refused its file (empty after a success).
const std::string& snapshot_last_error();
// For the user, in Hungarian, when the last refusal is one the user can mend
// (a card the saving machine had); empty otherwise.
std::string snapshot_last_error_hint();

}  // namespace machine
