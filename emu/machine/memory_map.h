// The machine's bus: the 64 KB address space of four 16 KB pages chosen by the
// paging register (port 02h), the memory areas behind them, and the port
// latches.
//
// Usage:
//   uint8_t b = mem_read(0xC000);   // what the CPU would read, wait state included
//   mem_write(0x4000, 0x55);        // dropped on a read-only page
//   set_memory_paging(0x10);        // page 0 becomes U0
// mem_read and mem_write are inline: they run for every CPU bus access.
// io_in/io_out (io_ports.h) dispatch the 256 ports.
#pragma once

#include <cstdint>

#include "emu/machine/crtc.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/zq_plugin_abi.h"

namespace machine {

inline constexpr uint32_t PAGE_SIZE = 0x4000;

// The memory areas (owned for the whole run).
extern uint8_t ram[0x10000];        // U0, U1, U2, U3
extern uint8_t video_ram[0x10000];  // four video pages; RAM types 0-2 use the first
extern uint8_t sys_rom[PAGE_SIZE];  // the running model's SYS ROM copy
extern uint8_t cartridge_buffer[PAGE_SIZE];
extern uint8_t ext_area[PAGE_SIZE];        // FFh with the EXT ROM at its top
extern uint8_t card_rom_area[4][0x10000];  // one ROM buffer per card slot

struct PageMap {
  uint8_t* window[4];
  bool writable[4];
  bool card_window;       // page 3 shows the card (C000h-DFFFh) and the EXT area
  uint8_t* page1_video;   // what page 1 shows with paging bit 2 (RAM type 3)
  uint8_t* page2_video;   // what page 2 shows with paging bit 5 clear
  uint8_t* display_page;  // the video page the raster shows
  int ram_type;           // 0 32 KB, 1 32+32 KB, 2 64 KB, 3 64+ KB
  // window[n], or null where a read takes the video RAM's wait state or goes
  // through the card window; kept by set_memory_paging and video_page_select.
  const uint8_t* plain_read[4];
};
extern PageMap page_map;

extern uint8_t port_latches[256];
extern int keyboard_row;  // (last port 03h output & 0Fh) * 8
extern int card_slot;     // the slot the card window and the card ROM reads use (port 03h bits 6-7)

// The plug-in's write hook: called first in every memory write and port output.
extern ZqWriteCallbackFn write_callback_hook;

// The card window (page 3 with paging bits 6-7 = 11); io_cards.cpp.
uint8_t card_window_read(uint16_t address);
void card_window_write(uint16_t address, uint8_t value);

// A read from the video RAM (its wait state) or through the card window.
uint8_t mem_read_special(uint16_t address);

inline uint8_t mem_read(uint16_t address) {
  // The plain case stays small enough to inline into every instruction handler.
  if (const uint8_t* w = page_map.plain_read[address >> 14]) [[likely]]
    return w[address & 0x3FFF];
  return mem_read_special(address);
}

// What mem_read gives, without the video RAM's wait state (the monitor and the
// listings look at memory without moving the machine's clock).
inline uint8_t mem_peek(uint16_t address) {
  const int page = address >> 14;
  if (page == 3 && page_map.card_window && address < 0xE000) return card_window_read(address);
  return page_map.window[page][address & 0x3FFF];
}

inline void mem_write(uint16_t address, uint8_t value) {
  if (write_callback_hook) write_callback_hook(address, value, 0);
  const int page = address >> 14;
  uint8_t* w = page_map.window[page];
  if (w == page_map.page2_video) clock_tick();
  // The deferred raster must draw what the displayed page held before this write.
  if (raster_pending) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(w + (address & 0x3FFF)) -
                             reinterpret_cast<uintptr_t>(page_map.display_page);
    if (offset < PAGE_SIZE) video_raster_written(static_cast<uint32_t>(offset));
  }
  if (page == 3 && page_map.card_window) {
    if (address >= 0xD000 && address < 0xE000) card_window_write(address, value);
    return;
  }
  if (page_map.writable[page]) w[address & 0x3FFF] = value;
}

// Whether the CPU reads `address` from the system ROM (page 0 or page 3).
inline bool system_rom_at(uint16_t address) { return page_map.window[address >> 14] == sys_rom; }

// Applies a paging register value to the page map.
void set_memory_paging(uint8_t value);
// Port 0Fh on RAM type 3: the two CPU video windows and the displayed page.
void video_page_select(uint8_t value);
// The page map of paging value 0 with every video window at the start of video RAM.
void page_map_reset();

}  // namespace machine
