// A fresh machine with a DISK card of our own in slot 0 (ports 10h-1Fh), for
// the floppy tests; images are made in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Files.h"
#include "emu/machine/floppy.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "tests/base/TempDir.h"

namespace machine::test {

class FloppyHost : public HeadlessHost {
 public:
  void status_text(int part, const std::string& text) override {
    if (part == 2) geometry_text = text;
  }
  void status_draw_drives(int drive) override { drawn_drive = drive; }
  std::string geometry_text;
  int drawn_drive = -2;
};

class FloppyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_machine_host(&host);
    machine_init(dir.path().c_str());
  }
  void TearDown() override {
    for (int i = 0; i < DISK_DRIVES; ++i) disk_drives[i] = DiskDrive{};
    set_machine_host(nullptr);
  }

  // A card ROM carrying the card's signature and name: a 16 KB DISK ROM
  // whose bank n is filled with the byte 10h + n, or an 8 KB NANOSD ROM.
  std::string card_rom(const char* name, size_t size) {
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>(0x10 + i / 0x1000);
    image.replace(0x20, 5, "MOPS.");
    image.replace(0x25, std::string(name).size(), name);
    const std::string path = dir.file(std::string(name) + ".rom");
    EXPECT_TRUE(base::files::writeFile(path, image));
    return path;
  }
  void insert_disk_card(int slot = 0) {
    ASSERT_EQ(io_card_load(slot, card_rom("DISK", 0x4000)), 1);
  }

  // An image file whose every sector starts with its own number and track.
  std::string image_file(const std::string& name, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 512);
    const std::string path = dir.file(name);
    EXPECT_TRUE(base::files::writeFile(path, bytes));
    return path;
  }
  std::vector<uint8_t> read_all(const std::string& path) {
    return base::files::readFile(path).value_or(std::vector<uint8_t>{});
  }

  tvc::test::TempDir dir;
  FloppyHost host;
};

}  // namespace machine::test
