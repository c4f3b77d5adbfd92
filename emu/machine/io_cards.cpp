#include "emu/machine/io_cards.h"

#include <cstdio>
#include <cstring>

#include "emu/machine/cpu_state.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/rom_files.h"

namespace machine {

namespace {

// A changed cartridge or card ROM is only seen from a fresh start of the CPU
// with paging 0 (the system ROM's view).
void restart_paging_and_cpu() {
  set_memory_paging(0);
  cpu_reset(z80);
}

}  // namespace

const CardDescriptor* card_slots[4];
std::string slot_names[4];
std::string cartridge_name;

namespace {

constexpr size_t CARD_ROM_SIZE = 0x10000;

// One SN76489 serves the sound cards: its ROM bank, enable bit and clock.
uint32_t sn_bank = 0;
uint32_t sn_chip_enabled = 0;
uint32_t sn_kept_clock = 0;

uint8_t* selected_rom() { return card_rom_area[card_slot]; }
uint8_t rom_unbanked(uint16_t a) { return selected_rom()[a & 0x1FFF]; }
uint8_t rom_banked(uint16_t a) { return selected_rom()[(sn_bank & 7) * 0x2000 + (a & 0x1FFF)]; }

void none_attach(uint32_t, uint8_t*) {}
void none_port_write(uint8_t, uint8_t) {}
uint8_t zero_port_read(uint8_t) { return 0x00; }
uint8_t ff_port_read(uint8_t) { return 0xFF; }
void none_reset() {}
void none_detach(int) {}
void none_mem_write(uint16_t, uint8_t) {}
uint8_t zero_mem_read(uint16_t) { return 0x00; }

void sndmx_attach(uint32_t clock, uint8_t*) { sn76489_attach(clock); }
void sndmx_port_write(uint8_t, uint8_t v) { sn76489_port_write(v); }
void sndmx32_port_write(uint8_t port, uint8_t v) {
  if ((port & 7) == 0) sn76489_port_write(v);
  if ((port & 7) == 6) sn_bank = v & 3;
}
void sndmx32_reset() {
  sn_bank = 3;
  sn76489_reset();
}

void joysn_reset() {
  sn_chip_enabled = 0;
  sn76489_reset();
  sn76489_sound_remove();
  sn_bank = 7;
}
void joysn_attach(uint32_t clock, uint8_t*) {
  sn_kept_clock = clock;
  joysn_reset();
}
void joysn_port_write(uint8_t port, uint8_t v) {
  if ((port & 0x0F) == 0) {
    if (sn_chip_enabled) sn76489_port_write(v);
  } else if ((port & 0x0F) == 0x0F) {
    sn_chip_enabled = (v >> 3) & 1;
    sn_bank = v & 7;
    if (sn_chip_enabled) {
      sn76489_attach(sn_kept_clock);
    } else {
      sn76489_reset();
      sn76489_sound_remove();
    }
  }
}

void status_printf_card(const char* format, const char* name, unsigned size) {
  char text[128];
  std::snprintf(text, sizeof text, format, name, size);
  machine_host().status_message(text);
}

}  // namespace

const CardDescriptor card_types[] = {
    {"Empty", 0, 3, 0, none_attach, none_port_write, zero_port_read, none_reset, none_detach,
     none_mem_write, zero_mem_read},
    {"DISK", 0x4000, 2, 3125000, disk_card_attach, disk_card_port_write, disk_card_port_read,
     disk_card_reset, disk_card_detach, disk_card_mem_write, disk_card_mem_read},
    {"SndMx", 0x2000, 3, 3579545, sndmx_attach, sndmx_port_write, zero_port_read, sn76489_reset,
     sn76489_detach, none_mem_write, rom_unbanked},
    {"SndMx", 0x8000, 3, 3579545, sndmx_attach, sndmx32_port_write, zero_port_read, sndmx32_reset,
     sn76489_detach, none_mem_write, rom_banked},
    {"JOY+SN", 0x10000, 3, 3125000, joysn_attach, joysn_port_write, ff_port_read, joysn_reset,
     sn76489_detach, none_mem_write, rom_banked},
    {"NANOSD", 0x2000, 3, 0, disk_card_attach, nanosd_port_write, nanosd_port_read, disk_card_reset,
     disk_card_detach, disk_card_mem_write, disk_card_mem_read},
    {"SDISK", 0x8000, 3, 0, none_attach, none_port_write, zero_port_read, none_reset, none_detach,
     none_mem_write, rom_unbanked},
    {"", 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

uint8_t card_window_read(uint16_t address) { return card_slots[card_slot]->mem_read(address); }

void card_window_write(uint16_t address, uint8_t value) {
  card_slots[card_slot]->mem_write(address, value);
}

void io_cards_init() {
  for (int s = 0; s < 4; ++s) {
    card_slots[s] = &card_types[CARD_EMPTY];
    slot_names[s].clear();
  }
  std::memset(card_rom_area, 0, sizeof card_rom_area);
  card_slot = 0;
  sn_bank = sn_chip_enabled = sn_kept_clock = 0;
}

void io_cards_reset() {
  for (const CardDescriptor* c : card_slots) c->reset();
}

int io_card_load(int slot, const std::string& path) {
  slot &= 3;
  uint8_t* buffer = card_rom_area[slot];
  auto fail = [&] {
    std::memset(buffer, 0, CARD_ROM_SIZE);
    // The default card ROM is optional: its absence is no news.
    if (path.find("hbf.rom") == std::string::npos)
      machine_host().status_message("Nem támogatott csatolókártya.");
    return 0;
  };
  const auto data = read_file_prefix(path, CARD_ROM_SIZE);
  if (!data || data->empty()) return fail();
  std::memcpy(buffer, data->data(), data->size());
  const size_t n = data->size();
  const uint32_t length = static_cast<uint32_t>(n & ~size_t{15});

  size_t s = 0;
  while (s + 4 <= n && std::memcmp(data->data() + s, "MOPS", 4) != 0) ++s;
  if (s + 4 > n) return fail();

  for (const CardDescriptor* t = card_types; t->name[0]; ++t) {
    const size_t len = std::strlen(t->name);
    if (t->rom_size != length || s + 5 + len > n) continue;
    if (std::memcmp(data->data() + s + 5, t->name, len) != 0) continue;
    card_slots[slot]->detach(0);
    card_slots[slot] = t;
    t->attach(t->clock, buffer);
    slot_names[slot] = path;
    status_printf_card("Azonosított csatolókártya: %s (%04Xh).", t->name, length);
    return 1;
  }
  // A card of no known type up to 8 KB is bound as a plain ROM card; a
  // larger one could bind nothing, and is refused as one that is not
  // supported rather than reported bound to a slot that stays empty.
  if (length > 0x2000) return fail();
  card_slots[slot]->detach(0);
  card_slots[slot] = &card_types[CARD_SDISK];
  slot_names[slot] = path;
  machine_host().status_message("Ismeretlen csatolókártya.");
  return 2;
}

void io_card_remove(int slot) {
  slot &= 3;
  slot_names[slot].clear();
  card_slots[slot]->detach(0);
  card_slots[slot] = &card_types[CARD_EMPTY];
  std::memset(card_rom_area[slot], 0, CARD_ROM_SIZE);
}

uint8_t io_card_kinds() {
  uint8_t kinds = 0;
  for (int s = 0; s < 4; ++s) kinds |= static_cast<uint8_t>((card_slots[s]->kind & 3) << (2 * s));
  return kinds;
}

int cartridge_load(const std::string& path) {
  const auto data = read_file_prefix(path, PAGE_SIZE);
  if (!data || data->size() < 4 || std::memcmp(data->data(), "MOPS", 4) != 0) return 0;
  std::memset(cartridge_buffer, 0xFF, PAGE_SIZE);
  std::memcpy(cartridge_buffer, data->data(), data->size());
  cartridge_name = path;
  machine_host().cartridge_changed(path);
  return 1;
}

int cartridge_attach(const std::string& path) {
  if (path.empty()) return 0;
  if (!cartridge_load(path)) {
    machine_host().message_box("Hiba az állomány csatolásakor!", "Ismeretlen cartridge formátum",
                               MachineHost::BoxIcon::Error);
    return 0;
  }
  return 1;
}

int cartridge_insert(const std::string& path) {
  if (!cartridge_attach(path)) return 0;
  restart_paging_and_cpu();
  return 1;
}

int io_card_insert(int slot, const std::string& path) {
  if (!io_card_attach(slot, path)) return 0;
  restart_paging_and_cpu();
  return 1;
}

int io_card_attach(int slot, const std::string& path) {
  if (path.empty()) return 0;
  io_card_eject(slot);
  return io_card_load(slot, path) ? 1 : 0;
}

void io_card_eject(int slot) {
  if (slot_names[slot & 3].empty()) return;
  io_card_remove(slot);
  restart_paging_and_cpu();
}

void cartridge_remove() {
  cartridge_name.clear();
  std::memset(cartridge_buffer, 0xFF, PAGE_SIZE);
  machine_host().cartridge_changed("");
}

}  // namespace machine
