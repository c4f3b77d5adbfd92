// The debug plug-in slot: which library it takes, what it binds and what it
// hands to `zqInit`, with stand-in plug-ins built beside the test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "emu/host/DebugPlugin.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/memory_map.h"
#include "tests/base/TempDir.h"

namespace {

using emu::host::DebugPluginSlot;

std::string pluginFolder(const char* variant) { return std::string(TEST_PLUGINS) + "/" + variant; }

// The counters of a loaded stand-in.
template <typename T>
T* symbol(const char* variant, const char* name) {
  const std::string path = pluginFolder(variant) + "/libzqdebug.so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  T* p = static_cast<T*>(dlsym(h, name));
  dlclose(h);
  return p;
}

class DebugPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::set_machine_host(&host);
    machine::machine_init(roms.path().c_str());
    machine::machine_cold_reset();
  }
  void TearDown() override {
    machine::machine_bind_plugin_hooks(nullptr, nullptr);
    machine::set_machine_host(nullptr);
  }
  tvc::test::TempDir roms;
  machine::HeadlessHost host;
};

TEST_F(DebugPluginTest, MissingLibraryLeavesTheSlotEmptyAndTheHooksUnbound) {
  DebugPluginSlot slot;
  tvc::test::TempDir empty;
  EXPECT_EQ(slot.load(2, empty.path()), 0);
  EXPECT_FALSE(slot.loaded());
  EXPECT_FALSE(slot.init(nullptr));
  EXPECT_EQ(machine::exec_instr_hook, nullptr);
  EXPECT_EQ(machine::write_callback_hook, nullptr);
}

TEST_F(DebugPluginTest, OnlyAnAbsoluteFolderIsSearched) {
  DebugPluginSlot slot;
  // A relative folder would make the loader search; it is refused outright.
  EXPECT_EQ(slot.load(2, ""), 0);
  EXPECT_EQ(slot.load(2, "plugins/full"), 0);
  EXPECT_FALSE(slot.loaded());
}

TEST_F(DebugPluginTest, BridgeIsBoundOnceAndReceivesTheTables) {
  DebugPluginSlot slot;
  ASSERT_EQ(slot.load(2, pluginFolder("full")), 2);
  EXPECT_TRUE(slot.loaded());
  // The slot holds one library for the run: another load, of any mode, is refused.
  EXPECT_EQ(slot.load(2, pluginFolder("nowrite")), 0);
  EXPECT_EQ(slot.load(1, pluginFolder("full")), 0);

  int window = 0;
  ASSERT_TRUE(slot.init(&window));
  EXPECT_EQ(*symbol<int>("full", "test_init_calls"), 1);
  EXPECT_EQ(*symbol<void*>("full", "test_window"), &window);
  EmulatorStateTable* state = *symbol<EmulatorStateTable*>("full", "test_state");
  EmulatorCallbackTable* callbacks = *symbol<EmulatorCallbackTable*>("full", "test_callbacks");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->ram, machine::ram);
  EXPECT_EQ(state->video_ram, machine::video_ram);
  EXPECT_EQ(state->port_latches, machine::port_latches);
  ASSERT_NE(callbacks, nullptr);
  EXPECT_EQ(callbacks->machine_get_model(), machine::machine_get_model());

  // Instructions and writes reach the plug-in through the machine's hooks.
  const int exec0 = *symbol<int>("full", "test_exec_calls");
  machine::machine_run_frame();
  EXPECT_GT(*symbol<int>("full", "test_exec_calls"), exec0 + 1000);
  machine::mem_write(0x0100, 1);
  EXPECT_GT(*symbol<int>("full", "test_write_calls"), 0);
}

TEST_F(DebugPluginTest, LibraryWithoutInitIsReleasedAndBindsNothing) {
  DebugPluginSlot slot;
  EXPECT_EQ(slot.load(2, pluginFolder("noinit")), 0);
  EXPECT_FALSE(slot.loaded());
  EXPECT_EQ(machine::exec_instr_hook, nullptr);
  EXPECT_EQ(machine::write_callback_hook, nullptr);
  EXPECT_EQ(symbol<int>("noinit", "test_exec_calls"), nullptr);  // unloaded again
}

TEST_F(DebugPluginTest, LibraryWithoutWriteCallbackSeesInstructionsOnly) {
  DebugPluginSlot slot;
  ASSERT_EQ(slot.load(2, pluginFolder("nowrite")), 2);
  EXPECT_NE(machine::exec_instr_hook, nullptr);
  EXPECT_EQ(machine::write_callback_hook, nullptr);
}

TEST_F(DebugPluginTest, LegacyPluginIsUnavailable) {
  DebugPluginSlot slot;
  EXPECT_EQ(slot.load(1, pluginFolder("full")), 0);
  EXPECT_EQ(slot.load(0, pluginFolder("full")), 0);
  EXPECT_EQ(slot.load(3, pluginFolder("full")), 0);
  EXPECT_FALSE(slot.loaded());
}

}  // namespace
