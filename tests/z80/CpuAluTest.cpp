// Results and flags of the arithmetic, logic, rotate and bit instructions.
#include <functional>

#include "CpuFixture.h"

namespace z80test {
namespace {

using namespace machine;

struct FlagCase {
  const char* name;
  std::initializer_list<uint8_t> code;
  std::function<void(CpuState&)> setup;
  uint8_t a, f;  // A and F afterwards
};

void runCases(std::initializer_list<FlagCase> cases) {
  for (const FlagCase& c : cases) {
    Cpu cpu;
    cpu.load(0x1000, c.code);
    cpu.s.setHl(0x4000);
    c.setup(cpu.s);
    cpu.step();
    EXPECT_EQ(cpu.s.A, c.a) << c.name;
    EXPECT_EQ(cpu.s.F, c.f) << c.name << " F=" << std::hex << int(cpu.s.F);
  }
}

TEST(CpuAlu, EightBitArithmeticAndLogic) {
  runCases({
      {"ADD 7F+1", {0xC6, 0x01}, [](CpuState& s) { s.A = 0x7F, s.F = 0; }, 0x80, 0x94},
      {"SUB 80-1", {0xD6, 0x01}, [](CpuState& s) { s.A = 0x80, s.F = 0; }, 0x7F, 0x3E},
      {"CP takes Y/X from the operand",
       {0xFE, 0x28},
       [](CpuState& s) { s.A = 0x10, s.F = 0; },
       0x10,
       0xBB},
      {"ADC with carry to zero",
       {0xCE, 0xFE},
       [](CpuState& s) { s.A = 0x01, s.F = FLAG_C; },
       0x00,
       FLAG_Z | FLAG_H | FLAG_C},
      {"SBC with borrow",
       {0xDE, 0x00},
       [](CpuState& s) { s.A = 0x00, s.F = FLAG_C; },
       0xFF,
       FLAG_S | FLAG_Y | FLAG_H | FLAG_X | FLAG_N | FLAG_C},
      {"AND sets H and parity",
       {0xE6, 0x0F},
       [](CpuState& s) { s.A = 0x33, s.F = 0xFF; },
       0x03,
       FLAG_H | FLAG_PV},
      {"XOR to zero",
       {0xEE, 0x5A},
       [](CpuState& s) { s.A = 0x5A, s.F = 0xFF; },
       0x00,
       FLAG_Z | FLAG_PV},
      {"OR odd parity", {0xF6, 0x03}, [](CpuState& s) { s.A = 0x80, s.F = 0xFF; }, 0x83, FLAG_S},
      {"NEG of 80h",
       {0xED, 0x44},
       [](CpuState& s) { s.A = 0x80, s.F = 0; },
       0x80,
       FLAG_S | FLAG_PV | FLAG_N | FLAG_C},
      {"NEG of 0",
       {0xED, 0x44},
       [](CpuState& s) { s.A = 0x00, s.F = 0xFF; },
       0x00,
       FLAG_Z | FLAG_N},
  });
}

TEST(CpuAlu, IncrementAndDecrementKeepCarry) {
  runCases({
      {"INC 7F",
       {0x3C},
       [](CpuState& s) { s.A = 0x7F, s.F = FLAG_C; },
       0x80,
       FLAG_S | FLAG_H | FLAG_PV | FLAG_C},
      {"DEC 80",
       {0x3D},
       [](CpuState& s) { s.A = 0x80, s.F = 0; },
       0x7F,
       FLAG_Y | FLAG_H | FLAG_X | FLAG_PV | FLAG_N},
      {"INC FF", {0x3C}, [](CpuState& s) { s.A = 0xFF, s.F = 0; }, 0x00, FLAG_Z | FLAG_H},
  });
}

TEST(CpuAlu, DecimalAdjust) {
  // A after ADD 15h+27h and ADD 99h+01h, flags clear from the addition.
  runCases({
      {"DAA 3C", {0x27}, [](CpuState& s) { s.A = 0x3C, s.F = 0; }, 0x42, 0x14},
      {"DAA 9A", {0x27}, [](CpuState& s) { s.A = 0x9A, s.F = 0; }, 0x00, 0x55},
      {"DAA after SUB 10h-01h",
       {0x27},
       [](CpuState& s) { s.A = 0x0F, s.F = FLAG_N | FLAG_H; },
       0x09,
       FLAG_PV | FLAG_X | FLAG_N},
      {"DAA after SUB 00h-01h",
       {0x27},
       [](CpuState& s) { s.A = 0xFF, s.F = FLAG_N | FLAG_H | FLAG_C; },
       0x99,
       FLAG_S | FLAG_X | FLAG_PV | FLAG_N | FLAG_C},
  });
}

TEST(CpuAlu, AccumulatorOnlyInstructions) {
  runCases({
      {"SCF copies A's bits 5 and 3",
       {0x37},
       [](CpuState& s) { s.A = 0x28, s.F = FLAG_H | FLAG_N; },
       0x28,
       FLAG_Y | FLAG_X | FLAG_C},
      {"CCF moves C into H",
       {0x3F},
       [](CpuState& s) { s.A = 0x00, s.F = FLAG_C | FLAG_Z; },
       0x00,
       FLAG_Z | FLAG_H},
      {"CPL",
       {0x2F},
       [](CpuState& s) { s.A = 0xF0, s.F = FLAG_C; },
       0x0F,
       FLAG_H | FLAG_X | FLAG_N | FLAG_C},
      {"RLCA",
       {0x07},
       [](CpuState& s) { s.A = 0x81, s.F = FLAG_S | FLAG_Z | FLAG_PV | FLAG_H; },
       0x03,
       FLAG_S | FLAG_Z | FLAG_PV | FLAG_C},
      {"RRA through carry", {0x1F}, [](CpuState& s) { s.A = 0x01, s.F = FLAG_C; }, 0x80, FLAG_C},
      {"LD A,I shows IFF2",
       {0xED, 0x57},
       [](CpuState& s) { s.I = 0x00, s.IFF2 = 1, s.F = FLAG_C; },
       0x00,
       FLAG_Z | FLAG_PV | FLAG_C},
      {"RLD", {0xED, 0x6F}, [](CpuState& s) { s.A = 0x12, s.F = FLAG_C; }, 0x10, FLAG_C},
  });
}

TEST(CpuAlu, ShiftsAndBitTests) {
  struct Case {
    const char* name;
    uint8_t op, in, out, fBefore, fAfter;  // CB op on B
  } cases[] = {
      {"SLL 80", 0x30, 0x80, 0x01, 0x00, FLAG_C},
      {"SLL 00", 0x30, 0x00, 0x01, 0xFF, 0x00},
      {"SRA 81", 0x28, 0x81, 0xC0, 0x00, FLAG_S | FLAG_PV | FLAG_C},
      {"SRL 81", 0x38, 0x81, 0x40, 0x00, FLAG_C},
      {"RL into zero", 0x10, 0x80, 0x00, 0x00, FLAG_Z | FLAG_PV | FLAG_C},
      {"RR takes the carry", 0x18, 0x00, 0x80, FLAG_C, FLAG_S},
  };
  for (const Case& c : cases) {
    Cpu cpu;
    cpu.load(0, {0xCB, c.op});
    cpu.s.B = c.in;
    cpu.s.F = c.fBefore;
    cpu.step();
    EXPECT_EQ(cpu.s.B, c.out) << c.name;
    EXPECT_EQ(cpu.s.F, c.fAfter) << c.name;
  }
  runCases({
      {"BIT 7,A set", {0xCB, 0x7F}, [](CpuState& s) { s.A = 0xA8, s.F = FLAG_C; }, 0xA8, 0xB9},
      {"BIT 7,A clear", {0xCB, 0x7F}, [](CpuState& s) { s.A = 0x28, s.F = FLAG_C; }, 0x28, 0x7D},
  });
  Cpu cpu;
  cpu.load(0, {0xCB, 0x46});  // BIT 0,(HL): no Y or X whatever the byte holds
  cpu.s.setHl(0x4000);
  cpu.bus.memory[0x4000] = 0xFF;
  cpu.s.F = 0;
  cpu.step();
  EXPECT_EQ(cpu.s.F, 0x10);
}

TEST(CpuAlu, SixteenBitArithmetic) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> code;
    uint16_t hl, operand;
    uint8_t fBefore;
    uint16_t result;
    uint8_t fAfter;
    uint32_t tstates;
  } cases[] = {
      {"ADD HL,BC half carry",
       {0x09},
       0x0FFF,
       0x0001,
       FLAG_S | FLAG_Z | FLAG_PV | FLAG_N | FLAG_C,
       0x1000,
       FLAG_S | FLAG_Z | FLAG_PV | FLAG_H,
       11},
      {"ADD HL,BC carry", {0x09}, 0x8000, 0x8000, 0, 0x0000, FLAG_C, 11},
      {"ADC HL,BC overflow",
       {0xED, 0x4A},
       0x7FFF,
       0x0000,
       FLAG_C,
       0x8000,
       FLAG_S | FLAG_H | FLAG_PV,
       15},
      {"SBC HL,BC equal", {0xED, 0x42}, 0x1234, 0x1234, 0, 0x0000, FLAG_Z | FLAG_N, 15},
      {"SBC HL,BC borrow",
       {0xED, 0x42},
       0x0000,
       0x0001,
       FLAG_C,
       0xFFFE,
       FLAG_S | FLAG_Y | FLAG_H | FLAG_X | FLAG_N | FLAG_C,
       15},
  };
  for (const Case& c : cases) {
    Cpu cpu;
    cpu.load(0, c.code);
    cpu.s.setHl(c.hl);
    cpu.s.setBc(c.operand);
    cpu.s.F = c.fBefore;
    EXPECT_EQ(cpu.step(), c.tstates) << c.name;
    EXPECT_EQ(cpu.s.hl(), c.result) << c.name;
    EXPECT_EQ(cpu.s.F, c.fAfter) << c.name << " F=" << std::hex << int(cpu.s.F);
  }
}

}  // namespace
}  // namespace z80test
