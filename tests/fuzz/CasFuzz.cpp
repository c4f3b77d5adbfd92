// The CAS loader against damaged files: a direct load refuses a file with a
// fault, saying why and changing nothing, or puts its program where the file
// says and nothing else, and a save of that range loads back the same; a
// running program's trap calls open any file, give its size and its bytes as
// they are, and end of file past its end.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "FuzzDriver.h"
#include "FuzzMachine.h"
#include "emu/machine/machine.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/tape_cas.h"
#include "tests/cas/TrapCall.h"

namespace {

constexpr uint16_t kCode = 0x4000;
constexpr uint16_t kName = 0x5000;
// The words the direct load reads (the program's start address) and keeps.
constexpr uint16_t kStart = 0x1720;
constexpr uint16_t kEnd = 0x1726;

void trap(uint8_t n) { tvc::test::runTrap(n, kCode); }

std::string casFile(uint16_t length, const std::string& program, bool autoRun) {
  return machine::cas_header(length, autoRun) + program;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::FuzzMachine rig;
  const tvc::test::TempDir& dir = rig.dir;
  const std::string path = dir.file("fuzz.cas");
  const std::string again = dir.file("again.cas");

  fuzz::Target target;
  target.name = "cas";
  const std::string program = "\x0B\x00\x0A\x00\xDD\x20\x96\x30\xFF\x00\x00\x00";
  target.seeds = {
      casFile(static_cast<uint16_t>(program.size()), program, true),
      casFile(3, std::string(2003, '\x55'), false),
      casFile(0, "", true),
      casFile(0xFFFF, std::string(300, '\xC9'), true),
      "hello",
      std::string(machine::CAS_HEADER_SIZE, '\0'),
  };
  target.dictionary = {std::string("\x11\x00", 2), std::string("\x01\x00", 2), "\xFF\xFF",
                       std::string(128, '\0'), std::string(machine::CAS_HEADER_SIZE, '\xFF')};
  target.one = [&](const std::string& input) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    machine::set_memory_paging(0xB0);  // RAM on every page
    const std::vector<uint8_t> before(machine::ram, machine::ram + 0x10000);
    const uint16_t destination = static_cast<uint16_t>(before[kStart] | before[kStart + 1] << 8);
    const std::string problem =
        machine::cas_image_problem(std::vector<uint8_t>(input.begin(), input.end()), destination);
    const size_t messages = rig.host.messages().size();
    if (machine::cas_direct_load(path, true) == 0) {
      // Refused: said why, and nothing changed.
      fuzz::expect(!problem.empty(), "a file the loader finds sound is refused");
      fuzz::expect(rig.host.messages().size() > messages &&
                       rig.host.last_message().find(problem) != std::string::npos,
                   "a refused file without its reason in the status line");
      fuzz::expect(std::equal(before.begin(), before.end(), machine::ram),
                   "a refused file changed the memory");
    } else {
      // Taken: the program's bytes at the start address, the rest of memory
      // as it was, and a save of that range loads back the same.
      if (!problem.empty()) fuzz::fail("a file with a fault is loaded: " + problem);
      const size_t length = input.size() - machine::CAS_HEADER_SIZE;
      for (size_t a = 0; a < 0x10000; ++a) {
        const bool kept = a == kEnd || a == kEnd + 1u;
        const bool program = !kept && a >= destination && a < destination + length;
        const uint8_t want =
            program ? static_cast<uint8_t>(input[machine::CAS_HEADER_SIZE + a - destination])
                    : before[a];
        if (machine::ram[a] != want)
          fuzz::fail("the loaded memory differs at " + std::to_string(a));
      }
      if (destination + length < 0x10000) {
        const std::vector<uint8_t> loaded(machine::ram, machine::ram + 0x10000);
        fuzz::expect(machine::cas_save_memory(again, destination,
                                              static_cast<uint16_t>(destination + length)),
                     "the loaded range cannot be saved");
        fuzz::expect(machine::cas_direct_load(again, false) == 1, "a saved range does not load");
        fuzz::expect(std::equal(loaded.begin(), loaded.end(), machine::ram),
                     "a saved range loads back other bytes");
      }
    }
    // The same file through the traps: open it by name, ask its size, read it
    // byte for byte up to its end, seek past the end and read on.
    machine::cas_trap_close();
    machine::cas_folder = dir.path();
    const char name[] =
        "\x04"
        "FUZZ";
    std::memcpy(machine::ram + kName, name, 5);
    machine::z80.setDe(kName);
    machine::z80.IX = kName + 0x100;
    trap(0xF1);
    fuzz::expect(machine::z80.A == machine::CAS_OK, "the traps do not open the file");
    trap(0xF7);
    fuzz::expect((uint32_t{machine::z80.bc()} << 16 | machine::z80.de()) == input.size(),
                 "the size trap gives another size");
    for (size_t i = 0; i < 300; ++i) {
      trap(0xF5);
      if (i == input.size()) {
        fuzz::expect(machine::z80.A == machine::CAS_END_OF_FILE && machine::z80.C == 0xFF,
                     "no end of file after the last byte");
        break;
      }
      fuzz::expect(
          machine::z80.A == machine::CAS_OK && machine::z80.C == static_cast<uint8_t>(input[i]),
          "the read trap gives another byte");
    }
    machine::z80.setBc(0xFFFF);
    machine::z80.setDe(0xFFFF);
    trap(0xF9);
    trap(0xF5);
    fuzz::expect(machine::z80.A == machine::CAS_END_OF_FILE, "a byte read from past the end");
    trap(0xF0);
  };
  return fuzz::run(argc, argv, target);
}
