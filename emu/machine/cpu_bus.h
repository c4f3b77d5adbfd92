// The seam between the processor core and whatever it runs on: the machine's paged memory and
// devices, or the flat 64 KB bus of the tests and tools. The core is a set of templates over a
// bus type, so every call below is inlined into the instruction handlers.
#pragma once

#include <concepts>
#include <cstdint>

#include "emu/machine/cpu_state.h"

namespace machine {

// What a bus gives the core. Ports are 8-bit: the upper address byte never reaches a device.
//   mem_read(a)       the byte at a; may charge a wait state with clock_tick
//   code_read(a)      optional: the same for the instruction stream (cpu::code_read)
//   mem_write(a, v)   may charge a wait state; writes to read-only pages are dropped by the bus
//   io_in(p), io_out(p, v)  charge no time
//   next_event_due()  the T-state at which the earliest queued event falls due
//   event_run_due()   runs every event whose due time is at or before the state's tstates
//   trap_call(n)      runs trap handler n (an empty entry does nothing)
template <class B>
concept CpuBus = requires(B& b, uint16_t address, uint8_t value) {
  { b.mem_read(address) } -> std::same_as<uint8_t>;
  b.mem_write(address, value);
  { b.io_in(value) } -> std::same_as<uint8_t>;
  b.io_out(value, value);
  { b.next_event_due() } -> std::convertible_to<uint64_t>;
  b.event_run_due();
  b.trap_call(value);
};

// The time step of the whole machine: the count advances by n, then the due events run. When
// nothing is due this costs one comparison with the head of the event queue.
template <CpuBus Bus>
inline void cpu_add_tstates(CpuState& s, Bus& bus, uint32_t n) {
  uint64_t t = s.tstates + n;
  s.tstates = t;
  if (t >= uint64_t(bus.next_event_due())) bus.event_run_due();
}

// One wait T-state, charged by the bus itself (video RAM accesses).
template <CpuBus Bus>
inline void clock_tick(CpuState& s, Bus& bus) {
  cpu_add_tstates(s, bus, 1);
}

// Words are little-endian; the high byte's address wraps at 64 KB.
template <CpuBus Bus>
inline uint16_t mem_read16(Bus& bus, uint16_t address) {
  uint8_t lo = bus.mem_read(address);
  uint8_t hi = bus.mem_read(uint16_t(address + 1));
  return uint16_t(hi << 8 | lo);
}

template <CpuBus Bus>
inline void mem_write16(Bus& bus, uint16_t address, uint16_t value) {
  bus.mem_write(address, uint8_t(value));
  bus.mem_write(uint16_t(address + 1), uint8_t(value >> 8));
}

namespace cpu {

// A read of the instruction stream: a bus may read it apart from the data
// (code_read(a), which watches nothing), else it is a mem_read.
template <CpuBus Bus>
inline uint8_t code_read(Bus& bus, uint16_t address) {
  if constexpr (requires { bus.code_read(address); })
    return bus.code_read(address);
  else
    return bus.mem_read(address);
}

template <CpuBus Bus>
inline uint16_t code_read16(Bus& bus, uint16_t address) {
  uint8_t lo = code_read(bus, address);
  uint8_t hi = code_read(bus, uint16_t(address + 1));
  return uint16_t(hi << 8 | lo);
}

// The instruction stream and the stack, as every executor reads and writes them.
template <CpuBus Bus>
inline uint8_t fetch8(CpuState& s, Bus& bus) {
  uint8_t v = code_read(bus, s.PC);
  s.PC = uint16_t(s.PC + 1);
  return v;
}

template <CpuBus Bus>
inline uint16_t fetch16(CpuState& s, Bus& bus) {
  uint16_t v = code_read16(bus, s.PC);
  s.PC = uint16_t(s.PC + 2);
  return v;
}

template <CpuBus Bus>
inline void push(CpuState& s, Bus& bus, uint16_t v) {
  s.SP = uint16_t(s.SP - 2);
  mem_write16(bus, s.SP, v);
}

template <CpuBus Bus>
inline uint16_t pop(CpuState& s, Bus& bus) {
  uint16_t v = mem_read16(bus, s.SP);
  s.SP = uint16_t(s.SP + 2);
  return v;
}

}  // namespace cpu

}  // namespace machine
