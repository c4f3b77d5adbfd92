// Values below zero and beyond their field: an enumeration member below zero
// is placed as the same number from a constant or written out is, and an
// index offset or a relative jump whose value lies beyond 16 bits is refused
// at its line rather than cut to 16 bits and placed.
#include <gtest/gtest.h>

#include <map>

#include "AsmTestUtil.h"

using namespace tvc::test;

namespace {

// What one line of a run came to: its bytes, and whether the pane named it.
struct LineOutcome {
  std::vector<uint8_t> bytes;
  bool refused = false, warned = false;
  bool operator==(const LineOutcome&) const = default;
};

std::string describe(const LineOutcome& o) {
  std::string s = o.refused ? "refused" : o.warned ? "warned" : "taken";
  char hex[4];
  for (const uint8_t b : o.bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    s += hex;
  }
  return s;
}

// Each source line's outcome, by its 1-based number.
std::map<int, LineOutcome> outcomes(const std::vector<std::string>& lines) {
  const PaneRun r = assembleWithPane(lines);
  std::map<int, LineOutcome> out;
  for (const auto& e : r.errors) out[sourceLineNamed(e)].refused = true;
  for (const auto& w : r.warnings) out[sourceLineNamed(w)].warned = true;
  const z80asm& a = *r.assembler;
  for (const auto& row : a.RowIndex) {
    if (row.Line <= 0 || row.Address < 0) continue;
    auto& bytes = out[row.Line].bytes;
    for (int k = 0; k < row.Size; ++k) bytes.push_back(a.Memory[(row.Address + k) & 0xFFFF]);
  }
  return out;
}

std::string replaced(std::string form, const std::string& value) {
  for (size_t at; (at = form.find('@')) != std::string::npos;) form.replace(at, 1, value);
  return form;
}

// Every kind of field a byte or word value goes to; "@" stands for it.
const std::vector<std::string> kValueForms = {
    "ld a,@",      "ld b,@",      "ld (hl),@",   "ld (ix+1),@", "ld (iy-1),@",  "db @",
    "db 1,@",      "dw @",        "ld bc,@",     "ld hl,(@)",   "cp @",         "add a,@",
    "adc a,@",     "sub @",       "sbc a,@",     "and @",       "or @",         "xor @",
    "ld a,(ix+@)", "ld (iy+@),b", "ld (ix+@),5", "inc (ix+@)",  "bit 1,(ix+@)", "set 2,(iy+@)",
    "in a,(@)",    "out (@),a",   "jr $+(@)",    "djnz $+(@)",  "jr nz,$+(@)",  "jp @",
    "call @",      "im @",        "rst @",
};

// The forms that take only a number written out, never a name.
bool takesOnlyADigitString(const std::string& form) {
  return form.rfind("im ", 0) == 0 || form.rfind("rst ", 0) == 0;
}

}  // namespace

TEST(EnumMembers, BelowZeroAreTheNumbersTheyWereGivenInEveryField) {
  // The member DV is given the value, or counted to it from the one below;
  // the constant and the number written out are what it must equal. Values
  // on both sides of each field's ends, so that the neighbours that were
  // refused stay refused.
  for (const int value : {-1, -2, -128, -129, -32768, 0, 255, 256, 65535}) {
    const std::string v = std::to_string(value);
    std::vector<std::pair<std::string, std::string>> spellings = {
        {"enum given", " enum DV=" + v + ", AFTER"},
        {"constant", "DV equ " + v},
        {"number", "; the number itself"},
    };
    if (value > -32768)
      spellings.push_back({"enum counted", " enum B=" + std::to_string(value - 1) + ", DV"});
    std::map<std::string, std::map<int, LineOutcome>> runs;
    for (const auto& [spelling, definition] : spellings) {
      std::vector<std::string> lines = {definition, " org 8000h"};
      for (const auto& form : kValueForms)
        lines.push_back(" " + replaced(form, spelling == "number" ? v : "DV"));
      runs[spelling] = outcomes(lines);
    }
    for (size_t i = 0; i < kValueForms.size(); ++i) {
      const int line = static_cast<int>(i) + 3;
      const LineOutcome& constant = runs["constant"][line];
      for (const auto& [spelling, run] : runs) {
        if (spelling == "number" && takesOnlyADigitString(kValueForms[i])) continue;
        const auto found = run.find(line);
        const LineOutcome got = found == run.end() ? LineOutcome{} : found->second;
        EXPECT_EQ(got, constant) << kValueForms[i] << " with " << spelling << " " << value << ": "
                                 << describe(got) << ", the constant " << describe(constant);
      }
    }
    // Every field but the relative jumps' takes -1, -2 and -128 without a
    // word, as it takes them written out.
    if (value != -1 && value != -2 && value != -128) continue;
    for (size_t i = 0; i < kValueForms.size(); ++i) {
      const LineOutcome& member = runs["enum given"][static_cast<int>(i) + 3];
      if (!takesOnlyADigitString(kValueForms[i]) &&
          kValueForms[i].find("$+") == std::string::npos) {
        EXPECT_FALSE(member.refused || member.warned) << kValueForms[i] << " with " << value;
      }
    }
  }
}

TEST(EnumMembers, CountOnFromTheValueTheyHold) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      // The direction table of a game: -1, 0, 1, and compared as bytes.
      {{" enum DIR_L=-1, DIR_NONE, DIR_R", " cp DIR_L", " ld a,DIR_L", " db DIR_L,DIR_NONE,DIR_R"},
       bytes({0xFE, 0xFF, 0x3E, 0xFF, 0xFF, 0x00, 0x01})},
      // A value made from a member below zero is that member's number plus two.
      {{" enum A=-1, B=A+2", " db A, B", " dw B"}, bytes({0xFF, 0x01, 0x01, 0x00})},
      {{" enum X=-3, Y, Z, W", " db X, Y, Z, W", " sub Y"},
       bytes({0xFD, 0xFE, 0xFF, 0x00, 0xD6, 0xFE})},
      {{" enum EDGE=-128, EDGE1", " and EDGE", " ld (ix+EDGE1),EDGE"},
       bytes({0xE6, 0x80, 0xDD, 0x36, 0x81, 0x80})},
      // As before: FFFFh counts on to 0, -1 to 0, sizes step over.
      {{" enum T=0FFFFh, U", " dw T, U"}, bytes({0xFF, 0xFF, 0x00, 0x00})},
      {{" enum P.w=-2, Q, R", " db P, Q, R"}, bytes({0xFE, 0x00, 0x01})},
      {{" enum S=-32768, S1", " dw S, S1"}, bytes({0x00, 0x80, 0x01, 0x80})},
  };
  for (const Case& c : cases) {
    const PaneRun r = assembleWithPane(c.lines);
    EXPECT_TRUE(r.errors.empty() && r.warnings.empty())
        << c.lines[0] << "\n"
        << (r.errors.empty() ? "" : r.errors[0]) << (r.warnings.empty() ? "" : r.warnings[0]);
    if (r.errors.empty()) {
      EXPECT_EQ(bytesOf(*r.assembler), c.bytes) << c.lines[0];
    }
  }
  // A member beyond any 16-bit value is still refused at the enumeration.
  const PaneRun far = assembleWithPane({" enum A=-1, B=A+65537"});
  ASSERT_EQ(far.errors.size(), 1u);
  EXPECT_NE(far.errors[0].find("'enum' direktíva értéke (65536)"), std::string::npos)
      << far.errors[0];
}

namespace {

// The forms that take an (ix+d) or (iy+d) operand; "@" stands for "ix" or
// "iy" followed by the offset with its sign.
const std::vector<std::string> kIndexForms = {
    "ld a,(@)",  "ld (@),e",  "ld (@),5",  "add a,(@)", "adc a,(@)",   "sub (@)", "sbc a,(@)",
    "and (@)",   "xor (@)",   "or (@)",    "cp (@)",    "inc (@)",     "dec (@)", "rlc (@)",
    "rrc (@)",   "rl (@)",    "rr (@)",    "sla (@)",   "sra (@)",     "sll (@)", "srl (@)",
    "bit 3,(@)", "res 4,(@)", "set 5,(@)", "rlc (@),b", "res 3,(@),c",
};

}  // namespace

TEST(IndexOffsets, AnOffsetBeyondSixteenBitsIsRefusedNotCut) {
  // Each offset with the in-range one it must equal, or none when the line
  // must be refused with the offset error.
  struct Offset {
    std::string written;  // "+10005h", "-1"
    std::string same;     // "" when refused
  };
  const std::vector<Offset> offsets = {
      {"+10005h", ""},
      {"+80000000h", ""},
      {"+0FFFFFFFFh", ""},
      {"+10000h", ""},
      {"-10000h", ""},
      {"-0FFFFh", ""},
      {"+0FFFF80h", ""},
      {"+OFAR", ""},
      {"+80h", ""},
      {"-81h", ""},
      {"+0FF7Fh", ""},
      // What a 16-bit value reads as, as it always has: FFFFh is -1.
      {"+0FFFFh", "-1"},
      {"+0FF80h", "-128"},
      {"-80h", "-128"},
      {"+7Fh", "+127"},
      {"+-1", "-1"},
      {"+ONEBACK", "-1"},
      {"+(2*3)", "+6"},
  };
  int lines = 0;
  for (const auto& form : kIndexForms)
    for (const char* reg : {"ix", "iy"})
      for (const Offset& o : offsets) {
        // The names are defined after the use: the offset is checked when the
        // reference is filled in, as at the line.
        const std::vector<std::string> tail = {"OFAR equ 10005h", "ONEBACK equ 0FFFFh"};
        std::vector<std::string> source = {" org 8000h", " " + replaced(form, reg + o.written)};
        source.insert(source.end(), tail.begin(), tail.end());
        auto a = assemble(source);
        ++lines;
        if (o.same.empty()) {
          EXPECT_TRUE(hasError(*a, AsmError::DisplacementRange) && a->ErrorList.size() == 1 &&
                      a->ErrorList[0].Line == 2)
              << source[1] << "\n"
              << errorsOf(*a);
          continue;
        }
        std::vector<std::string> plain = {" org 8000h", " " + replaced(form, reg + o.same)};
        auto expected = assemble(plain);
        ASSERT_EQ(expected->ErrorCount, 0) << plain[1] << "\n" << errorsOf(*expected);
        EXPECT_EQ(a->ErrorCount, 0) << source[1] << "\n" << errorsOf(*a);
        EXPECT_EQ(bytesOf(*a), bytesOf(*expected)) << source[1];
      }
  EXPECT_EQ(lines, static_cast<int>(kIndexForms.size() * 2 * offsets.size()));
}

TEST(RelativeJumps, ATargetBeyondSixteenBitsIsReachedOnlyAtItsTrueDistance) {
  struct Case {
    std::string origin, target;
    int displacement;  // -1 when the jump is refused
  };
  const std::vector<Case> cases = {
      // Cut to 16 bits these would land 2 bytes on, or on the line itself.
      {"8000h", "$+10002h", -1},
      {"0", "$+10002h", -1},
      {"0FFF0h", "$+10002h", -1},
      {"0", "$-0FFFEh", -1},
      {"100h", "$-10000h", -1},
      {"0", "FAR", -1},
      {"8000h", "$-80000000h", -1},
      // Too far within 16 bits: refused as it always was.
      {"8000h", "$+82h", -1},
      {"8000h", "$-7Fh", -1},
      // The neighbours that are taken: near the top, past FFFFh at its true
      // distance; round the top as the processor adds; below zero from 0.
      {"0FFF0h", "$+10h", 0x0E},
      {"0FFF0h", "10004h", 0x12},
      {"0FFF0h", "2", 0x10},
      {"10h", "0FFF0h", 0xDE},
      {"2", "$-4", 0xFA},
      {"0", "-2", 0xFC},
      {"8000h", "$+81h", 0x7F},
      {"8000h", "$-7Eh", 0x80},
      {"8000h", "NEAR", 0x7F},
  };
  // One assembler for every run, as the workbench keeps one: a refused jump
  // leaves nothing behind for the next source.
  z80asm a;
  for (const Case& c : cases)
    for (const std::string jump : {"jr ", "djnz ", "jr nz,", "jr c,"}) {
      // The names are defined after the jump: checked when it is filled in.
      const std::vector<std::string> source = {" org " + c.origin, " " + jump + c.target,
                                               "FAR equ 10002h", "NEAR equ 8081h"};
      a.Assemble(cpLines(source), "/tmp/test.zq80asm");
      const std::string what = source[0] + " /" + source[1];
      if (c.displacement < 0) {
        EXPECT_TRUE(a.ErrorList.size() == 1 && a.ErrorList[0].Error == AsmError::JumpTooFar &&
                    a.ErrorList[0].Line == 2)
            << what << "\n"
            << errorsOf(a);
        continue;
      }
      ASSERT_EQ(a.ErrorCount, 0) << what << "\n" << errorsOf(a);
      for (const auto& row : a.RowIndex)
        if (row.Line == 2) {
          EXPECT_EQ(row.Size, 2) << what;
          EXPECT_EQ(a.Memory[(row.Address + 1) & 0xFFFF], c.displacement) << what;
        }
    }
}
