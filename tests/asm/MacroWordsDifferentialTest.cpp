// Macro parameters of one and two letters beside registers, mnemonics,
// hexadecimal numbers, strings and structure members: ours assembles the
// macro and its call, GNU as the body expanded by hand, and the bytes must
// agree.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AsmTestUtil.h"
#include "GnuAsPeer.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {

// Lines both dialects take, where letters of the parameter names stand
// inside mnemonics, register names, numbers and strings. Nothing here is
// placed by its address, so a line's bytes do not depend on where it lands.
const std::vector<std::string> kBodyLines = {
    " ld a,20h",
    " cp 20h",
    " ld a,0FFh",
    " dw 1234h",
    " ld ix,4000h",
    " ld iy,0ABCDh",
    " ld hl,$1F",
    " ld de,0DEh",
    " ld bc,0BCh",
    " ld sp,0C000h",
    " db 0Bh,0Ch,0Dh",
    " db 0Eh,0Fh,1Ah",
    " djnz $",
    " nop",
    " inc b",
    " inc hl",
    " dec de",
    " jr nz,$+2",
    " jr z,$",
    " jr nc,$",
    " jp po,1234h",
    " call pe,4000h",
    " ret m",
    " ld e,(hl)",
    " ld d,e",
    " ld h,l",
    " ld c,(ix+5)",
    " ld (iy-3),b",
    " ex af,af'",
    " ex de,hl",
    " ldir",
    " halt",
    " ld a,i",
    " ld r,a",
    " out (0Ch),a",
    " in a,(0Dh)",
    " add a,0Ah",
    " sbc hl,bc",
    " rlca",
    " neg",
    " exx",
    " cpl",
    " di",
    " ei",
    " im 1",
    " rst 38h",
    " bit 7,h",
    " set 0,l",
    " res 1,(hl)",
    " db \"Energy\",0",
    " db 'x'",
    " db \"Level\",10",
    " ld a,(ix+0Bh)",
    " sub 0Ch",
    " xor 0AAh",
    " or 0F0h",
};

// Every name of one letter, a few capitals, and the names of two letters
// that are registers, conditions or mnemonics.
std::vector<std::string> parameterNames() {
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
  for (const char* n : {"A",  "B",  "C",  "F",  "H",  "L",  "N",  "X",  "af", "bc", "de",
                        "hl", "ix", "iy", "sp", "nz", "nc", "po", "pe", "ld", "jr", "in",
                        "or", "cp", "di", "ei", "im", "dj", "Fh", "FF", "Ah", "dd"})
    names.emplace_back(n);
  return names;
}

// The words of a line as a plain split at everything but letters, digits,
// "_" and "@" sees them: a line that holds the parameter's name so is left
// out of its macro, which would replace the name there. (Where such a word
// is no word to the assembler, the hand-written cases below say what
// happens.)
bool holdsAsWord(const std::string& line, const std::string& name) {
  std::string word;
  const auto wordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@';
  };
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && wordChar(line[i])) {
      word += line[i];
      continue;
    }
    if (word == name) return true;
    word.clear();
  }
  return false;
}

// Ours' data words with the peer's leading dot.
std::string peerDataWords(const std::string& line) {
  for (const char* word : {" db ", " dw "})
    if (line.rfind(word, 0) == 0) return " ." + line.substr(1);
  return line;
}

// One macro in both forms: ours defines and calls it, the peer reads the
// expansion as written by hand.
struct MacroCase {
  std::string what;
  std::vector<std::string> definition;  // "#macro ...", the body, "#endm"
  std::string call;
  std::vector<std::string> expansion;  // what the call stands for
};

// Assembles every case with ours and all expansions with the peer in one
// run; each case's bytes must agree.
void compareWithPeer(const std::vector<MacroCase>& cases) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  TempDir dir;
  std::vector<std::string> peerSource;
  std::vector<std::pair<int, int>> peerLines;  // each case's first and last line, 1-based
  for (const auto& c : cases) {
    const int first = static_cast<int>(peerSource.size()) + 1;
    for (const auto& l : c.expansion) peerSource.push_back(peerDataWords(l));
    peerLines.emplace_back(first, static_cast<int>(peerSource.size()));
  }
  const PeerResult peer = runPeer(peerSource, dir);
  ASSERT_TRUE(peer.rejected.empty()) << "the peer refused line " << *peer.rejected.begin() << ": "
                                     << peerSource[static_cast<size_t>(*peer.rejected.begin() - 1)];
  for (size_t k = 0; k < cases.size(); ++k) {
    const MacroCase& c = cases[k];
    std::vector<std::string> ours = c.definition;
    ours.insert(ours.end(), {" org 8000h", c.call});
    auto a = assemble(ours, dir.file("m.zq80asm"));
    std::vector<uint8_t> expected;
    for (int line = peerLines[k].first; line <= peerLines[k].second; ++line) {
      const auto found = peer.bytes.find(line);
      if (found != peer.bytes.end())
        expected.insert(expected.end(), found->second.begin(), found->second.end());
    }
    EXPECT_EQ(a->ErrorCount, 0) << c.what << "\n" << errorsOf(*a);
    EXPECT_EQ(bytesOf(*a), expected) << c.what;
  }
}

// A line of a form of body for the peer, as call number call with the
// argument wrote it by hand: "#" stands for the call's own suffix, "X" for
// its argument, "N." for the name it makes.
std::string peerFormLine(std::string line, int call, int argument) {
  for (size_t at; (at = line.find('#')) != std::string::npos;)
    line.replace(at, 1, "_" + std::to_string(call));
  for (size_t at; (at = line.find('X')) != std::string::npos;)
    line.replace(at, 1, std::to_string(argument));
  for (size_t at; (at = line.find("N.")) != std::string::npos;)
    line.replace(at, 1, "N" + std::to_string(call));
  for (size_t at; (at = line.find(" equ ")) != std::string::npos;) line.replace(at, 5, " .equ ");
  for (const char* data : {"db ", "dw ", "ds "})
    for (const char* before : {" ", ": "})
      if (const size_t at = line.find(std::string(before) + data); at != std::string::npos)
        line.insert(at + std::strlen(before), ".");
  return line;
}

// Ours assembles its program, the peer its hand expansion: the bytes agree.
void expectTheBytesOfThePeer(const std::vector<std::string>& ours,
                             const std::vector<std::string>& peer, const TempDir& dir) {
  const PeerResult p = runPeer(peer, dir);
  ASSERT_TRUE(p.rejected.empty()) << "the peer refused line " << *p.rejected.begin() << ": "
                                  << peer[static_cast<size_t>(*p.rejected.begin() - 1)];
  std::vector<uint8_t> expected;
  for (const auto& [line, b] : p.bytes) expected.insert(expected.end(), b.begin(), b.end());
  const auto a = assemble(ours, dir.file("c.zq80asm"));
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(bytesOf(*a), expected);
}

}  // namespace

TEST(MacroWordsDifferential, AParameterOfOneOrTwoLettersLeavesMnemonicsRegistersAndNumbers) {
  // For each name: a macro whose body holds every line where the name is no
  // word, and the name itself as a data item; the hand expansion is the
  // body as it stands with the argument in the data items.
  std::vector<MacroCase> cases;
  for (const auto& name : parameterNames()) {
    MacroCase c{"parameter " + name, {"#macro m(" + name + ")"}, " m(77)", {}};
    for (const auto& line : kBodyLines) {
      if (holdsAsWord(line, name)) continue;
      c.definition.push_back(line);
      c.expansion.push_back(line);
    }
    c.definition.insert(c.definition.end(), {" db " + name + "," + name + "+1", "#endm"});
    c.expansion.push_back(" db 77,77+1");
    cases.push_back(std::move(c));
  }
  compareWithPeer(cases);
}

TEST(MacroWordsDifferential, ParametersInNumbersStringsAndMembersAsWrittenByHand) {
  compareWithPeer({
      // The macros the issue's programs had: a hexadecimal number beside h,
      // djnz and nop beside n, jr nz beside n and z.
      {"clrwin",
       {"#macro clrwin(x, y, w, h)", " ld a, 20h", " ld b, h", " ld c, w", " ld d, y", " ld e, x",
        "#endm"},
       " clrwin(3,3,26,6)",
       {" ld a, 20h", " ld b, 6", " ld c, 26", " ld d, 3", " ld e, 3"}},
      {"delay",
       {"#macro delay(n)", " ld b, n", " djnz $", " nop", "#endm"},
       " delay(9)",
       {" ld b, 9", " djnz $", " nop"}},
      {"loopn",
       {"#macro loopn(n, reg)", " ld reg, n", " dec reg", " jr nz, $-1", "#endm"},
       " loopn(5, c)",
       {" ld c, 5", " dec c", " jr nz, $-1"}},
      {"clr",
       {"#macro clr(addr, n)", " ld hl, addr", " ld b, n", " ld (hl), 0", " inc hl", " djnz $-3",
        "#endm"},
       " clr(4000h, 10h)",
       {" ld hl, 4000h", " ld b, 10h", " ld (hl), 0", " inc hl", " djnz $-3"}},
      // After "$" the letters are hexadecimal digits, not a name.
      {"$FF",
       {"#macro m(FF, F, A0)", " db $FF, $1F, $A0, FF, F, A0", "#endm"},
       " m(1, 2, 3)",
       {" db $FF, $1F, $A0, 1, 2, 3"}},
      {"number words",
       {"#macro m(h, Fh, b)", " dw 1234h, 0FFh, 0ABh, 0b101h, h, Fh, b", "#endm"},
       " m(1, 2, 3)",
       {" dw 1234h, 0FFh, 0ABh, 0b101h, 1, 2, 3"}},
      // A quoted text stays as written, a whole word in it too.
      {"strings",
       {"#macro m(n, a, x)", " db \"Energy\", \"n a x\", 'n', 'x', n, a, x", "#endm"},
       " m(1, 2, 3)",
       {" db \"Energy\", \"n a x\", 'n', 'x', 1, 2, 3"}},
      // "ex af,af'" opens no quote: the name after it is still replaced.
      {"af'",
       {"#macro m(v)", " ex af,af'", " ld a,v", " db 'v'", "#endm"},
       " m(5)",
       {" ex af,af'", " ld a,5", " db 'v'"}},
      // A "." ends a word: a structure's member and an enumeration's size
      // take the argument; s0 and s1 are longer names and stay.
      {"members",
       {"#macro rec(s, n)", " struct s, len.n, tail", " enum s0, s1.n, s2", " db s.tail, s.len, s2",
        "#endm"},
       " rec(pair, 2)",
       {"pair.len .equ 0", "pair.tail .equ 2", "s0 .equ 0", "s1 .equ 1", "s2 .equ 3",
        " db pair.tail, pair.len, s2"}},
      // Right after a "." a parameter is replaced too: a macro picks a
      // structure's member, makes numbered labels and constants (their
      // addresses are compared by their distances: the peer places them
      // elsewhere), and gives the size of an item, the size words b and w
      // included.
      {"members picked through parameters",
       {" struct obj, x.b, y.b, w.b, h.b", "#macro overlap(x, w)", " ld a, (ix + obj.x)",
        " ld b, (ix + obj.w)", "#endm"},
       " overlap(y, h)",
       {"obj.x .equ 0", "obj.y .equ 1", "obj.w .equ 2", "obj.h .equ 3", " ld a, (ix + obj.y)",
        " ld b, (ix + obj.h)"}},
      {"a member of a table picked by its index",
       {" struct S, a0.b, a1.w, a2.b", "#macro pick(i)", " db S.i", "#endm", "#macro both()",
        " pick(a1)", " pick(a2)", "#endm"},
       " both()",
       {"S.a0 .equ 0", "S.a1 .equ 1", "S.a2 .equ 3", " db S.a1", " db S.a2"}},
      {"numbered labels and constants",
       {"#macro lbl(n, v)", "h.n: ld a, n", "k.n equ v", "#endm", "#macro two()", " lbl(1, 10)",
        " lbl(2, 20)", " dw h.2 - h.1", " jr h.1", " db k.1, k.2", "#endm"},
       " two()",
       {"h.1: ld a, 1", "k.1 .equ 10", "h.2: ld a, 2", "k.2 .equ 20", " dw h.2 - h.1", " jr h.1",
        " db k.1, k.2"}},
      {"size words named like parameters",
       {"#macro lay(w, b, n)", " struct nm, ptr.w, wid.b, buf.n, end", " struct nx, p.W,",
        "q.n,r.B", " enum e1.n, e2.w, e3.b, e4 = nm.end", " db sizeof(nm), e2, e3, e4, w, b",
        " db sizeof(nx), nx.q, nx.r", "#endm"},
       " lay(16, 5, 6)",
       {"nm.ptr .equ 0", "nm.wid .equ 16", "nm.buf .equ 21", "nm.end .equ 27", "nx.p .equ 0",
        "nx.q .equ 2", "nx.r .equ 8", "e1 .equ 0", "e2 .equ 6", "e3 .equ 22", "e4 .equ 27",
        " db 28, e2, e3, e4, 16, 5", " db 9, nx.q, nx.r"}},
      // A blank inside the quotes of a labelled call splits no word.
      {"labelled call",
       {"#macro txt(s)", " db s, 0", "#endm"},
       "msg1: txt(\"Hello w\")",
       {"msg1:", " db \"Hello w\", 0"}},
      // An argument is not searched again: the "y" it holds stays y.
      {"argument",
       {"y equ 4", "#macro m(x, y)", " ld a, x", " ld b, y", "#endm"},
       " m(y, 7)",
       {"y .equ 4", " ld a, y", " ld b, 7"}},
  });
}

TEST(MacroWords, ANameMadeThroughAParameterThatDoesNotExistIsRefusedNamingBoth) {
  // The parameter takes the member's (or the suffix's) place: the message
  // shows what the body wrote beside what the call made of it.
  struct Case {
    std::vector<std::string> lines;
    std::string written, made;
  };
  const Case cases[] = {
      {{" struct spr, x.b", "obj equ 9000h", "#macro place(x, y)", " ld a, y",
        " ld (obj + spr.x), a", "#endm", " org 8000h", " place(9, 2)"},
       "spr.x",
       "spr.9"},
      {{"tbl equ 4000h", "#macro put(h, l)", " ld a, h", " ld (tbl.h), a", "#endm", " org 8000h",
        " put(12h, 34h)"},
       "tbl.h",
       "tbl.12h"},
      {{" struct S, a0.b, a1.b", "#macro pick(i)", " db S.i", "#endm", " org 8000h", " pick(a1)",
        " pick(a9)"},
       "S.i",
       "S.a9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    const auto a = assemble(c.lines);
    ASSERT_EQ(a->ErrorList.size(), 1u) << errorsOf(*a);
    const std::string text = errorsOf(*a);
    EXPECT_EQ(a->ErrorList[0].Code, 200) << text;
    EXPECT_NE(
        text.find("a makró törzsében: " + c.written + ", a paraméter cseréje után: " + c.made),
        std::string::npos)
        << text;
  }
}

TEST(MacroWordsDifferential, ConstantsOfBodiesGiveTheBytesOfTheirExpansionsWrittenInPlace) {
  // Routines that end in free, endp or neither, calling macros whose
  // constants come from a label above, the call's own labels, a label
  // further down, other constants of the call and "$". The peer reads the
  // same program with every call expanded by hand, each call's names made
  // its own ("c" of call 7 is c_7).
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  struct Form {
    const char* name;
    std::vector<std::string> body;  // "#" stands for the call's own suffix, "X" for its argument
  };
  const std::vector<Form> forms = {
      {"above", {"c# equ base + X", " ld hl, c#"}},
      {"own", {"c# equ e# - b#", " db c#", "b#: ds X", "e#:"}},
      {"ownlater", {"c# equ fin - h# + X", "h#: dw c#"}},
      {"chain", {"c# equ k# * 2", "k# equ X + 1", " dw c#, k#"}},
      {"here", {"c# equ $ + X", " dw c#"}},
      {"later", {"c# equ fin + X", " ld de, c# + 1", " dw c#"}},
  };
  // Ours: the body with the names as a writer gives them (c, k, @b, @e, @h)
  // and the parameter x.
  const auto oursLine = [](std::string line) {
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"b#", "@b"}, {"e#", "@e"}, {"h#", "@h"}})
      for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, 2, to);
    for (size_t at; (at = line.find('#')) != std::string::npos;) line.erase(at, 1);
    for (size_t at; (at = line.find('X')) != std::string::npos;) line.replace(at, 1, "x");
    return line;
  };
  TempDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    std::vector<std::string> ours = {" org 0"}, peer = {""};
    for (const Form& f : forms) {
      ours.push_back(std::string("#macro ") + f.name + "(x)");
      for (const auto& l : f.body) ours.push_back(oursLine(l));
      ours.push_back("#endm");
    }
    ours.push_back("base: nop");
    peer.push_back("base: nop");
    int call = 0;
    for (int routine = 0; routine < 8; ++routine) {
      ours.push_back("r" + std::to_string(routine) + ": nop");
      peer.push_back("r" + std::to_string(routine) + ": nop");
      for (int calls = 1 + std::rand() % 5; calls > 0; --calls, ++call) {
        const Form& f = forms[static_cast<size_t>(std::rand()) % forms.size()];
        const int argument = 1 + std::rand() % 9;
        ours.push_back(std::string(" ") + f.name + "(" + std::to_string(argument) + ")");
        for (const auto& l : f.body) peer.push_back(peerFormLine(l, call, argument));
      }
      ours.push_back(" ret");
      peer.push_back(" ret");
      const char* end[] = {" free", " endp", ""};
      if (const char* e = end[std::rand() % 3]; *e) ours.push_back(e);
    }
    ours.push_back("fin: nop");
    peer.push_back("fin: nop");
    expectTheBytesOfThePeer(ours, peer, dir);
  }
}

TEST(MacroWordsDifferential, LinesAndNamedConstantsOfBodiesGiveTheBytesOfTheirExpansionsInPlace) {
  // Code and data lines of a body whose operands mix the call's own labels
  // with labels further down (and above), and constants whose names the
  // call makes ("nm.len" with nm a parameter), global as written in place,
  // used above the calls and below them. The peer reads the same program
  // with every call expanded by hand, each call's names made its own ("@b"
  // of call 7 is b_7, "nm.len" N7.len).
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  struct Form {
    const char* name;
    std::vector<std::string> body;  // "#" the call's own suffix, "X" its number, "N" its name
    bool names;                     // the body defines N.<member>
    const char* member;
  };
  const std::vector<Form> forms = {
      {"reloc", {"s#: ld hl, s#", " ld de, X", " ld bc, fin - s#", " ldir", " jp X"}, false, ""},
      {"dwlast", {"b#: dw fin - b#"}, false, ""},
      {"ownend", {"b#: ld de, e# - b# + fin", " nop", "e#:"}, false, ""},
      {"ownmid", {" ld hl, e# - b# + fin", "b#: ds X", "e#: dw fin - e#, b#"}, false, ""},
      {"table", {"N.len equ e# - b#", "b#: db 1, 2, 3", " ds X", "e#:"}, true, "len"},
      {"pat", {"N.n equ h# - base", "h#: db X"}, true, "n"},
      {"chain", {"c# equ base + X", "N.v equ c# + 2", " dw N.v"}, true, "v"},
      {"named", {"N.w equ fin - h#", "h#: dw N.w"}, true, "w"},
      {"eqown", {"c# = fin - h#", "h#: dw c#"}, false, ""},
      {"eqnamed", {"N.q = e# - h#", "h#: dw N.q", "e#:"}, true, "q"},
  };
  // Ours: the labels @b, @e, @h and @s, the constant c, the parameters x and nm.
  const auto oursLine = [](std::string line) {
    for (size_t at; (at = line.find('#')) != std::string::npos;) {
      if (at > 0 && line[at - 1] != 'c') line.insert(at - 1, "@"), ++at;
      line.erase(at, 1);
    }
    for (size_t at; (at = line.find('X')) != std::string::npos;) line.replace(at, 1, "x");
    for (size_t at; (at = line.find("N.")) != std::string::npos;) line.replace(at, 1, "nm");
    return line;
  };
  TempDir dir;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    // The calls first: the names they make are used above them too.
    struct Call {
      size_t form;
      int argument;
    };
    std::vector<std::vector<Call>> routines(6);
    std::vector<std::string> made;
    int count = 0;
    for (auto& calls : routines)
      for (int n = 1 + std::rand() % 4; n > 0; --n, ++count) {
        const size_t f = static_cast<size_t>(std::rand()) % forms.size();
        calls.push_back({f, 1 + std::rand() % 9});
        if (forms[f].names) made.push_back("N" + std::to_string(count) + "." + forms[f].member);
      }
    std::vector<std::string> ours = {" org 0"}, peer = {""};
    for (const Form& f : forms) {
      ours.push_back(std::string("#macro ") + f.name + "(x, nm)");
      for (const auto& l : f.body) ours.push_back(oursLine(l));
      ours.push_back("#endm");
    }
    const auto both = [&](const std::string& line) {
      ours.push_back(line);
      peer.push_back(peerFormLine(line, 0, 0));
    };
    for (const auto& name : made) both(" dw " + name);
    both("base: nop");
    int call = 0;
    for (size_t r = 0; r < routines.size(); ++r) {
      both("r" + std::to_string(r) + ": nop");
      for (const Call& c : routines[r]) {
        const Form& f = forms[c.form];
        ours.push_back(std::string(" ") + f.name + "(" + std::to_string(c.argument) + ", N" +
                       std::to_string(call) + ")");
        for (const auto& l : f.body) peer.push_back(peerFormLine(l, call, c.argument));
        ++call;
      }
      both(" ret");
      const char* end[] = {" free", " endp", ""};
      if (const char* e = end[std::rand() % 3]; *e) ours.push_back(e);
    }
    for (const auto& name : made) both(" dw " + name);
    both("fin: nop");
    expectTheBytesOfThePeer(ours, peer, dir);
  }
}

TEST(MacroWordsDifferential, TheRelocatingGoldenGivesTheBytesOfItsCallsExpandedByHand) {
  // The golden program's macros copy a routine from the call's own label to
  // the program's end further down, and name each table's length after the
  // table; GNU as reads the program with the calls expanded by hand, linked
  // at the same origin.
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  const std::string folder = std::string(TVC_SOURCE_DIR) + "/tests/golden/asm/";
  TempDir dir;
  const std::string command = "cd " + dir.path() +
                              " && z80-unknown-coff-as -march=z80+full -o p.o " + folder +
                              "p12_reloc.gnu.s 2>/dev/null && z80-unknown-coff-ld -Ttext=0x19ef "
                              "-o p.out p.o && z80-unknown-coff-objcopy -O binary p.out p.bin";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream peerFile(dir.file("p.bin"), std::ios::binary);
  const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(peerFile)),
                                      std::istreambuf_iterator<char>());
  std::ifstream sourceFile(folder + "p12_reloc.zq80asm");
  std::vector<std::string> source;
  for (std::string line; std::getline(sourceFile, line);) source.push_back(line);
  const auto a = assemble(source, dir.file("p12_reloc.zq80asm"));
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->Origin, 0x19EF);
  EXPECT_EQ(expected.size(), 62u);
  EXPECT_EQ(bytesOf(*a), expected);
}
