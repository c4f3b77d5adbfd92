// A small target machine for running the built-in routine library: routines are linked out of
// the library the way a compile links them, assembled, and called on the Z80 core with their
// arguments placed by either compiler's convention.
//
// The machine is 64 KB of RAM with what the routines touch of the real one:
//  - RST 30h is a system call: the function code byte after it and the registers are recorded
//    and the call returns past the code byte (the system ROM is not there);
//  - IN 58h answers the scripted key matrix row that the last write to port 03h selected
//    (pressed keys read as 0 bits, as on the keyboard);
//  - a periodic IM 1 interrupt, whose request an OUT to port 07h acknowledges; the handler at
//    0038h is a stand-in of the system's (it counts INTINC) until a routine replaces it;
//  - every call runs under a T-state budget, so a routine that waits forever ends the test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/machine/cpu_bus.h"
#include "emu/machine/cpu_state.h"

namespace libtest {

enum class Compiler { SmallC, FastC };

// The result of linking and assembling.
struct Program {
  std::array<uint8_t, 65536> memory{};
  std::map<std::string, uint16_t> symbols;
  int errors = 0;
  std::string errorText;  // the assembler's messages, for failure output
  std::string source;     // the linked text that was assembled

  uint16_t symbol(const std::string& name) const;  // fails the test when missing
  bool has(const std::string& name) const { return symbols.count(name) != 0; }
};

std::string defaultMainSource();

// Links MIAINSEQ and MINDIG into Front and each named routine with its dependencies into Back,
// exactly as a compile does, puts `mainSource` into the main section (by default stubs of the
// names the library expects from the program: qmain, qItCallBack and the CRTC port numbers) and
// assembles the joined text. `optionsSource` goes into Front right after the frame, where a
// program's option block stands.
Program build(Compiler compiler, const std::vector<std::string>& routines,
              const std::string& mainSource = defaultMainSource(),
              const std::string& optionsSource = "");

// Assembles a whole source text (lines separated by "\n").
Program assemble(const std::string& source);

// Compiles a C source (CP1250) with Small C and the built-in library, as the workbench does,
// and assembles the output. A compile with errors is not assembled: `errors` and `errorText`
// then hold the compiler's count and log.
Program compileSmallC(const std::string& source, int optimize, int linkerMode);
// The same with the Fast C compiler.
Program compileFastC(const std::string& source, int optimize, int linkerMode);

// The name of a test parameter: "SmallC" or "FastC".
std::string compilerName(const ::testing::TestParamInfo<Compiler>& info);

struct SystemCall {
  uint8_t code;
  uint16_t af, bc, de, hl;
};

// From T-state `at` on, keyboard row `row` reads as `down` (a set bit per pressed key).
struct KeyChange {
  uint64_t at;
  uint8_t row, down;
};

struct Bus {
  machine::CpuState& cpu;
  std::array<uint8_t, 65536>& memory;
  std::array<uint8_t, 10> keysDown{};  // pressed keys per row, a set bit per key
  std::vector<KeyChange> keyScript;    // applied in order as time passes
  uint8_t rowSelect = 0;
  std::vector<std::pair<uint8_t, uint8_t>> outputs;  // every OUT, port and value
  uint64_t interruptPeriod = 0;                      // 0: no interrupts
  uint64_t nextInterrupt = UINT64_MAX;
  uint64_t interruptsRaised = 0;

  uint8_t mem_read(uint16_t a) { return memory[a]; }
  void mem_write(uint16_t a, uint8_t v) { memory[a] = v; }
  uint8_t io_in(uint8_t port);
  void io_out(uint8_t port, uint8_t v);
  uint64_t next_event_due() const { return nextInterrupt; }
  void event_run_due();
  void trap_call(uint8_t) {}
};
static_assert(machine::CpuBus<Bus>);

class Machine {
 public:
  static constexpr uint16_t kStackTop = 0xF000;
  static constexpr uint16_t kReturn = 0xFFF0;  // a call ends when PC reaches it
  static constexpr uint16_t kIntinc = 2845;
  static constexpr uint16_t kKeyMatrix = 0x0B51;

  Machine(const Program& program, Compiler compiler);

  machine::CpuState cpu{};
  std::array<uint8_t, 65536> memory{};
  Bus bus{cpu, memory, {}, {}, 0, {}};
  std::vector<SystemCall> systemCalls;
  uint64_t tstatesUsed = 0;  // of the last call

  // Calls the routine at `entry` with C arguments (left to right) by the compiler's
  // convention; true when it returned within the budget. The result is in cpu.
  bool callC(const std::string& function, const std::vector<uint16_t>& args,
             uint64_t budget = 2000000);
  // Calls a runtime routine with DE and HL set (the same under both compilers).
  bool callRuntime(const std::string& routine, uint16_t de, uint16_t hl, uint64_t budget = 2000000);
  // Runs from `pc` with the stack as it is until PC reaches `until` or the budget runs out.
  bool runTo(uint16_t pc, uint16_t until, uint64_t budget);
  // Interrupts every `period` T-states, the first one after `period`, in IM 1 with
  // interrupts enabled.
  void enableInterrupts(uint64_t period);

  uint16_t hl() const { return cpu.hl(); }
  uint16_t de() const { return cpu.de(); }
  uint16_t word(uint16_t a) const { return uint16_t(memory[a] | memory[uint16_t(a + 1)] << 8); }
  void setWord(uint16_t a, uint16_t v);
  void setBytes(uint16_t a, const std::string& bytes);  // copies, terminator included
  std::string string(uint16_t a) const;                 // up to the 0 byte
  uint16_t symbol(const std::string& name) const { return program_.symbol(name); }

 private:
  const Program& program_;
  Compiler compiler_;
  bool run(uint16_t until, uint64_t budget);
};

}  // namespace libtest
