// The floppy drives and the WD1793-type controller behind the DISK and
// NANOSD cards.
//
// Drives A-D hold disk images: raw sector dumps read whole from ".dsk" or
// ".img" files. The geometry follows from the file's size (disk_geometry_of);
// the buffer has room for 86 tracks (or the file, when that is larger), so a
// format may write tracks beyond the file. A changed image is written back at
// ejection through a temporary file renamed over it: a failed write-back
// leaves the old file as it was and says so in the status line. An image that
// can be opened only for reading, or whose folder cannot take the replacement
// file, is read-only: writes to it are refused as "record not found". One
// image file goes into one drive only: attaching the file another drive holds
// (by any name, compared by the file's identity) is refused with a message
// naming that drive, since each drive writes its own copy back whole.
//
// The controller's time runs on the CPU's T-states but advances only when one
// of its ports is touched (fdc_update), so the interrupt of a finished command
// rises at the next access. One controller serves every card that uses it.
//
// Usage:
//   disk_attach(0, "/x/work.dsk");   // 1 attached; a message box when refused
//   ... the emulated program drives ports (s+1)*16 + 0..4, 8 ...
//   disk_eject(0);                    // written back when changed
//   disk_eject_all();                 // at the program's end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

inline constexpr int DISK_DRIVES = 4;
inline constexpr uint32_t DISK_BUFFER_TRACKS = 86;
inline constexpr uint8_t FDC_HEAD_LAST = 83;  // the highest track a step reaches
inline constexpr uint8_t FDC_SEEK_LAST = 82;  // the highest track a seek accepts

// Status register bits.
enum : uint8_t {
  FDC_BUSY = 0x01,
  FDC_DRQ = 0x02,  // the index pulse in type I status
  FDC_TRACK0 = 0x04,
  FDC_CRC_ERROR = 0x08,
  FDC_SEEK_ERROR = 0x10,   // record not found in type II/III status
  FDC_HEAD_LOADED = 0x20,  // write fault in type II/III status
  FDC_WRITE_PROTECT = 0x40,
  FDC_NOT_READY = 0x80
};

struct DiskGeometry {
  uint32_t sides = 0, tracks = 0, sectors = 0, sector_size = 0;
  bool valid() const { return sides != 0; }
};
// The geometry an image of `size` bytes has; invalid (sides 0) when none fits.
DiskGeometry disk_geometry_of(uint64_t size);

struct DiskDrive {
  uint32_t sides = 0, tracks = 0, sectors = 0, sector_size = 0;
  uint32_t image_size = 0;     // the file's length; what a write-back writes
  std::vector<uint8_t> image;  // empty: no disk
  bool read_only = false;      // the file cannot be replaced
  bool changed = false;        // a sector was written
  std::string file_name;
  // The file's identity when it was attached: one image file goes into one
  // drive only, however it is named.
  uint64_t identity_device = 0, identity_inode = 0;
  bool loaded() const { return !image.empty(); }
};
extern DiskDrive disk_drives[DISK_DRIVES];

struct Wd1793State {
  uint8_t command, status, track, sector, data;
  uint8_t head[DISK_DRIVES];  // physical track of each drive's head, 0-83
  int direction;              // +1 in, -1 out
  int command_type;           // 1-3; 0 before the first command
  bool side_compare;
  uint8_t side_compare_value;
  uint64_t busy_until;
  int state,
      next_state;  // 0 idle, 1 busy, 2-4 write-track gap/ID/data, 5 read address, 6 read sector
  uint8_t buffer[1024];
  uint32_t position;
  uint32_t write_track_count;
  bool intrq;
  // The card's latches.
  uint8_t drive_select;  // bits 0-3, the lowest set bit is the drive
  bool motor;
  uint8_t side;
  uint32_t rom_bank;
  uint64_t index_pulse;  // T-states
  uint8_t card_ram[0x1000];
  const uint8_t* card_rom;  // the ROM of the last attached controller card
};
extern Wd1793State fdc;

// Rate bits 0-1 of a type I command: milliseconds per step.
inline constexpr uint32_t FdcStepRates[4] = {6, 12, 20, 30};

// Drives.
int disk_attach(int drive, const std::string& path);
// Applies the geometry of the drive's image size; with `show` it goes to the
// status bar. False (nothing changed) when the size fits no geometry.
bool disk_image_geometry(int drive, bool show);
// Writes a changed image back and empties the drive. False when a changed
// image could not be written (the status line names the file).
bool disk_eject(int drive);
bool disk_eject_all();
// The drives and the controller as at program start (machine_init). Images
// still attached are ejected first, changed ones written back.
void floppy_init();

// Controller.
void fdc_reset();
void fdc_update(uint64_t tstates);
void fdc_command(int drive, uint8_t value);
void fdc_write_register(int drive, int reg, uint8_t value);
uint8_t fdc_read_register(int drive, int reg);
void fdc_set_intrq(bool level);
// The drive the card's latch selects (lowest set bit), -1 when none.
int fdc_selected_drive();
// The drive to highlight: the selected drive while the motor runs, else -1.
int fdc_active_drive();

// The card glue (card descriptor entries of DISK and NANOSD).
void disk_card_attach(uint32_t clock, uint8_t* rom);
void disk_card_detach(int unused);
void disk_card_reset();
void disk_card_port_write(uint8_t port, uint8_t value);
uint8_t disk_card_port_read(uint8_t port);
void nanosd_port_write(uint8_t port, uint8_t value);
uint8_t nanosd_port_read(uint8_t port);
void disk_card_mem_write(uint16_t address, uint8_t value);
uint8_t disk_card_mem_read(uint16_t address);

}  // namespace machine
