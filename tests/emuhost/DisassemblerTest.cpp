// The monitor's disassembler: known bytes give known text and lengths; every
// opcode of every prefix group agrees with GNU objdump for the Z80 after the
// notation is normalised, apart from a short table of differences.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <vector>

#include "base/Files.h"
#include "emu/host/Disassembler.h"
#include "tests/base/TempDir.h"

using namespace emu::host;

namespace {

struct Memory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
  void put(uint16_t at, std::initializer_list<uint8_t> b) {
    for (uint8_t v : b) bytes[at++] = v;
  }
  ByteReader reader() const {
    return [this](uint16_t a) { return bytes[a]; };
  }
};

TEST(Disassembler, KnownBytes) {
  struct Case {
    uint16_t at;
    std::vector<uint8_t> bytes;
    const char* text;
    int length;
  } cases[] = {
      {0x0000, {0x00}, "nop", 1},
      {0x0000, {0xDD, 0x00}, "undefined", 1},
      {0x0000, {0xFD, 0xEB}, "undefined", 1},
      {0x0000, {0xDD, 0xCB, 0x05, 0x06}, "rlc (ix+05h)", 4},
      {0x0000, {0xFD, 0xCB, 0xFE, 0x46}, "bit 0,(iy+feh)", 4},
      {0x0000, {0xFD, 0xCB, 0xFE, 0x41}, "bit 0,(iy+feh)  ;undoc equiv", 4},
      {0x0000, {0xDD, 0xCB, 0x10, 0x00}, "ld b,rlc (ix+10h)", 4},
      {0x0000, {0xDD, 0xCB, 0x10, 0x37}, "ld a,slia (ix+10h)", 4},
      {0x0000, {0xDD, 0xCB, 0x10, 0x36}, "slia (ix+10h)", 4},
      {0x0000, {0xDD, 0xCB, 0x10, 0xFF}, "ld a,set 7,(ix+10h)", 4},
      {0x0000, {0xF7, 0xF0}, "rst 30h,f0h", 2},
      {0x0000, {0xFF}, "rst 38h", 1},
      {0x0000, {0xCF}, "rst 8", 1},
      {0x1000, {0x10, 0xFE}, "djnz 1000h", 2},
      {0x1000, {0x20, 0x05}, "jr nz,1007h", 2},
      {0xFFFE, {0x18, 0x00}, "jr 0000h", 2},
      {0x0000, {0xED, 0x00}, "ROM trap", 2},
      {0x0000, {0xED, 0x30}, "emt_open", 2},
      {0x0000, {0xED, 0x3F}, "emt_closedisk", 2},
      {0x0000, {0xED, 0x2C}, "undefined", 2},
      {0x0000, {0xED, 0xFF}, "undefined", 2},
      {0x0000, {0xED, 0x70}, "in (c)", 2},
      {0x0000, {0xED, 0x71}, "out (c),0", 2},
      {0x0000, {0xED, 0x4C}, "neg\t\t\t;undoc equiv", 2},
      {0x0000, {0xED, 0x55}, "ret\t\t\t;undoc equiv", 2},
      {0x0000, {0xED, 0x4D}, "reti", 2},
      {0x0000, {0xED, 0x66}, "im\t0\t\t;undoc equiv", 2},
      {0x0000, {0xED, 0x5E}, "im 2", 2},
      {0x0000, {0xED, 0x63, 0x34, 0x12}, "ld (1234h),hl\t;undoc equiv", 4},
      {0x0000, {0xED, 0x4B, 0x34, 0x12}, "ld bc,(1234h)", 4},
      {0x0000, {0xCB, 0x30}, "slia b", 2},
      {0x0000, {0xCB, 0x7E}, "bit 7,(hl)", 2},
      {0x0000, {0x3E, 0xFF}, "ld a,ffh", 2},
      {0x0000, {0x3E, 0x0A}, "ld a,0ah", 2},
      {0x0000, {0xC3, 0x34, 0x12}, "jp 1234h", 3},
      {0x0000, {0xD3, 0x20}, "out (20h),a", 2},
      {0x0000, {0x9A}, "sbc a,d", 1},
      {0x0000, {0x08}, "ex af,af'", 1},
      {0x0000, {0xDD, 0x36, 0x05, 0x10}, "ld (ix+05h),10h", 4},
      {0x0000, {0xDD, 0x26, 0x12}, "ld ixh,12h", 3},
      {0x0000, {0xDD, 0x65}, "ld ixh,ixl", 2},
      {0x0000, {0xFD, 0x44}, "ld b,iyh", 2},
      {0x0000, {0xDD, 0x9C}, "sbc ixh", 2},
      {0x0000, {0xDD, 0x84}, "add a,ixh", 2},
      {0x0000, {0xFD, 0xBD}, "cp iyl", 2},
      {0x0000, {0xDD, 0x66, 0x03}, "ld h,(ix+03h)", 3},
      {0x0000, {0xDD, 0x75, 0x03}, "ld (ix+03h),l", 3},
      {0x0000, {0xDD, 0x29}, "add ix,ix", 2},
      {0x0000, {0xFD, 0xE9}, "jp (iy)", 2},
      {0x0000, {0xFD, 0x22, 0x34, 0x12}, "ld (1234h),iy", 4},
      {0x0000, {0xDD, 0xDD, 0x00}, "undefined", 1},
  };
  for (const Case& c : cases) {
    Memory m;
    for (size_t i = 0; i < c.bytes.size(); ++i)
      m.bytes[static_cast<uint16_t>(c.at + i)] = c.bytes[i];
    const DisasmResult r = disassemble(c.at, m.reader());
    EXPECT_EQ(r.text, c.text) << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
    EXPECT_EQ(r.length, c.length) << c.text;
  }
}

TEST(Disassembler, MonitorLineAndListing) {
  Memory m;
  m.put(0x1000, {0xDD, 0x36, 0x05, 0x10, 0x00, 0x21, 0x34, 0x12});
  uint16_t next = 0;
  EXPECT_EQ(disassemble_line(0x1000, m.reader(), &next), " 1000 DD 36 05 10 ld (ix+05h),10h");
  EXPECT_EQ(next, 0x1004);
  EXPECT_EQ(disassemble_line(0x1004, m.reader(), &next), " 1004 00          nop");
  EXPECT_EQ(disassemble_line(0x1005, m.reader(), &next), " 1005 21 34 12    ld hl,1234h");
  EXPECT_EQ(next, 0x1008);

  // All NOPs: 65536 lines. A 3-byte instruction at FFFEh ends the listing there.
  Memory nops;
  std::string listing = disassembly_listing(nops.reader());
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 65536);
  EXPECT_EQ(listing.substr(0, 19), ". 0000h    nop\n. 00");
  nops.put(0xFFFE, {0x21});
  listing = disassembly_listing(nops.reader());
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 65535);
  EXPECT_TRUE(listing.ends_with(". FFFDh    nop\n. FFFEh    ld hl,0000h\n"));
}

// -- against objdump --------------------------------------------------------

const char* const kObjdump = "z80-unknown-coff-objdump";

// Lower case, hexadecimal numbers in either notation as decimal, signed
// index displacements, single spaces, comments dropped.
std::string normalise(std::string s, bool ours) {
  if (auto c = s.find(';'); c != std::string::npos) s.erase(c);
  for (char& ch : s)
    if (ch == '\t') ch = ' ';
  s = std::regex_replace(s, std::regex(" +"), " ");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::smatch m;
  std::string out;
  const std::regex num(ours ? "\\b([0-9a-f]+)h\\b|\\b([0-9]+)\\b" : "0x([0-9a-f]+)|\\b([0-9]+)\\b");
  auto begin = s.cbegin();
  while (std::regex_search(begin, s.cend(), m, num)) {
    out.append(begin, m[0].first);
    long v = m[1].matched ? std::stol(m[1].str(), nullptr, 16) : std::stol(m[2].str());
    // (ix+d): ours prints the displacement unsigned, objdump signed.
    const bool displacement =
        m.position(0) >= 1 && (*(m[0].first - 1) == '+' || *(m[0].first - 1) == '-');
    if (displacement && ours && v >= 128) {
      out.pop_back();
      out += "-";
      v = 256 - v;
    }
    out += std::to_string(v);
    begin = m[0].second;
  }
  out.append(begin, s.cend());
  return out;
}

// The notation differences we keep on purpose, applied to our normalised text.
std::string toObjdumpNotation(std::string s) {
  // "ld b,rlc (ix+d)" is "rlc (ix+d),b" there; "slia" is "sli".
  s = std::regex_replace(s, std::regex("^ld ([abcdehl]),(slia|rlc|rrc|rl|rr|sla|sra|srl) (.*)$"),
                         "$2 $3,$1");
  s = std::regex_replace(s, std::regex("^ld ([abcdehl]),(res|set) (.*)$"), "$2 $3,$1");
  s = std::regex_replace(s, std::regex("^slia"), "sli");
  if (s == "in (c)") return "in f,(c)";
  if (s.rfind("sbc i", 0) == 0) return "sbc a," + s.substr(4);
  return s;
}

TEST(Disassembler, EveryOpcodeAgreesWithObjdump) {
  if (std::system((std::string("command -v ") + kObjdump + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << kObjdump << " is not installed";
  // Each instruction in an 8-byte slot of its own, NOPs after it, so that both
  // decoders meet again at the next slot whatever length either gives it.
  std::vector<std::vector<uint8_t>> forms;
  for (int op = 0; op < 256; ++op) {
    if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) forms.push_back({uint8_t(op)});
    forms.push_back({0xCB, uint8_t(op)});
    forms.push_back({0xED, uint8_t(op)});
    if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) {
      forms.push_back({0xDD, uint8_t(op)});
      forms.push_back({0xFD, uint8_t(op)});
    }
    forms.push_back({0xDD, 0xCB, 0x05, uint8_t(op)});
    forms.push_back({0xFD, 0xCB, 0xF9, uint8_t(op)});
  }
  Memory m;
  for (size_t i = 0; i < forms.size(); ++i) {
    std::vector<uint8_t> slot = forms[i];
    // Operand bytes after the opcode bytes (not for DD CB d op).
    if (slot.size() < 4) slot.insert(slot.end(), {0x05, 0x12});
    for (size_t k = 0; k < slot.size(); ++k) m.bytes[i * 8 + k] = slot[k];
  }
  ASSERT_LT(forms.size() * 8, 0x10000u);
  tvc::test::TempDir dir;
  const std::string bin = dir.file("all.bin");
  ASSERT_TRUE(base::files::writeFile(
      bin, std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + forms.size() * 8)));
  const std::string cmd = std::string(kObjdump) + " -D -b binary -m z80 " + bin;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::map<long, std::string> theirs;  // address -> text
  char line[512];
  const std::regex row("^ *([0-9a-f]+):\\t[0-9a-f ]+\\t(.*)$");
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    std::smatch mm;
    if (std::regex_match(s, mm, row)) theirs[std::stol(mm[1].str(), nullptr, 16)] = mm[2].str();
  }
  pclose(pipe);
  ASSERT_FALSE(theirs.empty());

  int compared = 0, undefinedOnOneSide = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    const long at = static_cast<long>(i * 8);
    const DisasmResult ours = disassemble(static_cast<uint16_t>(at), m.reader());
    auto it = theirs.find(at);
    ASSERT_NE(it, theirs.end()) << "objdump lost the slot at " << at;
    auto next = std::next(it);
    const long theirLength = (next == theirs.end() ? at + 8 : next->first) - at;
    const std::string their = normalise(it->second, false);
    const bool ourUndefined = ours.text == "undefined" || ours.text == "ROM trap" ||
                              ours.text.rfind("emt_", 0) == 0 ||
                              ours.text.find("undoc equiv") != std::string::npos;
    if (their.rfind("defb", 0) == 0 || ourUndefined) {
      // Undefined on either side, or one of our marked undocumented duplicates.
      ++undefinedOnOneSide;
      const bool undoc = ours.text.find("undoc equiv") != std::string::npos;
      // A meaning only one side knows is a fault, except for our marked duplicates.
      EXPECT_TRUE(their.rfind("defb", 0) == 0 || undoc) << ours.text << " | " << their;
      if (their.rfind("defb", 0) == 0) {
        EXPECT_EQ(ours.length, theirLength) << ours.text;
      }
      if (their.rfind("defb", 0) != 0 && undoc) {
        EXPECT_EQ(toObjdumpNotation(normalise(ours.text, true)), their) << "slot " << at;
        EXPECT_EQ(ours.length, theirLength) << ours.text;
      }
      continue;
    }
    const std::string mine = toObjdumpNotation(normalise(ours.text, true));
    if (forms[i].size() == 1 && forms[i][0] == 0xF7) {  // rst 30h carries its call number
      EXPECT_EQ(mine, "rst 48,5");
      EXPECT_EQ(their, "rst 48");
      continue;
    }
    EXPECT_EQ(mine, their) << "bytes at slot " << at << ": " << ours.text;
    EXPECT_EQ(ours.length, theirLength) << ours.text;
    ++compared;
  }
  EXPECT_GT(compared, 1100);
  EXPECT_LT(undefinedOnOneSide, 700);
}

}  // namespace
