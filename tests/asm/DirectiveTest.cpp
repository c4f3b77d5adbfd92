// Directives, memory blocks, macros and the preprocessor.
#include <gtest/gtest.h>

#include <fstream>

#include "AsmTestUtil.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {
struct Case {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;  // from the origin
  std::string error;           // a text the last error holds, "" for none
};

void check(const std::vector<Case>& cases, const std::string& file = "/tmp/d.zq80asm") {
  for (const auto& c : cases) {
    auto a = assemble(c.lines, file);
    const std::string what = c.lines.empty() ? "" : c.lines[0];
    if (c.error.empty()) {
      EXPECT_EQ(a->ErrorCount, 0) << what << "\n" << errorsOf(*a);
      EXPECT_EQ(bytesOf(*a), c.bytes) << what;
    } else {
      EXPECT_NE(base::text::cp1250ToUtf8(a->LastError).find(c.error), std::string::npos)
          << what << "\n"
          << errorsOf(*a);
    }
  }
}
}  // namespace

TEST(Directives, DataOriginsPhasesAndReservations) {
  check({
      {{" org 4000h", " db 1", " org 3000h", " db 2"}, bytes({2}), ""},
      {{" org 8000h", " nop", " mblock 4000h", " db 1"}, {}, "Hibakód: 1024"},
      {{" org base+10"}, {}, "Hibakód: 1"},
      {{" org 8000h", " phase lbl", "lbl:"}, {}, "Hibakód: 1"},
      {{" org 8000h", " ds 10"}, std::vector<uint8_t>(10, 0), ""},
      {{" org 8000h", " ds 4,0FFh"}, std::vector<uint8_t>(4, 0xFF), ""},
      {{" org 8000h", " ds 4,256"}, {}, "Hibakód: 202"},
      {{" org 8000h", " ds 0", " db 9"}, bytes({9}), ""},
      {{" org 8000h", " ds 3,fillvalue", "fillvalue equ 1"}, {}, "Hibakód: 1"},
      {{" org 8000h", " ds later", "later equ 2"}, bytes({0, 0}), ""},
      {{" org 8000h", " ds after", "after: nop"}, {}, "Hibakód: 200"},
      {{" org 8000h", " db \"AB\",0"}, bytes({0x41, 0x42, 0}), ""},
      {{" org 8000h", " db 'á',\"ÁB\""}, bytes({0x90, 0x80, 0x42}), ""},
      {{" org 8000h", " db 300,1234h.w,word(5)"}, bytes({0x2C, 0x34, 0x12, 5, 0}), ""},
      {{" org 8000h", " dw 1234h, 5.b, byte(6)"}, bytes({0x34, 0x12, 5, 6}), ""},
      {{" org 8000h", " db later,7", "later: nop"}, bytes({0x02, 7, 0}), ""},
      {{" org 8000h", " dw \"ab\""}, {}, "Hibakód: 5"},
      {{" org 8000h", " db \"ab"}, {}, "Hibakód: 101"},
      {{" org 8000h", " db word(5)x"}, {}, "Hibakód: 4"},
      {{" org 8000h", " pstr \"hello\""}, bytes({5, 'h', 'e', 'l', 'l', 'o'}), ""},
      {{" org 8000h", " cstr 'ok'"}, bytes({'o', 'k', 0}), ""},
      {{" org 8000h", " pstr \"Ő\""}, bytes({1, 0x85}), ""},
      {{" org 8000h", " pstr abc"}, {}, "Hibakód: 101"},
      {{" org 8000h", " nop", " end", " nop"}, bytes({0, 0}), ""},
      {{" org 8000h", " prgentry start", " nop", "start: ret"}, bytes({0, 0xC9}), ""},
  });
  auto a = assemble({" org 8000h", " prgentry start", " nop", "start: ret"});
  EXPECT_EQ(a->EntryAddress, 0x8001);
  // The listing of a ds line with a struct size marks the label as an instance.
  auto wrap = assemble({" org 0FFF0h", " ds 20"});
  EXPECT_NE(wrap->LastError.find("1024"), std::string::npos);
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
  check({{{" org 8000h", " incbin \"data.bin\",2,10"}, bytes2to11, ""},
         {{" org 8000h", " incbin 'data.bin',18"}, bytes({18, 19}), ""},
         {{" org 8000h", " incbin \"data.bin\",20"}, {}, "Hibakód: 1020"},
         {{" org 8000h", " incbin \"data.bin\",-1"}, {}, "Hibakód: 1020"},
         {{" org 8000h", " incbin \"data.bin\",0,-5"}, {}, "Hibakód: 1"},
         {{" org 8000h", " incbin \"data.bin\" 5"}, {}, "Hibakód: 102"},
         {{" org 8000h", " incbin data.bin", " db 1"}, bytes({1}), ""},
         {{" org 8000h", " incbin \"nothere.bin\""}, {}, "Hibakód: 203"}},
        file);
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
  EXPECT_NE(zero->LastError.find("205"), std::string::npos);
}

TEST(Macros, ExpansionParametersLabelsAndErrors) {
  check({
      {{"#macro put(x,y)", " ld a,x", " ld b,y", "#endm", " org 8000h", " put(10,20)"},
       bytes({0x3E, 10, 0x06, 20}),
       ""},
      {{"#macro two(a,ab)", " db ab,a", "#endm", " org 8000h", " two(1,2)"}, bytes({2, 1}), ""},
      {{" org 8000h", " early()", "#macro early()", " nop", "#endm"}, bytes({0}), ""},
      {{"#macro chr(c)", " db c", "#endm", " org 8000h", " chr('é')"}, bytes({0x91}), ""},
      {{"#macro wait(count)", " ld b,count", "loop djnz loop", "#endm", " org 8000h", " wait(2)",
        " wait(3)"},
       bytes({0x06, 2, 0x10, 0xFE, 0x06, 3, 0x10, 0xFE}),
       ""},
      {{"#macro hop()", "low: nop", " call slow", "#endm", " org 8000h", " hop()", "slow: ret"},
       bytes({0, 0xCD, 0x04, 0x80, 0xC9}),
       ""},
      {{"#macro np", " nop", "#endm", " np"}, {}, "Hibakód: 402"},
      {{"#macro three(a,b,c)", " nop", "#endm", " three(1,2)"}, {}, "Hibakód: 403"},
      {{"#macro outer()", "#macro inner()", "#endm"}, {}, "Hibakód: 404"},
      {{"#macro open()", " nop"}, {}, "Hibakód: 400"},
      {{"#macro self()", " self()", "#endm", " self()"}, {}, "Hibakód: 1026"},
      {{"#macro ping()", " pong()", "#endm", "#macro pong()", " ping()", "#endm", " ping()"},
       {},
       "Hibakód: 1026"},
      {{"#define V 1", "#define V 2", " org 8000h", " ld a,V", "#undef V", " ld a,V"},
       bytes({0x3E, 1, 0x3E, 2}),
       ""},
      {{"#define low 5", "#ifdef LOW", " db 1", "#else", " db 2", "#endif", " org 8000h"}, {}, ""},
      {{"#ifdef NOPE", "#ifdef Quorvant", " db 1", "#endif", "#endif", " org 8000h", " db 2"},
       bytes({2}),
       ""},
      {{"#define"}, {}, "Hibakód: 300"},
      {{"#else"}, {}, "Hibakód: 1025"},
      {{" org 8000h", "#incbin \"x\"", "#pragma anything", " db 1"}, bytes({1}), ""},
  });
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
