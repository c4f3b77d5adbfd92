// The devices the bus and the frame loop drive but that live in their own
// files: the sound generator, the tapes, the floppy controller, the SN76489
// cards, the CAS loader and snapshots. Each device defines its functions in
// its own file.
#pragma once

#include <cstdint>
#include <string>

#include "emu/machine/floppy.h"   // the floppy drives and their controller
#include "emu/machine/sn76489.h"  // the SN76489 cards
#include "emu/machine/sound.h"    // the mixer and the sound generator

namespace machine {

// -- WAV tape ------------------------------------------------------------------
void wav_tape_output_edge(uint64_t tstates);
void wav_tape_motor(int bits, uint64_t tstates);  // port 05h bits 6-7
int wav_tape_read_level(uint64_t tstates);        // 0 or 1; 0 without a playing tape
int wav_tape_peek_level();  // the level the last read gave, the tape not advanced
int wav_tape_attach(const std::string& path);
// The tape position for the status bar, empty while no WAV tape is open.
std::string wav_tape_position_text();

// -- ROM traps, virtual tape, CAS loader -------------------------------
extern int tape_traps_installed;  // cleared by every fresh ROM copy
void tape_traps_install();
void tape_traps_remove();
// A tape attached by the user (automatic 0) is checked first and refused with
// a status message when it holds no TTP entry; the traps' own attaches
// (automatic 1) report a bad entry when they read it.
int ttp_attach(const std::string& path, int automatic);
// Closes a TTP file that the traps opened by themselves (cold reset).
void ttp_close_auto_opened();
// Copies a CAS file's program into RAM at the word at 1720h; type_run queues "RUN\r".
// A file whose header does not fit it is refused with a status message (tape_cas.h).
int cas_direct_load(const std::string& path, bool type_run);
// The CAS trap handlers go into trap numbers F0h-F9h.
void cas_traps_register();

}  // namespace machine
