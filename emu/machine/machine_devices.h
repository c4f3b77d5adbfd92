// The devices the bus and the frame loop drive but that live in their own
// files: the sound generator, the tapes, the floppy controller, the SN76489
// cards, the CAS loader and snapshots.
//
// Until a device is built, device_stubs.cpp answers for it ("nothing
// attached"). Whoever builds a device defines its functions in the device's
// own file and deletes them from device_stubs.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "emu/machine/sn76489.h"  // the SN76489 cards
#include "emu/machine/sound.h"    // the mixer and the sound generator

namespace machine {

// -- floppy controller behind the DISK and NANOSD cards ------------------------
void fdc_reset();
// The drive to highlight: the lowest selected drive 0-3 while the motor runs, else -1.
int fdc_active_drive();
void disk_card_attach(uint32_t clock, uint8_t* rom);
void disk_card_port_write(uint8_t port, uint8_t value);
uint8_t disk_card_port_read(uint8_t port);
void disk_card_reset();
void disk_card_detach(int unused);
void disk_card_mem_write(uint16_t address, uint8_t value);
uint8_t disk_card_mem_read(uint16_t address);
void nanosd_port_write(uint8_t port, uint8_t value);
uint8_t nanosd_port_read(uint8_t port);
// Binds a disk image to drive 0-3; 1 on success (the disk code reports failures).
int disk_attach(int drive, const std::string& path);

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
int ttp_attach(const std::string& path, int mode);
// Closes a TTP file that the traps opened by themselves (cold reset).
void ttp_close_auto_opened();
// Copies a CAS file's program into RAM at the word at 1720h; type_run queues "RUN\r".
// A file whose header does not fit it is refused with a status message (tape_cas.h).
int cas_direct_load(const std::string& path, bool type_run);
// The CAS trap handlers go into trap numbers F0h-F9h.
void cas_traps_register();

}  // namespace machine
