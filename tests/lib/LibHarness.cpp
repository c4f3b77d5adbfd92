#include "tests/lib/LibHarness.h"

#include <gtest/gtest.h>

#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "emu/machine/cpu_core.h"

namespace libtest {

uint16_t Program::symbol(const std::string& name) const {
  auto it = symbols.find(name);
  if (it == symbols.end()) {
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }
  return it->second;
}

std::string defaultMainSource() {
  return "qmain:\n"
         "\tret\n"
         "qItCallBack:\n"
         "\tld hl,(ItCalls)\n"
         "\tinc hl\n"
         "\tld (ItCalls),hl\n"
         "\tret\n"
         "ItCalls:\n"
         "\tdw 0\n"
         "CRTC_REG_PORT = 70h\n"
         "CRTC_DATA_PORT = 71h\n";
}

Program build(Compiler compiler, const std::vector<std::string>& routines,
              const std::string& mainSource, const std::string& optionsSource) {
  static const base::StringList library = ccomp::builtinLibraryLines();
  ccomp::AutoLinker linker(&library);
  linker.ClearLinkLists();
  linker.Front.add(compiler == Compiler::SmallC ? "\t#define SMALL_C" : "\t#define FAST_C");
  linker.Front.add("");
  linker.LinkRoutine("MIAINSEQ", nullptr);
  linker.LinkRoutine("MINDIG", nullptr);
  base::StringList text;
  text.setText(optionsSource);
  for (int i = 0; i < text.count(); ++i) linker.Front.add(text[i]);
  text.setText(mainSource);
  for (int i = 0; i < text.count(); ++i) linker.Main.add(text[i]);
  for (const auto& r : routines) linker.LinkRoutine(r, nullptr);
  base::StringList joined;
  linker.WriteSections(joined);
  return assemble(joined.text());
}

std::string compilerName(const ::testing::TestParamInfo<Compiler>& info) {
  return info.param == Compiler::SmallC ? "SmallC" : "FastC";
}

uint8_t Bus::io_in(uint8_t port) {
  while (!keyScript.empty() && keyScript.front().at <= cpu.tstates) {
    keysDown.at(keyScript.front().row) = keyScript.front().down;
    keyScript.erase(keyScript.begin());
  }
  if (port == 0x58) return rowSelect < keysDown.size() ? uint8_t(~keysDown[rowSelect]) : 0xFF;
  return 0xFF;
}

void Bus::io_out(uint8_t port, uint8_t v) {
  outputs.emplace_back(port, v);
  if (port == 3) rowSelect = v & 0x0F;
  if (port == 7) cpu.int_line = 0;  // acknowledged
}

void Bus::event_run_due() {
  while (cpu.tstates >= nextInterrupt) {
    cpu.int_line = 1;
    ++interruptsRaised;
    nextInterrupt += interruptPeriod;
  }
}

Machine::Machine(const Program& program, Compiler compiler)
    : memory(program.memory), program_(program), compiler_(compiler) {
  // The system's interrupt handler, reduced to what the library relies on: it counts INTINC
  // and acknowledges the request.
  static const uint8_t handler[] = {0xF5, 0xE5, 0x2A, 0x1D, 0x0B, 0x23, 0x22, 0x1D,
                                    0x0B, 0xD3, 0x07, 0xE1, 0xF1, 0xFB, 0xC9};
  const uint16_t at = 0xFE00;
  for (size_t i = 0; i < sizeof handler; ++i) memory[at + i] = handler[i];
  memory[0x38] = 0xC3;
  memory[0x39] = uint8_t(at);
  memory[0x3A] = uint8_t(at >> 8);
  cpu.SP = kStackTop;
  cpu.IM = 1;
}

void Machine::setWord(uint16_t a, uint16_t v) {
  memory[a] = uint8_t(v);
  memory[uint16_t(a + 1)] = uint8_t(v >> 8);
}

void Machine::setBytes(uint16_t a, const std::string& bytes) {
  for (char c : bytes) memory[a++] = uint8_t(c);
  memory[a] = 0;
}

std::string Machine::string(uint16_t a) const {
  std::string s;
  while (memory[a] != 0 && s.size() < 65536) s += char(memory[a++]);
  return s;
}

void Machine::enableInterrupts(uint64_t period) {
  bus.interruptPeriod = period;
  bus.nextInterrupt = cpu.tstates + period;
  cpu.IM = 1;
  cpu.IFF1 = cpu.IFF2 = 1;
}

bool Machine::callC(const std::string& function, const std::vector<uint16_t>& args,
                    uint64_t budget) {
  const uint16_t entry = symbol(function);
  cpu.SP = kStackTop;
  if (compiler_ == Compiler::SmallC) {
    for (uint16_t a : args) {
      cpu.SP = uint16_t(cpu.SP - 2);
      setWord(cpu.SP, a);
    }
  } else {
    for (size_t k = 0; k + 1 < args.size(); ++k) setWord(uint16_t(entry - 2 - 2 * k), args[k]);
    if (!args.empty()) cpu.setHl(args.back());
  }
  const uint16_t argsSp = cpu.SP;
  cpu.SP = uint16_t(cpu.SP - 2);
  setWord(cpu.SP, kReturn);
  cpu.PC = entry;
  if (!run(kReturn, budget)) return false;
  // Small C: the function leaves its arguments for the caller to remove.
  EXPECT_EQ(uint16_t{cpu.SP}, argsSp) << function << " left the stack unbalanced";
  for (size_t i = 0; compiler_ == Compiler::SmallC && i < args.size(); ++i)
    EXPECT_EQ(word(uint16_t(kStackTop - 2 - 2 * i)), args[i]) << function << " argument " << i;
  return true;
}

bool Machine::callRuntime(const std::string& routine, uint16_t de, uint16_t hl, uint64_t budget) {
  cpu.SP = uint16_t(kStackTop - 2);
  setWord(cpu.SP, kReturn);
  cpu.setDe(de);
  cpu.setHl(hl);
  cpu.PC = symbol(routine);
  if (!run(kReturn, budget)) return false;
  EXPECT_EQ(uint16_t{cpu.SP}, kStackTop) << routine << " left the stack unbalanced";
  return true;
}

bool Machine::runTo(uint16_t pc, uint16_t until, uint64_t budget) {
  cpu.PC = pc;
  return run(until, budget);
}

bool Machine::run(uint16_t until, uint64_t budget) {
  const uint64_t start = cpu.tstates;
  while (cpu.PC != until) {
    if (cpu.tstates - start > budget) {
      tstatesUsed = cpu.tstates - start;
      return false;
    }
    if (cpu.PC == 0x0030) {  // RST 30h: a system call of the ROM
      const uint16_t back = word(cpu.SP);
      systemCalls.push_back({memory[back], cpu.af(), cpu.bc(), cpu.de(), cpu.hl()});
      cpu.SP = uint16_t(cpu.SP + 2);
      cpu.PC = uint16_t(back + 1);
      continue;
    }
    machine::cpu_execute(cpu, bus);
  }
  tstatesUsed = cpu.tstates - start;
  return true;
}

}  // namespace libtest
