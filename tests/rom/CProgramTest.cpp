// A C program compiled by Small C with the built-in routine library, assembled
// by our assembler, written as a CAS file and run on our system ROM: the
// library's system calls must do on this ROM what their contracts promise.
#include "RomFixture.h"
#include "base/Files.h"
#include "emu/machine/tape_cas.h"
#include "toolchain/Toolchain.h"

namespace tvc::test {
namespace {

// Compiles and assembles C source as the workbench does with its default
// settings; the CAS file's bytes, empty on errors.
std::vector<uint8_t> buildC(const std::string& source, std::string& errors) {
  // The autostart mark stays off: the test types the run command itself.
  toolchain::BuildSettings settings;
  settings.AutoRun = false;
  toolchain::BuildResult built = toolchain::Toolchain().BuildC(source, "prog.c", settings);
  if (!built.ok()) errors = built.log.text();
  return built.ok() ? std::move(built.cas) : std::vector<uint8_t>{};
}

TEST_F(RomFixture, CompiledCProgramRunsOnTheRom) {
  const char* source =
      "int main() {\n"
      "  Graphics(4);\n"
      "  Cls();\n"
      "  PrintStrAt(3, 5, \"Hello from C\");\n"
      "  Sound(100, 5, 15);\n"
      "  Poke(20480, 165);\n"
      "  return 0;\n"
      "}\n";
  std::string errors;
  const std::vector<uint8_t> cas = buildC(source, errors);
  ASSERT_FALSE(cas.empty()) << errors;
  const std::string path = roms.file("prog.cas");
  ASSERT_TRUE(base::files::writeFile(path, cas));

  ASSERT_GT(frames_until_ready(80), 0);
  ASSERT_EQ(machine::cas_direct_load(path, true), 1);  // types "RUN\r"
  for (int i = 0; i < 20 && machine::ram[0x5000] != 165; ++i) machine::machine_run_frame();
  EXPECT_EQ(machine::ram[0x5000], 165);

  // Four colours: two video bytes a column; column 3, row 5 is the cell at
  // byte 4 of scan lines 40-49. "H" leaves ink there, the cell before it none.
  int ink = 0, before = 0;
  for (int line = 40; line < 50; ++line) {
    ink += machine::video_ram[line * 64 + 4] | machine::video_ram[line * 64 + 5];
    before += machine::video_ram[line * 64 + 2] | machine::video_ram[line * 64 + 3];
  }
  EXPECT_NE(ink, 0);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(machine::port_latches[6] & 0x03, 1);

  // The tone runs for 5 ticks of 20 ms, then the ROM stops the generator.
  EXPECT_EQ(machine::port_latches[4], 100);
  for (int i = 0; i < 10; ++i) machine::machine_run_frame();
  EXPECT_EQ(machine::port_latches[5] & 0x10, 0);
}

}  // namespace
}  // namespace tvc::test
