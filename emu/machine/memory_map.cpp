#include "emu/machine/memory_map.h"

namespace machine {

uint8_t ram[0x10000];
uint8_t video_ram[0x10000];
uint8_t sys_rom[PAGE_SIZE];
uint8_t cartridge_buffer[PAGE_SIZE];
uint8_t ext_area[PAGE_SIZE];
uint8_t card_rom_area[4][0x10000];
PageMap page_map;
uint8_t port_latches[256];
int keyboard_row = 0;
int card_slot = 0;
ZqWriteCallbackFn write_callback_hook = nullptr;

namespace {
uint8_t* ram_page(int n) { return ram + n * PAGE_SIZE; }

void update_plain_reads() {
  PageMap& m = page_map;
  for (int page = 0; page < 4; ++page) {
    const bool special = m.window[page] == m.page2_video || (page == 3 && m.card_window);
    m.plain_read[page] = special ? nullptr : m.window[page];
  }
}
}  // namespace

void set_memory_paging(uint8_t value) {
  PageMap& m = page_map;
  switch ((value >> 3) & 3) {
    case 0:
      m.window[0] = sys_rom, m.writable[0] = false;
      break;
    case 1:
      m.window[0] = cartridge_buffer, m.writable[0] = false;
      break;
    case 2:
      m.window[0] = ram_page(0), m.writable[0] = true;
      break;
    case 3:
      if (m.ram_type == 3) m.window[0] = ram_page(3);
      m.writable[0] = true;
      break;
  }
  if (!(value & 0x04)) {
    m.window[1] = ram_page(1), m.writable[1] = true;
  } else if (m.ram_type == 3) {
    m.window[1] = m.page1_video, m.writable[1] = true;
  }
  if (!(value & 0x20)) {
    m.window[2] = m.page2_video, m.writable[2] = true;
  } else if (m.ram_type != 0) {
    m.window[2] = ram_page(2), m.writable[2] = true;
  } else {
    m.writable[2] = false;  // 32 KB machine: the video page stays, read-only
  }
  switch ((value >> 6) & 3) {
    case 0:
      m.window[3] = cartridge_buffer, m.writable[3] = false, m.card_window = false;
      break;
    case 1:
      m.window[3] = sys_rom, m.writable[3] = false, m.card_window = false;
      break;
    case 2:
      m.window[3] = ram_page(3), m.writable[3] = true, m.card_window = false;
      break;
    case 3:
      m.window[3] = ext_area, m.card_window = true;
      break;
  }
  update_plain_reads();
}

void video_page_select(uint8_t value) {
  PageMap& m = page_map;
  uint8_t* page2 = video_ram + ((value >> 2) & 3) * PAGE_SIZE;
  uint8_t* page1 = video_ram + (value & 3) * PAGE_SIZE;
  if (m.window[2] == m.page2_video) m.window[2] = page2;
  if (m.window[1] == m.page1_video) m.window[1] = page1;
  m.page2_video = page2;
  m.page1_video = page1;
  m.display_page = video_ram + ((value >> 4) & 3) * PAGE_SIZE;
  update_plain_reads();
}

void page_map_reset() {
  page_map.page1_video = page_map.page2_video = page_map.display_page = video_ram;
  page_map.card_window = false;
  set_memory_paging(0);
}

uint8_t mem_read_special(uint16_t address) {
  const int page = address >> 14;
  const uint8_t* w = page_map.window[page];
  if (w == page_map.page2_video) clock_tick();  // the video RAM's wait state
  if (page == 3 && page_map.card_window && address < 0xE000) return card_window_read(address);
  return w[address & 0x3FFF];
}

}  // namespace machine
