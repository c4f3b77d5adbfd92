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

}  // namespace machine
