// Values placed in fields, counts, bytes written twice, memory blocks at the
// top of memory and data items: each either gives the right bytes or is
// named at its line.
#include <gtest/gtest.h>

#include "AsmTestUtil.h"

using namespace tvc::test;

namespace {
struct ValueCase {
  std::vector<std::string> lines;  // after " org 8000h", which is line 1
  std::vector<uint8_t> bytes;      // from 8000h; not checked when the run has errors
  std::set<int> warned;            // source lines with a warning
  std::set<int> refused;           // source lines with an error
};

void checkValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    std::vector<std::string> lines = {" org 8000h"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const PaneRun r = assembleWithPane(lines);
    std::set<int> warned, refused;
    for (const auto& w : r.warnings) warned.insert(sourceLineNamed(w));
    for (const auto& e : r.errors) refused.insert(sourceLineNamed(e));
    std::string all;
    for (const auto* list : {&r.errors, &r.warnings})
      for (const auto& l : *list) all += l + "\n";
    EXPECT_EQ(refused, c.refused) << c.lines[0] << "\n" << all;
    EXPECT_EQ(warned, c.warned) << c.lines[0] << "\n" << all;
    if (c.refused.empty()) {
      EXPECT_EQ(bytesOf(*r.assembler), c.bytes) << c.lines[0];
    }
  }
}
}  // namespace

TEST(ValueChecks, AValueThatDoesNotFitItsFieldIsWarnedAtItsLine) {
  // A string whose length byte would count it modulo 256.
  const auto pstr = [](size_t n) {
    ValueCase c{{" pstr \"" + std::string(n, 'a') + "\""}, {static_cast<uint8_t>(n)}, {}, {}};
    c.bytes.insert(c.bytes.end(), n, 'a');
    if (n > 255) c.warned = {2};
    return c;
  };
  checkValues({pstr(255), pstr(256)});
  checkValues({
      {{" db 255, -128, -1"}, bytes({0xFF, 0x80, 0xFF}), {}, {}},
      {{" db 256"}, bytes({0x00}), {2}, {}},
      {{" db 300"}, bytes({0x2C}), {2}, {}},
      {{" db -129"}, bytes({0x7F}), {2}, {}},
      {{" dw 65535, -32768"}, bytes({0xFF, 0xFF, 0x00, 0x80}), {}, {}},
      {{" dw 70000"}, bytes({0x70, 0x11}), {2}, {}},
      {{" dw -32769"}, bytes({0xFF, 0x7F}), {2}, {}},
      {{" ld a,256"}, bytes({0x3E, 0x00}), {2}, {}},
      {{" ld a,-128"}, bytes({0x3E, 0x80}), {}, {}},
      {{" ld (hl),256"}, bytes({0x36, 0x00}), {2}, {}},
      {{" ld (ix+5),300"}, bytes({0xDD, 0x36, 0x05, 0x2C}), {2}, {}},
      {{" ld bc,10000h"}, bytes({0x01, 0x00, 0x00}), {2}, {}},
      {{" ld hl,(10000h)"}, bytes({0x2A, 0x00, 0x00}), {2}, {}},
      {{" jp 10000h"}, bytes({0xC3, 0x00, 0x00}), {2}, {}},
      {{" call 12345h"}, bytes({0xCD, 0x45, 0x23}), {2}, {}},
      {{" ld a,'ab'"}, bytes({0x3E, 0x62}), {2}, {}},
      {{" cp -1", " and -128", " out (-1),a"}, bytes({0xFE, 0xFF, 0xE6, 0x80, 0xD3, 0xFF}), {}, {}},
      {{" cp -129"}, {}, {}, {2}},
      // Forward references: the value is checked once it is known.
      {{" db V", "V equ 300"}, bytes({0x2C}), {2}, {}},
      {{" ld bc,W", "W equ 70000"}, bytes({0x01, 0x70, 0x11}), {2}, {}},
      {{" ld a,M", " dw M", "M equ -1"}, bytes({0x3E, 0xFF, 0xFF, 0xFF}), {}, {}},
      {{" cp V", "V equ 300"}, {}, {}, {2}},
      // As the same constant is: an immediate or a port that does not fit.
      {{" cp LATER", "LATER: nop"}, {}, {}, {2}},
      {{" out (LATER),a", "LATER: nop"}, {}, {}, {2}},
      {{" add a,LATER", "LATER equ -129"}, {}, {}, {2}},
      // Constants known before their use.
      {{"V equ 300", " db V", " ld de,V*1000"}, bytes({0x2C, 0x11, 0xE0, 0x93}), {3, 4}, {}},
      {{" prgentry 10000h", " nop"}, bytes({0x00}), {2}, {}},
  });
}

TEST(ValueChecks, CountsAndAddressesAbove16BitsAreRefused) {
  checkValues({
      {{" ds 70000"}, {}, {}, {2}},
      {{" ds 65536"}, {}, {}, {2}},
      {{" ds -1"}, {}, {}, {2}},
      {{" org 10000h"}, {}, {}, {2}},
      {{" phase 65536"}, {}, {}, {2}},
      {{" nop", " mblock 10001h", " endmb"}, {}, {}, {3}},
      {{" ds 3,-1"}, bytes({0xFF, 0xFF, 0xFF}), {}, {}},
      {{" ds 2,256"}, {}, {}, {2}},
  });
  const PaneRun r = assembleWithPane({" org 8000h", " ds 70000"});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("'ds' direktíva értéke (70000)"), std::string::npos) << r.errors[0];
}

TEST(ValueChecks, BytesWrittenOverBytesAlreadyWrittenAreWarnedAtTheLineThatWritesAgain) {
  checkValues({
      {{" ld a,1", " org 8001h", " db 0EEh"}, bytes({0x3E, 0xEE}), {4}, {}},
      {{" ld a,1", " nop", " mblock 8001h", " db 1,2", " endmb", " ret"},
       bytes({0x3E, 0x01, 0x02, 0xC9}),
       {5},
       {}},
      {{" ds 4", " org 8002h", " ds 4,7"}, bytes({0, 0, 7, 7, 7, 7}), {4}, {}},
      {{" db 1,2", " org 8001h", " db 3,4", " org 8000h", " dw 0"}, bytes({0, 0}), {4, 6}, {}},
      // Blocks side by side, a block reopened where it ended: nothing is lost.
      {{" nop", " mblock 9000h", " ds 1", " endmb", " mblock 9000h", " ds 1", " endmb",
        " mblock 9002h", " ds 1", " endmb", " ret"},
       bytes({0x00, 0xC9}),
       {},
       {}},
  });
  // Each line whose bytes were written over is named with its range.
  const PaneRun r = assembleWithPane({" org 8000h", " ld a,1", " ld b,2", " org 8001h", " dw 0"});
  std::vector<std::string> overwrites;
  for (const auto& w : r.warnings)
    if (w.find("felülírja") != std::string::npos) overwrites.push_back(w.substr(12));
  EXPECT_EQ(overwrites, (std::vector<std::string>{
                            "A sor felülírja a(z) $8001 - $8001 címen a(z) test.zq80asm 2. sora "
                            "által már megírt bájtokat [Sor: 5]  [Modul: /tmp/test.zq80asm]",
                            "A sor felülírja a(z) $8002 - $8002 címen a(z) test.zq80asm 3. sora "
                            "által már megírt bájtokat [Sor: 5]  [Modul: /tmp/test.zq80asm]"}));
  // A line that wraps round the whole memory writes over its own bytes only:
  // it is refused for the wrap, not warned of as writing over a line.
  const PaneRun wrapped =
      assembleWithPane({" org 100h", " db \"" + std::string(0x10004, 'A') + "\""});
  EXPECT_FALSE(wrapped.errors.empty());
  for (const auto& w : wrapped.warnings) EXPECT_EQ(w.find("felülírja"), std::string::npos) << w;
}

TEST(ValueChecks, AMemoryBlockEndsAtTheTopOfMemory) {
  checkValues({
      {{" nop", " memblock 0FDE8h", "buf: ds 2000", " endmb"}, {}, {}, {4}},
      {{" nop", " mblock 0FFFEh", " db 1,2", " db 3", " endmb"}, {}, {4}, {5}},
      {{" nop", " mblock 0FFF0h", " ds 16", " endmb", " ret"}, bytes({0x00, 0xC9}), {}, {}},
  });
}

TEST(ValueChecks, DataItemsGiveThePeersBytesOrAnError) {
  checkValues({
      {{" db 1 2,3"}, {}, {}, {2}},
      {{" db 1 + 2, ( 3 ) * 2"}, bytes({0x03, 0x06}), {}, {}},
      {{" db 'a'+1, \"a\"+2"}, bytes({0x62, 0x63}), {}, {}},
      {{" db 'It''s', \"x\"\"y\""}, bytes({'I', 't', '\'', 's', 'x', '"', 'y'}), {}, {}},
      {{" db 'a,b' , 'c'"}, bytes({'a', ',', 'b', 'c'}), {}, {}},
      {{" db \"abc\"x,5"}, {}, {}, {2}},
      {{" db \"abc\" \"def\""}, {}, {}, {2}},
  });
}
