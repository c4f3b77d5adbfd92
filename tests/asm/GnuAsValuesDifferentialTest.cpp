// Values at the ends of every field's range and one past them, written and
// as forward references, data items, and blocks placed over each other,
// assembled by ours and by GNU as: wherever the peer warns or refuses, ours
// names the line too; wherever both take a line, its bytes agree.
#include <gtest/gtest.h>

#include <sstream>

#include "AsmTestUtil.h"
#include "GnuAsPeer.h"

using namespace tvc::test;

namespace {

// One source line in both dialects.
struct DualLine {
  std::string ours, peer;
};

// Ours' directive words, spelled with the peer's leading dot.
std::string peerSpelling(const std::string& line) {
  std::string out = line;
  for (const char* word : {"db", "dw", "ds", "equ", "org"}) {
    const std::string w = std::string(" ") + word + " ";
    if (const size_t at = out.find(w); at != std::string::npos) out.insert(at + 1, ".");
  }
  return out;
}

DualLine same(const std::string& line) { return {line, peerSpelling(line)}; }

struct Field {
  std::string form;  // "@" stands for the value
  int bottom, top;   // the range the field takes
  bool forward;      // the value may come from a symbol defined further down
};

// Every kind of field: bytes, words, index displacements, relative jumps
// (their "@" is the displacement, written as "$+" the distance).
const std::vector<Field> kFields = {
    {"ld a,@", -128, 255, true},        {"ld (hl),@", -128, 255, true},
    {"ld (ix+1),@", -128, 255, true},   {"ld (iy-1),@", -128, 255, true},
    {"db @", -128, 255, true},          {"db 1,@", -128, 255, true},
    {"cp @", -128, 255, true},          {"add a,@", -128, 255, true},
    {"xor @", -128, 255, true},         {"sbc a,@", -128, 255, true},
    {"in a,(@)", -128, 255, true},      {"out (@),a", -128, 255, true},
    {"ld bc,@", -32768, 65535, true},   {"ld ix,@", -32768, 65535, true},
    {"ld sp,@", -32768, 65535, true},   {"ld hl,(@)", -32768, 65535, true},
    {"ld (@),de", -32768, 65535, true}, {"ld a,(@)", -32768, 65535, true},
    {"ld (@),a", -32768, 65535, true},  {"jp @", -32768, 65535, true},
    {"call @", -32768, 65535, true},    {"jp nz,@", -32768, 65535, true},
    {"call c,@", -32768, 65535, true},  {"dw @", -32768, 65535, true},
    {"dw 1,@", -32768, 65535, true},    {"ld a,(ix+@)", -128, 127, true},
    {"ld (iy+@),b", -128, 127, true},   {"inc (ix+@)", -128, 127, true},
    {"bit 1,(ix+@)", -128, 127, true},  {"ld (ix+@),5", -128, 127, true},
    {"jr $+@", -128, 127, false},       {"djnz $+@", -128, 127, false},
    {"jr nz,$+@", -128, 127, false},
};

// The index displacement is written with its own sign: "(ix-5)".
std::string withValue(const std::string& form, const std::string& value) {
  std::string out = form;
  const size_t at = out.find('@');
  out.replace(at, 1, value);
  for (const char* bad : {"+-", "--"}) {
    const size_t p = out.find(bad);
    if (p != std::string::npos) out.replace(p, 2, bad[0] == '+' ? "-" : "+");
  }
  return out;
}

// Data items: the peer's bytes or an error at the line.
const std::vector<std::string> kDataItems = {
    "db 'a'+1",     "db 1 2,3",     "db \"abc\"x,5", "db 'a'",   "db \"ab\",'c'", "db 1+2,3",
    "db 'a','b'+1", "db 1 + 2",     "db -1,-128",    "dw 'a'+1", "db 1,,2",       "db 1,",
    "db (1+2)*3",   "db 2*'a'-150", "db \"x\",1 2",  "dw 1 2",   "db 'a' 'b'",    "dw 1+2,3*4",
};

struct OursResult {
  std::map<int, std::vector<uint8_t>> bytes;  // source line -> bytes
  std::set<int> refused, messages;            // source lines
};

OursResult runOurs(const std::vector<std::string>& lines) {
  const PaneRun r = assembleWithPane(lines);
  OursResult o;
  for (const auto& e : r.errors) o.refused.insert(sourceLineNamed(e));
  o.messages = r.messageLines();
  const z80asm& a = *r.assembler;
  for (const auto& row : a.RowIndex) {
    if (row.Line <= 0 || row.Address < 0) continue;
    auto& bytes = o.bytes[row.Line];
    for (int k = 0; k < row.Size; ++k) bytes.push_back(a.Memory[(row.Address + k) & 0xFFFF]);
  }
  return o;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::ostringstream out;
  for (auto b : bytes) out << std::hex << int(b) << " ";
  return out.str();
}

// Compares a source line by line; a line the peer names may be named by ours
// at the next line where the peer's line only placed the counter (an org,
// after which ours names the line that writes). With takesAll, a line ours
// refuses must be one the peer names too. Returns the lines compared.
int compare(const std::vector<DualLine>& source, bool placementMoves, const std::string& what,
            bool takesAll = false) {
  std::vector<std::string> ours, peer;
  for (const auto& l : source) {
    ours.push_back(l.ours);
    peer.push_back(l.peer);
  }
  TempDir dir;
  const PeerResult p = runPeer(peer, dir);
  const OursResult o = runOurs(ours);
  int compared = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const bool peerNames = p.rejected.count(n) || p.warned.count(n);
    const bool placement = source[i].ours.find(" org ") != std::string::npos ||
                           source[i].ours.find(" mblock ") != std::string::npos ||
                           source[i].ours.find(" phase ") != std::string::npos;
    if (peerNames && !o.messages.count(n) &&
        !(placementMoves && placement && o.messages.count(n + 1)))
      ADD_FAILURE() << what << ": the peer " << (p.rejected.count(n) ? "rejects" : "warns at")
                    << " '" << source[i].peer << "', ours says nothing";
    if (takesAll && o.refused.count(n) && !peerNames)
      ADD_FAILURE() << what << ": the peer takes '" << source[i].peer << "', ours refuses it";
    // Bytes of a program the peer refuses are no reference (it stops at a
    // moving org, ours goes on); an org's own "bytes" are the peer's filling.
    if (p.rejected.count(n) || o.refused.count(n) || placement ||
        (placementMoves && !p.rejected.empty()))
      continue;
    const auto pb = p.bytes.find(n);
    const auto ob = o.bytes.find(n);
    const std::vector<uint8_t> none;
    const auto& peerBytes = pb == p.bytes.end() ? none : pb->second;
    const auto& ourBytes = ob == o.bytes.end() ? none : ob->second;
    EXPECT_EQ(hexBytes(ourBytes), hexBytes(peerBytes)) << what << ": '" << source[i].ours << "'";
    ++compared;
  }
  return compared;
}

}  // namespace

TEST(GnuAsValuesDifferential, FieldsAtTheEndsOfTheirRangesAndDataItemsAgreeWithThePeer) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  std::vector<DualLine> source = {{"; values", "; values"}};
  std::vector<DualLine> constants;  // the forward symbols, defined at the end
  for (const Field& f : kFields) {
    const bool relative = f.form.find("$+") != std::string::npos;
    for (const int v : {f.bottom, f.top, f.top + 1, f.bottom - 1}) {
      // A relative jump's distance counts from the instruction's start.
      const int written = relative ? v + 2 : v;
      source.push_back(same(" " + withValue(f.form, std::to_string(written))));
      if (!f.forward) continue;
      const std::string name = "F" + std::to_string(constants.size());
      source.push_back(same(" " + withValue(f.form, name)));
      // Defined from "$", the symbol is known only once its line is reached.
      constants.push_back(same(name + " equ $-$" + (v < 0 ? "" : "+") + std::to_string(v)));
    }
  }
  for (const auto& item : kDataItems) source.push_back(same(" " + item));
  source.insert(source.end(), constants.begin(), constants.end());
  EXPECT_GT(compare(source, false, "fields"), 300);
}

TEST(GnuAsValuesDifferential, BlocksPlacedOverEachOtherAgreeWithThePeer) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  // The peer refuses an org that moves back; ours takes it and warns at the
  // line that writes over earlier bytes. Where nothing overlaps, both agree.
  const std::vector<std::vector<DualLine>> cases = {
      {same(" org 8000h"), same(" ld a,1"), same(" org 8001h"), same(" db 0EEh")},
      {same(" org 8000h"),
       same(" ld a,1"),
       same(" nop"),
       {" mblock 8001h", " .org 8001h"},
       same(" db 1,2"),
       {" endmb", ""}},
      {same(" org 8000h"), same(" dw 1234h"), same(" org 8000h"), same(" ds 1,5")},
      {same(" org 8000h"), same(" db 1"), same(" org 8001h"), same(" db 2"), same(" org 8004h"),
       same(" dw 3")},
      {same(" org 8000h"), same(" db 1,2,3,4"), same(" org 8002h"), same(" jp 8000h")},
  };
  for (size_t i = 0; i < cases.size(); ++i) compare(cases[i], true, "case " + std::to_string(i));
}

TEST(GnuAsValuesDifferential, LayoutsFromConstantsAndAddressesNearTheTopAgreeWithThePeer) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  // Structure and enumeration sizes and values from constants, defined
  // before and after them and through a define; the peer spells each member
  // as a constant of its own, on the lines ours leaves empty.
  const std::vector<DualLine> layouts = {
      {"NAMELEN equ 8", "NAMELEN .equ 8"},
      {"#define DLEN 3", ""},
      {" struct player, name.NAMELEN, score.w, tag.DLEN, more.LATER, flag", "player.name .equ 0"},
      {"", "player.score .equ player.name+NAMELEN"},
      {"", "player.tag .equ player.score+2"},
      {"", "player.more .equ player.tag+3"},
      {"", "player.flag .equ player.more+LATER"},
      {"", "player.size .equ player.flag+1"},
      {" enum a1.N, a2, a3=BASE, a4.w, a5", "a1 .equ 0"},
      {"", "a2 .equ a1+N"},
      {"", "a3 .equ BASE"},
      {"", "a4 .equ a3+1"},
      {"", "a5 .equ a4+2"},
      same(" ld a,(ix+player.score)"),
      same(" ld a,(iy+player.flag)"),
      {" ld bc,sizeof(player)", " ld bc,player.size"},
      same(" dw a1,a2,a3,a4,a5"),
      same(" ld hl,player.more*a2"),
      same("N equ 4"),
      same("BASE equ 100"),
      same("LATER equ 5"),
  };
  EXPECT_EQ(compare(layouts, false, "layouts"), 21);

  // A phase block near FFFFh, as the peer places the same bytes: labels up
  // to FFFFh are taken, one past it is refused where a field takes it. (The
  // peer blanks the lines it refuses and runs again: they come last.)
  for (const int room : {0x0E, 0x0F, 0x10, 0x11, 0x14}) {
    const std::string ds = " ds " + std::to_string(room);
    const std::vector<DualLine> phase = {
        {" org 8000h", ""}, {" phase 0FFF0h", " .org 0FFF0h"},
        same(ds),           same("l3: nop"),
        same(" jr l3"),     same(" ld hl,l3-1"),
        same(" dw l3"),     same(" jp l3"),
        same(" ld a,(l3)"), {" endphase", ""},
    };
    compare(phase, false, "phase " + std::to_string(room));
  }

  // A label right after a program that ends at FFFFh (and one on its last
  // byte), named before it in each kind of field, one a program.
  const std::vector<std::pair<std::string, int>> uses = {
      {" jp lbl", 3},     {" dw lbl", 2},         {" dw lbl-2", 2}, {" ld hl,lbl-1", 3},
      {" ld a,(lbl)", 3}, {" call nz,lbl", 3},    {" jr lbl", 2},   {" ld (lbl),hl", 3},
      {" ld ix,lbl", 4},  {" ld de,lbl-100h", 3},
  };
  for (const int end : {0xFFFF, 0xFFFE})
    for (const auto& [use, size] : uses) {
      char org[32];
      std::snprintf(org, sizeof org, " org 0%Xh", end + 1 - size - 3);
      compare({same(org), same(use), same(" ld a,(ix+1)"), same("lbl:")}, false,
              "top " + std::to_string(end) + use);
    }
}

TEST(GnuAsValuesDifferential,
     CountersFromBelowZeroWideIntermediatesAndMacroMembersAgreeWithThePeer) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  // The peer spells each member as a constant of its own, on the lines ours
  // leaves empty, and its macro takes the parameter as "\size".
  const std::vector<DualLine> source = {
      // An enumeration counting on from -1 and from FFFFh, in 16 bits.
      {" enum TR_DOWN=-1, TR_NONE, TR_UP", "TR_DOWN .equ -1"},
      {"", "TR_NONE .equ (TR_DOWN+1)&0FFFFh"},
      {"", "TR_UP .equ TR_NONE+1"},
      same(" dw TR_DOWN, TR_NONE, TR_UP"),
      {" enum TOP=0FFFFh, WRAP", "TOP .equ 0FFFFh"},
      {"", "WRAP .equ (TOP+1)&0FFFFh"},
      same(" dw TOP, WRAP"),
      // Intermediates that fit 32 bits, read signed or unsigned, and ones
      // that do not.
      same(" dw (40000*60000)/65536"),
      same(" dw (0FFFFh*0FFFFh) >> 16"),
      same(" dw 80000000h >> 16"),
      same(" db 0FFFFFFFFh >> 24"),
      same(" ld hl,(2147483648/65536)"),
      same(" ld de,((0-2147483647)-1)/65536"),
      same(" dw 10000h*10000h"),
      same(" dw 0FFFFFFFFh+1"),
      same(" ld bc,65536*65536"),
      // A macro parameter after a ".".
      {"#macro rec(size)", " .macro rec size"},
      {" struct s, buf.size, tail", "s.buf .equ 0"},
      {" enum e0, e1.size, e2", "s.tail .equ s.buf+\\size"},
      {"", "e0 .equ 0"},
      {"", "e1 .equ e0+1"},
      {"", "e2 .equ e1+\\size"},
      {"#endm", " .endm"},
      {" rec(4)", " rec 4"},
      same(" db s.tail, e2"),
      // The size of a structure waiting for a constant below, and one from a
      // constant defined with "=".
      {" struct w, a.M, b", "w.a .equ 0"},
      {" enum k0=sizeof(w), k1", "w.b .equ w.a+M"},
      {"", "k0 .equ w.b+1"},
      {"", "k1 .equ k0+1"},
      same(" db k0, k1"),
      {" struct q, x.N, y", "q.x .equ 0"},
      {"", "q.y .equ q.x+N"},
      {"", "q.size .equ q.y+1"},
      {" db sizeof(q), q.y", " .db q.size, q.y"},
      same("N = 4"),
      same("M equ 3"),
  };
  compare(source, false, "values", true);

  // "$" in a phase block past FFFFh, in each kind of field.
  for (const char* use : {" dw $", " ld hl,$", " jp $", " dw $-2", " ld a,($)"}) {
    const std::vector<DualLine> phase = {
        {" org 8000h", ""}, {" phase 0FFFCh", " .org 0FFFCh"},
        same(use),          same(" nop"),
        same(" nop"),       same(use),
        same(use),          {" endphase", ""},
    };
    compare(phase, false, std::string("phase") + use, true);
  }
}

TEST(GnuAsValuesDifferential, EnumerationMembersBelowZeroAreTakenInEveryFieldAsThePeerTakesThem) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  // The peer spells each member as a constant of its own, counted as ours
  // counts: members given below zero and counted up to it from below.
  std::vector<DualLine> source = {
      {" enum DIR_L=-1, DIR_NONE, DIR_R", "DIR_L .equ -1"},
      {"", "DIR_NONE .equ (DIR_L+1)&0FFFFh"},
      {"", "DIR_R .equ DIR_NONE+1"},
      {" enum C3=-3, C2, C1", "C3 .equ -3"},
      {"", "C2 .equ C3+1"},
      {"", "C1 .equ C2+1"},
      {" enum EDGE=-128, EDGE1", "EDGE .equ -128"},
      {"", "EDGE1 .equ EDGE+1"},
  };
  for (const char* form :
       {"ld a,@",      "ld e,@",      "ld (hl),@",  "ld (ix+1),@",  "ld (iy-1),@", "db @",
        "db 1,@",      "dw @",        "ld bc,@",    "cp @",         "add a,@",     "adc a,@",
        "sub @",       "sbc a,@",     "and @",      "or @",         "xor @",       "ld a,(ix+@)",
        "ld (iy+@),b", "ld (ix+@),5", "inc (iy+@)", "res 1,(ix+@)", "in a,(@)",    "out (@),a"})
    for (const char* member : {"DIR_L", "DIR_NONE", "C2", "C1", "EDGE", "EDGE1"})
      source.push_back(same(" " + withValue(form, member)));
  EXPECT_EQ(compare(source, false, "enum members", true), 24 * 6 + 8);
}

TEST(GnuAsValuesDifferential, OffsetsAndJumpsBeyondSixteenBitsAreRefusedAsThePeerRefusesThem) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  // Each refused by the peer, none cut to 16 bits by ours; near the top of
  // memory a jump past FFFFh at its true distance is taken by both.
  const std::vector<DualLine> source = {
      same(" org 100h"),
      same(" ld a,(ix+10005h)"),
      same(" ld (iy-10000h),b"),
      same(" inc (ix+80000000h)"),
      same(" bit 1,(iy+0FFFFFFFFh)"),
      same(" ld (ix+10000h),5"),
      same(" set 2,(ix-0FFFFh)"),
      same(" ld a,(ix+FAR)"),
      same(" jr $+10002h"),
      same(" djnz $-10000h"),
      same(" jr nz,$+10002h"),
      same(" jr c,$-0FFFEh"),
      same(" jr FAR"),
      same(" org 0FFF0h"),
      same(" jr $+10h"),
      same(" djnz $+10h"),
      same(" jr z,$+8"),
      same("FAR equ 10005h"),
  };
  compare(source, false, "beyond 16 bits", true);
}
