// The four expansion-card slots and the cartridge.
//
// A card ROM file carries the signature "MOPS" and, five bytes after it, the
// name of its card type; io_card_load() binds the matching CardDescriptor to
// a slot. Ports 10h-4Fh go to the card of slot (port / 16) - 1; the card
// window (page 3 with paging bits 6-7 = 11) shows the card that port 03h
// bits 6-7 select.
//
// Usage:
//   io_card_load(1, "/roms/sndmx.rom");   // 1 bound, 2 unknown card, 0 failure
//   io_card_remove(1);
//   cartridge_load("/roms/game.crt");      // 1 or 0
//   cartridge_insert("/roms/game.crt");    // the user's choice: a failure in a
//                                          // message box, paging 0, CPU reset
#pragma once

#include <cstdint>
#include <string>

namespace machine {

struct CardDescriptor {
  char name[16];
  uint32_t rom_size;
  uint32_t kind;   // read back through port 5Ah
  uint32_t clock;  // Hz, handed to attach
  void (*attach)(uint32_t clock, uint8_t* rom);
  void (*port_write)(uint8_t port, uint8_t value);
  uint8_t (*port_read)(uint8_t port);
  void (*reset)();
  void (*detach)(int unused);
  void (*mem_write)(uint16_t address, uint8_t value);
  uint8_t (*mem_read)(uint16_t address);
};

// The card type table in matching order, ended by an entry with no name.
extern const CardDescriptor card_types[];
enum : int {
  CARD_EMPTY = 0,
  CARD_DISK = 1,
  CARD_SNDMX8 = 2,
  CARD_SNDMX32 = 3,
  CARD_JOYSN = 4,
  CARD_NANOSD = 5,
  CARD_SDISK = 6
};

extern const CardDescriptor* card_slots[4];
extern std::string slot_names[4];
extern std::string cartridge_name;

// Every slot Empty, the card ROMs 00h (machine_init).
void io_cards_init();
// The reset entry of each slot's card.
void io_cards_reset();
int io_card_load(int slot, const std::string& path);
void io_card_remove(int slot);
// 0 for the 4 slots' kind codes at port 5Ah.
uint8_t io_card_kinds();

int cartridge_load(const std::string& path);
// cartridge_load with an unknown format reported in a message box; 0 for an
// empty path or a failure.
int cartridge_attach(const std::string& path);
// cartridge_attach, then paging 0 and a CPU reset when it is bound (the menu).
int cartridge_insert(const std::string& path);
// A card ROM into a slot, emptying the slot first; 1 when io_card_load took
// the file (an empty path takes nothing and leaves the slot as it was).
int io_card_attach(int slot, const std::string& path);
// io_card_attach, then paging 0 and a CPU reset when it is bound (the menu).
int io_card_insert(int slot, const std::string& path);
// Empties the slot; when it held a card, paging 0 and a CPU reset follow.
void io_card_eject(int slot);
void cartridge_remove();

}  // namespace machine
