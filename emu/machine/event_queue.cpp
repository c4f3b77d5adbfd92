#include "emu/machine/event_queue.h"

#include <cstdio>

#include "emu/machine/machine_bus.h"

namespace machine {

EventQueueArea event_queue;
IrqState irq_state;
uint32_t sound_divider = 0;

namespace {

// The record whose callback runs: the walk continues from where that record
// stands afterwards, even when the callback moved it.
EventRecord* dispatch_cursor = nullptr;

void terminal_event(uint64_t*) { std::fputs("Warning! CPU clock timeout!\n", stderr); }

bool is_queued(const EventRecord* r) {
  for (const EventRecord* p = event_queue.head; p; p = p->next)
    if (p == r) return true;
  return false;
}

}  // namespace

void event_queue_setup() {
  event_queue.head = event_queue.tail = nullptr;
  for (EventRecord& r : event_queue.records) r = EventRecord{};
  z80.tstates = 0;
  event_schedule(EV_TERMINAL, ~0ull);
  event_queue.records[EV_TERMINAL].id = EV_TERMINAL;
  event_queue.records[EV_TERMINAL].callback = terminal_event;
}

void event_schedule(int record, uint64_t due) {
  EventRecord* r = &event_queue.records[record];
  r->due = due;
  for (EventRecord* p = event_queue.head; p; p = p->next) {
    if (p->due < due) continue;
    // In front of the first record due at the same time or later.
    r->next = p;
    r->prev = p->prev;
    if (p->prev)
      p->prev->next = r;
    else
      event_queue.head = r;
    p->prev = r;
    return;
  }
  if (!event_queue.head) {
    std::fputs("Warning! Event queue was empty!\n", stderr);
    r->prev = r->next = nullptr;
    event_queue.head = event_queue.tail = r;
    return;
  }
  // Later than everything (only when the terminal event is missing): append.
  r->prev = event_queue.tail;
  r->next = nullptr;
  event_queue.tail->next = r;
  event_queue.tail = r;
}

void event_run_due() {
  dispatch_cursor = event_queue.head;
  while (dispatch_cursor && dispatch_cursor->due <= z80.tstates) {
    EventRecord* r = dispatch_cursor;
    r->callback(&z80.tstates);
    dispatch_cursor = r->next;
  }
}

void clock_tick() {
  if (++z80.tstates >= event_next_due()) event_run_due();
}

void sound_timer_cancel() {
  EventRecord* r = &event_queue.records[EV_SOUND_TIMER];
  if (!is_queued(r)) return;
  if (r->next)
    r->next->prev = r->prev;
  else
    event_queue.tail = r->prev;
  if (r->prev)
    r->prev->next = r->next;
  else
    event_queue.head = r->next;
}

void sound_timer_restart(uint64_t due) {
  sound_timer_cancel();
  event_schedule(EV_SOUND_TIMER, due);
}

void sound_timer_event(uint64_t*) {
  // From the due time, not the dispatch time: no drift.
  sound_timer_restart(event_queue.records[EV_SOUND_TIMER].due + sound_period());
  if (irq_state.sound_irq_enable) {
    irq_state.sound_request |= 0x10;
    z80.int_line = 1;
  }
}

bool event_queue_relink(const EventQueueArea& saved) {
  const uintptr_t tail = reinterpret_cast<uintptr_t>(saved.tail);
  auto name = [&](const EventRecord* link, EventRecord** out) {
    if (!link) {
      *out = nullptr;
      return true;
    }
    // The tail is the terminal event in every program: count records from it.
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(link) - tail);
    if (d % static_cast<intptr_t>(sizeof(EventRecord)) != 0) return false;
    const intptr_t index = EV_TERMINAL + d / static_cast<intptr_t>(sizeof(EventRecord));
    if (index < 0 || index >= EVENT_RECORDS) return false;
    *out = &event_queue.records[index];
    return true;
  };
  EventRecord* head = nullptr;
  EventRecord* links[EVENT_RECORDS][2];
  if (!saved.head || !name(saved.head, &head)) return false;
  for (int i = 0; i < EVENT_RECORDS; ++i)
    if (!name(saved.records[i].prev, &links[i][0]) || !name(saved.records[i].next, &links[i][1]))
      return false;
  event_queue.head = head;
  for (int i = 0; i < EVENT_RECORDS; ++i) {
    event_queue.records[i].prev = links[i][0];
    event_queue.records[i].next = links[i][1];
    event_queue.records[i].due = saved.records[i].due;
  }
  return true;
}

void irq_update() {
  z80.int_line = (irq_state.video_request || irq_state.sound_request ||
                  (irq_state.card_requests & irq_state.card_irq_mask & 0x0F))
                     ? 1
                     : 0;
}

void irq_reset() {
  irq_state = IrqState{};
  sound_timer_restart(z80.tstates);  // a second machine_init must not queue the record twice
  event_queue.records[EV_SOUND_TIMER].id = EV_SOUND_TIMER;
  event_queue.records[EV_SOUND_TIMER].callback = sound_timer_event;
}

void irq_mask_set(int bit, bool on) {
  const uint32_t m = 1u << (bit & 3);
  irq_state.card_irq_mask = on ? (irq_state.card_irq_mask | m) : (irq_state.card_irq_mask & ~m);
  irq_update();
}

void card_irq_set(bool on) {
  irq_state.card_requests = on ? (irq_state.card_requests | 1u) : (irq_state.card_requests & ~1u);
  irq_update();
}

}  // namespace machine
