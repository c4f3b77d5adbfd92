// Keys typed ahead of a busy program: the system ROM's interrupt puts each
// newly pressed key into its queue of typed keys, and while that queue is full
// it stops looking for keys, so a key pressed and released meanwhile would be
// lost. The window keeps two views of the keyboard (Keyboard.h): the typed
// view holds such presses back until the queue has room again, however long
// each was held, and the ROM's scan reads it whenever its queue has room; the
// live view holds the keys as the person holds them, and is what a program
// reading the keyboard itself reads, and what the ROM's scan reads while its
// queue is full (the matrix its interrupt keeps for programs stays live).
//
// The ROM takes a key one scan after it found it, with the Shift of either
// scan (and the Lock as that scan leaves it): a press into the typed view
// that changes the modifiers the keys are read with (Shift, Ctrl, AltGr, Caps
// Lock, a symbol whose layout key stands in with other modifiers) or the
// machine's Shift waits until the key found before it is in, so that each key
// arrives with the modifiers it was typed with, not with the next key's
// Shift. Replayed keys come one
// scan apart, and a key rolled over into the next (a small letter held while
// a symbol that the machine types with its Shift goes down) would otherwise
// take that symbol's Shift.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emu/host/Keyboard.h"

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

// A program's own code wrote the queue's cell at `address`, which held
// `before`: whether that emptied the queue of the keys it held (more than the
// one key a program takes at a time), or dropped the key waiting to go in.
bool queueEmptiedBy(uint16_t address, uint8_t before);

// Which view each reader of the keyboard reads, and when a press may go into
// the typed view.
//
// A press made while the queue is full is kept for it (typed ahead) unless a
// program reads the keyboard itself (its own code read the key ports or the
// matrix that the interrupt keeps within kProgramReadFrames frames): such a
// press is that program's, and a real machine's queue would not have taken
// it either. When a program empties the queue, the presses kept for it go
// too. While no program has taken a key from the queue for kReadingFrames
// frames, at most kMaxUnreadPresses presses wait for it, so a program that
// never takes keys does not fill the window with keys for later.
//
// Once the queue has room, a press that changes the modifiers also waits
// until the key the ROM's scan found last is in, kMaxWaitingFrames frames at
// most (the ROM's scan may no longer run).
class TypeAheadHold {
 public:
  static constexpr int kMaxWaitingFrames = 3;
  // Two seconds: a program taking keys now and then takes one far sooner.
  static constexpr int kReadingFrames = 100;
  // A game reads the keyboard at every frame or few.
  static constexpr int kProgramReadFrames = 10;
  // More than a person types in ten seconds.
  static constexpr size_t kMaxUnreadPresses = 96;

  // The view the system ROM's scan reads: the typed one while its queue
  // takes keys.
  static KeyView systemRomView(const SystemKeyQueue& q) {
    return q.known && !q.full ? KeyView::Typed : KeyView::Live;
  }
  // Whether a press may go into the typed view now; `shifts`: it changes the
  // modifiers the keys are read with.
  bool pressTaken(const SystemKeyQueue& q, bool shifts) const {
    if (!q.known) return true;
    if (q.full) return false;
    return givenUp_ || !q.waiting || !shifts;
  }
  // Whether a press made now is kept for the typed view, `waiting` presses
  // waiting there already.
  bool pressKept(const SystemKeyQueue& q, size_t waiting) const {
    if (!q.known || !q.full) return true;
    if (programReadsKeys()) return false;
    return programTakesKeys() || waiting < kMaxUnreadPresses;
  }
  // A program's own code read the key ports or the interrupt's matrix.
  void programReadKeys() { framesSinceProgramRead_ = 0; }
  bool programReadsKeys() const { return framesSinceProgramRead_ < kProgramReadFrames; }
  // The system ROM's scan read the key ports.
  void systemRomReadKeys() { framesSinceRomRead_ = 0; }
  // It did in this frame or the last: its interrupt runs.
  bool systemRomScans() const { return framesSinceRomRead_ < kRomScanFrames; }
  // At each frame end: the queue then, and whether a press waits for the
  // typed view.
  void frameEnd(const SystemKeyQueue& q, bool pressWaiting);

 private:
  bool programTakesKeys() const { return framesSinceRead_ < kReadingFrames; }

  int heldFrames_ = 0;
  int framesSinceRead_ = kReadingFrames;
  int framesSinceProgramRead_ = kProgramReadFrames;
  static constexpr int kRomScanFrames = 3;  // frame ends counted
  int framesSinceRomRead_ = kRomScanFrames;
  bool givenUp_ = false;
  uint8_t tail_ = 0;
};

}  // namespace emu::host
