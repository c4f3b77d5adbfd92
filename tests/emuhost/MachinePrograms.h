// Small machine-code programs for the key tests, put into RAM at 5000h and
// started there, interrupts on: one that takes keys from the system's queue
// of typed keys and one that reads the keyboard matrix as a game does. Each
// writes what it got from 6002h on, its end at 6000h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"

namespace tvc::test {

inline void startProgram(const uint8_t* program, size_t size) {
  std::memcpy(machine::ram + 0x5000, program, size);
  machine::ram[0x6000] = 0x02;
  machine::ram[0x6001] = 0x60;
  machine::z80.PC = 0x5000;
}

// How the queue reader begins.
enum class ReaderStart {
  AtOnce,
  WhenFull,     // once the queue is full (a key waits to go in, the ring has no room)
  AfterAWhile,  // after `idleFrames` frames of its own work, taking no key
};

// Takes keys from the system's queue: each time `pace` frames have passed
// (just after the system's interrupt) it takes one key from the ring and
// appends it to its text; keysTaken() reads that text.
inline void runQueueReader(uint8_t pace, ReaderStart start, uint16_t idleFrames = 0) {
  uint8_t program[] = {
      0xFB,                    // 5000: EI
      0x3A, 0x36, 0x0C, 0x3C,  // 5001: LD A,(0C36h): the waiting key; INC A
      0x28, 0xFA,              //       JR Z,5001h: none waits
      0x3A, 0x38, 0x0C, 0x3C,  // LD A,(0C38h): the head; INC A
      0xE6, 0x1F,              // AND 1Fh
      0x21, 0x39, 0x0C,        // LD HL,0C39h: the tail
      0xBE,                    // CP (HL)
      0x20, 0xEE,              // JR NZ,5001h: the ring has room
      0x2A, 0x1D, 0x0B,        // 5013: LD HL,(0B1Dh): the 50 Hz count
      0x11, pace, 0x00,        //       LD DE,pace
      0x19, 0xEB,              //       ADD HL,DE; EX DE,HL
      0x2A, 0x1D, 0x0B,        // 501B: LD HL,(0B1Dh)
      0xB7, 0xED, 0x52,        //       OR A; SBC HL,DE
      0x38, 0xF8,              //       JR C,501Bh
      0x21, 0x39, 0x0C,        // LD HL,0C39h: the tail
      0x3A, 0x38, 0x0C,        // LD A,(0C38h): the head
      0xBE,                    // CP (HL)
      0x28, 0xE7,              // JR Z,5013h: nothing typed
      0x7E, 0xE6, 0x1F,        // LD A,(HL); AND 1Fh
      0x5F, 0x3C, 0xE6, 0x1F,  // LD E,A; INC A; AND 1Fh
      0x77,                    // LD (HL),A: the key is taken
      0x7B, 0xC6, 0x80, 0x5F,  // LD A,E; ADD A,80h; LD E,A
      0x16, 0x0C, 0x1A,        // LD D,0Ch; LD A,(DE): the key at 0C80h + the old tail
      0x2A, 0x00, 0x60,        // LD HL,(6000h)
      0x77, 0x23,              // LD (HL),A; INC HL
      0x22, 0x00, 0x60,        // LD (6000h),HL
      0x18, 0xCE,              // JR 5013h
  };
  const uint8_t idle[0x12] = {
      0x2A,
      0x1D,
      0x0B,  // 5001: LD HL,(0B1Dh)
      0x11,
      uint8_t(idleFrames),
      uint8_t(idleFrames >> 8),  //       LD DE,idleFrames
      0x19,
      0xEB,  //       ADD HL,DE; EX DE,HL
      0x2A,
      0x1D,
      0x0B,  // 5009: LD HL,(0B1Dh)
      0xB7,
      0xED,
      0x52,  //       OR A; SBC HL,DE
      0x38,
      0xF8,  //       JR C,5009h
      0x00,
      0x00,  //       NOP; NOP
  };
  if (start == ReaderStart::AtOnce) std::memset(program + 1, 0, 0x12);  // NOPs up to 5013h
  if (start == ReaderStart::AfterAWhile) std::memcpy(program + 1, idle, sizeof idle);
  startProgram(program, sizeof program);
}

// The system's line input waits for a key at DAD3h, its loop's first
// instruction: the machine's processor runs on until it is there.
constexpr uint16_t kLineInputWait = 0xDAD3;
inline void untilLineInputWaits() {
  for (int i = 0; i < 100000 && machine::z80.PC != kLineInputWait; ++i)
    machine::machine_step_instruction();
}

// What the system's line input holds.
inline std::string lineInputBytes() {
  constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
  return std::string(reinterpret_cast<const char*>(machine::ram + LINEBUF), machine::ram[LINE_LEN]);
}

// A program started from the line input that computes for `frames` frames
// taking no key and then ends, back at the line input, which then takes the
// keys typed meanwhile.
inline void runBusyProgramFromLineInput(uint16_t frames) {
  untilLineInputWaits();
  const uint8_t lo = frames & 0xFF, hi = frames >> 8;
  const uint8_t program[] = {
      0xFB,              // 5000: EI
      0x2A, 0x1D, 0x0B,  //       LD HL,(0B1Dh): the 50 Hz count
      0x11, lo,   hi,    //       LD DE,frames
      0x19, 0xEB,        //       ADD HL,DE; EX DE,HL
      0x2A, 0x1D, 0x0B,  // 5009: LD HL,(0B1Dh)
      0xB7, 0xED, 0x52,  //       OR A; SBC HL,DE
      0x38, 0xF8,        //       JR C,5009h
      0xC3, 0xD3, 0xDA,  //       JP 0DAD3h: back at the line input
  };
  startProgram(program, sizeof program);
}

inline std::string keysTaken() {
  const int end = machine::ram[0x6000] | machine::ram[0x6001] << 8;
  return std::string(reinterpret_cast<const char*>(machine::ram + 0x6002),
                     static_cast<size_t>(std::max(0, end - 0x6002)));
}

// A game that never takes a key from the system's queue: at every frame (the
// 50 Hz count moving) it appends `row` as read from the keyboard ports (FFh
// when it does not read them: a game using the matrix the interrupt keeps
// only) and as the system's interrupt keeps it in RAM (what a library's key
// test reads).
inline void runMatrixReader(uint8_t row, bool readsPorts = true) {
  const uint8_t program[] = {
      0xFB,  // 5000: EI
      0x3A,
      0x1D,
      0x0B,  // 5001: LD A,(0B1Dh): the 50 Hz count
      0x21,
      0x1D,
      0x0B,  //       LD HL,0B1Dh
      0xBE,  // 5007: CP (HL)
      0x28,
      0xFD,  //       JR Z,5007h: until it moves
      0xF3,  //       DI
      0x3A,
      0x11,
      0x0B,  //       LD A,(0B11h): port 03h as the system keeps it
      0xE6,
      0xF0,
      0xF6,
      row,  //       AND F0h; OR row
      0xD3,
      0x03,  //       OUT (03h),A
      uint8_t(readsPorts ? 0xDB : 0x3E),
      uint8_t(readsPorts ? 0x58 : 0xFF),  // IN A,(58h) or LD A,FFh
      0xFB,                               //       EI
      0x2A,
      0x00,
      0x60,  //       LD HL,(6000h)
      0x77,
      0x23,  //       LD (HL),A; INC HL
      0x3A,
      uint8_t(0x51 + row),
      0x0B,  // LD A,(0B51h + row): the row the interrupt keeps
      0x77,
      0x23,  // LD (HL),A; INC HL
      0x22,
      0x00,
      0x60,  // LD (6000h),HL
      0x18,
      0xDB,  // JR 5001h
  };
  startProgram(program, sizeof program);
}

// How a game empties the system's queue of typed keys: the ring's tail moved
// to its head and the key waiting to go in dropped, or that key dropped and
// the head moved back to the tail.
enum class Emptying { TailToHead, HeadToTail };

// The bytes by which the test steers the level game and reads its prompts.
constexpr uint16_t kGameControl = 0x5FFF;      // 1 ends the level, 2 the game
constexpr uint16_t kKeyAtPrompt = 0x5FFE;      // the key taken at the last prompt
constexpr uint16_t kPromptsAnswered = 0x5FFD;  // how many prompts took a key

// A game with levels, started from the line input. While a level runs it
// records the matrix row `row` at every frame as runMatrixReader does, from
// the copy the system's interrupt keeps only. When the test ends a level, it
// computes for `pauseFrames` frames, empties the queue, and waits for a key
// in it ("press a key"), which it takes and notes; then the next level. When
// the test ends the game, it goes back to the line input.
inline void runLevelGame(uint8_t row, uint16_t pauseFrames, Emptying emptying) {
  untilLineInputWaits();
  const uint8_t rowCell = 0x51 + row, lo = pauseFrames & 0xFF, hi = pauseFrames >> 8;
  uint8_t program[] = {
      0xFB,                             // 5000: EI
      0x3A, 0xFF,    0x5F, 0xB7,        // 5001: LD A,(5FFFh); OR A
      0x20, 0x17,                       //       JR NZ,501Eh: the level is over
      0x21, 0x1D,    0x0B, 0x7E,        //       LD HL,0B1Dh; LD A,(HL): the 50 Hz count
      0xBE, 0x28,    0xFD,              // 500B: CP (HL); JR Z,500Bh: until it moves
      0x2A, 0x00,    0x60,              //       LD HL,(6000h)
      0x36, 0xFF,    0x23,              //       LD (HL),FFh; INC HL: no port read
      0x3A, rowCell, 0x0B,              //       LD A,(0B51h + row): the row the interrupt keeps
      0x77, 0x23,                       //       LD (HL),A; INC HL
      0x22, 0x00,    0x60,              //       LD (6000h),HL
      0x18, 0xE3,                       //       JR 5001h
      0x3D,                             // 501E: DEC A
      0xC2, 0xD3,    0xDA,              //       JP NZ,0DAD3h: the game is over
      0x32, 0xFF,    0x5F,              //       LD (5FFFh),A
      0x2A, 0x1D,    0x0B,              //       LD HL,(0B1Dh)
      0x11, lo,      hi,                //       LD DE,pauseFrames
      0x19, 0xEB,                       //       ADD HL,DE; EX DE,HL
      0x2A, 0x1D,    0x0B,              // 502D: LD HL,(0B1Dh)
      0xB7, 0xED,    0x52,              //       OR A; SBC HL,DE
      0x38, 0xF8,                       //       JR C,502Dh
      0x3A, 0x38,    0x0C,              // 5035: LD A,(0C38h): the head
      0x32, 0x39,    0x0C,              //       LD (0C39h),A: the tail
      0x3E, 0xFF,    0x32, 0x36, 0x0C,  //       LD A,FFh; LD (0C36h),A: no key waits
      0x21, 0x39,    0x0C,              // 5040: LD HL,0C39h: the tail
      0x3A, 0x38,    0x0C, 0xBE,        //       LD A,(0C38h); CP (HL)
      0x28, 0xF7,                       //       JR Z,5040h: no key yet
      0x7E, 0x5F,    0x3C, 0xE6, 0x1F,  //       LD A,(HL); LD E,A; INC A; AND 1Fh
      0x77,                             //       LD (HL),A: the key is taken
      0x7B, 0xC6,    0x80, 0x5F,        //       LD A,E; ADD A,80h; LD E,A
      0x16, 0x0C,    0x1A,              //       LD D,0Ch; LD A,(DE): that key
      0x32, 0xFE,    0x5F,              //       LD (5FFEh),A
      0x21, 0xFD,    0x5F, 0x34,        //       LD HL,5FFDh; INC (HL)
      0x18, 0xA2,                       //       JR 5001h
  };
  static_assert(sizeof program == 0x5F);
  if (emptying == Emptying::HeadToTail) {
    const uint8_t otherWay[] = {
        0x3E, 0xFF, 0x32, 0x36, 0x0C,  // 5035: LD A,FFh; LD (0C36h),A: no key waits
        0x3A, 0x39, 0x0C,              //       LD A,(0C39h): the tail
        0x32, 0x38, 0x0C,              //       LD (0C38h),A: the head
    };
    std::memcpy(program + 0x35, otherWay, sizeof otherWay);
  }
  std::memset(machine::ram + kPromptsAnswered, 0, 3);
  startProgram(program, sizeof program);
}

// How many frames the matrix reader has recorded so far.
inline size_t recordedFrames() {
  const int end = machine::ram[0x6000] | machine::ram[0x6001] << 8;
  return end > 0x6002 ? static_cast<size_t>(end - 0x6002) / 2 : 0;
}

// What the matrix reader saw at each frame so far: whether the key of `bit`
// was down through the ports (active low) and in the system's copy (set bit).
struct SeenFrame {
  bool port, system;
};
inline std::vector<SeenFrame> seenFrames(uint8_t bit) {
  std::vector<SeenFrame> frames;
  for (size_t f = 0, count = recordedFrames(); f < count; ++f) {
    const uint8_t* at = machine::ram + 0x6002 + 2 * f;
    frames.push_back({(at[0] & bit) == 0, (at[1] & bit) != 0});
  }
  return frames;
}

// A key press in frames of seenFrames: the frames seen before the press, before
// its release, and before the next press.
struct HeldPress {
  size_t made, released, next;
};

// The press was seen from the next frame on at the latest, held until its
// release, in one piece: through the ports or in the system's copy. The game
// reads the ports after the interrupt has copied the matrix; a release that
// reaches the machine between the two (the interrupt's place in the frames
// the host runs moves from frame to frame) shows in the copy one frame after
// the ports. `releaseLate`: how many frames late the release may reach the
// machine.
inline void expectSeenUnbroken(const std::vector<SeenFrame>& seen, const HeldPress& p,
                               bool viaPorts, size_t releaseLate = 0) {
  SCOPED_TRACE(viaPorts ? "read from the ports" : "read from the system's copy");
  std::vector<size_t> down;
  for (size_t f = p.made; f < p.next; ++f)
    if (viaPorts ? seen[f].port : seen[f].system) down.push_back(f);
  ASSERT_FALSE(down.empty()) << "never seen";
  EXPECT_LE(down.front(), p.made + 1);
  EXPECT_LE(down.back(), p.released + releaseLate + (viaPorts ? 0 : 1));
  EXPECT_EQ(down.back() - down.front() + 1, down.size()) << "seen in pieces";
  EXPECT_GE(down.size() + 1, p.released - p.made) << "seen for too short";
}

}  // namespace tvc::test
