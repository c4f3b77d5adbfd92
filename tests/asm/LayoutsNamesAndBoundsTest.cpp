// Sources that assembled to wrong bytes without a word: structure and
// enumeration sizes from constants, names the code page lacks, addresses past
// FFFFh, lines that did nothing, values joined or cut. Each now gives the
// right bytes or an error at its line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "AsmTestUtil.h"
#include "base/Files.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {
// A source and what it must give: the bytes from the origin when no error is
// expected, else the source lines with errors (and a text one must hold).
struct SourceCase {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;
  std::set<int> errorLines;
  std::string text;  // a part of the errors' text, "" for any
};

std::set<int> linesWithErrors(const z80asm& a) {
  std::set<int> out;
  for (const auto& e : a.ErrorList) out.insert(e.Line);
  return out;
}

void checkSources(const std::vector<SourceCase>& cases) {
  for (const SourceCase& c : cases) {
    auto a = assemble(c.lines);
    const std::string what = c.lines.size() > 1 ? c.lines[0] + " / " + c.lines[1] : c.lines[0];
    EXPECT_EQ(linesWithErrors(*a), c.errorLines) << what << "\n" << errorsOf(*a);
    if (c.errorLines.empty()) {
      EXPECT_EQ(bytesOf(*a), c.bytes) << what;
    }
    if (!c.text.empty()) {
      EXPECT_NE(errorsOf(*a).find(c.text), std::string::npos) << what << "\n" << errorsOf(*a);
    }
  }
}
}  // namespace

TEST(Layouts, SizesAndValuesFromConstantsAreTakenOrRefusedAtTheirLine) {
  checkSources({
      // A member size from a constant above, below, through a define, and a
      // constant that itself waits for another.
      {{"NAMELEN equ 8", " struct player, name.NAMELEN, score.w", " ld a,(ix+player.score)",
        " dw sizeof(player)"},
       bytes({0xDD, 0x7E, 0x08, 0x0A, 0x00}),
       {},
       ""},
      {{" struct player, name.NAMELEN, score.w", " ld a,(ix+player.score)", "NAMELEN equ M+2",
        "M equ 6"},
       bytes({0xDD, 0x7E, 0x08}),
       {},
       ""},
      {{"#define DLEN 3", " struct rec, a.DLEN, b", " ld a,rec.b", " ld b,sizeof(rec)"},
       bytes({0x3E, 0x03, 0x06, 0x04}),
       {},
       ""},
      // A constant that names the size of a structure still waiting.
      {{"PS equ sizeof(p)*2", " struct p, x.N, y", " ld a,PS", " ld b,p.y", "N equ 5"},
       bytes({0x3E, 0x0C, 0x06, 0x05}),
       {},
       ""},
      // Enumeration sizes and values from constants.
      {{" enum a1.N, a2, a3", " db a1, a2, a3", "N equ 4"}, bytes({0, 4, 5}), {}, ""},
      {{" enum E0=BASE, E1, E2.w, E3", " db E0, E1, E2, E3", "BASE equ 100"},
       bytes({100, 101, 102, 104}),
       {},
       ""},
      {{"#define BASE 7", " enum E0=BASE, E1", " db E0, E1"}, bytes({7, 8}), {}, ""},
      // The size of a structure that waits, in an enumeration's value.
      {{" struct s, a.M, b", " enum e0=sizeof(s), e1", " db e0, e1", "M equ 3"},
       bytes({4, 5}),
       {},
       ""},
      // A size from a constant that pass 1 defines ("="): the layout goes on
      // from its line; a reservation after it has the size.
      {{" struct q, x.N, y", " enum k0.N, k1", "N = 4", " db sizeof(q), q.y, k1", " ds sizeof(q)"},
       bytes({5, 4, 4, 0, 0, 0, 0, 0}),
       {},
       ""},
      {{" struct q, x.N, y", " db sizeof(q), q.y", "N = L+1", "L = 2"}, bytes({4, 3}), {}, ""},
      {{" struct q, x.N, y", " ds sizeof(q)", "N = 4"}, {}, {2}, "sizeof(q)"},
      // A constant defined nowhere is named at the definition's line.
      {{" struct p, x.NOPE, y", " ld a,p.y"}, {}, {1}, "Hiányzó címke vagy referencia: NOPE"},
      {{" nop", " enum E0=BASE, E1", " ld a,E1"}, {}, {2}, "Hiányzó címke vagy referencia: BASE"},
      // Sizes and values beyond 16 bits are refused, not cut.
      {{" enum e1=70000, e2"}, {}, {1}, "'enum' direktíva értéke (70000)"},
      {{" enum e1=-32769, e2"}, {}, {1}, "'enum' direktíva értéke (-32769)"},
      {{" enum e1.70000, e2"}, {}, {1}, "'enum' direktíva értéke (70000)"},
      {{" struct big, a.0FFFFh, b.2"}, {}, {1}, "'struct' direktíva értéke (65537)"},
      {{" struct big, a.10000h"}, {}, {1}, "'struct' direktíva értéke (65536)"},
  });
}

TEST(Layouts, AnEnumerationCountsOnInSixteenBitsFromAnyValueAWordHolds) {
  // A value from -32768 to 65535 is a 16-bit value; the counter goes on from
  // it cut to 16 bits, so -1 counts on to 0 and FFFFh to 0.
  checkSources({
      {{" enum TR_DOWN=-1, TR_NONE, TR_UP", " dw TR_DOWN, TR_NONE, TR_UP"},
       bytes({0xFF, 0xFF, 0, 0, 1, 0}),
       {},
       ""},
      {{" enum e1=65534, e2, e3", " dw e2, e3"}, bytes({0xFF, 0xFF, 0, 0}), {}, ""},
      {{" enum e1=-32768, e2", " dw e1, e2"}, bytes({0, 0x80, 1, 0x80}), {}, ""},
      {{" enum e1.w=-2, e2", " dw e2"}, bytes({0, 0}), {}, ""},
      {{" enum e1.-1, e2, e3", " db e2, e3"}, bytes({0xFF, 0}), {}, ""},
      {{"D equ -3", " enum e1=D, e2", " dw e2"}, bytes({0xFE, 0xFF}), {}, ""},
      // A negative member size steps back: members that share their bytes.
      {{" struct u, w.2, back.-2, lo, hi", " db u.back, u.lo, u.hi, sizeof(u)"},
       bytes({2, 0, 1, 2}),
       {},
       ""},
      {{" struct u, w.2, back.-3, lo"}, {}, {1}, "'back' struktúraelem mérete (-3)"},
      {{" enum e1=70000h, e2", " db e2"}, {}, {1}, "'enum' direktíva értéke (458752)"},
  });
}

TEST(Names, ANameWithACharacterTheCodePageLacksIsRefusedAndNamed) {
  TempDir dir;
  // As a user builds a UTF-8 source: two labels of Cyrillic letters, one
  // defined and one not, no longer become one "???" label.
  ASSERT_TRUE(base::files::writeFile(dir.file("cyr.zq80asm"),
                                     std::string("\tnop\nдом:\tld a,1\n\tjp дым\n\tdb \"Ő\"\n")));
  const std::string cmd =
      "cd '" + dir.path() + "' && '" + binPath("asmbuild") + "' cyr.zq80asm > out.txt 2>&1";
  const int raw = std::system(cmd.c_str());
  const std::string out = base::files::readText(dir.file("out.txt")).value_or("");
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << out;
  EXPECT_EQ(out.find("Sikeres fordítás!"), std::string::npos) << out;
  EXPECT_NE(out.find("Windows-1250-ben nem ábrázolható karaktert tartalmaz (U+0434 U+043E "
                     "U+043C)!   Hibakód: 1034 [Sor: 2]"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("(U+0434 U+044B U+043C)!   Hibakód: 1034 [Sor: 3]"), std::string::npos) << out;
  EXPECT_FALSE(base::files::exists(dir.file("cyr.cas")));

  // Handed over already in the code page, the lost letters are "?": a name
  // that holds one is refused, whichever way it is written.
  checkSources({
      {{"???: ld a,1", " jp ???"}, {}, {1, 2}, "A(z) '?\?\?' név nem megengedett karaktert"},
      {{" nop", "a?b equ 5"}, {}, {2}, "'a?b'"},
      {{" enum x?, y"}, {}, {1}, ""},
  });
}

TEST(Bounds, AnAddressPastFFFFhIsRefusedWhereAFieldTakesIt) {
  checkSources({
      // A phase block that runs past FFFFh.
      {{" org 8000h", " phase 0FFF0h", " ds 20h", "l3:", " endphase", " dw l3"},
       {},
       {6},
       "'l3' a memória végén ($FFFF) túli címre (10010h)"},
      {{" org 8000h", " phase 0FFF0h", " ds 10h", "l3: nop", " jp l3", " endphase"}, {}, {5}, ""},
      // Up to FFFFh a phase block is fine.
      {{" org 8000h", " phase 0FFF0h", " ds 0Fh", "l3: nop", " endphase", " dw l3"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       {},
       ""},
      // A label right after a program that ends at FFFFh, named before it.
      {{" org 0FFFDh", " jp lbl", "lbl:"}, {}, {2}, "'lbl' a memória végén ($FFFF) túli címre"},
      {{" org 0FFFBh", " ld a,(lbl)", " nop", " nop", "lbl:"}, {}, {2}, ""},
      {{" org 0FFFCh", " call z,lbl", " nop", "lbl:"}, {}, {2}, ""},
      {{" org 0FFFCh", " ld bc,lbl", " nop", "lbl:"}, {}, {2}, ""},
      {{" org 0FFFCh", " prgentry lbl", " ld bc,0", " nop", "lbl:"}, {}, {2}, ""},
      // Where the value fits, it is taken: the label holds 10000h.
      {{" org 0FFF9h", " ld hl,lbl-1", " dw lbl-100h", " jr lbl", "lbl:"},
       bytes({0x21, 0xFF, 0xFF, 0x00, 0xFF, 0x18, 0x00}),
       {},
       ""},
      // The same label in a memory block that reaches FFFFh.
      {{" nop", " mblock 0FFFEh", " dw 0", "top:", " endmb", " ld hl,top"}, {}, {6}, ""},
      // "$" past FFFFh is such an address too, written now or resolved later.
      {{" org 8000h", " phase 0FFFEh", " dw $", " dw $", " endphase"},
       {},
       {4},
       "'$' a memória végén ($FFFF) túli címre (10000h)"},
      {{" org 8000h", " phase 0FFFEh", " nop", " nop", " dw $+F", " endphase", "F equ 1"},
       {},
       {5},
       "túli címre (10001h)"},
      {{" org 8000h", " phase 0FFFEh", " nop", " nop", " ld hl,$-1", " jp $", " endphase"},
       {},
       {6},
       ""},
      {{" org 8000h", " phase 0FFFEh", " nop", " nop", "X equ $", "Y equ Z+1", "Z equ $",
        " endphase", " dw X-1", " ld hl,Y"},
       {},
       {10},
       "'Y' a memória végén ($FFFF) túli címre (10001h)"},
      {{" org 8000h", " phase 0FFFCh", " dw $", " ld hl,$", " endphase"},
       bytes({0xFC, 0xFF, 0x21, 0xFE, 0xFF}),
       {},
       ""},
      // Back from a block that filled the memory, the counter is where it was.
      {{" org 8000h", " nop", " mblock 0FFFEh", " dw 0", " endmb", "back: ld hl,back"},
       bytes({0x00, 0x21, 0x01, 0x80}),
       {},
       ""},
  });
}

TEST(Bounds, TheListingShowsALabelPastFFFFhAtItsAddress) {
  auto a = assemble({" org 8000h", " phase 0FFFEh", " nop", " nop", "lab: nop", " endphase",
                     "low: nop", "N = -1"});
  ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  const std::string listing = a->BuildListing(0);
  for (const char* row :
       {"lab              10000", "low              8003", "N                FFFF"})
    EXPECT_NE(listing.find(row), std::string::npos) << row << "\n" << listing;
}

TEST(Directives, LinesThatDidNothingActOrAreRefused) {
  TempDir dir;
  ASSERT_TRUE(base::files::writeFile(dir.file("two.bin"), std::string("AB")));
  const std::string file = dir.file("d.zq80asm");
  // Memory blocks without a readable start.
  for (const char* start : {" mblock 9000h+", " mblock 9000h/0", " mblock", " memblock (9000h"}) {
    auto a = assemble({" org 8000h", start, " db 1", " endmb", " nop"}, file);
    EXPECT_EQ(linesWithErrors(*a), std::set<int>{2}) << start << "\n" << errorsOf(*a);
  }
  // Directive words with "#" at the start of a line act as after a label.
  auto a = assemble({" org 8000h", "#incbin \"two.bin\"", "#prgentry 8001h", "#genbinary", " nop",
                     "x: #incbin \"two.bin\",1"},
                    file);
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(bytesOf(*a), bytes({'A', 'B', 0x00, 'B'}));
  EXPECT_EQ(a->EntryAddress, 0x8001);
  EXPECT_EQ(a->OutputFlags & 1, 1);
  auto list = assemble({" org 8000h", "#genlist", " nop"}, file);
  EXPECT_EQ(list->OutputFlags & 2, 2);
  // "#phase" and "#endphase" never did what their words say: refused.
  for (const auto& lines :
       std::vector<std::vector<std::string>>{{" org 8000h", "#phase 100h", "l: nop", " dw l"},
                                             {" org 8000h", "#endphase", " phase 100h", " nop"},
                                             {" org 8000h", "x: #phase 100h", " nop"}}) {
    auto b = assemble(lines, file);
    EXPECT_EQ(linesWithErrors(*b), std::set<int>{2}) << lines[1] << "\n" << errorsOf(*b);
    EXPECT_NE(errorsOf(*b).find("direktíva nem támogatott"), std::string::npos) << errorsOf(*b);
  }
}

TEST(Values, TwoNumbersWithABlankBetweenAreRefused) {
  for (const char* line :
       {" ld a,(1 2)", " out (1 2),a", " ld a,(ix+1 2)", "K equ 1 2", " ds 1 2", " phase 0C 000h",
        " org 80 00h", " ld hl,(12 34h)", "V = 1 2", " jp (1 2)", " ld a,1 2", " cp ( 1 2 )",
        " prgentry 80 00h", " mblock 90 00h", " db (1 2)"}) {
    auto a = assemble({" org 8000h", line, " nop"});
    EXPECT_EQ(linesWithErrors(*a), std::set<int>{2}) << line << "\n" << errorsOf(*a);
  }
  // Blanks around operators and inside parentheses stay harmless.
  auto a = assemble({" org 8000h", " ld a,( ix + 2 )", " ld a,( 1 + 2 )", " ld hl,( 1234h )",
                     "K equ 1 + 2", " ds K , 5", " ld b, high ( 1234h )"});
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(bytesOf(*a),
            bytes({0xDD, 0x7E, 0x02, 0x3A, 0x03, 0x00, 0x2A, 0x34, 0x12, 5, 5, 5, 0x06, 0x12}));
}

TEST(Values, SmallerFaultsOfValues) {
  checkSources({
      // Cut to 16 bits before the range check, they passed for small values.
      {{" rst 10008h"}, {}, {1}, ""},
      {{" rst -65528"}, {}, {1}, ""},
      {{" bit 65536,a"}, {}, {1}, ""},
      {{" set 65537,(hl)"}, {}, {1}, ""},
      {{" rst 8", " bit 7,a"}, bytes({0xCF, 0xCB, 0x7F}), {}, ""},
      // A product beyond 32 bits is no small number.
      {{" ld hl,10000h*10000h"}, {}, {1}, "32 biten sem ábrázolható"},
      {{"K equ 65536*65536"}, {}, {1}, ""},
      {{" dw 0FFFFFFFFh+1"}, {}, {1}, ""},
      // A doubled quote in a pstr or cstr is one quote.
      {{" pstr 'It''s'"}, bytes({4, 'I', 't', '\'', 's'}), {}, ""},
      {{" cstr \"a\"\"b\""}, bytes({'a', '"', 'b', 0}), {}, ""},
      {{" pstr ''''"}, bytes({1, '\''}), {}, ""},
  });
  // A value warning in a macro body names the call, as an error there does.
  const PaneRun r = assembleWithPane({"#macro m(x)", " ld a,x", "#endm", " m(1)", " m(300)"});
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("(makróhívás: 5. sor, /tmp/test.zq80asm) [Sor: 2]"),
            std::string::npos)
      << r.warnings[0];
  // A forward entry is checked as one known at its line is.
  const PaneRun entry = assembleWithPane({" prgentry X", " nop", "X equ 10000h"});
  ASSERT_EQ(entry.warnings.size(), 1u);
  EXPECT_EQ(sourceLineNamed(entry.warnings[0]), 1);
  EXPECT_NE(entry.warnings[0].find("(65536)"), std::string::npos) << entry.warnings[0];
  const PaneRun known = assembleWithPane({"X equ 10000h", " prgentry X", " nop"});
  EXPECT_EQ(known.warnings.size(), 1u);
}
