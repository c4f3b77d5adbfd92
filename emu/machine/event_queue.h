// The machine's timed events and interrupt requests.
//
// All device timing counts CPU T-states (CpuState::tstates). Seven static
// event records live in one doubly linked list sorted by due time; the record
// `terminal event` (id 4, due never) always stays last, so the check "is
// anything due?" is one comparison with the head. IrqState holds the request
// words from which the CPU's `int_line` is derived.
//
// Usage:
//   event_queue_setup();                 // once, before machine_init (settings loader)
//   event_schedule(EV_FLOPPY, due);      // a record that is not queued
//   if (z80.tstates >= event_next_due()) event_run_due();
//   card_irq_set(true); irq_mask_set(0, true);   // int_line follows
// Layouts are also the snapshot format: do not change them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

struct EventRecord {
  EventRecord* prev;
  EventRecord* next;
  uint64_t due;
  int32_t id;
  int32_t id_high;  // always 0
  void (*callback)(uint64_t* tstates);
};
static_assert(sizeof(EventRecord) == 40);
static_assert(offsetof(EventRecord, due) == 16 && offsetof(EventRecord, id) == 24 &&
              offsetof(EventRecord, callback) == 32);

inline constexpr int EVENT_RECORDS = 7;
enum : int { EV_SOUND_TIMER = 0, EV_TERMINAL = 4, EV_FLOPPY = 5 };

struct EventQueueArea {
  EventRecord* head;
  EventRecord* tail;
  EventRecord records[EVENT_RECORDS];
};
static_assert(sizeof(EventQueueArea) == 296);

struct IrqState {
  uint32_t card_requests;     // bits 0-3; the floppy controller drives bit 0
  uint32_t video_request;     // bit 4: the raster reached the CRTC's cursor line
  uint32_t sound_request;     // bit 4: the sound timer fired while enabled
  uint32_t sound_irq_enable;  // bit 5 of the last port 05h output
  uint32_t card_irq_mask;     // bits 0-3 enable card_requests (ports 58h-5Fh)
  uint32_t reserved;
};
static_assert(sizeof(IrqState) == 24);

extern EventQueueArea event_queue;
extern IrqState irq_state;

// The 12-bit sound divider of ports 04h/05h; the sound timer's period follows it.
extern uint32_t sound_divider;
inline uint64_t sound_period() { return (4096u - (sound_divider & 0xFFF)) * 16ull; }

// Empties the queue, sets tstates to 0 and inserts the terminal event.
void event_queue_setup();
void event_schedule(int record, uint64_t due);
// The due time of the head record (never empty once set up).
inline uint64_t event_next_due() { return event_queue.head ? event_queue.head->due : ~0ull; }
// Runs every event due at or before the current tstates, in queue order.
void event_run_due();
// tstates + 1, then the due events: the bus's wait state.
void clock_tick();
void sound_timer_cancel();
// Takes the sound timer out of the queue and queues it again, due at `due`.
void sound_timer_restart(uint64_t due);
void sound_timer_event(uint64_t* tstates);
// Makes a loaded area usable: the saved links are rebased onto our records.
// False (and nothing changed) when a link names no record.
bool event_queue_relink(const EventQueueArea& saved);

void irq_update();
void irq_reset();
void irq_mask_set(int bit, bool on);
void card_irq_set(bool on);

}  // namespace machine
