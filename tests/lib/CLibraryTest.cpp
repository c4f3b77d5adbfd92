// The C library functions, called by each compiler's convention: Small C with the arguments on
// the stack, Fast C with the last one in HL and the others in the cells before the entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

class CLibrary : public ::testing::TestWithParam<Compiler> {
 protected:
  Program build(const std::vector<std::string>& routines) {
    Program p = libtest::build(GetParam(), routines);
    EXPECT_EQ(p.errors, 0) << p.errorText;
    return p;
  }
};

constexpr uint16_t kA = 0x8000, kB = 0x9000;

TEST_P(CLibrary, StringCopyLengthConcatenation) {
  Program p = build({"qstrlen", "qstrcpy", "qstrcat"});
  Machine m(p, GetParam());
  for (const std::string& s : {std::string(), std::string("abc"), std::string(300, 'x')}) {
    m.setBytes(kA, s);
    ASSERT_TRUE(m.callC("qstrlen", {kA}));
    EXPECT_EQ(m.hl(), s.size());
  }
  m.setBytes(kA, "hello");
  m.setBytes(kB, "XXXXXXXXXX");
  ASSERT_TRUE(m.callC("qstrcpy", {kB, kA}));
  EXPECT_EQ(m.hl(), kB);
  EXPECT_EQ(m.string(kB), "hello");
  EXPECT_EQ(m.memory[kB + 6], 'X');

  m.setBytes(kA, " world");
  ASSERT_TRUE(m.callC("qstrcat", {kB, kA}));
  EXPECT_EQ(m.hl(), kB);
  EXPECT_EQ(m.string(kB), "hello world");
  m.setBytes(kA, "");
  ASSERT_TRUE(m.callC("qstrcat", {kB, kA}));
  EXPECT_EQ(m.string(kB), "hello world");
}

// The result is the first difference of bytes taken as a signed byte, so 80h against 00h is
// negative whichever string holds it.
TEST_P(CLibrary, StringAndMemoryComparisons) {
  Program p = build({"qstrcmp", "qmemcmp"});
  Machine m(p, GetParam());
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {{"abc", "abc", 0}, {"", "", 0},       {"abc", "abd", -1},
               {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
               {"\x80", "", -1},  {"", "\x80", -1},  {"A\x7F", "A\x01", 1}};
  for (const auto& c : cases) {
    m.setBytes(kA, c.a);
    m.setBytes(kB, c.b);
    ASSERT_TRUE(m.callC("qstrcmp", {kA, kB}));
    const int r = int16_t(m.hl());
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "strcmp '" << c.a << "' '" << c.b << "'";
    const uint16_t length = uint16_t(std::max(c.a.size(), c.b.size()) + 1);
    ASSERT_TRUE(m.callC("qmemcmp", {kA, kB, length}));
    EXPECT_EQ(uint16_t(int16_t(r)), m.hl()) << "memcmp '" << c.a << "' '" << c.b << "'";
  }
  m.setBytes(kA, "abc");
  m.setBytes(kB, "abd");
  ASSERT_TRUE(m.callC("qstrcmp", {kA, kB}));
  EXPECT_EQ(int16_t(m.hl()), -1);
  ASSERT_TRUE(m.callC("qmemcmp", {kA, kB, 2}));
  EXPECT_EQ(m.hl(), 0);
  // A length of 0 compares all 65536 bytes (here a buffer with itself).
  ASSERT_TRUE(m.callC("qmemcmp", {kA, kA, 0}, 10000000));
  EXPECT_EQ(m.hl(), 0);
  EXPECT_GT(m.tstatesUsed, 65536u * 30);
}

TEST_P(CLibrary, MemoryCopyAndFill) {
  Program p = build({"qmemcpy", "qmemset"});
  Machine m(p, GetParam());
  m.setBytes(kA, "0123456789");
  ASSERT_TRUE(m.callC("qmemcpy", {kB, kA, 4}));
  EXPECT_EQ(m.string(kB).substr(0, 4), "0123");
  EXPECT_NE(m.memory[kB + 4], '4');
  ASSERT_TRUE(m.callC("qmemset", {kB, 0x1AA, 3}));
  EXPECT_EQ(m.memory[kB + 0], 0xAA);
  EXPECT_EQ(m.memory[kB + 2], 0xAA);
  EXPECT_EQ(m.memory[kB + 3], '3');
  ASSERT_TRUE(m.callC("qmemset", {kB, 0x55, 1}));
  EXPECT_EQ(m.memory[kB], 0x55);
  EXPECT_EQ(m.memory[kB + 1], 0xAA);
  // A length of 0 copies 65536 bytes: over itself, so nothing changes but the time.
  ASSERT_TRUE(m.callC("qmemcpy", {kA, kA, 0}, 10000000));
  EXPECT_GT(m.tstatesUsed, 65536u * 21 - 100);
  EXPECT_EQ(m.string(kA), "0123456789");
}

TEST_P(CLibrary, NumberTexts) {
  Program p = build({"qitoa", "qutoa", "qitos", "qutos"});
  Machine m(p, GetParam());
  struct Case {
    const char* function;
    int value;
    const char* text;
  } cases[] = {{"qitoa", 0, "0"},          {"qitoa", -32768, "-32768"}, {"qitoa", 32767, "32767"},
               {"qitoa", -1, "-1"},        {"qitoa", 1000, "1000"},     {"qutoa", 65535, "65535"},
               {"qutoa", 0x8000, "32768"}, {"qutoa", 7, "7"},           {"qitos", -12345, "-12345"},
               {"qutos", 65535, "65535"}};
  for (const auto& c : cases) {
    const bool fixed = std::string(c.function).back() == 's';
    m.setBytes(kB, "##########");
    ASSERT_TRUE(fixed ? m.callC(c.function, {uint16_t(c.value)})
                      : m.callC(c.function, {uint16_t(c.value), kB}));
    const uint16_t where = fixed ? 6592 : kB;
    EXPECT_EQ(m.hl(), where) << c.function;
    EXPECT_EQ(m.string(where), c.text) << c.function << " " << c.value;
  }
}

TEST_P(CLibrary, SmallHelpers) {
  Program p = build({"qabs", "qUINT", "qMin", "qMax", "qUMin", "qUMax", "qchr"});
  Machine m(p, GetParam());
  struct Case {
    const char* function;
    std::vector<uint16_t> args;
    uint16_t result;
  } cases[] = {
      {"qabs", {uint16_t(-5)}, 5},
      {"qabs", {5}, 5},
      {"qabs", {0x8000}, 0x8000},
      {"qUINT", {0xFF80}, 0x80},
      {"qMin", {1, 5}, 1},
      {"qMax", {1, 5}, 5},
      {"qMin", {32767, 0xFFFF}, 0xFFFF},
      {"qMax", {32767, 0xFFFF}, 32767},
      {"qMin", {0x8000, 32767}, 0x8000},
      {"qMax", {0x8000, 32767}, 32767},
      {"qMin", {7, 7}, 7},
      {"qUMin", {1, 5}, 1},
      {"qUMax", {1, 5}, 5},
      {"qUMin", {32767, 0xFFFF}, 32767},
      {"qUMax", {32767, 0xFFFF}, 0xFFFF},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.callC(c.function, c.args));
    EXPECT_EQ(m.hl(), c.result) << c.function << " " << c.args[0];
  }
  ASSERT_TRUE(m.callC("qchr", {'Q'}));
  const uint16_t buffer = m.hl();
  EXPECT_EQ(m.string(buffer), "Q");
  ASSERT_TRUE(m.callC("qchr", {'z'}));
  EXPECT_EQ(m.hl(), buffer);
  EXPECT_EQ(m.string(buffer), "z");
}

// Records of 4 bytes: the key word, then a tag that shows whether equal keys kept their order.
TEST_P(CLibrary, SortByIntSortsRecordsByTheirFirstWord) {
  Program p = build({"qSortByInt"});
  Machine m(p, GetParam());
  auto load = [&](const std::vector<uint16_t>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      m.setWord(uint16_t(kA + 4 * i), keys[i]);
      m.setWord(uint16_t(kA + 4 * i + 2), uint16_t(i));
    }
  };
  auto order = [&](size_t n) {
    std::vector<std::pair<uint16_t, uint16_t>> r;
    for (size_t i = 0; i < n; ++i)
      r.emplace_back(m.word(uint16_t(kA + 4 * i)), m.word(uint16_t(kA + 4 * i + 2)));
    return r;
  };
  using Order = std::vector<std::pair<uint16_t, uint16_t>>;
  load({500, 3, 0xFFFF, 3, 0, 70});
  ASSERT_TRUE(m.callC("qSortByInt", {kA, 6, 4, 1}));
  EXPECT_EQ(order(6), (Order{{0, 4}, {3, 1}, {3, 3}, {70, 5}, {500, 0}, {0xFFFF, 2}}));
  load({500, 3, 0xFFFF, 3, 0, 70});
  ASSERT_TRUE(m.callC("qSortByInt", {kA, 6, 4, 0}));
  EXPECT_EQ(order(6), (Order{{0xFFFF, 2}, {500, 0}, {70, 5}, {3, 1}, {3, 3}, {0, 4}}));
  // Fewer than two records, a negative count: nothing moves.
  for (uint16_t count : {0, 1, 0xFFFF}) {
    load({9, 1});
    ASSERT_TRUE(m.callC("qSortByInt", {kA, count, 4, 1}));
    EXPECT_EQ(order(2), (Order{{9, 0}, {1, 1}})) << count;
  }
  // Two equal keys: one pass, no swap.
  load({8, 8});
  ASSERT_TRUE(m.callC("qSortByInt", {kA, 2, 4, 1}));
  EXPECT_EQ(order(2), (Order{{8, 0}, {8, 1}}));
}

TEST_P(CLibrary, TrimsWorkInPlaceAndStayInsideTheString) {
  Program p = build({"qTrimLeft", "qTrimRight", "qTrimLeftRight"});
  Machine m(p, GetParam());
  struct Case {
    const char* function;
    const char* in;
    const char* out;
  } cases[] = {{"qTrimLeft", "  ab", "ab"},
               {"qTrimLeft", "ab  ", "ab  "},
               {"qTrimLeft", "   ", ""},
               {"qTrimLeft", "", ""},
               {"qTrimRight", "ab  ", "ab"},
               {"qTrimRight", "  ab", "  ab"},
               {"qTrimRight", "   ", ""},
               {"qTrimRight", "", ""},
               {"qTrimLeftRight", "  a b  ", "a b"},
               {"qTrimLeftRight", "    ", ""}};
  for (const auto& c : cases) {
    m.memory[kA - 1] = ' ';
    m.setBytes(kA, c.in);
    ASSERT_TRUE(m.callC(c.function, {kA}));
    EXPECT_EQ(m.hl(), kA) << c.function;
    EXPECT_EQ(m.string(kA), c.out) << c.function << " '" << c.in << "'";
    EXPECT_EQ(m.memory[kA - 1], ' ') << c.function << " wrote before the string";
  }
}

TEST_P(CLibrary, FindByteSearchesToTheLastByte) {
  Program p = build({"qFindByte"});
  Machine m(p, GetParam());
  m.setBytes(kA, "abcabcZ");
  struct Case {
    uint16_t size, byte, index;
  } cases[] = {{7, 'Z', 6},      {6, 'Z', 0xFFFF}, {7, 'c', 2},  {7, 'a', 0},
               {7, 'q', 0xFFFF}, {0, 'a', 0xFFFF}, {1, 0x161, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m.callC("qFindByte", {kA, c.size, c.byte}));
    EXPECT_EQ(m.hl(), c.index) << c.size << " " << char(c.byte);
  }
}

TEST_P(CLibrary, SquareRootsAreTheLargestRootNotAboveTheValue) {
  Program p = build({"qisqrt", "qSqrtFast"});
  Machine m(p, GetParam());
  std::vector<unsigned> values = {0,  1,  2,  3,   4,   5,     8,     9,
                                  15, 16, 17, 255, 256, 65024, 65025, 65535};
  for (unsigned r = 2; r < 256; r += 7) {
    values.push_back(r * r - 1);
    values.push_back(r * r);
  }
  for (unsigned v = 0; v < 65536; v += 97) values.push_back(v);
  uint64_t slow = 0, fast = 0;
  for (unsigned v : values) {
    const unsigned want = unsigned(std::sqrt(double(v)));
    ASSERT_TRUE(m.callC("qisqrt", {uint16_t(v)}));
    EXPECT_EQ(m.hl(), want) << "isqrt " << v;
    slow += m.tstatesUsed;
    ASSERT_TRUE(m.callC("qSqrtFast", {uint16_t(v)}));
    EXPECT_EQ(m.hl(), want) << "SqrtFast " << v;
    fast += m.tstatesUsed;
  }
  EXPECT_LT(fast, slow);
}

INSTANTIATE_TEST_SUITE_P(BothCompilers, CLibrary,
                         ::testing::Values(Compiler::SmallC, Compiler::FastC), compilerName);

}  // namespace
}  // namespace libtest
