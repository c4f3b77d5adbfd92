#include "emu/machine/snapshot.h"

#include <algorithm>
#include <cstring>

#include "base/Files.h"
#include "emu/machine/crtc.h"
#include "emu/machine/event_queue.h"
#include "emu/machine/io_ports.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/sound.h"

namespace machine {

namespace L = snapshot_layout;

namespace {

std::string last_error;

// The one refusal a user can mend: the machine that saved had a card this one lacks.
constexpr const char* kNoDiskCard =
    "A snapshot lemezvezérlő (DISK) kártyával készült, ez a gép nem tartalmaz ilyet. "
    "Illessze be a kártyát, és töltse be újra.";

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
  if (tail == 0 || tail >> 32) return "az eseménysor vége érvénytelen";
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
    return "az eseménysor eleje nem eseményre mutat";
  for (int i = 0; i < EVENT_RECORDS; ++i) {
    const uint8_t* r = area + 16 + i * sizeof(EventRecord);
    if (!name(link_at(r), out.prev[i]) || !name(link_at(r + 8), out.next[i]))
      return "egy esemény hivatkozása nem eseményre mutat";
    std::memcpy(&out.due[i], r + offsetof(EventRecord, due), 8);
  }
  bool seen[EVENT_RECORDS] = {};
  int previous = -1;
  for (int i = out.head; i >= 0; i = out.next[i]) {
    if (seen[i]) return "az eseménysor körbe fut";
    seen[i] = true;
    if (out.prev[i] != previous) return "az eseménysor hivatkozásai ellentmondanak egymásnak";
    if (previous >= 0 && out.due[i] < out.due[previous]) return "az eseménysor nincs időrendben";
    if (!event_queue.records[i].callback)
      return i == EV_FLOPPY ? kNoDiskCard
                            : "az eseménysorban olyan esemény áll, amely ebben a gépben nincs";
    previous = i;
  }
  if (previous != EV_TERMINAL) return "az eseménysor nem a záró eseménnyel végződik";
  // Due at some time, it would warn on every instruction from then on.
  if (out.due[EV_TERMINAL] != ~0ull) return "a záró eseménynek időpontja van";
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
namespace R = raster_record;
static_assert(R::SIZE == EVENT_RECORDS * 8);
constexpr char kMotionMark[4] = {'R', 'P', 'O', 'S'};

uint32_t motion_checksum(const uint8_t* m) {
  uint32_t h = 2166136261u;  // FNV-1a over everything but the checksum itself
  for (size_t i = 0; i < R::CHECKSUM; ++i) h = (h ^ m[i]) * 16777619u;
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

void gather_motion(const uint8_t* events, uint8_t* m) {
  for (int i = 0; i < EVENT_RECORDS; ++i)
    std::memcpy(m + 8 * i, callback_field(const_cast<uint8_t*>(events), i), 8);
}

void scatter_motion(uint8_t* events, const uint8_t* m) {
  for (int i = 0; i < EVENT_RECORDS; ++i) std::memcpy(callback_field(events, i), m + 8 * i, 8);
}

void put_motion(uint8_t* events) {
  uint8_t m[R::SIZE] = {};
  const RasterState& r = raster;
  std::memcpy(m, kMotionMark, 4);
  const uint8_t counters[8] = {
      static_cast<uint8_t>(r.char_counter),  static_cast<uint8_t>(r.scan_line),
      static_cast<uint8_t>(r.row_counter),   static_cast<uint8_t>(r.adjust_counter),
      static_cast<uint8_t>(r.hsync_counter), static_cast<uint8_t>(r.vsync_counter),
      static_cast<uint8_t>(r.sync_flags),    static_cast<uint8_t>(r.display_off)};
  std::memcpy(m + R::COUNTERS, counters, 8);
  put<uint16_t>(m, R::FETCH_ADDRESS, static_cast<uint16_t>(r.fetch_address));
  put<uint16_t>(m, R::ROW_START_ADDRESS, static_cast<uint16_t>(r.row_start_address));
  put<uint32_t>(m, R::OUTPUT_LINE, r.output_line);
  put<uint32_t>(m, R::WRITE_OFFSET, static_cast<uint32_t>(r.write_position - frame_buffer));
  put<uint16_t>(m, R::LINE_EXTRA, static_cast<uint16_t>(frame_line_extra));
  m[R::FIELD_PARITY] = r.field_parity ? 1 : 0;
  m[R::LAST_INTERLACE] = r.last_interlace ? 1 : 0;
  m[R::RASTER_ODD] = static_cast<uint8_t>(frame_loop.raster_odd);
  m[R::CRTC_ADDRESS] = crtc_address;
  m[R::SOUND_LEVEL] = tvc_sound.level ? 1 : 0;
  put<int32_t>(m, R::CARRY, frame_loop.carry);
  put<int32_t>(m, R::PREVIOUS_TSTATES, frame_loop.previous_tstates);
  put<uint32_t>(m, R::SOUND_PHASE, tvc_sound.phase);
  put<uint32_t>(m, R::CHECKSUM, motion_checksum(m));
  scatter_motion(events, m);
}

// The most T-states one step of the frame loop can take: a CPIR over all 64 KB
// with a wait state on every byte, then an interrupt's response. The frame
// loop's carry is the overshoot of its last step, so it lies within this.
constexpr int32_t kLongestStep = 65536 * 24;
constexpr uint32_t kFrameEndLine = 360;

// The write position as the image's frame layout had it, in this machine's
// layout: the same column of the same output line.
size_t write_offset_here(const uint8_t* m) {
  size_t offset = get<uint32_t>(m, R::WRITE_OFFSET);
  const uint32_t saved_extra = get<uint16_t>(m, R::LINE_EXTRA);
  if (saved_extra == frame_line_extra) return offset;
  const uint32_t parity = m[R::FIELD_PARITY] ? 0xFFFFFFFFu : 0;
  const uint32_t old_field = crtc.interlace & parity & saved_extra;
  const uint32_t new_field = crtc.interlace & parity & frame_line_extra;
  const uint32_t output_line = get<uint32_t>(m, R::OUTPUT_LINE);
  size_t column = 0;
  uint32_t line = 0;
  if (output_line < kFrameEndLine) {
    const size_t start = old_field + output_line * (FRAME_WIDTH + saved_extra);
    column = offset > start ? std::min<size_t>(offset - start, FRAME_WIDTH) : 0;
    line = output_line;
  }
  return new_field + line * (FRAME_WIDTH + frame_line_extra) + column;
}

// Whether every value of a record lies where the raster, the frame loop and
// the tone generator can run from (with the CRTC the image brings, already in
// place): each within what the running machine can reach.
bool motion_in_range(const uint8_t* m) {
  const uint8_t* c = m + R::COUNTERS;
  // Scan line, row and adjust counters as wide as their registers; the
  // horizontal sync counter starts the next line at 17, the vertical one ends
  // the sync at 26; two sync flags, two display-off bits.
  if (c[1] > 0x1F || c[2] > 0x7F || c[3] > 0x1F || c[4] > 16 || c[5] > 25 || c[6] > 3 || c[7] > 3)
    return false;
  if (get<uint16_t>(m, R::FETCH_ADDRESS) > 0x3FFF ||
      get<uint16_t>(m, R::ROW_START_ADDRESS) > 0x3FFF)
    return false;
  const uint32_t output_line = get<uint32_t>(m, R::OUTPUT_LINE);
  if (output_line >= kFrameEndLine && output_line != 0xFFFFFFFFu) return false;
  const uint32_t saved_extra = get<uint16_t>(m, R::LINE_EXTRA);
  if (saved_extra != 0 && saved_extra != FRAME_WIDTH) return false;
  for (size_t flag : {R::FIELD_PARITY, R::LAST_INTERLACE, R::RASTER_ODD, R::SOUND_LEVEL})
    if (m[flag] > 1) return false;
  if (m[R::CRTC_ADDRESS] > 0x1F) return false;
  const int32_t carry = get<int32_t>(m, R::CARRY);
  const int32_t previous = get<int32_t>(m, R::PREVIOUS_TSTATES);
  if (carry > 0 || carry < -kLongestStep || previous < 0 || previous > kLongestStep) return false;
  if (get<uint32_t>(m, R::SOUND_PHASE) >= 4096 * 16) return false;
  // From the write position to the frame buffer's end the raster stores whole
  // characters of 8 bytes, and ends the frame once it reaches the end: the
  // position starts one of them and leaves room for it.
  const size_t offset = write_offset_here(m);
  return offset % 8 == 0 && offset + 8 <= FRAME_BUFFER_SIZE;
}

enum class Motion { Absent, Refused, Applied };

// Puts the raster and the frame loop where the image says. Absent when the
// image does not hold them, Refused when its values are out of range; in
// both cases nothing is changed.
Motion apply_motion(const uint8_t* events) {
  uint8_t m[R::SIZE];
  gather_motion(events, m);
  if (std::memcmp(m, kMotionMark, 4) != 0) return Motion::Absent;
  if (get<uint32_t>(m, R::CHECKSUM) != motion_checksum(m) || !motion_in_range(m))
    return Motion::Refused;
  RasterState& r = raster;
  const uint8_t* c = m + R::COUNTERS;
  r.char_counter = c[0];
  r.scan_line = c[1];
  r.row_counter = c[2];
  r.adjust_counter = c[3];
  r.hsync_counter = c[4];
  r.vsync_counter = c[5];
  r.sync_flags = c[6];
  r.display_off = c[7];
  r.fetch_address = get<uint16_t>(m, R::FETCH_ADDRESS);
  r.row_start_address = get<uint16_t>(m, R::ROW_START_ADDRESS);
  r.output_line = get<uint32_t>(m, R::OUTPUT_LINE);
  r.write_position = frame_buffer + write_offset_here(m);
  r.field_parity = m[R::FIELD_PARITY] ? 0xFFFFFFFFu : 0;
  r.last_interlace = m[R::LAST_INTERLACE] ? 0xFFFFFFFFu : 0;
  frame_loop.raster_odd = m[R::RASTER_ODD];
  crtc_address = m[R::CRTC_ADDRESS];
  tvc_sound.level = m[R::SOUND_LEVEL] ? 511 : 0;
  frame_loop.carry = get<int32_t>(m, R::CARRY);
  frame_loop.previous_tstates = get<int32_t>(m, R::PREVIOUS_TSTATES);
  tvc_sound.phase = get<uint32_t>(m, R::SOUND_PHASE);
  return Motion::Applied;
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
    return "a fájl rövidebb " + std::to_string(SNAPSHOT_SIZE) + " bájtnál";
  if (std::memcmp(image.data(), "TS01", 4) != 0) return "a fájl nem TS01 jellel kezdődik";
  CpuState cpu;
  std::memcpy(&cpu, image.data() + L::CPU, sizeof cpu);
  if (cpu.clock_hz != CPU_CLOCK_HZ) return "a processzor órajele nem 3125000 Hz";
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
  const uint32_t selected = crtc.selected;
  for (int reg = 0; reg < 16; ++reg) {
    crtc.selected = static_cast<uint32_t>(reg);
    crtc_write(reg, crtc.registers[reg]);
  }
  crtc.selected = selected;
  event_queue_relink(to_area(ev));
  std::memcpy(&irq_state, p + L::IRQ, sizeof(IrqState));
  if (apply_motion(p + L::EVENTS) == Motion::Refused)
    machine_host().status_message(
        "A snapshot raszteradatai hibásak, kimaradtak: a kép új sorral indul.");
  // The port replay derived the request line from the old requests: the saved one holds.
  z80.int_line = int_line;
  // Every output latch as saved, also those of ports whose devices were
  // restored from their own records (07h, the palette's 60h-63h, the CRTC's
  // 70h): a save right after the load writes the same file.
  std::memcpy(port_latches, p + L::PORT_LATCHES, sizeof port_latches);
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
    last_error = "A fájl nem olvasható: " + path;
    return 0;
  }
  return snapshot_apply(*data);
}

std::vector<uint8_t> snapshot_raster_record(const std::vector<uint8_t>& image) {
  if (image.size() < SNAPSHOT_SIZE) return {};
  std::vector<uint8_t> record(R::SIZE);
  gather_motion(image.data() + L::EVENTS, record.data());
  return record;
}

void snapshot_put_raster_record(std::vector<uint8_t>& image, const std::vector<uint8_t>& record) {
  if (image.size() < SNAPSHOT_SIZE || record.size() != R::SIZE) return;
  uint8_t m[R::SIZE];
  std::memcpy(m, record.data(), R::SIZE);
  put<uint32_t>(m, R::CHECKSUM, motion_checksum(m));
  scatter_motion(image.data() + L::EVENTS, m);
}

const std::string& snapshot_last_error() { return last_error; }

std::string snapshot_last_error_hint() {
  return last_error == kNoDiskCard ? last_error : std::string();
}

}  // namespace machine
