// A Z80 program writes bits to the tape output through the ports; the WAV
// recorded from it, played back into a second machine, gives a reading
// program the same bits.
#include <cstring>
#include <vector>

#include "TapeFixture.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/memory_map.h"

namespace tvc::test {
namespace {

using machine::z80;
constexpr uint16_t CODE = 0x4000, DATA = 0x5000, COUNTS = 0x6000;

// Each bit is a cycle on port 50h: two halves of about 16 x 25 T-states for 0,
// 16 x 56 for 1, most significant bit first.
const uint8_t writer[] = {
    0xF3,              // DI
    0x3E, 0x40,        // LD A,40h
    0xD3, 0x05,        // OUT (05h),A   motor on
    0x21, 0x00, 0x50,  // LD HL,5000h
    0x06, 0x02,        // LD B,2
    0x4E,              // L1: LD C,(HL)
    0x23,              // INC HL
    0x16, 0x08,        // LD D,8
    0xCB, 0x01,        // L2: RLC C
    0x1E, 0x19,        // LD E,25
    0x30, 0x02,        // JR NC,+2
    0x1E, 0x38,        // LD E,56
    0xD3, 0x50,        // OUT (50h),A
    0x7B,              // LD A,E
    0x3D,              // D1: DEC A
    0x20, 0xFD,        // JR NZ,D1
    0xD3, 0x50,        // OUT (50h),A
    0x7B,              // LD A,E
    0x3D,              // D2: DEC A
    0x20, 0xFD,        // JR NZ,D2
    0x15,              // DEC D
    0x20, 0xE9,        // JR NZ,L2
    0x10, 0xE3,        // DJNZ L1
    0xD3, 0x50,        // OUT (50h),A   the last half ends
    0x3E, 0x3C,        // LD A,60       a lead-out, so that the last bits are written
    0x3D,              // D3: DEC A
    0x20, 0xFD,        // JR NZ,D3
    0xD3, 0x50,        // OUT (50h),A
    0x76,              // HALT
};

// Counts the polls of port 59h between level changes into 6000h onwards.
const uint8_t reader[] = {
    0xF3,              // DI
    0x3E, 0x40,        // LD A,40h
    0xD3, 0x05,        // OUT (05h),A   motor on
    0x21, 0x00, 0x60,  // LD HL,6000h
    0x0E, 0x00,        // LD C,0
    0x1E, 0x00,        // LD E,0
    0xDB, 0x59,        // P: IN A,(59h)
    0xE6, 0x20,        // AND 20h
    0x1C,              // INC E
    0xB9,              // CP C
    0x28, 0xF8,        // JR Z,P
    0x4F,              // LD C,A
    0x73,              // LD (HL),E
    0x23,              // INC HL
    0x1E, 0x00,        // LD E,0
    0x18, 0xF1,        // JR P
};

void run_program(const uint8_t* code, size_t size, uint64_t tstates) {
  machine::set_memory_paging(0xB0);
  std::memcpy(machine::ram + CODE, code, size);
  z80.PC = CODE;
  machine::MachineBus bus;
  const uint64_t end = z80.tstates + tstates;
  while (z80.tstates < end) machine::cpu_execute(z80, bus);
}

TEST_F(TapeFixture, ProgramWrittenTapeReadsBackThroughThePorts) {
  const uint8_t bytes[2] = {0xA7, 0x3C};
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    fresh_machine();
    const std::string path = dir.file("prog.wav");
    ASSERT_TRUE(machine::wav_tape_create(path, bits));
    machine::ram[DATA] = bytes[0];
    machine::ram[DATA + 1] = bytes[1];
    run_program(writer, sizeof writer, 60000);
    ASSERT_EQ(z80.PC, CODE + sizeof writer - 1);  // it ran to its HALT
    ASSERT_TRUE(machine::wav_tape_close());

    fresh_machine();
    std::memset(machine::ram + COUNTS, 0, 64);
    ASSERT_EQ(machine::wav_tape_attach(path), 1);
    run_program(reader, sizeof reader, 40000);
    // The first count is the lead-in; then two halves a bit.
    uint8_t got[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
      const int a = machine::ram[COUNTS + 1 + 2 * i], b = machine::ram[COUNTS + 2 + 2 * i];
      ASSERT_GT(a, 3) << i;
      ASSERT_GT(b, 3) << i;
      got[i / 8] = static_cast<uint8_t>(got[i / 8] << 1 | (a + b > 34 ? 1 : 0));
    }
    EXPECT_EQ(got[0], bytes[0]);
    EXPECT_EQ(got[1], bytes[1]);
    machine::wav_tape_close();
  }
}

}  // namespace
}  // namespace tvc::test
