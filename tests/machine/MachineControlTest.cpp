// The frame loop's budget, the debug hook's call point, autotype, file
// routing, model switch and the plug-in tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/Files.h"
#include "bench/machine/TimeSplit.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/models.h"
#include "emu/machine/tape_cas.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Control = MachineTest;

TEST_F(Control, FrameBudgetCarriesTheOvershoot) {
  rom(0, {0x3E, 0x00, 0xC3, 0x00, 0x00});  // loop: LD A,0 (7) / JP loop (10)
  machine_run_frame();
  // 3676 rounds are 62492 T-states; LD A,0 and JP then end 9 past the budget.
  EXPECT_EQ(frame_loop.carry, -9);
  EXPECT_EQ(uint64_t{z80.tstates}, 62509u);
  machine_run_frame();  // budget 62491: 3675 rounds, LD, JP: 1 past
  EXPECT_EQ(frame_loop.carry, -1);
  EXPECT_EQ(uint64_t{z80.tstates}, 62509u + 62492u);
}

std::vector<int32_t> hook_arguments;
int32_t hook_results = 0;
int32_t stopping_hook(int32_t previous) {
  hook_arguments.push_back(previous);
  return hook_results-- > 0 ? 1 : 0;
}

TEST_F(Control, HookReturningZeroEndsTheSliceAndDropsItsBudget) {
  rom(0, {0x00, 0x00, 0x00});  // NOPs
  hook_arguments.clear();
  hook_results = 2;
  frame_loop.carry = -3;
  machine_bind_plugin_hooks(stopping_hook, nullptr);
  machine_run_frame();  // two NOPs, then the hook stops the slice
  EXPECT_EQ(hook_arguments, (std::vector<int32_t>{0, 4, 4}));
  EXPECT_EQ(uint16_t{z80.PC}, 2);
  EXPECT_EQ(frame_loop.carry, 0);
  EXPECT_EQ(frame_loop.previous_tstates, 0);
  machine_run_frame();  // stopped at once: nothing runs, the hook sees 0
  EXPECT_EQ(hook_arguments.back(), 0);
  EXPECT_EQ(uint16_t{z80.PC}, 2);
  machine_bind_plugin_hooks(nullptr, nullptr);
}

TEST_F(Control, AutotypeTypesOneCharacterAFrameThroughTheMailbox) {
  const auto code = mailbox_rom();
  std::memcpy(sys_rom, code.data(), code.size());
  autotype_text(
      "\xC1"
      "B\xFB");  // Á B ű
  EXPECT_TRUE(autotype_pending());
  machine_run_frame();  // page 0 is still the ROM here: its byte 0BE5h is not 0
  EXPECT_EQ(ram[0x4000], 0x00);
  machine_run_frame();
  EXPECT_EQ(ram[0x4000], 0x80);
  EXPECT_EQ(ram[0x4001], 0x00);
  autotype_text("X");  // refused while a text is pending
  machine_run_frame();
  machine_run_frame();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0x4000), 3),
            "\x80"
            "B\x98");
  EXPECT_FALSE(autotype_pending());
  machine_run_frame();
  EXPECT_EQ(ram[0x4003], 0x00);
}

TEST_F(Control, ResetDropsAPendingText) {
  autotype_text("RUN\r");
  machine_reset();
  EXPECT_FALSE(autotype_pending());
  EXPECT_EQ(uint16_t{z80.PC}, 0);
  EXPECT_EQ(uint16_t{z80.SP}, 0xFFFF);
}

TEST_F(Control, RunFramesWithZeroCountOnlyRestartsPacing) {
  const uint64_t t = z80.tstates;
  machine_run_frames(0, 12345);
  EXPECT_EQ(uint64_t{z80.tstates}, t);
  machine_run_frames(2, 0);
  EXPECT_GE(uint64_t{z80.tstates}, t + 2 * 62500);
}

TEST_F(Control, AutoloadRoutesByExtension) {
  struct Case {
    const char* path;
    uint8_t device_byte;
    const char* typed;
  };
  const Case cases[] = {
      {"game.wav", 5, "LOAD\r"},  // typed even when the tape cannot be attached
      {"disk.img", 0x80, "LOAD\"*\"\rRUN\r"},
      {"a.b/noext", 0x00, nullptr},  // no extension: a CAS direct load
      {"tape.ttp", 0x00, nullptr},   // not attached: nothing typed
  };
  for (const Case& c : cases) {
    machine_init(roms.path().c_str());
    set_memory_paging(0x10);
    ram[0x0B05] = 0;
    autoload_file(c.path, 0);
    EXPECT_EQ(ram[0x0B05], c.device_byte) << c.path;
    EXPECT_EQ(autotype_pending(), c.typed != nullptr) << c.path;
  }
  // An autostart asked for on the command line types nothing, and is cleared.
  machine_init(roms.path().c_str());
  autostart_requested = 1;
  autoload_file("game.wav", 0);
  EXPECT_FALSE(autotype_pending());
  EXPECT_EQ(autostart_requested, 0);
}

TEST_F(Control, AutoloadOfABadCasFileReportsItAndTypesNothing) {
  // Five bytes of text, and a header that says 3 bytes before 2003.
  const std::string text = roms.file("note.cas"), longer = roms.file("longer");
  ASSERT_TRUE(base::files::writeFile(text, std::string("hello")));
  ASSERT_TRUE(
      base::files::writeFile(longer, cas_header(3, false) + "abc" + std::string(2000, '\x77')));
  for (const std::string& path : {text, longer}) {
    machine_init(roms.path().c_str());
    set_memory_paging(0x10);
    ram[0x1720] = 0x00;
    ram[0x1721] = 0x30;
    const std::vector<uint8_t> before(ram, ram + 0x10000);
    EXPECT_EQ(autoload_file(path.c_str(), 0), 0) << path;
    EXPECT_FALSE(autotype_pending()) << path;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram)) << path;
    EXPECT_EQ(host.last_message().rfind("Hibás CAS fájl: " + path, 0), 0u) << host.last_message();
  }
  // A good one still loads and types RUN.
  const std::string good = roms.file("good.cas");
  ASSERT_TRUE(base::files::writeFile(good, cas_header(2, false) + "\x11\x22"));
  machine_init(roms.path().c_str());
  EXPECT_EQ(autoload_file(good.c_str(), 0), 1);
  EXPECT_TRUE(autotype_pending());
  EXPECT_EQ(host.last_message(), "Autoload: " + good);
}

TEST_F(Control, CartridgeFileAutoloadsAndBadOneIsReported) {
  const std::string path = roms.file("game.ROM");
  ASSERT_TRUE(base::files::writeFile(path, std::string("MOPS") + std::string(100, '\x11')));
  autoload_file(path.c_str(), 0);
  EXPECT_EQ(cartridge_buffer[4], 0x11);
  EXPECT_EQ(host.last_message(), "Cartridge: " + path);
  autoload_file(roms.file("missing.crt").c_str(), 0);
  ASSERT_FALSE(host.message_boxes().empty());
  EXPECT_EQ(host.message_boxes().back(),
            "Hiba az állomány csatolásakor!: Ismeretlen cartridge formátum");
}

class InputRecordingHost : public RecordingHost {
 public:
  void input_setup(bool cyrillic) override { layouts.push_back(cyrillic); }
  std::vector<bool> layouts;
};

TEST_F(Control, ModelSwitchSelectsTheKeyboardLayout) {
  InputRecordingHost h;
  set_machine_host(&h);
  machine_set_model(3);
  machine_set_model(4);
  EXPECT_EQ(h.layouts, (std::vector<bool>{true, false}));
  EXPECT_EQ(machine_get_model(), 4);
  set_machine_host(&host);
}

TEST_F(Control, PluginTablesPointAtTheMachine) {
  EmulatorStateTable state{};
  EmulatorCallbackTable calls{};
  machine_fill_plugin_tables(&state, &calls);
  EXPECT_EQ(state.cpu, &z80);
  EXPECT_EQ(state.ram, ram);
  EXPECT_EQ(state.video_ram, video_ram);
  EXPECT_EQ(state.port_latches, port_latches);
  EXPECT_EQ(state.crtc_registers, crtc.registers);
  EXPECT_EQ(state.basic_rom, sys12_image);
  EXPECT_EQ(state.ext_rom, ext_area);
  calls.machine_set_model(5);
  EXPECT_EQ(calls.machine_get_model(), 5);
  calls.autotype_text("RUN\r");
  EXPECT_TRUE(autotype_pending());
  calls.machine_reset();
  EXPECT_FALSE(autotype_pending());
}

}  // namespace
}  // namespace machine::test

// The benchmark's time split never adds up to more than the whole, whatever
// the noise of the three timings: each part is a share of what is left.
TEST(BenchTimeSplit, SharesAddUpToTheWhole) {
  const struct {
    double full, still, cpu;
  } cases[] = {{1.0, 0.68, 1.59}, {1.0, 1.2, 0.5}, {1.0, 0.7, 0.3}, {1.0, 1.3, 1.6}, {2.0, 0, 0}};
  for (const auto& c : cases) {
    const bench::TimeSplit s = bench::timeSplit(c.full, c.still, c.cpu);
    EXPECT_NEAR(s.raster + s.cpu + s.rest, 100.0, 1e-9) << c.full << " " << c.still << " " << c.cpu;
    for (double part : {s.raster, s.cpu, s.rest}) EXPECT_GE(part, 0.0);
  }
  const bench::TimeSplit quiet = bench::timeSplit(1.0, 0.7, 0.3);
  EXPECT_NEAR(quiet.raster, 30.0, 1e-9);
  EXPECT_NEAR(quiet.cpu, 30.0, 1e-9);
  EXPECT_NEAR(quiet.rest, 40.0, 1e-9);
}
