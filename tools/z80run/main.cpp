// z80run: runs a raw binary on the processor core with a flat 64 KB RAM bus.
//
//   z80run [options] FILE
//     --org ADDR          load address (default 0100h)
//     --pc ADDR           start address (default: the load address)
//     --sp ADDR           stack pointer (default FFFFh)
//     --cpm               CP/M stand-in: BDOS 2 and 9 through CALL 0005h print to stdout, the
//                         stack starts holding 0000h and reaching 0000h ends the run
//     --max-tstates N     end the run after N T-states (exit status 3)
//     --regs              print the registers and the T-state count at the end
//     --dump-mem FILE     write the 64 KB memory at the end
//     --help              print the options and exit
// Addresses are decimal, or hex as 0100h or 0x100. A HALT ends the run, interrupts enabled or
// not (nothing on this bus can interrupt it). Exit status: 0 done, 1 a file could not be read
// or written (or is empty), 2 bad usage, 3 T-state limit reached.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/Files.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/cpu_cpm.h"
#include "emu/machine/cpu_flat_bus.h"

namespace {

struct Options {
  uint16_t org = 0x0100;
  std::optional<uint16_t> pc, sp;
  bool cpm = false, regs = false;
  std::optional<uint64_t> maxTstates;
  std::string dumpFile, binary;
};

std::optional<uint64_t> parseNumber(std::string_view text, uint64_t limit) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    if (value > (limit - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

constexpr const char* USAGE =
    "usage: z80run [options] FILE\n"
    "  --org ADDR         load address (default 0100h)\n"
    "  --pc ADDR          start address (default: the load address)\n"
    "  --sp ADDR          stack pointer (default FFFFh)\n"
    "  --cpm              BDOS 2 and 9 through CALL 0005h print; reaching 0000h ends the run\n"
    "  --max-tstates N    end the run after N T-states (exit status 3)\n"
    "  --regs             print the registers and the T-state count at the end\n"
    "  --dump-mem FILE    write the 64 KB memory at the end\n"
    "  --help             print this and exit\n"
    "Addresses: decimal, 0100h or 0x100. A HALT ends the run.\n";

int usage(const std::string& why) {
  std::cerr << "z80run: " << why << "\n" << USAGE;
  return 2;
}

// Returns an error text, or empty when the arguments were good.
std::string parseArguments(int argc, char** argv, Options& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    auto address = [&](std::optional<uint16_t>& into) -> bool {
      auto text = value();
      auto n = text ? parseNumber(*text, 0xFFFF) : std::nullopt;
      if (n) into = uint16_t(*n);
      return n.has_value();
    };
    if (arg == "--help") {
      help = true;
      return {};
    } else if (arg == "--org") {
      std::optional<uint16_t> org;
      if (!address(org)) return "--org needs an address from 0 to FFFFh";
      o.org = *org;
    } else if (arg == "--pc") {
      if (!address(o.pc)) return "--pc needs an address from 0 to FFFFh";
    } else if (arg == "--sp") {
      if (!address(o.sp)) return "--sp needs an address from 0 to FFFFh";
    } else if (arg == "--cpm") {
      o.cpm = true;
    } else if (arg == "--regs") {
      o.regs = true;
    } else if (arg == "--max-tstates") {
      auto text = value();
      o.maxTstates = text ? parseNumber(*text, UINT64_MAX) : std::nullopt;
      if (!o.maxTstates) return "--max-tstates needs a number";
    } else if (arg == "--dump-mem") {
      auto text = value();
      if (!text) return "--dump-mem needs a file name";
      o.dumpFile = *text;
    } else if (arg.starts_with("--") || !o.binary.empty()) {
      return "unexpected argument '" + std::string(arg) + "'";
    } else {
      o.binary = arg;
    }
  }
  if (o.binary.empty()) return "no program file given";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool help = false;
  if (std::string why = parseArguments(argc, argv, o, help); !why.empty()) return usage(why);
  if (help) {
    std::cout << USAGE;
    return 0;
  }

  auto program = base::files::readFile(o.binary);
  if (!program) {
    std::cerr << "z80run: cannot read " << o.binary << "\n";
    return 1;
  }
  // Nothing to run: zeroed memory would execute NOPs around the address space forever.
  if (program->empty()) {
    std::cerr << "z80run: " << o.binary << " is empty\n";
    return 1;
  }
  if (program->size() > 0x10000u - o.org) {
    std::cerr << "z80run: " << o.binary << " (" << program->size()
              << " bytes) does not fit in memory from the load address\n";
    return 1;
  }

  static machine::CpuState cpu{};
  static machine::FlatBus bus{cpu};
  machine::cpu_reset(cpu);
  cpu.clock_hz = machine::CPU_CLOCK_HZ;
  if (o.cpm) machine::cpm::setUpPageZero(bus.memory);
  for (size_t i = 0; i < program->size(); ++i) bus.memory[o.org + i] = (*program)[i];
  cpu.PC = o.pc.value_or(o.org);
  cpu.SP = o.sp.value_or(0xFFFF);
  if (o.cpm) machine::cpu::push(cpu, bus, 0x0000);  // the program's return address

  int status = 0;
  std::string console;
  for (;;) {
    if (o.maxTstates && cpu.tstates >= *o.maxTstates) {
      std::fprintf(stderr, "z80run: T-state limit of %llu reached at PC=%04X\n",
                   static_cast<unsigned long long>(*o.maxTstates), cpu.PC);
      status = 3;
      break;
    }
    if (o.cpm) {
      if (cpu.PC == 0x0000) break;
      if (cpu.PC == machine::cpm::BDOS_ENTRY) {
        machine::cpm::bdosServe(cpu, bus, console);
        if (!console.empty()) {
          std::fwrite(console.data(), 1, console.size(), stdout);
          std::fflush(stdout);
          console.clear();
        }
        continue;
      }
    }
    if (bus.memory[cpu.PC] == 0x76) {  // a HALT: nothing on this bus can end it
      machine::cpu_execute(cpu, bus);
      break;
    }
    machine::cpu_execute(cpu, bus);
  }

  if (o.regs) {
    std::printf("AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X PC=%04X T=%llu\n",
                cpu.af(), cpu.bc(), cpu.de(), cpu.hl(), cpu.IX, cpu.IY, cpu.SP, cpu.PC,
                static_cast<unsigned long long>(cpu.tstates));
  }
  if (!o.dumpFile.empty()) {
    std::string error;
    base::files::Bytes image(bus.memory.begin(), bus.memory.end());
    if (!base::files::writeFile(o.dumpFile, image, &error)) {
      std::cerr << "z80run: cannot write " << o.dumpFile << ": " << error << "\n";
      return 1;
    }
  }
  return status;
}
