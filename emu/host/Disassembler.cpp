#include "emu/host/Disassembler.h"

#include <array>
#include <cstdio>
#include <deque>
#include <vector>

#include "asm/Z80Instructions.h"

namespace emu::host {

namespace {

// The decoding pages are built once from the suite's instruction table, the
// assembler's own, in the monitor's spelling: operand bytes as printf-style
// placeholders, "slia" for the undocumented left shift, undocumented copies
// of an instruction marked as such.
namespace vocab = z80vocab;
using vocab::Field;

// Pages: 0 main, then 1 + the prefix's sub-table number (CB 0, DD 1, ED 2,
// FD 3, DD CB 4, FD CB 5).
constexpr int kMain = 0, kCb = 1, kDd = 2, kEd = 3, kFd = 4, kDdCb = 5, kFdCb = 6;

std::string constantText(Field f) {
  switch (f) {
    case Field::kWord:
    case Field::kAddress:
      return "%02x%02xh";
    case Field::kRelative:
      return "%04xh";
    default:
      return "%02xh";
  }
}

int kindOf(const vocab::Instruction& row) {
  const vocab::Shape s = vocab::ShapeOf(row);
  for (int i = 0; i < s.Count; ++i) {
    const Field f = vocab::FieldOf(s.Token[i]);
    if (f == Field::kWord || f == Field::kAddress) return KIND_WORD;
    if (f == Field::kByte || f == Field::kPort) return KIND_BYTE;
    if (f == Field::kRelative) return KIND_RELATIVE;
  }
  return KIND_NONE;
}

// The instance's text as the monitor writes it, with an index register its
// indexed form.
std::string spell(const vocab::Instruction& row, const vocab::Instance& in,
                  std::string_view xr = {}) {
  std::string text = vocab::Spell(row, in, constantText, xr, "%02xh");
  if (row.Mnemonic == "sll") text.replace(0, 3, "slia");
  // "sbc ixh": the halves are written without "a,".
  if (!xr.empty() && row.Mnemonic == "sbc" && !vocab::TakesDisplacement(row))
    text = "sbc " + text.substr(text.find(',') + 1);
  return text;
}

// An undocumented copy after ED: the text padded with tabs to column 24
// (im's operand after a tab), then the mark.
std::string edCopyText(std::string text) {
  if (text.rfind("im ", 0) == 0) text[2] = '\t';
  int column = 0;
  for (char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  do {
    text += '\t';
    column = (column / 8 + 1) * 8;
  } while (column < 24);
  return text + ";undoc equiv";
}

struct Tables {
  std::deque<std::string> texts;                       // stable addresses for the entries' text
  std::array<std::array<DisasmEntry, 256>, 7> tables;  // 0 main, 1 + sub-table number
  std::array<std::array<bool, 256>, 7> filled{};

  // The first row to give an opcode keeps it.
  void set(int table, int op, const std::string& text, int kind) {
    if (filled[table][op]) return;
    filled[table][op] = true;
    texts.push_back(text);
    tables[table][op] = {texts.back().c_str(), kind};
  }
  void prefix(int table, int op, int sub) {
    filled[table][op] = true;
    tables[table][op] = {nullptr, sub};
  }

  Tables() {
    prefix(kMain, 0xCB, 0);
    prefix(kMain, 0xDD, 1);
    prefix(kMain, 0xED, 2);
    prefix(kMain, 0xFD, 3);
    prefix(kDd, 0xCB, 4);
    prefix(kFd, 0xCB, 5);
    traps();
    for (const vocab::Instruction& row : vocab::kInstructions)
      vocab::ForEachInstance(row, [&](const vocab::Instance& in) {
        place(row, in, in.Code, false, true, true);
        vocab::ForEachCopy(row, in.Code, false,
                           [&](uint8_t copy) { place(row, in, copy, true, true, false); });
        vocab::ForEachCopy(row, in.Code, true,
                           [&](uint8_t copy) { place(row, in, copy, true, false, true); });
      });
    // What no row gives: after DD or FD only the prefix counts.
    for (int op = 0; op < 256; ++op) {
      set(kEd, op, "undefined", KIND_NONE);
      set(kDd, op, "undefined", KIND_PREFIX_ONLY);
      set(kFd, op, "undefined", KIND_PREFIX_ONLY);
    }
  }

  // The emulator's own trap opcodes after ED.
  void traps() {
    static const char* const emt[24] = {
        "emt_system",  "emt_mouse",     "emt_getdir",   "emt_setdir",   nullptr,
        nullptr,       nullptr,         "emt_debug",    "emt_open",     "emt_close",
        "emt_read",    "emt_write",     "emt_lseek",    "emt_strerror", "emt_time",
        "emt_opendir", "emt_closedir",  "emt_readdir",  "emt_chdir",    "emt_getcwd",
        "emt_misc",    "emt_ftruncate", "emt_opendisk", "emt_closedisk"};
    for (int op = 0; op <= 0x07; ++op) set(kEd, op, "ROM trap", KIND_NONE);
    for (int op = 0x28; op < 0x40; ++op)
      if (emt[op - 0x28]) set(kEd, op, emt[op - 0x28], KIND_NONE);
  }

  // An opcode of an instance (or a copy of it) without and with ix/iy.
  void place(const vocab::Instruction& row, const vocab::Instance& in, uint8_t op, bool copy,
             bool plain, bool indexed) {
    copy |= row.Copy;
    const std::string text = spell(row, in);
    const int kind = kindOf(row);
    if (plain && !row.Clocks.empty()) {
      switch (row.OpPage) {
        case vocab::kMainPage:
          // The byte after RST 30h belongs to the instruction (the system call's number).
          if (op == 0xF7)
            set(kMain, op, text + ",%02xh", KIND_BYTE);
          else
            set(kMain, op, text, kind);
          break;
        case vocab::kCbPage:
          set(kCb, op, text, kind);
          break;
        case vocab::kEdPage:
          // The monitor has always shown the copies of retn as ret.
          set(kEd, op,
              !copy                    ? text
              : row.Mnemonic == "retn" ? edCopyText("ret")
                                       : edCopyText(text),
              kind);
          break;
      }
    }
    if (!indexed || !vocab::HasIndexForm(row, in)) return;
    for (const char* xr : {"ix", "iy"}) {
      const bool x = xr[1] == 'x';
      if (row.OpPage != vocab::kCbPage) {
        const bool memory = vocab::TakesDisplacement(row);
        set(x ? kDd : kFd, op, spell(row, in, xr),
            !memory             ? kind
            : kind == KIND_BYTE ? KIND_INDEX_BYTE
                                : KIND_BYTE);
        continue;
      }
      // DD CB d op: the displacement two bytes before the end; with a
      // register, the result also goes into it, which the monitor writes as
      // a load from the operation.
      std::string t;
      if (row.Clocks.empty()) {
        vocab::Instruction head = row;
        head.Operands = row.Operands.substr(0, row.Operands.rfind(','));
        const int last = in.Value[row.Mnemonic == "res" || row.Mnemonic == "set" ? 1 : 0];
        t = "ld " + std::string(vocab::RegisterName(last)) + "," + spell(head, in, xr);
      } else {
        t = spell(row, in, xr);
      }
      set(x ? kDdCb : kFdCb, op, copy ? t + "  ;undoc equiv" : t, KIND_DISPLACEMENT);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

std::string format(const char* text, int a, int b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, text, a, b);
  return buf;
}

}  // namespace

const DisasmEntry* const DisasmMainTable = tables().tables[0].data();
const DisasmEntry* const DisasmPrefixTables[6] = {
    tables().tables[1].data(), tables().tables[2].data(), tables().tables[3].data(),
    tables().tables[4].data(), tables().tables[5].data(), tables().tables[6].data()};

DisasmResult disassemble(uint16_t address, const ByteReader& read) {
  const auto& t = tables().tables;
  const DisasmEntry* e = &t[0][read(address)];
  int opcode_bytes = 1;
  if (!e->text) {
    e = &t[1 + e->kind][read(static_cast<uint16_t>(address + 1))];
    opcode_bytes = 2;
    if (!e->text) {
      e = &t[1 + e->kind][read(static_cast<uint16_t>(address + 3))];
      opcode_bytes = 4;
    }
  }
  const uint16_t p = static_cast<uint16_t>(address + opcode_bytes);
  auto at = [&](int offset) { return static_cast<int>(read(static_cast<uint16_t>(p + offset))); };
  DisasmResult r;
  switch (e->kind) {
    case KIND_BYTE:
      r = {format(e->text, at(0)), opcode_bytes + 1};
      break;
    case KIND_WORD:
      r = {format(e->text, at(1), at(0)), opcode_bytes + 2};
      break;
    case KIND_PREFIX_ONLY:
      r = {e->text, opcode_bytes - 1};
      break;
    case KIND_DISPLACEMENT:
      r = {format(e->text, at(-2)), opcode_bytes};
      break;
    case KIND_RELATIVE: {
      const int target = (p + 1 + static_cast<int8_t>(at(0))) & 0xFFFF;
      r = {format(e->text, target), opcode_bytes + 1};
      break;
    }
    case KIND_INDEX_BYTE:
      r = {format(e->text, at(0), at(1)), opcode_bytes + 2};
      break;
    default:
      r = {e->text, opcode_bytes};
      break;
  }
  return r;
}

std::string disassemble_line(uint16_t address, const ByteReader& read, uint16_t* next) {
  const DisasmResult r = disassemble(address, read);
  char buf[16];
  std::snprintf(buf, sizeof buf, " %04X ", address);
  std::string line = buf;
  for (int i = 0; i < 4; ++i) {
    if (i < r.length) {
      std::snprintf(buf, sizeof buf, "%02X ", read(static_cast<uint16_t>(address + i)));
      line += buf;
    } else {
      line += "   ";
    }
  }
  if (next) *next = static_cast<uint16_t>(address + r.length);
  return line + r.text;
}

std::string disassembly_listing(const ByteReader& read) {
  std::string out;
  uint32_t address = 0;
  for (;;) {
    const DisasmResult r = disassemble(static_cast<uint16_t>(address), read);
    char buf[16];
    std::snprintf(buf, sizeof buf, ". %04Xh    ", address);
    out += buf;
    out += r.text;
    out += '\n';
    const uint32_t next = (address + static_cast<uint32_t>(r.length)) & 0xFFFF;
    if (next <= address) break;  // wrapped past FFFFh
    address = next;
  }
  return out;
}

}  // namespace emu::host
