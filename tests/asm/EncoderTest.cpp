// The encoder's edge cases: bytes, error codes and clock texts of one or two
// lines assembled at 8000h.
#include <gtest/gtest.h>

#include <set>

#include "AsmTestUtil.h"
#include "asm/Z80Instructions.h"

using namespace tvc::test;

namespace {
// Assembles short Z80 sources and compares what the assembler reports with fixed expectations. A
// table of one- and two-line cases pins edge behaviour: each is placed after an org line,
// assembled, and checked for its first error and, where none is expected, for its bytes and
// sometimes its clock text. Further tests pin the name lookups and the built tables, whose
// positions serve as indices. The widest test walks the instruction table itself, spelling each
// row as source and rebuilding the expected bytes independently of the encoder. The last covers
// how a compatibility mode reads parentheses.
struct Case {
  std::vector<std::string> lines;
  // Left empty in rows that expect an error, where it is not compared.
  std::vector<uint8_t> bytes;     // from 8000h
  std::optional<AsmError> error;  // the first error, none for a clean line
  const char* clocks;             // clock text of the first line, nullptr: not checked
};

// An empty result means a clean assembly, so comparing it with a case's expectation catches both a
// missing error and an unexpected one. Later errors are ignored.
std::optional<AsmError> firstError(const z80asm& a) {
  return a.ErrorList.empty() ? std::nullopt : a.ErrorList[0].Error;
}
}  // namespace

TEST(Encoder, EdgeCases) {
  // Many rows sit on either side of a limit. For "jr $-126" the offset counts from the end of the
  // two-byte instruction, so -126 - 2 = -128, stored as 80h; one further gives -129, which no
  // longer fits a signed byte. "ld a,300" keeps the low byte, 300 - 256 = 2Ch, while "add a,300"
  // is an error. Two-line rows define a name after its use: in "ld (ix+2),LATER" the instruction
  // takes four bytes, LATER is 8004h, and 04h is stored.
  const std::vector<Case> cases = {
      {{"ld (ix-5),a"}, bytes({0xDD, 0x77, 0xFB}), {}, "19"},
      {{"ld (iy+5),a"}, bytes({0xFD, 0x77, 0x05}), {}, nullptr},
      {{"ld (ix-OFFS),a", "OFFS equ 3"}, bytes({0xDD, 0x77, 0xFD}), {}, nullptr},
      {{"ld (ix+(2*3)),a"}, bytes({0xDD, 0x77, 0x06}), {}, nullptr},
      {{"ld (ix+OFFS),a", "OFFS = 3"}, bytes({0xDD, 0x77, 0x03}), {}, nullptr},
      {{"ld (ix+2),LATER", "LATER: nop"}, bytes({0xDD, 0x36, 0x02, 0x04, 0x00}), {}, "19"},
      {{"ld a,(ix+128)"}, {}, AsmError::DisplacementRange, nullptr},
      {{"ld a,(ix+FAR)", "FAR equ 200"}, {}, AsmError::DisplacementRange, nullptr},
      {{"ld a,300"}, bytes({0x3E, 0x2C}), {}, "7"},
      {{"add a,300"}, {}, AsmError::ByteTooBig, nullptr},
      {{"cp -1"}, bytes({0xFE, 0xFF}), {}, "7"},
      {{"in a,(255)"}, bytes({0xDB, 0xFF}), {}, "11"},
      {{"in a,(256)"}, {}, AsmError::PortTooBig, nullptr},
      {{"jr $-126"}, bytes({0x18, 0x80}), {}, "12"},
      {{"jr $-127"}, {}, AsmError::JumpTooFar, nullptr},
      {{"jr 0"}, {}, AsmError::JumpTooFar, nullptr},
      {{"jr far", "ds 200", "far: nop"}, {}, AsmError::JumpTooFar, nullptr},
      {{"rst 38h"}, bytes({0xFF}), {}, "11"},
      {{"rst 39"}, {}, AsmError::BadRstOperand, nullptr},
      {{"rst 40h"}, {}, AsmError::BadOperand, nullptr},
      {{"rst LABEL", "LABEL: nop"}, {}, AsmError::BadOperand, nullptr},
      {{"push ix"}, bytes({0xDD, 0xE5}), {}, "15"},
      {{"jp (ix)"}, bytes({0xDD, 0xE9}), {}, "8"},
      {{"ex (sp),iy"}, bytes({0xFD, 0xE3}), {}, "23"},
      {{"rlc a"}, bytes({0xCB, 0x07}), {}, "8"},
      {{"rlc (hl)"}, bytes({0xCB, 0x06}), {}, "15"},
      {{"bit 0,(hl)"}, bytes({0xCB, 0x46}), {}, "12"},
      {{"bit 1,(ix+2)"}, bytes({0xDD, 0xCB, 0x02, 0x4E}), {}, "20"},
      {{"rlc (ix+1)"}, bytes({0xDD, 0xCB, 0x01, 0x06}), {}, "23"},
      {{"set 7,(iy-1)"}, bytes({0xFD, 0xCB, 0xFF, 0xFE}), {}, "23"},
      {{"rlc (ix+1),b"}, bytes({0xDD, 0xCB, 0x01, 0x00}), {}, "23"},
      {{"res 3,(ix+5),b"}, bytes({0xDD, 0xCB, 0x05, 0x98}), {}, "23"},
      {{"bit 8,a"}, {}, AsmError::BadBitNumber, nullptr},
      {{"bit n,a", "n equ 1"}, {}, AsmError::BadBitNumber, nullptr},
      {{"ld a,5"}, bytes({0x3E, 0x05}), {}, "7"},
      {{"ld (hl),5"}, bytes({0x36, 0x05}), {}, "10"},
      {{"inc (hl)"}, bytes({0x34}), {}, "11"},
      {{"inc (ix+1)"}, bytes({0xDD, 0x34, 0x01}), {}, "23"},
      {{"ld h,ixl"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"ld ixh,ixl"}, bytes({0xDD, 0x65}), {}, "8"},
      {{"ld a,(ix)"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"ld a,mpage(SYS,U1,VID,CART)"}, bytes({0x3E, 0x00}), {}, nullptr},
      {{"ld a,mpage(sys,u1,u2,cart)"}, bytes({0x3E, 0x20}), {}, nullptr},
      {{"ld a,mpage(u0,vid,vid,ext)"}, bytes({0x3E, 0xD4}), {}, nullptr},
      {{"ld a,mpage(sys,vid,u2,rom)"}, {}, AsmError::BadMemoryPage, nullptr},
      {{"ldir"}, bytes({0xED, 0xB0}), {}, "21/16"},
      {{"rld"}, bytes({0xED, 0x6F}), {}, "18"},
      {{"rrd"}, bytes({0xED, 0x67}), {}, "18"},
      {{"call nz,8000h"}, bytes({0xC4, 0x00, 0x80}), {}, "17/10"},
      {{"ret z"}, bytes({0xC8}), {}, "11/5"},
      {{"djnz $"}, bytes({0x10, 0xFE}), {}, "13/8"},
      // Forms the processor does not have.
      {{"ld (hl),(hl)"}, {}, AsmError::SyntaxError, nullptr},
      {{"add ix,iy"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"ld ixh,(ix+1)"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"ex de,ix"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"in ixh,(c)"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"adc ix,bc"}, {}, AsmError::BadOperandQuoted, nullptr},
      {{"djnz nz,$"}, {}, AsmError::BadLineSyntax, nullptr},
      {{"inc p"}, {}, AsmError::SyntaxError, nullptr},
      {{"add a,"}, {}, AsmError::SyntaxError, nullptr},
      {{"ld hl,bc"}, {}, AsmError::SyntaxError, nullptr},
  };
  for (const auto& c : cases) {
    // The org line takes row 0, so the first line of a case is row 1, the row whose clocks are
    // read below.
    std::vector<std::string> lines = {" org 8000h"};
    for (const auto& l : c.lines) lines.push_back(" " + l);
    auto a = assemble(lines);
    const std::string what = c.lines[0];
    EXPECT_EQ(firstError(*a), c.error) << what << "\n" << errorsOf(*a);
    // Tests the expectation, not the outcome: a case that should be clean but reports an error
    // still has its bytes compared, which shows how far the output went wrong.
    if (!c.error) {
      EXPECT_EQ(bytesOf(*a), c.bytes) << what;
      if (c.clocks) {
        EXPECT_EQ(a->RowIndex[1].Clocks.str(), c.clocks) << what;
      }
    }
  }
}

// The numbers are positions in the tables, so inserting an entry shifts those after it. "d" and
// "p" occur inside longer entries such as "add" and "sp", and must not match there.
TEST(Encoder, LookupsMatchWholeNames) {
  EXPECT_EQ(z80asm::MnemonicIndex("ld"), 29);
  EXPECT_EQ(z80asm::MnemonicIndex("reti"), 65);
  EXPECT_EQ(z80asm::MnemonicIndex("rld"), 66);
  EXPECT_EQ(z80asm::MnemonicIndex("d"), -1);
  EXPECT_EQ(z80asm::MnemonicIndex("x"), -1);
  EXPECT_EQ(z80asm::RegisterIndex("(hl)"), 6);
  EXPECT_EQ(z80asm::RegisterIndex("sp"), 11);
  EXPECT_EQ(z80asm::RegisterIndex("p"), -1);
  EXPECT_EQ(z80asm::RegisterIndex(""), -1);
  EXPECT_EQ(z80asm::RegisterIndex("ixl"), -1);  // an operand name without a code
}

TEST(Encoder, TablesBuiltFromTheVocabulary) {
  // No source is assembled: the tables must be ready once the object is constructed.
  const z80asm a;
  // Each name is padded to five characters, so an entry's index is its offset divided by five:
  // "ld" starts at offset 145 and has index 29.
  EXPECT_EQ(
      a.MnemonicTable,
      "adc  add  and  bit  call cpl  ccf  cp   cpd  cpdr cpi  cpir daa  dec  di   djnz ei   "
      "ex   exx  im   in   inc  ind  indr ini  inir halt jr   jp   ld   ldd  lddr ldi  ldir "
      "neg  nop  or   otdr otir out  outd outi pop  push res  ret  retn rl   rla  rlc  rlca "
      "rr   rra  rrc  rrca rst  sbc  scf  set  sla  sll  sra  srl  sub  xor  reti rld  rrd  ");
  // Cells are four characters wide, which "(hl)" fills completely, leaving no blank before "a".
  // The first eight entries follow the processor's 3-bit register codes, 0 for b to 7 for a.
  EXPECT_EQ(a.RegisterTable, "b   c   d   e   h   l   (hl)a   bc  de  hl  sp  af  ix  iy  ");
  EXPECT_EQ(a.Directives.count(), 42);
  EXPECT_EQ(a.Directives[22], "freemacro");
  EXPECT_EQ(a.Directives[41], "=");
  EXPECT_LT(a.Directives.indexOf("labels"), 0);  // the highlighter's word only
  // The order is the processor's condition code, 0 to 7: "ret z" is C0h + 1 * 8 = C8h.
  EXPECT_EQ(a.ConditionList.lines(),
            (std::vector<std::string>{"nz", "z", "nc", "c", "po", "pe", "p", "m"}));
  EXPECT_EQ(a.CbGroupList.indexOf("set"), 10);
  EXPECT_EQ(a.AluGroupList.indexOf("dec"), 9);
  EXPECT_EQ(a.AluShape, "aa1a111111");
}

// Every instruction of the instruction table, and its ix and iy forms, written
// as the table spells it, assembles to the table's bytes with the table's
// clock text.
TEST(Encoder, EveryInstructionOfTheTableAssemblesToItsBytesAndClocks) {
  using namespace z80vocab;
  // These texts must agree with the operand bytes built below: 1234h is stored low byte first as
  // 34h 12h, and 56h as itself.
  const auto constant = [](Field f) -> std::string {
    return f == Field::kWord || f == Field::kAddress ? "1234h"
           : f == Field::kRelative                   ? "$"
                                                     : "56h";
  };
  // Counts assembled forms, so that a loop which skipped nearly everything could not pass
  // unnoticed.
  int checked = 0;
  // As in decoding, an opcode an earlier row gives is that row's (ld (nn),hl
  // has its own row before the ED form of the other pairs).
  std::set<std::pair<int, int>> given;
  for (const Instruction& row : kInstructions) {
    // Copy rows are not assembled, but their opcodes are claimed, so a later row's plain form with
    // the same page and code is skipped.
    if (row.Copy) {
      ForEachInstance(row, [&](const Instance& in) { given.insert({row.OpPage, in.Code}); });
      continue;
    }
    EXPECT_GE(z80asm::MnemonicIndex(row.Mnemonic), 0) << row.Mnemonic;
    // The operand bytes after the opcode: "jr $" jumps to itself.
    std::vector<uint8_t> operand;
    // Each match replaces the operand rather than extending it, so this relies on a row having at
    // most one field with operand bytes. An index displacement is added separately in the check.
    const Shape shape = ShapeOf(row);
    for (int i = 0; i < shape.Count; ++i) {
      const Field f = FieldOf(shape.Token[i]);
      if (OperandBytes(f) == 2) operand = {0x34, 0x12};
      if (OperandBytes(f) == 1) operand = {uint8_t(f == Field::kRelative ? 0xFE : 0x56)};
    }
    ForEachInstance(row, [&](const Instance& in) {
      // A prefix of 0 stands for the plain form, which has neither a prefix byte nor a
      // displacement.
      const auto check = [&](const std::string& text, uint8_t prefix, std::string_view clocks) {
        std::vector<uint8_t> want;
        if (prefix) want.push_back(prefix);
        if (row.OpPage != kMainPage) want.push_back(row.OpPage == kCbPage ? 0xCB : 0xED);
        const bool displacement = prefix && TakesDisplacement(row);
        // On the CB page the displacement comes before the opcode, elsewhere after it and ahead of
        // the operand: "rlc (ix+5)" is DD CB 05 06, but "ld (ix+5),56h" is DD 36 05 56.
        if (displacement && row.OpPage == kCbPage) want.push_back(0x05);
        want.push_back(in.Code);
        if (displacement && row.OpPage != kCbPage) want.push_back(0x05);
        want.insert(want.end(), operand.begin(), operand.end());
        auto a = assemble({" org 8000h", " " + text});
        EXPECT_EQ(a->ErrorCount, 0) << text << ": " << errorsOf(*a);
        EXPECT_EQ(bytesOf(*a), want) << text;
        EXPECT_EQ(a->RowIndex[1].Clocks, clocks) << text;
        EXPECT_EQ(a->RowIndex[1].Size, static_cast<int>(want.size())) << text;
        ++checked;
      };
      // The insert runs for every instance, so even a row without plain clocks claims its code.
      // Such a row is not skipped as a duplicate, because its index forms still need checking.
      if (!given.insert({row.OpPage, in.Code}).second && !row.Clocks.empty()) return;
      if (!row.Clocks.empty()) check(Spell(row, in, constant), 0, row.Clocks);
      if (!HasIndexForm(row, in)) return;
      // The displacement text "5" has to match the 05h that the check puts into the expected
      // bytes.
      check(Spell(row, in, constant, "ix", "5"), 0xDD, row.IndexClocks);
      check(Spell(row, in, constant, "iy", "5"), 0xFD, row.IndexClocks);
    });
  }
  // A floor rather than an exact count, so the table can grow without changing this line.
  EXPECT_GT(checked, 1000);
}

TEST(Encoder, CompatibilityModeReadsParenthesisedExpressionsAsImmediates) {
  // An operator directly inside one pair of parentheses makes an immediate: (5*2) gives 3E 0A and
  // (COUNT+2) gives 21 09 00. A second pair, or a lone name, stays a memory operand: ((5*2)) gives
  // 3A 0A 00 and (COUNT) gives 3A 07 00.
  auto a = assemble({"#define MerrowdeskMode", " org 8000h", "COUNT equ 7", " ld a,(5*2)",
                     " ld a,((5*2))", " ld a,(COUNT)", " ld hl,(COUNT+2)"});
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(bytesOf(*a), bytes({0x3E, 0x0A, 0x3A, 0x0A, 0x00, 0x3A, 0x07, 0x00, 0x21, 0x09, 0x00}));
}
