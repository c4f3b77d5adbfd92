#include "emu/host/TypeAhead.h"

#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"

namespace emu::host {

namespace {

// Our system ROM's cells of the queue in RAM: the key its last scan found,
// waiting to go in (FFh for none), and the ring of 32 that the interrupt adds
// at the head of and the line input takes from at the tail; the ring is full
// when the head is one short of the tail.
constexpr uint16_t kPendingKey = 0x0C36;
constexpr uint16_t kQueueHead = 0x0C38;
constexpr uint16_t kQueueTail = 0x0C39;
constexpr uint8_t kQueueMask = 0x1F;

}  // namespace

SystemKeyQueue systemKeyQueue() {
  SystemKeyQueue q;
  if (!machine::running_replacement_rom()) return q;
  q.known = true;
  const uint8_t head = machine::ram[kQueueHead] & kQueueMask;
  q.tail = machine::ram[kQueueTail] & kQueueMask;
  q.waiting = machine::ram[kPendingKey] != 0xFF;
  q.full = q.waiting && ((head + 1) & kQueueMask) == q.tail;
  return q;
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
