// A Z80 program writes bits to the tape output through the ports; the WAV
// recorded from it, played back into a second machine, gives a reading
// program the same bits.
#include <cstdlib>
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

// The bytes the reader's counts at 6000h decode to: the first count is the
// lead-in; then two halves a bit.
std::vector<uint8_t> decoded_bytes(size_t count) {
  std::vector<uint8_t> got(count, 0);
  for (size_t i = 0; i < 8 * count; ++i) {
    const int a = machine::ram[COUNTS + 1 + 2 * i], b = machine::ram[COUNTS + 2 + 2 * i];
    if (a <= 3 || b <= 3) ADD_FAILURE() << "no cycle at bit " << i;
    got[i / 8] = static_cast<uint8_t>(got[i / 8] << 1 | (a + b > 34 ? 1 : 0));
  }
  return got;
}

// The tape the writer program records from `bytes`.
void write_tape(const std::string& path, int bits, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(machine::wav_tape_create(path, bits));
  std::memcpy(machine::ram + DATA, bytes.data(), bytes.size());
  run_program(writer, sizeof writer, 60000);
  ASSERT_EQ(z80.PC, CODE + sizeof writer - 1);  // it ran to its HALT
  ASSERT_TRUE(machine::wav_tape_close());
}

// What the reader program decodes from the tape file.
std::vector<uint8_t> read_tape(const std::string& path, size_t count) {
  std::memset(machine::ram + COUNTS, 0, 64);
  if (machine::wav_tape_attach(path) != 1) return {};
  run_program(reader, sizeof reader, 40000);
  machine::wav_tape_close();
  return decoded_bytes(count);
}

TEST_F(TapeFixture, ProgramWrittenTapeReadsBackThroughThePorts) {
  const std::vector<uint8_t> bytes = {0xA7, 0x3C};
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    fresh_machine();
    const std::string path = dir.file("prog.wav");
    write_tape(path, bits, bytes);
    fresh_machine();
    EXPECT_EQ(read_tape(path, bytes.size()), bytes);
  }
}

// The program's tape converted by ffmpeg into the WAV kinds other programs
// write (a LIST chunk before the data, the extensible header, wider samples,
// two channels, other rates) reads back as the same bytes; sample kinds the
// tape cannot take are refused with the reason.
TEST_F(TapeFixture, TapesWrittenByOtherProgramsReadBackAsTheSameBytes) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::vector<uint8_t> bytes = {0xA7, 0x3C};
  const std::string plain = dir.file("plain.wav");
  write_tape(plain, 8, bytes);
  struct Case {
    const char* name;
    const char* options;
    bool readable;
  };
  const Case cases[] = {
      {"s16", "-c:a pcm_s16le", true},
      {"stereo-u8", "-ac 2 -c:a pcm_u8", true},
      {"stereo-s16-48k", "-ac 2 -ar 48000 -c:a pcm_s16le", true},
      {"u8-22k", "-ar 22050 -c:a pcm_u8", true},
      {"s16-22k", "-ar 22050 -c:a pcm_s16le", true},
      {"s24-extensible", "-c:a pcm_s24le", true},
      {"s32-stereo-extensible", "-ac 2 -c:a pcm_s32le", true},
      {"float", "-c:a pcm_f32le", false},
      {"alaw", "-c:a pcm_alaw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".wav");
    // ffmpeg's own LIST chunk (its encoder's name) stays in: no -bitexact.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i '" + plain + "' " + c.options + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string file = read_all(path);
    ASSERT_NE(file.find("LIST"), std::string::npos);
    fresh_machine();
    const size_t before = host.messages().size();
    if (c.readable) {
      EXPECT_EQ(read_tape(path, bytes.size()), bytes);
      continue;
    }
    EXPECT_EQ(machine::wav_tape_attach(path), 0);
    ASSERT_GT(host.messages().size(), before);
    EXPECT_EQ(host.messages().back().rfind("Hibás WAV file (" + path + "): ", 0), 0u)
        << host.messages().back();
  }
}

}  // namespace
}  // namespace tvc::test
