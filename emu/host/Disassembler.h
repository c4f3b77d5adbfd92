// The monitor's Z80 disassembler: one instruction at an address, read through
// a byte reader, as a lower-case mnemonic with hexadecimal operands ("ld a,0ffh"
// prints as "ld a,ffh"; words high byte first, relative jumps as their target,
// index displacements unsigned). It never stops on data: a byte sequence with
// no meaning is "undefined" (one byte after DD/FD, two after ED).
//
// Usage:
//   auto read = [](uint16_t a) { return memory[a]; };
//   DisasmResult r = disassemble(0x1000, read);   // r.text, r.length
//   std::string line = disassemble_line(0x1000, read, &next);   // the monitor's row
//   disassembly_listing(read);                     // the whole 64 KB as disasm.txt holds it
//
// The tables: DisasmMainTable (unprefixed opcodes) and DisasmPrefixTables
// (0 CB, 1 DD, 2 ED, 3 FD, 4 DD CB, 5 FD CB), built from the suite's one
// instruction table (asm/Z80Instructions.h). An entry's text is a printf-style
// format with %02x placeholders; its kind says which operand bytes follow and
// how they are shown (DisasmKind). A prefix entry has no text and names the
// sub-table in its kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace emu::host {

enum DisasmKind : int {
  KIND_NONE = 0,            // no operand bytes
  KIND_BYTE = 1,            // one byte after the opcode bytes
  KIND_WORD = 2,            // a little-endian word, printed high byte first
  KIND_PREFIX_ONLY = 255,   // one byte shorter than its opcode bytes: only the prefix counts
  KIND_DISPLACEMENT = 256,  // DD CB d op: the displacement two bytes before the end
  KIND_RELATIVE = 257,      // a signed byte: the target after the instruction
  KIND_INDEX_BYTE = 258,    // a displacement, then an immediate byte
};

struct DisasmEntry {
  const char* text;  // null for a prefix
  int kind;          // the sub-table for a prefix
};

extern const DisasmEntry* const DisasmMainTable;        // 256 entries
extern const DisasmEntry* const DisasmPrefixTables[6];  // 256 entries each

using ByteReader = std::function<uint8_t(uint16_t)>;

struct DisasmResult {
  std::string text;
  int length;  // 1-4
};

DisasmResult disassemble(uint16_t address, const ByteReader& read);
// The monitor's row: " %04X " address, the bytes "%02X " padded to four, the text.
std::string disassemble_line(uint16_t address, const ByteReader& read, uint16_t* next = nullptr);
// The listing of disasm.txt: ". %04Xh    " address and text per line, from 0000h until the
// address wraps past FFFFh.
std::string disassembly_listing(const ByteReader& read);

}  // namespace emu::host
