// A fresh machine in a temporary program folder, for the tape tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/Files.h"
#include "base/TempDir.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"

namespace tvc::test {

class TapeFixture : public ::testing::Test {
 protected:
  void SetUp() override { fresh_machine(); }
  void TearDown() override {
    machine::wav_tape_close();
    machine::tape_traps_remove();
  }
  void fresh_machine(int model = 2) {
    machine::set_machine_host(&host);
    machine::machine_init(dir.path().c_str());
    machine::machine_set_model(model);
    // The traps' tapes in the test's folder, not in the working folder.
    machine::ttp_folder = dir.path();
  }
  std::string read_all(const std::string& path) {
    std::string s;
    if (auto b = base::files::readFile(path)) s.assign(b->begin(), b->end());
    return s;
  }

  TempDir dir;
  machine::HeadlessHost host;
};

}  // namespace tvc::test
