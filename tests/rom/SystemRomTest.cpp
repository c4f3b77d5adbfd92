// Our system ROM on the emulated machine: boot, the two typed commands, the
// keyboard matrix and counter, and the system calls the routine library uses.
#include "RomFixture.h"

namespace tvc::test {
namespace {

using machine::ram;

// ld a,n; ld (addr),a; ret
std::vector<uint8_t> marker_code(uint16_t address, uint8_t value) {
  return {0x3E, value, 0x32, uint8_t(address), uint8_t(address >> 8), 0xC9};
}

// The one-line BASIC program that compiled programs start with: PRINT USR(6659).
const std::vector<uint8_t> basic_stub = {0x0F, 0x0A, 0x00, 0xDD, ' ',  'U', 'S',
                                         'R',  0x96, '6',  '6',  '5',  '9', 0x95,
                                         0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(RomFixture, BootsToTheReadyAddressWithTheSystemVariablesSet) {
  const int frames = frames_until_ready(80);
  ASSERT_GT(frames, 0) << "no line input within 80 frames";
  EXPECT_EQ(ram_word(0x1720), 0x19EF);  // BASIC program area
  EXPECT_EQ(ram[0x0003], 0x70);         // paging copy: RAM at 0000h-BFFFh, ROM at C000h
  EXPECT_EQ(ram[0x0038], 0xC3);         // IM 1 vector: a jump in RAM
  EXPECT_EQ(ram[0x0030], 0xC3);         // RST 30h: the system call entry
  EXPECT_EQ(ram[0x0BE5], 0x00);         // autotype mailbox free
  EXPECT_EQ(machine::z80.IM, 1);
  EXPECT_EQ(machine::port_latches[2], 0x70);
}

// A debugger loads a program into the BASIC area, writes its length to
// 1726h and resets the machine: the reboot keeps that length, as any value
// there, instead of taking it for an end address.
TEST_F(RomFixture, TheBasicLengthAt1726SurvivesAReset) {
  ASSERT_GT(frames_until_ready(80), 0);
  for (const uint16_t length : {uint16_t(0x012C), uint16_t(0x0000), uint16_t(0x2345)}) {
    poke(0x1726, {uint8_t(length), uint8_t(length >> 8)});
    machine::machine_reset();
    ASSERT_GT(frames_until_ready(80), 0);
    EXPECT_EQ(ram_word(0x1726), length);
    EXPECT_EQ(ram_word(0x1720), 0x19EF);
  }
}

TEST_F(RomFixture, TypedCommandsCallTheProgram) {
  struct Case {
    const char* text;
    uint16_t marker;  // 5000h: the BASIC stub ran; 5001h: the code at 4000h ran; 0: nothing
  };
  const Case cases[] = {
      {" run\r", 0x5000},
      {"RUN\r", 0x5000},
      {" print usr(6659)\r", 0x5000},
      {"?USR ( 6659 )\r", 0x5000},
      {" print usr(16384)\r", 0x5001},
      {" print usr(70000)\r", 0},  // no 16-bit number
      {" runx\r", 0},
      {" runx\b\r", 0x5000},  // backspace takes the x back
      {" print\r", 0},
  };
  ASSERT_GT(frames_until_ready(80), 0);
  poke(0x19EF, basic_stub);
  poke(6659, marker_code(0x5000, 0xA5));
  poke(0x4000, marker_code(0x5001, 0xA5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ram[0x5000] = ram[0x5001] = 0;
    type_and_settle(c.text);
    EXPECT_EQ(ram[0x5000], c.marker == 0x5000 ? 0xA5 : 0x00);
    EXPECT_EQ(ram[0x5001], c.marker == 0x5001 ? 0xA5 : 0x00);
    EXPECT_EQ(machine::port_latches[2], 0x70);  // back on the ROM's paging
  }

  ram[0x19EF] = 0;  // no BASIC line: run calls nothing and the ROM waits again
  type_and_settle(" run\r");
  EXPECT_EQ(ram[0x5000], 0x00);
}

TEST_F(RomFixture, KeysAreReadIntoTheMatrixAndTypeALine) {
  ASSERT_GT(frames_until_ready(80), 0);
  ram[0x0B11] = 0x40;  // port 03h copy: the upper bits must survive the row scan
  port3_outputs.clear();
  const uint16_t ticks = ram_word(0x0B1D);
  host.press(5, 4);  // Return
  for (int i = 0; i < 50; ++i) machine::machine_run_frame();
  EXPECT_NEAR(ram_word(0x0B1D) - ticks, 50, 2);  // INTINC: once a frame
  EXPECT_EQ(ram[0x0B51 + 5], 0x10);
  EXPECT_EQ(ram[0x0B51 + 4], 0x00);
  ASSERT_FALSE(port3_outputs.empty());
  for (uint8_t v : port3_outputs) ASSERT_EQ(v & 0xF0, 0x40);
  host.release(5, 4);
  ram[0x0B11] = 0;

  // r, u, n, Return pressed one after another: the ROM runs the stub.
  poke(0x19EF, basic_stub);
  poke(6659, marker_code(0x5000, 0xA5));
  ram[0x5000] = 0;
  const uint64_t f = host.frames_ended();
  const struct {
    int row;
    uint8_t bits;
  } keys[] = {{2, 0x80}, {3, 0x80}, {6, 0x10}, {5, 0x10}};
  std::vector<machine::HeadlessHost::KeyEvent> script;
  uint64_t at = f + 2;
  for (const auto& k : keys) {
    script.push_back({at, k.row, uint8_t(~k.bits)});
    script.push_back({at + 3, k.row, 0xFF});
    at += 6;
  }
  host.set_key_script(script);
  for (int i = 0; i < 60; ++i) machine::machine_run_frame();
  EXPECT_EQ(ram[0x5000], 0xA5);
}

TEST_F(RomFixture, SystemCallsDrawDefineCharactersAndPlayTones) {
  ASSERT_GT(frames_until_ready(80), 0);
  const std::vector<uint8_t> bitmap = {0x81, 0x42, 0x24, 0x18, 0xFF, 0x00, 0xF0, 0x0F, 0xAA, 0x55};
  poke(0x4500, bitmap);
  ram[0x4510] = 0xC0;  // the text: character C0h
  poke(0x4000, {
                   0x0E, 0x00, 0xF7, 0x04,              // VMODE: two colours (64 columns)
                   0x0E, 0xC0, 0x11, 0x00, 0x45,        // C = C0h, DE = bitmap
                   0xF7, 0x0B,                          // define character
                   0x01, 0x01, 0x01, 0xF7, 0x03,        // cursor to column 1, row 1
                   0x11, 0x10, 0x45, 0x01, 0x01, 0x00,  // DE = text, BC = 1
                   0xF7, 0x02,                          // string out
                   0x01, 0x00, 0x00, 0x11, 0x00, 0x00,  // BC = 0, DE = 0
                   0xF7, 0x06, 0xF7, 0x08,              // beam to the bottom left, on
                   0x01, 0x10, 0x00, 0x11, 0x00, 0x00,  // BC = 16, DE = 0
                   0xF7, 0x07, 0xF7, 0x09,              // beam 16 to the right, off
                   0x11, 0x64, 0x00, 0x01, 0x0F, 0x00,  // DE = 100, B = 0, C = 15
                   0xF7, 0x33,                          // tone
                   0xC9,
               });
  type_and_settle(" print usr(16384)\r");

  // Two colours: one video byte a character column, 64 bytes a scan line.
  for (int row = 0; row < 10; ++row) EXPECT_EQ(machine::video_ram[row * 64], bitmap[row]) << row;
  // The beam line: pixels 0-8 of the last scan line (x 0-16 of 1024 at two per pixel).
  EXPECT_EQ(machine::video_ram[239 * 64], 0xFF);
  EXPECT_EQ(machine::video_ram[239 * 64 + 1], 0x80);
  EXPECT_EQ(machine::video_ram[238 * 64], 0x00);
  EXPECT_EQ(machine::port_latches[6] & 0x03, 0);  // two-colour mode
  EXPECT_EQ(machine::port_latches[4], 100);
  EXPECT_EQ(machine::port_latches[5] & 0x1F, 0x10);  // divider high bits 0, generator on
  EXPECT_EQ(machine::port_latches[6] & 0x3C, 15 << 2);
}

}  // namespace
}  // namespace tvc::test
