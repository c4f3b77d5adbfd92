#include "emu/machine/snapshot.h"

#include <algorithm>
#include <cstring>

#include "base/Files.h"
#include "emu/machine/crtc.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/io_ports.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/sound.h"

namespace machine {

namespace L = snapshot_layout;

namespace {

std::string last_error;

// The one refusal a user can mend: the machine that saved had a card this one lacks.
constexpr const char* kNoDiskCard =
    "the snapshot was taken with a disk controller card (DISK), which this machine lacks: "
    "put the card in and load it again";

// The tags in file order, each at the offset just before its data.
struct Tag {
  size_t offset;
  const char* text;
};
constexpr Tag kTags[] = {{0, "TS01"},     {4, "CPU "},     {75, "IOUT"},
                         {339, "IOIN"},   {599, "BRAM"},   {66139, "VRAM"},
                         {98911, "CRTC"}, {99023, "EVTS"}, {99323, "IRQ "}};

// The event area's links are stored as 32-bit record addresses (the high half
// of each 8-byte field 0): our records numbered from this base, 40 bytes apart.
constexpr uint32_t kLinkBase = 0x00400000;

// The 8-byte link field at `at`: 0 for none, else the record address.
uint64_t link_at(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}

void put_link(uint8_t* at, const EventRecord* r) {
  const uint64_t v =
      r ? kLinkBase + sizeof(EventRecord) * static_cast<uint64_t>(r - event_queue.records) : 0;
  std::memcpy(at, &v, 8);
}

// The event area of an image, checked: every link names one of the records
// (counted from the tail, which is the terminal event in every writer), the
// chain from the head runs forward and back alike, in due order, through
// records that have something to run, and ends at the terminal event.
struct SavedEvents {
  int head = -1;
  int prev[EVENT_RECORDS];
  int next[EVENT_RECORDS];
  uint64_t due[EVENT_RECORDS];
};

std::string read_events(const uint8_t* area, SavedEvents& out) {
  const uint64_t tail = link_at(area + 8);
  if (tail == 0 || tail >> 32) return "the event queue has no valid tail";
  auto name = [&](uint64_t link, int& index) {
    if (link == 0) {
      index = -1;
      return true;
    }
    if (link >> 32) return false;
    const int64_t d = static_cast<int64_t>(link) - static_cast<int64_t>(tail);
    if (d % static_cast<int64_t>(sizeof(EventRecord)) != 0) return false;
    const int64_t i = EV_TERMINAL + d / static_cast<int64_t>(sizeof(EventRecord));
    if (i < 0 || i >= EVENT_RECORDS) return false;
    index = static_cast<int>(i);
    return true;
  };
  if (!name(link_at(area), out.head) || out.head < 0)
    return "the event queue's head names no event";
  for (int i = 0; i < EVENT_RECORDS; ++i) {
    const uint8_t* r = area + 16 + i * sizeof(EventRecord);
    if (!name(link_at(r), out.prev[i]) || !name(link_at(r + 8), out.next[i]))
      return "an event's link names no event";
    std::memcpy(&out.due[i], r + offsetof(EventRecord, due), 8);
  }
  bool seen[EVENT_RECORDS] = {};
  int previous = -1;
  for (int i = out.head; i >= 0; i = out.next[i]) {
    if (seen[i]) return "the event queue runs in a circle";
    seen[i] = true;
    if (out.prev[i] != previous) return "the event queue's links disagree";
    if (previous >= 0 && out.due[i] < out.due[previous])
      return "the event queue is not in time order";
    if (!event_queue.records[i].callback)
      return i == EV_FLOPPY ? kNoDiskCard : "the event queue holds an event this machine lacks";
    previous = i;
  }
  if (previous != EV_TERMINAL) return "the event queue does not end with the terminal event";
  // Due at some time, it would warn on every instruction from then on.
  if (out.due[EV_TERMINAL] != ~0ull) return "the terminal event is due at a time";
  return {};
}

EventQueueArea to_area(const SavedEvents& ev) {
  // Our own records as links, so that event_queue_relink maps them back one to one.
  EventQueueArea a{};
  auto rec = [&](int i) { return i < 0 ? nullptr : &a.records[i]; };
  a.head = rec(ev.head);
  a.tail = &a.records[EV_TERMINAL];
  for (int i = 0; i < EVENT_RECORDS; ++i) {
    a.records[i].prev = rec(ev.prev[i]);
    a.records[i].next = rec(ev.next[i]);
    a.records[i].due = ev.due[i];
  }
  return a;
}

// Where the raster stands and where the frame loop's slice ends are in none of
// the chunks, yet without them the next video interrupt and frame end fall
// elsewhere. They ride in the event records' callback fields, which every
// reader ignores (other writers put a function address there): 7 x 8 bytes,
// marked and closed by a checksum, so an image without them still loads with
// the raster starting its output line anew.
constexpr size_t kMotionSize = EVENT_RECORDS * 8;
constexpr char kMotionMark[4] = {'R', 'P', 'O', 'S'};

uint32_t motion_checksum(const uint8_t* m) {
  uint32_t h = 2166136261u;  // FNV-1a over everything but the checksum itself
  for (size_t i = 0; i < kMotionSize - 4; ++i) h = (h ^ m[i]) * 16777619u;
  return h;
}

template <typename T>
void put(uint8_t* m, size_t at, T v) {
  std::memcpy(m + at, &v, sizeof v);
}
template <typename T>
T get(const uint8_t* m, size_t at) {
  T v;
  std::memcpy(&v, m + at, sizeof v);
  return v;
}

uint8_t* callback_field(uint8_t* events, int record) {
  return events + 16 + record * sizeof(EventRecord) + offsetof(EventRecord, callback);
}

void put_motion(uint8_t* events) {
  uint8_t m[kMotionSize] = {};
  const RasterState& r = raster;
  std::memcpy(m, kMotionMark, 4);
  const uint8_t counters[8] = {
      static_cast<uint8_t>(r.char_counter),  static_cast<uint8_t>(r.scan_line),
      static_cast<uint8_t>(r.row_counter),   static_cast<uint8_t>(r.adjust_counter),
      static_cast<uint8_t>(r.hsync_counter), static_cast<uint8_t>(r.vsync_counter),
      static_cast<uint8_t>(r.sync_flags),    static_cast<uint8_t>(r.display_off)};
  std::memcpy(m + 4, counters, 8);
  put<uint16_t>(m, 12, static_cast<uint16_t>(r.fetch_address));
  put<uint16_t>(m, 14, static_cast<uint16_t>(r.row_start_address));
  put<uint32_t>(m, 16, r.output_line);
  put<uint32_t>(m, 20, static_cast<uint32_t>(r.write_position - frame_buffer));
  put<uint16_t>(m, 24, static_cast<uint16_t>(frame_line_extra));
  m[26] = r.field_parity ? 1 : 0;
  m[27] = r.last_interlace ? 1 : 0;
  m[28] = static_cast<uint8_t>(frame_loop.raster_odd);
  m[29] = crtc_address;
  m[30] = tvc_sound.level ? 1 : 0;
  put<int32_t>(m, 32, frame_loop.carry);
  put<int32_t>(m, 36, frame_loop.previous_tstates);
  put<uint32_t>(m, 40, tvc_sound.phase);
  put<uint32_t>(m, kMotionSize - 4, motion_checksum(m));
  for (int i = 0; i < EVENT_RECORDS; ++i) std::memcpy(callback_field(events, i), m + 8 * i, 8);
}

// Puts the raster and the frame loop where the image says; false when the
// image does not hold them (then nothing is changed).
bool apply_motion(const uint8_t* events) {
  uint8_t m[kMotionSize];
  for (int i = 0; i < EVENT_RECORDS; ++i)
    std::memcpy(m + 8 * i, callback_field(const_cast<uint8_t*>(events), i), 8);
  if (std::memcmp(m, kMotionMark, 4) != 0 ||
      get<uint32_t>(m, kMotionSize - 4) != motion_checksum(m))
    return false;
  RasterState& r = raster;
  r.char_counter = m[4];
  r.scan_line = m[5] & 0x1F;
  r.row_counter = m[6] & 0x7F;
  r.adjust_counter = m[7] & 0x1F;
  r.hsync_counter = m[8];
  r.vsync_counter = m[9];
  r.sync_flags = m[10] & 3;
  r.display_off = m[11] & 3;
  r.fetch_address = get<uint16_t>(m, 12) & 0x3FFF;
  r.row_start_address = get<uint16_t>(m, 14) & 0x3FFF;
  r.output_line = get<uint32_t>(m, 16);
  r.field_parity = m[26] ? 0xFFFFFFFFu : 0;
  r.last_interlace = m[27] ? 0xFFFFFFFFu : 0;
  // The write position as the saver's frame layout had it; under another
  // layout the same column of the same output line.
  const uint32_t saved_extra = get<uint16_t>(m, 24);
  size_t offset = get<uint32_t>(m, 20);
  if (saved_extra != frame_line_extra) {
    const uint32_t old_field = crtc.interlace & r.field_parity & saved_extra;
    const uint32_t new_field = crtc.interlace & r.field_parity & frame_line_extra;
    size_t column = 0;
    uint32_t line = 0;
    if (r.output_line < 360) {
      const size_t start = old_field + r.output_line * (FRAME_WIDTH + saved_extra);
      column = offset > start ? std::min<size_t>(offset - start, FRAME_WIDTH) : 0;
      line = r.output_line;
    }
    offset = new_field + line * (FRAME_WIDTH + frame_line_extra) + column;
  }
  r.write_position = frame_buffer + std::min(offset, FRAME_BUFFER_SIZE);
  frame_loop.raster_odd = m[28] & 1;
  crtc_address = m[29];
  tvc_sound.level = m[30] ? 511 : 0;
  frame_loop.carry = get<int32_t>(m, 32);
  frame_loop.previous_tstates = get<int32_t>(m, 36);
  tvc_sound.phase = get<uint32_t>(m, 40);
  return true;
}

}  // namespace

std::vector<uint8_t> snapshot_image() {
  // Clocks the raster still owes are drawn first: the picture belongs to the state.
  video_raster_catch_up();
  std::vector<uint8_t> image(SNAPSHOT_SIZE, 0);
  uint8_t* p = image.data();
  for (const Tag& t : kTags) std::memcpy(p + t.offset, t.text, 4);
  std::memcpy(p + L::CPU, &z80, sizeof(CpuState));
  std::memcpy(p + L::RAM, ram, sizeof ram);
  // 32 KB from the displayed page; from the last page it wraps to the start of video RAM.
  const size_t display = static_cast<size_t>(page_map.display_page - video_ram);
  for (size_t i = 0; i < L::VIDEO_RAM_SIZE; ++i)
    p[L::VIDEO_RAM + i] = video_ram[(display + i) % sizeof video_ram];
  std::memcpy(p + L::CRTC, &crtc, sizeof(CrtcState));
  uint8_t* ev = p + L::EVENTS;
  put_link(ev, event_queue.head);
  put_link(ev + 8, &event_queue.records[EV_TERMINAL]);
  for (int i = 0; i < EVENT_RECORDS; ++i) {
    const EventRecord& r = event_queue.records[i];
    uint8_t* at = ev + 16 + i * sizeof(EventRecord);
    put_link(at, r.prev);
    put_link(at + 8, r.next);
    std::memcpy(at + offsetof(EventRecord, due), &r.due, 8);
    std::memcpy(at + offsetof(EventRecord, id), &r.id, 4);
  }
  put_motion(ev);
  std::memcpy(p + L::IRQ, &irq_state, sizeof(IrqState));
  for (int port = 0; port < 256; ++port) {
    p[L::PORT_INPUTS + port] = io_peek(static_cast<uint8_t>(port));
    p[L::PORT_LATCHES + port] = port_latches[port];
  }
  std::memcpy(p + L::PALETTE, palette_registers, 4);
  return image;
}

std::string snapshot_check(const std::vector<uint8_t>& image) {
  if (image.size() < SNAPSHOT_SIZE)
    return "the file is shorter than " + std::to_string(SNAPSHOT_SIZE) + " bytes";
  if (std::memcmp(image.data(), "TS01", 4) != 0) return "the file does not start with TS01";
  CpuState cpu;
  std::memcpy(&cpu, image.data() + L::CPU, sizeof cpu);
  if (cpu.clock_hz != CPU_CLOCK_HZ) return "the processor clock is not 3125000 Hz";
  SavedEvents ev;
  return read_events(image.data() + L::EVENTS, ev);
}

int snapshot_apply(const std::vector<uint8_t>& image) {
  last_error = snapshot_check(image);
  if (!last_error.empty()) return 0;
  const uint8_t* p = image.data();
  SavedEvents ev;
  read_events(p + L::EVENTS, ev);

  // What the raster still owes belongs to the state being replaced.
  video_raster_catch_up();
  std::memcpy(&z80, p + L::CPU, sizeof(CpuState));
  const uint32_t int_line = z80.int_line;
  raster.output_line = 0;
  raster.char_counter = 0;
  for (int port = 0; port <= 6; ++port) {
    const uint8_t value = p[L::PORT_LATCHES + port];
    // Port 01h is the printer's data: output again it would print a stray character.
    if (port != 0x01) {
      // Complemented first, so a device that reacts to changed bits sees all of them change.
      port_latches[port] = static_cast<uint8_t>(~value);
      io_out(static_cast<uint8_t>(port), value);
    }
    port_latches[port] = value;
  }
  std::memcpy(palette_registers, p + L::PALETTE, 4);
  std::memcpy(video_ram, p + L::VIDEO_RAM, L::VIDEO_RAM_SIZE);
  std::memcpy(ram, p + L::RAM, sizeof ram);
  std::memcpy(&crtc, p + L::CRTC, sizeof(CrtcState));
  for (int reg = 0; reg < 16; ++reg) {
    crtc.selected = static_cast<uint32_t>(reg);
    crtc_write(reg, crtc.registers[reg]);
  }
  event_queue_relink(to_area(ev));
  std::memcpy(&irq_state, p + L::IRQ, sizeof(IrqState));
  apply_motion(p + L::EVENTS);
  // The port replay derived the request line from the old requests: the saved one holds.
  z80.int_line = int_line;
  video_raster_recheck();
  return 1;
}

int snapshot_save(const std::string& path, std::string* error) {
  const std::vector<uint8_t> image = snapshot_image();
  return base::files::writeFile(path, image, error) ? 1 : 0;
}

int snapshot_load(const std::string& path) {
  // A longer file still loads: its first bytes are the image.
  const auto data = base::files::readFileRange(path, 0, SNAPSHOT_SIZE);
  if (!data) {
    last_error = "cannot read " + path;
    return 0;
  }
  return snapshot_apply(*data);
}

const std::string& snapshot_last_error() { return last_error; }

std::string snapshot_last_error_hint() {
  if (last_error == kNoDiskCard)
    return "A snapshot lemezvezérlő (DISK) kártyával készült, ez a gép nem tartalmaz ilyet. "
           "Illessze be a kártyát, és töltse be újra.";
  return {};
}

}  // namespace machine
