// The WD1793-type floppy controller and the port and memory glue of the
// DISK and NANOSD cards.
#include <cstring>

#include "emu/machine/floppy.h"
#include "emu/machine/machine_bus.h"

namespace machine {

// The one controller state shared by the functions below. Its state field drives fdc_update: 0
// ends a command that is still BUSY, 1 waits for busy_until, and the higher values wait for
// busy_until or for DRQ to drop, whichever comes first. next_state says where such a wait leads.
Wd1793State fdc;

namespace {

uint64_t now() { return uint64_t{z80.tstates}; }
double clock_hz() { return static_cast<double>(uint64_t{z80.clock_hz}); }
// T-states of `ms` milliseconds, truncated.
uint64_t ms_tstates(double ms) { return static_cast<uint64_t>(ms * clock_hz() / 1000.0); }
// The T-states of one sector going past the head.
uint64_t sector_time() { return uint64_t{z80.clock_hz} / 34740 * 772; }
// The low two bits of the command register pick the rate, so fdc_command stores the new command
// before type_one asks for step times.
double step_ms() { return FdcStepRates[fdc.command & 3]; }

int command_type_of(uint8_t command) {
  const int top = command >> 4;
  if (top <= 7) return 1;
  if (top <= 0xB) return 2;
  return 3;  // Ch, Eh and Fh; Dh (force interrupt) never comes here
}

// The sector at (track, side, sector register) of the drive's image, or null
// when it lies outside the image's geometry or buffer.
uint8_t* sector_at(DiskDrive& d, uint32_t track, uint32_t side) {
  // A sector register of 0 is taken as sector 1, so the subtraction below cannot wrap round.
  const uint32_t sector = fdc.sector ? fdc.sector : 1;
  if (!d.loaded() || sector > d.sectors || side >= d.sides) return nullptr;
  // Sectors lie track by track with the sides interleaved. With 2 sides, 9 sectors and 512 bytes,
  // track 2, side 1, sector 3 is ((2 * 2 + 1) * 9 + 2) * 512 = 24064. The 64-bit arithmetic keeps
  // large geometries from wrapping before the size check.
  const uint64_t offset =
      ((uint64_t{track} * d.sides + side) * d.sectors + (sector - 1)) * d.sector_size;
  if (offset + d.sector_size > d.image.size()) return nullptr;
  return d.image.data() + offset;
}

// Ends a command at once: the mask drops BUSY and DRQ, and the interrupt is raised here because
// fdc_update raises it only while BUSY is set.
void record_not_found() {
  fdc.status = static_cast<uint8_t>((fdc.status & 0xFC) | FDC_SEEK_ERROR);
  fdc_set_intrq(true);
}

// Moves the head one track in fdc.direction and adds one step time to busy_until, which type_one
// has already set. At either end of the travel the head stays and the seek error is set instead.
void fdc_step(int drive) {
  uint8_t& head = fdc.head[drive];
  if (fdc.direction > 0) {
    if (head < FDC_HEAD_LAST) {
      ++head;
      fdc.busy_until += ms_tstates(step_ms());
    } else {
      fdc.status |= FDC_SEEK_ERROR;
    }
  } else {
    if (head > 0) {
      --head;
      fdc.busy_until += ms_tstates(step_ms());
    } else {
      fdc.status |= FDC_SEEK_ERROR;
    }
  }
  // Commands 3h, 5h and 7h carry this bit and take the track register along; 2h, 4h and 6h move
  // the head alone.
  if (fdc.command & 0x10) fdc.track = head;
}

// Copies the sector buffer into the image at the given track and the current side and sector
// registers. Write sector passes the head position, write track the track number from the ID field
// just received. The place is looked up again here, so registers changed since the command began
// can still end in a write fault.
void fdc_write_sector(int drive, uint32_t track) {
  DiskDrive& d = disk_drives[drive];
  uint8_t* at = sector_at(d, track, fdc.side);
  if (!at) {
    fdc.status |= 0x20;  // write fault
    return;
  }
  std::memcpy(at, fdc.buffer, d.sector_size);
  d.changed = !d.read_only;
}

bool side_mismatch() { return fdc.side_compare && fdc.side_compare_value != fdc.side; }

// Head movement takes effect at once in fdc.head; only the time is simulated. State 1 holds BUSY
// until busy_until, then fdc_update passes to state 0, which clears BUSY and raises the interrupt.
void type_one(int drive, uint8_t value) {
  fdc.status &= static_cast<uint8_t>(
      ~(FDC_DRQ | FDC_TRACK0 | FDC_HEAD_LOADED | FDC_SEEK_ERROR | FDC_CRC_ERROR));
  fdc.state = 1, fdc.next_state = 0;
  fdc.busy_until = now() + ms_tstates(1);
  uint8_t& head = fdc.head[drive];
  switch (value >> 4) {
    case 0x0:  // restore
      if (head != 0) {
        // The time comes from the old head position, so it must be added before the head is
        // zeroed. From track 10 at 6 ms a step this is 60 ms on top of the 1 ms base.
        fdc.busy_until += ms_tstates(head * step_ms());
        head = 0;
      }
      fdc.direction = -1;
      fdc.data = fdc.track = 0;
      break;
    case 0x1: {  // seek
      const uint8_t target = fdc.data;
      // The distance is counted from the real head position, not from the track register, which
      // the program may have overwritten.
      const int distance = target > head ? target - head : head - target;
      fdc.busy_until += ms_tstates(distance * step_ms());
      if (target != head) fdc.direction = target > head ? 1 : -1;
      if (target == head) {
        fdc.status &= ~FDC_BUSY;
      } else if (target > FDC_SEEK_LAST) {
        fdc.status |= FDC_SEEK_ERROR;
      } else {
        head = fdc.track = target;
      }
      break;
    }
    // A plain step keeps the direction left by the last restore, seek or directed step.
    case 0x2:
    case 0x3:
      fdc_step(drive);
      break;
    case 0x4:
    case 0x5:
      fdc.direction = 1;
      fdc_step(drive);
      break;
    default:
      fdc.direction = -1;
      fdc_step(drive);
      break;
  }
}

void type_two_three(int drive, uint8_t value) {
  DiskDrive& d = disk_drives[drive];
  // Error bits of an earlier command do not stay with this one.
  fdc.status &= static_cast<uint8_t>(~(FDC_DRQ | 0x7C));
  fdc.busy_until = now() + ms_tstates(15);
  // Only the sector commands 8h to Bh have this bit clear and carry the side compare bits. Read
  // address and the track commands leave the earlier compare setting alone.
  if (!(value & 0x40)) {
    fdc.side_compare = (value & 0x02) != 0;
    fdc.side_compare_value = (value >> 3) & 1;
  }
  switch (value >> 4) {
    case 0x8:
    case 0x9: {  // read sector
      // The sector is looked up under the physical head, not by the track register.
      const uint8_t* at = side_mismatch() ? nullptr : sector_at(d, fdc.head[drive], fdc.side);
      if (!at) return record_not_found();
      // The whole sector is copied now; data register reads are served from the buffer. A program
      // slower than busy_until still gets its bytes, since the end of the wait leaves buffer and
      // position alone.
      std::memcpy(fdc.buffer, at, d.sector_size);
      fdc.position = 0;
      fdc.state = 6, fdc.next_state = 0;
      fdc.busy_until += sector_time();
      fdc.status |= FDC_DRQ;
      break;
    }
    case 0xA:
    case 0xB:  // write sector
      // Everything that would refuse the sector is checked before DRQ invites data. The image
      // itself is touched only when the last byte arrives.
      if (side_mismatch() || d.read_only || !sector_at(d, fdc.head[drive], fdc.side))
        return record_not_found();
      // Unlike a read, a write waits out its full time in state 1 even when the last byte comes
      // early.
      fdc.state = 1, fdc.next_state = 0;
      fdc.position = 0;
      fdc.busy_until += sector_time();
      fdc.status |= FDC_DRQ;
      break;
    case 0xC: {  // read address
      if (!d.loaded()) return record_not_found();
      fdc.status |= FDC_DRQ;
      // The ID must be built before the sector register is overwritten with the track below.
      const uint8_t id[6] = {fdc.head[drive], fdc.side, fdc.sector, 0x02, 0xFF, 0xFF};
      // The six ID bytes go to the end of the buffer so the ordinary sector read path ends the
      // command after them: with 512-byte sectors, position runs from 506 to 511.
      std::memcpy(fdc.buffer + d.sector_size - 6, id, 6);
      fdc.position = d.sector_size - 6;
      fdc.sector = fdc.head[drive];
      fdc.busy_until += ms_tstates(100);
      // State 5 leads back to itself, so time alone never ends this command; it stays busy until
      // the last ID byte is read or a force interrupt comes.
      fdc.state = 5, fdc.next_state = 5;
      break;
    }
    case 0xE:  // read track: the buffer as it stands, cyclically
      break;
    default:  // Fh: write track
      if (!d.loaded() || d.read_only) {
        fdc.status = static_cast<uint8_t>((fdc.status & 0xFC) | FDC_SEEK_ERROR);
        break;
      }
      fdc.status |= FDC_DRQ;
      fdc.position = 0;
      fdc.write_track_count = 0;
      fdc.busy_until += ms_tstates(200);
      // The field states 2, 3 and 4 share next_state 0, so the command ends from whichever one it
      // is in, when the 200 ms are over or DRQ drops.
      fdc.state = 2, fdc.next_state = 0;
      break;
  }
}

// Takes the formatting stream byte by byte: FEh starts collecting an ID field, FBh a data field,
// and F7h closes the field. For FEh 05h 00h 03h 02h F7h the buffer holds 5, 0, 3, 2, giving track
// 5 and sector 3, where the next data field is written. The side byte of the ID is not used;
// fdc.side decides.
void write_track_byte(int drive, uint8_t value) {
  const DiskDrive& d = disk_drives[drive];
  switch (value) {
    case 0xF7:  // CRC: the end of a field
      if (fdc.state == 3) {
        fdc.track = fdc.buffer[0];
        fdc.sector = fdc.buffer[2];
      } else if (fdc.state == 4) {
        fdc_write_sector(drive, fdc.track);
        // With 9 sectors a track, the ninth data field drops DRQ, which lets fdc_update end the
        // command before its time.
        if (++fdc.write_track_count >= d.sectors) fdc.status &= ~FDC_DRQ;
      }
      fdc.state = 2, fdc.position = 0;
      break;
    case 0xFB:  // data mark
      fdc.state = 4, fdc.position = 0;
      break;
    case 0xFE:  // ID mark
      fdc.state = 3, fdc.position = 0;
      break;
    default:
      fdc.buffer[fdc.position & 0x3FF] = value;
      // Gap bytes are stored as well, so the position wraps at the sector size; each mark sets it
      // back to 0 before bytes that matter.
      if (++fdc.position >= d.sector_size) fdc.position = 0;
      break;
  }
}

void none_event(uint64_t*) {}

bool floppy_record_queued() {
  const EventRecord* r = &event_queue.records[EV_FLOPPY];
  for (const EventRecord* p = event_queue.head; p; p = p->next)
    if (p == r) return true;
  return false;
}

}  // namespace

void fdc_set_intrq(bool level) {
  fdc.intrq = level;
  card_irq_set(level);
}

void fdc_reset() {
  fdc.command = fdc.status = 0;
  fdc.track = 0;
  fdc.sector = 1;
  std::memset(fdc.head, 0, sizeof fdc.head);
  fdc.write_track_count = 0;
  fdc.state = 0;
}

// Brings the state up to T-state t. Only leaving state 1 loops on, so a finished seek clears BUSY
// and raises its interrupt in one call. A data state that runs out moves to state 0 here and is
// completed by the next call.
void fdc_update(uint64_t t) {
  for (;;) {
    const int before = fdc.state;
    switch (fdc.state) {
      case 0:
        if (fdc.status & FDC_BUSY) {
          fdc.status &= ~FDC_BUSY;
          fdc_set_intrq(true);
        }
        break;
      case 1:
        if (t >= fdc.busy_until) fdc.state = fdc.next_state;
        break;
      default:
        if (t >= fdc.busy_until || !(fdc.status & FDC_DRQ)) fdc.state = fdc.next_state;
        break;
    }
    if (before != 1 || fdc.state == before) return;
  }
}

void fdc_command(int drive, uint8_t value) {
  drive &= 3;
  fdc.command = value;
  if ((value >> 4) == 0xD) {  // force interrupt, accepted even while busy
    fdc.state = 0;
    if (value & 0x0F) fdc_set_intrq(true);
    fdc.position = disk_drives[drive].sector_size;  // no more data
    fdc.command_type = 1;
    return;
  }
  fdc.command_type = command_type_of(value);
  if (fdc.status & FDC_BUSY) return;
  fdc.status |= FDC_BUSY;
  fdc.intrq = false;
  if (!(value & 0x80))
    type_one(drive, value);
  else
    type_two_three(drive, value);
}

void fdc_write_register(int drive, int reg, uint8_t value) {
  drive &= 3;
  // Finishes a command whose wait is over first, so that a stale BUSY does not refuse the value
  // written now.
  fdc_update(now());
  switch (reg & 3) {
    case 0:
      fdc_command(drive, value);
      break;
    case 1:
      fdc.track = value;
      break;
    case 2:
      fdc.sector = value;
      break;
    default: {
      fdc.data = value;
      const int top = fdc.command >> 4;
      if (!(fdc.status & FDC_DRQ)) break;
      if (top == 0xA || top == 0xB) {
        const uint32_t size = disk_drives[drive].sector_size;
        if (size == 0 || fdc.position >= size) break;
        fdc.buffer[fdc.position] = value;
        // The byte that fills the buffer sends the whole sector to the image; a sector broken off
        // earlier leaves the image unchanged. Position then equals the size, which turns away
        // further bytes.
        if (fdc.position == size - 1) {
          fdc_write_sector(drive, fdc.head[drive]);
          fdc.position = size;
          fdc.status &= ~FDC_DRQ;
        } else {
          ++fdc.position;
        }
      } else if (top == 0xF && disk_drives[drive].loaded()) {
        write_track_byte(drive, value);
      }
      break;
    }
  }
}

uint8_t fdc_read_register(int drive, int reg) {
  drive &= 3;
  fdc_update(now());
  const DiskDrive& d = disk_drives[drive];
  switch (reg & 3) {
    case 0: {
      fdc.status = static_cast<uint8_t>((fdc.status & 0x7F) | (d.loaded() ? 0 : FDC_NOT_READY));
      uint8_t s = fdc.status;
      if (fdc.command_type == 1) {
        // The seek error stays visible beside the bits that follow the drive.
        s &= FDC_NOT_READY | FDC_WRITE_PROTECT | FDC_SEEK_ERROR | FDC_CRC_ERROR | FDC_BUSY;
        const uint64_t revolution = uint64_t{z80.clock_hz} / 5;
        if (!d.loaded() || !fdc.motor || (revolution && now() % revolution < fdc.index_pulse))
          s |= FDC_DRQ;
        if (fdc.head[drive] == 0) s |= FDC_TRACK0;
        if (!(s & FDC_NOT_READY) && fdc.motor) s |= FDC_HEAD_LOADED;
      } else if (fdc.command_type != 0) {
        // Record not found and write fault stay visible beside DRQ and BUSY.
        s &= FDC_NOT_READY | FDC_HEAD_LOADED | FDC_SEEK_ERROR | FDC_DRQ | FDC_BUSY;
      }
      // Reading the status acknowledges the interrupt, including one that fdc_update has raised in
      // this same call.
      fdc_set_intrq(false);
      return s;
    }
    case 1:
      return fdc.head[drive];
    case 2:
      return fdc.sector;
    default:
      break;
  }
  const int top = fdc.command >> 4;
  if (top == 0x8 || top == 0x9 || top == 0xC) {
    const uint32_t size = d.sector_size;
    // For 512 bytes, positions 0 to 510 keep DRQ set and 511 ends the command. Reads after that
    // return the last byte again. The zero check comes first because size - 1 would wrap.
    if (size != 0 && fdc.position < size - 1) {
      fdc.data = fdc.buffer[fdc.position++];
      fdc.status |= FDC_DRQ;
    } else if (size != 0 && fdc.position == size - 1) {
      fdc.data = fdc.buffer[fdc.position];
      fdc.status &= static_cast<uint8_t>(~(FDC_DRQ | FDC_BUSY));
      fdc_set_intrq(true);
      fdc.position = size;
      // BUSY is already clear, so passing through state 0 raises no second interrupt.
      fdc.state = 0;
    }
  } else if (top == 0xE) {
    fdc.data = fdc.buffer[fdc.position & 0x3FF];
    fdc.position = (fdc.position + 1) & 0x3FF;
  }
  return fdc.data;
}

// The lowest selected bit wins: a selection of 0110b gives drive 1. None selected gives -1, and
// the port functions then ignore writes and read 00h.
int fdc_selected_drive() {
  for (int i = 0; i < DISK_DRIVES; ++i)
    if (fdc.drive_select & (1 << i)) return i;
  return -1;
}

int fdc_active_drive() { return fdc.motor ? fdc_selected_drive() : -1; }

void disk_card_attach(uint32_t clock, uint8_t* rom) {
  std::memset(fdc.head, 0, sizeof fdc.head);
  fdc.index_pulse = uint64_t{clock} * 4 / 1000;
  fdc.write_track_count = 0;
  // Only the pointer is kept, so the image must outlive the card. The bank bits of port 8 reach up
  // to offset 3FFFh, which takes 16 KB.
  fdc.card_rom = rom;
  // The first card queues a record that is never due, so the event area
  // (which snapshots keep) looks as it does with a controller card present.
  // Asking the queue rather than counting cards also covers a restored area.
  if (!floppy_record_queued()) {
    EventRecord& r = event_queue.records[EV_FLOPPY];
    r.id = EV_FLOPPY;
    r.callback = none_event;
    event_schedule(EV_FLOPPY, ~0ull);
  }
}

void disk_card_detach(int) {
  fdc.motor = false;
  std::memset(fdc.head, 0, sizeof fdc.head);
  fdc.write_track_count = 0;
}

void disk_card_reset() { fdc_reset(); }

void disk_card_port_write(uint8_t port, uint8_t value) {
  const int k = port & 0x0F;
  if (k <= 3) {
    const int drive = fdc_selected_drive();
    if (drive >= 0) fdc_write_register(drive, k, value);
  } else if (k == 4) {
    fdc_update(now());
    // C1h, for example, selects drive 0, starts the motor and picks side 1.
    fdc.drive_select = value & 0x0F;
    fdc.motor = (value & 0x40) != 0;
    fdc.side = (value >> 7) & 1;
  } else if (k == 8) {
    fdc.rom_bank = ((value >> 4) & 3) * 0x1000u;
  }
}

uint8_t disk_card_port_read(uint8_t port) {
  const int k = port & 0x0F;
  if (k <= 3) {
    const int drive = fdc_selected_drive();
    return drive >= 0 ? fdc_read_register(drive, k) : 0x00;
  }
  if (k == 4) {
    fdc_update(now());
    // Polling here shows DRQ and the interrupt without acknowledging it, unlike a read of the
    // status register.
    return static_cast<uint8_t>((fdc.status & FDC_DRQ ? 0x80 : 0) | (fdc.intrq ? 0x01 : 0));
  }
  return 0x00;
}

// These ports carry no drive selection, so the drive is whatever fdc.drive_select holds: drive 0
// after floppy_init.
void nanosd_port_write(uint8_t port, uint8_t value) {
  const int drive = fdc_selected_drive();
  if (drive >= 0) fdc_write_register(drive, port & 3, value);
}

uint8_t nanosd_port_read(uint8_t port) {
  const int drive = fdc_selected_drive();
  return drive >= 0 ? fdc_read_register(drive, port & 3) : 0x00;
}

// Addresses from D000h read the 4 KB card RAM, lower ones the selected 4 KB ROM bank, or FFh
// without a ROM.
uint8_t disk_card_mem_read(uint16_t address) {
  if (address >= 0xD000) return fdc.card_ram[address & 0x0FFF];
  return fdc.card_rom ? fdc.card_rom[(address & 0x0FFF) + fdc.rom_bank] : 0xFF;
}

void disk_card_mem_write(uint16_t address, uint8_t value) {
  if (address >= 0xD000 && address < 0xE000) fdc.card_ram[address & 0x0FFF] = value;
}

void floppy_init() {
  for (int i = 0; i < DISK_DRIVES; ++i)
    if (disk_drives[i].loaded()) disk_eject(i);
  // This also clears the ROM pointer and the index pulse length, so disk_card_attach has to come
  // after it.
  fdc = Wd1793State{};
  fdc.drive_select = 1;
  fdc.direction = 1;
  fdc.sector = 1;
}

}  // namespace machine
