// The CAS loader against damaged files: a direct load of any file ends, and a
// running program's trap calls can open it, read its head, seek past its end and read on.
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

void trap(uint8_t n) { tvc::test::runTrap(n, kCode); }

std::string casFile(uint16_t length, const std::string& program, bool autoRun) {
  return machine::cas_header(length, autoRun) + program;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::FuzzMachine rig;
  const tvc::test::TempDir& dir = rig.dir;
  const std::string path = dir.file("fuzz.cas");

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
    machine::cas_direct_load(path, true);
    // The same file through the traps: open it by name, ask its size, read it.
    machine::cas_trap_close();
    machine::cas_folder = dir.path();
    const char name[] =
        "\x04"
        "FUZZ";
    std::memcpy(machine::ram + kName, name, 5);
    machine::z80.setDe(kName);
    machine::z80.IX = kName + 0x100;
    trap(0xF1);
    trap(0xF7);
    for (int i = 0; i < 300 && machine::z80.A == machine::CAS_OK; ++i) trap(0xF5);
    machine::z80.setBc(0xFFFF);
    machine::z80.setDe(0xFFFF);
    trap(0xF9);
    trap(0xF5);
    trap(0xF0);
  };
  return fuzz::run(argc, argv, target);
}
