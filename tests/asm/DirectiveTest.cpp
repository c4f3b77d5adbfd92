// Directives, memory blocks, macros and the preprocessor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "AsmTestUtil.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {
struct Case {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;     // from the origin
  std::optional<AsmError> error;  // the last error, none for a clean run
};

void check(const std::vector<Case>& cases, const std::string& file = "/tmp/d.zq80asm") {
  for (const auto& c : cases) {
    auto a = assemble(c.lines, file);
    const std::string what = c.lines.empty() ? "" : c.lines[0];
    if (!c.error) {
      EXPECT_EQ(a->ErrorCount, 0) << what << "\n" << errorsOf(*a);
      EXPECT_EQ(bytesOf(*a), c.bytes) << what;
    } else {
      EXPECT_EQ(lastError(*a), c.error) << what << "\n" << errorsOf(*a);
    }
  }
}
}  // namespace

TEST(Directives, DataOriginsPhasesAndReservations) {
  check({
      {{" org 4000h", " db 1", " org 3000h", " db 2"}, bytes({2}), {}},
      {{" org 8000h", " nop", " mblock 4000h", " db 1"}, {}, AsmError::ProgramBelowOrigin},
      {{" org base+10"}, {}, AsmError::BadNumber},
      {{" org 8000h", " phase lbl", "lbl:"}, {}, AsmError::BadNumber},
      {{" org 8000h", " ds 10"}, std::vector<uint8_t>(10, 0), {}},
      {{" org 8000h", " ds 4,0FFh"}, std::vector<uint8_t>(4, 0xFF), {}},
      {{" org 8000h", " ds 4,256"}, {}, AsmError::DsFillNotByte},
      {{" org 8000h", " ds 0", " db 9"}, bytes({9}), {}},
      {{" org 8000h", " ds 3,fillvalue", "fillvalue equ 1"}, {}, AsmError::BadNumber},
      {{" org 8000h", " ds later", "later equ 2"}, bytes({0, 0}), {}},
      {{" org 8000h", " ds after", "after: nop"}, {}, AsmError::MissingReference},
      {{" org 8000h", " db \"AB\",0"}, bytes({0x41, 0x42, 0}), {}},
      {{" org 8000h", " db 'á',\"ÁB\""}, bytes({0x90, 0x80, 0x42}), {}},
      {{" org 8000h", " db 300,1234h.w,word(5)"}, bytes({0x2C, 0x34, 0x12, 5, 0}), {}},
      {{" org 8000h", " dw 1234h, 5.b, byte(6)"}, bytes({0x34, 0x12, 5, 6}), {}},
      {{" org 8000h", " db later,7", "later: nop"}, bytes({0x02, 7, 0}), {}},
      {{" org 8000h", " dw \"ab\""}, {}, AsmError::StringNotAllowed},
      {{" org 8000h", " db \"ab"}, {}, AsmError::MissingQuote},
      {{" org 8000h", " db word(5)x"}, {}, AsmError::MissingItemParen},
      {{" org 8000h", " pstr \"hello\""}, bytes({5, 'h', 'e', 'l', 'l', 'o'}), {}},
      {{" org 8000h", " cstr 'ok'"}, bytes({'o', 'k', 0}), {}},
      {{" org 8000h", " pstr \"Ő\""}, bytes({1, 0x85}), {}},
      {{" org 8000h", " pstr abc"}, {}, AsmError::MissingStringQuotes},
      {{" org 8000h", " nop", " end", " nop"}, bytes({0, 0}), {}},
      {{" org 8000h", " prgentry start", " nop", "start: ret"}, bytes({0, 0xC9}), {}},
  });
  auto a = assemble({" org 8000h", " prgentry start", " nop", "start: ret"});
  EXPECT_EQ(a->EntryAddress, 0x8001);
  // The listing of a ds line with a struct size marks the label as an instance.
  auto wrap = assemble({" org 0FFF0h", " ds 20"});
  EXPECT_EQ(lastError(*wrap), AsmError::ProgramBelowOrigin);
  std::vector<uint8_t> cas;
  EXPECT_FALSE(wrap->WriteCas(cas));
  EXPECT_TRUE(cas.empty());
  auto top = assemble({" org 0FFF0h", " ds 16"});
  EXPECT_EQ(top->ErrorCount, 0) << errorsOf(*top);
  EXPECT_EQ(top->ProgramLength(), 16);
}

TEST(Directives, BinaryIncludes) {
  TempDir dir;
  std::string data;
  for (int i = 0; i < 20; ++i) data += static_cast<char>(i);
  std::ofstream(dir.file("data.bin")) << data;
  const std::string file = dir.file("m.zq80asm");
  std::vector<uint8_t> bytes2to11;
  for (int i = 2; i < 12; ++i) bytes2to11.push_back(static_cast<uint8_t>(i));
  check({{{" org 8000h", " incbin \"data.bin\",2,10"}, bytes2to11, {}},
         {{" org 8000h", " incbin 'data.bin',18"}, bytes({18, 19}), {}},
         {{" org 8000h", " incbin \"data.bin\",20"}, {}, AsmError::BadIncbinOffset},
         {{" org 8000h", " incbin \"data.bin\",-1"}, {}, AsmError::BadIncbinOffset},
         {{" org 8000h", " incbin \"data.bin\",0,-5"}, {}, AsmError::BadNumber},
         {{" org 8000h", " incbin \"data.bin\" 5"}, {}, AsmError::BadIncbinParam},
         // A file name without quotes is no file name: reported, not skipped.
         {{" org 8000h", " incbin data.bin", " db 1"}, {}, AsmError::BadIncbinParam},
         {{" org 8000h", "lbl #incbin data.bin"}, {}, AsmError::BadIncbinParam},
         {{" org 8000h", " incbin \"nothere.bin\""}, {}, AsmError::FileNotFound}},
        file);
}

TEST(Macros, AQuotedArgumentIsReadByTheLineThatTakesIt) {
  TempDir dir;
  std::ofstream(dir.file("képek.bin")) << "\x07\x08";
  std::ofstream(dir.file("intro.bin")) << "\x09";
  const std::string file = dir.file("m.zq80asm");
  check(
      {// A file name, accented letters and all, names the file as written
       // directly does.
       {{" org 8000h", " incbin \"képek.bin\""}, bytes({7, 8}), {}},
       {{"#macro GET(NM)", " incbin NM", "#endm", " org 8000h", " GET(\"képek.bin\")"},
        bytes({7, 8}),
        {}},
       {{"#macro GET(NM,at)", " incbin NM,at", "#endm", " org 8000h", " GET('képek.bin',1)"},
        bytes({8}),
        {}},
       // Data and character constants get the machine's letters.
       {{"#macro say(s)", " db s", " pstr s", "#endm", " org 8000h", " say(\"Ő é\")"},
        bytes({0x85, ' ', 0x91, 3, 0x85, ' ', 0x91}),
        {}},
       {{"#macro put(c)", " ld a,c", " cp c+1", "#endm", " org 8000h", " put('á')"},
        bytes({0x3E, 0x90, 0xFE, 0x91}),
        {}}},
      file);
  // The build's input search reads the names as the expansion does, also
  // for calls in a branch not taken.
  for (const std::string call : {" GET(\"képek.bin\")", " LOAD(1)"}) {
    auto a = assemble({"#macro GET(NM)", " incbin NM", "#endm", "#macro LOAD(n)",
                       " incbin \"intro.bin\"", " db n", "#endm", "#ifdef NEVER", call, "#endif"},
                      file);
    const std::string wanted = call == " LOAD(1)" ? "intro.bin" : "képek.bin";
    bool listed = false;
    for (const auto& input : a->InputFiles) listed = listed || input.Path == dir.file(wanted);
    EXPECT_TRUE(listed) << call;
  }
}

TEST(Macros, AQuotedArgumentHoldingTheOtherQuoteIsTheTextWrittenDirectly) {
  // Each call against the same line written in place: the same bytes.
  const std::vector<std::string> macros = {
      "#macro ztext(s)", " db s, 0", "#endm", "#macro ch(c)", " ld a, c", "#endm", " org 8000h"};
  const std::pair<std::string, std::string> cases[] = {
      {" ztext(\"Don't\")", " db \"Don't\", 0"},
      {" ch('\"')", " ld a, '\"'"},
      {" ztext('say \"hi\"')", " db 'say \"hi\"', 0"},
      {" ztext(\"Don't  go ( on\")", " db \"Don't  go ( on\", 0"},
      {"msg: ztext(\"it's; here\")", "msg: db \"it's; here\", 0"},
  };
  for (const auto& [call, direct] : cases) {
    std::vector<std::string> viaMacro = macros, inPlace = macros;
    viaMacro.push_back(call);
    inPlace.push_back(direct);
    const auto a = assemble(viaMacro), b = assemble(inPlace);
    EXPECT_EQ(a->ErrorCount, 0) << call << "\n" << errorsOf(*a);
    EXPECT_EQ(b->ErrorCount, 0) << direct << "\n" << errorsOf(*b);
    EXPECT_EQ(bytesOf(*a), bytesOf(*b)) << call;
  }
  EXPECT_EQ(bytesOf(*assemble({" org 8000h", " db \"Don't\", 0", " ld a, '\"'"})),
            bytes({'D', 'o', 'n', '\'', 't', 0, 0x3E, '"'}));
}

TEST(Directives, ContinuedDefinitionsTakeBlanksAfterTheirCommas) {
  check({
      {{" struct obj, x.b, y.b,", "        hp.b, n.b, anim.w", " org 8000h",
        " db obj.x, obj.y, obj.hp, obj.n, obj.anim, sizeof(obj)"},
       bytes({0, 1, 2, 3, 4, 6}),
       {}},
      {{" struct obj, x.b, y.b,", "hp.b,n.b,anim.w", " org 8000h", " db obj.anim, sizeof(obj)"},
       bytes({4, 6}),
       {}},
      {{" enum red, green,", "   blue = 10, cyan", " org 8000h", " db red, green, blue, cyan"},
       bytes({0, 1, 10, 11}),
       {}},
      {{" struct s, a.b,", "  b.w,", "", "  c.b, d", " org 8000h", " db s.c, s.d, sizeof(s)"},
       bytes({3, 4, 5}),
       {}},
      // Inside a macro body: the continued line holds items, not a label.
      {{"#macro mk()", " struct obj, x.b, y.b,", "        ptr.w, flags.b", " db obj.ptr", "#endm",
        " org 8000h", " mk()", " db obj.flags, sizeof(obj)"},
       bytes({2, 4, 5}),
       {}},
      {{"#macro mk()", " struct obj, x.b, y.b,", "ptr.w,flags.b", "#endm", " org 8000h", " mk()",
        " db obj.ptr, obj.flags"},
       bytes({2, 4}),
       {}},
      {{"#macro mk(n)", " enum k0,", "   k1.n, k2", " struct s, a.b,", "   buf.n, c.b", "#endm",
        " org 8000h", " mk(4)", " db k2, s.c, sizeof(s)"},
       bytes({5, 5, 6}),
       {}},
  });
}

TEST(Directives, MemoryBlocksResumeWhereTheyEnded) {
  auto a = assemble({" org 1000h", " nop", " mblock 8000h,vars", "v1: ds 2", "v2: ds 4", " endmb",
                     " nop", " mblock 8000h as more", "v3: ds 1", " mblock 9000h", " db 1",
                     " endmb", " mblock 4000h", "tbl: ds 8", "     ds 8", " endmb"});
  ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->Symbols[a->FindSymbol("vars")].Value, 0x8000);
  EXPECT_EQ(a->Symbols[a->FindSymbol("v2")].Value, 0x8002);
  EXPECT_EQ(a->Symbols[a->FindSymbol("v3")].Value, 0x8006);
  EXPECT_EQ(a->Address, 0x1002);
  ASSERT_EQ(a->MemBlocks.size(), 3u);
  EXPECT_EQ(a->MemBlocks[0].End, 0x8007);
  EXPECT_EQ(a->MemBlocks[1].End, 0x9001);
  EXPECT_EQ(base::text::cp1250ToUtf8(a->MemBlockSummary[2]), "  3.   $4000 - $4010  hossz: 16");
  EXPECT_EQ(a->MemBlockDetails.lines().back(),
            std::string(10, ' ') + "tbl" + std::string(29, ' ') + "$4000");
  auto zero = assemble({" mblock 0"});
  EXPECT_EQ(lastError(*zero), AsmError::BadBlockStart);
}

TEST(Macros, ExpansionParametersLabelsAndErrors) {
  check({
      {{"#macro put(x,y)", " ld a,x", " ld b,y", "#endm", " org 8000h", " put(10,20)"},
       bytes({0x3E, 10, 0x06, 20}),
       {}},
      {{"#macro two(a,ab)", " db ab,a", "#endm", " org 8000h", " two(1,2)"}, bytes({2, 1}), {}},
      {{" org 8000h", " early()", "#macro early()", " nop", "#endm"}, bytes({0}), {}},
      {{"#macro chr(c)", " db c", "#endm", " org 8000h", " chr('é')"}, bytes({0x91}), {}},
      {{"#macro wait(count)", " ld b,count", "loop djnz loop", "#endm", " org 8000h", " wait(2)",
        " wait(3)"},
       bytes({0x06, 2, 0x10, 0xFE, 0x06, 3, 0x10, 0xFE}),
       {}},
      {{"#macro hop()", "low: nop", " call slow", "#endm", " org 8000h", " hop()", "slow: ret"},
       bytes({0, 0xCD, 0x04, 0x80, 0xC9}),
       {}},
      {{"#macro np", " nop", "#endm", " np"}, {}, AsmError::MacroDefinitionParen},
      {{"#macro three(a,b,c)", " nop", "#endm", " three(1,2)"}, {}, AsmError::MacroArgumentCount},
      {{"#macro outer()", "#macro inner()", "#endm"}, {}, AsmError::NestedMacro},
      {{"#macro open()", " nop"}, {}, AsmError::MissingEndm},
      {{"#macro self()", " self()", "#endm", " self()"}, {}, AsmError::MacroTooDeep},
      {{"#macro ping()", " pong()", "#endm", "#macro pong()", " ping()", "#endm", " ping()"},
       {},
       AsmError::MacroTooDeep},
      {{"#define V 1", "#define V 2", " org 8000h", " ld a,V", "#undef V", " ld a,V"},
       bytes({0x3E, 1, 0x3E, 2}),
       {}},
      {{"#define low 5", "#ifdef LOW", " db 1", "#else", " db 2", "#endif", " org 8000h"}, {}, {}},
      {{"#ifdef NOPE", "#ifdef Quorvant", " db 1", "#endif", "#endif", " org 8000h", " db 2"},
       bytes({2}),
       {}},
      {{"#define"}, {}, AsmError::BadDefine},
      {{"#else"}, {}, AsmError::UnopenedDirective},
      {{" org 8000h", "#pragma anything", " db 1"}, bytes({1}), {}},
      // A "#" directive word at the start of a line acts as after a label.
      {{" org 8000h", "#incbin \"x\"", " db 1"}, {}, AsmError::FileNotFound},
  });
}

TEST(Macros, NestedExpansionsKeepTheirOwnLocalLabels) {
  // Each expansion's labels are its own; they are gone once it ends, and
  // labels defined before and after stay.
  auto a = assemble({"#macro inner()", "l: djnz l", " jr nz,f", "f: nop", "#endm", "#macro outer()",
                     "k: inner()", " inner()", " jp k", "#endm", " org 8000h", "first: outer()",
                     " outer()", "last: jp first"});
  ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  const std::vector<uint8_t> inner = {0x10, 0xFE, 0x20, 0x00, 0x00};
  std::vector<uint8_t> expected;
  for (const uint16_t k : {0x8000, 0x800D}) {
    expected.insert(expected.end(), inner.begin(), inner.end());
    expected.insert(expected.end(), inner.begin(), inner.end());
    expected.insert(expected.end(), {0xC3, static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)});
  }
  expected.insert(expected.end(), {0xC3, 0x00, 0x80});
  EXPECT_EQ(bytesOf(*a), expected);
  std::vector<std::string> names;
  for (const auto& s : a->Symbols) names.push_back(s.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "last"}));
}

TEST(Macros, BodyFromAnIncludeFileNamesThatFile) {
  TempDir dir;
  std::ofstream(dir.file("m.inc")) << "#macro bad()\n nop\n ld a,(ix)\n#endm\n";
  const std::string main = dir.file("main.zq80asm");
  auto a = assemble({" include \"m.inc\"", " org 8000h", " bad()"}, main);
  ASSERT_EQ(a->ErrorCount, 1) << errorsOf(*a);
  EXPECT_EQ(a->ErrorList[0].Module, dir.file("m.inc"));
  EXPECT_EQ(a->ErrorList[0].Line, 3);
  EXPECT_EQ(a->LineMap.lines().back(), "**** " + main + " ****");
}

TEST(Directives, IncludeNamesStandInQuotes) {
  TempDir dir;
  std::ofstream(dir.file("there.inc")) << " db 7\n";
  const std::string file = dir.file("m.zq80asm");
  check({{{" org 8000h", " include there.inc", " db 1"}, {}, AsmError::BadIncludeParam},
         {{" org 8000h", " include nothere.inc"}, {}, AsmError::BadIncludeParam},
         {{" org 8000h", "lbl: #include there.inc"}, {}, AsmError::BadIncludeParam},
         {{" org 8000h", "\tINCLUDE"}, {}, AsmError::BadIncludeParam},
         {{" org 8000h", " include \"there.inc\" trailing"}, {}, AsmError::BadIncludeParam},
         {{" org 8000h", " include 'there.inc'", " db 1"}, bytes({7, 1}), {}},
         // A word that merely holds "include" names no file and stays a line of code.
         {{" org 8000h", "myinclude: nop", " jp myinclude"}, bytes({0, 0xC3, 0, 0x80}), {}},
         {{" org 8000h", "include_end nop ; include nothing"}, bytes({0}), {}}},
        file);
}

TEST(Directives, HugeFilesAreRefusedWithAMessage) {
  TempDir dir;
  // Sparse files: 40 GB and 100 KB of size, next to no disk.
  std::ofstream(dir.file("huge.bin")).flush();
  std::ofstream(dir.file("big.bin")).flush();
  const std::string huge = dir.file("huge.bin"), big = dir.file("big.bin");
  ASSERT_EQ(::truncate(huge.c_str(), 40LL << 30), 0);
  ASSERT_EQ(::truncate(big.c_str(), 100 << 10), 0);
  const std::string file = dir.file("m.zq80asm");
  check({{{" org 8000h", " include \"huge.bin\""}, {}, AsmError::FileTooBig},
         {{" org 8000h", " incbin \"huge.bin\""}, {}, AsmError::IncbinTooBig},
         {{" org 8000h", " incbin \"big.bin\""}, {}, AsmError::IncbinTooBig},
         {{" org 0", " incbin \"big.bin\",0,65537"}, {}, AsmError::IncbinTooBig},
         // A slice of a big file that fits the image is read alone.
         {{" org 8000h", " incbin \"huge.bin\",4000000000,3"}, bytes({0, 0, 0}), {}},
         {{" org 8000h", " incbin \"big.bin\",102398", " db 5"}, bytes({0, 0, 5}), {}}},
        file);
  auto a = assemble({" org 8000h", " include \"huge.bin\""}, file);
  EXPECT_NE(base::text::cp1250ToUtf8(a->LastError).find("legfeljebb 32 MB"), std::string::npos);
  EXPECT_NE(base::text::cp1250ToUtf8(a->LastError).find(huge), std::string::npos);
}

TEST(Macros, ParametersAreWholeWords) {
  check({
      // A name inside a string, inside a longer name or inside a number
      // stays.
      {{"#macro msg(n)", " db \"none\",n", "#endm", " org 8000h", " msg(7)"},
       bytes({'n', 'o', 'n', 'e', 7}),
       {}},
      {{"nn equ 9", "#macro m(n)", " db n,nn", "#endm", " org 8000h", " m(1)"}, bytes({1, 9}), {}},
      {{"#macro vec(id)", " dw tab_id", "#endm", "tab_id equ 1234h", "tab_3 equ 1", " org 8000h",
        " vec(3)"},
       bytes({0x34, 0x12}),
       {}},
      {{"#macro m(h)", " ld a,20h", " db h", "#endm", " org 8000h", " m(6)"},
       bytes({0x3E, 0x20, 6}),
       {}},
      // A "." ends a word: a structure member or an enumeration size after
      // it takes the argument.
      {{"#macro rec(size)", " struct s, buf.size, tail", " enum e0, e1.size, e2", " db s.tail, e2",
        "#endm", " org 8000h", " rec(4)"},
       bytes({4, 5}),
       {}},
      {{"N equ 3", "#macro rec(size)", " struct s, buf.size, tail", " db s.tail", "#endm",
        " org 8000h", " rec(N)"},
       bytes({3}),
       {}},
      {{"#macro rec(s, n)", " struct s, len.n, tail", " db s.tail, s.len", "#endm", " org 8000h",
        " rec(pair, 2)"},
       bytes({2, 0}),
       {}},
      // An argument is not searched again for the other parameters.
      {{"#macro swap(a,b)", " dw a,b", "#endm", " org 8000h", " swap(b,1)"},
       {},
       AsmError::MissingReference},
      {{"b equ 4", "#macro swap(a,b)", " dw a,b", "#endm", " org 8000h", " swap(b,1)"},
       bytes({4, 0, 1, 0}),
       {}},
      // A name before ".H" is the parameter (w.H: the address of w's high byte).
      {{"#macro hi(v)", " db v.H,v.L", "#endm", "w equ 1234h", " org 8000h", " hi(w)"},
       bytes({0x35, 0x34}),
       {}},
      // A label of the body is not replaced after a ".": that is a member.
      {{" struct t, x, loop", "#macro m()", "loop: db t.loop", "#endm", " org 8000h", " m()"},
       bytes({1}),
       {}},
  });
}

TEST(Macros, EachExpansionHasConstantsOfItsOwn) {
  // Constants of expansions inside expansions, beside the symbols pass 1
  // defines: each call's constants hold its own values until its end.
  const std::vector<std::string> lines = {
      "#macro in(x)", "@w equ x*2", "lab: db @w", "#endm",         "#macro out(y)", "@v equ y",
      " in(@v)",      "k equ @v+1", " db k, @v",  " in(7)",        "#endm",         " org 8000h",
      " out(1)",      "g equ 5",    " out(2)",    "end: db g, @z", "@z equ 3"};
  auto a = assemble(lines);
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(bytesOf(*a), bytes({2, 2, 1, 14, 4, 3, 2, 14, 5, 3}));
  // What the expansions defined has left the table; the rest is found.
  for (const auto& s : a->Symbols) EXPECT_EQ(s.Name.rfind("@Macro_", 0), std::string::npos);
  EXPECT_GE(a->FindSymbol("end"), 0);
  EXPECT_GE(a->FindSymbol("g"), 0);
  EXPECT_GE(a->FindSymbol("@z"), 0);
}

TEST(Macros, AConstantOfABodyTakesTheValueTheSameLineWrittenInPlaceTakes) {
  // Each call's constant is its own; it takes its value from constants,
  // from labels above the call, from the call's own labels or from labels
  // further down, whatever free or endp stands above the call or in the
  // body. The bytes are those of the lines written in place, each call's
  // names made unique by hand.
  check({
      // After a routine that ends in endp, from a constant.
      {{"screen equ 8000h", "#macro at(x, y)", "addr equ screen + y*32 + x", " ld hl, addr",
        "#endm", " org 1000h", "r1: ret", " endp", " at(1, 2)", " at(3, 4)"},
       bytes({0xC9, 0x21, 0x41, 0x80, 0x21, 0x83, 0x80}),
       {}},
      // From a label above the call, with a free between the calls.
      {{"#macro at(x)", "addr equ base + x", " ld hl, addr", "#endm", " org 1000h", "base: ret",
        " at(1)", " free", " at(2)", " at(3)"},
       bytes({0xC9, 0x21, 0x01, 0x10, 0x21, 0x02, 0x10, 0x21, 0x03, 0x10}),
       {}},
      // From a label further down, with an endp between the calls.
      {{"#macro at(x)", "addr equ later + x", " ld hl, addr", "#endm", " org 1000h", " at(1)",
        " ret", " endp", " at(2)", "later: ret"},
       bytes({0x21, 0x08, 0x10, 0xC9, 0x21, 0x09, 0x10, 0xC9}),
       {}},
      // From the call's own labels, before them.
      {{"#macro str(s)", "len equ @e-@b", " db len", "@b: db s", "@e:", "#endm", " org 1000h",
        " ret", " free", " str(\"abc\")", " str(\"hello\")"},
       bytes({0xC9, 3, 'a', 'b', 'c', 5, 'h', 'e', 'l', 'l', 'o'}),
       {}},
      // From its own label and one further down; a chain of its constants.
      {{"#macro m(x)", "dist equ later - @here + x", "@here: db dist", " ld hl, dist", "#endm",
        " org 1000h", " m(1)", " free", " m(2)", "later: ret"},
       bytes({9, 0x21, 9, 0, 6, 0x21, 6, 0, 0xC9}),
       {}},
      {{"#macro m(s)", "a equ b + 1", "b equ @e - @b", " db a, b", "@b: db s", "@e:", "#endm",
        " org 1000h", " m(\"xyz\")", " free", " m(\"hello\")"},
       bytes({4, 3, 'x', 'y', 'z', 6, 5, 'h', 'e', 'l', 'l', 'o'}),
       {}},
      {{"#macro m(x)", "a equ b + x", "b equ later + 1", " dw a, b", "#endm", " org 1000h", " m(1)",
        " free", " m(2)", "later: nop"},
       bytes({0x0A, 0x10, 0x09, 0x10, 0x0B, 0x10, 0x09, 0x10, 0}),
       {}},
      // An endp inside the body; the constant used after it and with a
      // label further down in one operand.
      {{"#macro r(x)", "c equ later + x", "k equ x * 2", " ld hl, c", " ld de, k + later", " ret",
        " endp", " dw c", "#endm", " org 1000h", " r(1)", " r(2)", "later: nop"},
       bytes({0x21, 0x13, 0x10, 0x11, 0x14, 0x10, 0xC9, 0x13, 0x10, 0x21, 0x14, 0x10, 0x11, 0x16,
              0x10, 0xC9, 0x14, 0x10, 0}),
       {}},
      // A constant that names "$", beside one further down.
      {{"#macro m(x)", "here equ $ + x", "there equ $ + later", " dw here, there", "#endm",
        " org 1000h", " m(1)", " free", " m(2)", "later: nop"},
       bytes({0x01, 0x10, 0x08, 0x20, 0x06, 0x10, 0x0C, 0x20, 0}),
       {}},
      // Through a macro called in a body; the high and low bytes' addresses.
      {{"#macro in(v)", "w equ v*2", " dw w", "#endm", "#macro out(y)", "@v equ later + y",
        " in(@v)", " dw @v, @v.H", "#endm", " org 1000h", " out(1)", " ret", " endp", " out(2)",
        "later: nop"},
       bytes({0x1C, 0x20, 0x0E, 0x10, 0x0F, 0x10, 0xC9, 0x1E, 0x20, 0x0F, 0x10, 0x10, 0x10, 0}),
       {}},
      // From the routine's local label above the call.
      {{"#macro m(x)", "a equ @lp + x", " dw a", "#endm", " org 1000h", "rout: nop", "@lp: nop",
        " m(1)", " djnz @lp", " free", "r2: nop", "@lp: nop", " m(2)"},
       bytes({0, 0, 0x02, 0x10, 0x10, 0xFB, 0, 0, 0x09, 0x10}),
       {}},
  });
  // What the expansions defined has left the table at the end; a constant
  // whose label is missing is refused at the line that uses it.
  auto a = assemble({"#macro at(x)", "addr equ later + x", " ld hl, addr", "#endm", " org 1000h",
                     " at(1)", " endp", " at(2)", "later: ret"});
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  for (const auto& s : a->Symbols) EXPECT_EQ(s.Name.rfind("@Macro_", 0), std::string::npos);
  a = assemble(
      {"#macro at(x)", "addr equ nowhere + x", " ld hl, addr", "#endm", " org 1000h", " at(1)"});
  ASSERT_EQ(a->ErrorList.size(), 1u) << errorsOf(*a);
  EXPECT_EQ(a->ErrorList[0].Code, 200);
  EXPECT_EQ(a->ErrorList[0].Line, 3);
}

TEST(Macros, ALineOrANamedConstantOfABodyTakesTheValueTheSameLineWrittenInPlaceTakes) {
  // A body's line whose operand mixes the call's own labels with labels
  // further down, and a constant whose name the call makes (global, as
  // written in place) from the call's labels, from a label above the call
  // or from a constant of the body. The bytes are those GNU as gives the
  // lines written in place, each call's names made unique by hand.
  check({
      {{"#macro reloc(dst)", "@src: ld hl, @src", " ld de, dst", " ld bc, progend - @src", " ldir",
        " jp dst", "#endm", " reloc(8000h)", "progend: nop"},
       bytes({0x21, 0xEF, 0x19, 0x11, 0x00, 0x80, 0x01, 0x0E, 0x00, 0xED, 0xB0, 0xC3, 0x00, 0x80,
              0x00}),
       {}},
      {{"#macro table(nm, n)", "nm.len equ @e - @b", "@b: db 1, 2, 3", " ds n", "@e:", "#endm",
        " table(T1, 0)", " table(T2, 2)", " db T1.len, T2.len"},
       bytes({1, 2, 3, 1, 2, 3, 0, 0, 3, 5}),
       {}},
      // Used above the calls too, and through a free between them.
      {{" org 1000h", " db T1.len, T2.len", "#macro table(nm, n)", "nm.len equ @e - @b",
        "@b: db 1, 2, 3", " ds n", "@e:", "#endm", " table(T1, 0)", " free", " table(T2, 2)"},
       bytes({3, 5, 1, 2, 3, 1, 2, 3, 0, 0}),
       {}},
      {{" org 1000h", "#macro b()", "@b: dw last - @b", "#endm", " b()", " b()", " endp",
        "last: nop"},
       bytes({0x04, 0x00, 0x02, 0x00, 0x00}),
       {}},
      // The body's own label further down, and the file's further still.
      {{" org 1000h", "#macro m()", "@b: ld de, @end - @b + last", " nop", "@end:", "#endm", " m()",
        "last: nop"},
       bytes({0x11, 0x08, 0x10, 0x00, 0x00}),
       {}},
      // From a label above the call and the call's own.
      {{" org 1000h", "pat.n: nop", "#macro pat(lp)", "lp.n equ @here - pat.n", "@here: db 7",
        "#endm", " pat(P)", " pat(Q)", " db P.n, Q.n"},
       bytes({0x00, 0x07, 0x07, 0x01, 0x02}),
       {}},
      // From a constant of the body that comes from a label above the call.
      {{" org 1000h", "base: nop", "#macro m(nm, x)", "c equ base + x", "nm.v equ c + 2", "#endm",
        " dw V.v", " m(V, 3)", " endp", " dw V.v"},
       bytes({0x00, 0x05, 0x10, 0x05, 0x10}),
       {}},
      // Defined with "=", the call's own or named by it, from labels below.
      {{" org 1000h", "#macro m(nm)", "c = last - @h", "nm.q = @e - @h", "@h: dw c, nm.q",
        "@e:", "#endm", " m(A)", " free", " dw A.q", "last: nop"},
       bytes({0x06, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00}),
       {}},
      // A call in a body given the outer call's label, naming a constant.
      {{" org 1000h", "#macro inner(from, nm)", "nm.d equ later - from", " dw later - from, nm.d",
        "#endm", "#macro outer(nm)", "@lbl: nop", " inner(@lbl, nm)", " ld bc, later - @lbl",
        "#endm", " outer(A)", " free", " outer(B)", " dw A.d, B.d", "later: nop"},
       bytes({0x00, 0x14, 0x00, 0x14, 0x00, 0x01, 0x14, 0x00, 0x00, 0x0C, 0x00,
              0x0C, 0x00, 0x01, 0x0C, 0x00, 0x14, 0x00, 0x0C, 0x00, 0x00}),
       {}},
  });
  // An entry that names the call's own label and one further down.
  auto a = assemble({" org 1000h", "#macro go()", " prgentry @go + later - later", " nop",
                     "@go: ret", "#endm", " go()", "later: nop"});
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->EntryAddress, 0x1001);
  // A label that is missing is refused, its line named as the body has it.
  a = assemble({"#macro reloc()", "@src: ld hl, @src", " ld bc, progend - @src", "#endm",
                " reloc()", " free", "x: nop"});
  ASSERT_EQ(a->ErrorList.size(), 1u) << errorsOf(*a);
  EXPECT_EQ(a->ErrorList[0].Code, 200);
  EXPECT_EQ(a->ErrorList[0].Line, 3);
  const std::string text = base::text::cp1250ToUtf8(a->ErrorList[0].Text);
  EXPECT_NE(text.find("progend-@src (makróhívás: 5. sor"), std::string::npos) << text;
}

TEST(Macros, OneExpansionIsBoundedInSize) {
  // Each level doubles its argument: without a bound it reaches gigabytes
  // long before the depth limit.
  const auto started = std::chrono::steady_clock::now();
  auto a = assemble({"#macro m(v)", " m(v+v)", "#endm", " m(1)"});
  EXPECT_TRUE(hasError(*a, AsmError::MacroTooBig)) << errorsOf(*a);
  EXPECT_NE(base::text::cp1250ToUtf8(a->LastError).find("legfeljebb 1 MB"), std::string::npos);
  EXPECT_EQ(a->ErrorCount, 1);
  // An argument that does not grow (no parameter in it): the depth limit
  // ends it.
  a = assemble({"#macro m(v)", " m(w)", "#endm", " m(1)"});
  EXPECT_TRUE(hasError(*a, AsmError::MacroTooDeep)) << errorsOf(*a);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  // A large but bounded expansion stays fine.
  std::vector<std::string> lines = {"#macro fill(x)"};
  for (int i = 0; i < 200; ++i) lines.push_back(" db x,x,x,x");
  lines.insert(lines.end(), {"#endm", " org 8000h", " fill(1)", " fill(2)"});
  auto ok = assemble(lines);
  EXPECT_EQ(ok->ErrorCount, 0) << errorsOf(*ok);
  EXPECT_EQ(ok->ProgramLength(), 1600);
}

TEST(Lines, AWordAloneOnAnIndentedLineIsNamedInAWarning) {
  struct Case {
    std::vector<std::string> lines;
    std::string warning;  // "" for none
  };
  const std::vector<Case> cases = {
      {{" org 8000h", " hlt", " nop"},
       "Figyelem!!  Egyedül álló szó behúzott sorban, címkeként "
       "értelmezve: 'hlt' [Sor: 2]  [Modul: /tmp/w.zq80asm]"},
      {{" org 8000h", "\tretn2 ; comment", " nop"}, "'retn2' [Sor: 2]"},
      {{" org 8000h", "hlt", " nop"}, ""},         // a label where labels stand
      {{" org 8000h", " loop:", " jr loop"}, ""},  // a label by its colon
      {{"#macro m()", " nop", "#endm", " org 8000h", " m()", " lbl m()"}, ""},
  };
  for (const auto& c : cases) {
    base::RecordingOutputLog log;
    z80asm a;
    a.OutputLog = &log;
    a.Assemble(cpLines(c.lines), "/tmp/w.zq80asm");
    EXPECT_EQ(a.ErrorCount, 0) << c.lines[1];  // a warning counts no error
    std::string warnings;
    for (const auto& l : log.lines)
      if (l.text.rfind("Figyelem!!", 0) == 0) warnings += l.text;
    if (c.warning.empty())
      EXPECT_EQ(warnings, "") << c.lines[1];
    else
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  }
}
