// Our system ROM on the emulated machine: boot, the two typed commands, the
// keyboard matrix and counter, and the system calls the routine library uses.
#include <algorithm>
#include <cstring>
#include <string>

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

// The machine's keys row by row, bit 7 first, as far as the typing tests use
// them ('#': a key they do not press).
constexpr const char* kKeyLayout =
    "41#60235"
    "7####98#"
    "rq#z#wet"
    "up###oi#"
    "fa#h#sdg"
    "j##\r#lk#"
    "vy#n#xcb"
    "m# #####";
// The same keys with Shift (row 6, bit 3).
constexpr const char* kShiftLayout =
    "########"
    "#####)(#";

struct Key {
  int row = 0, bit = 0;
  bool shift = false;
};
Key key_of(char c) {
  const char* plain = std::strchr(kKeyLayout, c);
  const char* shifted = std::strchr(kShiftLayout, c);
  EXPECT_TRUE((plain != nullptr || shifted != nullptr) && c != '#' && c != 0) << c;
  const int index = plain != nullptr     ? int(plain - kKeyLayout)
                    : shifted != nullptr ? int(shifted - kShiftLayout)
                                         : 0;
  return {index / 8, 7 - index % 8, plain == nullptr};
}

// Key events that type `text` from frame `at`: each key held `hold` frames and
// the next one pressed `gap` frames after its release (one frame at least
// when it is the same key again).
std::vector<machine::HeadlessHost::KeyEvent> typing(const std::string& text, uint64_t at, int hold,
                                                    int gap) {
  std::vector<machine::HeadlessHost::KeyEvent> events;
  for (size_t i = 0; i < text.size(); ++i) {
    const Key key = key_of(text[i]);
    if (key.shift) {  // Shift pressed and released with the key
      events.push_back({at, 6, uint8_t(~0x08)});
      events.push_back({at + hold, 6, 0xFF});
    }
    events.push_back({at, key.row, uint8_t(~(1 << key.bit))});
    events.push_back({at + hold, key.row, 0xFF});
    at += hold + (i + 1 < text.size() && text[i + 1] == text[i] ? std::max(gap, 1) : gap);
  }
  return events;
}

// Typing ahead: a program keeps the line input from reading for as long as the
// typing takes, with interrupts on; then the line input reads what was typed.
// Up to the key queue's capacity every character arrives, in order, whatever
// the typing speed; beyond it the first ones arrive and no others.
TEST_F(RomFixture, KeysTypedWhileAProgramRunsArriveInOrder) {
  constexpr size_t kTypeAhead = 32;
  constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
  ASSERT_GT(frames_until_ready(80), 0);
  // At 4000h: mark 5000h, then wait until the 50 Hz counter has passed
  // the count at 4009h; at 4200h: mark 5001h.
  poke(0x4000, {0x3E, 0x01, 0x32, 0x00, 0x50,  // ld a,1; ld (5000h),a
                0x2A, 0x1D, 0x0B,              // ld hl,(0B1Dh)
                0x11, 0x00, 0x00,              // ld de,count
                0x19, 0xEB,                    // add hl,de; ex de,hl
                0x2A, 0x1D, 0x0B,              // wait: ld hl,(0B1Dh)
                0xB7, 0xED, 0x52,              // or a; sbc hl,de
                0x38, 0xF8,                    // jr c,wait
                0xC9});
  poke(0x4200, marker_code(0x5001, 0xA5));

  // Types `text` while the program at 4000h runs, then presses `held` (when
  // given) and keeps it down until the line input has read; returns what the
  // line input holds then.
  auto type_ahead = [&](const std::string& text, int hold, int gap, char held = 0) {
    ram[0x5000] = ram[0x5001] = 0;
    const uint16_t busy = uint16_t(text.size() * (hold + gap + 1) + 10);
    poke(0x4009, {uint8_t(busy), uint8_t(busy >> 8)});
    machine::autotype_text(" print usr(16384)\r");
    for (int i = 0; i < 200 && ram[0x5000] == 0; ++i) machine::machine_run_frame();
    EXPECT_EQ(ram[0x5000], 1) << "the program did not start";
    auto script = typing(text, host.frames_ended() + 1, hold, gap);
    const Key last = key_of(held != 0 ? held : 'a');
    if (held != 0) script.push_back({script.back().frame + 1, last.row, uint8_t(~(1 << last.bit))});
    host.set_key_script(script);
    ready_seen = false;
    for (int i = 0; i < busy - 5; ++i) machine::machine_run_frame();
    EXPECT_FALSE(ready_seen) << "the line input read while the keys were typed";
    EXPECT_GT(frames_until_ready(100), 0);
    // Each character is echoed as it is read, which may scroll the screen
    // for frames: the line is whole once the line input has waited through
    // a few frames and its length stayed.
    for (int still = 0, i = 0; still < 3 && i < 300; ++i) {
      const uint8_t before = ram[LINE_LEN];
      ready_seen = false;
      machine::machine_run_frame();
      still = ready_seen && ram[LINE_LEN] == before ? still + 1 : 0;
    }
    if (held != 0) host.release(last.row, last.bit);
    return std::string(reinterpret_cast<const char*>(ram + LINEBUF), ram[LINE_LEN]);
  };

  const std::string letters = "thequickbrownfox0123456789jumpsoverthelazydog";
  const struct { int hold, gap; } speeds[] = {{1, 0}, {1, 1}, {2, 3}};
  for (const auto& speed : speeds) {
    for (size_t length : {size_t(1), size_t(3), size_t(4), size_t(12), kTypeAhead - 1, kTypeAhead,
                          kTypeAhead + 1, letters.size()}) {
      SCOPED_TRACE(testing::Message() << length << " keys held " << speed.hold << " frames, "
                                      << speed.gap << " between");
      const std::string text = letters.substr(0, length);
      EXPECT_EQ(type_ahead(text, speed.hold, speed.gap), text.substr(0, kTypeAhead));
      type_and_settle("\r");  // Return ends the line: the next one starts afresh
    }
  }

  // A key pressed while the queue is full and still held when it has room
  // again is taken then.
  EXPECT_EQ(type_ahead(letters, 1, 0, 'z'), letters.substr(0, kTypeAhead) + "z");
  type_and_settle("\r");

  // A whole command typed ahead runs once the line input reads it.
  type_ahead(" print usr(16896)\r", 1, 1);
  ASSERT_GT(frames_until_ready(100), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(ram + LINEBUF), " print usr(16896)");
  EXPECT_EQ(ram[0x5001], 0xA5);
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
