// Keys typed ahead of a busy program: the system ROM's interrupt puts each
// newly pressed key into its queue of typed keys, and while that queue is full
// it stops looking for keys, so a key pressed and released meanwhile would be
// lost. The window holds such presses back until the queue has room again.
// The key that waited for room goes in at the ROM's next scan, with the Shift
// that scan finds: presses stay held until it is in, so that it arrives with
// the modifiers it was typed with, not with the next key's Shift.
#pragma once

#include <cstdint>

namespace emu::host {

// The system's queue of typed keys as the window can see it: known while our
// system ROM runs (its cells in RAM); another system ROM's queue is not known
// and takes every key.
struct SystemKeyQueue {
  bool known = false;
  // A key the last scan found waits to go in at a later scan.
  bool waiting = false;
  // A key waits to go in and the queue has no room for it: the ROM's scan
  // stands still, a new press would not be seen.
  bool full = false;
  // Where the line input reads next: it moves whenever a program reads a key.
  uint8_t tail = 0;
};

// The queue of the running system now.
SystemKeyQueue systemKeyQueue();

// Whether a key press may go to the machine now. A full queue holds presses
// back while a program reads it now and then, and once it has room, until the
// key that waited for it is in. A queue that has stood full for
// kMaxHoldFrames frames with a press waiting belongs to a program that reads
// the keyboard itself, and no longer holds keys until it is read again; so
// does a waiting key that a queue with room has not taken in
// kMaxWaitingFrames frames (the ROM's scan no longer runs).
class TypeAheadHold {
 public:
  // Five seconds of the machine's time.
  static constexpr int kMaxHoldFrames = 250;
  static constexpr int kMaxWaitingFrames = 3;

  bool pressTaken(const SystemKeyQueue& q) const {
    return !q.known || givenUp_ || !(q.full || (q.waiting && waitedForRoom_));
  }
  // At each frame end: the queue then, and whether a press waits for it.
  void frameEnd(const SystemKeyQueue& q, bool pressWaiting);

 private:
  int heldFrames_ = 0;
  bool givenUp_ = false;
  bool waitedForRoom_ = false;  // the waiting key has found the queue full
  uint8_t tail_ = 0;
};

}  // namespace emu::host
