// The emulated machine for the fuzz programs of its readers: a headless host
// and a temporary program folder, initialised as the emulator starts.
#pragma once

#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_host.h"
#include "tests/base/TempDir.h"

namespace fuzz {

struct FuzzMachine {
  tvc::test::TempDir dir;
  machine::HeadlessHost host;

  FuzzMachine() {
    machine::set_machine_host(&host);
    machine::machine_init(dir.path().c_str());
  }
  ~FuzzMachine() { machine::set_machine_host(nullptr); }
  FuzzMachine(const FuzzMachine&) = delete;
  FuzzMachine& operator=(const FuzzMachine&) = delete;
};

}  // namespace fuzz
