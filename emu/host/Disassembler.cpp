#include "emu/host/Disassembler.h"

#include <array>
#include <cstdio>
#include <deque>
#include <vector>

#include "asm/Z80Vocabulary.h"

namespace emu::host {

namespace {

// The tables are built once from the opcode's fields (x = bits 7-6, y = 5-3,
// z = 2-0, p = y >> 1, q = y & 1), as the Z80's decoder itself groups them.
// The names are the suite's one Z80 vocabulary, the assembler's own.
namespace vocab = z80vocab;

// Register field r (b c d e h l (hl) a) and register pair field p (bc de hl
// sp; af instead of sp for push and pop).
std::string R(int r) { return std::string(vocab::RegisterName(r)); }
std::string RP(int p) { return std::string(vocab::RegisterName(8 + p)); }
std::string RP2(int p) { return std::string(vocab::RegisterName(p == 3 ? 12 : 8 + p)); }
std::string CC(int y) { return std::string(vocab::kConditions[y]); }
// The ALU operation y with what precedes its operand: "add a," or "sub ".
std::string ALU(int y) {
  return std::string(vocab::kAluGroup[y]) + (vocab::kAluShape[y] == 'a' ? " a," : " ");
}
// The shifts and rotates; the monitor spells the undocumented left shift "slia".
std::string ROT(int y) { return y == 6 ? "slia" : std::string(vocab::kCbGroup[y]); }
// "bit ", "res ", "set " for CB opcodes with x = 1, 2, 3.
std::string BIT(int x) { return std::string(vocab::kCbGroup[7 + x]) + " "; }
// An instruction without operands, by its opcode (after ED when ed is set).
std::string single(bool ed, int code) {
  for (const auto& s : vocab::kSingleOpcodes)
    if (s.Ed == ed && s.Code == code) return std::string(s.Mnemonic);
  return {};
}

struct Tables {
  std::deque<std::string> texts;                       // stable addresses for the entries' text
  std::array<std::array<DisasmEntry, 256>, 7> tables;  // 0 main, 1 + sub-table number

  void set(int table, int op, const std::string& text, int kind) {
    texts.push_back(text);
    tables[table][op] = {texts.back().c_str(), kind};
  }
  void prefix(int table, int op, int sub) { tables[table][op] = {nullptr, sub}; }

  Tables() {
    for (int op = 0; op < 256; ++op) {
      main(op);
      cb(op);
      ed(op);
      index(1 + 1, op, "ix", 4);
      index(1 + 3, op, "iy", 5);
      index_cb(1 + 4, op, "ix");
      index_cb(1 + 5, op, "iy");
    }
  }

  void main(int op) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    const std::string r = R(y);
    switch (x) {
      case 0:
        switch (z) {
          case 0: {
            static const char* const t[] = {nullptr, "ex af,af'", "djnz %04xh", "jr %04xh"};
            if (y == 0)
              set(0, op, single(false, op), KIND_NONE);
            else if (y < 4)
              set(0, op, t[y], y >= 2 ? KIND_RELATIVE : KIND_NONE);
            else
              set(0, op, "jr " + CC(y - 4) + ",%04xh", KIND_RELATIVE);
            return;
          }
          case 1:
            if (q == 0)
              set(0, op, "ld " + RP(p) + ",%02x%02xh", KIND_WORD);
            else
              set(0, op, "add hl," + RP(p), KIND_NONE);
            return;
          case 2: {
            static const char* const t[] = {
                "ld (bc),a",         "ld a,(bc)",         "ld (de),a",        "ld a,(de)",
                "ld (%02x%02xh),hl", "ld hl,(%02x%02xh)", "ld (%02x%02xh),a", "ld a,(%02x%02xh)"};
            set(0, op, t[y], p >= 2 ? KIND_WORD : KIND_NONE);
            return;
          }
          case 3:
            set(0, op, (q ? "dec " : "inc ") + RP(p), KIND_NONE);
            return;
          case 4:
            set(0, op, "inc " + r, KIND_NONE);
            return;
          case 5:
            set(0, op, "dec " + r, KIND_NONE);
            return;
          case 6:
            set(0, op, "ld " + r + ",%02xh", KIND_BYTE);
            return;
          default:
            set(0, op, single(false, op), KIND_NONE);
            return;
        }
      case 1:
        set(0, op, op == 0x76 ? single(false, op) : "ld " + r + "," + R(z), KIND_NONE);
        return;
      case 2:
        set(0, op, ALU(y) + R(z), KIND_NONE);
        return;
      default:
        break;
    }
    switch (z) {
      case 0:
        set(0, op, "ret " + CC(y), KIND_NONE);
        return;
      case 1: {
        static const char* const t[] = {nullptr, nullptr, "jp (hl)", "ld sp,hl"};
        set(0, op, !q ? "pop " + RP2(p) : t[p] ? std::string(t[p]) : single(false, op), KIND_NONE);
        return;
      }
      case 2:
        set(0, op, "jp " + CC(y) + ",%02x%02xh", KIND_WORD);
        return;
      case 3:
        switch (y) {
          case 0:
            set(0, op, "jp %02x%02xh", KIND_WORD);
            return;
          case 1:
            prefix(0, op, 0);
            return;
          case 2:
            set(0, op, "out (%02xh),a", KIND_BYTE);
            return;
          case 3:
            set(0, op, "in a,(%02xh)", KIND_BYTE);
            return;
          default: {
            static const char* const t[] = {"ex (sp),hl", "ex de,hl", nullptr, nullptr};
            set(0, op, t[y - 4] ? std::string(t[y - 4]) : single(false, op), KIND_NONE);
            return;
          }
        }
      case 4:
        set(0, op, "call " + CC(y) + ",%02x%02xh", KIND_WORD);
        return;
      case 5:
        if (q == 0)
          set(0, op, "push " + RP2(p), KIND_NONE);
        else if (p == 0)
          set(0, op, "call %02x%02xh", KIND_WORD);
        else
          prefix(0, op, p);  // DD 1, ED 2, FD 3
        return;
      case 6:
        set(0, op, ALU(y) + "%02xh", KIND_BYTE);
        return;
      default: {
        static const char* const t[] = {"rst 0",   "rst 8",   "rst 10h",       "rst 18h",
                                        "rst 20h", "rst 28h", "rst 30h,%02xh", "rst 38h"};
        // The byte after RST 30h belongs to the instruction (the system call's number).
        set(0, op, t[y], y == 6 ? KIND_BYTE : KIND_NONE);
        return;
      }
    }
  }

  void cb(int op) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (x == 0)
      set(1, op, ROT(y) + " " + R(z), KIND_NONE);
    else
      set(1, op, BIT(x) + std::to_string(y) + "," + R(z), KIND_NONE);
  }

  void ed(int op) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    const int T = 1 + 2;
    auto undefined = [&] { set(T, op, "undefined", KIND_NONE); };
    if (x == 0) {
      static const char* const emt[24] = {
          "emt_system",  "emt_mouse",     "emt_getdir",   "emt_setdir",   nullptr,
          nullptr,       nullptr,         "emt_debug",    "emt_open",     "emt_close",
          "emt_read",    "emt_write",     "emt_lseek",    "emt_strerror", "emt_time",
          "emt_opendir", "emt_closedir",  "emt_readdir",  "emt_chdir",    "emt_getcwd",
          "emt_misc",    "emt_ftruncate", "emt_opendisk", "emt_closedisk"};
      if (op <= 0x07)
        set(T, op, "ROM trap", KIND_NONE);
      else if (op >= 0x28 && emt[op - 0x28])
        set(T, op, emt[op - 0x28], KIND_NONE);
      else
        undefined();
      return;
    }
    if (x == 2) {
      if (y >= 4 && z <= 3)  // the block instructions
        set(T, op, single(true, op), KIND_NONE);
      else
        undefined();
      return;
    }
    if (x == 3) return undefined();
    switch (z) {
      case 0:
        set(T, op, y == 6 ? std::string("in (c)") : "in " + R(y) + ",(c)", KIND_NONE);
        return;
      case 1:
        set(T, op, y == 6 ? std::string("out (c),0") : "out (c)," + R(y), KIND_NONE);
        return;
      case 2:
        set(T, op, (q ? "adc hl," : "sbc hl,") + RP(p), KIND_NONE);
        return;
      case 3:
        if (op == 0x63)
          set(T, op, "ld (%02x%02xh),hl\t;undoc equiv", KIND_WORD);
        else if (op == 0x6B)
          set(T, op, "ld hl,(%02x%02xh)\t;undoc equiv", KIND_WORD);
        else if (q == 0)
          set(T, op, "ld (%02x%02xh)," + RP(p), KIND_WORD);
        else
          set(T, op, "ld " + RP(p) + ",(%02x%02xh)", KIND_WORD);
        return;
      case 4:
        set(T, op, op == 0x44 ? single(true, op) : single(true, 0x44) + "\t\t\t;undoc equiv",
            KIND_NONE);
        return;
      case 5:
        set(T, op,
            op == 0x45 || op == 0x4D ? single(true, op)
                                     : single(false, 0xC9) + "\t\t\t;undoc equiv",
            KIND_NONE);
        return;
      case 6: {
        static const char* const t[8] = {"im 0",
                                         nullptr,
                                         "im 1",
                                         "im 2",
                                         "im\t0\t\t;undoc equiv",
                                         nullptr,
                                         "im\t1\t\t;undoc equiv",
                                         "im\t2\t\t;undoc equiv"};
        if (t[y])
          set(T, op, t[y], KIND_NONE);
        else
          undefined();
        return;
      }
      default: {
        static const char* const t[8] = {"ld i,a", "ld r,a", "ld a,i", "ld a,r",
                                         nullptr,  nullptr,  nullptr,  nullptr};
        if (t[y])
          set(T, op, t[y], KIND_NONE);
        else if (y == 4 || y == 5)  // rrd, rld
          set(T, op, single(true, op), KIND_NONE);
        else
          undefined();
        return;
      }
    }
  }

  // DD and FD: the main table's instructions on HL, H, L and (HL) with the
  // index register, its halves and (ix+d); every other opcode is undefined
  // and only the prefix is consumed.
  void index(int table, int op, const std::string& xr, int cb_table) {
    if (op == 0xCB) return prefix(table, op, cb_table);
    const DisasmEntry& plain = tables[0][op];
    const std::string text = plain.text ? plain.text : "";
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const std::string mem = "(" + xr + "+%02xh)";
    // (hl) as an operand: H and L stay themselves.
    const bool uses_mem = (x == 1 && op != 0x76 && (y == 6 || z == 6)) || (x == 2 && z == 6) ||
                          (x == 0 && y == 6 && (z == 4 || z == 5 || z == 6));
    if (uses_mem) {
      std::string t = text;
      t.replace(t.find("(hl)"), 4, mem);
      set(table, op, t, op == 0x36 ? KIND_INDEX_BYTE : KIND_BYTE);
      return;
    }
    if (op == 0xEB || !plain.text) return set(table, op, "undefined", KIND_PREFIX_ONLY);
    // HL as a pair, then H and L as the halves.
    std::string t = text;
    bool changed = false;
    for (size_t at; (at = t.find("hl")) != std::string::npos;) t.replace(at, 2, xr), changed = true;
    const bool halves = (x == 1 && (y == 4 || y == 5 || z == 4 || z == 5)) ||
                        (x == 2 && (z == 4 || z == 5)) ||
                        (x == 0 && (y == 4 || y == 5) && (z == 4 || z == 5 || z == 6));
    if (halves) {
      // The operands after the mnemonic: "h" and "l" as whole words.
      const size_t space = t.find(' ');
      std::string ops = t.substr(space + 1), out;
      for (size_t i = 0; i < ops.size(); ++i) {
        const bool word =
            (i == 0 || ops[i - 1] == ',') && (i + 1 == ops.size() || ops[i + 1] == ',');
        if (word && (ops[i] == 'h' || ops[i] == 'l'))
          out += xr + ops[i];
        else
          out += ops[i];
      }
      t = t.substr(0, space + 1) + out;
      changed = true;
    }
    if (!changed) return set(table, op, "undefined", KIND_PREFIX_ONLY);
    if (x == 2 && y == 3) t = "sbc " + t.substr(t.find(',') + 1);  // "sbc ixh": no "a,"
    set(table, op, t, plain.kind);
  }

  // DD CB d op and FD CB d op.
  void index_cb(int table, int op, const std::string& xr) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const std::string mem = "(" + xr + "+%02xh)";
    const std::string base = x == 0 ? ROT(y) + " " + mem : BIT(x) + std::to_string(y) + "," + mem;
    if (z == 6)
      set(table, op, base, KIND_DISPLACEMENT);
    else if (x == 1)
      set(table, op, base + "  ;undoc equiv", KIND_DISPLACEMENT);
    else
      set(table, op, "ld " + R(z) + "," + base, KIND_DISPLACEMENT);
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
