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

// The cursor signal at address 0, line 0 interrupts once a frame; the
// handler counts and acknowledges through port 07h.
TEST_F(MachineTest, VideoInterruptOncePerFrame) {
  rom(0x0000, {0xC3, 0x00, 0x01});                              // JP 0100h
  rom(0x0038, {0xF5, 0x3A, 0x00, 0x40, 0x3C, 0x32, 0x00, 0x40,  // PUSH AF / count at 4000h
               0xD3, 0x07, 0xF1, 0xFB, 0xC9});                  // OUT (07h),A / POP AF / EI / RET
  std::vector<uint8_t> main = {0x31, 0x00, 0x80};               // LD SP,8000h
  const std::pair<uint8_t, uint8_t> regs[] = {{0, 99}, {1, 64}, {2, 75}, {3, 0x0A},
                                              {4, 77}, {5, 2},  {6, 60}, {7, 70},
                                              {9, 3},  {10, 0}, {14, 0}, {15, 0}};
  for (auto [r, v] : regs) main.insert(main.end(), {0x3E, r, 0xD3, 0x70, 0x3E, v, 0xD3, 0x71});
  main.insert(main.end(), {0xED, 0x56, 0xFB, 0x76, 0x18, 0xFD});  // IM 1 / EI / loop: HALT / JR
  std::memcpy(sys_rom + 0x100, main.data(), main.size());
  for (int f = 0; f < 50; ++f) machine_run_frame();
  const uint64_t frames = host.frames_ended();
  EXPECT_GE(frames, 49u);
  EXPECT_NEAR(static_cast<double>(ram[0x4000]), static_cast<double>(frames), 1.0);
  EXPECT_EQ(irq_state.video_request, 0u);
}

}  // namespace
}  // namespace machine::test
