// The target machine functions: system calls, system variables and ports, the keyboard against
// a scripted key matrix, waiting by the 20 ms counter, and the program's own interrupt handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

using Outputs = std::vector<std::pair<uint8_t, uint8_t>>;
constexpr uint16_t kText = 0x8000;
constexpr uint64_t kFrame = 62500;  // 20 ms at 3.125 MHz

class MachineFunctions : public ::testing::TestWithParam<Compiler> {
 protected:
  Program build(const std::vector<std::string>& routines,
                const std::string& main = defaultMainSource(), const std::string& options = "") {
    Program p = libtest::build(GetParam(), routines, main, options);
    EXPECT_EQ(p.errors, 0) << p.errorText;
    return p;
  }
};

TEST_P(MachineFunctions, SystemCallsGetTheirCodesAndRegisters) {
  Program p = build({"qPrnConsole", "qGraphics", "qCls", "qPrintStr", "qPrintStrAt", "qPrintStrPos",
                     "qSetBeamPos", "qSetBeam", "qSound", "qDefineChar"});
  Machine m(p, GetParam());
  m.setBytes(kText, "Hello");
  struct Case {
    const char* function;
    std::vector<uint16_t> args;
    std::vector<SystemCall> calls;  // af is not compared
  } cases[] = {
      {"qPrnConsole", {kText}, {{0x22, 0, 5, kText, 0}}},
      {"qGraphics", {16}, {{4, 0, 2, 0, 0}}},
      {"qGraphics", {2}, {{4, 0, 0, 0, 0}}},
      {"qGraphics", {4}, {{4, 0, 1, 0, 0}}},
      {"qGraphics", {0x0110}, {{4, 0, 1, 0, 0}}},
      {"qCls", {}, {{5, 0, 0, 0, 0}}},
      {"qPrintStr", {kText}, {{2, 0, 5, kText, 0}}},
      {"qPrintStrAt", {3, 7, kText}, {{3, 0, 0x0307, 0, 0}, {2, 0, 5, kText, 0}}},
      {"qPrintStrPos", {300, 200, kText}, {{6, 0, 300, 200, 0}, {2, 0, 5, kText, 0}}},
      {"qSetBeamPos", {10, 20, 0}, {{6, 0, 10, 20, 0}}},
      {"qSetBeamPos", {0xFFFF, 5, 1}, {{7, 0, 0xFFFF, 5, 0}}},
      {"qSetBeam", {1}, {{8, 0, 0, 0, 0}}},
      {"qSetBeam", {0}, {{9, 0, 0, 0, 0}}},
      {"qSound", {4000, 50, 15}, {{0x33, 0, 0x320F, 4000, 0}}},
      {"qDefineChar", {0x41, kText}, {{0x0B, 0, 0x41, kText, 0}}},
  };
  for (const auto& c : cases) {
    m.systemCalls.clear();
    m.cpu.setBc(0);
    m.cpu.setDe(0);
    ASSERT_TRUE(m.callC(c.function, c.args));
    ASSERT_EQ(m.systemCalls.size(), c.calls.size()) << c.function;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const auto& got = m.systemCalls[i];
      const auto& want = c.calls[i];
      EXPECT_EQ(got.code, want.code) << c.function;
      // Only the registers the call takes are compared: B and C for the position and mode
      // calls, BC and DE for texts, beam and sound.
      if (want.code == 3) {
        EXPECT_EQ(got.bc, want.bc) << c.function;
      } else if (want.code == 4) {
        EXPECT_EQ(got.bc & 0xFF, want.bc) << c.function;
      } else if (want.code == 0x0B) {
        EXPECT_EQ(got.bc & 0xFF, want.bc) << c.function;
        EXPECT_EQ(got.de, want.de) << c.function;
      } else if (want.code != 5 && want.code != 8 && want.code != 9) {
        EXPECT_EQ(got.bc, want.bc) << c.function;
        EXPECT_EQ(got.de, want.de) << c.function;
      }
    }
  }
}

TEST_P(MachineFunctions, SystemVariablesPortsAndMemory) {
  Program p = build({"qSetInk", "qSetPaper", "qSetBorder", "qSetVFlag", "qSetMode", "qSetStyle",
                     "qSetRate", "qSetDelay", "qSndIRQ", "qSetPalette", "qSetPalette4", "qOut",
                     "qPoke", "qPokeW", "qPeek", "qPeekW", "qSetRasterITPos", "qDI", "qEI"});
  Machine m(p, GetParam());
  struct Variable {
    const char* function;
    uint16_t address;
  } variables[] = {{"qSetInk", 2893},   {"qSetPaper", 2894}, {"qSetVFlag", 2896},
                   {"qSetMode", 2891},  {"qSetStyle", 2892}, {"qSetRate", 2919},
                   {"qSetDelay", 2917}, {"qSndIRQ", 2837}};
  for (const auto& v : variables) {
    m.memory[v.address + 1] = 0x99;
    ASSERT_TRUE(m.callC(v.function, {0x1234}));
    EXPECT_EQ(m.memory[v.address], 0x34) << v.function;
    EXPECT_EQ(m.memory[v.address + 1], 0x99) << v.function;
  }
  m.bus.outputs.clear();
  ASSERT_TRUE(m.callC("qSetBorder", {0x15}));
  EXPECT_EQ(m.memory[2895], 0x2A);
  ASSERT_TRUE(m.callC("qSetPalette", {2, 0x51}));
  ASSERT_TRUE(m.callC("qSetPalette4", {0x10, 0x11, 0x12, 0x13}));
  ASSERT_TRUE(m.callC("qOut", {0x1F, 0x77}));
  ASSERT_TRUE(m.callC("qSetRasterITPos", {0x0100}));
  EXPECT_EQ(m.bus.outputs, (Outputs{{0, 0x2A},
                                    {98, 0x51},
                                    {96, 0x10},
                                    {97, 0x11},
                                    {98, 0x12},
                                    {99, 0x13},
                                    {0x1F, 0x77},
                                    {0x70, 14},
                                    {0x71, 0x00},
                                    {0x70, 15},
                                    {0x71, 0xFF}}));

  ASSERT_TRUE(m.callC("qPoke", {kText, 0x1AB}));
  EXPECT_EQ(m.memory[kText], 0xAB);
  EXPECT_EQ(m.memory[kText + 1], 0);
  ASSERT_TRUE(m.callC("qPokeW", {kText, 0xBEEF}));
  EXPECT_EQ(m.word(kText), 0xBEEF);
  ASSERT_TRUE(m.callC("qPeek", {kText + 1}));
  EXPECT_EQ(m.hl(), 0xBE);
  ASSERT_TRUE(m.callC("qPeekW", {kText}));
  EXPECT_EQ(m.hl(), 0xBEEF);

  m.cpu.IFF1 = 1;
  ASSERT_TRUE(m.callC("qDI", {}));
  EXPECT_EQ(m.cpu.IFF1, 0);
  ASSERT_TRUE(m.callC("qEI", {}));
  EXPECT_EQ(m.cpu.IFF1, 1);
}

TEST_P(MachineFunctions, ReadKeyMatrixScansTenRowsKeepingThePortThreeBits) {
  Program p = build({"qReadKeyMatrix"});
  Machine m(p, GetParam());
  m.memory[0x0B11] = 0xA5;  // the copy of port 3: its upper four bits stay
  m.bus.keysDown = {0x80, 0, 0x05, 0, 0, 0, 0, 0, 0x40, 0};
  ASSERT_TRUE(m.callC("qReadKeyMatrix", {}));
  for (int row = 0; row < 10; ++row)
    EXPECT_EQ(m.memory[Machine::kKeyMatrix + row], m.bus.keysDown[row]) << row;
  EXPECT_EQ(m.memory[m.symbol("KeyDownFlag")], 0x40);
  Outputs rows;
  for (auto [port, value] : m.bus.outputs)
    if (port == 3) rows.emplace_back(port, value);
  ASSERT_EQ(rows.size(), 10u);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(rows[row].second, 0xA0 | row);
  m.bus.keysDown = {};
  ASSERT_TRUE(m.callC("qReadKeyMatrix", {}));
  EXPECT_EQ(m.memory[m.symbol("KeyDownFlag")], 0);
}

TEST_P(MachineFunctions, KeyTestsAndCharactersReadTheKeyMatrix) {
  Program p = build({"qIsKeyDown", "qGetKeyDown", "qWaitForKeyDown"});
  Machine m(p, GetParam());
  auto press = [&](int row, uint8_t bits) {
    for (int r = 0; r < 10; ++r) m.memory[Machine::kKeyMatrix + r] = 0;
    m.memory[Machine::kKeyMatrix + row] = bits;
  };
  press(7, 0x20);  // KEY_SPACE
  ASSERT_TRUE(m.callC("qIsKeyDown", {0x20 + 7 * 256}));
  EXPECT_EQ(m.hl(), 1);
  ASSERT_TRUE(m.callC("qIsKeyDown", {0x10 + 7 * 256}));
  EXPECT_EQ(m.hl(), 0);
  ASSERT_TRUE(m.callC("qIsKeyDown", {0x20 + 6 * 256}));
  EXPECT_EQ(m.hl(), 0);
  ASSERT_TRUE(m.callC("qWaitForKeyDown", {0x20 + 7 * 256}, 1000));

  struct Case {
    int row;
    uint8_t bits, character;
  } cases[] = {{0, 0x80, '4'},  {0, 0x20, 0x82}, {0, 0x01, '5'},  {1, 0x01, '^'},  {3, 0x10, '['},
               {3, 0x08, 0x85}, {3, 0x01, ']'},  {4, 0x08, '\\'}, {5, 0x20, 0x88}, {5, 0x10, 13},
               {5, 0x01, 8},    {6, 0x08, 2},    {7, 0x20, ' '},  {7, 0x01, 4},    {0, 0x21, 0x82},
               {8, 0x01, 0},    {2, 0x00, 0}};
  for (const auto& c : cases) {
    press(c.row, c.bits);
    ASSERT_TRUE(m.callC("qGetKeyDown", {}));
    EXPECT_EQ(m.hl(), c.character) << "row " << c.row << " bits " << int(c.bits);
  }
  // The first row in order wins.
  press(6, 0x01);
  m.memory[Machine::kKeyMatrix + 2] = 0x40;
  ASSERT_TRUE(m.callC("qGetKeyDown", {}));
  EXPECT_EQ(m.hl(), 'Q');
}

TEST_P(MachineFunctions, SleepWaitsByTheTwentyMillisecondCounter) {
  Program p = build({"qSleep", "qSleepKeyDown", "qSleepKeyPress"});
  Machine m(p, GetParam());
  m.enableInterrupts(kFrame);
  m.setWord(Machine::kIntinc, 100);
  ASSERT_TRUE(m.callC("qSleep", {3}, 10 * kFrame));
  EXPECT_EQ(m.hl(), 0);
  EXPECT_EQ(m.word(Machine::kIntinc), 103);
  EXPECT_GT(m.tstatesUsed, 2 * kFrame);
  // A target beyond 16 bits restarts the counter from 0.
  m.setWord(Machine::kIntinc, 0xFFFE);
  ASSERT_TRUE(m.callC("qSleep", {5}, 10 * kFrame));
  EXPECT_EQ(m.word(Machine::kIntinc), 5);

  // No key: the time runs out and the answer is 0; a key already down answers 1 at once.
  m.setWord(Machine::kIntinc, 0);
  ASSERT_TRUE(m.callC("qSleepKeyDown", {2, 0x04 + 256 * 2}, 10 * kFrame));
  EXPECT_EQ(m.hl(), 0);
  EXPECT_EQ(m.word(Machine::kIntinc), 2);
  m.memory[Machine::kKeyMatrix + 2] = 0x04;
  ASSERT_TRUE(m.callC("qSleepKeyDown", {50, 0x04 + 256 * 2}, kFrame));
  EXPECT_EQ(m.hl(), 1);
  EXPECT_LT(m.tstatesUsed, 1000u);
  m.memory[Machine::kKeyMatrix + 2] = 0x00;
  ASSERT_TRUE(m.callC("qSleepKeyPress", {2, 0x04 + 256 * 2}, 10 * kFrame));
  EXPECT_EQ(m.hl(), 0);
}

// The program's own handler: installed, run by real interrupts with the scripted keyboard,
// and removed again.
TEST_P(MachineFunctions, InterruptHandlerIsInstalledRunsAndIsRemoved) {
  Program p = build({"qInitInterrupt", "qDefUserIT", "qCloseInterrupt", "qIsKeyPress",
                     "qWaitForKeyPress", "qGetKeyPress", "qSleep"});
  Machine m(p, GetParam());
  const uint8_t before[] = {m.memory[0x38], m.memory[0x39], m.memory[0x3A]};
  m.memory[0x0B12] = 0x3F;  // the copy of port 5
  m.memory[3] = 0x70;       // the copy of the paging value
  ASSERT_TRUE(m.callC("qInitInterrupt", {m.symbol("qDefUserIT")}));
  EXPECT_EQ(m.memory[0x38], 0xC3);
  EXPECT_EQ(m.word(0x39), m.symbol("qDefUserIT"));
  EXPECT_EQ(m.cpu.IFF1, 1);
  EXPECT_EQ(m.bus.outputs, (Outputs{{5, 0x1F}}));

  m.enableInterrupts(kFrame);
  m.bus.outputs.clear();
  m.setWord(Machine::kIntinc, 0);
  const uint64_t t0 = m.cpu.tstates;
  // The 7 key (row 1, bit 128) goes down after 2 frames and up after 6.
  m.bus.keyScript = {{t0 + 2 * kFrame + 100, 1, 0x80}, {t0 + 6 * kFrame + 100, 1, 0x00}};
  ASSERT_TRUE(m.callC("qWaitForKeyPress", {0x80 + 256}, 10 * kFrame));
  EXPECT_GE(m.word(Machine::kIntinc), 6);
  EXPECT_LE(m.word(Machine::kIntinc), 8);
  EXPECT_EQ(m.word(m.symbol("ItCalls")), m.word(Machine::kIntinc));
  // Each interrupt: paging to RAM, acknowledgement, ten rows, paging back.
  ASSERT_GE(m.bus.outputs.size(), 14u);
  EXPECT_EQ(m.bus.outputs[0], std::make_pair(uint8_t(2), uint8_t(0xB0)));
  EXPECT_EQ(m.bus.outputs[2], std::make_pair(uint8_t(7), m.memory[0x59]));
  EXPECT_EQ(m.bus.outputs[13], std::make_pair(uint8_t(2), uint8_t(0x70)));

  const uint64_t t1 = m.cpu.tstates;
  m.bus.keyScript = {{t1 + kFrame / 2, 1, 0x80}, {t1 + 3 * kFrame + 100, 1, 0x00}};
  ASSERT_TRUE(m.callC("qIsKeyPress", {0x80 + 256}));
  EXPECT_EQ(m.hl(), 0);  // not down yet
  ASSERT_TRUE(m.callC("qSleep", {1}, 3 * kFrame));
  ASSERT_TRUE(m.callC("qIsKeyPress", {0x80 + 256}, 10 * kFrame));
  EXPECT_EQ(m.hl(), 1);
  EXPECT_GE(uint64_t{m.cpu.tstates}, t1 + 3 * kFrame);

  const uint64_t t2 = m.cpu.tstates;
  m.bus.keyScript = {{t2 + 10, 5, 0x40}, {t2 + 4 * kFrame, 5, 0x00}};
  ASSERT_TRUE(m.callC("qSleep", {1}, 3 * kFrame));
  ASSERT_TRUE(m.callC("qGetKeyPress", {}, 10 * kFrame));
  EXPECT_EQ(m.hl(), 0x81);  // É
  EXPECT_GE(uint64_t{m.cpu.tstates}, t2 + 4 * kFrame);

  m.bus.outputs.clear();
  m.bus.interruptPeriod = 0;
  m.bus.nextInterrupt = UINT64_MAX;
  m.memory[Machine::kKeyMatrix + 4] = 0x11;
  ASSERT_TRUE(m.callC("qCloseInterrupt", {}));
  EXPECT_EQ(m.memory[0x38], before[0]);
  EXPECT_EQ(m.memory[0x39], before[1]);
  EXPECT_EQ(m.memory[0x3A], before[2]);
  EXPECT_EQ(m.bus.outputs, (Outputs{{5, 0x3F}}));
  for (int row = 0; row < 10; ++row) EXPECT_EQ(m.memory[Machine::kKeyMatrix + row], 0);
}

// The handler keeps every register of the interrupted code; the alternate set only while
// TILT_IT_SAVE_EXREG is not defined.
TEST_P(MachineFunctions, InterruptHandlerKeepsTheRegisters) {
  const std::string callback =
      "qmain:\n\tret\n"
      "qItCallBack:\n"
      "\tld bc,0\n\tld de,0\n\tld hl,0\n\tld ix,0\n\tld iy,0\n"
      "\texx\n\tld bc,0\n\tld de,0\n\tld hl,0\n\texx\n"
      "\tex af,af'\n\txor a\n\tex af,af'\n\txor a\n\tret\n";
  for (bool keepAlternates : {true, false}) {
    Program p =
        build({"qDefUserIT"}, callback, keepAlternates ? "" : "\t#define TILT_IT_SAVE_EXREG");
    Machine m(p, GetParam());
    m.cpu.setAf(0x1111);
    m.cpu.setBc(0x2222);
    m.cpu.setDe(0x3333);
    m.cpu.setHl(0x4444);
    m.cpu.IX = 0x5555;
    m.cpu.IY = 0x6666;
    m.cpu.AF_alt = 0x7777;
    m.cpu.BC_alt = 0x8888;
    m.cpu.DE_alt = 0x9999;
    m.cpu.HL_alt = 0xAAAA;
    m.cpu.SP = Machine::kStackTop - 2;
    m.setWord(m.cpu.SP, Machine::kReturn);
    ASSERT_TRUE(m.runTo(m.symbol("qDefUserIT"), Machine::kReturn, 5000));
    EXPECT_EQ(m.cpu.af(), 0x1111);
    EXPECT_EQ(m.cpu.bc(), 0x2222);
    EXPECT_EQ(m.cpu.de(), 0x3333);
    EXPECT_EQ(m.cpu.hl(), 0x4444);
    EXPECT_EQ(uint16_t{m.cpu.IX}, 0x5555);
    EXPECT_EQ(uint16_t{m.cpu.IY}, 0x6666);
    EXPECT_EQ(m.cpu.BC_alt == 0x8888 && m.cpu.DE_alt == 0x9999 && m.cpu.HL_alt == 0xAAAA &&
                  m.cpu.AF_alt == 0x7777,
              keepAlternates);
    EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop);
    EXPECT_EQ(m.cpu.IFF1, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, MachineFunctions,
                         ::testing::Values(Compiler::SmallC, Compiler::FastC), compilerName);

}  // namespace
}  // namespace libtest
