// The debugger's logic without widgets: breakpoint lists, the listing map,
// the register text, the watch variables and the memory view's texts.
#include <gtest/gtest.h>

#include <map>

#include "ide/debug/BreakpointList.h"
#include "ide/debug/EmulatorPlacement.h"
#include "ide/debug/RegisterText.h"
#include "ide/debug/SourceMap.h"
#include "ide/debug/WatchList.h"

namespace ide::debug {
namespace {

namespace dl = base::debuglink;

TEST(BreakpointList, TogglesKeepTheListSortedAndFollowLineEdits) {
  BreakpointList list;
  list.toggle(12);
  list.toggle(12);
  EXPECT_TRUE(list.empty());
  for (int line : {30, 10, 20}) EXPECT_TRUE(list.toggle(line));
  EXPECT_EQ(list.lines(), (std::vector<int>{10, 20, 30}));

  BreakpointList many;
  for (int i = 40; i >= 1; --i) many.add(i * 3);
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(many.find(i * 3), i - 1);
  EXPECT_EQ(many.find(4), -1);

  BreakpointList shifted;
  for (int line : {4, 5, 9}) shifted.add(line);
  shifted.linesInserted(5, 3);
  EXPECT_EQ(shifted.lines(), (std::vector<int>{4, 8, 12}));

  BreakpointList deleted;
  for (int line : {9, 10, 11, 12, 100}) deleted.add(line);
  deleted.linesDeleted(10, 2, 98);
  EXPECT_EQ(deleted.lines(), (std::vector<int>{9, 10, 98}));
  deleted.linesDeleted(1, 0, 9);
  EXPECT_EQ(deleted.lines(), (std::vector<int>{9}));
}

// A main file whose line 3 includes inc.zq80inc; rows after the include go
// back to the main file.
struct Listing {
  std::vector<std::string> map = {
      "1:\t\torg 8192",                 // 0
      "2:\tstart:",                     // 1  label only, address 8192
      "3:\t\tcall sub",                 // 2  8192
      "4:\t\tinclude \"inc.zq80inc\"",  // 3
      "**** /src/inc.zq80inc ****",     // 4
      "1:\tsub:",                       // 5  8195
      "2:\t\tret",                      // 6  8195
      "**** /src/main.zq80asm ****",    // 7
      "####define X",                   // 8
      "5:\t; comment",                  // 9
      "6:\t\tnop",                      // 10 8196
      "7:\tdata:\tdw 1",                // 11 8197
  };
  std::vector<int> addresses = {-1, 8192, 8192, -1, -1, 8195, 8195, -1, -1, -1, 8196, 8197};
  std::vector<bool> code = {false, false, true,  false, false, false,
                            true,  false, false, false, true,  false};
};

// The emulator hides none of the debugger's panels (at the workbench's
// right): beside the workbench when the screen has room, else at the
// screen's left edge over the editors.
TEST(EmulatorPlacement, BesideTheWorkbenchOrOverTheEditors) {
  struct Case {
    const char* what;
    ScreenRect screen, workbench;
    int editorTop, emulatorWidth;
    int left, top;  // where the emulator's frame lands
  } cases[] = {
      {"maximised", {0, 0, 1280, 1000}, {0, 0, 1280, 1000}, 60, 700, 0, 60},
      {"room to the right", {0, 0, 1920, 1080}, {0, 20, 1000, 900}, 60, 700, 1005, 20},
      {"room to the left only", {0, 0, 1920, 1080}, {900, 20, 1000, 900}, 80, 700, 195, 20},
      {"too little room on both sides", {0, 0, 1600, 1000}, {300, 0, 1000, 900}, 60, 700, 0, 60},
      {"unknown width counts as 700", {0, 0, 1920, 1080}, {0, 0, 1300, 900}, 60, 0, 0, 60},
      {"screen not at the origin", {1920, 0, 1280, 1000}, {1920, 0, 1280, 1000}, 50, 640, 1920, 50},
  };
  for (const Case& c : cases) {
    const PlaceReference at =
        EmulatorPlacement(c.screen, c.workbench, c.editorTop, c.emulatorWidth);
    const int width = c.emulatorWidth > 0 ? c.emulatorWidth : DefaultEmulatorFrameWidth;
    EXPECT_EQ(PlacedLeft(at, width), c.left) << c.what;
    EXPECT_EQ(at.y + PlaceMargin, c.top) << c.what;
  }
}

// A generated text written again (by the other compiler) keeps each
// breakpoint under its C line, at its place among that line's instructions.
TEST(BreakpointList, GeneratedBreakpointsFollowTheirCLines) {
  const std::vector<std::string> c = {"int a;", "main()", "{", "  a = 1;", "  a = a + 2;", "}"};
  const std::vector<std::string> before = {"\torg 6639",
                                           "\tcall qmain",  // 1-2: before the first C line
                                           ";int a;",
                                           "qa:\tdw 0",  // 3-4
                                           ";main()",
                                           "qmain:",  // 5-6
                                           ";{",      // 7
                                           ";  a = 1;",
                                           "\tld hl,1",
                                           "\tld (qa),hl",  // 8-10
                                           ";  a = a + 2;",
                                           "\tld hl,(qa)",
                                           "\tinc hl",
                                           "\tinc hl",
                                           "\tld (qa),hl",  // 11-15
                                           ";}",
                                           "\tret"};  // 16-17
  const std::vector<std::string> after = {
      "\torg 6639",    "\tnop",        "\tcall qmain",                                  // 1-3
      ";int a;",       "qa:\tdw 0",                                                     // 4-5
      ";main()",       "qmain:",       ";{",                                            // 6-8
      ";  a = 1;",     "\tld a,1",     "\tld (qa),a",  "\txor a",     "\tld (qa+1),a",  // 9-13
      ";  a = a + 2;", "\tld hl,(qa)", "\tld de,2",    "\tadd hl,de",                   // 14-17
      "\tld (qa),hl",  ";}",           "\tjp qret"};                                    // 18-20
  auto code = [](const std::string& t) { return !t.empty() && t[0] == '\t'; };
  struct Case {
    int line;
    std::vector<int> now;
  } cases[] = {
      {2, {2}},    // the second instruction before the C lines
      {9, {10}},   // first instruction of "a = 1"
      {10, {11}},  // second one
      {14, {17}},  // third instruction of "a = a + 2"
      {15, {18}},  // fourth
      {17, {20}},  // "}"
  };
  for (const Case& k : cases)
    EXPECT_EQ(RemapGeneratedBreakpoints(c, before, after, {k.line}, code), k.now) << k.line;
  // A C line whose code is gone drops its breakpoint; a shorter code keeps
  // it on its last instruction.
  const std::vector<std::string> shorter = {";int a;",       ";main()",    ";{", ";  a = 1;",
                                            ";  a = a + 2;", "\tinc (hl)", ";}", "\tret"};
  EXPECT_EQ(RemapGeneratedBreakpoints(c, before, shorter, {9, 15, 17}, code),
            (std::vector<int>{6, 8}));
}

TEST(SourceMap, MapsLinesOfTheMainFileAndItsIncludesToAddresses) {
  Listing l;
  SourceMap map(l.map, l.addresses, l.code, "/src/main.zq80asm", 0);
  std::map<std::string, int> tabs = {{"/src/main.zq80asm", 0}};
  std::vector<std::string> opened;
  auto resolve = [&](const std::string& path, bool open) {
    auto it = tabs.find(path);
    if (it != tabs.end()) return it->second;
    if (!open) return -1;
    opened.push_back(path);
    return tabs[path] = 5;
  };

  EXPECT_EQ(map.LineToAddress(0, 3, resolve), 8192);
  EXPECT_EQ(map.LineToAddress(0, 2, resolve), 0);  // a label alone holds no instruction
  EXPECT_TRUE(opened.empty());
  // A line after the include opens the included module on the way.
  EXPECT_EQ(map.LineToAddress(0, 6, resolve), 8196);
  EXPECT_EQ(opened, std::vector<std::string>{"/src/inc.zq80inc"});
  EXPECT_EQ(map.LineToAddress(5, 2, resolve), 8195);
  EXPECT_EQ(map.LineToAddress(3, 6, resolve), 0);  // no such tab in the listing

  // The next code address: from a comment line on, and on the last row.
  EXPECT_EQ(map.NextCodeAddress(0, 5, resolve), 8196);
  EXPECT_EQ(map.NextCodeAddress(0, 7, resolve), 8197);
  // The label line and the instruction after it share an address: the later
  // row wins; the stop shows the instruction's line.
  EXPECT_EQ(map.RowOfAddress(8195), 6);
  EXPECT_EQ(map.PcRow(8195), 6);
  EXPECT_EQ(map.PcRow(8192), 2);
  EXPECT_EQ(map.PcRow(0x0000), -1);  // ROM: no line
  EXPECT_EQ(map.ModuleOfRow(6), "/src/inc.zq80inc");
  EXPECT_EQ(map.ModuleOfRow(10), "/src/main.zq80asm");

  std::map<int, BreakpointList> lists;
  lists[0].add(3);
  lists[0].add(6);
  lists[0].add(5);  // a comment line after an edit: no address, not sent
  lists[5].add(2);
  auto of = [&](int slot) -> const BreakpointList* {
    auto it = lists.find(slot);
    return it == lists.end() ? nullptr : &it->second;
  };
  EXPECT_EQ(map.BuildGlobalBreakpoints(of, resolve),
            (std::vector<GlobalBreakpointElement>{{8192, 0, 3}, {8195, 5, 2}, {8196, 0, 6}}));
  // A module without a tab sends nothing.
  tabs.erase("/src/inc.zq80inc");
  EXPECT_EQ(map.BuildGlobalBreakpoints(of, resolve).size(), 2u);
}

TEST(SourceMap, TheBuiltFileNamedByItsModuleRowsBelongsToTheMainTab) {
  // A C build: the listing is named after the C file, its lines are those of
  // the generated tab (slot 7), which no path names.
  std::vector<std::string> lines = {"1:\t\tnop", "**** /c/game.c ****", "2:\t\tret"};
  SourceMap map(lines, {100, -1, 101}, {true, false, true}, "/c/game.c", 7);
  auto resolve = [](const std::string&, bool) { return 3; };  // the C tab itself
  EXPECT_EQ(map.LineToAddress(7, 2, resolve), 101);
  EXPECT_EQ(map.LineToAddress(3, 2, resolve), 0);
}

// A macro with a CALL used twice, as the listing has it: its definition's
// rows emit nothing (a listing may still give them the address of the row
// after them), each expansion's rows are code at their own addresses. A
// breakpoint on the macro's CALL line stops both copies and nothing else;
// the row after each copy's CALL is its own copy's next line.
TEST(SourceMap, AMacrosLinesAreCodeInEachExpansionOnly) {
  const std::vector<std::string> lines = {
      "1:\t\torg\t4000h", "2:#macro twocalls(v)", "3:\t\tld\ta,v",     "4:\t\tcall\tleaf",
      "5:#endm",          "6:start\tnop",         "7:\t\ttwocalls(1)", "3:\t\tld\ta,v",
      "4:\t\tcall\tleaf", "8:\t\ttwocalls(2)",    "3:\t\tld\ta,v",     "4:\t\tcall\tleaf",
      "9:\t\tret"};
  const std::vector<int> addresses = {0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4001,
                                      0x4001, 0x4003, 0x4006, 0x4006, 0x4008, 0x400B};
  const std::vector<bool> code = {false, false, false, false, false, true, false,
                                  true,  true,  false, true,  true,  true};
  SourceMap map(lines, addresses, code, "/src/m.zq80asm", 0);
  auto resolve = [](const std::string&, bool) { return 0; };
  BreakpointList list;
  list.add(4);
  auto of = [&](int) -> const BreakpointList* { return &list; };
  EXPECT_EQ(map.BuildGlobalBreakpoints(of, resolve),
            (std::vector<GlobalBreakpointElement>{{0x4003, 0, 4}, {0x4008, 0, 4}}));
  EXPECT_EQ(map.PcRow(0x4000), 5);  // "start nop", not the definition's rows
  EXPECT_EQ(map.Address(map.NextCodeRow(map.PcRow(0x4003))), 0x4006);
  EXPECT_EQ(map.Address(map.NextCodeRow(map.PcRow(0x4008))), 0x400B);
  EXPECT_EQ(map.NextCodeRow(12), -1);
}

TEST(SourceMap, SplitLineMapEntry) {
  std::string text = "12:\t\tld a,1 ; x:y";
  EXPECT_EQ(SourceMap::SplitLineMapEntry(text), 12);
  EXPECT_EQ(text, "\t\tld a,1 ; x:y");
  std::string none = "no colon";
  EXPECT_EQ(SourceMap::SplitLineMapEntry(none), -1);
  EXPECT_EQ(none, "no colon");
}

std::vector<uint8_t> mirror() {
  std::vector<uint8_t> m(0x10000);
  m[0x4000] = 0x3C;
  m[0x0000] = 0x11;
  m[0x8000] = 0x22;
  return m;
}

// The register items of a stop report, up to its memory letters.
const std::string kStopRegisters =
    " AF:0044,BC:4000,DE:0000,HL:8000,AF':1234,BC':0000,DE':0000,HL':0000,IX:ABCD,IY:0000,"
    "PC:1A2F,SP:FFF0,I:00,R:3C,W:0000,MINSP:FFE8,UNDERVID:1,P:112 Mem:";

TEST(RegisterText, FillsTheTemplateFromTheReportAndTheMirror) {
  const std::string text =
      FormatRegisters(DebugRegisterTemplate, kStopRegisters + "AAAA", mirror());
  EXPECT_EQ(text,
            " S Z Y H X P N C   Mem. pages:  \r\n"
            " . X . . . X . .   U0,U1,U2,SYS\r\n"
            "\r\n"
            " PC  $1A2F   SP  $FFF0  ($FFE8)\r\n"
            "\r\n"
            " AF  $0044   AF' $1234  ##\r\n"
            " BC  $4000   BC' $0000  (BC) $3C \r\n"
            " DE  $0000   DE' $0000  (DE) $11\r\n"
            " HL  $8000   HL' $0000  (HL) $22\r\n"
            "\r\n"
            " IX  $ABCD   IY  $0000\r\n"
            "\r\n"
            "  I  $00   R  $3C");
}

TEST(RegisterText, PageNamesAndAStopOutsideVideoMemory) {
  auto pages = [](uint8_t p) {
    return PageNames(p, 0) + "," + PageNames(p, 1) + "," + PageNames(p, 2) + "," + PageNames(p, 3);
  };
  EXPECT_EQ(pages(112), "U0,U1,U2,SYS");
  EXPECT_EQ(pages(0), "SYS,U1,VID,CART");
  EXPECT_EQ(pages(255), "U3,VID,U2,EXT");
  const std::string text =
      FormatRegisters(DebugRegisterTemplate, "AF:00FF,UNDERVID:0,P:0", mirror());
  EXPECT_NE(text.find(" AF  $00FF   AF' :AF'  \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" X X X X X X X X   SYS,U1,VID,CART"), std::string::npos) << text;
}

// A report is put into the template once: a value that holds text of a
// placeholder is not filled again by a later item, so neither the time nor
// the text can grow with items that refer to each other.
TEST(RegisterText, AValueIsNeverFilledAgainWhateverTheReportHolds) {
  // Each item's value names the next item's placeholder twice: filled again
  // and again it would double the text twenty times over.
  std::string chained = "PC::X1::X1:";
  for (int i = 1; i <= 20; ++i)
    chained += ",X" + std::to_string(i) + "::X" + std::to_string(i + 1) + "::X" +
               std::to_string(i + 1) + ":";
  // The stop's registers, some of whose values look like placeholders.
  chained += "," + kStopRegisters.substr(0, kStopRegisters.find(",PC:")) +
             ",SP:0 0 0 0 0 0 0 0,I::R,R:3C,MINSP::B:PG0,UNDERVID:0,P:112";
  std::string expected = FormatRegisters(DebugRegisterTemplate, kStopRegisters, mirror());
  for (const auto& [was, is] : {std::pair<std::string, std::string>{"$1A2F", "$:X1::X1:"},
                                {"$FFF0", "$0 0 0 0 0 0 0 0"},
                                {"($FFE8)", "($:B:PG0)"},
                                {"  ##", "  "},
                                {"I  $00", "I  $:R"}}) {
    ASSERT_NE(expected.find(was), std::string::npos) << was;
    expected.replace(expected.find(was), was.size(), is);
  }
  EXPECT_EQ(FormatRegisters(DebugRegisterTemplate, chained, mirror()), expected);
}

// A full stop report (64 KB of memory letters) followed by thousands of
// items gives the same panel as the report alone.
TEST(RegisterText, AHugeReportFillsThePanelAsASmallOneDoes) {
  const std::string& registers = kStopRegisters;
  const std::string small = FormatRegisters(DebugRegisterTemplate, registers + "AA", mirror());
  std::string huge = registers + std::string(131072, 'A');
  for (int i = 0; i < 20000; ++i)
    huge += ",PC:" + std::string(i % 7, ':') + "PC:,K" + std::to_string(i) + ":x";
  const std::string text = FormatRegisters(DebugRegisterTemplate, huge, mirror());
  EXPECT_EQ(text, small);
  EXPECT_NE(text.find(" PC  $1A2F   SP  $FFF0  ($FFE8)"), std::string::npos) << text;
}

TEST(WatchList, ValuesCellsAndRecords) {
  EXPECT_EQ(FormatWatchValue(0x80, false, true, true), "-$80");
  EXPECT_EQ(FormatWatchValue(0x80, false, true, false), "-128");
  EXPECT_EQ(FormatWatchValue(0xFF, false, true, true), "-$01");
  EXPECT_EQ(FormatWatchValue(0x1234, true, false, true), "$1234");
  EXPECT_EQ(FormatWatchValue(0x1234, true, false, false), "4660");
  EXPECT_EQ(FormatWatchValue(0x1FF, false, false, false), "255");

  DebugVariableElement range{"buf", 0x18000, 0, 0, 0, 7, 0x9000, 1, {}};
  EXPECT_EQ(WatchCellText(range, 2), "$8000");  // masked to 16 bits
  EXPECT_EQ(WatchCellText(range, 8), "$9000");
  range.referenceDisplay = 0;
  EXPECT_EQ(WatchCellText(range, 8), "36864");
  EXPECT_EQ(WatchCellText(range, 7), "[ ]");
  DebugVariableElement none{"x", 1, 0, 3, 1, 0, NoReference, 0, {}};
  EXPECT_EQ(WatchCellText(none, 8), "0");
  EXPECT_EQ(WatchCellText(none, 3), "+/- W");
  EXPECT_EQ(WatchCellText(none, 4), "V");

  std::vector<DebugVariableElement> list = {
      range, none, {"w", 0xFFFF, 0, 1, 0, 2, NoReference, 0, {}}};
  std::vector<uint8_t> m = mirror();
  m[0xFFFF] = 0x34;
  m[0x0000] = 0x12;
  RefreshVariableValues(list, m);
  EXPECT_EQ(list[0].value, 0x22);
  EXPECT_EQ(list[2].value, 0x1234);  // the high byte wraps to 0000h
  EXPECT_EQ(dl::packWatchPoints(WatchRecords(list)),
            (std::vector<uint8_t>{3,    0,    0x00, 0x80, 0, 0,    7,    0x00, 0x90,  //
                                  0x01, 0x00, 3,    1,    0, 0x00, 0x00,              //
                                  0xFF, 0xFF, 1,    0,    2, 0x00, 0x00}));
  EXPECT_EQ(FindVariableAt(list, 0x8000), 0);
  EXPECT_EQ(FindVariableAt(list, 0x1FFFF), 2);
}

TEST(WatchList, StructArraysAndTypedNumbers) {
  const auto vars = ExpandStructArray("T", "x.1,y.1,hp.2", 4, 0x8000, 2);
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].name, "T.x[2]");
  EXPECT_EQ(vars[0].address, 0x8008);
  EXPECT_FALSE(vars[0].word);
  EXPECT_EQ(vars[1].address, 0x8009);
  EXPECT_EQ(vars[2].name, "T.hp[2]");
  EXPECT_EQ(vars[2].address, 0x800A);
  EXPECT_TRUE(vars[2].word);

  EXPECT_EQ(ParseVariableAddress("$1a2F"), 0x1A2F);
  EXPECT_EQ(ParseVariableAddress("6639"), 6639);
  EXPECT_FALSE(ParseVariableAddress("$"));
  EXPECT_FALSE(ParseVariableAddress("12a"));
  EXPECT_EQ(ParseReferenceText("-$80"), -128);
  for (const char* ok : {"", "-", "$", "-$", "12", "-$ff"})
    EXPECT_TRUE(IsReferenceTextAcceptable(ok));
  for (const char* bad : {"1-", "$g", "--1", "12x"}) EXPECT_FALSE(IsReferenceTextAcceptable(bad));

  EXPECT_EQ(BackBufferAddressOf("", [](const std::string&) { return std::optional<int>(); }),
            0xC000);
  EXPECT_EQ(BackBufferAddressOf("$8000", [](const std::string&) { return std::optional<int>(); }),
            0x8000);
  EXPECT_EQ(BackBufferAddressOf("$zz", [](const std::string&) { return std::optional<int>(); }),
            0xC000);
  EXPECT_EQ(BackBufferAddressOf("buf",
                                [](const std::string& n) {
                                  return n == "buf" ? std::optional<int>(0x9000) : std::nullopt;
                                }),
            0x9000);
}

// Before the first stop every field of the register panel is blank, in the
// place and width the template gives it; the labels stay.
TEST(RegisterText, EmptyFieldsKeepTheTemplatesLayout) {
  const std::string empty = EmptyRegisters(DebugRegisterTemplate);
  const std::string_view original = DebugRegisterTemplate;
  ASSERT_EQ(empty.size(), original.size());
  for (size_t i = 0; i < empty.size(); ++i) {
    if (empty[i] == original[i]) continue;
    EXPECT_EQ(empty[i], ' ') << i;
  }
  for (size_t at = empty.find(':'); at != std::string::npos; at = empty.find(':', at + 1))
    EXPECT_TRUE(at + 1 == empty.size() || empty[at + 1] == ' ' || empty[at + 1] == '\r') << at;
  EXPECT_EQ(empty.substr(0, 34), " S Z Y H X P N C   Mem. pages:  \r\n");
  EXPECT_NE(empty.find("(       )\r\n"), std::string::npos) << empty;
}

TEST(MemoryView, RangeFilterAndHexDump) {
  // Typed one character at a time, the filter running after each.
  auto type = [](const std::string& keys, bool hex) {
    std::string text = "0";
    for (char c : keys)
      text = FilterNumberEdit(text == "0" ? std::string(1, c) : text + c, hex).text;
    return text;
  };
  EXPECT_EQ(type("1g2h3", true), "123");
  EXPECT_EQ(type("12345", true), "1234");
  EXPECT_EQ(type("1a", false), "1");
  struct Case {
    const char* in;
    const char* out;
    bool selectZero;
  } cases[] = {{"", "0", true}, {"19EF", "19ef", false}, {"10040", "1004", false}};
  for (const Case& c : cases) {
    const FilteredNumber f = FilterNumberEdit(c.in, true);
    EXPECT_EQ(f.text, c.out) << c.in;
    EXPECT_EQ(f.selectZero, c.selectZero) << c.in;
  }
  std::vector<uint8_t> m(0x10000);
  m[0x19EF] = 0x3E;
  m[0x19F0] = 0x01;
  m[0x19F1] = 0xC9;
  EXPECT_EQ(FormatHexDump(m, 0x19EF, 0x19F1, 4),
            "19EF:  3E 01 C9 ");  // 4 is used as 8; the range ends at its end byte
  const std::string dump = FormatHexDump(m, 0x19EF, 0x19EF + 16, 8);
  EXPECT_EQ(dump,
            "19EF:  3E 01 C9 00 00 00 00 00 \r\n"
            "19F7:  00 00 00 00 00 00 00 00 \r\n"
            "19FF:  00 ");
  EXPECT_EQ(FormatHexDump(m, 0x2000, 0x2000, 8), "");
  EXPECT_EQ(FormatHexDump(m, 0xFFC0, 0x1004, 8), "");
}

}  // namespace
}  // namespace ide::debug
