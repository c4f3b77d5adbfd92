// Keys typed ahead of a busy program: the system ROM's interrupt puts each
// newly pressed key into its queue of typed keys, and while that queue is full
// it stops looking for keys, so a key pressed and released meanwhile would be
// lost. The window holds such presses back until the queue has room again.
// The key that waited for room goes in at the ROM's next scan, with the Shift
// that scan finds: presses stay held until it is in, so that it arrives with
// the modifiers it was typed with, not with the next key's Shift.
//
// A program that never takes keys from the queue (a game reading the keyboard
// matrix, which the interrupt keeps up to date even while the queue is full)
// must see each key while it is held: a full queue holds a held key back only
// while a program is taking keys from it.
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

// Whether a key press may go to the machine now.
//
// A full queue holds back a key still held down only while a program is
// taking keys from the queue (it has taken one within kReadingFrames frames):
// otherwise the key goes to the matrix at once, for as long as it is held.
// A key typed faster than the machine takes keys (up again within
// kLongestTapMs of its press, before its press could go in) is held back by a
// full queue whether or not a program reads it now: a busy program may read
// it later. Such presses wait for room at most kMaxHoldFrames frames while
// the queue stands still; then the program is taken to read the keyboard
// itself, and they go in.
//
// Once the queue has room, presses also wait until the key that waited for it
// is in, kMaxWaitingFrames frames at most (the ROM's scan may no longer run).
class TypeAheadHold {
 public:
  // Five seconds of the machine's time.
  static constexpr int kMaxHoldFrames = 250;
  static constexpr int kMaxWaitingFrames = 3;
  // Two seconds: a program taking keys now and then takes one far sooner.
  static constexpr int kReadingFrames = 100;
  // Two frames: the machine takes a key in two frames at best, and no one
  // holds a key that briefly on purpose.
  static constexpr uint64_t kLongestTapMs = 40;

  // keyHeld: the press's key is known to be still down, or to have been down
  // longer than a tap. A press that has just come is not known so yet, and
  // waits for the frame's end to tell.
  bool pressTaken(const SystemKeyQueue& q, bool keyHeld) const {
    if (!q.known || givenUp_) return true;
    if (q.full) return keyHeld && !programReads();
    return !(q.waiting && waitedForRoom_);
  }
  // Whether a key released `heldMs` after its press, the release coming
  // before the press could go in, was typed rather than held.
  static bool tapped(uint64_t heldMs) { return heldMs < kLongestTapMs; }
  // At each frame end: the queue then, and whether a press waits for it.
  void frameEnd(const SystemKeyQueue& q, bool pressWaiting);

 private:
  bool programReads() const { return framesSinceRead_ < kReadingFrames; }

  int heldFrames_ = 0;
  int framesSinceRead_ = kReadingFrames;
  bool givenUp_ = false;
  bool waitedForRoom_ = false;  // the waiting key has found the queue full
  uint8_t tail_ = 0;
};

}  // namespace emu::host
