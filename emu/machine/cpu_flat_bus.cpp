#include "emu/machine/cpu_flat_bus.h"

#include "emu/machine/cpu_core.h"

namespace machine {

uint32_t cpu_execute(CpuState& s, FlatBus& bus) { return cpu_execute<FlatBus>(s, bus); }

}  // namespace machine
