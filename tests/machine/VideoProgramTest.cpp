// A Z80 program programs the CRTC, palette, border and mode and fills video
// RAM; the machine's frames then have the CRTC's period and a known picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "emu/machine/crtc.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

// Out (port), value for each pair, then the fill loop:
//   LD HL,8000h / loop: LD A,L / XOR H / LD (HL),A / INC HL / LD A,H / CP C0h / JR NZ,loop / HALT
std::vector<uint8_t> video_program(uint8_t mode) {
  std::vector<uint8_t> code = {0xF3};  // DI
  auto out = [&](uint8_t port, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0xD3, port});
  };
  const std::pair<uint8_t, uint8_t> crtc_regs[] = {{0, 99}, {1, 64}, {2, 75},   {3, 0x0A},
                                                   {4, 77}, {5, 2},  {6, 60},   {7, 70},
                                                   {8, 0},  {9, 3},  {10, 0x20}};
  for (auto [r, v] : crtc_regs) out(0x70, r), out(0x71, v);
  out(0x06, mode);
  out(0x60, 0x00);  // black
  out(0x61, 0x45);  // even bits 6, 2, 0: bright, red, blue
  out(0x62, 0x14);  // green + red
  out(0x63, 0x55);  // bright white
  out(0x00, 0x0A);  // border: red and blue bits (odd bits 1 and 3)
  code.insert(code.end(),
              {0x21, 0x00, 0x80, 0x7D, 0xAC, 0x77, 0x23, 0x7C, 0xFE, 0xC0, 0x20, 0xF7, 0x76});
  return code;
}

uint64_t fnv1a(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

class VideoProgram : public MachineTest, public ::testing::WithParamInterface<int> {};

TEST_P(VideoProgram, FramePeriodAndPicture) {
  const int mode = GetParam();
  const auto code = video_program(static_cast<uint8_t>(mode));
  std::memcpy(sys_rom, code.data(), code.size());
  host.keep_frames(true);
  for (int f = 0; f < 20; ++f) machine_run_frame();

  // Once the fill loop has ended (HALT, 4 T-states an instruction) every frame
  // ends within one instruction of 314 lines of 200 T-states.
  const auto& ends = host.frame_end_tstates;
  ASSERT_GE(ends.size(), 15u);
  for (size_t i = ends.size() - 4; i < ends.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(ends[i] - ends[i - 1]), 62800.0, 4.0);
  }
  const uint64_t span = ends.back() - ends[ends.size() - 5];
  EXPECT_NEAR(static_cast<double>(span), 4 * 62800.0, 4.0);

  const std::vector<uint8_t>& frame = host.last_frame();
  ASSERT_EQ(frame.size(), FRAME_BUFFER_SIZE);
  if (const char* dump = std::getenv("TVC_DUMP_FRAME")) {
    if (std::FILE* f = std::fopen((std::string(dump) + std::to_string(mode)).c_str(), "wb")) {
      std::fwrite(frame.data(), 1, 288 * 640, f);
      std::fclose(f);
    }
  }
  const uint64_t golden[] = {7038113049610499621ull, 3228026447010698533ull,
                             17924726391571717413ull};
  EXPECT_EQ(fnv1a(frame.data(), 288 * 640), golden[mode]) << std::hex << "mode " << mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoProgram, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace machine::test
