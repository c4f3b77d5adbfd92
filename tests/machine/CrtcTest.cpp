// The CRTC register file, the raster's rendering and timing, and a Z80
// program that programs the video hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "emu/machine/crtc.h"
#include "emu/machine/io_ports.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Crtc = MachineTest;

// A 50 Hz picture: 100 character clocks a line, 78 rows of 4 lines plus 2
// adjust lines (314 lines), 64 characters by 60 rows displayed.
const std::vector<std::pair<int, uint8_t>> standard_crtc = {
    {0, 99}, {1, 64}, {2, 75}, {3, 0x0A},  {4, 77}, {5, 2}, {6, 60},
    {7, 70}, {8, 0},  {9, 3},  {10, 0x20}, {12, 0}, {13, 0}};

void program_crtc(const std::vector<std::pair<int, uint8_t>>& regs) {
  for (auto [r, v] : regs) crtc_write(r, v);
}

// Runs the raster clock by clock until the host has seen one more frame end.
bool raster_until_frame_end(const RecordingHost& host, uint32_t limit = 200000) {
  const uint64_t before = host.frames_ended();
  for (uint32_t i = 0; i < limit && host.frames_ended() == before; ++i) video_raster_step(1);
  return host.frames_ended() != before;
}

// The eight pixels of the first displayed character of output line `line`.
std::vector<uint8_t> first_character(uint32_t line, uint8_t border) {
  const uint8_t* row = frame_buffer + line * FRAME_WIDTH;
  const uint8_t* start =
      std::find_if(row, row + FRAME_WIDTH, [&](uint8_t p) { return p != border && p != 0; });
  if (start + 8 > row + FRAME_WIDTH) return {};
  return std::vector<uint8_t>(start, start + 8);
}

TEST_F(Crtc, RegisterWritesAndReadBack) {
  crtc_write(12, 0x7F);
  crtc_write(13, 0x12);
  EXPECT_EQ(crtc.start_address, 0x3F12u);
  EXPECT_EQ(crtc_read(12), 0x3F);
  EXPECT_EQ(crtc_read(13), 0x00);
  crtc_write(14, 0xC1);
  EXPECT_EQ(crtc_read(14), 0xC1);
  EXPECT_EQ(crtc.cursor_address, 0x0100u);

  const CrtcState before = crtc;
  crtc_write(20, 0x5A);
  CrtcState expected = before;
  expected.registers[20] = 0x5A;
  EXPECT_EQ(std::memcmp(&crtc, &expected, sizeof crtc), 0);

  crtc_write(4, 0x80 | 77);  // masked
  crtc_write(9, 3);
  crtc_write(5, 2);
  crtc_write(6, 60);
  crtc_write(7, 70);
  EXPECT_EQ(crtc.vertical_total, 78u);
  EXPECT_EQ(crtc.total_lines, 314u);
  EXPECT_EQ(crtc.displayed_lines, 240u);
  EXPECT_EQ(crtc.vsync_line, 284u);
  crtc_write(2, 255);
  EXPECT_EQ(crtc.hsync_position, 256u);
}

TEST_F(Crtc, UnprogrammedCrtcDrawsNothingAndEndsNoFrame) {
  const RasterState before = raster;
  for (int i = 0; i < 100; ++i) video_raster_step(100000);
  EXPECT_EQ(std::memcmp(&raster, &before, sizeof raster), 0);
  EXPECT_EQ(host.frames_ended(), 0u);
}

TEST_F(Crtc, PixelsOfTheThreeColourModes) {
  struct Case {
    uint8_t mode, byte;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {0, 0x80, {14, 1, 1, 1, 1, 1, 1, 1}},
      {1, 0x88, {7, 7, 1, 1, 1, 1, 1, 1}},
      {2, 0x2D, {6, 6, 6, 6, 3, 3, 3, 3}},
      {3, 0x2D, {6, 6, 6, 6, 3, 3, 3, 3}},
  };
  program_crtc(standard_crtc);
  palette_registers[0] = 1;
  palette_registers[1] = 14;
  palette_registers[2] = 12;
  palette_registers[3] = 7;
  border_colour = 5;
  for (const Case& c : cases) {
    video_mode = c.mode;
    std::memset(video_ram, c.byte, PAGE_SIZE);
    ASSERT_TRUE(raster_until_frame_end(host));
    ASSERT_TRUE(raster_until_frame_end(host));
    EXPECT_EQ(first_character(100, 5), c.pixels) << "mode " << int(c.mode);
  }
}

TEST_F(Crtc, FramePeriodFollowsTheProgramming) {
  program_crtc(standard_crtc);
  ASSERT_TRUE(raster_until_frame_end(host));
  const RasterState at_end = raster;
  ASSERT_TRUE(raster_until_frame_end(host));
  EXPECT_EQ(at_end.output_line, 0xFFFFFFFFu);
  EXPECT_GT(host.last_output_line(), 264u);
  // One frame is 314 lines of 100 clocks: count the clocks of the next one.
  uint32_t clocks = 0;
  const uint64_t before = host.frames_ended();
  while (host.frames_ended() == before) video_raster_step(1), ++clocks;
  EXPECT_EQ(clocks, 314u * 100u);
}

TEST_F(Crtc, CursorInterruptOnlyInsideTheDisplayAndWhenEnabled) {
  program_crtc(standard_crtc);
  crtc_write(14, 0x00);
  crtc_write(15, 0x05);  // the sixth character of row 0
  crtc_write(10, 0x00);  // cursor on, start line 0
  ASSERT_TRUE(raster_until_frame_end(host));
  irq_state.video_request = 0;
  video_raster_step(100 * 314);
  EXPECT_EQ(irq_state.video_request, 0x10u);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);

  for (uint8_t r10 : {0x20, 0x40, 0x60}) {
    crtc_write(10, r10);
    irq_state.video_request = 0;
    irq_update();
    video_raster_step(100 * 314);
    EXPECT_EQ(irq_state.video_request, 0u) << int(r10);
  }
  // An address reached only below the displayed rows (60 rows of 64) raises nothing.
  crtc_write(10, 0x00);
  crtc_write(14, 3900 >> 8);
  crtc_write(15, 3900 & 0xFF);
  irq_state.video_request = 0;
  video_raster_step(100 * 314);
  EXPECT_EQ(irq_state.video_request, 0u);
}

TEST_F(Crtc, ZeroHsyncWidthBlanksEverythingOnceStarted) {
  auto regs = standard_crtc;
  regs[3].second = 0;
  program_crtc(regs);
  border_colour = 5;
  std::memset(frame_buffer, 0xEE, FRAME_BUFFER_SIZE);
  video_raster_step(100 * 314 * 3);
  EXPECT_TRUE(
      std::all_of(frame_buffer + 640, frame_buffer + 288 * 640, [](uint8_t p) { return p == 0; }));
}

TEST_F(Crtc, GdiLayoutDoublesLinesOrClearsTheOtherField) {
  frame_line_extra = 640;
  program_crtc(standard_crtc);
  border_colour = 5;
  std::memset(video_ram, 0x80, PAGE_SIZE);
  palette_registers[1] = 14;
  ASSERT_TRUE(raster_until_frame_end(host));
  ASSERT_TRUE(raster_until_frame_end(host));
  for (uint32_t k : {10u, 100u, 200u})
    EXPECT_EQ(std::memcmp(frame_buffer + 1280 * k, frame_buffer + 1280 * k + 640, 640), 0) << k;

  machine_settings.double_scan = 0;
  crtc_write(8, 1);  // interlace: each field writes its rows and clears the other's
  ASSERT_TRUE(raster_until_frame_end(host));
  ASSERT_TRUE(raster_until_frame_end(host));
  const bool odd_field = raster.field_parity == 0;  // the field just finished
  const uint8_t* written = frame_buffer + 1280 * 100 + (odd_field ? 640 : 0);
  const uint8_t* cleared = frame_buffer + 1280 * 100 + (odd_field ? 0 : 640);
  EXPECT_TRUE(std::any_of(written, written + 640, [](uint8_t p) { return p != 0; }));
  EXPECT_TRUE(std::all_of(cleared, cleared + 640, [](uint8_t p) { return p == 0; }));
  frame_line_extra = 0;
}

int32_t record_clocks(int32_t);
std::vector<uint32_t> char_counters;
int32_t record_clocks(int32_t) {
  char_counters.push_back(raster.char_counter);
  return char_counters.size() < 4 ? 1 : 0;
}

TEST_F(Crtc, OddTStateCarriesIntoTheNextInstruction) {
  crtc_write(0, 255);
  rom(0, {0x09, 0xC0, 0x00});  // ADD HL,BC (11), RET NZ not taken (5), NOP (4)
  char_counters.clear();
  machine_bind_plugin_hooks(record_clocks, nullptr);
  machine_run_frame();
  machine_bind_plugin_hooks(nullptr, nullptr);
  ASSERT_EQ(char_counters.size(), 4u);
  EXPECT_EQ(char_counters[1] - char_counters[0], 5u);
  EXPECT_EQ(char_counters[2] - char_counters[1], 3u);
  EXPECT_EQ(char_counters[3] - char_counters[2], 2u);
}

}  // namespace
}  // namespace machine::test
