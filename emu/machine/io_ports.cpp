#include "emu/machine/io_ports.h"

#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"

namespace machine {

uint8_t crtc_address = 0;

namespace {

// Port 05h: the divider's high bits, the generator, the sound interrupt and the tape motor.
void sound_control(uint8_t value) {
  sound_update(z80.tstates);
  sound_divider = ((value & 0x0Fu) << 8) | (sound_divider & 0xFF);
  sound_run = (value >> 4) & 1;
  // The generator (bit 4) or the sound interrupt (bit 5) starts the timer's period anew.
  if (value & 0x30)
    sound_timer_restart(z80.tstates + sound_period());
  else
    sound_timer_cancel();
  irq_state.sound_irq_enable = value & 0x20;
  irq_update();
  wav_tape_motor((value >> 6) & 3, z80.tstates);
}

// Port 59h: the interrupt requests (a 0 bit each), the tape input and the colour switch.
uint8_t status_port(int tape_level) {
  const uint32_t requests =
      irq_state.card_requests | irq_state.video_request | irq_state.sound_request;
  return static_cast<uint8_t>(0x80 | (machine_settings.black_and_white ? 0 : 0x40) |
                              (tape_level ? 0x20 : 0) | (~requests & 0x1F));
}

}  // namespace

void io_out(uint8_t port, uint8_t value) {
  if (write_callback_hook) write_callback_hook(port, value, 1);
  // The raster draws the clocks before this output with the old settings.
  video_raster_catch_up();
  video_raster_recheck();
  switch (port) {
    case 0x00:
      border_colour = colour_of_odd_bits(value);
      break;
    case 0x01:
      machine_host().printer_put_char(value);
      break;
    case 0x02:
      set_memory_paging(value);
      break;
    case 0x03:
      keyboard_row = (value & 0x0F) * 8;
      if ((value ^ port_latches[0x03]) & 0xC0) card_slot = value >> 6;
      break;
    case 0x04:
      sound_update(z80.tstates);
      sound_divider = (sound_divider & 0xF00) | value;
      break;
    case 0x05:
      sound_control(value);
      break;
    case 0x06:
      if ((value ^ port_latches[0x06]) & 0x03) video_mode = value & 3;
      if ((value ^ port_latches[0x06]) & 0x3C) {
        sound_update(z80.tstates);
        sound_volume = (value >> 2) & 0x0F;
      }
      break;
    case 0x07:
      irq_state.video_request &= ~0x10u;
      irq_state.sound_request &= ~0x10u;
      irq_update();
      break;
    case 0x0F:
      if (page_map.ram_type == 3) video_page_select(value);
      break;
    default:
      if (port >= 0x10 && port <= 0x4F) {
        card_slots[port / 16 - 1]->port_write(port, value);
      } else if (port >= 0x50 && port <= 0x57) {
        wav_tape_output_edge(z80.tstates);
      } else if (port >= 0x58 && port <= 0x5F) {
        irq_mask_set(port & 3, (value & 0x80) != 0);
      } else if (port >= 0x60 && port <= 0x6F) {
        palette_registers[port & 3] = colour_of_even_bits(value);
      } else if (port >= 0x70 && port <= 0x7F) {
        if (port & 1)
          crtc_write(crtc_address, value);
        else
          crtc_address = value & 0x1F;
      }
      break;
  }
  port_latches[port] = value;
}

void key_matrix_copy_read() {
  // PC has passed the reading instruction's first byte.
  if (!system_rom_at(static_cast<uint16_t>(z80.PC - 1))) machine_host().key_matrix_copy_read();
}

void key_queue_write(uint16_t address, uint8_t value) {
  const uint8_t before = mem_peek(address);
  mem_write(address, value);
  if (!system_rom_at(static_cast<uint16_t>(z80.PC - 1)))
    machine_host().key_queue_written(address, before);
}

uint8_t io_in(uint8_t port) {
  if (port >= 0x10 && port <= 0x4F) {
    const int low = port & 0x0F;
    if (low <= 4) return card_slots[port / 16 - 1]->port_read(port);
    if (low == 8) return 0x00;
    return 0xFF;
  }
  switch (port) {
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58:
      // PC has passed the reading instruction, whose last byte lies just before it.
      return machine_host().keyboard_port_read(keyboard_row / 8,
                                               system_rom_at(static_cast<uint16_t>(z80.PC - 1)));
    case 0x59:
      return status_port(wav_tape_read_level(z80.tstates));
    case 0x5A:
      return io_card_kinds();
    case 0x5B:
      sound_timer_restart(z80.tstates + sound_period());
      sound_update(z80.tstates);
      sound_phase_restart();
      return 0x00;
    case 0x71:
      return crtc_read(crtc_address);
    default:
      return 0xFF;
  }
}

uint8_t io_peek(uint8_t port) {
  if (port >= 0x10 && port <= 0x4F) {
    const int low = port & 0x0F;
    // A card's own ports may act on a read: they are not asked.
    if (low <= 4) return 0xFF;
    return low == 8 ? 0x00 : 0xFF;
  }
  switch (port) {
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58:
      return machine_host().keyboard_read(keyboard_row / 8);  // read by no program
    case 0x59:
      return status_port(wav_tape_peek_level());
    case 0x5B:
      return 0x00;
    default:
      return io_in(port);  // every other input leaves its device as it was
  }
}

uint8_t legacy_mem_read(uint16_t address, int) { return mem_read(address); }
void legacy_mem_write(uint16_t address, uint8_t value, int) { mem_write(address, value); }
uint8_t legacy_port_in(uint16_t port) { return io_in(static_cast<uint8_t>(port)); }
void legacy_port_out(uint16_t port, uint8_t value) { io_out(static_cast<uint8_t>(port), value); }

}  // namespace machine
