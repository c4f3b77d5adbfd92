// The machine as the processor core sees it: the one CpuState, the trap
// table, and MachineBus, the bus type the core's templates run on (memory
// through the page map, ports through the dispatch, time through the event
// queue).
//
// Usage: MachineBus bus; uint32_t t = cpu_execute(z80, bus);
#pragma once

#include "emu/machine/cpu_state.h"
#include "emu/machine/cpu_traps.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/io_ports.h"
#include "emu/machine/memory_map.h"

namespace machine {

extern CpuState z80;
// Trap opcodes (ED 00-09, ED FE FE nn) reach their handlers through this table.
extern TrapHandlerTable trap_handlers;

struct MachineBus {
  uint8_t mem_read(uint16_t a) { return machine::mem_read(a); }
  void mem_write(uint16_t a, uint8_t v) { machine::mem_write(a, v); }
  uint8_t io_in(uint8_t port) { return machine::io_in(port); }
  void io_out(uint8_t port, uint8_t v) { machine::io_out(port, v); }
  uint64_t next_event_due() const { return event_next_due(); }
  void event_run_due() { machine::event_run_due(); }
  void trap_call(uint8_t n) {
    // A handler may change anything the raster reads.
    video_raster_catch_up();
    trap_handlers.call(n);
    video_raster_recheck();
  }
};

// One instruction on the machine's bus (cpu_execute of cpu_core.h), compiled once in the
// machine library, for the tests and tools that step the machine's processor themselves.
uint32_t cpu_execute(CpuState& s, MachineBus& bus);

}  // namespace machine
