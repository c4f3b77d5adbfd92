// Paging, the card window, the video wait state and the port dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "base/Files.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Bus = MachineTest;

// What each page shows, as a name, for one paging value on one RAM type.
std::string describe(int page) {
  const uint8_t* w = page_map.window[page];
  std::string name;
  if (page == 3 && page_map.card_window) return "EXT+card";
  if (w == sys_rom)
    name = "SYS";
  else if (w == cartridge_buffer)
    name = "CART";
  else if (w == ext_area)
    name = "EXT";
  else if (w >= ram && w < ram + sizeof ram)
    name = "U" + std::to_string((w - ram) / PAGE_SIZE);
  else if (w >= video_ram && w < video_ram + sizeof video_ram)
    name = "V" + std::to_string((w - video_ram) / PAGE_SIZE);
  return name + (page_map.writable[page] ? "w" : "r");
}

TEST_F(Bus, PagingValueAndRamTypeTable) {
  struct Case {
    int ram_type;
    uint8_t value;
    const char* pages[4];
  };
  const Case cases[] = {
      {2, 0x00, {"SYSr", "U1w", "V0w", "CARTr"}},
      {2, 0x08, {"CARTr", "U1w", "V0w", "CARTr"}},
      {2, 0x10, {"U0w", "U1w", "V0w", "CARTr"}},
      {2, 0x30, {"U0w", "U1w", "U2w", "CARTr"}},
      {2, 0x70, {"U0w", "U1w", "U2w", "SYSr"}},
      {2, 0xB0, {"U0w", "U1w", "U2w", "U3w"}},
      {2, 0xF0, {"U0w", "U1w", "U2w", "EXT+card"}},
      {2, 0x18, {"SYSw", "U1w", "V0w", "CARTr"}},  // 11 on a type below 3: page 0 stays, writable
      {3, 0x18, {"U3w", "U1w", "V0w", "CARTr"}},
      {2, 0x04, {"SYSr", "U1w", "V0w", "CARTr"}},  // bit 2 below type 3: page 1 unchanged
      {3, 0x04, {"SYSr", "V0w", "V0w", "CARTr"}},
      {0, 0x20, {"SYSr", "U1w", "V0r", "CARTr"}},  // 32 KB: page 2 stays video, read-only
      {1, 0x20, {"SYSr", "U1w", "U2w", "CARTr"}},
  };
  for (const Case& c : cases) {
    page_map.ram_type = c.ram_type;
    page_map_reset();
    set_memory_paging(c.value);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(describe(p), c.pages[p])
          << "type " << c.ram_type << " value " << int(c.value) << " page " << p;
  }
}

TEST_F(Bus, ResetShowsRomAtZeroUntilU0IsPagedIn) {
  sys_rom[0] = 0xC3;
  ram[0] = 0x11;
  EXPECT_EQ(mem_read(0), 0xC3);
  mem_write(0, 0x55);
  EXPECT_EQ(sys_rom[0], 0xC3);
  EXPECT_EQ(ram[0], 0x11);
  io_out(0x02, 0x10);
  EXPECT_EQ(mem_read(0), 0x11);
  mem_write(0, 0x55);
  EXPECT_EQ(ram[0], 0x55);
}

TEST_F(Bus, CardWindowReadsCardWritesOnlyItsRamPageAndShowsExtAbove) {
  // A 4 KB ROM of an unknown type binds SDISK, whose ROM the window shows.
  tvc::test::TempDir dir;
  std::vector<uint8_t> image(0x1000, 0);
  std::memcpy(image.data(), "MOPS.xyz", 8);
  image[0x0123] = 0xA5;
  ASSERT_TRUE(base::files::writeFile(dir.file("c.rom"), std::string(image.begin(), image.end())));
  ASSERT_EQ(io_card_load(0, dir.file("c.rom")), 2);
  ext_area[0x2000] = 0x77;
  set_memory_paging(0xC0);
  EXPECT_EQ(mem_read(0xC123), 0xA5);
  EXPECT_EQ(mem_read(0xE000), 0x77);
  mem_write(0xC123, 0);  // dropped
  EXPECT_EQ(card_rom_area[0][0x0123], 0xA5);
  mem_write(0xE000, 0);  // dropped
  EXPECT_EQ(ext_area[0x2000], 0x77);
}

TEST_F(Bus, VideoPageAccessCostsOneTState) {
  const uint64_t t0 = z80.tstates;
  mem_read(0x4000);  // U1
  mem_write(0x4000, 1);
  EXPECT_EQ(uint64_t{z80.tstates}, t0);
  mem_read(0x8000);  // the page-2 video window
  mem_write(0x8000, 1);
  EXPECT_EQ(uint64_t{z80.tstates}, t0 + 2);
}

TEST_F(Bus, Port03SelectsTheCardSlotOnlyWhenItsTopBitsChange) {
  io_out(0x03, 0x45);
  EXPECT_EQ(card_slot, 1);
  EXPECT_EQ(keyboard_row, 5 * 8);
  card_slot = 3;  // a second write with the same bits 6-7 does not select again
  io_out(0x03, 0x42);
  EXPECT_EQ(card_slot, 3);
  EXPECT_EQ(keyboard_row, 2 * 8);
}

TEST_F(Bus, Port0FPagesVideoOnlyOnRamType3) {
  io_out(0x0F, 0x3F);
  EXPECT_EQ(page_map.display_page, video_ram);
  EXPECT_EQ(port_latches[0x0F], 0x3F);

  page_map.ram_type = 3;
  set_memory_paging(0x04);  // page 1 shows the page-1 video window
  io_out(0x0F, 0x29);       // page 2 -> V2, page 1 -> V1, display V2
  EXPECT_EQ(page_map.window[2], video_ram + 2 * PAGE_SIZE);
  EXPECT_EQ(page_map.window[1], video_ram + 1 * PAGE_SIZE);
  EXPECT_EQ(page_map.display_page, video_ram + 2 * PAGE_SIZE);
}

TEST_F(Bus, InputPorts) {
  EXPECT_EQ(io_in(0x73), 0xFF);
  EXPECT_EQ(io_in(0x59), 0xDF);  // no request, colour display, no tape
  machine_settings.black_and_white = 1;
  EXPECT_EQ(io_in(0x59), 0x9F);
  irq_state.video_request = 0x10;
  EXPECT_EQ(io_in(0x59), 0x8F);
  EXPECT_EQ(io_in(0x5A), 0xFF);  // four Empty slots, kind 3
  EXPECT_EQ(io_in(0x18), 0x00);
  EXPECT_EQ(io_in(0x15), 0xFF);
  EXPECT_EQ(io_in(0x10), 0x00);  // Empty card
  host.press(5, 3);
  io_out(0x03, 0x05);
  EXPECT_EQ(io_in(0x58), 0xF7);
}

TEST_F(Bus, LegacyAdaptersMaskPortsTo8Bits) {
  legacy_port_out(0x1202, 0x10);
  EXPECT_EQ(port_latches[0x02], 0x10);
  EXPECT_EQ(describe(0), "U0w");
  EXPECT_EQ(legacy_port_in(0x0173), 0xFF);
  legacy_mem_write(0x1234, 0x9A, 0);
  EXPECT_EQ(legacy_mem_read(0x1234, 0), 0x9A);
}

TEST_F(Bus, OutputPortsSetTheVideoRegisters) {
  io_out(0x00, 0x82);  // bits 7 and 1: I and B
  EXPECT_EQ(border_colour, 0x09);
  io_out(0x61, 0x45);  // bits 6, 2, 0: I, R, B
  EXPECT_EQ(palette_registers[1], 0x0B);
  io_out(0x06, 0x02);
  EXPECT_EQ(video_mode, 2);
  io_out(0x70, 0x2C);  // register 12 (masked to 5 bits)
  io_out(0x71, 0x7F);
  EXPECT_EQ(io_in(0x71), 0x3F);
}

std::vector<std::array<int, 3>> seen;
void hook(uint16_t address, uint8_t value, int32_t kind) { seen.push_back({address, value, kind}); }

TEST_F(Bus, WriteHookSeesMemoryWritesAndOutputsBeforeTheDevice) {
  seen.clear();
  machine_bind_plugin_hooks(nullptr, hook);
  io_out(0x02, 0x10);
  mem_write(0x1234, 0x56);
  mem_write(0x0000, 0x01);
  machine_bind_plugin_hooks(nullptr, nullptr);
  EXPECT_EQ(seen, (std::vector<std::array<int, 3>>{{2, 0x10, 1}, {0x1234, 0x56, 0}, {0, 1, 0}}));
}

}  // namespace
}  // namespace machine::test
