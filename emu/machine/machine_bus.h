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

// The keyboard's cells in RAM that the host follows: the matrix that the
// system's interrupt keeps (ten rows, a set bit a pressed key), and the cells
// of our system ROM's queue of typed keys (the key its last scan found, FFh
// for none; that scan's Shift; the ring's head, where the interrupt adds; its
// tail, where the line input takes).
inline constexpr uint16_t KEY_MATRIX_COPY = 0x0B51;
inline constexpr uint16_t KEY_QUEUE_PENDING = 0x0C36;
inline constexpr uint16_t KEY_QUEUE_HEAD = 0x0C38;
inline constexpr uint16_t KEY_QUEUE_TAIL = 0x0C39;
// A read of the matrix and a write of a queue cell by the processor: the host
// is told when the instruction is a program's own code, not the system ROM's
// (io_ports.cpp).
void key_matrix_copy_read();
void key_queue_write(uint16_t address, uint8_t value);

struct MachineBus {
  uint8_t mem_read(uint16_t a) {
    if (static_cast<uint16_t>(a - KEY_MATRIX_COPY) < 10) [[unlikely]]
      key_matrix_copy_read();
    return machine::mem_read(a);
  }
  // The instruction stream: no program runs its keyboard's cells.
  uint8_t code_read(uint16_t a) { return machine::mem_read(a); }
  void mem_write(uint16_t a, uint8_t v) {
    if (static_cast<uint16_t>(a - KEY_QUEUE_PENDING) < 4) [[unlikely]] {
      key_queue_write(a, v);
      return;
    }
    machine::mem_write(a, v);
  }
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
