// T-states of every opcode of every page, taken and not taken, and the order of bus accesses
// against the clock.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "CpuFixture.h"
#include "asm/Z80Instructions.h"
#include "asm/z80asm.h"

namespace z80test {
namespace {

using namespace machine;
using Table = std::array<uint8_t, 256>;

// Unprefixed page, conditions true (0 marks the prefixes, tested by their own pages).
constexpr Table kMain = {
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,   // 00
    13, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,   // 10
    12, 10, 16, 6,  4,  4,  7,  4,  12, 11, 16, 6,  4,  4,  7, 4,   // 20
    12, 10, 13, 6,  11, 11, 10, 4,  12, 11, 13, 6,  4,  4,  7, 4,   // 30
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 40
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 50
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 60
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,   // 70
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 80
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 90
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // A0
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // B0
    11, 10, 10, 10, 17, 11, 7,  11, 11, 10, 10, 0,  17, 17, 7, 11,  // C0
    11, 10, 10, 11, 17, 11, 7,  11, 11, 4,  10, 11, 17, 0,  7, 11,  // D0
    11, 10, 10, 19, 17, 11, 7,  11, 11, 4,  10, 4,  17, 0,  7, 11,  // E0
    11, 10, 10, 4,  17, 11, 7,  11, 11, 6,  10, 4,  17, 0,  7, 11,  // F0
};

// The ED page with single-step block instructions and repeats on their last iteration.
constexpr Table kEd = [] {
  Table t{};
  t.fill(4);
  constexpr uint8_t row[8][8] = {
      {12, 12, 15, 20, 8, 14, 8, 9}, {12, 12, 15, 20, 8, 14, 4, 9},  {12, 12, 15, 20, 8, 14, 8, 9},
      {12, 12, 15, 20, 8, 14, 8, 9}, {12, 12, 15, 20, 8, 14, 8, 18}, {12, 12, 15, 20, 8, 14, 4, 18},
      {12, 12, 15, 20, 8, 14, 8, 4}, {12, 12, 15, 20, 8, 14, 8, 4},
  };
  for (int y = 0; y < 8; ++y)
    for (int z = 0; z < 8; ++z) t[0x40 + y * 8 + z] = row[y][z];
  for (int op : {0xA0, 0xA8, 0xB0, 0xB8})
    for (int k = 0; k < 4; ++k) t[op + k] = 16;
  return t;
}();

// After DD or FD: 4 is the prefix alone.
constexpr Table kIndex = [] {
  Table t{};
  t.fill(4);
  for (int op : {0x09, 0x19, 0x29, 0x39}) t[op] = 15;
  t[0x21] = 14, t[0x22] = 20, t[0x23] = 10, t[0x2B] = 10, t[0x2A] = 20;
  for (int op : {0x24, 0x25, 0x2C, 0x2D}) t[op] = 8;
  t[0x26] = 11, t[0x2E] = 11, t[0x34] = 23, t[0x35] = 23, t[0x36] = 19;
  for (int op = 0x40; op < 0xC0; ++op) {
    int y = (op >> 3) & 7, z = op & 7;
    bool memory = op < 0x80 ? (z == 6) != (y == 6) : z == 6;
    bool half = op < 0x80 ? (y == 4 || y == 5 || z == 4 || z == 5) : (z == 4 || z == 5);
    if (memory)
      t[op] = 19;
    else if (half)
      t[op] = 8;
  }
  t[0xCB] = 0;  // its own table
  t[0xE1] = 14, t[0xE3] = 23, t[0xE5] = 15, t[0xE9] = 8, t[0xF9] = 10;
  return t;
}();

// Registers that make every access harmless: HL, BC, DE and the index registers point at
// zeroed RAM away from the code, counters of block instructions are 1.
template <class C>
void prepare(C& cpu, std::initializer_list<uint8_t> code) {
  cpu.s.setHl(0x4000);
  cpu.s.setDe(0x5000);
  cpu.s.setBc(0x0001);
  cpu.s.IX = cpu.s.IY = 0x6000;
  cpu.s.SP = 0x8000;
  cpu.load(0x1000, code);
}

bool isConditional(int op) {
  return op == 0x10 || (op >= 0x20 && op <= 0x38 && (op & 7) == 0) ||
         (op >= 0xC0 && ((op & 7) == 0 || (op & 7) == 2 || (op & 7) == 4));
}

uint32_t runMain(int op, bool taken) {
  Cpu cpu;
  prepare(cpu, {uint8_t(op), 0x00, 0x00});
  int cc = op == 0x10 ? 0 : op < 0x40 ? ((op >> 3) & 7) - 4 : (op >> 3) & 7;
  bool trueWhenSet = cc & 1;  // Z, C, PE and M hold with the flag set
  cpu.s.F = (taken == trueWhenSet) ? 0xFF : 0x00;
  cpu.s.B = taken ? 2 : 1;  // DJNZ
  return cpu.step();
}

TEST(CpuTiming, UnprefixedPageTakenAndNotTaken) {
  for (int op = 0; op < 256; ++op) {
    if (kMain[op] == 0) continue;
    EXPECT_EQ(runMain(op, true), kMain[op]) << "opcode " << std::hex << op;
    if (!isConditional(op)) continue;
    uint32_t notTaken = op == 0x10 ? 8 : op < 0x40 ? 7 : (op & 7) == 0 ? 5 : 10;
    EXPECT_EQ(runMain(op, false), notTaken) << "not taken, opcode " << std::hex << op;
  }
}

TEST(CpuTiming, CbPage) {
  for (int op = 0; op < 256; ++op) {
    Cpu cpu;
    prepare(cpu, {0xCB, uint8_t(op)});
    uint32_t expected = (op & 7) != 6 ? 8 : (op >> 6) == 1 ? 12 : 15;
    EXPECT_EQ(cpu.step(), expected) << "CB " << std::hex << op;
  }
}

TEST(CpuTiming, EdPageWithRepeatsContinuingAndEnding) {
  for (int op = 0; op < 256; ++op) {
    Cpu cpu;
    prepare(cpu, {0xED, uint8_t(op), 0x00, 0x00});
    if ((op & 0xE2) == 0xA2) cpu.s.B = 1;  // block I/O counts in B
    EXPECT_EQ(cpu.step(), kEd[op]) << "ED " << std::hex << op;
  }
  for (int op : {0xB0, 0xB8, 0xB2, 0xBA, 0xB3, 0xBB, 0xB1, 0xB9}) {
    Cpu cpu;
    prepare(cpu, {0xED, uint8_t(op)});
    bool search = (op & 3) == 1, io = (op & 3) >= 2;
    cpu.s.setBc(io ? 0x0200 : 0x0002);  // two iterations left
    cpu.s.A = 0x55;                     // which the zeroed memory never matches
    EXPECT_EQ(cpu.step(), search ? 37u : 21u) << "ED " << std::hex << op;
  }
}

TEST(CpuTiming, IndexPagesOnBothPrefixes) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (int op = 0; op < 256; ++op) {
      if (op == 0xCB) continue;
      Cpu cpu;
      prepare(cpu, {prefix, uint8_t(op), 0x00, 0x00});
      EXPECT_EQ(cpu.step(), kIndex[op]) << std::hex << int(prefix) << " " << op;
    }
    for (int op = 0; op < 256; ++op) {
      Cpu cpu;
      prepare(cpu, {prefix, 0xCB, 0x01, uint8_t(op)});
      uint32_t expected = (op >> 6) == 1 ? 20 : 23;
      EXPECT_EQ(cpu.step(), expected) << std::hex << int(prefix) << " CB " << op;
    }
  }
}

TEST(CpuTiming, RCountsOneFetchPerOpcodeAndTwoPerPrefixedInstruction) {
  struct Case {
    std::initializer_list<uint8_t> code;
    uint8_t r;
  } cases[] = {
      {{0x00}, 0x01},                    // NOP
      {{0xCB, 0x00}, 0x02},              // RLC B
      {{0xED, 0x44}, 0x02},              // NEG
      {{0xDD, 0x21, 0x00, 0x00}, 0x02},  // LD IX,nn
      {{0xFD, 0xCB, 0x00, 0x06}, 0x02},  // RLC (IY+0): the fourth byte is no opcode fetch
      {{0xDD, 0x00}, 0x02},              // the prefix alone
  };
  for (const Case& c : cases) {
    Cpu cpu;
    prepare(cpu, c.code);
    cpu.s.R = 0x80;
    cpu.step();
    EXPECT_EQ(cpu.s.R, 0x80 | c.r);
  }
  Cpu cpu;
  prepare(cpu, {0x00});
  cpu.s.R = 0x7F;
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(cpu.s.R, 0x00);
  cpu.s.PC = 0x1000;
  cpu.s.R = 0xFF;
  cpu.step();
  EXPECT_EQ(cpu.s.R, 0x80);
}

TEST(CpuTiming, ResultCountsAcrossTheWrapOfTheLowWord) {
  Cpu cpu;
  prepare(cpu, {0xCD, 0x00, 0x20});  // CALL 2000h
  cpu.s.tstates = 0x00000000FFFFFFFAull;
  EXPECT_EQ(cpu.step(), 17u);
  EXPECT_EQ(uint64_t{cpu.s.tstates}, 0x000000010000000Bull);
}

// Operand reads, writes and port accesses all happen at the count reached after the fetch;
// the rest of the instruction's time follows them in one lump.
TEST_F(TraceTest, AccessesHappenRightAfterTheFetchAndTheLumpFollows) {
  prepare(cpu, {0x2A, 0x00, 0x30});  // LD HL,(3000h)
  bus.memory[0x3000] = 0x34;
  bus.memory[0x3001] = 0x12;
  EXPECT_EQ(cpu.step(), 16u);
  std::vector<Access> expected = {{'r', 0x1000, 0x2A, 0},
                                  {'r', 0x1001, 0x00, 4},
                                  {'r', 0x1002, 0x30, 4},
                                  {'r', 0x3000, 0x34, 4},
                                  {'r', 0x3001, 0x12, 4}};
  EXPECT_EQ(bus.log, expected);
  EXPECT_EQ(s.hl(), 0x1234);
}

TEST_F(TraceTest, FailedConditionsReadNoOperand) {
  prepare(cpu, {0xC2, 0x00, 0x30});  // JP NZ,3000h with Z set
  s.F = FLAG_Z;
  EXPECT_EQ(cpu.step(), 10u);
  EXPECT_EQ(bus.log.size(), 1u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1003);

  bus.log.clear();
  prepare(cpu, {0x10, 0x05});  // DJNZ with B = 1 falls through
  s.B = 1;
  EXPECT_EQ(cpu.step(), 8u);
  EXPECT_EQ(bus.log.size(), 1u);
  EXPECT_EQ(uint16_t{s.PC}, 0x1002);
  EXPECT_EQ(s.B, 0);
}

TEST_F(TraceTest, WaitStatesOfTheSlowPageAddToTheInstruction) {
  bus.waitPage = 2;  // 8000h-BFFFh
  prepare(cpu, {});
  cpu.load(0x8000, {0xCB, 0x06});  // RLC (HL) fetched from the slow page
  EXPECT_EQ(cpu.step(), 15u + 2);  // both opcode bytes there
  cpu.load(0x8000, {0xCB, 0x06});
  s.setHl(0x9000);
  EXPECT_EQ(cpu.step(), 15u + 4);  // and the read and the write of (HL)
}

TEST_F(TraceTest, EventsRunAfterEachLump) {
  static uint64_t seenAt;
  bus.dueCallback = [](FlatBus& b) { seenAt = b.cpu.tstates; };
  bus.eventDue = 2;
  prepare(cpu, {0x21, 0x34, 0x12});  // LD HL,nn: 4 then 6
  seenAt = 0;
  cpu.step();
  EXPECT_EQ(seenAt, 4u);
  bus.eventDue = 5;
  cpu.load(0x2000, {0x21, 0x34, 0x12});
  cpu.step();
  EXPECT_EQ(seenAt, 14u);
}

// The counts a clock text names, "taken/not taken" or "repeating/last".
std::set<uint32_t> countsOf(std::string_view text) {
  std::set<uint32_t> counts;
  for (size_t from = 0; from <= text.size();) {
    const size_t slash = std::min(text.find('/', from), text.size());
    counts.insert(static_cast<uint32_t>(std::stoul(std::string(text.substr(from, slash - from)))));
    from = slash + 1;
  }
  return counts;
}

// The counts the core takes for one instruction at 8000h, with its condition
// (flags, B, BC) both ways.
std::set<uint32_t> coreCounts(const std::vector<uint8_t>& code) {
  std::set<uint32_t> counted;
  for (const uint8_t flags : {0x00, 0xFF})
    for (const uint16_t bc : {0x0001, 0x0102}) {  // DJNZ, block repeats: taken, then not
      Cpu cpu;
      for (size_t i = 0; i < code.size(); ++i) cpu.bus.memory[0x8000 + i] = code[i];
      cpu.s.PC = 0x8000;
      cpu.s.SP = 0xF000;
      cpu.s.setHl(0x9000);
      cpu.s.setDe(0x9800);
      cpu.s.IX = 0xA000;
      cpu.s.IY = 0xA800;
      cpu.s.A = 0x55;
      cpu.bus.memory[0x9001] = cpu.bus.memory[0x8FFF] = 0x55;
      cpu.s.F = flags;
      cpu.s.setBc(bc);
      counted.insert(cpu.step());
    }
  return counted;
}

// The counts of a clock text as one step of the core shows them: a search
// (CPIR, CPDR) runs on within one step to where it ends; with the memory of
// coreCounts the second byte it reads matches, so a repeat shows as the repeat
// and the end.
std::set<uint32_t> stepCounts(std::string_view mnemonic, std::string_view clocks) {
  std::set<uint32_t> written = countsOf(clocks);
  if (mnemonic == "cpir" || mnemonic == "cpdr")
    written = {*written.begin(), *written.begin() + *written.rbegin()};
  return written;
}

// The clock counts the assembler writes beside each line (the editor's notes)
// are the core's: every instruction of the instruction table without operands
// and a line of every form the encoder times itself, assembled by our
// assembler and run on the core with its condition (flags, B, BC) both ways. A
// text "taken/not taken" names both counts, a plain one the count of both.
TEST(CpuTiming, AssemblerClockTextsAreTheCoresCounts) {
  std::vector<std::string> lines;
  for (const auto& row : z80vocab::kInstructions)
    if (row.Operands.empty() && !row.Copy) lines.emplace_back(row.Mnemonic);
  for (const char* line : {
           "ld a,b",        "ld a,5",        "ld a,(hl)",     "ld (hl),7",     "ld a,(ix+5)",
           "ld (iy-2),9",   "ld (ix+1),c",   "ld a,ixh",      "ld hl,1234h",   "ld ix,1234h",
           "ld (9000h),hl", "ld hl,(9000h)", "ld (9000h),ix", "ld de,(9000h)", "ld a,(9000h)",
           "ld (9000h),a",  "ld a,(bc)",     "ld (de),a",     "ld sp,hl",      "ld sp,iy",
           "ld a,i",        "ld r,a",        "push bc",       "push ix",       "pop af",
           "pop iy",        "add a,c",       "add a,(hl)",    "add a,(ix+1)",  "adc a,7",
           "sub b",         "sbc a,(iy+2)",  "and 0fh",       "xor (hl)",      "or e",
           "cp 5",          "inc b",         "inc (hl)",      "inc (ix+2)",    "dec de",
           "inc ix",        "dec sp",        "add hl,de",     "add ix,bc",     "add iy,iy",
           "adc hl,sp",     "sbc hl,bc",     "rlc b",         "rl (hl)",       "srl (ix+3)",
           "sla a",         "bit 3,a",       "bit 3,(hl)",    "bit 7,(iy+1)",  "set 1,(hl)",
           "res 0,(ix+4)",  "set 2,d",       "jp 8100h",      "jp nz,8100h",   "jp m,8100h",
           "jp (hl)",       "jp (ix)",       "call 8100h",    "call z,8100h",  "call po,8100h",
           "ret nc",        "ret pe",        "jr $+4",        "jr c,$+4",      "jr nz,$+4",
           "djnz $+4",      "rst 38h",       "rst 8",         "in a,(10h)",    "out (10h),a",
           "in b,(c)",      "out (c),d",     "ex de,hl",      "ex (sp),hl",    "ex (sp),ix",
           "ex af,af'",     "im 1",          "im 2",
       })
    lines.emplace_back(line);

  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    z80asm a;
    base::StringList source;
    source.add(" org 8000h");
    source.add(" " + line);
    a.Assemble(source, "/tmp/clocks.zq80asm");
    ASSERT_EQ(a.ErrorCount, 0);
    const std::vector<uint8_t> code = a.ProgramBytes();
    ASSERT_FALSE(code.empty());
    const std::string text(a.RowIndex[1].Clocks.view());
    EXPECT_EQ(stepCounts(line, text), coreCounts(code)) << "clock text " << text;
  }
}

// The instruction table's clock counts are the core's: every opcode of every
// row, its undocumented copies and its ix and iy forms, built from the row's
// opcode and run on the core, which decodes with its own switch.
TEST(CpuTiming, InstructionTableClocksAreTheCoresCounts) {
  using namespace z80vocab;
  for (const Instruction& row : kInstructions) {
    const int operandBytes = LayoutOf(row).OperandBytes;
    const auto check = [&](uint8_t op, uint8_t prefix, std::string_view clocks) {
      std::vector<uint8_t> code;
      if (prefix) code.push_back(prefix);
      if (row.OpPage != kMainPage) code.push_back(row.OpPage == kCbPage ? 0xCB : 0xED);
      const bool displacement = prefix && TakesDisplacement(row);
      if (displacement && row.OpPage == kCbPage) code.push_back(0x05);
      code.push_back(op);
      if (displacement && row.OpPage != kCbPage) code.push_back(0x05);
      for (int i = 0; i < operandBytes; ++i) code.push_back(i == 0 ? 0x00 : 0x90);
      EXPECT_EQ(coreCounts(code), stepCounts(row.Mnemonic, clocks))
          << row.Mnemonic << " " << row.Operands << ": opcode " << std::hex << int(op) << " prefix "
          << int(prefix);
    };
    ForEachInstance(row, [&](const Instance& in) {
      if (!row.Clocks.empty()) {
        check(in.Code, 0, row.Clocks);
        ForEachCopy(row, in.Code, false, [&](uint8_t copy) { check(copy, 0, row.Clocks); });
      }
      if (!HasIndexForm(row, in)) return;
      for (const uint8_t prefix : {0xDD, 0xFD}) {
        check(in.Code, prefix, row.IndexClocks);
        ForEachCopy(row, in.Code, true,
                    [&](uint8_t copy) { check(copy, prefix, row.IndexClocks); });
      }
    });
  }
}

}  // namespace
}  // namespace z80test
