// The 256 I/O ports of the machine: outputs go to their device and then into
// their latch (port_latches, memory_map.h); inputs read the devices.
//
// Usage: io_out(0x02, 0x10); uint8_t k = io_in(0x58);
// Port numbers are 8-bit; the legacy adapters mask wider numbers to 8 bits.
#pragma once

#include <cstdint>

namespace machine {

void io_out(uint8_t port, uint8_t value);
uint8_t io_in(uint8_t port);
// What io_in would return now, without acting on any device: port 5Bh does not
// restart the sound timer, the tape is not advanced, card ports read FFh.
uint8_t io_peek(uint8_t port);

// The CRTC register that even ports 70h-7Eh select.
extern uint8_t crtc_address;

// Adapters for an older debugger plug-in (the unread argument is kept for its
// calling shape).
uint8_t legacy_mem_read(uint16_t address, int unused);
void legacy_mem_write(uint16_t address, uint8_t value, int unused);
uint8_t legacy_port_in(uint16_t port);
void legacy_port_out(uint16_t port, uint8_t value);

}  // namespace machine
