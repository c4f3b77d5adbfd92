// A machine with all-RAM paging in a temporary program folder, and a helper that
// runs one trap instruction (ED FE FE nn) through the processor core.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/Files.h"
#include "base/TempDir.h"
#include "cas/TrapCall.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/tape_cas.h"

namespace tvc::test {

// The trap open's dialog picks `pick` (empty: cancelled).
class PickingHost : public machine::HeadlessHost {
 public:
  std::string pick;
  int dialogs = 0;
  bool file_dialog(int, std::string& name) override {
    ++dialogs;
    if (pick.empty()) return false;
    name = pick;
    return true;
  }
};

class CasFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t CODE = 0x4000;
  static constexpr uint16_t NAME = 0x5000;

  void SetUp() override {
    machine::set_machine_host(&host);
    machine::machine_init(dir.path().c_str());
    machine::set_memory_paging(0xB0);  // RAM on every page
  }
  void TearDown() override { machine::cas_trap_close(); }

  // Runs ED FE FE nn at CODE; the instruction must end right after it.
  void trap(uint8_t n) {
    runTrap(n, CODE);
    ASSERT_EQ(uint16_t{machine::z80.PC}, CODE + 4);
  }
  // A name record at `at` (DE points at it).
  void name_record(const std::string& name, uint16_t at = NAME) {
    machine::ram[at] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i)
      machine::ram[static_cast<uint16_t>(at + 1 + i)] = static_cast<uint8_t>(name[i]);
    machine::z80.setDe(at);
  }
  uint32_t bcde() const { return uint32_t(machine::z80.bc()) << 16 | machine::z80.de(); }
  std::string read_all(const std::string& path) {
    std::string s;
    if (auto b = base::files::readFile(path)) s.assign(b->begin(), b->end());
    return s;
  }
  size_t file_count(const std::string& folder) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) (void)e, ++n;
    return n;
  }

  TempDir dir;
  PickingHost host;
};

}  // namespace tvc::test
