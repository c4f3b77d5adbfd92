// The event queue's order and the interrupt request words.
#include <gtest/gtest.h>

#include <vector>

#include "emu/machine/io_ports.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

std::vector<int> ran;
void record_1(uint64_t*) { ran.push_back(1); }
void record_2(uint64_t*) { ran.push_back(2); }

using EventQueue = MachineTest;

TEST_F(EventQueue, SameDueTimeRunsInReverseOrderOfScheduling) {
  ran.clear();
  event_queue.records[1].callback = record_1;
  event_queue.records[2].callback = record_2;
  event_schedule(1, 1000);
  event_schedule(2, 1000);
  z80.tstates = 999;
  event_run_due();
  EXPECT_TRUE(ran.empty());
  z80.tstates = 1000;
  event_run_due();
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST_F(EventQueue, FirstRecordIntoEmptyQueueWarnsOnceAndIsHeadAndTail) {
  testing::internal::CaptureStderr();
  event_queue_setup();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning! Event queue was empty!\n");
  EXPECT_EQ(event_queue.head, &event_queue.records[EV_TERMINAL]);
  EXPECT_EQ(event_queue.tail, &event_queue.records[EV_TERMINAL]);
  EXPECT_EQ(event_next_due(), ~0ull);
}

TEST_F(EventQueue, SoundTimerRunsEveryPeriodFromItsStartWithoutRequestWhileDisabled) {
  sound_divider = 0xF00;  // period (4096 - 3840) * 16 = 4096
  z80.tstates = 500;
  irq_reset();  // the timer starts at the current T-state
  EXPECT_EQ(event_queue.records[EV_SOUND_TIMER].due, 500u);
  event_run_due();  // the next dispatch runs it
  EXPECT_EQ(event_queue.records[EV_SOUND_TIMER].due, 500u + 4096);
  for (int i = 0; i < 3; ++i) {
    z80.tstates = event_queue.records[EV_SOUND_TIMER].due + 7;  // late dispatch: no drift
    event_run_due();
  }
  EXPECT_EQ(event_queue.records[EV_SOUND_TIMER].due, 500u + 4 * 4096);
  EXPECT_EQ(irq_state.sound_request, 0u);
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);

  irq_state.sound_irq_enable = 0x20;
  z80.tstates = event_queue.records[EV_SOUND_TIMER].due;
  event_run_due();
  EXPECT_EQ(irq_state.sound_request, 0x10u);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);
}

TEST_F(EventQueue, CardRequestNeedsItsMaskBit) {
  card_irq_set(true);
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);
  io_out(0x58, 0x80);  // mask bit 0 on: the pending request raises the line at once
  EXPECT_EQ(irq_state.card_irq_mask, 1u);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);
  io_out(0x58, 0x00);
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);
}

TEST_F(EventQueue, Port07AcknowledgesVideoAndSoundButNotAnEnabledCard) {
  irq_state.video_request = irq_state.sound_request = 0x10;
  irq_update();
  io_out(0x07, 0);
  EXPECT_EQ(irq_state.video_request | irq_state.sound_request, 0u);
  EXPECT_EQ(uint32_t{z80.int_line}, 0u);

  irq_state.video_request = irq_state.sound_request = 0x10;
  card_irq_set(true);
  irq_mask_set(0, true);
  io_out(0x07, 0);
  EXPECT_EQ(uint32_t{z80.int_line}, 1u);
}

TEST_F(EventQueue, Port05SchedulesOrCancelsTheSoundTimer) {
  z80.tstates = 1000;
  io_out(0x04, 0x00);
  io_out(0x05, 0x1F);  // divider F00h, generator on: one period from now
  EXPECT_EQ(event_queue.records[EV_SOUND_TIMER].due, 1000u + 4096);
  io_out(0x05, 0x0F);  // neither bit: cancelled
  for (const EventRecord* r = event_queue.head; r; r = r->next)
    EXPECT_NE(r, &event_queue.records[EV_SOUND_TIMER]);
  EXPECT_EQ(io_in(0x5B), 0x00);  // restarts it
  EXPECT_EQ(event_queue.records[EV_SOUND_TIMER].due, 1000u + 4096);
}

TEST_F(EventQueue, SavedAreaFromOtherAddressesRelinksToTheSameOrder) {
  event_schedule(EV_FLOPPY, 3000);  // queue: sound timer (0), floppy (5), terminal (4)
  // The same queue as another program laid it out, 0x10000 bytes higher.
  EventQueueArea saved = event_queue;
  auto moved = [](EventRecord* p) {
    return p ? reinterpret_cast<EventRecord*>(reinterpret_cast<uintptr_t>(p) + 0x10000) : nullptr;
  };
  saved.head = moved(saved.head);
  saved.tail = moved(saved.tail);
  for (EventRecord& r : saved.records) r.prev = moved(r.prev), r.next = moved(r.next);
  saved.records[EV_FLOPPY].due = 2500;

  event_queue_setup();
  ASSERT_TRUE(event_queue_relink(saved));
  std::vector<int> order;
  for (const EventRecord* r = event_queue.head; r; r = r->next)
    order.push_back(static_cast<int>(r - event_queue.records));
  EXPECT_EQ(order, (std::vector<int>{EV_SOUND_TIMER, EV_FLOPPY, EV_TERMINAL}));
  EXPECT_EQ(event_queue.records[EV_FLOPPY].due, 2500u);

  saved.records[2].next = reinterpret_cast<EventRecord*>(uintptr_t{3});  // names no record
  EXPECT_FALSE(event_queue_relink(saved));
}

}  // namespace
}  // namespace machine::test
