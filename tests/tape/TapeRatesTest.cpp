// A program recorded to tape by tools/tvcrun, converted by ffmpeg to every
// common rate and sample width, mono and stereo, loads back through the port as
// the same bytes. The writer and the loader are system ROMs of our own
// (tape_writer_rom.zq80asm, tape_loader_rom.zq80asm); the loader reads the
// port at four rates and waits once with the motor running, once with it
// stopped, so the tape must move with the machine's time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/Files.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/z80/ToolRun.h"

namespace tvc::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t PROGRAM = 48, LOADED = 0x4000, DONE = 0x4FFF;

// A ROM folder whose system ROM (model 2) is the program assembled into `cas`.
Bytes install_rom(const char* cas, const std::string& folder) {
  const auto file = base::files::readFile(cas);
  if (!file || file->size() <= machine::CAS_HEADER_SIZE) return {};
  const Bytes rom(file->begin() + machine::CAS_HEADER_SIZE, file->end());
  std::filesystem::create_directories(folder);
  if (!base::files::writeFile(folder + "/sys12.rom", std::string(rom.begin(), rom.end())))
    return {};
  return rom;
}

z80test::ToolRun tvcrun(const std::string& args) {
  return z80test::runCommand(binPath("tvcrun") + " " + args + " 2>&1");
}

TEST(TapeRates, ARecordedProgramLoadsBackAtEveryRateWidthAndChannelCount) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const Bytes writer = install_rom(TVC_TAPE_WRITER_CAS, dir.file("writer"));
  ASSERT_GE(writer.size(), PROGRAM);
  ASSERT_FALSE(install_rom(TVC_TAPE_LOADER_CAS, dir.file("loader")).empty());
  const Bytes program(writer.begin(), writer.begin() + PROGRAM);

  const std::string recording = dir.file("program.wav");
  auto r =
      tvcrun("--rom-dir " + dir.file("writer") + " --record-tape " + recording + " --frames 90");
  ASSERT_EQ(r.status, 0) << r.out;

  const char* const codecs[] = {"pcm_u8", "pcm_s16le", "pcm_s24le"};
  const int rates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};
  // Every rate with every sample width; mono and stereo take turns, so that
  // each rate and each width meets both channel counts. One ffmpeg run
  // writes every conversion.
  std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + recording + "'";
  std::vector<std::string> names;
  for (size_t r = 0; r < std::size(rates); ++r)
    for (size_t c = 0; c < std::size(codecs); ++c) {
      const int channels = 1 + static_cast<int>((r + c) % 2);
      names.push_back(std::to_string(rates[r]) + "-" + codecs[c] + "-" + std::to_string(channels));
      command += " -ar " + std::to_string(rates[r]) + " -ac " + std::to_string(channels) +
                 " -c:a " + codecs[c] + " '" + dir.file(names.back() + ".wav") + "'";
    }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string tape = dir.file(name + ".wav"), ram = dir.file("ram.bin");
    r = tvcrun("--rom-dir " + dir.file("loader") + " --tape " + tape + " --frames 110" +
               " --dump-ram " + ram);
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes memory = base::files::readFile(ram).value_or(Bytes{});
    ASSERT_EQ(memory.size(), 0x10000u);
    EXPECT_EQ(memory[DONE], 0xAA) << "the loader did not reach its end";
    EXPECT_EQ(Bytes(memory.begin() + LOADED, memory.begin() + LOADED + PROGRAM), program);
    std::filesystem::remove(tape);
  }
}

}  // namespace
}  // namespace tvc::test
