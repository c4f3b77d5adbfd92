// Snapshots: a running program saved and restored into a fresh machine goes on
// exactly as the original; damaged files are refused and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "emu/machine/crtc.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/snapshot.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

namespace L = snapshot_layout;

// A busy program: the video interrupt and the sound timer's interrupt count
// at 4000h, the main loop draws pseudo-random bytes (a 16-bit xorshift whose
// state is at 4002h) into the displayed video page and into palette register 1.
std::vector<uint8_t> busy_program() {
  std::vector<uint8_t> code = {0xF3, 0x31, 0x00, 0x80,               // DI / LD SP,8000h
                               0x21, 0x01, 0x00, 0x22, 0x02, 0x40};  // LD HL,1 / LD (4002h),HL
  auto out = [&](uint8_t port, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0xD3, port});
  };
  const std::pair<uint8_t, uint8_t> regs[] = {{0, 99}, {1, 64}, {2, 75}, {3, 0x0A}, {4, 77},
                                              {5, 2},  {6, 60}, {7, 70}, {8, 0},    {9, 3},
                                              {10, 0}, {12, 0}, {13, 0}, {14, 0},   {15, 0}};
  for (auto [r, v] : regs) out(0x70, r), out(0x71, v);
  out(0x06, 0x02);  // sixteen colours
  out(0x60, 0x00), out(0x62, 0x14), out(0x63, 0x55), out(0x00, 0x0A);
  out(0x04, 0x00), out(0x05, 0x2E);             // the sound timer interrupts every 8192 T-states
  code.insert(code.end(), {0xED, 0x56, 0xFB});  // IM 1 / EI
  const std::vector<uint8_t> loop = {
      0x2A, 0x02, 0x40,                    // LD HL,(4002h)
      0x7C, 0x1F, 0x7D, 0x1F, 0xAC, 0x67,  // LD A,H / RRA / LD A,L / RRA / XOR H / LD H,A
      0x7D, 0x1F, 0x7C, 0x1F, 0xAD, 0x6F,  // LD A,L / RRA / LD A,H / RRA / XOR L / LD L,A
      0xAC, 0x67, 0x22, 0x02, 0x40,        // XOR H / LD H,A / LD (4002h),HL
      0x7C, 0xE6, 0x3F, 0xF6, 0x80, 0x57,  // LD A,H / AND 3Fh / OR 80h / LD D,A
      0x5D, 0x7D, 0x12, 0xD3, 0x61,        // LD E,L / LD A,L / LD (DE),A / OUT (61h),A
      0x18, 0x00};                         // JR loop
  code.insert(code.end(), loop.begin(), loop.end());
  code.back() = static_cast<uint8_t>(-static_cast<int>(loop.size()));
  return code;
}

void load_busy_program() {
  const auto code = busy_program();
  const uint8_t jump[] = {0xC3, 0x00, 0x01};  // JP 0100h, past the interrupt handler
  std::memcpy(sys_rom, jump, sizeof jump);
  std::memcpy(sys_rom + 0x100, code.data(), code.size());
  const uint8_t isr[] = {0xF5, 0x3A, 0x00, 0x40, 0x3C, 0x32, 0x00, 0x40,  // count at 4000h
                         0xD3, 0x07, 0xF1, 0xFB, 0xC9};                   // ack / EI / RET
  std::memcpy(sys_rom + 0x38, isr, sizeof isr);
}

// Everything a later frame can show of the machine.
struct Observed {
  std::vector<uint8_t> frame, ram, video, cpu;
  uint64_t tstates;
  bool operator==(const Observed&) const = default;
};

Observed observe() {
  Observed o;
  o.frame.assign(frame_buffer, frame_buffer + FRAME_BUFFER_SIZE);
  o.ram.assign(ram, ram + sizeof ram);
  o.video.assign(video_ram, video_ram + sizeof video_ram);
  const auto* c = reinterpret_cast<const uint8_t*>(&z80);
  o.cpu.assign(c, c + sizeof(CpuState));
  o.tstates = z80.tstates;
  return o;
}

// The raster and the frame loop started from zero, as in a fresh machine: a
// save from there loads alike into a machine whose raster stood elsewhere.
void start_raster_and_frame_loop_anew() {
  video_raster_catch_up();
  raster = RasterState{};
  raster.write_position = frame_buffer;
  raster.display_off = 1;
  frame_loop = FrameLoopState{0, 0, 0, 1};
}

class Snapshot : public MachineTest {
 protected:
  std::string file(const char* name) { return base::files::joinPath(roms.path(), name); }
  // A fresh machine as the program start makes it, with the same ROM.
  void fresh_machine() {
    machine_init(roms.path().c_str());
    std::memset(sys_rom, 0xFF, sizeof sys_rom);
    load_busy_program();
  }
};

TEST_F(Snapshot, RestoredMachineRunsOnLikeTheOriginal) {
  load_busy_program();
  for (int f = 0; f < 30; ++f) machine_run_frame();
  const uint8_t count = ram[0x4000];
  machine_run_frame();
  ASSERT_NEAR((ram[0x4000] - count) & 0xFF, 9, 2);  // both interrupts are running
  start_raster_and_frame_loop_anew();
  const std::string path = file("run.tvs");
  ASSERT_EQ(snapshot_save(path), 1);
  std::vector<Observed> original;
  for (int f = 0; f < 25; ++f) {
    machine_run_frame();
    if (f == 12 || f == 24) original.push_back(observe());
  }

  // Into a fresh machine; and a second time into the machine that already ran on.
  // The first frame after a load still shows what the buffer held before it:
  // the frames compared are later ones.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) fresh_machine();
    if (pass == 1) start_raster_and_frame_loop_anew();
    ASSERT_EQ(snapshot_load(path), 1) << snapshot_last_error();
    // The printer port's latch comes back without printing a character.
    EXPECT_EQ(host.printer_output(), "");
    std::vector<Observed> restored;
    for (int f = 0; f < 25; ++f) {
      machine_run_frame();
      if (f == 12 || f == 24) restored.push_back(observe());
    }
    ASSERT_EQ(restored.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " sample " + std::to_string(i));
      EXPECT_EQ(restored[i].tstates, original[i].tstates);
      EXPECT_TRUE(restored[i].cpu == original[i].cpu);
      EXPECT_TRUE(restored[i].ram == original[i].ram);
      EXPECT_TRUE(restored[i].video == original[i].video);
      EXPECT_TRUE(restored[i].frame == original[i].frame);
    }
  }
}

// A program driven by interrupts alone: the main loop counts at 4004h and
// shows the count in the border; each interrupt logs the count and the
// pending requests from 5000h on. Where an interrupt falls shows in its log,
// where a frame stands shows in the border's stripes.
void load_ticking_program() {
  load_busy_program();
  std::vector<uint8_t> code(sys_rom + 0x100, sys_rom + 0x100 + busy_program().size());
  // The busy program's set-up up to EI, then a log pointer and the counting loop.
  const std::vector<uint8_t> ei = {0xED, 0x56, 0xFB};
  auto at = std::search(code.begin(), code.end(), ei.begin(), ei.end());
  code.erase(at, code.end());
  code.insert(code.end(), {0x21, 0x00, 0x50, 0x22, 0x06, 0x40,  // LD HL,5000h / LD (4006h),HL
                           0xED, 0x56, 0xFB});                  // IM 1 / EI
  const std::vector<uint8_t> loop = {0x2A, 0x04, 0x40, 0x23, 0x22, 0x04, 0x40,  // count
                                     0x7D, 0xD3, 0x00, 0x18, 0x00};  // OUT (00h),L / JR loop
  code.insert(code.end(), loop.begin(), loop.end());
  code.back() = static_cast<uint8_t>(-static_cast<int>(loop.size()));
  std::memset(sys_rom + 0x100, 0xFF, 0x100);
  std::memcpy(sys_rom + 0x100, code.data(), code.size());
  const uint8_t isr[] = {0xF5, 0xE5, 0x2A, 0x06, 0x40,  // PUSH AF / PUSH HL / LD HL,(4006h)
                         0x3A, 0x04, 0x40, 0x77, 0x23,  // LD A,(4004h) / LD (HL),A / INC HL
                         0xDB, 0x59, 0x77, 0x23,        // IN A,(59h) / LD (HL),A / INC HL
                         0x22, 0x06, 0x40, 0xD3, 0x07,  // LD (4006h),HL / ack
                         0xE1, 0xF1, 0xFB, 0xC9};       // POP HL / POP AF / EI / RET
  std::memcpy(sys_rom + 0x38, isr, sizeof isr);
}

// N frames, a save, a load into a fresh machine and M frames give what N + M
// frames straight give: the interrupts' log, RAM and the picture, wherever
// the raster and the frame's slice stood at the save.
TEST_F(Snapshot, InterruptDrivenProgramGoesOnExactlyAfterALoad) {
  for (int n : {37, 52}) {
    SCOPED_TRACE("saved after " + std::to_string(n) + " frames");
    fresh_machine();
    load_ticking_program();
    for (int f = 0; f < n; ++f) machine_run_frame();
    const std::string path = file("ticks.tvs");
    ASSERT_EQ(snapshot_save(path), 1);
    std::vector<Observed> straight;
    for (int f = 0; f < 30; ++f) {
      machine_run_frame();
      if (f == 14 || f == 29) straight.push_back(observe());
    }
    const uint16_t log_end = static_cast<uint16_t>(ram[0x4006] | ram[0x4007] << 8);
    ASSERT_GT(log_end, 0x5000 + 2 * 300);  // both interrupts ran all along

    fresh_machine();
    load_ticking_program();
    ASSERT_EQ(snapshot_load(path), 1) << snapshot_last_error();
    std::vector<Observed> restored;
    for (int f = 0; f < 30; ++f) {
      machine_run_frame();
      if (f == 14 || f == 29) restored.push_back(observe());
    }
    for (size_t i = 0; i < straight.size(); ++i) {
      SCOPED_TRACE("sample " + std::to_string(i));
      EXPECT_EQ(restored[i].tstates, straight[i].tstates);
      EXPECT_TRUE(std::equal(restored[i].ram.begin() + 0x5000, restored[i].ram.begin() + log_end,
                             straight[i].ram.begin() + 0x5000))
          << "the interrupts' log differs";
      EXPECT_TRUE(restored[i].ram == straight[i].ram);
      EXPECT_TRUE(restored[i].cpu == straight[i].cpu);
      EXPECT_TRUE(restored[i].frame == straight[i].frame);
    }
  }
}

// Files whose event records carry nothing of the raster (written before it was
// kept, or by another writer, or damaged there) load as before: the raster
// starts its output line anew.
TEST_F(Snapshot, FilesWithoutTheRastersPlaceStillLoad) {
  load_ticking_program();
  for (int f = 0; f < 20; ++f) machine_run_frame();
  const std::vector<uint8_t> image = snapshot_image();
  for (int damage : {0, 1}) {
    std::vector<uint8_t> old = image;
    for (int i = 0; i < EVENT_RECORDS; ++i) {
      uint8_t* field = old.data() + L::EVENTS + 16 + 40 * i + 32;
      if (damage)
        field[1] ^= 0x40;  // one bit off: the checksum fails
      else
        std::memset(field, 0, 8);
    }
    fresh_machine();
    raster.char_counter = 17;
    ASSERT_EQ(snapshot_apply(old), 1) << snapshot_last_error();
    EXPECT_EQ(raster.output_line, 0u);
    EXPECT_EQ(raster.char_counter, 0u);
    EXPECT_EQ(std::memcmp(ram, image.data() + L::RAM, sizeof ram), 0);
  }
}

TEST_F(Snapshot, FileLayoutAndASaveThatLeavesTheMachineAlone) {
  load_busy_program();
  for (int f = 0; f < 10; ++f) machine_run_frame();
  const Observed before = observe();
  const EventQueueArea events = event_queue;
  const IrqState irq = irq_state;
  const std::string path = file("layout.tvs");
  ASSERT_EQ(snapshot_save(path), 1);
  ASSERT_EQ(snapshot_save(path), 1);  // saving twice: the same file
  const auto bytes = base::files::readFile(path);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), SNAPSHOT_SIZE);
  EXPECT_EQ(*bytes, snapshot_image());
  for (auto [at, tag] : {std::pair<size_t, const char*>{0, "TS01"},
                         {4, "CPU "},
                         {75, "IOUT"},
                         {339, "IOIN"},
                         {599, "BRAM"},
                         {66139, "VRAM"},
                         {98911, "CRTC"},
                         {99023, "EVTS"},
                         {99323, "IRQ "}})
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()) + at, 4), tag) << at;
  EXPECT_EQ(std::memcmp(bytes->data() + L::RAM, ram, sizeof ram), 0);
  EXPECT_EQ((*bytes)[L::PORT_LATCHES + 0x06], 0x02);
  EXPECT_EQ((*bytes)[L::PORT_INPUTS + 0x5B], 0x00);
  // No input acted on a device: the sound timer was not restarted, no request was acknowledged.
  EXPECT_TRUE(observe() == before);
  EXPECT_EQ(std::memcmp(&event_queue, &events, sizeof events), 0);
  EXPECT_EQ(std::memcmp(&irq_state, &irq, sizeof irq), 0);
}

// Links written by another run of a program lie elsewhere: only their
// differences count. Tags other than the first are not checked.
TEST_F(Snapshot, AnotherWritersLinksAndTagsLoadAlike) {
  load_busy_program();
  for (int f = 0; f < 8; ++f) machine_run_frame();
  start_raster_and_frame_loop_anew();
  std::vector<uint8_t> image = snapshot_image();
  // The first frame after a load still shows what the buffer held before it.
  for (int f = 0; f < 3; ++f) machine_run_frame();
  const Observed expected = observe();

  std::vector<uint8_t> moved = image;
  auto shift = [&](size_t at) {
    uint64_t v;
    std::memcpy(&v, moved.data() + at, 8);
    if (v) v += 0x12340000;
    std::memcpy(moved.data() + at, &v, 8);
  };
  shift(L::EVENTS), shift(L::EVENTS + 8);
  for (int i = 0; i < EVENT_RECORDS; ++i)
    shift(L::EVENTS + 16 + 40 * i), shift(L::EVENTS + 24 + 40 * i);
  std::memcpy(moved.data() + 4, "XXXX", 4);
  moved.push_back(0xAB);  // a longer file: its first bytes are the image

  fresh_machine();
  const std::string path = file("moved.tvs");
  ASSERT_TRUE(base::files::writeFile(path, moved));
  ASSERT_EQ(snapshot_load(path), 1) << snapshot_last_error();
  for (int f = 0; f < 3; ++f) machine_run_frame();
  EXPECT_TRUE(observe() == expected);
}

TEST_F(Snapshot, DamagedFilesAreRefusedAndChangeNothing) {
  load_busy_program();
  for (int f = 0; f < 8; ++f) machine_run_frame();
  const std::vector<uint8_t> good = snapshot_image();
  auto set_link = [](std::vector<uint8_t>& img, size_t at, uint64_t v) {
    std::memcpy(img.data() + at, &v, 8);
  };
  auto link = [&](int record) { return uint64_t{0x00400000} + 40u * record; };
  const size_t E = L::EVENTS;
  auto rec = [&](int i) { return E + 16 + 40 * static_cast<size_t>(i); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& img) { img.clear(); }},
      {"one byte short", [](auto& img) { img.pop_back(); }},
      {"wrong magic", [](auto& img) { img[3] = '2'; }},
      {"another clock", [](auto& img) { img[L::CPU + offsetof(CpuState, clock_hz)] ^= 1; }},
      {"no head", [&](auto& img) { set_link(img, E, 0); }},
      {"no tail", [&](auto& img) { set_link(img, E + 8, 0); }},
      {"head outside the records", [&](auto& img) { set_link(img, E, link(7)); }},
      {"link between records", [&](auto& img) { set_link(img, rec(0) + 8, link(4) + 4); }},
      {"link below the records", [&](auto& img) { set_link(img, rec(4), link(0) - 40); }},
      {"chain in a circle", [&](auto& img) { set_link(img, rec(4) + 8, link(0)); }},
      {"links disagree", [&](auto& img) { set_link(img, rec(4), 0); }},
      {"head starts mid-chain", [&](auto& img) { set_link(img, E, link(4)); }},
      {"times out of order",
       [&](auto& img) {
         const uint64_t late = ~0ull;
         std::memcpy(img.data() + rec(0) + 16, &late, 8);
         const uint64_t early = 5;
         std::memcpy(img.data() + rec(4) + 16, &early, 8);
       }},
      {"an event without a handler",
       [&](auto& img) {  // record 1 put between the head and the terminal event
         set_link(img, rec(0) + 8, link(1));
         set_link(img, rec(1), link(0));
         set_link(img, rec(1) + 8, link(4));
         set_link(img, rec(4), link(1));
         const uint64_t due = ~0ull - 1;
         std::memcpy(img.data() + rec(1) + 16, &due, 8);
       }},
      {"chain ends before the terminal event", [&](auto& img) { set_link(img, rec(0) + 8, 0); }},
      {"terminal event due",
       [&](auto& img) {
         const uint64_t due = ~0ull - 1;
         std::memcpy(img.data() + rec(4) + 16, &due, 8);
       }},
  };
  // The sound timer is the head, the terminal event after it.
  ASSERT_EQ(event_queue.head, &event_queue.records[EV_SOUND_TIMER]);
  ASSERT_EQ(event_queue.records[EV_SOUND_TIMER].next, &event_queue.records[EV_TERMINAL]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> img = good;
    c.damage(img);
    const std::string path = file("bad.tvs");
    ASSERT_TRUE(base::files::writeFile(path, img));
    const Observed before = observe();
    const EventQueueArea events = event_queue;
    const std::vector<std::string> messages = host.messages();
    EXPECT_EQ(snapshot_load(path), 0);
    EXPECT_FALSE(snapshot_last_error().empty());
    EXPECT_TRUE(observe() == before);
    EXPECT_EQ(std::memcmp(&event_queue, &events, sizeof events), 0);
    // Through the file loader: the status line says so.
    EXPECT_EQ(autoload_file(path.c_str(), 0), 0);
    EXPECT_EQ(host.last_message(), "Hiba a snapshot betöltésekor.");
    EXPECT_TRUE(observe() == before);
  }
  EXPECT_EQ(snapshot_load(file("missing.tvs")), 0);
  // The undamaged image still loads, also through the file loader.
  const std::string path = file("good.tvs");
  ASSERT_TRUE(base::files::writeFile(path, good));
  EXPECT_EQ(autoload_file(path.c_str(), 0), 1);
}

// The raster record of a crafted file, loaded through the real loader: values
// the machine can reach load and save back as they are; any value out of its
// range has the whole record ignored (the file loads as one without it, with a
// status note). Two frames run after each load: the raster writes from the
// loaded place, and the frame loop's budget comes from the loaded carry.
TEST_F(Snapshot, CraftedRasterRecordsLoadOnlyWithinRange) {
  namespace R = raster_record;
  const uint32_t layout_kept = frame_line_extra;
  frame_line_extra = FRAME_WIDTH;  // the window's 640 x 576 layout
  load_busy_program();
  for (int f = 0; f < 8; ++f) machine_run_frame();
  const std::vector<uint8_t> good = snapshot_image();
  std::vector<uint8_t> record = snapshot_raster_record(good);
  ASSERT_EQ(std::string(record.begin(), record.begin() + 4), "RPOS");
  // Outside the syncs and inside the displayed area: the raster draws from the
  // write position at its first clock.
  record[R::COUNTERS + 6] = 0;
  record[R::COUNTERS + 7] = 0;

  struct Field {
    size_t at;
    size_t width;
    int64_t value;
  };
  const auto set = [](std::vector<uint8_t>& m, const Field& f) {
    const uint32_t v = static_cast<uint32_t>(f.value);
    std::memcpy(m.data() + f.at, &v, f.width);
  };
  const int64_t longest = 65536 * 24;
  const int64_t end = FRAME_BUFFER_SIZE;
  const size_t C = R::COUNTERS;
  // Each value at the edges of its range.
  const std::vector<Field> within = {
      {C + 0, 1, 255},
      {C + 1, 1, 0x1F},
      {C + 2, 1, 0x7F},
      {C + 3, 1, 0x1F},
      {C + 4, 1, 16},
      {C + 5, 1, 25},
      {C + 6, 1, 3},
      {C + 7, 1, 3},
      {R::FETCH_ADDRESS, 2, 0x3FFF},
      {R::ROW_START_ADDRESS, 2, 0x3FFF},
      {R::OUTPUT_LINE, 4, 359},
      {R::OUTPUT_LINE, 4, 0xFFFFFFFF},
      {R::WRITE_OFFSET, 4, end - 8},
      {R::WRITE_OFFSET, 4, 0},
      {R::FIELD_PARITY, 1, 1},
      {R::LAST_INTERLACE, 1, 1},
      {R::RASTER_ODD, 1, 1},
      {R::SOUND_LEVEL, 1, 1},
      {R::CRTC_ADDRESS, 1, 0x1F},
      {R::CARRY, 4, 0},
      {R::CARRY, 4, -longest},
      {R::PREVIOUS_TSTATES, 4, 0},
      {R::PREVIOUS_TSTATES, 4, longest},
      {R::SOUND_PHASE, 4, 4096 * 16 - 1},
  };
  const std::vector<Field> beyond = {
      {C + 1, 1, 0x20},
      {C + 2, 1, 0x80},
      {C + 3, 1, 0x20},
      {C + 4, 1, 17},
      {C + 4, 1, 255},
      {C + 5, 1, 26},
      {C + 6, 1, 4},
      {C + 7, 1, 4},
      {R::FETCH_ADDRESS, 2, 0x4000},
      {R::ROW_START_ADDRESS, 2, 0xFFFF},
      {R::OUTPUT_LINE, 4, 360},
      {R::OUTPUT_LINE, 4, 0xFFFFFFFE},
      {R::WRITE_OFFSET, 4, end},      // at the end: the next character lies past it
      {R::WRITE_OFFSET, 4, end - 4},  // inside, but not on a character
      {R::WRITE_OFFSET, 4, 4},
      {R::WRITE_OFFSET, 4, 0xFFFFFFFF},
      {R::LINE_EXTRA, 2, 1},
      {R::LINE_EXTRA, 2, 1280},
      {R::FIELD_PARITY, 1, 2},
      {R::LAST_INTERLACE, 1, 0xFF},
      {R::RASTER_ODD, 1, 2},
      {R::SOUND_LEVEL, 1, 2},
      {R::CRTC_ADDRESS, 1, 0x20},
      {R::CARRY, 4, 1},
      {R::CARRY, 4, 0x7FFF0000},
      {R::CARRY, 4, 0x7FFFFFFF},
      {R::CARRY, 4, -longest - 1},
      {R::CARRY, 4, -0x7FFFFFFF - 1},
      {R::PREVIOUS_TSTATES, 4, -1},
      {R::PREVIOUS_TSTATES, 4, longest + 1},
      {R::SOUND_PHASE, 4, 4096 * 16},
      {R::SOUND_PHASE, 4, 0xFFFFFFFF},
  };
  const std::string path = file("crafted.tvs");
  const std::string note = "A snapshot raszteradatai hibásak, kimaradtak: a kép új sorral indul.";
  const auto load = [&](const std::vector<Field>& fields, bool expect_loaded) {
    std::vector<uint8_t> m = record;
    for (const Field& f : fields) set(m, f);
    std::vector<uint8_t> image = good;
    snapshot_put_raster_record(image, m);
    ASSERT_TRUE(base::files::writeFile(path, image));
    const size_t messages = host.messages().size();
    raster.char_counter = 9;
    ASSERT_EQ(snapshot_load(path), 1) << snapshot_last_error();
    if (expect_loaded) {
      EXPECT_EQ(host.messages().size(), messages);
      // (Its checksum is the one made when it was put in.)
      std::vector<uint8_t> back = snapshot_raster_record(snapshot_image());
      back.resize(R::CHECKSUM);
      m.resize(R::CHECKSUM);
      EXPECT_EQ(back, m) << "the record saves back otherwise";
    } else {
      EXPECT_EQ(host.last_message(), note);
      EXPECT_EQ(raster.output_line, 0u);  // as a file without the record
      EXPECT_EQ(raster.char_counter, 0u);
    }
    const uint64_t start = z80.tstates;
    machine_run_frame();
    machine_run_frame();
    EXPECT_LE(z80.tstates - start, 2u * 62500 + static_cast<uint64_t>(longest));
    EXPECT_LE(frame_loop.carry, 0);
  };
  for (const Field& f : within) {
    SCOPED_TRACE("in range: at " + std::to_string(f.at) + " = " + std::to_string(f.value));
    load({f}, true);
  }
  for (const Field& f : beyond) {
    SCOPED_TRACE("out of range: at " + std::to_string(f.at) + " = " + std::to_string(f.value));
    load({f}, false);
    // Beside values that are in range, one out of range still refuses the record.
    std::vector<Field> with_others = {within[4], within[10], within[12], within[20]};
    with_others.push_back(f);
    load(with_others, false);
  }
  {
    SCOPED_TRACE("every value at an edge of its range at once");
    std::vector<Field> all;
    for (const Field& f : within)
      if (f.value != 0) all.push_back(f);
    load(all, true);
  }
  // The write position of a 640 x 288 saver's layout is moved to the same
  // column of the same line here; on a character it loads, off one it does not.
  for (int64_t column : {0, 8, 632, 4}) {
    SCOPED_TRACE("from the other layout, column " + std::to_string(column));
    std::vector<uint8_t> m = record;
    set(m, {R::LINE_EXTRA, 2, 0});
    set(m, {R::OUTPUT_LINE, 4, 200});
    set(m, {R::WRITE_OFFSET, 4, 200 * 640 + column});
    set(m, {R::FIELD_PARITY, 1, 0});
    std::vector<uint8_t> image = good;
    snapshot_put_raster_record(image, m);
    ASSERT_EQ(snapshot_apply(image), 1);
    if (column % 8 == 0)
      EXPECT_EQ(raster.write_position - frame_buffer, 200 * 1280 + column);
    else
      EXPECT_EQ(host.last_message(), note);
    machine_run_frame();
    machine_run_frame();
  }
  frame_line_extra = layout_kept;
}

// A request that waits for interrupts to be enabled is still raised after a
// load, though the port replay of the sound control saw no request yet.
TEST_F(Snapshot, APendingInterruptRequestStaysRaised) {
  rom(0x0000, {0xF3, 0x3E, 0x2E, 0xD3, 0x05, 0x18, 0xFE});  // DI / sound timer interrupt on / JR $
  for (int f = 0; f < 2; ++f) machine_run_frame();
  ASSERT_EQ(irq_state.sound_request, 0x10u);
  ASSERT_EQ(uint32_t{z80.int_line}, 1u);
  const std::vector<uint8_t> image = snapshot_image();
  machine_init(roms.path().c_str());
  ASSERT_EQ(snapshot_apply(image), 1);
  EXPECT_EQ(irq_state.sound_request, 0x10u);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);
}

// With video page 2 displayed (64+ KB machine), its 32 KB go to the start of
// video RAM on loading; the last page wraps to the start when saved.
TEST_F(Snapshot, DisplayedVideoPageGoesToTheStartOfVideoRam) {
  machine_set_model(5);
  ASSERT_EQ(page_map.ram_type, 3);
  for (size_t i = 0; i < sizeof video_ram; ++i) video_ram[i] = static_cast<uint8_t>(i >> 12);
  video_page_select(0x20);  // displayed: page 2
  std::vector<uint8_t> image = snapshot_image();
  EXPECT_EQ(image[L::VIDEO_RAM], 0x08);
  EXPECT_EQ(image[L::VIDEO_RAM + 0x7FFF], 0x0F);
  video_page_select(0x30);  // page 3: wraps
  const std::vector<uint8_t> wrapped = snapshot_image();
  EXPECT_EQ(wrapped[L::VIDEO_RAM], 0x0C);
  EXPECT_EQ(wrapped[L::VIDEO_RAM + 0x4000], 0x00);
  std::memset(video_ram, 0, sizeof video_ram);
  ASSERT_EQ(snapshot_apply(image), 1);
  EXPECT_EQ(video_ram[0], 0x08);
  EXPECT_EQ(video_ram[0x7FFF], 0x0F);
  EXPECT_EQ(video_ram[0x8000], 0x00);
}

}  // namespace
}  // namespace machine::test

namespace machine::test {
namespace {

// A save right after a load writes the file that was loaded, byte for byte:
// every port's output latch (07h, the palette's 60h-63h, the CRTC's 70h among
// them) and the CRTC's selected register come back as they were saved.
TEST_F(Snapshot, ASaveRightAfterALoadIsTheLoadedFile) {
  load_busy_program();
  for (int f = 0; f < 10; ++f) machine_run_frame();
  const std::string first = file("first.tvs"), again = file("again.tvs");
  ASSERT_EQ(snapshot_save(first), 1);
  const auto saved = base::files::readFile(first);
  ASSERT_TRUE(saved);
  for (int port : {0x62, 0x63, 0x70})
    EXPECT_NE((*saved)[L::PORT_LATCHES + static_cast<size_t>(port)], 0) << port;
  fresh_machine();
  ASSERT_EQ(snapshot_load(first), 1);
  ASSERT_EQ(snapshot_save(again), 1);
  const auto resaved = base::files::readFile(again);
  ASSERT_TRUE(resaved);
  ASSERT_EQ(resaved->size(), saved->size());
  for (size_t i = 0; i < saved->size(); ++i)
    ASSERT_EQ((*resaved)[i], (*saved)[i]) << "at offset " << i;
}

}  // namespace
}  // namespace machine::test
