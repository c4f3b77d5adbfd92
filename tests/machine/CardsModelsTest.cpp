// Card ROM identification, the cartridge, the machine models' ROM set-up,
// the fast-boot patch and the RAM fill of a cold reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Registry.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/replacement_rom.h"
#include "tests/base/FileSizeLimit.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Cards = MachineTest;
using Models = MachineTest;

std::string card_image(size_t size, size_t at, const std::string& text) {
  std::string image(size, '\x5A');
  image.replace(at, text.size(), text);
  return image;
}

TEST_F(Cards, IdentificationBySignatureNameAndSize) {
  struct Case {
    std::string image;
    int result;
    const CardDescriptor* bound;  // null: the slot keeps Empty
    std::string message;
  };
  const Case cases[] = {
      {card_image(0x8000, 0, "MOPS.SndMx"), 1, &card_types[CARD_SNDMX32],
       "Azonosított csatolókártya: SndMx (8000h)."},
      {card_image(0x2000, 0, "MOPS.SndMx"), 1, &card_types[CARD_SNDMX8],
       "Azonosított csatolókártya: SndMx (2000h)."},
      {card_image(0x4000, 0x100, "MOPS.DISK"), 1, &card_types[CARD_DISK],
       "Azonosított csatolókártya: DISK (4000h)."},
      {card_image(0x1000, 0, "MOPS.Other"), 2, &card_types[CARD_SDISK],
       "Ismeretlen csatolókártya."},
      {card_image(0x4000, 0, "MOPS.Other"), 0, nullptr, "Nem támogatott csatolókártya."},
      {card_image(0x2010, 0, "MOPS.Other"), 0, nullptr, "Nem támogatott csatolókártya."},
      {card_image(0x2000, 0, "SOPM.SndMx"), 0, nullptr, "Nem támogatott csatolókártya."},
      {card_image(0x10, 0x0C, "MOPS"), 2, &card_types[CARD_SDISK], "Ismeretlen csatolókártya."},
      {"", 0, nullptr, "Nem támogatott csatolókártya."},
  };
  for (const Case& c : cases) {
    machine_init(roms.path().c_str());
    const std::string path = roms.file("card.rom");
    ASSERT_TRUE(base::files::writeFile(path, c.image));
    const size_t before = host.messages().size();
    EXPECT_EQ(io_card_load(1, path), c.result) << c.message;
    EXPECT_EQ(card_slots[1], c.bound ? c.bound : &card_types[CARD_EMPTY]) << c.message;
    EXPECT_EQ(host.messages().size() > before ? host.last_message() : "", c.message);
    if (c.result == 0) {
      EXPECT_TRUE(std::all_of(card_rom_area[1], card_rom_area[1] + 0x10000,
                              [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST_F(Cards, MissingDefaultCardIsSilentAndRemovalLeavesOtherSlots) {
  const size_t before = host.messages().size();
  EXPECT_EQ(io_card_load(0, roms.file("hbf.rom")), 0);
  EXPECT_EQ(host.messages().size(), before);

  const std::string path = roms.file("disk.rom");
  ASSERT_TRUE(base::files::writeFile(path, card_image(0x4000, 0, "MOPS.DISK")));
  ASSERT_EQ(io_card_load(0, path), 1);
  ASSERT_EQ(io_card_load(2, path), 1);
  EXPECT_EQ(io_in(0x5A), 0xEE);  // slots 0 and 2 kind 2, slots 1 and 3 kind 3
  io_card_remove(2);
  EXPECT_EQ(card_slots[2], &card_types[CARD_EMPTY]);
  EXPECT_EQ(card_rom_area[2][0], 0);
  EXPECT_EQ(card_rom_area[0][0], 'M');
  EXPECT_EQ(slot_names[0], path);
  EXPECT_TRUE(slot_names[2].empty());
}

TEST_F(Cards, CartridgeNeedsItsSignatureAndShortFilesReadFF) {
  const std::string good = roms.file("good.crt"), bad = roms.file("bad.crt");
  ASSERT_TRUE(base::files::writeFile(good, card_image(1000, 0, "MOPS")));
  ASSERT_TRUE(base::files::writeFile(bad, card_image(0x4000, 0, "POPS")));
  ASSERT_EQ(cartridge_load(good), 1);
  EXPECT_EQ(cartridge_buffer[999], 0x5A);
  EXPECT_EQ(cartridge_buffer[1000], 0xFF);
  EXPECT_EQ(cartridge_buffer[0x3FFF], 0xFF);
  EXPECT_EQ(cartridge_name, good);
  EXPECT_EQ(cartridge_load(bad), 0);
  EXPECT_EQ(cartridge_buffer[0], 'M');
  EXPECT_EQ(cartridge_load(roms.file("none.crt")), 0);
  EXPECT_EQ(cartridge_name, good);
}

// What the menus do: a cartridge or card the user picks restarts the CPU at
// paging 0; an unknown cartridge says so in a message box and restarts nothing;
// ejecting an empty slot changes nothing.
TEST_F(Cards, InsertAndEjectRestartTheCpuAtPagingZero) {
  const std::string crt = roms.file("game.crt"), bad = roms.file("bad.crt");
  const std::string card = roms.file("disk.rom");
  ASSERT_TRUE(base::files::writeFile(crt, card_image(1000, 0, "MOPS")));
  ASSERT_TRUE(base::files::writeFile(bad, card_image(1000, 0, "POPS")));
  ASSERT_TRUE(base::files::writeFile(card, card_image(0x4000, 0, "MOPS.DISK")));
  set_memory_paging(0);
  const PageMap paged0 = page_map;
  auto running = [] {
    set_memory_paging(0xFF);
    z80.PC = 0x1234;
  };
  auto restarted = [&] {
    return uint16_t{z80.PC} == 0 && std::equal(paged0.window, paged0.window + 4, page_map.window);
  };

  running();
  EXPECT_EQ(cartridge_insert(bad), 0);
  EXPECT_FALSE(restarted());
  ASSERT_EQ(host.message_boxes().size(), 1u);
  EXPECT_EQ(host.message_boxes()[0],
            "Hiba az állomány csatolásakor!: Ismeretlen cartridge formátum");
  EXPECT_EQ(host.message_box_icons()[0], machine::MachineHost::BoxIcon::Error);
  EXPECT_EQ(cartridge_insert(crt), 1);
  EXPECT_TRUE(restarted());
  EXPECT_EQ(cartridge_name, crt);

  running();
  EXPECT_EQ(io_card_insert(1, card), 1);
  EXPECT_TRUE(restarted());
  EXPECT_EQ(slot_names[1], card);
  running();
  io_card_eject(2);  // empty: nothing happens
  EXPECT_FALSE(restarted());
  io_card_eject(1);
  EXPECT_TRUE(restarted());
  EXPECT_EQ(card_slots[1], &card_types[CARD_EMPTY]);
  EXPECT_EQ(cartridge_attach(""), 0);
  EXPECT_EQ(host.message_boxes().size(), 1u);
}

TEST_F(Models, StartupPatternFillsRam) {
  machine_settings.startup_pattern = 0;
  ram[123] = 7;
  machine_cold_reset();
  EXPECT_TRUE(std::all_of(ram, ram + 0x10000, [](uint8_t b) { return b == 0; }));
  machine_settings.startup_pattern = 256;  // "Random": one byte for the whole RAM
  machine_cold_reset();
  EXPECT_TRUE(std::all_of(ram, ram + 0x10000, [](uint8_t b) { return b == ram[0]; }));
}

// Synthetic ROM files: every byte of each image tells which image it is.
class RomFolder : public MachineTest {
 protected:
  void SetUp() override {
    write("sys12.rom", std::string(0x4000, '\x12'));
    write("sys21.rom", std::string(0x4000, '\x21'));
    write("sys22.rom", std::string(0x4000, '\x22'));
    write("ext1.rom", std::string(0x1000, '\xE1'));
    write("ext2.rom", std::string(0x2000, '\xE2'));
    // Patch records: offset (32-bit little-endian), value; ended by FFFFFFFFh.
    write("model3-sys.patch", std::string("\xDD\x05\x00\x00\x00\xDE\x05\x00\x00\x63"
                                          "\xFF\xFF\xFF\xFF\x00",
                                          15));
    write("model3-ext.patch", std::string("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x66"
                                          "\xFF\xFF\xFF\xFF\x00",
                                          15));
    MachineTest::SetUp();
  }
  void write(const char* name, const std::string& data) {
    ASSERT_TRUE(base::files::writeFile(roms.file(name), data));
  }
};

TEST_F(RomFolder, BuiltInModelsTakeTheirImagesAndPatches) {
  struct Case {
    int model;
    uint8_t sys, ext;
    uint32_t ext_offset;
    int ram_type;
  };
  const Case cases[] = {{0, 0x12, 0xE1, 0x3000, 0},
                        {1, 0x12, 0xE1, 0x3000, 1},
                        {2, 0x12, 0xE1, 0x3000, 2},
                        {4, 0x21, 0xE2, 0x2000, 3},
                        {5, 0x22, 0xE2, 0x2000, 3}};
  for (const Case& c : cases) {
    machine_set_model(c.model);
    EXPECT_EQ(machine_get_model(), c.model);
    EXPECT_EQ(sys_rom[0x100], c.sys) << c.model;
    EXPECT_EQ(ext_area[c.ext_offset - 1], 0xFF) << c.model;
    EXPECT_EQ(ext_area[c.ext_offset], c.ext) << c.model;
    EXPECT_EQ(ext_area[0x3FFF], c.ext) << c.model;
    EXPECT_EQ(page_map.ram_type, c.ram_type) << c.model;
  }
  machine_set_model(2);
  std::vector<uint8_t> sys2(sys_rom, sys_rom + PAGE_SIZE), ext2(ext_area, ext_area + PAGE_SIZE);
  machine_set_model(3);
  std::vector<size_t> sys_diff, ext_diff;
  for (size_t i = 0; i < PAGE_SIZE; ++i) {
    if (sys_rom[i] != sys2[i]) sys_diff.push_back(i);
    if (ext_area[i] != ext2[i]) ext_diff.push_back(i);
  }
  EXPECT_EQ(sys_diff, (std::vector<size_t>{0x05DD, 0x05DE}));
  EXPECT_EQ(ext_diff, (std::vector<size_t>{0x2000, 0x2001}));
  EXPECT_EQ(sys_rom[0x05DE], 0x63);
  EXPECT_EQ(ext_area[0x2001], 0x66);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(RomFolder, PatchRecordsOutsideTheRomAreIgnored) {
  // Offsets past the SYS ROM, negative ones, and a trailing partial record.
  write("model3-sys.patch", std::string("\x00\x40\x00\x00\x01"
                                        "\xFE\xFF\xFF\xFF\x02"
                                        "\xFF\xFF\xFF\x7F\x03"
                                        "\x10\x00\x00\x00\x44"
                                        "\x20\x00",
                                        22));
  write("model3-ext.patch", std::string("\x00\x20\x00\x00\x55", 5));  // 2000h + 2000h: past
  machine_init(roms.path().c_str());
  machine_set_model(3);
  EXPECT_EQ(sys_rom[0x10], 0x44);
  EXPECT_EQ(std::count(sys_rom, sys_rom + PAGE_SIZE, 0x12), PAGE_SIZE - 1);
  EXPECT_EQ(std::count(ext_area, ext_area + PAGE_SIZE, 0x55), 0);
}

TEST_F(RomFolder, FastBootSites) {
  machine_settings.fast_boot = 1;
  machine_set_model(2);
  EXPECT_EQ(std::vector<uint8_t>(sys_rom + 0x0275, sys_rom + 0x0279),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x18}));
  EXPECT_EQ(std::vector<uint8_t>(sys_rom + 0x0295, sys_rom + 0x029B),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x21, 0x00, 0xC0}));
  EXPECT_EQ(std::vector<uint8_t>(sys_rom + 0x1A19, sys_rom + 0x1A1C),
            (std::vector<uint8_t>{0xC3, 0x77, 0xDA}));
  fast_boot_finish(0);  // the image's own bytes come back
  EXPECT_EQ(sys_rom[0x0278], 0x12);
  EXPECT_EQ(sys_rom[0x1A19], 0x12);
  machine_set_model(1);  // model 1 keeps the image's bytes at set-up
  EXPECT_EQ(sys_rom[0x0278], 0x12);
  machine_set_model(5);
  EXPECT_EQ(sys_rom[0x0F21], 0x18);
  machine_settings.fast_boot = 0;
  machine_set_model(5);
  EXPECT_EQ(sys_rom[0x0F21], 0x20);
  machine_set_model(0);  // no fast-boot sites
  fast_boot_start();
  EXPECT_EQ(sys_rom[0x0278], 0x12);
}

TEST_F(RomFolder, CustomModelTakesItsFilesFromTheSettings) {
  tvc::test::TempDir config;
  HeadlessHost with_settings(config.file("Vextrel.ini"));
  set_machine_host(&with_settings);
  std::string ext(6000, '\0');
  for (size_t i = 0; i < ext.size(); ++i) ext[i] = static_cast<char>(i * 7);
  write("myext.rom", ext);
  base::Registry& reg = *with_settings.registry();
  reg.writeDword("ExtROMIndex", 2);
  reg.writeString("ExtROMPath", roms.file("myext.rom"));
  reg.writeDword("SysROMIndex", 1);
  reg.writeDword("RamSizeIndex", 7);
  machine_init(roms.path().c_str());
  machine_set_model(6);
  EXPECT_EQ(sys_rom[0], 0x21);
  // An EXT ROM reaching below F000h takes the tape patches of the 8 KB ROMs;
  // without them it is the file's bytes.
  EXPECT_EQ(ext_area[0x2965], 0xED);
  EXPECT_EQ(ext_area[0x2966], 0x03);
  tape_traps_remove();
  EXPECT_EQ(ext_area[0x28FF], 0xFF);
  EXPECT_EQ(std::string(ext_area + 0x2900, ext_area + 0x4000), ext.substr(0, 5888));
  EXPECT_EQ(page_map.ram_type, 3);
  EXPECT_EQ(reg.readDword("CustomCpuClockFreq"), 3125000u);  // written back when missing
  set_machine_host(&host);
}

TEST_F(Models, MissingRomFileIsReportedOnceAndOurRomStandsIn) {
  machine_set_model(2);
  machine_set_model(0);
  machine_cold_reset();
  const auto& m = host.messages();
  EXPECT_EQ(
      std::count_if(m.begin(), m.end(),
                    [](const std::string& s) { return s.find("sys12.rom") != std::string::npos; }),
      1);
  const auto replacement = replacement_rom_images().sys;
  EXPECT_EQ(sys_rom[0], replacement.empty() ? 0xFF : replacement[0]);
  EXPECT_EQ(running_replacement_rom(), !replacement.empty());
}

TEST_F(Models, MemoryDumpWritesWhatTheCpuSees) {
  sys_rom[0x10] = 0xAB;
  ram[0x4321] = 0xCD;
  video_ram[0x0123] = 0xEF;
  ASSERT_TRUE(memory_dump(roms.path()));
  EXPECT_EQ(host.last_message(), "Memory to 'memdump.bin' saved.");
  const auto dump = base::files::readFile(roms.file("memdump.bin"));
  ASSERT_TRUE(dump);
  ASSERT_EQ(dump->size(), 0x10000u);
  EXPECT_EQ((*dump)[0x0010], 0xAB);  // page 0: the SYS ROM after a reset
  EXPECT_EQ((*dump)[0x4321], 0xCD);
  EXPECT_EQ((*dump)[0x8123], 0xEF);  // page 2: video RAM
  EXPECT_FALSE(memory_dump(roms.file("no/such/folder")));
  EXPECT_EQ(host.last_message().rfind("memdump.bin mentése nem sikerült (", 0), 0u)
      << host.last_message();
}

TEST_F(Models, MemoryDumpOnAFullDiskSaysNotSavedAndKeepsTheOldDump) {
  ASSERT_TRUE(base::files::writeFile(roms.file("memdump.bin"), std::string("old dump")));
  {
    tvc::test::FileSizeLimit full(1000);
    EXPECT_FALSE(memory_dump(roms.path()));
  }
  EXPECT_EQ(host.last_message().rfind("memdump.bin mentése nem sikerült (", 0), 0u)
      << host.last_message();
  EXPECT_EQ(*base::files::readText(roms.file("memdump.bin")), "old dump");
}

}  // namespace
}  // namespace machine::test
