// A fresh headless machine for each test: no ROM files (the ROM folder is an
// empty temporary folder), no settings key, and a host that records what the
// machine tells it and the T-state count at each video frame end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_settings.h"
#include "tests/base/TempDir.h"

namespace machine::test {

class RecordingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void frame_pacing_step(uint32_t output_line) override {
    frame_end_tstates.push_back(z80.tstates);
    HeadlessHost::frame_pacing_step(output_line);
  }
  std::vector<uint64_t> frame_end_tstates;
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_machine_host(&host);
    machine_settings = MachineSettings{};
    machine_settings.rom_dir = roms.path();
    machine_init(roms.path().c_str());
  }
  void TearDown() override { set_machine_host(nullptr); }

 public:
  // Bytes into the SYS ROM copy (what page 0 shows after a reset).
  static void rom(uint16_t at, std::initializer_list<uint8_t> bytes) {
    std::memcpy(sys_rom + at, bytes.begin(), bytes.size());
  }
  static void poke(uint16_t at, std::initializer_list<uint8_t> bytes) {
    std::memcpy(ram + at, bytes.begin(), bytes.size());
  }

 protected:
  tvc::test::TempDir roms;
  RecordingHost host;
};

}  // namespace machine::test
