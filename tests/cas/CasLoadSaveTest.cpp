// Direct load of a CAS file into RAM and the memory save as a CAS file.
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
  std::string file(144, '\x11');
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

TEST_F(CasFixture, DirectLoadEdges) {
  std::memset(ram, 0x5A, 0x10000);
  set_word(0x1720, 0xF000);
  // A file of no more than its header changes no RAM and still types RUN.
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.cas"), std::string(100, '\0')));
  EXPECT_EQ(machine::cas_direct_load(dir.file("empty.cas"), true), 1);
  EXPECT_TRUE(machine::autotype_pending());
  for (unsigned a = 0; a < 0x10000; ++a) {
    if (a == 0x1720 || a == 0x1721) continue;
    ASSERT_EQ(ram[a], 0x5A) << a;
  }

  // 8192 bytes at F000h: F000h-FFFFh written, nothing wraps to 0000h.
  ASSERT_TRUE(base::files::writeFile(dir.file("big.cas"),
                                     std::string(144, '\0') + std::string(8192, '\x77')));
  EXPECT_EQ(machine::cas_direct_load(dir.file("big.cas"), false), 1);
  EXPECT_EQ(ram[0xF000], 0x77);
  EXPECT_EQ(ram[0xFFFF], 0x77);
  EXPECT_EQ(ram[0x0000], 0x5A);

  EXPECT_EQ(machine::cas_direct_load(dir.file("none.cas"), true), 0);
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

}  // namespace
}  // namespace tvc::test
