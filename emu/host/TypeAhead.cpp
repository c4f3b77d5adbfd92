#include "emu/host/TypeAhead.h"

#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"

namespace emu::host {

namespace {

constexpr uint8_t kQueueMask = 0x1F;  // a ring of 32: full when the head is one short of the tail

}  // namespace

SystemKeyQueue systemKeyQueue() {
  SystemKeyQueue q;
  if (!machine::running_replacement_rom()) return q;
  q.known = true;
  const uint8_t head = machine::ram[machine::KEY_QUEUE_HEAD] & kQueueMask;
  q.tail = machine::ram[machine::KEY_QUEUE_TAIL] & kQueueMask;
  q.waiting = machine::ram[machine::KEY_QUEUE_PENDING] != 0xFF;
  q.full = q.waiting && ((head + 1) & kQueueMask) == q.tail;
  return q;
}

bool queueEmptiedBy(uint16_t address, uint8_t before) {
  if (!machine::running_replacement_rom()) return false;
  const uint8_t head = machine::ram[machine::KEY_QUEUE_HEAD] & kQueueMask;
  const uint8_t tail = machine::ram[machine::KEY_QUEUE_TAIL] & kQueueMask;
  switch (address) {
    case machine::KEY_QUEUE_PENDING:
      return before != 0xFF && machine::ram[address] == 0xFF;
    case machine::KEY_QUEUE_HEAD:
      return head == tail && (before & kQueueMask) != tail;
    case machine::KEY_QUEUE_TAIL: {
      const uint8_t from = before & kQueueMask;
      return tail == head && from != head && tail != ((from + 1) & kQueueMask);
    }
    default:
      return false;
  }
}

void TypeAheadHold::frameEnd(const SystemKeyQueue& q, bool pressWaiting) {
  if (framesSinceProgramRead_ < kProgramReadFrames) ++framesSinceProgramRead_;
  if (!q.known) {
    *this = TypeAheadHold{};
    return;
  }
  if (framesSinceRomRead_ < kRomScanFrames) ++framesSinceRomRead_;
  // The tail moves whenever a program takes a key from the queue.
  const bool read = q.tail != tail_;
  tail_ = q.tail;
  if (read)
    framesSinceRead_ = 0;
  else if (framesSinceRead_ < kReadingFrames)
    ++framesSinceRead_;
  if (!q.waiting || read || q.full) {
    // No key waits to go in, the queue is being read, or it has no room yet:
    // presses are held afresh once it has.
    heldFrames_ = 0;
    givenUp_ = false;
  }
  if (!q.waiting || q.full) return;
  if (!read && pressWaiting && !givenUp_ && ++heldFrames_ >= kMaxWaitingFrames) givenUp_ = true;
}

}  // namespace emu::host
