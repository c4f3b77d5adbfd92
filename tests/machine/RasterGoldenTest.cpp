// The raster's output pinned down: programs that keep rewriting video RAM and
// change the border, the palette, the colour mode and CRTC registers in the
// middle of frames, under every colour mode and frame layout, with the cursor
// and sound interrupts on. Each case's frames, frame-end times, interrupt
// count and final raster state hash to a recorded value, so any change to how
// the raster is driven must keep every pixel and every T-state.
// TVC_PRINT_RASTER_HASHES=1 prints the hashes (to record new ones).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emu/machine/crtc.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Pieces of the every-64-bytes block: each changes one video setting from H or L.
const Bytes BORDER = {0x7C, 0xD3, 0x00};  // LD A,H / OUT (00h),A
const Bytes PALETTE = {0x7D, 0xD3, 0x60,
                       0x84, 0xD3, 0x61};  // LD A,L / OUT (60h),A / ADD A,H / OUT (61h),A
const Bytes MODE_CYCLE = {0x7D, 0x07, 0x07, 0xE6, 0x03, 0xD3, 0x06};     // mode = L bits 6-7
const Bytes START_ADDRESS = {0x3E, 0x0D, 0xD3, 0x70, 0x7D, 0xD3, 0x71};  // R13 = L
const Bytes DISPLAYED = {0x3E, 0x01, 0xD3, 0x70, 0x7D, 0xE6,
                         0x1F, 0xC6, 0x30, 0xD3, 0x71};  // R1 = 48 + (L & 1Fh)

struct RasterCase {
  const char* name;
  uint8_t mode;
  bool interlace;
  uint32_t line_extra;
  uint32_t double_scan;
  std::vector<Bytes> changes;
  bool hook;  // a per-instruction hook that always lets the machine run
  uint64_t golden;
};

Bytes raster_program(const RasterCase& c) {
  Bytes code = {0x31, 0x00, 0x80};  // LD SP,8000h
  auto out = [&](uint8_t port, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0xD3, port});
  };
  const std::pair<uint8_t, uint8_t> regs[] = {{0, 99},
                                              {1, 64},
                                              {2, 75},
                                              {3, 0x0A},
                                              {4, 77},
                                              {5, 2},
                                              {6, 60},
                                              {7, 70},
                                              {9, 3},
                                              {10, 0x00},
                                              {14, 0x01},
                                              {15, 0x10},
                                              {8, c.interlace ? 1 : 0}};
  for (auto [r, v] : regs) out(0x70, r), out(0x71, v);
  out(0x06, c.mode);
  out(0x60, 0x00), out(0x61, 0x45), out(0x62, 0x14), out(0x63, 0x55);
  out(0x00, 0x0A);
  out(0x04, 0x00), out(0x05, 0x3E);             // sound timer interrupt
  code.insert(code.end(), {0xED, 0x56, 0xFB});  // IM 1 / EI
  Bytes block;
  for (const Bytes& b : c.changes) block.insert(block.end(), b.begin(), b.end());
  // again: LD HL,8000h
  // loop:  LD A,(HL) / ADD A,L / XOR H / LD (HL),A / INC HL / LD A,L / AND 3Fh / JR NZ,skip
  //        <block> / skip: LD A,H / CP C0h / JR NZ,loop / JR again
  const size_t again = code.size();
  code.insert(code.end(), {0x21, 0x00, 0x80});
  const size_t loop = code.size();
  code.insert(code.end(), {0x7E, 0x85, 0xAC, 0x77, 0x23, 0x7D, 0xE6, 0x3F, 0x20,
                           static_cast<uint8_t>(block.size())});
  code.insert(code.end(), block.begin(), block.end());
  code.insert(code.end(), {0x7C, 0xFE, 0xC0, 0x20});
  code.push_back(static_cast<uint8_t>(loop - (code.size() + 1)));
  code.push_back(0x18);
  code.push_back(static_cast<uint8_t>(again - (code.size() + 1)));
  return code;
}

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  template <typename T>
  void value(T v) {
    add(&v, sizeof v);
  }
};

void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

int32_t keep_running(int32_t) { return 1; }

class RasterGolden : public MachineTest, public ::testing::WithParamInterface<RasterCase> {
 protected:
  void TearDown() override {
    frame_line_extra = 0;
    machine_bind_plugin_hooks(nullptr, nullptr);
    MachineTest::TearDown();
  }
};

TEST_P(RasterGolden, FramesAndTimingKeepTheirHash) {
  const RasterCase& c = GetParam();
  frame_line_extra = c.line_extra;
  machine_settings.double_scan = c.double_scan;
  if (c.hook) machine_bind_plugin_hooks(keep_running, nullptr);
  rom(0x0000, {0xC3, 0x00, 0x01});                              // JP 0100h
  rom(0x0038, {0xF5, 0x3A, 0x00, 0x40, 0x3C, 0x32, 0x00, 0x40,  // PUSH AF / count at 4000h
               0xD3, 0x07, 0xF1, 0xFB, 0xC9});                  // OUT (07h),A / POP AF / EI / RET
  const Bytes code = raster_program(c);
  std::memcpy(sys_rom + 0x100, code.data(), code.size());
  host.keep_frames(true);

  Fnv fnv;
  for (int f = 0; f < 14; ++f) {
    machine_run_frame();
    // The frame buffer between slices, as the host's video driver sees it.
    if (f % 5 == 4) fnv.add(frame_buffer, FRAME_BUFFER_SIZE);
  }
  ASSERT_GE(host.frame_end_tstates.size(), 10u);
  fnv.add(host.last_frame().data(), host.last_frame().size());
  for (uint64_t t : host.frame_end_tstates) fnv.value(t);
  fnv.value(uint64_t{z80.tstates});
  fnv.value(ram[0x4000]);
  fnv.value(irq_state.video_request);
  const RasterState& r = raster;
  for (uint32_t v : {r.char_counter, r.scan_line, r.row_counter, r.adjust_counter, r.fetch_address,
                     r.row_start_address, r.hsync_counter, r.vsync_counter, r.sync_flags,
                     r.display_off, r.output_line, r.field_parity})
    fnv.value(v);
  fnv.value(static_cast<uint64_t>(r.write_position - frame_buffer));
  fnv.value(frame_loop.raster_odd);
  fnv.value(frame_loop.carry);

  if (std::getenv("TVC_PRINT_RASTER_HASHES"))
    std::printf("%s: %lluull\n", c.name, static_cast<unsigned long long>(fnv.h));
  // The interrupt routine ran, and the picture holds more than the border.
  EXPECT_GT(ram[0x4000], 0);
  bool colours[256] = {};
  int distinct = 0;
  for (uint8_t px : host.last_frame()) distinct += !colours[px], colours[px] = true;
  EXPECT_GE(distinct, 3);
  EXPECT_EQ(fnv.h, c.golden) << c.name;
}

const RasterCase kCases[] = {
    {"mode0", 0, false, 0, 1, {BORDER, PALETTE}, false, 17878634318293773254ull},
    {"mode1", 1, false, 0, 1, {BORDER, PALETTE}, false, 1357726673530032949ull},
    {"mode2", 2, false, 0, 1, {BORDER, PALETTE}, false, 6777119741208265773ull},
    {"mode3", 3, false, 0, 1, {BORDER, PALETTE}, false, 6777119741208265773ull},
    {"modeCycle", 0, false, 640, 1, {BORDER, PALETTE, MODE_CYCLE}, false, 14849787272024108573ull},
    {"crtcChanges",
     1,
     false,
     640,
     0,
     {MODE_CYCLE, START_ADDRESS, DISPLAYED},
     false,
     885665911104414927ull},
    {"interlace", 2, true, 640, 0, {PALETTE, START_ADDRESS}, false, 10556067012605234544ull},
    {"interlaceDoubleScan",
     0,
     true,
     640,
     1,
     {BORDER, MODE_CYCLE, DISPLAYED},
     false,
     2238184057484298289ull},
    {"doubleScan",
     1,
     false,
     640,
     1,
     {BORDER, PALETTE, START_ADDRESS},
     false,
     8784203575417681104ull},
    {"withHook",
     2,
     false,
     0,
     1,
     {BORDER, PALETTE, MODE_CYCLE, START_ADDRESS},
     true,
     3672115483014490715ull},
};

INSTANTIATE_TEST_SUITE_P(Cases, RasterGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace machine::test
