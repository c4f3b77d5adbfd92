// The Z80 vocabulary of the suite: mnemonics, registers, conditions,
// instruction groups and directive words. The encoder builds its lookup
// tables from it, the editor's highlighter its keyword tables, and the
// instruction table (asm/Z80Instructions.h), which the encoder and the
// emulator's monitor disassembler share, spells its operands with it. No Qt,
// no state: constant tables only.
//
// The assembler and the highlighter do not know exactly the same words, on
// purpose: each word says who uses it. The highlighter colours "labels",
// "word", "byte" and "pc" but leaves rld, rrd and "freemacro" plain; the
// assembler has no such directive as "labels" and reads "word(" and "byte("
// as data items.
#pragma once

#include <cstdint>
#include <string_view>

namespace z80vocab {

// Who reads a word.
enum Use : uint8_t {
  kAssembler = 1,    // the assembler knows it (as a mnemonic, directive or operand)
  kHighlighter = 2,  // the highlighter colours it as its kind
  kBoth = kAssembler | kHighlighter,
};

struct Word {
  std::string_view Text;
  uint8_t Uses;
};

// The mnemonics. The position is the assembler's mnemonic slot (its
// MnemonicTable), so the order is fixed: rld and rrd follow reti, so that
// every other slot keeps its number.
inline constexpr Word kMnemonics[] = {
    {"adc", kBoth},  {"add", kBoth},      {"and", kBoth},      {"bit", kBoth},  {"call", kBoth},
    {"cpl", kBoth},  {"ccf", kBoth},      {"cp", kBoth},       {"cpd", kBoth},  {"cpdr", kBoth},
    {"cpi", kBoth},  {"cpir", kBoth},     {"daa", kBoth},      {"dec", kBoth},  {"di", kBoth},
    {"djnz", kBoth}, {"ei", kBoth},       {"ex", kBoth},       {"exx", kBoth},  {"im", kBoth},
    {"in", kBoth},   {"inc", kBoth},      {"ind", kBoth},      {"indr", kBoth}, {"ini", kBoth},
    {"inir", kBoth}, {"halt", kBoth},     {"jr", kBoth},       {"jp", kBoth},   {"ld", kBoth},
    {"ldd", kBoth},  {"lddr", kBoth},     {"ldi", kBoth},      {"ldir", kBoth}, {"neg", kBoth},
    {"nop", kBoth},  {"or", kBoth},       {"otdr", kBoth},     {"otir", kBoth}, {"out", kBoth},
    {"outd", kBoth}, {"outi", kBoth},     {"pop", kBoth},      {"push", kBoth}, {"res", kBoth},
    {"ret", kBoth},  {"retn", kBoth},     {"rl", kBoth},       {"rla", kBoth},  {"rlc", kBoth},
    {"rlca", kBoth}, {"rr", kBoth},       {"rra", kBoth},      {"rrc", kBoth},  {"rrca", kBoth},
    {"rst", kBoth},  {"sbc", kBoth},      {"scf", kBoth},      {"set", kBoth},  {"sla", kBoth},
    {"sll", kBoth},  {"sra", kBoth},      {"srl", kBoth},      {"sub", kBoth},  {"xor", kBoth},
    {"reti", kBoth}, {"rld", kAssembler}, {"rrd", kAssembler},
};

// The directive words: the assembler's in the order of its Directives list,
// then the words only the highlighter colours. The highlighter colours every
// "#" word as a preprocessor line, so it needs none of them here.
inline constexpr Word kDirectives[] = {
    {"org", kBoth},
    {"db", kBoth},
    {"dw", kBoth},
    {"ds", kBoth},
    {"equ", kBoth},
    {"endp", kBoth},
    {"end", kBoth},
    {"#incbin", kAssembler},
    {"incbin", kBoth},
    {"include", kBoth},
    {"#include", kAssembler},
    {"free", kBoth},
    {"#define", kAssembler},
    {"#undef", kAssembler},
    {"#ifdef", kAssembler},
    {"#ifndef", kAssembler},
    {"#else", kAssembler},
    {"#endif", kAssembler},
    {"enum", kBoth},
    {"struct", kBoth},
    {"#macro", kAssembler},
    {"#endm", kAssembler},
    {"freemacro", kAssembler},
    {"memblock", kBoth},
    {"mblock", kBoth},
    {"endmb", kBoth},
    {"pstr", kBoth},
    {"cstr", kBoth},
    {"endphase", kBoth},
    {"phase", kBoth},
    {"prgentry", kBoth},
    {"genbinary", kBoth},
    {"genbin", kBoth},
    {"genlist", kBoth},
    {"#endphase", kAssembler},
    {"#phase", kAssembler},
    {"#prgentry", kAssembler},
    {"#genbinary", kAssembler},
    {"#genbin", kAssembler},
    {"#genlist", kAssembler},
    {"#pragma", kAssembler},
    {"=", kAssembler},
    {"labels", kHighlighter},
    {"word", kHighlighter},
    {"byte", kHighlighter},
};

struct Register {
  std::string_view Text;
  int8_t Code;  // the encoder's register code, -1 for a name it has none for
  uint8_t Uses;
};

// The register names. Codes 0 to 7 are the Z80's 3-bit register field
// (b c d e h l (hl) a); 8 to 11 the register-pair field plus 8 (bc de hl sp);
// af, ix and iy are 12 to 14. The other names are operands the assembler
// recognises (or the highlighter colours) without a code of their own.
inline constexpr Register kRegisters[] = {
    {"b", 0, kBoth},    {"c", 1, kBoth},          {"d", 2, kBoth},         {"e", 3, kBoth},
    {"h", 4, kBoth},    {"l", 5, kBoth},          {"(hl)", 6, kAssembler}, {"a", 7, kBoth},
    {"bc", 8, kBoth},   {"de", 9, kBoth},         {"hl", 10, kBoth},       {"sp", 11, kBoth},
    {"af", 12, kBoth},  {"ix", 13, kBoth},        {"iy", 14, kBoth},       {"ixl", -1, kBoth},
    {"ixh", -1, kBoth}, {"iyl", -1, kBoth},       {"iyh", -1, kBoth},      {"i", -1, kBoth},
    {"r", -1, kBoth},   {"pc", -1, kHighlighter}, {"af'", -1, kAssembler},
};
// The number of register codes (0 to 14).
inline constexpr int kRegisterCodes = 15;

// The expression evaluator's functions, in the order of its function ids.
inline constexpr std::string_view kExprFunctions[] = {"high", "low",    "sqrt",
                                                      "abs",  "sizeof", "not"};

// Condition codes 0 to 7, in the order of the instructions' condition field.
inline constexpr std::string_view kConditions[] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};

// The CB group: 0 to 7 shifts and rotates, 8 to 10 the bit operations.
inline constexpr std::string_view kCbGroup[] = {"rlc", "rrc", "rl",  "rr",  "sla", "sra",
                                                "sll", "srl", "bit", "res", "set"};

// The ALU group: 0 to 7 the ALU operations, then inc and dec.
inline constexpr std::string_view kAluGroup[] = {"add", "adc", "sub", "sbc", "and",
                                                 "xor", "or",  "cp",  "inc", "dec"};

// The register code of a name, -1 when it has none.
constexpr int RegisterCode(std::string_view name) {
  for (const Register& r : kRegisters)
    if (r.Code >= 0 && r.Text == name) return r.Code;
  return -1;
}
// The name of a register code 0 to 14, "" for any other.
constexpr std::string_view RegisterName(int code) {
  if (code < 0) return {};
  for (const Register& r : kRegisters)
    if (r.Code == code) return r.Text;
  return {};
}

}  // namespace z80vocab
