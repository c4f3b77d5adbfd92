// tools/tvcrun with media: a card, a disk image and tapes, driven by a system
// ROM of our own (media_rom.zq80asm) that writes a sector and makes a tape
// signal; media that cannot be attached end the run with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Files.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/machine/MachineFixture.h"
#include "tests/z80/ToolRun.h"

namespace machine::test {
namespace {

constexpr size_t DD720 = 737280;
constexpr uint16_t LEVELS = 0x4000, EDGES = 2000, STATUS = 0x4FFF;

class TvcrunMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto cas = base::files::readFile(TVC_MEDIA_ROM_CAS);
    ASSERT_TRUE(cas && cas->size() > CAS_HEADER_SIZE);
    ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"),
                                       std::string(cas->begin() + CAS_HEADER_SIZE, cas->end())));
    std::string card(0x4000, '\0');
    card.replace(0, 9, "MOPS.DISK");
    ASSERT_TRUE(base::files::writeFile(dir.file("disk.rom"), card));
    ASSERT_TRUE(base::files::writeFile(dir.file("work.dsk"), std::string(DD720, '\xE5')));
  }
  z80test::ToolRun run(const std::string& args) {
    return z80test::runCommand(tvc::test::binPath("tvcrun") + " --rom-dir " + dir.path() + " " +
                               args + " 2>&1");
  }
  std::vector<uint8_t> ram() {
    return base::files::readFile(dir.file("ram.bin")).value_or(std::vector<uint8_t>{});
  }
  // Changes of the tape input level between the program's edges.
  int level_changes() {
    const auto r = ram();
    if (r.size() != 0x10000) return -1;
    int changes = 0;
    for (int i = 1; i < EDGES; ++i) changes += r[LEVELS + i] != r[LEVELS + i - 1];
    return changes;
  }

  tvc::test::TempDir dir;
};

TEST_F(TvcrunMedia, DiskWrittenThroughTheCardIsSavedWhenTheRunEnds) {
  const auto r = run("--card 0=" + dir.file("disk.rom") + " --disk a=" + dir.file("work.dsk") +
                     " --frames 25 --dump-ram " + dir.file("ram.bin"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Image data (737280) saved as " + dir.file("work.dsk")), std::string::npos)
      << r.out;
  const auto image = base::files::readFile(dir.file("work.dsk"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), DD720);
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ((*image)[i], (i & 0xFF) ^ 0x5A) << i;
  EXPECT_EQ((*image)[512], 0xE5);
  EXPECT_EQ(ram()[STATUS], 0x00);  // the write ended without error
}

TEST_F(TvcrunMedia, RecordedTapePlaysBackIntoTheNextRun) {
  const std::string tape = dir.file("rec.wav");
  // The DISK card answers the program's sector write (no disk: record not found).
  const std::string card = " --card " + dir.file("disk.rom");
  auto r = run("--record-tape " + tape + card + " --frames 25");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto wav = base::files::readFile(tape);
  ASSERT_TRUE(wav && wav->size() > 44 + 10000);
  EXPECT_EQ((*wav)[22], 1);  // one channel
  EXPECT_EQ((*wav)[34], 8);  // 8 bits a sample
  const uint32_t length = (*wav)[40] | (*wav)[41] << 8 | (*wav)[42] << 16 | (*wav)[43] << 24;
  EXPECT_EQ(length, wav->size() - 44);

  // Without a tape the input stays low; with the recording it follows the edges.
  r = run(card + " --frames 25 --dump-ram " + dir.file("ram.bin"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(level_changes(), 0);
  r = run("--tape " + tape + card + " --frames 25 --dump-ram " + dir.file("ram.bin"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_GT(level_changes(), EDGES * 8 / 10);
  EXPECT_EQ(ram()[STATUS], 0x90);  // drive A empty: not ready, record not found
}

TEST_F(TvcrunMedia, MediaThatCannotBeAttachedEndTheRun) {
  ASSERT_TRUE(base::files::writeFile(dir.file("short.dsk"), std::string(100, '\0')));
  // 600 MB, sparse: refused as too large, not as of an unknown format.
  ASSERT_TRUE(base::files::writeFile(dir.file("huge.dsk"), std::string(512, '\0')));
  std::filesystem::resize_file(dir.file("huge.dsk"), 600ull << 20);
  ASSERT_TRUE(base::files::writeFile(dir.file("big.img"), std::string(512, '\0')));
  std::filesystem::resize_file(dir.file("big.img"), 40ull << 20);
  std::filesystem::create_symlink(dir.file("work.dsk"), dir.file("link.dsk"));
  ASSERT_TRUE(base::files::writeFile(dir.file("x.crt"), std::string("NOPE")));
  ASSERT_TRUE(base::files::writeFile(dir.file("junk.ttp"), std::string("NOPE")));
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.ttp"), std::string()));
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"--disk B=" + dir.file("short.dsk"), 1, "Ismeretlen diszk formátum"},
      {"--disk A=" + dir.file("huge.dsk"), 1, "A lemezkép túl nagy: 600 MB (legfeljebb 32 MB)"},
      {"--disk D=" + dir.file("big.img"), 1, "A lemezkép túl nagy: 40 MB (legfeljebb 32 MB)"},
      {"--disk A=" + dir.file("work.dsk") + " --disk B=" + dir.file("work.dsk"), 1,
       "A lemezkép már a(z) A meghajtóban van: " + dir.file("work.dsk")},
      {"--disk C=" + dir.file("work.dsk") + " --disk a=" + dir.file("link.dsk"), 1,
       "A lemezkép már a(z) C meghajtóban van: " + dir.file("link.dsk")},
      {"--disk C=" + dir.file("none.dsk"), 1, "Nem nyitható meg: " + dir.file("none.dsk")},
      {"--cartridge " + dir.file("none.crt"), 1, "Nem nyitható meg: " + dir.file("none.crt")},
      {"--card 1=" + dir.file("none.rom"), 1, "Nem nyitható meg: " + dir.file("none.rom")},
      {"--cartridge " + dir.file("x.crt"), 1, "Ismeretlen cartridge formátum"},
      {"--card 2=" + dir.file("x.crt"), 1, "Ismeretlen csatolókártya"},
      {"--tape " + dir.file("none.wav"), 1, "Nem nyitható meg: " + dir.file("none.wav")},
      {"--tape " + dir.file("x.crt"), 1, "ismeretlen kazettafajta"},
      {"--tape " + dir.file("junk.ttp"), 1, "Hibás TTP fájl: " + dir.file("junk.ttp")},
      {"--tape " + dir.file("empty.ttp"), 1, "(üres)"},
      {"--tape " + dir.file("none.ttp"), 1, "Nem nyitható meg: " + dir.file("none.ttp")},
      {"--disk E=" + dir.file("work.dsk"), 2, "usage: tvcrun"},
      {"--disk " + dir.file("work.dsk"), 2, "usage: tvcrun"},
      {"--card 7=" + dir.file("disk.rom"), 2, "usage: tvcrun"},
      {"--tape a.wav --record-tape b.wav", 2, "egyszerre egy kazetta"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.args + " --frames 1 --dump-ram " + dir.file("ram.bin"));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_FALSE(base::files::exists(dir.file("ram.bin"))) << c.args;
    // A refused image is refused for its one reason, not also as of an unknown format.
    if (c.says.find("Ismeretlen diszk") == std::string::npos) {
      EXPECT_EQ(r.out.find("Ismeretlen diszk formátum"), std::string::npos) << c.args << r.out;
    }
  }
}

TEST_F(TvcrunMedia, APipeGivenAsAMediumOrARomIsRefusedAtOnce) {
  // Opening a pipe without a writer would wait for ever: every medium and
  // ROM that is a pipe is refused at once, as --load and --tape refuse one.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.ttp").c_str(), 0644), 0);
  for (const std::string& args : {"--disk A=" + dir.file("pipe"), "--cartridge " + dir.file("pipe"),
                                  "--card 1=" + dir.file("pipe"), "--tape " + dir.file("pipe.ttp"),
                                  "--load " + dir.file("pipe.ttp")}) {
    const auto r = z80test::runCommand("timeout 60 " + tvc::test::binPath("tvcrun") +
                                       " --rom-dir " + dir.path() + " " + args +
                                       " --frames 1 --dump-ram " + dir.file("ram.bin") + " 2>&1");
    EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
    EXPECT_FALSE(base::files::exists(dir.file("ram.bin"))) << args;
  }
  // A pipe under a ROM's name is a missing image: the machine's own stands in.
  tvc::test::TempDir roms;
  ASSERT_EQ(::mkfifo(roms.file("sys12.rom").c_str(), 0644), 0);
  const auto r =
      z80test::runCommand("timeout 60 " + tvc::test::binPath("tvcrun") + " --rom-dir " +
                          roms.path() + " --frames 1 --dump-ram " + dir.file("ram.bin") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Hiányzó ROM-kép: sys12.rom"), std::string::npos) << r.out;
}

// tvcrun takes exactly the card ROMs the emulator binds into a slot, a card
// with the signature but an unknown name included.
TEST_F(TvcrunMedia, CardsAreTakenAsTheEmulatorTakesThem) {
  const auto image = [](size_t size, const std::string& text) {
    std::string bytes(size, '\x5A');
    return bytes.replace(0, text.size(), text);
  };
  const struct {
    std::string bytes;
    bool taken;
  } cards[] = {
      {image(0x4000, "MOPS.DISK"), true},  {image(0x1000, "MOPS.WHAT"), true},
      {image(0x2000, "MOPS.SndMx"), true}, {image(0x1000, "NOPE.DISK"), false},
      {image(0x10, "MOPS"), true},         {std::string(), false},
  };
  for (const auto& c : cards) {
    ASSERT_TRUE(base::files::writeFile(dir.file("card.rom"), c.bytes));
    RecordingHost host;
    set_machine_host(&host);
    machine_init(dir.path().c_str());
    const bool bound = io_card_attach(1, dir.file("card.rom")) != 0;
    set_machine_host(nullptr);
    const auto r = run("--card 1=" + dir.file("card.rom") + " --frames 1");
    EXPECT_EQ(bound, c.taken) << c.bytes.substr(0, 10);
    EXPECT_EQ(r.status == 0, bound) << c.bytes.substr(0, 10) << "\n" << r.out;
  }
}

// A model whose system ROM image is missing names that image, and no other.
TEST(TvcrunModels, MissingRomImageNamedIsTheModelsOwn) {
  tvc::test::TempDir empty;
  const char* const own[] = {"sys12.rom", "sys12.rom", "sys12.rom", "sys12.rom",
                             "sys21.rom", "sys22.rom", "sys12.rom"};
  for (int model = 0; model <= 6; ++model) {
    const auto r =
        z80test::runCommand(tvc::test::binPath("tvcrun") + " --model " + std::to_string(model) +
                            " --rom-dir " + empty.path() + " --frames 1 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* image : {"sys12.rom", "sys21.rom", "sys22.rom"})
      EXPECT_EQ(r.out.find(std::string("Hiányzó ROM-kép: ") + image) != std::string::npos,
                std::string(image) == own[model])
          << "model " << model << ": " << r.out;
  }
}

// The user's SYS image without its EXT image: the message names the missing
// EXT image and the SYS ROM that runs, not our own.
TEST(TvcrunModels, AMissingExtImageNamesTheSysRomThatRuns) {
  const struct {
    int model;
    const char *sys, *ext;
  } cases[] = {{0, "sys12.rom", "ext1.rom"}, {2, "sys12.rom", "ext1.rom"},
               {3, "sys12.rom", "ext1.rom"}, {4, "sys21.rom", "ext2.rom"},
               {5, "sys22.rom", "ext2.rom"}, {6, "sys12.rom", "ext1.rom"}};
  for (const auto& c : cases) {
    tvc::test::TempDir roms;
    std::string image(0x4000, '\xFF');
    image.replace(0, 2, "\x18\xFE");  // jr $
    ASSERT_TRUE(base::files::writeFile(roms.file(c.sys), image));
    const auto r =
        z80test::runCommand(tvc::test::binPath("tvcrun") + " --model " + std::to_string(c.model) +
                            " --rom-dir " + roms.path() + " --frames 1 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string("Hiányzó ROM-kép: ") + c.ext + " (a(z) " + c.sys +
                         " fut EXT ROM nélkül)."),
              std::string::npos)
        << "model " << c.model << ": " << r.out;
    EXPECT_EQ(r.out.find("saját rendszer-ROM"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(std::string("Hiányzó ROM-kép: sys")), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace machine::test
