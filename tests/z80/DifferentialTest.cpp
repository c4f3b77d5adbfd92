// Our core against the z80ex core on random instruction streams: registers, flags, memory,
// port outputs and T-states must agree, except where this machine's processor deliberately
// differs from the chip (each mask below names its difference).
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_flat_bus.h"

namespace z80test {
namespace {

using namespace machine;

uint8_t portValue(uint8_t port) { return uint8_t(port * 37 + 11); }

struct Write {
  uint16_t address;
  uint8_t value;
};

// Our side: the flat bus, with the writes and outputs recorded.
struct LoggingBus : FlatBus {
  std::vector<Write> writes, outputs;
  using FlatBus::FlatBus;
  void mem_write(uint16_t a, uint8_t v) {
    writes.push_back({a, v});
    memory[a] = v;
  }
  uint8_t io_in(uint8_t port) { return portValue(port); }
  void io_out(uint8_t port, uint8_t v) { outputs.push_back({port, v}); }
};

// The peer's side.
struct Peer {
  std::array<uint8_t, 65536> memory{};
  std::vector<Write> writes, outputs;
  Z80EX_CONTEXT* cpu;

  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self) {
    return static_cast<Peer*>(self)->memory[a];
  }
  static void write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self) {
    auto* p = static_cast<Peer*>(self);
    p->writes.push_back({a, v});
    p->memory[a] = v;
  }
  static Z80EX_BYTE in(Z80EX_CONTEXT*, Z80EX_WORD port, void*) { return portValue(port & 0xFF); }
  static void out(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE v, void* self) {
    static_cast<Peer*>(self)->outputs.push_back({uint16_t(port & 0xFF), v});
  }
  static Z80EX_BYTE vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Peer() { cpu = z80ex_create(read, this, write, this, in, this, out, this, vector, this); }
  ~Peer() { z80ex_destroy(cpu); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void setState(const CpuState& s) {
    z80ex_set_reg(cpu, regAF, s.af());
    z80ex_set_reg(cpu, regBC, s.bc());
    z80ex_set_reg(cpu, regDE, s.de());
    z80ex_set_reg(cpu, regHL, s.hl());
    z80ex_set_reg(cpu, regAF_, s.AF_alt);
    z80ex_set_reg(cpu, regBC_, s.BC_alt);
    z80ex_set_reg(cpu, regDE_, s.DE_alt);
    z80ex_set_reg(cpu, regHL_, s.HL_alt);
    z80ex_set_reg(cpu, regIX, s.IX);
    z80ex_set_reg(cpu, regIY, s.IY);
    z80ex_set_reg(cpu, regSP, s.SP);
    z80ex_set_reg(cpu, regPC, s.PC);
    z80ex_set_reg(cpu, regI, s.I);
    z80ex_set_reg(cpu, regR, s.R);
    z80ex_set_reg(cpu, regR7, s.R & 0x80);
    z80ex_set_reg(cpu, regIM, s.IM);
    z80ex_set_reg(cpu, regIFF1, s.IFF1);
    z80ex_set_reg(cpu, regIFF2, s.IFF2);
  }

  CpuState state() {
    CpuState s{};
    s.setAf(z80ex_get_reg(cpu, regAF));
    s.setBc(z80ex_get_reg(cpu, regBC));
    s.setDe(z80ex_get_reg(cpu, regDE));
    s.setHl(z80ex_get_reg(cpu, regHL));
    s.AF_alt = z80ex_get_reg(cpu, regAF_);
    s.BC_alt = z80ex_get_reg(cpu, regBC_);
    s.DE_alt = z80ex_get_reg(cpu, regDE_);
    s.HL_alt = z80ex_get_reg(cpu, regHL_);
    s.IX = z80ex_get_reg(cpu, regIX);
    s.IY = z80ex_get_reg(cpu, regIY);
    s.SP = z80ex_get_reg(cpu, regSP);
    s.PC = z80ex_get_reg(cpu, regPC);
    s.I = uint8_t(z80ex_get_reg(cpu, regI));
    s.R = uint8_t((z80ex_get_reg(cpu, regR) & 0x7F) | (z80ex_get_reg(cpu, regR7) & 0x80));
    s.IM = uint8_t(z80ex_get_reg(cpu, regIM));
    s.IFF1 = uint8_t(z80ex_get_reg(cpu, regIFF1));
    s.IFF2 = uint8_t(z80ex_get_reg(cpu, regIFF2));
    return s;
  }

  // One whole instruction: prefixes are steps of their own in z80ex.
  int step() {
    int t = 0;
    do t += z80ex_step(cpu);
    while (z80ex_last_op_type(cpu) != 0);
    return t;
  }
};

// What may differ after one instruction, by design of our processor.
struct Mask {
  uint8_t flags = 0xFF;  // F bits that must agree
  bool r = true, iff1 = true, im = true, tstates = true;
};

Mask maskFor(const std::vector<uint8_t>& code) {
  Mask m;
  uint8_t op0 = code[0], op1 = code[1];
  bool prefixAlone = false;
  if (op0 == 0xCB) {
    // No MEMPTR: BIT n,(HL) takes no Y/X from it.
    if ((op1 & 0xC7) == 0x46) m.flags = uint8_t(~(FLAG_Y | FLAG_X));
  } else if (op0 == 0xED) {
    bool defined = (op1 >= 0x40 && op1 <= 0x7F) || ((op1 & 0xE4) == 0xA0);
    if ((op1 & 0xC7) == 0x40) m.flags = uint8_t(~(FLAG_Y | FLAG_X));  // IN r,(C) keeps them
    // Block I/O sets Z from B and N always; the chip's N copies the byte's bit 7.
    if ((op1 & 0xE4) == 0xA0 && (op1 & 3) >= 2) m.flags = FLAG_Z;
    // CPIR/CPDR search in one call, counting the opcode fetches of one iteration in R.
    if (op1 == 0xB1 || op1 == 0xB9) m.r = false;
    if ((op1 & 0xC7) == 0x45 && op1 != 0x45) m.iff1 = false;  // only RETN copies IFF2
    if (op1 == 0x4E || op1 == 0x6E || op1 == 0x77 || op1 == 0x7F) defined = false;
    if (!defined) {  // undefined: a 4 T-state no-op here, 8 on the chip, IM untouched
      m.tstates = false;
      m.im = false;
    }
  } else if (op0 == 0xDD || op0 == 0xFD) {
    if (op1 == 0xCB) {
      if ((code[3] & 0xC0) == 0x40) m.flags = uint8_t(~(FLAG_Y | FLAG_X));  // no MEMPTR
    } else {
      prefixAlone = true;  // decided after the run, from PC
    }
  }
  (void)prefixAlone;
  return m;
}

bool isRepeat(const std::vector<uint8_t>& code) {
  return code[0] == 0xED && (code[1] & 0xF4) == 0xB0;
}

std::vector<uint8_t> randomInstruction(std::mt19937& rng) {
  auto byte = [&] { return uint8_t(rng()); };
  std::vector<uint8_t> code;
  int page = rng() % 20;
  if (page < 9) {
    uint8_t op;
    do op = byte();
    while (op == 0x76 || op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD);
    code = {op};
  } else if (page < 12) {
    code = {0xCB, byte()};
  } else if (page < 15) {
    uint8_t op;
    do op = byte();
    while (op <= 0x09 || op == 0xFE);  // the trap opcodes are ours alone
    code = {0xED, op};
  } else {
    uint8_t prefix = (rng() & 1) ? 0xDD : 0xFD, op;
    do op = byte();
    while (op == 0x76 || op == 0xDD || op == 0xED || op == 0xFD);
    code = {prefix, op};
    if (op == 0xCB) code.push_back(byte());  // displacement before the last opcode
  }
  while (code.size() < 6) code.push_back(byte());
  return code;
}

void randomizeState(CpuState& s, std::mt19937& rng) {
  auto word = [&] { return uint16_t(rng()); };
  s.setAf(word()), s.setBc(word()), s.setDe(word()), s.setHl(word());
  s.AF_alt = word(), s.BC_alt = word(), s.DE_alt = word(), s.HL_alt = word();
  s.IX = word(), s.IY = word(), s.SP = word(), s.PC = word();
  s.I = uint8_t(rng()), s.R = uint8_t(rng());
  s.IM = uint8_t(rng() % 3);
  s.IFF1 = uint8_t(rng() & 1), s.IFF2 = uint8_t(rng() & 1);
}

std::string describe(const std::vector<uint8_t>& code, int n) {
  std::ostringstream out;
  out << std::hex;
  for (int i = 0; i < n; ++i) out << int(code[i]) << ' ';
  return out.str();
}

std::vector<std::pair<uint16_t, uint8_t>> written(const std::vector<Write>& writes,
                                                  const std::array<uint8_t, 65536>& memory) {
  std::vector<std::pair<uint16_t, uint8_t>> result;
  for (const Write& w : writes) result.push_back({w.address, memory[w.address]});
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

TEST(Differential, RandomStreamsAgreeWithThePeerCore) {
  std::mt19937 rng(20261214);
  static CpuState s{};
  static LoggingBus bus{s};
  Peer peer;
  for (size_t i = 0; i < bus.memory.size(); ++i) bus.memory[i] = peer.memory[i] = uint8_t(rng());

  int failures = 0;
  for (int n = 0; n < 300000 && failures < 10; ++n) {
    if (n % 64 == 0) randomizeState(s, rng);
    std::vector<uint8_t> code = randomInstruction(rng);
    if (isRepeat(code)) {  // short blocks that do not overwrite their own code
      s.setBc(uint16_t(1 + rng() % 8));
      if (code[1] & 2) s.B = uint8_t(1 + rng() % 8);
      s.setDe(uint16_t(s.PC + 0x4000));
      s.setHl(uint16_t(s.PC + 0x8000));
    }
    for (size_t i = 0; i < code.size(); ++i)
      bus.memory[uint16_t(s.PC + i)] = peer.memory[uint16_t(s.PC + i)] = code[i];
    peer.setState(s);
    bus.writes.clear(), bus.outputs.clear(), peer.writes.clear(), peer.outputs.clear();

    const uint16_t start = s.PC;
    uint32_t ours = 0;
    int calls = 0;
    bool prefixAlone = false;
    do {
      ours += cpu_execute(s, bus);
      ++calls;
      if (calls == 1 && (code[0] == 0xDD || code[0] == 0xFD) && s.PC == uint16_t(start + 1)) {
        prefixAlone = true;  // the next call runs the plain instruction
        ours += cpu_execute(s, bus);
      }
    } while (isRepeat(code) && s.PC == start && calls < 100);
    int theirs = 0;
    do theirs += peer.step();
    while (isRepeat(code) && z80ex_get_reg(peer.cpu, regPC) == start);

    Mask m = maskFor(code);
    if (prefixAlone) m.r = false;  // each of our two calls counts a fetch in R
    CpuState p = peer.state();
    std::string what = describe(code, int(code.size()));
    bool same = (s.F & m.flags) == (p.F & m.flags) && s.A == p.A && s.bc() == p.bc() &&
                s.de() == p.de() && s.hl() == p.hl() && s.IX == p.IX && s.IY == p.IY &&
                s.SP == p.SP && s.PC == p.PC && s.AF_alt == p.AF_alt && s.BC_alt == p.BC_alt &&
                s.DE_alt == p.DE_alt && s.HL_alt == p.HL_alt && s.I == p.I &&
                (!m.r || s.R == p.R) && (!m.iff1 || s.IFF1 == p.IFF1) && s.IFF2 == p.IFF2 &&
                (!m.im || s.IM == p.IM) && (!m.tstates || int(ours) == theirs);
    same = same && written(bus.writes, bus.memory) == written(peer.writes, peer.memory);
    bool sameOut = bus.outputs.size() == peer.outputs.size() &&
                   std::equal(bus.outputs.begin(), bus.outputs.end(), peer.outputs.begin(),
                              [](const Write& a, const Write& b) {
                                return a.address == b.address && a.value == b.value;
                              });
    if (!same || !sameOut) {
      ++failures;
      ADD_FAILURE() << "after " << what << std::hex << ": ours AF=" << s.af() << " BC=" << s.bc()
                    << " DE=" << s.de() << " HL=" << s.hl() << " IX=" << s.IX << " IY=" << s.IY
                    << " SP=" << s.SP << " PC=" << s.PC << " R=" << int(s.R) << " IM=" << int(s.IM)
                    << " IFF1=" << int(s.IFF1) << std::dec << " T=" << ours << std::hex
                    << "; peer AF=" << p.af() << " BC=" << p.bc() << " DE=" << p.de()
                    << " HL=" << p.hl() << " IX=" << p.IX << " IY=" << p.IY << " SP=" << p.SP
                    << " PC=" << p.PC << " R=" << int(p.R) << " IM=" << int(p.IM)
                    << " IFF1=" << int(p.IFF1) << std::dec << " T=" << theirs;
      peer.setState(s);  // go on from our state
      peer.memory = bus.memory;
    }
  }
}

}  // namespace
}  // namespace z80test
