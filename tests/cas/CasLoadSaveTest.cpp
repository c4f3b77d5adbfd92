// Direct load of a CAS file into RAM and the memory save as a CAS file.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "CasFixture.h"

namespace tvc::test {
namespace {

using machine::ram;

void set_word(uint16_t at, uint16_t v) {
  ram[at] = static_cast<uint8_t>(v);
  ram[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST_F(CasFixture, DirectLoadCopiesTheProgramAndKeepsTheBasicEnd) {
  set_word(0x1720, 0x1700);  // the program covers 1726h
  set_word(0x1726, 0xBEEF);
  std::string file = machine::cas_header(64, false);
  for (int i = 0; i < 64; ++i) file.push_back(static_cast<char>(i + 1));
  ASSERT_TRUE(base::files::writeFile(dir.file("p.cas"), file));

  EXPECT_EQ(machine::cas_direct_load(dir.file("p.cas"), true), 1);
  EXPECT_EQ(ram[0x1700], 1);
  EXPECT_EQ(ram[0x173F], 64);
  EXPECT_EQ(ram[0x1726], 0xEF);
  EXPECT_EQ(ram[0x1727], 0xBE);
  EXPECT_EQ(machine::cas_folder, dir.path());
  EXPECT_TRUE(machine::autotype_pending());
}

// A CAS file named relative to the working folder: the files its program
// writes through the traps land beside it, not beside the emulator, also after
// the working folder has changed.
TEST_F(CasFixture, TrapFilesLandBesideACasNamedByARelativePath) {
  TempDir working;
  std::filesystem::create_directory(working.file("sub"));
  const std::string cas = machine::cas_header(1, false) + "x";
  ASSERT_TRUE(base::files::writeFile(working.file("game.cas"), cas));
  ASSERT_TRUE(base::files::writeFile(working.file("sub/next.cas"), cas));
  const std::filesystem::path before = std::filesystem::current_path();
  for (const auto& [given, folder] : {std::pair<std::string, std::string>{"game.cas", ""},
                                      {"sub/next.cas", "sub"},
                                      {"./sub/../game.cas", ""}}) {
    SCOPED_TRACE(given);
    std::filesystem::current_path(working.path());
    ASSERT_EQ(machine::cas_direct_load(given, false), 1);
    std::filesystem::current_path(before);
    name_record("OUT");
    trap(0xF2);
    ASSERT_EQ(machine::z80.A, 0x00);
    trap(0xF0);
    const std::string beside = folder.empty() ? working.path() : working.file(folder);
    EXPECT_TRUE(base::files::exists(beside + "/OUT.cas"));
    std::filesystem::remove(beside + "/OUT.cas");
  }
  EXPECT_FALSE(base::files::exists(dir.file("OUT.cas")));
}

TEST_F(CasFixture, DirectLoadTakesAProgramThatJustFits) {
  std::memset(ram, 0x5A, 0x10000);
  set_word(0x1720, 0xF000);
  // The header alone: no RAM byte changes, RUN is still typed.
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.cas"), machine::cas_header(0, false)));
  EXPECT_EQ(machine::cas_direct_load(dir.file("empty.cas"), true), 1);
  EXPECT_TRUE(machine::autotype_pending());
  for (unsigned a = 0; a < 0x10000; ++a) {
    if (a == 0x1720 || a == 0x1721) continue;
    ASSERT_EQ(ram[a], 0x5A) << a;
  }
  // 4096 bytes at F000h end exactly at FFFFh; nothing wraps to 0000h. A file
  // marked 01h is a CAS file as well.
  std::string fits = machine::cas_header(4096, false) + std::string(4096, '\x77');
  fits[0] = 0x01;
  ASSERT_TRUE(base::files::writeFile(dir.file("fits.cas"), fits));
  EXPECT_EQ(machine::cas_direct_load(dir.file("fits.cas"), false), 1);
  EXPECT_EQ(ram[0xF000], 0x77);
  EXPECT_EQ(ram[0xFFFF], 0x77);
  EXPECT_EQ(ram[0x0000], 0x5A);
}

TEST_F(CasFixture, DirectLoadRefusesAFileItsHeaderDoesNotDescribe) {
  const std::string good = machine::cas_header(3, false) + "abc";
  std::string unmarked = good;
  unmarked[0] = 0x00;
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t destination;
    const char* why;
  };
  const Case cases[] = {
      {"text.cas", "10 PRINT", 0x1000, "rövidebb"},
      {"short.cas", good.substr(0, 100), 0x1000, "rövidebb"},
      {"unmarked.cas", unmarked, 0x1000, "01h vagy 11h"},
      {"longer.cas", good + std::string(2000, 'x'), 0x1000,
       "3 bájtos a program, a fejléc után 2003"},
      {"cut.cas", machine::cas_header(300, false) + std::string(299, 'x'), 0x1000, "300 bájtos"},
      {"huge.cas", machine::cas_header(0xFFFF, false) + std::string(70000, 'x'), 0x0000, "több"},
      {"past.cas", machine::cas_header(4097, false) + std::string(4097, 'x'), 0xF000, "FFFFh"},
      {"missing.cas", "", 0x1000, "nem olvasható"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine::machine_init(dir.path().c_str());
    machine::cas_folder = "/elsewhere";
    std::memset(ram, 0x5A, 0x10000);
    set_word(0x1720, c.destination);
    const std::string path = dir.file(c.name);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(base::files::writeFile(path, c.bytes));
    }
    const std::vector<uint8_t> before(ram, ram + 0x10000);

    EXPECT_EQ(machine::cas_direct_load(path, true), 0);
    EXPECT_FALSE(machine::autotype_pending());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram));
    EXPECT_EQ(machine::cas_folder, "/elsewhere");
    EXPECT_NE(host.last_message().find(path), std::string::npos) << host.last_message();
    EXPECT_NE(host.last_message().find(c.why), std::string::npos) << host.last_message();
  }
}

TEST_F(CasFixture, MemorySaveWritesAHeaderForTheRange) {
  struct Case {
    uint16_t start, end;
    uint8_t blocks_low, blocks_high, rest;
  };
  const Case cases[] = {
      {0x2000, 0x2000, 0x01, 0x00, 0x10},  // empty range: the header alone
      {0x2000, 0x2000 + 1000, 0x08, 0x00, 0x78},
      {0x0000, 0xFF70, 0x00, 0x02, 0x00},  // 65392 bytes: 512 blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end - c.start);
    ASSERT_TRUE(machine::cas_save_memory(dir.file("m.cas"), c.start, c.end));
    const std::string f = read_all(dir.file("m.cas"));
    const size_t length = c.end - c.start;
    ASSERT_EQ(f.size(), 144 + length);
    EXPECT_EQ(uint8_t(f[0]), 0x11);
    EXPECT_EQ(uint8_t(f[2]), c.blocks_low);
    EXPECT_EQ(uint8_t(f[3]), c.blocks_high);
    EXPECT_EQ(uint8_t(f[4]), c.rest);
    EXPECT_EQ(uint8_t(f[129]), 0x01);
    EXPECT_EQ(uint8_t(f[130]) | uint8_t(f[131]) << 8, length);
    EXPECT_EQ(uint8_t(f[132]), 0x00);
  }
}

TEST_F(CasFixture, MemorySaveRoundTripsThroughTheDirectLoadAndRefusesABackwardRange) {
  for (int i = 0; i < 300; ++i) ram[0x3000 + i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(machine::cas_save_memory(dir.file("r.cas"), 0x3000, 0x3000 + 300));
  std::memset(ram + 0x3000, 0, 300);
  set_word(0x1720, 0x3000);
  ASSERT_EQ(machine::cas_direct_load(dir.file("r.cas"), false), 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(ram[0x3000 + i], static_cast<uint8_t>(i * 7));

  EXPECT_FALSE(machine::cas_save_memory(dir.file("back.cas"), 0x3001, 0x3000));
  EXPECT_FALSE(base::files::exists(dir.file("back.cas")));
}

TEST_F(CasFixture, MemorySaveFieldsArePrefilledAndReadBackAsHex) {
  set_word(0x1720, 0x19EF);
  set_word(0x1726, 0x2A0);
  EXPECT_EQ(machine::cas_save_start_text(), "19EF");
  EXPECT_EQ(machine::cas_save_end_text(), "02A0");
  EXPECT_EQ(machine::cas_save_parse_field("c000", 1), 0xC000);
  EXPECT_EQ(machine::cas_save_parse_field("123456", 1), 0x1234);  // four digits at most
  EXPECT_EQ(machine::cas_save_parse_field("zz", 0x19EF), 0x19EF);
}

// After a direct load the range offered is the loaded program's, also where
// the machine's end word is still 0000 (a system without BASIC) or below the
// start; an end word that a BASIC keeps is offered as it stands.
TEST_F(CasFixture, MemorySaveOffersTheLoadedProgramsEnd) {
  ASSERT_TRUE(machine::cas_save_memory(dir.file("p.cas"), 0x3000, 0x3000 + 100));
  struct Case {
    uint16_t end_word;
    const char* offered;
  };
  for (const Case c :
       {Case{0x0000, "1A53"}, Case{0x19EF, "1A53"}, Case{0x1000, "1A53"}, Case{0x2000, "2000"}}) {
    SCOPED_TRACE(c.end_word);
    set_word(0x1720, 0x19EF);
    set_word(0x1726, c.end_word);
    ASSERT_EQ(machine::cas_direct_load(dir.file("p.cas"), false), 1);
    EXPECT_EQ(machine::cas_save_start_text(), "19EF");
    EXPECT_EQ(machine::cas_save_end_text(), c.offered);
    // The offered range saves the program whole.
    const uint16_t end = machine::cas_save_parse_field(machine::cas_save_end_text(), 0);
    ASSERT_TRUE(machine::cas_save_memory(dir.file("again.cas"), 0x19EF, end));
  }
  EXPECT_EQ(read_all(dir.file("again.cas")).substr(144, 100),
            read_all(dir.file("p.cas")).substr(144));
}

}  // namespace
}  // namespace tvc::test
