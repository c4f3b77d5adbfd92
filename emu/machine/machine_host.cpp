#include "emu/machine/machine_host.h"

#include "base/Registry.h"
#include "emu/machine/headless_host.h"

namespace machine {

namespace {
MachineHost* current_host = nullptr;
}

MachineHost& machine_host() {
  if (current_host) return *current_host;
  static HeadlessHost fallback;
  return fallback;
}

void set_machine_host(MachineHost* host) { current_host = host; }

uint32_t registry_dword(const char* name, uint32_t value) {
  base::Registry* reg = machine_host().registry();
  return reg ? reg->readDwordOrWrite(name, value) : value;
}

std::string not_saved_message(const std::string& what, const std::string& why) {
  return what + " mentése nem sikerült (" + why + ").";
}

}  // namespace machine
