// CAS files and the emulated machine, without the machine's own tape routines:
//
// - the CAS host-file traps: ten services (ED FE FE F0h-F9h) through which a
//   running program opens, reads, writes and seeks one host file at a time;
// - the direct load: a CAS file's program bytes straight into RAM;
// - the memory save: a RAM range written as a CAS file.
//
// Register use of the traps: A status (00h done, E9h no file open, EAh the
// file could not be written or was refused, EBh a file is already open, ECh end of file),
// BC:DE a 32-bit number (BC the high word), C a data byte, DE a file name
// record (length byte, characters), IX where the opened name is echoed.
//
// A file opened for writing is written into a temporary file beside it and
// takes its name only when the program closes it, so an existing file stays
// whole until then and after a failed write. A write that fails (a full disk)
// answers the write trap, and the close trap, with EAh and is reported in the
// status line; the old file is then kept.
//
// File names from the emulated machine are host input: a name is accepted only
// as one ordinary file name (trap_plain_file_name: no separator, no leading
// dot, no device name), is matched without regard to case inside `cas_folder`,
// and can never reach a file outside it. A symbolic link under the name is
// never followed, for reading or writing. A refused name or link, an empty
// name, and an open for reading that finds no ordinary file (none found or
// picked in the dialog, a folder or a FIFO picked) answer the open with EAh,
// with a status message unless the user cancelled the dialog; a write with no
// file open answers E9h. A name record that runs past FFFFh ends there. Sizes
// and positions of 4 GB or more answer FFFFFFFFh.
//
// Usage:
//   cas_traps_register();                      // machine_init: entries F0h-F9h
//   cas_direct_load("/x/game.cas", true);      // RAM at the word at 1720h, types "RUN\r"
//   cas_save_memory("/x/dump.cas", 0x19EF, 0x2000);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// Folder in which a trap open looks for its file (no trailing separator);
// empty until a direct load, a trap open or the open's dialog sets it.
extern std::string cas_folder;
// A name record in RAM (length byte, characters; a zero byte or the end of
// RAM ends it early), as the tape traps read it at DE.
std::string trap_name_record(uint16_t at);
// One ordinary file name: no "/" or "\", no leading dot (no hidden file, no
// "." or ".."), no control character or any of <>:"|?*, no trailing dot or
// blank, and no device name a Windows host reserves (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, with any extension).
bool trap_plain_file_name(const std::string& name);

// Length of the file last opened for reading (trap F7h reports it; for a
// file being written F7h reports its length so far).
extern uint32_t cas_trap_size;

inline constexpr uint8_t CAS_OK = 0x00;
inline constexpr uint8_t CAS_NO_FILE = 0xE9;
inline constexpr uint8_t CAS_WRITE_ERROR = 0xEA;
// An open of a name or a link the traps do not open.
inline constexpr uint8_t CAS_REFUSED = CAS_WRITE_ERROR;
inline constexpr uint8_t CAS_ALREADY_OPEN = 0xEB;
inline constexpr uint8_t CAS_END_OF_FILE = 0xEC;

inline constexpr size_t CAS_HEADER_SIZE = 144;
inline constexpr size_t CAS_LENGTH_AT = 130;  // the program length, low byte first

// Enters the ten trap handlers at F0h-F9h of the machine's trap table; closes a
// file left open by a previous run and empties `cas_folder`.
void cas_traps_register();
// Closes the trap file (also when the emulator ends); a file being written
// then replaces the file of its name. False when that write failed (reported
// in the status line).
bool cas_trap_close();
bool cas_trap_file_open();

// Copies the program of a CAS file into RAM from the address held at 1720h;
// the word at 1726h is kept. With type_run and no text being typed, "RUN\r"
// is typed. A file that cannot be read or whose header does not fit the file
// (cas_image_problem) is refused with a status message: 0, nothing changed.
// Else 1.
int cas_direct_load(const std::string& path, bool type_run);
// What is wrong with a CAS file loaded at `destination`, or "" when nothing:
// shorter than its header, no CAS mark (byte 0 01h or 11h), a program length
// (bytes 130-131) other than the bytes after the header, or a program that
// would run past FFFFh.
std::string cas_image_problem(const std::vector<uint8_t>& image, uint16_t destination);

// The 144-byte header of a CAS file whose program is `length` bytes long.
std::string cas_header(uint16_t length, bool auto_run);
// Writes RAM [start, end) as a CAS file (auto-run 0). Refused (false, nothing
// written) when end is below start or the file cannot be written.
bool cas_save_memory(const std::string& path, uint16_t start, uint16_t end,
                     std::string* error = nullptr);
// The memory save's two range fields as prefilled: the words at 1720h and
// 1726h as four upper-case hex digits.
std::string cas_save_start_text();
std::string cas_save_end_text();
// A range field read back as at most four hex digits; a field that does not
// parse keeps `fallback`.
uint16_t cas_save_parse_field(const std::string& text, uint16_t fallback);

}  // namespace machine
