// The C library functions, called by each compiler's convention: Small C with the arguments on
// the stack, Fast C with the last one in HL and the others in the cells before the entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The result is the difference of the first differing bytes taken as unsigned bytes, as C
// compares them: an accented letter (E1h) sorts after every ASCII letter.
TEST_P(CLibrary, StringAndMemoryComparisons) {
  Program p = build({"qstrcmp", "qmemcmp"});
  Machine m(p, GetParam());
  const std::string cases[][2] = {{"abc", "abc"},
                                  {"", ""},
                                  {"abc", "abd"},
                                  {"abd", "abc"},
                                  {"ab", "abc"},
                                  {"abc", "ab"},
                                  {"\x80", ""},
                                  {"", "\x80"},
                                  {"A\x7F", "A\x01"},
                                  {"\xE1", "z"},
                                  {"z", "\xE1"},
                                  {"\xFF", "\x01"},
                                  {"\x01", "\xFF"},
                                  {"a\xE1"
                                   "b",
                                   "a\x7F"},
                                  {"\x80", "\x7F"}};
  for (const auto& [a, b] : cases) {
    m.setBytes(kA, a);
    m.setBytes(kB, b);
    const size_t differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    const int want = int(uint8_t(a.c_str()[differ])) - int(uint8_t(b.c_str()[differ]));
    ASSERT_TRUE(m.callC("qstrcmp", {kA, kB}));
    EXPECT_EQ(int16_t(m.hl()), want) << "strcmp '" << a << "' '" << b << "'";
    const int host = std::strcmp(a.c_str(), b.c_str());
    EXPECT_EQ((want > 0) - (want < 0), (host > 0) - (host < 0)) << a << " " << b;
    const uint16_t length = uint16_t(std::max(a.size(), b.size()) + 1);
    ASSERT_TRUE(m.callC("qmemcmp", {kA, kB, length}));
    EXPECT_EQ(int16_t(m.hl()), want) << "memcmp '" << a << "' '" << b << "'";
  }
  m.setBytes(kA, "abc");
  m.setBytes(kB, "abd");
  ASSERT_TRUE(m.callC("qstrcmp", {kA, kB}));
  EXPECT_EQ(int16_t(m.hl()), -1);
  ASSERT_TRUE(m.callC("qmemcmp", {kA, kB, 2}));
  EXPECT_EQ(m.hl(), 0);
  // No bytes compare equal, whatever the buffers hold.
  ASSERT_TRUE(m.callC("qmemcmp", {kA, kB, 0}, 1000));
  EXPECT_EQ(m.hl(), 0);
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
  // A length of 0 writes nothing: the whole memory stays as it was.
  const std::array<uint8_t, 65536> before = m.memory;
  ASSERT_TRUE(m.callC("qmemcpy", {kB, kA, 0}, 1000));
  ASSERT_TRUE(m.callC("qmemset", {kB, 0x55, 0}, 1000));
  for (size_t a = 0; a < 0xE000; ++a) ASSERT_EQ(m.memory[a], before[a]) << a;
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

// Records of 4 bytes: the key word, a signed int, then a tag that shows whether equal keys kept
// their order.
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
  EXPECT_EQ(order(6), (Order{{0xFFFF, 2}, {0, 4}, {3, 1}, {3, 3}, {70, 5}, {500, 0}}));
  load({500, 3, 0xFFFF, 3, 0, 70});
  ASSERT_TRUE(m.callC("qSortByInt", {kA, 6, 4, 0}));
  EXPECT_EQ(order(6), (Order{{500, 0}, {70, 5}, {3, 1}, {3, 3}, {0, 4}, {0xFFFF, 2}}));
  // The extremes of int and their neighbours, against the host's stable sort.
  const std::vector<int16_t> keys = {-100, 9, 32767, -32768, 0, -1, 1, -32767, 32766, -100};
  std::vector<uint16_t> words(keys.begin(), keys.end());
  for (int ascending : {1, 0}) {
    load(words);
    ASSERT_TRUE(m.callC("qSortByInt", {kA, uint16_t(keys.size()), 4, uint16_t(ascending)}));
    std::vector<std::pair<int16_t, uint16_t>> want;
    for (size_t i = 0; i < keys.size(); ++i) want.emplace_back(keys[i], uint16_t(i));
    std::stable_sort(want.begin(), want.end(), [&](const auto& x, const auto& y) {
      return ascending ? x.first < y.first : x.first > y.first;
    });
    Order expected;
    for (const auto& [key, tag] : want) expected.emplace_back(uint16_t(key), tag);
    EXPECT_EQ(order(keys.size()), expected) << "ascending " << ascending;
  }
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
  // Records shorter than the key (or of a negative size) are left as they are, and the call
  // returns: with 1-byte records the keys overlap and a pass would never end.
  for (uint16_t size : {0, 1, 0xFFFF, 0x8000}) {
    m.setBytes(kA, std::string("\x00\x00\x80\x01", 4));
    ASSERT_TRUE(m.callC("qSortByInt", {kA, 3, size, 1})) << size;
    EXPECT_EQ(m.word(kA), 0) << size;
    EXPECT_EQ(m.word(kA + 2), 0x0180) << size;
  }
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
