// The TTP virtual tape against damaged files: the user's attach takes a file
// that opens with "TTP0" and holds a byte after it, and refuses any other with
// its reason in the status line; an accepted tape is read by a load's traps
// byte for byte and then gives FFh (never anything from past its end); a
// refused one, taken as the traps take a file themselves, still ends every
// trap call.
#include <cstring>
#include <fstream>

#include "FuzzDriver.h"
#include "FuzzMachine.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/tape_ttp.h"
#include "tests/cas/TrapCall.h"

namespace {

constexpr uint16_t kCode = 0x4000;
constexpr uint16_t kName = 0x5000;
constexpr uint8_t kOpen = 2, kByte = 1, kRead = 3, kEnd = 4;

void trap(uint8_t n) { tvc::test::runTrap(n, kCode); }

// A load's open: no name, so the attached tape is read.
void openForReading() {
  machine::ram[kName] = 0;
  machine::z80.setDe(kName);
  machine::z80.F = 0x00;
  trap(kOpen);
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::FuzzMachine rig;
  const tvc::test::TempDir& dir = rig.dir;
  machine::machine_set_model(2);
  machine::ttp_folder = dir.path();
  const std::string path = dir.file("fuzz.ttp");

  fuzz::Target target;
  target.name = "ttp";
  target.seeds = {
      std::string("TTP0\x01\x02\xFF\x00\x7Fhello", 14),
      "TTP0abcTTP0de",
      "",
      "TT",
      "TTP0",
      "XXXXdata",
      "TTP0" + std::string(3000, '\xFF'),
  };
  target.dictionary = {"TTP0", std::string("\0\0", 2), "\xFF\xFF", "TTP"};
  target.one = [&](const std::string& input) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    machine::set_memory_paging(0xB0);  // RAM on every page
    machine::tape_traps_install();
    const size_t messages = rig.host.messages().size();
    const bool tape = input.size() > 4 && input.starts_with("TTP0");
    if (machine::ttp_attach(path, 0)) {
      fuzz::expect(tape, "a file that is no tape is attached");
      openForReading();
      // The entry's bytes in order, then FFh for every read past the end.
      for (size_t i = 4; i < input.size() + 3; ++i) {
        trap(kByte);
        const uint8_t want = i < input.size() ? static_cast<uint8_t>(input[i]) : 0xFF;
        fuzz::expect(machine::z80.C == want, "the tape gives another byte");
      }
      trap(kRead);
      trap(kEnd);
    } else {
      const std::string why = machine::ttp_tape_problem(path);
      fuzz::expect(!tape && !why.empty(), "a tape is refused");
      fuzz::expect(rig.host.messages().size() > messages &&
                       rig.host.last_message().find(why) != std::string::npos,
                   "a refused tape without its reason in the status line");
      machine::ttp_attach(path, 1);
      openForReading();
      for (int i = 0; i < 64 && machine::ttp_file_open(); ++i) {
        trap(kByte);
        trap(kRead);
      }
      trap(kEnd);
    }
    machine::ttp_close(1);
  };
  return fuzz::run(argc, argv, target);
}
