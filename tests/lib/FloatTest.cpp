// The floating-point package on the Z80 core against host arithmetic, through a host-side
// encoder and decoder of the 6-byte format.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

using Bytes = std::array<uint8_t, 6>;

// 40-bit fraction with its leading 1 implied (the sign in its place), exponent with bias 128.
long double decode(const Bytes& b) {
  if (b[5] == 0) return 0;
  uint64_t m = uint64_t(b[4] | 0x80) << 32 | uint64_t(b[3]) << 24 | uint64_t(b[2]) << 16 |
               uint64_t(b[1]) << 8 | b[0];
  const long double v = std::ldexp((long double)m, int(b[5]) - 128 - 40);
  return (b[4] & 0x80) ? -v : v;
}

// Rounds to the nearest; the value must lie in the format's range.
Bytes encode(long double v) {
  Bytes b{};
  if (v == 0) return b;
  const bool negative = v < 0;
  int e;
  long double f = std::frexp(std::fabs(v), &e);  // f in [0.5, 1)
  uint64_t m = uint64_t(std::llround(std::ldexp(f, 40)));
  if (m >> 40) {
    m >>= 1;
    ++e;
  }
  for (int i = 0; i < 5; ++i) b[i] = uint8_t(m >> (8 * i));
  b[4] = uint8_t((b[4] & 0x7F) | (negative ? 0x80 : 0));
  b[5] = uint8_t(e + 128);
  return b;
}

long double ulp(long double v) {
  int e;
  std::frexp(std::fabs(v), &e);
  return std::ldexp(1.0L, e - 40);
}

// The integer part of v (toward zero) modulo 65536, as a 16-bit word.
uint16_t low16(long double v) {
  return static_cast<uint16_t>(static_cast<int64_t>(std::fmod(std::trunc(v), 65536.0L)));
}

long double randomValue(std::mt19937_64& rng, int lowExponent, int highExponent) {
  Bytes b;
  for (int i = 0; i < 5; ++i) b[i] = uint8_t(rng());
  b[5] = uint8_t(lowExponent + int(rng() % uint64_t(highExponent - lowExponent + 1)));
  return decode(b);
}

class Float : public ::testing::Test {
 protected:
  Float() : program(build(Compiler::SmallC, {"DADD"})), m(program, Compiler::SmallC) {
    EXPECT_EQ(program.errors, 0) << program.errorText;
    fa = program.symbol("FA");
  }

  void setFa(const Bytes& b) {
    for (int i = 0; i < 6; ++i) m.memory[fa + i] = b[i];
  }
  Bytes getFa() const {
    Bytes b;
    for (int i = 0; i < 6; ++i) b[i] = m.memory[fa + i];
    return b;
  }
  // Calls a routine that takes a stack operand under its return address and removes it.
  void callWithOperand(const std::string& routine, const Bytes& operand) {
    m.cpu.SP = Machine::kStackTop - 8;
    m.setWord(m.cpu.SP, Machine::kReturn);
    for (int i = 0; i < 6; ++i) m.memory[Machine::kStackTop - 6 + i] = operand[i];
    m.cpu.setDe(0xD1E2);
    ASSERT_TRUE(m.runTo(m.symbol(routine), Machine::kReturn, 200000)) << routine;
    EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop) << routine << " left its operand";
    EXPECT_EQ(m.cpu.de(), 0xD1E2) << routine << " changed DE";
  }
  long double binary(const std::string& routine, long double left, long double right) {
    setFa(encode(right));
    callWithOperand(routine, encode(left));
    return decode(getFa());
  }
  void call(const std::string& routine, uint16_t hl = 0) {
    m.cpu.SP = Machine::kStackTop - 2;
    m.setWord(m.cpu.SP, Machine::kReturn);
    m.cpu.setHl(hl);
    ASSERT_TRUE(m.runTo(m.symbol(routine), Machine::kReturn, 200000)) << routine;
  }
  // Runs until the package reaches QERR; returns its message and whether it then restarts.
  std::string errorOf(const std::string& routine, const Bytes& operand, bool withOperand = true) {
    if (withOperand) {
      m.cpu.SP = Machine::kStackTop - 8;
      for (int i = 0; i < 6; ++i) m.memory[Machine::kStackTop - 6 + i] = operand[i];
    } else {
      m.cpu.SP = Machine::kStackTop - 2;
    }
    m.setWord(m.cpu.SP, Machine::kReturn);
    if (!m.runTo(m.symbol(routine), m.symbol("QERR"), 200000)) return "(no QERR)";
    const std::string message = m.string(m.cpu.hl());
    if (!m.runTo(m.cpu.PC, 0x0000, 1000)) return "(no restart)";
    return message;
  }

  Program program;
  Machine m;
  uint16_t fa = 0;
};

TEST(FloatFormat, HostEncoderKnowsTheLibrarysConstants) {
  EXPECT_EQ(encode(1.0L), (Bytes{0, 0, 0, 0, 0x00, 0x81}));
  EXPECT_EQ(encode(-1.0L), (Bytes{0, 0, 0, 0, 0x80, 0x81}));
  EXPECT_EQ(encode(0.5L), (Bytes{0, 0, 0, 0, 0x00, 0x80}));
  EXPECT_NEAR(double(decode(Bytes{0x22, 0xA2, 0xDA, 0x0F, 0x49, 0x81})), M_PI / 2, 2e-12);
  EXPECT_EQ(decode(Bytes{1, 2, 3, 4, 5, 0}), 0);
}

TEST_F(Float, ConstantsAndIntegerConversion) {
  Bytes pi, half;
  for (int i = 0; i < 6; ++i) {
    pi[i] = m.memory[m.symbol("QPI") + i];
    half[i] = m.memory[m.symbol("QHALFPI") + i];
  }
  EXPECT_EQ(half, (Bytes{0x22, 0xA2, 0xDA, 0x0F, 0x49, 0x81}));
  EXPECT_LE(std::fabs(decode(pi) - 3.14159265358979323846L), ulp(3.14L));
  EXPECT_TRUE(program.has("QSEED"));

  for (int v = -32768; v <= 32767; v += 7) {
    call("QFLOAT", uint16_t(v));
    ASSERT_EQ(decode(getFa()), v) << v;
  }
  for (int v : {0, 1, -1, 32767, -32768, 256, -256}) {
    call("QFLOAT", uint16_t(v));
    ASSERT_EQ(getFa(), encode(v)) << v;
  }
}

// The conversion to int drops the fraction (toward zero), as C's conversion does.
TEST_F(Float, FixTruncatesAndKeepsTheLow16Bits) {
  struct Case {
    long double value;
    int result;
  } cases[] = {{0, 0},
               {0.5L, 0},
               {-0.5L, 0},
               {-1, -1},
               {1.5L, 1},
               {-1.5L, -1},
               {-2.5L, -2},
               {32767.75L, 32767},
               {-32768, -32768},
               {-32767.5L, -32767},
               {-32768.75L, -32768},
               {1e-30L, 0},
               {-1e-30L, 0},
               {12345, 12345},
               {-2, -2},
               {65535.0L / 65536, 0},
               {-65535.0L / 65536, 0}};
  for (const auto& c : cases) {
    setFa(encode(c.value));
    call("QIFIX");
    EXPECT_EQ(int16_t(m.hl()), c.result) << double(c.value);
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    long double v = randomValue(rng, 110, 143);
    if (rng() & 1) v = -v;
    setFa(encode(v));
    call("QIFIX");
    ASSERT_EQ(int16_t(m.hl()), static_cast<int>(v)) << double(v);
  }
  // Beyond int the integer part keeps its low 16 bits, as a conversion through a wider integer
  // does; the machine goes on.
  for (long double v :
       {32768.0L, -32769.0L, 1e10L, -40000.0L, 40000.5L, 65536.0L, -65536.75L, 1e30L, -1e30L}) {
    setFa(encode(v));
    call("QIFIX");
    EXPECT_EQ(m.hl(), low16(decode(encode(v)))) << double(v);
  }
  for (int i = 0; i < 500; ++i) {
    long double v = randomValue(rng, 144, 255);
    if (rng() & 1) v = -v;
    setFa(encode(v));
    call("QIFIX");
    ASSERT_EQ(m.hl(), low16(v)) << double(v);
  }
}

// The unsigned conversions cover 0..65535 both ways; beyond it the integer part keeps its low
// 16 bits, as the signed conversion does.
TEST_F(Float, UnsignedConversionsCoverTheWholeWord) {
  for (unsigned v = 0; v <= 65535; v += 5) {
    call("QUFLOAT", uint16_t(v));
    ASSERT_EQ(decode(getFa()), v) << v;
    call("QUIFIX");
    ASSERT_EQ(m.hl(), v) << v;
  }
  for (unsigned v : {0u, 1u, 32767u, 32768u, 40000u, 65535u}) {
    call("QUFLOAT", uint16_t(v));
    ASSERT_EQ(getFa(), encode(v)) << v;
  }
  for (long double v : {65535.75L, 0.5L, -0.5L, 32768.5L}) {
    setFa(encode(v));
    call("QUIFIX");
    EXPECT_EQ(m.hl(), static_cast<unsigned>(v)) << double(v);
  }
  for (long double v : {65536.0L, -1.0L, -40000.0L, 1e10L, 65537.5L}) {
    setFa(encode(v));
    call("QUIFIX");
    EXPECT_EQ(m.hl(), low16(v)) << double(v);
  }
  // The signed conversion is unchanged after an unsigned one.
  setFa(encode(-5));
  call("QIFIX");
  EXPECT_EQ(int16_t(m.hl()), -5);
}

TEST_F(Float, ArithmeticAgreesWithTheHostWithinOneUnit) {
  std::mt19937_64 rng(2024);
  struct Op {
    const char* routine;
    long double (*apply)(long double, long double);
  } ops[] = {{"DADD", [](long double a, long double b) { return a + b; }},
             {"DSUB", [](long double a, long double b) { return a - b; }},
             {"DMUL", [](long double a, long double b) { return a * b; }},
             {"DDIV", [](long double a, long double b) { return a / b; }}};
  std::vector<std::pair<long double, long double>> pairs = {
      {1, 1},     {1, -1}, {0, 5},       {5, 0},        {-3, 0.25L}, {1e10L, 1},
      {1, 1e10L}, {7, 7},  {0.1L, 0.2L}, {-2.5L, 2.5L}, {1, 1e-12L}, {3, -1e-13L}};
  // Neighbours that cancel almost entirely.
  pairs.emplace_back(decode(Bytes{1, 0, 0, 0, 0, 0x90}), decode(Bytes{0, 0, 0, 0, 0, 0x90}));
  pairs.emplace_back(decode(Bytes{0, 0, 0, 0, 0, 0x90}),
                     decode(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x8F}));
  for (int i = 0; i < 3000; ++i) {
    long double a = randomValue(rng, 90, 166), b = randomValue(rng, 90, 166);
    if (i % 3 == 0) b = randomValue(rng, 125, 131);
    if (rng() & 1) a = -a;
    if (rng() & 1) b = -b;
    pairs.emplace_back(a, b);
  }
  for (auto& [a, b] : pairs) {  // the values the format holds
    a = decode(encode(a));
    b = decode(encode(b));
  }
  for (const auto& op : ops) {
    for (auto [a, b] : pairs) {
      if (std::string(op.routine) == "DDIV" && b == 0) continue;
      const long double want = op.apply(a, b);
      const long double got = binary(op.routine, a, b);
      if (decode(encode(want)) == want)
        ASSERT_EQ(got, want) << op.routine << " " << double(a) << ", " << double(b);
      else
        ASSERT_LE(std::fabs(got - want), ulp(want))
            << op.routine << " " << double(a) << ", " << double(b) << " gave " << double(got);
    }
  }
}

// The sum of two numbers, exact in 128 bits, rounded to the format's 40 bits to the nearest
// (a tie away from zero, as the package rounds); the operands' exponents differ by at most 48.
long double roundedSum(long double a, long double b) {
  if (a == 0 || b == 0) return a + b;
  if (std::fabs(a) < std::fabs(b)) std::swap(a, b);
  int ea, eb;
  const long double fa = std::frexp(a, &ea), fb = std::frexp(b, &eb);
  const int shift = ea - eb;
  __int128 sum = (__int128(std::llround(std::ldexp(fa, 40))) << shift) +
                 __int128(std::llround(std::ldexp(fb, 40)));
  const bool negative = sum < 0;
  unsigned __int128 magnitude = negative ? -sum : sum;
  int dropped = 0;
  while (magnitude >> (40 + dropped)) ++dropped;
  if (dropped > 0) {
    const auto half = static_cast<unsigned __int128>(1) << (dropped - 1);
    magnitude = (magnitude + half) >> dropped;
  }
  const long double v = std::ldexp((long double)(uint64_t)magnitude, eb - 40 + dropped);
  return negative ? -v : v;
}

// Far-apart exponents: the bits of the smaller operand that leave the guard byte decide the
// rounding of a difference, so the result is the nearest number, not one unit off.
TEST_F(Float, AdditionAndSubtractionRoundToTheNearest) {
  std::mt19937_64 rng(65);
  for (int i = 0; i < 4000; ++i) {
    const int high = 120 + int(rng() % 16), apart = 1 + int(rng() % 48);
    long double a = randomValue(rng, high, high), b = randomValue(rng, high - apart, high - apart);
    if (rng() & 1) a = -a;
    if (rng() & 1) b = -b;
    if (rng() & 1) std::swap(a, b);
    ASSERT_EQ(binary("DADD", a, b), roundedSum(a, b)) << double(a) << " + " << double(b);
    ASSERT_EQ(binary("DSUB", a, b), roundedSum(a, -b)) << double(a) << " - " << double(b);
  }
}

TEST_F(Float, ComparisonsAreExact) {
  const char* names[] = {"DEQ", "DNE", "DLT", "DLE", "DGT", "DGE"};
  std::mt19937_64 rng(9);
  std::vector<long double> values = {0, 1, -1, 0.5L, -0.5L, 2, 1e-20L, -1e-20L, 1e20L};
  values.push_back(decode(Bytes{1, 0, 0, 0, 0, 0x81}));  // just above 1
  values.push_back(decode(Bytes{0, 0, 0, 0, 1, 0x81}));
  for (int i = 0; i < 12; ++i)
    values.push_back(randomValue(rng, 120, 140) * ((rng() & 1) ? 1 : -1));
  const Bytes negativeZero{0, 0, 0, 0, 0x80, 0};
  for (long double a : values) {
    for (long double b : values) {
      const bool want[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
      for (int k = 0; k < 6; ++k) {
        setFa(encode(b));
        callWithOperand(names[k], encode(a));
        ASSERT_EQ(m.hl(), want[k] ? 1 : 0) << names[k] << " " << double(a) << ", " << double(b);
      }
    }
  }
  // A zero with the sign bit set (MINUSFA of 0) still equals 0.
  setFa(negativeZero);
  callWithOperand("DEQ", encode(0));
  EXPECT_EQ(m.hl(), 1);
  setFa(encode(-1));
  callWithOperand("DGT", negativeZero);
  EXPECT_EQ(m.hl(), 1);
}

TEST_F(Float, RoundingFunctionsAndSign) {
  struct Case {
    long double value, floor, ceil;
  } cases[] = {{0, 0, 0},
               {2.5L, 2, 3},
               {-2.5L, -3, -2},
               {0.25L, 0, 1},
               {-0.25L, -1, 0},
               {7, 7, 7},
               {-7, -7, -7},
               {-0.999L, -1, 0},
               {1e15L, 1e15L, 1e15L},
               {-65535.5L, -65536, -65535},
               {decode(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x9F}), -2147483648.0L, -2147483647.0L}};
  for (const auto& c : cases) {
    setFa(encode(c.value));
    call("QFLOOR");
    EXPECT_EQ(decode(getFa()), c.floor) << "floor " << double(c.value);
    setFa(encode(c.value));
    call("QCEIL");
    EXPECT_EQ(decode(getFa()), c.ceil) << "ceil " << double(c.value);
    const long double held = decode(encode(c.value));
    setFa(encode(c.value));
    call("QFABS");
    EXPECT_EQ(decode(getFa()), std::fabs(held));
    setFa(encode(c.value));
    call("MINUSFA");
    EXPECT_EQ(decode(getFa()), -held);
  }
  std::mt19937_64 rng(77);
  for (int i = 0; i < 500; ++i) {
    const long double v = randomValue(rng, 100, 170) * ((rng() & 1) ? 1 : -1);
    setFa(encode(v));
    call("QFLOOR");
    ASSERT_EQ(decode(getFa()), std::floor(v)) << double(v);
  }
}

TEST_F(Float, LoadsStoresAndTheStackOperand) {
  const Bytes x = encode(3.25L), y = encode(-0.125L);
  const uint16_t at = 0x8000;
  for (int i = 0; i < 6; ++i) m.memory[at + i] = x[i];
  call("DLOAD", at);
  EXPECT_EQ(getFa(), x);
  EXPECT_EQ(m.hl(), at);
  setFa(y);
  call("DSTORE", at + 8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory[at + 8 + i], y[i]);

  // DPUSH: FA under the return address, in memory order.
  setFa(x);
  m.cpu.SP = Machine::kStackTop - 2;
  m.setWord(m.cpu.SP, Machine::kReturn);
  m.cpu.setHl(0x1234);
  ASSERT_TRUE(m.runTo(m.symbol("DPUSH"), Machine::kReturn, 1000));
  EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop - 6);
  EXPECT_EQ(m.hl(), 0x1234);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory[Machine::kStackTop - 6 + i], x[i]);

  // DPUSH2: under the return address and the word below it, which stays on top.
  setFa(y);
  m.cpu.SP = Machine::kStackTop - 4;
  m.setWord(Machine::kStackTop - 2, 0xABCD);
  m.setWord(m.cpu.SP, Machine::kReturn);
  ASSERT_TRUE(m.runTo(m.symbol("DPUSH2"), Machine::kReturn, 1000));
  EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop - 8);
  EXPECT_EQ(m.word(Machine::kStackTop - 8), 0xABCD);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory[Machine::kStackTop - 6 + i], y[i]);
  EXPECT_EQ(m.hl(), 0x1234);

  // DLDPSH loads and pushes; DSWAP exchanges FA with the pushed operand and leaves it there.
  for (int i = 0; i < 6; ++i) m.memory[at + i] = x[i];
  m.cpu.SP = Machine::kStackTop - 2;
  m.setWord(m.cpu.SP, Machine::kReturn);
  m.cpu.setHl(at);
  ASSERT_TRUE(m.runTo(m.symbol("DLDPSH"), Machine::kReturn, 1000));
  EXPECT_EQ(getFa(), x);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory[Machine::kStackTop - 6 + i], x[i]);
  setFa(y);
  m.cpu.SP = Machine::kStackTop - 8;
  m.setWord(m.cpu.SP, Machine::kReturn);
  ASSERT_TRUE(m.runTo(m.symbol("DSWAP"), Machine::kReturn, 1000));
  EXPECT_EQ(getFa(), x);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory[Machine::kStackTop - 6 + i], y[i]);
  EXPECT_EQ(uint16_t{m.cpu.SP}, Machine::kStackTop - 6);
}

TEST_F(Float, OverflowAndDivisionByZeroGoThroughQerrAndRestart) {
  setFa(encode(0));
  EXPECT_EQ(errorOf("DDIV", encode(1)), "Division by zero");
  setFa(encode(1e30L));
  EXPECT_EQ(errorOf("DMUL", encode(1e30L)), "Arithmetic overflow");
  setFa(encode(1e-30L));
  EXPECT_EQ(errorOf("DDIV", encode(1e30L)), "Arithmetic overflow");
  const Bytes largest{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
  setFa(largest);
  EXPECT_EQ(errorOf("DADD", largest), "Arithmetic overflow");
  // Too small to represent: 0, no error.
  EXPECT_EQ(binary("DMUL", 1e-30L, 1e-30L), 0);
}

TEST(FloatLink, AnyNameLinksTheWholePackageOnce) {
  const base::StringList lines = ccomp::builtinLibraryLines();
  ccomp::AutoLinker linker(&lines);
  linker.ClearLinkLists();
  linker.LinkRoutine("DADD", &linker.Pending);
  const int once = linker.Pending.count();
  linker.LinkRoutine("DSUB", &linker.Pending);
  linker.LinkRoutine("QIFIX", &linker.Pending);
  EXPECT_EQ(linker.Pending.count(), once);
  int labels = 0;
  for (int i = 0; i < linker.Pending.count(); ++i) labels += linker.Pending[i] == "DSUB:";
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace libtest
