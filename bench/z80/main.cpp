// z80_bench: the documented-instruction exerciser on our core and on z80ex in the same run.
// Prints the emulated clock rate of both and their ratio (ours / z80ex), and the number of
// heap allocations made inside our instruction loop (the goal is none). Times are processor
// time, the best of a few rounds that alternate between the cores: on a shared machine the
// other work disturbs wall-clock time and single runs far more.
//
//   z80_bench [--tstates N] [--full] [--rounds N] [EXERCISER]
//     --tstates N   run each core for N T-states of the exerciser (default 3000000000)
//     --full        run the whole exerciser on both (tens of billions of T-states)
//     --rounds N    runs of each core, the fastest counts (default 3)
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "base/Files.h"
#include "bench/Usage.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_cpm.h"
#include "emu/machine/cpu_flat_bus.h"

namespace {

std::atomic<long> allocations{0};

struct RunResult {
  uint64_t tstates = 0;
  double seconds = 0;
  std::string console;
  bool finished = false;
  double mhz() const { return seconds > 0 ? tstates / seconds / 1e6 : 0; }
};

// Processor time of this thread.
double processorSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

RunResult runOurs(const base::files::Bytes& program, uint64_t limit) {
  static machine::CpuState cpu{};
  static machine::FlatBus bus{cpu};
  cpu = machine::CpuState{};
  bus.memory.fill(0);
  machine::cpm::setUpPageZero(bus.memory);
  std::memcpy(&bus.memory[0x100], program.data(), program.size());
  cpu.PC = 0x100;
  cpu.SP = 0xFFFE;  // holding the return address 0000h

  RunResult r;
  r.console.reserve(1 << 16);
  long before = allocations.load();
  const double start = processorSeconds();
  while (cpu.tstates < limit) {
    if (cpu.PC == machine::cpm::BDOS_ENTRY) {
      machine::cpm::bdosServe(cpu, bus, r.console);
    } else if (cpu.PC == 0) {
      r.finished = true;
      break;
    }
    // The core inlined into this loop, as the emulator runs it.
    machine::cpu_execute<machine::FlatBus>(cpu, bus);
  }
  r.seconds = processorSeconds() - start;
  r.tstates = cpu.tstates;
  long inside = allocations.load() - before;
  std::printf("our core: heap allocations inside the instruction loop: %ld\n", inside);
  return r;
}

struct PeerMemory {
  std::array<uint8_t, 65536> bytes{};
};

Z80EX_BYTE peerRead(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* m) {
  return static_cast<PeerMemory*>(m)->bytes[a];
}
void peerWrite(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* m) {
  static_cast<PeerMemory*>(m)->bytes[a] = v;
}
Z80EX_BYTE peerIn(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void peerOut(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE peerVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

RunResult runPeer(const base::files::Bytes& program, uint64_t limit) {
  static PeerMemory memory;
  memory.bytes.fill(0);
  machine::cpm::setUpPageZero(memory.bytes);
  std::memcpy(&memory.bytes[0x100], program.data(), program.size());
  Z80EX_CONTEXT* cpu = z80ex_create(peerRead, &memory, peerWrite, &memory, peerIn, nullptr, peerOut,
                                    nullptr, peerVector, nullptr);
  z80ex_set_reg(cpu, regPC, 0x100);
  z80ex_set_reg(cpu, regSP, 0xFFFE);

  RunResult r;
  const double start = processorSeconds();
  while (r.tstates < limit) {
    uint16_t pc = z80ex_get_reg(cpu, regPC);
    if (pc == machine::cpm::BDOS_ENTRY && z80ex_last_op_type(cpu) == 0) {
      machine::cpm::bdosCall(memory.bytes, uint8_t(z80ex_get_reg(cpu, regBC)),
                             z80ex_get_reg(cpu, regDE), r.console);
      uint16_t sp = z80ex_get_reg(cpu, regSP);
      z80ex_set_reg(cpu, regPC, uint16_t(memory.bytes[sp] | memory.bytes[uint16_t(sp + 1)] << 8));
      z80ex_set_reg(cpu, regSP, uint16_t(sp + 2));
    } else if (pc == 0) {
      r.finished = true;
      break;
    }
    r.tstates += z80ex_step(cpu);
  }
  r.seconds = processorSeconds() - start;
  z80ex_destroy(cpu);
  return r;
}

}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

constexpr const char* kUsage =
    "usage: z80_bench [--tstates N] [--full] [--rounds N] [EXERCISER]\n"
    "Runs the instruction exerciser (tests/z80/fixtures/zexdoc.com when not given) on our Z80\n"
    "core and on z80ex for N T-states each (3000000000 when not given; --full: to its end),\n"
    "the best of --rounds runs (3 when not given), and prints both clock rates and their ratio.\n";

int main(int argc, char** argv) {
  uint64_t limit = 3000000000ull;
  int rounds = 3;
  std::string path = std::string(TVC_SOURCE_DIR) + "/tests/z80/fixtures/zexdoc.com";
  bench::answerHelp(argc, argv, kUsage);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--full") {
      limit = UINT64_MAX;
    } else if (arg == "--tstates" && i + 1 < argc) {
      limit = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg.rfind("--", 0) == 0) {
      bench::usageError(kUsage);
    } else {
      path = arg;
    }
  }
  auto program = base::files::readFile(path);
  if (!program || program->empty() || program->size() > 0xFE00 - 0x100) {
    std::fprintf(stderr, "z80_bench: cannot use %s as the exerciser\n", path.c_str());
    return 1;
  }

  RunResult ours, peer;
  for (int round = 0; round < rounds; ++round) {
    RunResult a = runOurs(*program, limit);
    if (round == 0 || a.seconds < ours.seconds) ours = std::move(a);
    RunResult b = runPeer(*program, limit);
    if (round == 0 || b.seconds < peer.seconds) peer = std::move(b);
  }
  std::printf("our core: %.0f MHz emulated (%llu T-states in %.2f s)%s\n", ours.mhz(),
              static_cast<unsigned long long>(ours.tstates), ours.seconds,
              ours.finished ? ", exerciser finished" : "");
  std::printf("z80ex:    %.0f MHz emulated (%llu T-states in %.2f s)%s\n", peer.mhz(),
              static_cast<unsigned long long>(peer.tstates), peer.seconds,
              peer.finished ? ", exerciser finished" : "");
  std::printf("ratio (ours / z80ex): %.2f\n", peer.mhz() > 0 ? ours.mhz() / peer.mhz() : 0.0);
  if (ours.console != peer.console) std::printf("note: the two runs printed different text\n");
  return 0;
}
