// The Z80 instruction table of the suite: every instruction form with its
// mnemonic, operand shape, opcode and clock counts. The assembler's encoder
// writes each instruction through its row (opcode and clock text), the
// emulator's monitor disassembler builds its decoding pages from the rows, and
// the tests run every row's instructions on the Z80 core to check the counts.
// The core itself decodes with its own switch, for speed; that test is what
// ties the two. Constant data and small constexpr helpers only: the emulator
// includes this header and links nothing of the assembler.
//
// A row's operand shape is its operands as written, comma-separated, where
// these tokens stand for a field of the opcode or for operand bytes:
//   r3 r0   register b c d e h l a in bits 5-3 / 2-0 ((hl), code 6, has rows
//           of its own: its clock counts differ)
//   p4 q4   register pair bc de hl sp / bc de hl af in bits 5-4
//   c3      condition nz z nc c po pe p m in bits 5-3
//   j3      condition nz z nc c in bits 4-3 (the relative jumps')
//   b3      bit number 0-7 in bits 5-3
//   t3      restart address 0, 8, ... 38h in bits 5-3
//   n nn    an immediate byte / word after the opcode
//   (n)     a port number byte; (nn) an address word
//   rel     a relative displacement byte
// Every other operand is literal text.
//
// Clock texts give T-states as the assembler lists them: "7"; a conditional
// instruction "taken/not taken" ("12/7"); a repeating block instruction
// "repeating/last" ("21/16"). A row whose instruction has a form with ix or
// iy in place of hl, h, l or (hl) (DD or FD before the opcode, a displacement
// byte for (ix+d)) gives that form's count as IndexClocks; a row with no
// Clocks exists only in that indexed form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "asm/Z80Vocabulary.h"

namespace z80vocab {

enum Page : uint8_t {
  kMainPage,  // one opcode byte (or DD/FD and one)
  kCbPage,    // CB and one (or DD/FD CB d and one)
  kEdPage,    // ED and one
};

struct Instruction {
  std::string_view Mnemonic;
  std::string_view Operands;  // the shape, see above
  Page OpPage;
  uint8_t Code;                  // the opcode with its fields zero
  std::string_view Clocks;       // "" when the form exists only with ix/iy
  std::string_view IndexClocks;  // "" when it has no ix/iy form
  // Opcode bits whose other values give undocumented copies of the
  // instruction (decoded as it, never written by the assembler), without and
  // with ix/iy.
  uint8_t Copies = 0;
  uint8_t IndexCopies = 0;
  // The row itself is such an undocumented copy of another row's instruction.
  bool Copy = false;
};

// The rows in decoding order: where two rows would give the same opcode (a
// field value of one being another's row, as (hl) among the registers), the
// first keeps it.
inline constexpr Instruction kInstructions[] = {
    // Loads.
    {"ld", "r3,r0", kMainPage, 0x40, "4", "8"},
    {"ld", "r3,(hl)", kMainPage, 0x46, "7", "19"},
    {"ld", "(hl),r0", kMainPage, 0x70, "7", "19"},
    {"ld", "r3,n", kMainPage, 0x06, "7", "11"},
    {"ld", "(hl),n", kMainPage, 0x36, "10", "19"},
    {"ld", "(bc),a", kMainPage, 0x02, "7", ""},
    {"ld", "(de),a", kMainPage, 0x12, "7", ""},
    {"ld", "a,(bc)", kMainPage, 0x0A, "7", ""},
    {"ld", "a,(de)", kMainPage, 0x1A, "7", ""},
    {"ld", "(nn),a", kMainPage, 0x32, "13", ""},
    {"ld", "a,(nn)", kMainPage, 0x3A, "13", ""},
    {"ld", "p4,nn", kMainPage, 0x01, "10", "14"},
    {"ld", "(nn),hl", kMainPage, 0x22, "16", "20"},
    {"ld", "hl,(nn)", kMainPage, 0x2A, "16", "20"},
    {"ld", "sp,hl", kMainPage, 0xF9, "6", "10"},
    {"ld", "(nn),hl", kEdPage, 0x63, "20", "", 0, 0, true},
    {"ld", "hl,(nn)", kEdPage, 0x6B, "20", "", 0, 0, true},
    {"ld", "(nn),p4", kEdPage, 0x43, "20", ""},
    {"ld", "p4,(nn)", kEdPage, 0x4B, "20", ""},
    {"ld", "i,a", kEdPage, 0x47, "9", ""},
    {"ld", "r,a", kEdPage, 0x4F, "9", ""},
    {"ld", "a,i", kEdPage, 0x57, "9", ""},
    {"ld", "a,r", kEdPage, 0x5F, "9", ""},
    {"push", "q4", kMainPage, 0xC5, "11", "15"},
    {"pop", "q4", kMainPage, 0xC1, "10", "14"},
    // Exchanges and block transfers and searches.
    {"ex", "af,af'", kMainPage, 0x08, "4", ""},
    {"ex", "de,hl", kMainPage, 0xEB, "4", ""},
    {"ex", "(sp),hl", kMainPage, 0xE3, "19", "23"},
    {"exx", "", kMainPage, 0xD9, "4", ""},
    {"ldi", "", kEdPage, 0xA0, "16", ""},
    {"ldir", "", kEdPage, 0xB0, "21/16", ""},
    {"ldd", "", kEdPage, 0xA8, "16", ""},
    {"lddr", "", kEdPage, 0xB8, "21/16", ""},
    {"cpi", "", kEdPage, 0xA1, "16", ""},
    {"cpir", "", kEdPage, 0xB1, "21/16", ""},
    {"cpd", "", kEdPage, 0xA9, "16", ""},
    {"cpdr", "", kEdPage, 0xB9, "21/16", ""},
    // 8-bit arithmetic and logic.
    {"add", "a,r0", kMainPage, 0x80, "4", "8"},
    {"add", "a,(hl)", kMainPage, 0x86, "7", "19"},
    {"add", "a,n", kMainPage, 0xC6, "7", ""},
    {"adc", "a,r0", kMainPage, 0x88, "4", "8"},
    {"adc", "a,(hl)", kMainPage, 0x8E, "7", "19"},
    {"adc", "a,n", kMainPage, 0xCE, "7", ""},
    {"sub", "r0", kMainPage, 0x90, "4", "8"},
    {"sub", "(hl)", kMainPage, 0x96, "7", "19"},
    {"sub", "n", kMainPage, 0xD6, "7", ""},
    {"sbc", "a,r0", kMainPage, 0x98, "4", "8"},
    {"sbc", "a,(hl)", kMainPage, 0x9E, "7", "19"},
    {"sbc", "a,n", kMainPage, 0xDE, "7", ""},
    {"and", "r0", kMainPage, 0xA0, "4", "8"},
    {"and", "(hl)", kMainPage, 0xA6, "7", "19"},
    {"and", "n", kMainPage, 0xE6, "7", ""},
    {"xor", "r0", kMainPage, 0xA8, "4", "8"},
    {"xor", "(hl)", kMainPage, 0xAE, "7", "19"},
    {"xor", "n", kMainPage, 0xEE, "7", ""},
    {"or", "r0", kMainPage, 0xB0, "4", "8"},
    {"or", "(hl)", kMainPage, 0xB6, "7", "19"},
    {"or", "n", kMainPage, 0xF6, "7", ""},
    {"cp", "r0", kMainPage, 0xB8, "4", "8"},
    {"cp", "(hl)", kMainPage, 0xBE, "7", "19"},
    {"cp", "n", kMainPage, 0xFE, "7", ""},
    {"inc", "r3", kMainPage, 0x04, "4", "8"},
    {"inc", "(hl)", kMainPage, 0x34, "11", "23"},
    {"dec", "r3", kMainPage, 0x05, "4", "8"},
    {"dec", "(hl)", kMainPage, 0x35, "11", "23"},
    // General purpose and processor control.
    {"daa", "", kMainPage, 0x27, "4", ""},
    {"cpl", "", kMainPage, 0x2F, "4", ""},
    {"neg", "", kEdPage, 0x44, "8", "", 0x38},
    {"ccf", "", kMainPage, 0x3F, "4", ""},
    {"scf", "", kMainPage, 0x37, "4", ""},
    {"nop", "", kMainPage, 0x00, "4", ""},
    {"halt", "", kMainPage, 0x76, "4", ""},
    {"di", "", kMainPage, 0xF3, "4", ""},
    {"ei", "", kMainPage, 0xFB, "4", ""},
    {"im", "0", kEdPage, 0x46, "8", "", 0x20},
    {"im", "1", kEdPage, 0x56, "8", "", 0x20},
    {"im", "2", kEdPage, 0x5E, "8", "", 0x20},
    // 16-bit arithmetic.
    {"add", "hl,p4", kMainPage, 0x09, "11", "15"},
    {"adc", "hl,p4", kEdPage, 0x4A, "15", ""},
    {"sbc", "hl,p4", kEdPage, 0x42, "15", ""},
    {"inc", "p4", kMainPage, 0x03, "6", "10"},
    {"dec", "p4", kMainPage, 0x0B, "6", "10"},
    // Rotates and shifts; with (ix+d) and a register, the result is also
    // copied into the register.
    {"rlca", "", kMainPage, 0x07, "4", ""},
    {"rla", "", kMainPage, 0x17, "4", ""},
    {"rrca", "", kMainPage, 0x0F, "4", ""},
    {"rra", "", kMainPage, 0x1F, "4", ""},
    {"rlc", "r0", kCbPage, 0x00, "8", ""},
    {"rlc", "(hl)", kCbPage, 0x06, "15", "23"},
    {"rlc", "(hl),r0", kCbPage, 0x00, "", "23"},
    {"rrc", "r0", kCbPage, 0x08, "8", ""},
    {"rrc", "(hl)", kCbPage, 0x0E, "15", "23"},
    {"rrc", "(hl),r0", kCbPage, 0x08, "", "23"},
    {"rl", "r0", kCbPage, 0x10, "8", ""},
    {"rl", "(hl)", kCbPage, 0x16, "15", "23"},
    {"rl", "(hl),r0", kCbPage, 0x10, "", "23"},
    {"rr", "r0", kCbPage, 0x18, "8", ""},
    {"rr", "(hl)", kCbPage, 0x1E, "15", "23"},
    {"rr", "(hl),r0", kCbPage, 0x18, "", "23"},
    {"sla", "r0", kCbPage, 0x20, "8", ""},
    {"sla", "(hl)", kCbPage, 0x26, "15", "23"},
    {"sla", "(hl),r0", kCbPage, 0x20, "", "23"},
    {"sra", "r0", kCbPage, 0x28, "8", ""},
    {"sra", "(hl)", kCbPage, 0x2E, "15", "23"},
    {"sra", "(hl),r0", kCbPage, 0x28, "", "23"},
    {"sll", "r0", kCbPage, 0x30, "8", ""},
    {"sll", "(hl)", kCbPage, 0x36, "15", "23"},
    {"sll", "(hl),r0", kCbPage, 0x30, "", "23"},
    {"srl", "r0", kCbPage, 0x38, "8", ""},
    {"srl", "(hl)", kCbPage, 0x3E, "15", "23"},
    {"srl", "(hl),r0", kCbPage, 0x38, "", "23"},
    {"rld", "", kEdPage, 0x6F, "18", ""},
    {"rrd", "", kEdPage, 0x67, "18", ""},
    // Bit set, reset and test.
    {"bit", "b3,r0", kCbPage, 0x40, "8", ""},
    {"bit", "b3,(hl)", kCbPage, 0x46, "12", "20", 0, 0x07},
    {"set", "b3,r0", kCbPage, 0xC0, "8", ""},
    {"set", "b3,(hl)", kCbPage, 0xC6, "15", "23"},
    {"set", "b3,(hl),r0", kCbPage, 0xC0, "", "23"},
    {"res", "b3,r0", kCbPage, 0x80, "8", ""},
    {"res", "b3,(hl)", kCbPage, 0x86, "15", "23"},
    {"res", "b3,(hl),r0", kCbPage, 0x80, "", "23"},
    // Jumps, calls and returns.
    {"jp", "nn", kMainPage, 0xC3, "10", ""},
    {"jp", "c3,nn", kMainPage, 0xC2, "10", ""},
    {"jr", "rel", kMainPage, 0x18, "12", ""},
    {"jr", "j3,rel", kMainPage, 0x20, "12/7", ""},
    {"jp", "(hl)", kMainPage, 0xE9, "4", "8"},
    {"djnz", "rel", kMainPage, 0x10, "13/8", ""},
    {"call", "nn", kMainPage, 0xCD, "17", ""},
    {"call", "c3,nn", kMainPage, 0xC4, "17/10", ""},
    {"ret", "", kMainPage, 0xC9, "10", ""},
    {"ret", "c3", kMainPage, 0xC0, "11/5", ""},
    {"reti", "", kEdPage, 0x4D, "14", ""},
    {"retn", "", kEdPage, 0x45, "14", "", 0x38},
    {"rst", "t3", kMainPage, 0xC7, "11", ""},
    // Input and output.
    {"in", "a,(n)", kMainPage, 0xDB, "11", ""},
    {"in", "r3,(c)", kEdPage, 0x40, "12", ""},
    {"in", "(c)", kEdPage, 0x70, "12", ""},
    {"ini", "", kEdPage, 0xA2, "16", ""},
    {"inir", "", kEdPage, 0xB2, "21/16", ""},
    {"ind", "", kEdPage, 0xAA, "16", ""},
    {"indr", "", kEdPage, 0xBA, "21/16", ""},
    {"out", "(n),a", kMainPage, 0xD3, "11", ""},
    {"out", "(c),r3", kEdPage, 0x41, "12", ""},
    {"out", "(c),0", kEdPage, 0x71, "12", ""},
    {"outi", "", kEdPage, 0xA3, "16", ""},
    {"otir", "", kEdPage, 0xB3, "21/16", ""},
    {"outd", "", kEdPage, 0xAB, "16", ""},
    {"otdr", "", kEdPage, 0xBB, "21/16", ""},
};

// What an operand token of a shape stands for.
enum class Field : uint8_t {
  kNone,      // literal text
  kReg3,      // r3
  kReg0,      // r0
  kPair,      // p4
  kPairAf,    // q4
  kCond,      // c3
  kJrCond,    // j3
  kBit,       // b3
  kRestart,   // t3
  kByte,      // n
  kWord,      // nn
  kPort,      // (n)
  kAddress,   // (nn)
  kRelative,  // rel
};

constexpr Field FieldOf(std::string_view token) {
  constexpr struct {
    std::string_view token;
    Field field;
  } kTokens[] = {{"r3", Field::kReg3},     {"r0", Field::kReg0},    {"p4", Field::kPair},
                 {"q4", Field::kPairAf},   {"c3", Field::kCond},    {"j3", Field::kJrCond},
                 {"b3", Field::kBit},      {"t3", Field::kRestart}, {"n", Field::kByte},
                 {"nn", Field::kWord},     {"(n)", Field::kPort},   {"(nn)", Field::kAddress},
                 {"rel", Field::kRelative}};
  for (const auto& t : kTokens)
    if (t.token == token) return t.field;
  return Field::kNone;
}

// Whether a token is a field of the opcode (as against literal text or
// operand bytes after it).
constexpr bool IsOpcodeField(Field f) { return f >= Field::kReg3 && f <= Field::kRestart; }

// How many operand bytes a token stands for.
constexpr int OperandBytes(Field f) {
  return f == Field::kWord || f == Field::kAddress                         ? 2
         : f == Field::kByte || f == Field::kPort || f == Field::kRelative ? 1
                                                                           : 0;
}

// The operand tokens of a row.
struct Shape {
  std::string_view Token[3];
  int Count = 0;
};
constexpr Shape ShapeOf(const Instruction& row) {
  Shape s;
  std::string_view rest = row.Operands;
  while (!rest.empty() && s.Count < 3) {
    const size_t comma = rest.find(',');
    s.Token[s.Count++] = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return s;
}

// The values a field takes, in code order; a register field skips 6, (hl).
constexpr int FieldValues(Field f) {
  return f == Field::kPair || f == Field::kPairAf || f == Field::kJrCond ? 4 : 8;
}
constexpr bool FieldValueExists(Field f, int v) {
  return !((f == Field::kReg3 || f == Field::kReg0) && v == 6);
}
constexpr int FieldShift(Field f) {
  return f == Field::kReg0 ? 0 : f == Field::kPair || f == Field::kPairAf ? 4 : 3;
}

// Where a row's field operands go in its opcode and how many operand bytes
// follow it, worked out from its shape.
struct Layout {
  int8_t Shift[2] = {0, 0};  // of the field operands' values, in operand order
  uint8_t Fields = 0;
  uint8_t OperandBytes = 0;
};
constexpr Layout LayoutOf(const Instruction& row) {
  const Shape s = ShapeOf(row);
  Layout layout;
  for (int i = 0; i < s.Count; ++i) {
    const Field f = FieldOf(s.Token[i]);
    if (IsOpcodeField(f)) layout.Shift[layout.Fields++] = static_cast<int8_t>(FieldShift(f));
    layout.OperandBytes += static_cast<uint8_t>(OperandBytes(f));
  }
  return layout;
}
// Every row's layout, by its position in kInstructions (for the encoder, which
// writes an instruction by its row's position).
inline constexpr auto kLayouts = [] {
  std::array<Layout, std::size(kInstructions)> layouts{};
  for (size_t i = 0; i < layouts.size(); ++i) layouts[i] = LayoutOf(kInstructions[i]);
  return layouts;
}();

// The opcode of a row with its field operands' values, in operand order
// (register and condition codes, bit numbers, restart addresses / 8).
constexpr uint8_t Encode(uint8_t code, const Layout& layout, int first = 0, int second = 0) {
  const int values[2] = {first, second};
  int opcode = code;
  for (int i = 0; i < layout.Fields; ++i) opcode |= values[i] << layout.Shift[i];
  return static_cast<uint8_t>(opcode);
}
constexpr uint8_t Encode(const Instruction& row, int first = 0, int second = 0) {
  return Encode(row.Code, LayoutOf(row), first, second);
}

// The text of a field's value.
constexpr std::string_view FieldText(Field f, int v) {
  constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
  constexpr std::string_view kRestarts[] = {"0", "8", "10h", "18h", "20h", "28h", "30h", "38h"};
  switch (f) {
    case Field::kReg3:
    case Field::kReg0:
      return RegisterName(v);
    case Field::kPair:
      return RegisterName(8 + v);
    case Field::kPairAf:
      return RegisterName(v == 3 ? 12 : 8 + v);
    case Field::kCond:
    case Field::kJrCond:
      return kConditions[v];
    case Field::kBit:
      return kDigits[v];
    case Field::kRestart:
      return kRestarts[v];
    default:
      return {};
  }
}

// One instruction of a row: its field values and opcode.
struct Instance {
  int Value[2] = {0, 0};
  uint8_t Code = 0;
};

// Calls visit(instance) for every opcode a row gives (not its copies).
template <class Visit>
constexpr void ForEachInstance(const Instruction& row, Visit visit) {
  const Shape s = ShapeOf(row);
  Field fields[2] = {Field::kNone, Field::kNone};
  int count = 0;
  for (int i = 0; i < s.Count; ++i)
    if (IsOpcodeField(FieldOf(s.Token[i]))) fields[count++] = FieldOf(s.Token[i]);
  const int firstValues = count > 0 ? FieldValues(fields[0]) : 1;
  const int secondValues = count > 1 ? FieldValues(fields[1]) : 1;
  for (int a = 0; a < firstValues; ++a) {
    if (count > 0 && !FieldValueExists(fields[0], a)) continue;
    for (int b = 0; b < secondValues; ++b) {
      if (count > 1 && !FieldValueExists(fields[1], b)) continue;
      Instance in;
      in.Value[0] = a;
      in.Value[1] = b;
      in.Code = Encode(row, a, b);
      visit(in);
    }
  }
}

// The opcodes that are undocumented copies of an opcode of a row, without or
// with ix/iy (the other values of its Copies or IndexCopies bits).
template <class Visit>
constexpr void ForEachCopy(const Instruction& row, uint8_t code, bool indexed, Visit visit) {
  const int mask = indexed ? row.IndexCopies : row.Copies;
  if (mask == 0) return;
  for (int v = 0; v < 256; ++v)
    if ((v & ~mask) == 0 && v != (code & mask)) visit(static_cast<uint8_t>((code & ~mask) | v));
}

// Whether (hl) of the row becomes (ix+d), with a displacement byte; jp (hl)
// jumps to hl itself and becomes jp (ix).
constexpr bool TakesDisplacement(const Instruction& row) {
  if (row.Mnemonic == "jp") return false;
  const Shape s = ShapeOf(row);
  for (int i = 0; i < s.Count; ++i)
    if (s.Token[i] == "(hl)") return true;
  return false;
}

// Whether an instance has an ix/iy form: its row has one and it names hl, h,
// l or (hl).
constexpr bool HasIndexForm(const Instruction& row, const Instance& in) {
  if (row.IndexClocks.empty()) return false;
  const Shape s = ShapeOf(row);
  int next = 0;
  for (int i = 0; i < s.Count; ++i) {
    const Field f = FieldOf(s.Token[i]);
    if (f == Field::kNone) {
      if (s.Token[i] == "hl" || s.Token[i] == "(hl)") return true;
      continue;
    }
    if (!IsOpcodeField(f)) continue;
    const int v = in.Value[next++];
    if (((f == Field::kReg3 || f == Field::kReg0) && (v == 4 || v == 5)) ||
        ((f == Field::kPair || f == Field::kPairAf) && v == 2))
      return true;
  }
  return false;
}

// The assembler text of an instance; constant(field) gives the text of each
// operand-byte token (its parentheses are kept around it). With an index
// register xr ("ix" or "iy") it is the text of the instance's indexed form:
// (hl) becomes (xr+displacement), or else hl becomes xr and h and l its halves.
template <class Constant>
std::string Spell(const Instruction& row, const Instance& in, Constant constant,
                  std::string_view xr = {}, std::string_view displacement = {}) {
  const bool memory = !xr.empty() && TakesDisplacement(row);
  const auto indexed = [&](std::string_view operand) -> std::string {
    if (xr.empty()) return std::string(operand);
    if (operand == "(hl)")
      return memory ? "(" + std::string(xr) + "+" + std::string(displacement) + ")"
                    : "(" + std::string(xr) + ")";
    if (memory) return std::string(operand);
    if (operand == "hl") return std::string(xr);
    if (operand == "h" || operand == "l") return std::string(xr) + std::string(operand);
    return std::string(operand);
  };
  std::string text(row.Mnemonic);
  const Shape s = ShapeOf(row);
  int next = 0;
  for (int i = 0; i < s.Count; ++i) {
    text += i == 0 ? ' ' : ',';
    const Field f = FieldOf(s.Token[i]);
    if (f == Field::kNone)
      text += indexed(s.Token[i]);
    else if (IsOpcodeField(f))
      text += indexed(FieldText(f, in.Value[next++]));
    else if (f == Field::kPort || f == Field::kAddress)
      text += "(" + std::string(constant(f)) + ")";
    else
      text += constant(f);
  }
  return text;
}

// The row of the assembler's form of a mnemonic with an operand shape (no
// undocumented copy), -1 when there is none.
constexpr int FormIndex(std::string_view mnemonic, std::string_view operands) {
  int i = 0;
  for (const Instruction& row : kInstructions) {
    if (!row.Copy && row.Mnemonic == mnemonic && row.Operands == operands) return i;
    ++i;
  }
  return -1;
}

// Every mnemonic of the vocabulary has rows here, and every row's mnemonic
// is a word of the vocabulary.
constexpr bool MnemonicsAgree() {
  for (const Word& w : kMnemonics) {
    bool found = false;
    for (const Instruction& row : kInstructions) found |= row.Mnemonic == w.Text;
    if (!found) return false;
  }
  for (const Instruction& row : kInstructions) {
    bool found = false;
    for (const Word& w : kMnemonics) found |= row.Mnemonic == w.Text;
    if (!found) return false;
  }
  return true;
}
static_assert(MnemonicsAgree());

}  // namespace z80vocab
