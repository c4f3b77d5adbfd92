// A machine that runs our own system ROM: no maker's ROM images in its ROM
// folder, model 2, cold reset. The debug hook watches the program counter so a
// test can wait for the ROM's line input at DAD3h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/TempDir.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_settings.h"

namespace tvc::test {

inline constexpr uint16_t READY_ADDRESS = 0xDAD3;

class RomFixture : public ::testing::Test {
 protected:
  static inline bool ready_seen = false;
  static inline std::vector<uint8_t> port3_outputs;

  static int32_t watch_pc(int32_t) {
    if (machine::z80.PC == READY_ADDRESS) ready_seen = true;
    return 1;
  }
  static void watch_writes(uint16_t address, uint8_t value, int32_t kind) {
    if (kind == 1 && (address & 0xFF) == 3) port3_outputs.push_back(value);
  }

  void SetUp() override {
    machine::set_machine_host(&host);
    machine::machine_settings.rom_dir = roms.path();
    machine::machine_init(roms.path().c_str());
    machine::machine_set_model(2);
    machine::machine_cold_reset();
    machine::machine_bind_plugin_hooks(watch_pc, watch_writes);
    ready_seen = false;
    port3_outputs.clear();
  }
  void TearDown() override {
    machine::machine_bind_plugin_hooks(nullptr, nullptr);
    machine::machine_settings.rom_dir.clear();
    machine::set_machine_host(nullptr);
  }

  // Frames run until the ROM waits at DAD3h; -1 when it does not within `limit`.
  int frames_until_ready(int limit) {
    ready_seen = false;
    for (int frame = 1; frame <= limit; ++frame) {
      machine::machine_run_frame();
      if (ready_seen) return frame;
    }
    return -1;
  }
  // Types `text`, then runs until it is typed and the ROM waits again.
  void type_and_settle(const char* text) {
    machine::autotype_text(text);
    for (int i = 0; i < 400 && machine::autotype_pending(); ++i) machine::machine_run_frame();
    ASSERT_FALSE(machine::autotype_pending());
    ASSERT_GT(frames_until_ready(100), 0);
  }
  void poke(uint16_t at, const std::vector<uint8_t>& bytes) {
    std::memcpy(machine::ram + at, bytes.data(), bytes.size());
  }
  uint16_t ram_word(uint16_t at) const { return machine::ram[at] | machine::ram[at + 1] << 8; }

  TempDir roms;  // stays empty: no maker's ROM images
  machine::HeadlessHost host;
};

}  // namespace tvc::test
