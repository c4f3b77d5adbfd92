// The virtual tape: the EXT ROM's tape routines are patched at five points
// with trap opcodes (ED 00-ED 04), so that the ROM's load and save move a
// program between the machine and a TTP file at once instead of bit by bit.
//
// A TTP file is a sequence of entries, each "TTP0" followed by the bytes the
// ROM's byte routine wrote; no length, no trailer.
//
// Traps: 0 skips a timing loop, 1 moves one byte, 2 opens (bit 2 of F set:
// writing), 3 reads a block byte (A and H), 4 ends a transfer and closes a
// file the traps opened themselves. A save creates "<name>.ttp" (the BASIC
// name cut to 16 characters; "noname.ttp" without one) in `ttp_folder`,
// written into a new file that replaces the old tape of that name only when
// the save closes (a failed save leaves the old tape whole and says so); a
// named load opens it there, a nameless load takes the next "*.ttp" of the
// automount folder (TTPAutoMountFolder, else `ttp_folder`) in name order.
// Names from the machine are host input: only one plain file name is
// accepted, matched without regard to case, never outside the folder.
//
// Two patch sets: models 0-3 (4 KB EXT ROM at F000h) and models 4-6 (8 KB EXT
// ROM at E000h); a custom model takes the 8 KB set when its EXT area holds
// anything below F000h. While a WAV tape is open the patches stay out.
//
// Usage:
//   tape_traps_install();            // patches the model's set, entries 0-4
//   ttp_attach("/x/games.ttp", 0);   // a tape for the next loads
//   tape_traps_remove();             // ROM bytes restored, the file closed
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// The folder of named TTP loads and saves; empty: the emulator's working
// folder (the process's current folder at the time of the load or save).
extern std::string ttp_folder;

// Closes the TTP file: mode 1 always, modes 0 and 2 only a file the traps
// opened themselves (mode 0 reports it closed " automatikusan.").
void ttp_close(int mode);
// Why a file is no tape to attach, in words ("" when it is one): it must open
// with a whole "TTP0" mark and hold at least one byte after it.
std::string ttp_tape_problem(const std::string& path);
// The new-tape command: an empty tape made, traps in; false (said in the status
// line, the open tape kept) when it cannot be made.
bool ttp_create(const std::string& path);
// The automount scan starts again from the folder's first file.
void ttp_rewind();
bool ttp_file_open();
// The ROM address of trap i's patch for the running model.
uint16_t tape_trap_address(int trap);
// Trap state as at program start (machine_init): file closed, scan not started.
void ttp_init();

}  // namespace machine
