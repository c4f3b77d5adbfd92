// The controller as programs see it: a driver assembled by our own assembler
// (fdc_driver.zq80asm) runs on our Z80 core and drives a DISK card of our own
// through its ports; the tests check the image bytes, the status values and
// the command times in T-states.
#include <algorithm>
#include <cstring>
#include <random>

#include "emu/machine/cpu_core.h"
#include "emu/machine/tape_cas.h"
#include "tests/disk/FloppyFixture.h"

namespace machine::test {
namespace {

constexpr uint16_t SELECT = 0x4000, COMMAND = 0x4003, READ_SECTOR = 0x4006, WRITE_SECTOR = 0x4009,
                   READ_ADDRESS = 0x400C, WRITE_TRACK = 0x400F, COMMAND_INTRQ = 0x4012;
constexpr uint16_t RETURN_HALT = 0x7000, BUFFER = 0x8000;
constexpr uint32_t DD720 = 737280;
constexpr uint64_t MS = 3125;  // T-states of a millisecond at 3125000 Hz
constexpr uint64_t SECTOR_TIME = 68708;

// The latch: drive A, motor on, side in bit 7.
constexpr uint8_t LATCH_A = 0x41, LATCH_A_SIDE1 = 0xC1;

size_t image_offset(uint32_t track, uint32_t side, uint32_t sector) {
  return ((track * 2 + side) * 9 + (sector - 1)) * 512;
}

class Wd1793Program : public FloppyTest {
 protected:
  void SetUp() override {
    FloppyTest::SetUp();
    insert_disk_card();
    const auto cas = base::files::readFile(TVC_FDC_DRIVER_CAS);
    ASSERT_TRUE(cas && cas->size() > CAS_HEADER_SIZE);
    // RAM everywhere but page 0's system ROM; the driver at 4000h.
    set_memory_paging(0xB0);
    std::copy(cas->begin() + CAS_HEADER_SIZE, cas->end(), ram + 0x4000);
    ram[RETURN_HALT] = 0x76;
    path = image_file("work.dsk", DD720);
    ASSERT_EQ(disk_attach(0, path), 1);
    image = read_all(path);
  }

  struct Result {
    uint8_t a;
    uint16_t de, hl;
    uint64_t tstates;  // from the call to the return
  };
  // Calls a driver routine with A, BC, HL set; it returns to a HALT.
  Result call(uint16_t routine, uint8_t a, uint16_t bc = 0, uint16_t hl = 0) {
    z80.A = a;
    z80.setBc(bc);
    z80.setHl(hl);
    ram[0x7EFE] = RETURN_HALT & 0xFF, ram[0x7EFF] = RETURN_HALT >> 8;
    z80.SP = 0x7EFE;
    z80.PC = routine;
    MachineBus bus;
    const uint64_t start = z80.tstates;
    while (z80.PC != RETURN_HALT && z80.tstates - start < 20000000) cpu_execute(z80, bus);
    EXPECT_EQ(uint16_t{z80.PC}, RETURN_HALT)
        << "routine " << std::hex << routine << " did not return";
    return {z80.A, z80.de(), z80.hl(), z80.tstates - start};
  }
  uint8_t head() { return io_in(0x11); }
  // Lets the controller's time run out without touching it.
  void idle(uint64_t t) { z80.tstates = uint64_t{z80.tstates} + t; }

  std::string path;
  std::vector<uint8_t> image;
};

TEST_F(Wd1793Program, RestoreSeekAndStepTakeTheirStepTimes) {
  call(SELECT, LATCH_A);
  // Restore at track 0: one millisecond.
  Result r = call(COMMAND, 0x00);
  EXPECT_GE(r.tstates, 1 * MS);
  EXPECT_LT(r.tstates, 1 * MS + 200);
  EXPECT_EQ(r.a & ~FDC_DRQ, FDC_TRACK0 | FDC_HEAD_LOADED);

  // Seek 40 tracks at each step rate: 1 ms plus 40 steps.
  const uint64_t rates[4] = {6, 12, 20, 30};
  for (int rate = 0; rate < 4; ++rate) {
    SCOPED_TRACE(rate);
    call(COMMAND, 0x00 | rate);
    io_out(0x13, 40);  // the target goes into the data register
    r = call(COMMAND, static_cast<uint8_t>(0x10 | rate));
    const uint64_t want = MS + 40 * rates[rate] * MS;
    EXPECT_GE(r.tstates, want);
    EXPECT_LT(r.tstates, want + 200);
    EXPECT_EQ(head(), 40);
    EXPECT_EQ(fdc.track, 40);
    EXPECT_EQ(r.a & ~FDC_DRQ, FDC_HEAD_LOADED);
  }

  // Step in with update (rate 3): one track, the track register follows.
  r = call(COMMAND, 0x53);
  EXPECT_GE(r.tstates, MS + 30 * MS);
  EXPECT_LT(r.tstates, MS + 30 * MS + 200);
  EXPECT_EQ(head(), 41);
  EXPECT_EQ(fdc.track, 41);
  // Step out without update: the head moves, the register stays.
  call(COMMAND, 0x60);
  EXPECT_EQ(head(), 40);
  EXPECT_EQ(fdc.track, 41);
  // Step again goes the last direction (out).
  call(COMMAND, 0x30);
  EXPECT_EQ(head(), 39);
  EXPECT_EQ(fdc.track, 39);

  // Restore from 39 at 6 ms: 1 ms plus 39 steps; track register and data register 0.
  r = call(COMMAND, 0x00);
  EXPECT_GE(r.tstates, MS + 39 * 6 * MS);
  EXPECT_LT(r.tstates, MS + 39 * 6 * MS + 200);
  EXPECT_EQ(head(), 0);
  EXPECT_EQ(fdc.track, 0);
  EXPECT_EQ(fdc.data, 0);
}

TEST_F(Wd1793Program, SeekAndStepErrorsLeaveTheHead) {
  call(SELECT, LATCH_A);
  call(COMMAND, 0x00);
  io_out(0x13, 10);
  call(COMMAND, 0x10);
  // A seek beyond track 82 takes the full time and leaves head and register.
  io_out(0x13, 83);
  Result r = call(COMMAND, 0x10);
  EXPECT_GE(r.tstates, MS + 73 * 6 * MS);
  EXPECT_EQ(head(), 10);
  EXPECT_EQ(fdc.track, 10);
  EXPECT_EQ(r.a & FDC_SEEK_ERROR, FDC_SEEK_ERROR);
  // The next command starts without the old error.
  io_out(0x13, 12);
  r = call(COMMAND, 0x10);
  EXPECT_EQ(r.a & FDC_SEEK_ERROR, 0);

  // A step out at track 0 sets the error and does not move.
  call(COMMAND, 0x00);
  r = call(COMMAND, 0x70);
  EXPECT_EQ(head(), 0);
  EXPECT_EQ(r.a & ~FDC_DRQ, FDC_SEEK_ERROR | FDC_TRACK0 | FDC_HEAD_LOADED);

  // A step in at track 83 likewise.
  fdc.head[0] = 83;
  r = call(COMMAND, 0x40);
  EXPECT_EQ(head(), 83);
  EXPECT_EQ(r.a & FDC_SEEK_ERROR, FDC_SEEK_ERROR);
}

TEST_F(Wd1793Program, SeekToTheCurrentTrackEndsAtOnceWithoutInterrupt) {
  call(SELECT, LATCH_A);
  io_out(0x13, 5);
  call(COMMAND, 0x10);
  io_in(0x10);  // clears INTRQ
  io_out(0x13, 5);
  const Result r = call(COMMAND, 0x10);
  EXPECT_EQ(r.de, 1);  // the first status read saw BUSY clear
  idle(10 * MS);
  EXPECT_EQ(io_in(0x14) & 0x01, 0);
  EXPECT_EQ(fdc.intrq, false);
}

TEST_F(Wd1793Program, ReadSectorGivesTheImageBytes) {
  call(SELECT, LATCH_A_SIDE1);
  io_out(0x13, 5);
  call(COMMAND, 0x10);
  std::memset(ram + BUFFER, 0, 0x400);
  Result r = call(READ_SECTOR, 0, 0x0503, BUFFER);
  EXPECT_EQ(r.hl, BUFFER + 512);
  EXPECT_EQ(r.a, 0x00);
  const size_t at = image_offset(5, 1, 3);
  EXPECT_TRUE(std::equal(ram + BUFFER, ram + BUFFER + 512, image.begin() + at));

  // Sector register 0 reads sector 1; the head, not the track register, picks the track.
  r = call(READ_SECTOR, 0, 0x2700, BUFFER);
  EXPECT_EQ(r.hl, BUFFER + 512);
  EXPECT_TRUE(std::equal(ram + BUFFER, ram + BUFFER + 512, image.begin() + image_offset(5, 1, 1)));
}

TEST_F(Wd1793Program, StatusDuringAReadShowsBusyAndDataUntilTheLastByte) {
  io_out(0x14, LATCH_A);
  io_out(0x12, 2);
  io_out(0x10, 0x80);
  EXPECT_EQ(io_in(0x10), FDC_BUSY | FDC_DRQ);
  for (int i = 0; i < 511; ++i) {
    ASSERT_EQ(io_in(0x13), image[image_offset(0, 0, 2) + i]) << i;
    ASSERT_EQ(io_in(0x14), 0x80) << i;  // DRQ, no INTRQ
  }
  EXPECT_EQ(io_in(0x10), FDC_BUSY | FDC_DRQ);
  EXPECT_EQ(io_in(0x13), image[image_offset(0, 0, 2) + 511]);
  EXPECT_EQ(io_in(0x14), 0x01);  // INTRQ raised, DRQ gone
  EXPECT_EQ(io_in(0x10), 0x00);
  EXPECT_EQ(io_in(0x14), 0x00);  // the status read took INTRQ down
  // Beyond the sector the data register repeats the last byte.
  EXPECT_EQ(io_in(0x13), image[image_offset(0, 0, 2) + 511]);
}

TEST_F(Wd1793Program, ReadSectorTimesOutWhenTheProgramIsTooSlow) {
  io_out(0x14, LATCH_A);
  io_out(0x12, 1);
  io_out(0x10, 0x80);
  idle(15 * MS + SECTOR_TIME - 1);
  EXPECT_EQ(io_in(0x10) & FDC_BUSY, FDC_BUSY);
  idle(1);
  io_in(0x14);                          // the transfer ends ...
  EXPECT_EQ(io_in(0x14) & 0x01, 0x01);  // ... and the next access raises INTRQ
}

TEST_F(Wd1793Program, WriteSectorChangesTheImageAndEjectSavesIt) {
  call(SELECT, LATCH_A);
  io_out(0x13, 7);
  call(COMMAND, 0x10);
  for (int i = 0; i < 512; ++i) ram[BUFFER + i] = static_cast<uint8_t>(0xA5 ^ i);
  const Result r = call(WRITE_SECTOR, 0, 0x0709, BUFFER);
  EXPECT_EQ(r.hl, BUFFER + 512);
  EXPECT_EQ(r.a, 0x00);
  EXPECT_TRUE(disk_drives[0].changed);

  // Read back through the controller, then from the saved file.
  std::memset(ram + 0x9000, 0, 512);
  call(READ_SECTOR, 0, 0x0709, 0x9000);
  EXPECT_TRUE(std::equal(ram + BUFFER, ram + BUFFER + 512, ram + 0x9000));
  ASSERT_TRUE(disk_eject(0));
  auto want = image;
  std::copy(ram + BUFFER, ram + BUFFER + 512, want.begin() + image_offset(7, 0, 9));
  EXPECT_EQ(read_all(path), want);
}

TEST_F(Wd1793Program, ReadAddressGivesTheIdOfTheHead) {
  call(SELECT, LATCH_A_SIDE1);
  io_out(0x13, 12);
  call(COMMAND, 0x10);
  io_out(0x12, 4);
  std::memset(ram + BUFFER, 0, 16);
  const Result r = call(READ_ADDRESS, 0, 0, BUFFER);
  EXPECT_EQ(r.hl, BUFFER + 6);
  const uint8_t want[6] = {12, 1, 4, 0x02, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(want, want + 6, ram + BUFFER));
  EXPECT_EQ(io_in(0x12), 12);  // the sector register takes the track
}

constexpr size_t TRAILING_GAP = 12;

// A raw track as a formatting program writes it: gaps, sync bytes, ID fields
// with sectors 1-9 and data fields of 512 bytes.
std::vector<uint8_t> raw_track(uint8_t track, uint8_t side, uint8_t seed) {
  std::vector<uint8_t> s(16, 0x4E);
  auto add = [&](size_t n, uint8_t b) { s.insert(s.end(), n, b); };
  for (uint8_t sector = 1; sector <= 9; ++sector) {
    add(6, 0x00), add(3, 0xF5), add(1, 0xFE);
    s.push_back(track), s.push_back(side), s.push_back(sector), s.push_back(0x02);
    add(1, 0xF7), add(11, 0x4E), add(6, 0x00), add(3, 0xF5), add(1, 0xFB);
    for (int i = 0; i < 512; ++i) s.push_back(static_cast<uint8_t>((seed + sector * 3 + i) % 0xF0));
    add(1, 0xF7), add(TRAILING_GAP, 0x4E);
  }
  return s;
}

TEST_F(Wd1793Program, WriteTrackFormatsNineSectors) {
  call(SELECT, LATCH_A_SIDE1);
  io_out(0x13, 10);
  call(COMMAND, 0x10);
  const auto track = raw_track(10, 1, 0x21);
  std::copy(track.begin(), track.end(), ram + BUFFER);
  const Result r = call(WRITE_TRACK, 0, static_cast<uint16_t>(track.size()), BUFFER);
  // Every byte was asked for up to the last data field's end.
  EXPECT_EQ(r.de, track.size() - TRAILING_GAP);
  EXPECT_EQ(r.a & (FDC_BUSY | FDC_DRQ), 0);
  EXPECT_EQ(fdc.write_track_count, 9u);
  const DiskDrive& d = disk_drives[0];
  for (uint32_t sector = 1; sector <= 9; ++sector) {
    const uint8_t* at = d.image.data() + image_offset(10, 1, sector);
    for (int i = 0; i < 512; ++i)
      ASSERT_EQ(at[i], (0x21 + sector * 3 + i) % 0xF0) << sector << " " << i;
  }
  // The neighbours stay as they were.
  EXPECT_TRUE(std::equal(image.begin() + image_offset(10, 0, 1),
                         image.begin() + image_offset(10, 1, 1),
                         d.image.begin() + image_offset(10, 0, 1)));
  EXPECT_TRUE(std::equal(image.begin() + image_offset(11, 0, 1),
                         image.begin() + image_offset(11, 0, 2),
                         d.image.begin() + image_offset(11, 0, 1)));
  // A formatted sector reads back.
  call(READ_SECTOR, 0, 0x0A05, 0x9000);
  EXPECT_TRUE(std::equal(ram + 0x9000, ram + 0x9200, d.image.begin() + image_offset(10, 1, 5)));
}

TEST_F(Wd1793Program, WriteTrackBeyondTheBufferIsAWriteFault) {
  call(SELECT, LATCH_A);
  // ID fields naming track 200: the sectors have no place in the image.
  const auto track = raw_track(200, 0, 0x10);
  std::copy(track.begin(), track.end(), ram + BUFFER);
  const auto before = disk_drives[0].image;
  const Result r = call(WRITE_TRACK, 0, static_cast<uint16_t>(track.size()), BUFFER);
  EXPECT_EQ(r.a & 0x20, 0x20);
  EXPECT_EQ(disk_drives[0].image, before);
  EXPECT_FALSE(disk_drives[0].changed);
}

TEST_F(Wd1793Program, MissingRecordsEndTheCommandWithInterrupt) {
  struct Case {
    const char* what;
    uint8_t latch, sector, command;
  };
  const Case cases[] = {
      {"sector 10 of 9", LATCH_A, 10, 0x80},
      {"side compare differs", LATCH_A, 1, 0x8A},
      {"no disk in drive B", 0x42, 1, 0x80},
      {"write to sector 10", LATCH_A, 10, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    call(SELECT, c.latch);
    io_out(0x12, c.sector);
    const Result r = call(COMMAND_INTRQ, c.command);
    EXPECT_EQ(r.de, 1);  // INTRQ at once
    EXPECT_EQ(r.a & 0x7F, FDC_SEEK_ERROR);
    EXPECT_EQ(r.a & FDC_NOT_READY, c.latch == 0x42 ? FDC_NOT_READY : 0);
  }
  // A one-sided image has no side 1.
  ASSERT_EQ(disk_attach(1, image_file("single.dsk", 368640)), 1);
  call(SELECT, 0xC2);
  io_out(0x12, 1);
  EXPECT_EQ(call(COMMAND_INTRQ, 0x80).a, FDC_SEEK_ERROR);
}

TEST_F(Wd1793Program, InterruptReachesTheCpuUntilTheStatusIsRead) {
  call(SELECT, LATCH_A);
  io_out(0x58, 0x80);  // card interrupts of slot 0 enabled
  io_out(0x10, 0x00);  // restore
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);
  idle(MS);
  EXPECT_EQ(io_in(0x14), 0x01);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);
  EXPECT_EQ(io_in(0x59) & 0x01, 0x00);  // the request bit reads 0
  io_in(0x10);
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);
  EXPECT_EQ(io_in(0x59) & 0x01, 0x01);
}

TEST_F(Wd1793Program, IndexPulseOncePerRevolutionWhileTheMotorRuns) {
  io_out(0x14, LATCH_A);
  io_out(0x10, 0x00);
  idle(10 * MS);
  io_in(0x10);
  const uint64_t revolution = 625000, pulse = 12500;
  const uint64_t base = (uint64_t{z80.tstates} / revolution + 1) * revolution;
  struct Case {
    uint64_t at;
    bool index;
  };
  for (const Case& c : {Case{0, true}, Case{pulse - 1, true}, Case{pulse, false},
                        Case{revolution - 1, false}, Case{revolution, true}}) {
    z80.tstates = base + c.at;
    EXPECT_EQ((io_in(0x10) & FDC_DRQ) != 0, c.index) << c.at;
  }
  // Motor off: the index bit stays on; the head is not loaded.
  io_out(0x14, 0x01);
  z80.tstates = base + pulse;
  EXPECT_EQ(io_in(0x10), FDC_DRQ | FDC_TRACK0);
  // No disk: not ready.
  io_out(0x14, 0x42);
  EXPECT_EQ(io_in(0x10), FDC_NOT_READY | FDC_DRQ | FDC_TRACK0);
}

TEST_F(Wd1793Program, ForceInterruptStopsATransfer) {
  io_out(0x14, LATCH_A);
  io_out(0x12, 1);
  io_out(0x10, 0x80);
  const uint8_t first = io_in(0x13);
  io_out(0x10, 0xD8);  // with a condition bit: INTRQ at once
  EXPECT_EQ(io_in(0x14) & 0x01, 0x01);
  // No more data: the data register keeps its byte.
  EXPECT_EQ(io_in(0x13), first);
  EXPECT_EQ(io_in(0x13), first);
  // The status is in type I form and BUSY has gone.
  EXPECT_EQ(io_in(0x10) & FDC_BUSY, 0);
}

TEST_F(Wd1793Program, ACommandWhileBusyIsIgnored) {
  io_out(0x14, LATCH_A);
  io_out(0x13, 30);
  io_out(0x10, 0x10);  // seek 30, about 181 ms
  io_out(0x13, 2);
  io_out(0x10, 0x10);  // ignored
  idle(200 * MS);
  io_in(0x10);
  EXPECT_EQ(head(), 30);
}

TEST_F(Wd1793Program, NoDriveSelectedIgnoresTheRegisters) {
  io_out(0x14, 0x40);
  io_out(0x12, 5);
  EXPECT_EQ(io_in(0x12), 0x00);
  io_out(0x14, LATCH_A);
  EXPECT_EQ(io_in(0x12), 1);  // still the reset value
  // Drives 2 and 3 selected together: the lower one counts.
  io_out(0x14, 0x4C);
  EXPECT_EQ(fdc_active_drive(), 2);
  z80.PC = RETURN_HALT;  // the frame runs a HALT
  machine_run_frame();
  EXPECT_EQ(host.drawn_drive, 2);
  io_out(0x14, 0x0C);
  machine_run_frame();
  EXPECT_EQ(host.drawn_drive, -1);
}

TEST_F(Wd1793Program, CardWindowShowsTheBankedRomAndTheCardRam) {
  io_out(0x03, 0x00);  // card window on slot 0
  set_memory_paging(0xF0);
  for (uint8_t bank = 0; bank < 4; ++bank) {
    io_out(0x18, static_cast<uint8_t>(bank << 4));
    EXPECT_EQ(mem_read(0xC100), 0x10 + bank) << int{bank};
  }
  mem_write(0xD123, 0x5A);
  mem_write(0xC123, 0x77);  // the ROM half takes no writes
  EXPECT_EQ(mem_read(0xD123), 0x5A);
  EXPECT_EQ(fdc.card_ram[0x123], 0x5A);
  io_out(0x18, 0x00);
  EXPECT_EQ(mem_read(0xC123), 0x10);
}

TEST_F(Wd1793Program, NanosdCardReachesTheRegistersOnEveryPort) {
  ASSERT_EQ(io_card_load(1, card_rom("NANOSD", 0x2000)), 1);
  EXPECT_EQ(fdc.index_pulse, 0u);  // its descriptor has no clock
  io_out(0x14, LATCH_A);           // the DISK card's latch serves both
  io_out(0x26, 7);                 // k = 6: the sector register
  EXPECT_EQ(io_in(0x22), 7);
  EXPECT_EQ(io_in(0x12), 7);
  io_out(0x2B, 9);  // k = 11: the data register
  io_out(0x28, 0x10);
  idle(200 * MS);
  EXPECT_EQ(io_in(0x21), 9);
}

TEST_F(Wd1793Program, FirstCardQueuesTheFloppyRecordOnce) {
  int queued = 0;
  for (const EventRecord* p = event_queue.head; p; p = p->next)
    if (p == &event_queue.records[EV_FLOPPY]) ++queued;
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(event_queue.records[EV_FLOPPY].id, EV_FLOPPY);
  EXPECT_EQ(event_queue.records[EV_FLOPPY].due, ~0ull);
  insert_disk_card(2);
  queued = 0;
  for (const EventRecord* p = event_queue.head; p; p = p->next)
    if (p == &event_queue.records[EV_FLOPPY]) ++queued;
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(event_queue.tail, &event_queue.records[EV_TERMINAL]);
}

// Any sequence of port accesses keeps the controller inside its buffers and
// the images (the sanitizer build watches the bounds).
TEST_F(Wd1793Program, RandomPortTrafficStaysInsideTheImages) {
  ASSERT_EQ(disk_attach(1, image_file("small.dsk", 94464)), 1);  // 41 tracks of 9 x 256 bytes
  ASSERT_EQ(io_card_load(1, card_rom("NANOSD", 0x2000)), 1);
  std::mt19937 random(1234);
  const uint8_t ports[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x18, 0x20, 0x23, 0x27, 0x2B};
  for (int i = 0; i < 200000; ++i) {
    const uint32_t r = random();
    const uint8_t port = ports[r % sizeof ports];
    const uint8_t value = static_cast<uint8_t>(r >> 8);
    if (r & 0x10000000) {
      io_out(port, value);
    } else {
      io_in(port);
    }
    if ((r & 0xE0000000) == 0) idle(r >> 16 & 0xFFFF);
    if (i % 20000 == 0) fdc.head[i / 20000 % 4] = static_cast<uint8_t>(random() % 84);
  }
  EXPECT_TRUE(disk_drives[0].changed || disk_drives[1].changed);  // writes did happen
  EXPECT_EQ(disk_drives[0].image.size(), 2u * 9 * 512 * 86);
  EXPECT_EQ(disk_drives[1].image.size(), 1u * 9 * 256 * 86);
}

}  // namespace
}  // namespace machine::test
