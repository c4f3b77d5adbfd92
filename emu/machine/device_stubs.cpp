// Stand-ins for devices that are not built yet: nothing attached, nothing
// heard. Each function leaves this file when its device arrives.
#include "emu/machine/machine_devices.h"

namespace machine {

int snapshot_load(const std::string&) { return 0; }

}  // namespace machine
