// Stand-ins for devices that are not built yet: nothing attached, nothing
// heard. Each function leaves this file when its device arrives.
#include "emu/machine/machine_devices.h"

namespace machine {

void fdc_reset() {}
int fdc_active_drive() { return -1; }
void disk_card_attach(uint32_t, uint8_t*) {}
void disk_card_port_write(uint8_t, uint8_t) {}
uint8_t disk_card_port_read(uint8_t) { return 0xFF; }
void disk_card_reset() {}
void disk_card_detach(int) {}
void disk_card_mem_write(uint16_t, uint8_t) {}
uint8_t disk_card_mem_read(uint16_t) { return 0xFF; }
void nanosd_port_write(uint8_t, uint8_t) {}
uint8_t nanosd_port_read(uint8_t) { return 0xFF; }
int disk_attach(int, const std::string&) { return 0; }

void wav_tape_output_edge(uint64_t) {}
void wav_tape_motor(int, uint64_t) {}
int wav_tape_read_level(uint64_t) { return 0; }
int wav_tape_attach(const std::string&) { return 0; }
std::string wav_tape_position_text() { return {}; }

int tape_traps_installed = 0;
void tape_traps_install() {}
void tape_traps_remove() {}
int ttp_attach(const std::string&, int) { return 0; }
void ttp_close_auto_opened() {}
int snapshot_load(const std::string&) { return 0; }

}  // namespace machine
