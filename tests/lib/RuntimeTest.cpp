// The runtime routines that compiled code calls, run on the Z80 core under both compilers'
// builds: operands in DE and HL, result in HL.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

class Runtime : public ::testing::TestWithParam<Compiler> {
 protected:
  Program build(const std::vector<std::string>& routines,
                const std::string& main = defaultMainSource()) {
    Program p = libtest::build(GetParam(), routines, main);
    EXPECT_EQ(p.errors, 0) << p.errorText;
    return p;
  }
};

int16_t s16(uint16_t v) { return int16_t(v); }

TEST_P(Runtime, SignedDivisionTruncatesAndTheRemainderFollowsTheDividendsSign) {
  Program p = build({"CCDIV"});
  Machine m(p, GetParam());
  struct Case {
    int dividend, divisor, quotient, remainder;
  } cases[] = {
      {7, -2, -3, 1},
      {-7, -2, 3, -1},
      {-7, 2, -3, -1},
      {7, 2, 3, 1},
      {100, 7, 14, 2},
      {100, -7, -14, 2},
      {-100, 7, -14, -2},
      {-100, -7, 14, -2},
      {-32768, 1, -32768, 0},
      {-32768, -1, -32768, 0},
      {32767, -32768, 0, 32767},
      {0, -5, 0, 0},
      {-32768, 32767, -1, -1},
      {-32768, 7, -4681, -1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.callRuntime("CCDIV", uint16_t(c.dividend), uint16_t(c.divisor)));
    EXPECT_EQ(s16(m.hl()), c.quotient) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(s16(m.de()), c.remainder) << c.dividend << " % " << c.divisor;
  }
  // C's rule, (a / b) * b + a % b == a, on the host's own truncating division.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const int a = int16_t(rng()), b = int16_t(rng() | 1);
    ASSERT_TRUE(m.callRuntime("CCDIV", uint16_t(a), uint16_t(b)));
    ASSERT_EQ(m.hl(), uint16_t(a / b)) << a << " / " << b;
    ASSERT_EQ(m.de(), uint16_t(a % b)) << a << " % " << b;
  }
  // By zero: no trap and no hang.
  EXPECT_TRUE(m.callRuntime("CCDIV", 1234, 0, 10000));
}

TEST_P(Runtime, UnsignedDivisionsAgreeWithTheHost) {
  Program p = build({"CCUDIV", "FCUDIV"});
  Machine m(p, GetParam());
  std::mt19937 rng(11);
  std::vector<std::pair<uint16_t, uint16_t>> pairs = {
      {65535, 1}, {65535, 65535}, {65535, 32768}, {65534, 65535}, {0, 7},
      {1000, 10}, {65535, 255},   {65535, 256},   {40000, 200},   {12345, 40000}};
  for (int i = 0; i < 1500; ++i) {
    uint16_t divisor = uint16_t(rng());
    if (i % 3 == 0) divisor &= 0xFF;
    if (divisor == 0) divisor = 3;
    pairs.emplace_back(uint16_t(rng()), divisor);
  }
  for (const char* routine : {"CCUDIV", "FCUDIV"}) {
    for (auto [a, b] : pairs) {
      ASSERT_TRUE(m.callRuntime(routine, a, b));
      ASSERT_EQ(m.hl(), a / b) << routine << " " << a << " / " << b;
      ASSERT_EQ(m.de(), a % b) << routine << " " << a << " % " << b;
    }
    EXPECT_TRUE(m.callRuntime(routine, 1234, 0, 10000)) << routine << " by zero";
  }
}

TEST_P(Runtime, MultiplicationKeepsTheLow16Bits) {
  Program p = build({"CCMULT"});
  Machine m(p, GetParam());
  std::mt19937 rng(3);
  std::vector<std::pair<uint16_t, uint16_t>> pairs = {
      {0, 0}, {65535, 65535}, {256, 256}, {1, 65535}, {uint16_t(-3), 7}};
  for (int i = 0; i < 500; ++i) pairs.emplace_back(uint16_t(rng()), uint16_t(rng()));
  for (auto [a, b] : pairs) {
    ASSERT_TRUE(m.callRuntime("CCMULT", a, b));
    ASSERT_EQ(m.hl(), uint16_t(a * b)) << a << " * " << b;
  }
}

// Only the low byte of the count matters: 1 to 128 shift, 0 and 129 to 255 do not.
TEST_P(Runtime, ShiftsByTheLowByteOfTheCount) {
  Program p = build({"CCASR", "CCASL", "CLOGSR"});
  Machine m(p, GetParam());
  auto places = [](uint16_t count) {
    return (count & 0xFF) >= 1 && (count & 0xFF) <= 128 ? count & 0xFF : 0;
  };
  for (uint16_t value : {0x8000, 0x1234, 0xFFFF, 0x7FFF, 0x0001}) {
    for (uint16_t count : {0, 1, 7, 15, 16, 17, 128, 129, 200, 255, 0x0101, 0xFF00}) {
      const int n = places(count);
      const uint16_t asr = n >= 16 ? (value & 0x8000 ? 0xFFFF : 0) : uint16_t(int16_t(value) >> n);
      const uint16_t lsr = n >= 16 ? 0 : uint16_t(value >> n);
      const uint16_t asl = n >= 16 ? 0 : uint16_t(value << n);
      ASSERT_TRUE(m.callRuntime("CCASR", value, count));
      EXPECT_EQ(m.hl(), asr) << value << " >> " << count;
      EXPECT_EQ(m.de(), value);
      ASSERT_TRUE(m.callRuntime("CLOGSR", value, count));
      EXPECT_EQ(m.hl(), lsr) << value << " >>> " << count;
      ASSERT_TRUE(m.callRuntime("CCASL", value, count));
      EXPECT_EQ(m.hl(), asl) << value << " << " << count;
    }
  }
  ASSERT_TRUE(m.callRuntime("CLOGSR", 0x8000, 15));
  EXPECT_EQ(m.hl(), 1);
  ASSERT_TRUE(m.callRuntime("CCASR", 0x8000, 15));
  EXPECT_EQ(m.hl(), 0xFFFF);
}

// Every comparison over pairs at the ends of the range; DE is kept.
TEST_P(Runtime, ComparisonsAreRightOverTheWholeRange) {
  const char* names[] = {"CCEQ", "CCNE",  "CCLT",  "CCLE",  "CCGT",
                         "CCGE", "CCULT", "CCULE", "CCUGT", "CCUGE"};
  Program p =
      build({"CCEQ", "CCNE", "CCLT", "CCGT", "CCLE", "CCGE", "CCULT", "CCUGT", "CCULE", "CCUGE"});
  Machine m(p, GetParam());
  const int values[] = {-32768, -32767, -1, 0, 1, 2, 32766, 32767};
  for (int a : values) {
    for (int b : values) {
      const unsigned ua = uint16_t(a), ub = uint16_t(b);
      const bool want[] = {a == b,  a != b, a<b, a <= b, a> b, a >= b, ua<ub, ua <= ub, ua> ub,
                           ua >= ub};
      for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(m.callRuntime(names[k], uint16_t(a), uint16_t(b)));
        EXPECT_EQ(m.hl(), want[k] ? 1 : 0) << names[k] << " " << a << ", " << b;
        EXPECT_EQ(m.de(), uint16_t(a)) << names[k] << " kept DE";
      }
    }
  }
}

TEST_P(Runtime, CompareSetsZeroAndCarryFlags) {
  Program p = build({"CCCMP"});
  Machine m(p, GetParam());
  struct Case {
    int de, hl;
    bool zero, carry;
  } cases[] = {{5, 5, true, false},          {32767, -1, false, false}, {-1, 32767, false, true},
               {-32768, 32767, false, true}, {2, 1, false, false},      {1, 2, false, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m.callRuntime("CCCMP", uint16_t(c.de), uint16_t(c.hl)));
    EXPECT_EQ((m.cpu.F & machine::FLAG_Z) != 0, c.zero) << c.de << " ? " << c.hl;
    EXPECT_EQ((m.cpu.F & machine::FLAG_C) != 0, c.carry) << c.de << " ? " << c.hl;
    EXPECT_EQ(m.hl(), 1);
  }
}

TEST_P(Runtime, BitwiseUnaryAndLogicalOperators) {
  Program p =
      build({"CCOR", "CCXOR", "CCAND", "CCSUB", "CCNEG", "CCCOM", "CCLNEG", "CCLAND", "CCLOR"});
  Machine m(p, GetParam());
  const uint16_t values[] = {0, 1, 0x8000, 0xFFFF, 0x1234, 0x00F0};
  for (uint16_t a : values) {
    for (uint16_t b : values) {
      struct {
        const char* name;
        uint16_t want;
      } ops[] = {
          {"CCOR", uint16_t(a | b)},  {"CCXOR", uint16_t(a ^ b)},   {"CCAND", uint16_t(a & b)},
          {"CCSUB", uint16_t(a - b)}, {"CCLAND", uint16_t(a && b)}, {"CCLOR", uint16_t(a || b)},
          {"CCNEG", uint16_t(-b)},    {"CCCOM", uint16_t(~b)},      {"CCLNEG", uint16_t(b == 0)}};
      for (const auto& op : ops) {
        ASSERT_TRUE(m.callRuntime(op.name, a, b));
        EXPECT_EQ(m.hl(), op.want) << op.name << " " << a << ", " << b;
      }
    }
  }
}

TEST_P(Runtime, AbsoluteValueOfTheStackWord) {
  Program p = build({"QABS"});
  Machine m(p, GetParam());
  for (int v : {5, -5, 0, -32768, 32767}) {
    m.cpu.SP = Machine::kStackTop - 4;
    m.setWord(Machine::kStackTop - 2, uint16_t(v));
    m.setWord(Machine::kStackTop - 4, Machine::kReturn);
    ASSERT_TRUE(m.runTo(m.symbol("QABS"), Machine::kReturn, 1000));
    EXPECT_EQ(m.hl(), uint16_t(v < 0 ? -v : v)) << v;
    EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop - 2);
  }
}

// The table after the call: (case address, case value) pairs and a zero word.
const char* kSwitchSource =
    "qmain:\n\tret\n"
    "SwitchTest:\n"
    "\tcall CCSWITCH\n"
    "\tdw CaseA,5\n"
    "\tdw CaseB,0-300\n"
    "\tdw CaseC,1280\n"
    "\tdw 0\n"
    "\tld hl,0DEFh\n"
    "\tret\n"
    "CaseA:\n\tld hl,0AAAh\n\tret\n"
    "CaseB:\n\tld hl,0BBBh\n\tret\n"
    "CaseC:\n\tld hl,0CCCh\n\tret\n"
    "EmptySwitch:\n"
    "\tcall CCSWITCH\n"
    "\tdw 0\n"
    "\tld hl,0E0Eh\n"
    "\tret\n";

TEST_P(Runtime, SwitchJumpsToTheMatchingCaseOrContinuesAfterTheTable) {
  Program p = build({"CCSWITCH"}, kSwitchSource);
  Machine m(p, GetParam());
  struct Case {
    int value;
    uint16_t result;
  } cases[] = {{5, 0x0AAA},      {-300, 0x0BBB},   {1280, 0x0CCC}, {6, 0x0DEF},
               {0x0105, 0x0DEF}, {0x0501, 0x0DEF}, {0, 0x0DEF}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m.callRuntime("SwitchTest", 0x7777, uint16_t(c.value), 5000));
    EXPECT_EQ(m.hl(), c.result) << c.value;
  }
  ASSERT_TRUE(m.callRuntime("EmptySwitch", 0, 5, 5000));
  EXPECT_EQ(m.hl(), 0x0E0E);
}

TEST_P(Runtime, CallsThroughPointersAndParameterCells) {
  const char* source =
      "qmain:\n\tret\n"
      "Target:\n\tld bc,0BCBCh\n\tret\n"
      "Cells:\n\tdw 0,0\n"
      "Function:\n\tret\n";
  Program p = build({"CCDCAL", "CC_CALL_FUNC", "CC_STORE_FUNC_PARAM"}, source);
  Machine m(p, GetParam());
  ASSERT_TRUE(m.callRuntime("CCDCAL", 0, m.symbol("Target"), 1000));
  EXPECT_EQ(m.cpu.bc(), 0xBCBC);

  ASSERT_TRUE(m.callRuntime("CC_CALL_PARAM", m.symbol("Target"), 0x4242, 1000));
  m.cpu.setBc(0);
  ASSERT_TRUE(m.callRuntime("CC_CALL_FUNC", 0, 0x4242, 1000));
  EXPECT_EQ(m.cpu.bc(), 0xBCBC);
  EXPECT_EQ(m.hl(), 0x4242);

  m.cpu.setBc(uint16_t(-4));
  ASSERT_TRUE(m.callRuntime("CC_STORE_FUNC_PARAM", m.symbol("Function"), 0x1357, 1000));
  EXPECT_EQ(m.word(m.symbol("Function") - 4), 0x1357);
  EXPECT_EQ(m.word(m.symbol("Function") - 2), 0);
}

TEST_P(Runtime, LoadsWithSignExtensionAndStores) {
  Program p = build({"CC_LOAD_SCHAR_HL", "CC_SFETCH_HL", "CC_LOAD_SCHAR_DE", "CC_SFETCH_DE",
                     "CC_HL_FROM_ADDR_HL", "CC_DE_FROM_ADDR_DE", "CC_STORE_HL_TO_ADDR_DE",
                     "CC_STORE_HL_TO_ADDR_FROM_STACK"});
  Machine m(p, GetParam());
  const uint16_t at = 0x8000;
  for (uint8_t byte : {0x00, 0x7F, 0x80, 0xFF}) {
    const uint16_t want = uint16_t(int16_t(int8_t(byte)));
    m.memory[at] = byte;
    ASSERT_TRUE(m.callRuntime("CC_LOAD_SCHAR_HL", 0x1111, at));
    EXPECT_EQ(m.hl(), want);
    ASSERT_TRUE(m.callRuntime("CC_LOAD_SCHAR_DE", at, 0x2222));
    EXPECT_EQ(m.de(), want);
    EXPECT_EQ(m.hl(), 0x2222);
  }
  for (uint8_t byte : {0x01, 0x80}) {
    const uint16_t want = uint16_t(int16_t(int8_t(byte)));
    for (const char* fetch : {"CC_SFETCH_HL", "CC_SFETCH_DE"}) {
      m.cpu.SP = Machine::kStackTop - 2;
      m.setWord(m.cpu.SP, Machine::kReturn);
      m.cpu.A = byte;
      m.cpu.setHl(0x3333);
      m.cpu.setDe(0x4444);
      ASSERT_TRUE(m.runTo(m.symbol(fetch), Machine::kReturn, 1000));
      EXPECT_EQ(std::string(fetch) == "CC_SFETCH_HL" ? m.hl() : m.de(), want) << fetch;
      EXPECT_EQ(std::string(fetch) == "CC_SFETCH_HL" ? m.de() : m.hl(),
                std::string(fetch) == "CC_SFETCH_HL" ? 0x4444 : 0x3333);
    }
  }
  m.setWord(at, 0xBEEF);
  ASSERT_TRUE(m.callRuntime("CC_HL_FROM_ADDR_HL", 0, at));
  EXPECT_EQ(m.hl(), 0xBEEF);
  ASSERT_TRUE(m.callRuntime("CC_DE_FROM_ADDR_DE", at, 0x5555));
  EXPECT_EQ(m.de(), 0xBEEF);
  EXPECT_EQ(m.hl(), 0x5555);

  ASSERT_TRUE(m.callRuntime("CC_STORE_HL_TO_ADDR_DE", at, 0x1234));
  EXPECT_EQ(m.word(at), 0x1234);
  EXPECT_EQ(m.hl(), 0x1234);
  EXPECT_EQ(m.de(), at + 1);

  // The address lies under the return address and is removed.
  m.cpu.SP = Machine::kStackTop - 4;
  m.setWord(Machine::kStackTop - 2, at + 2);
  m.setWord(Machine::kStackTop - 4, Machine::kReturn);
  m.cpu.setHl(0xCAFE);
  ASSERT_TRUE(m.runTo(m.symbol("CC_STORE_HL_TO_ADDR_FROM_STACK"), Machine::kReturn, 1000));
  EXPECT_EQ(m.word(at + 2), 0xCAFE);
  EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop);
  EXPECT_EQ(m.hl(), 0xCAFE);
  EXPECT_EQ(m.de(), at + 3);
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, Runtime,
                         ::testing::Values(Compiler::SmallC, Compiler::FastC), compilerName);

}  // namespace
}  // namespace libtest
