// Output files, listing texts and the editor and debugger services.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "AsmTestUtil.h"
#include "base/Files.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

TEST(Output, CasHeadersForLengthsZeroThreeAndFull) {
  struct Case {
    std::vector<std::string> lines;
    int length;
    uint8_t blocksLow, blocksHigh, rest;
  };
  // The block count and rest describe the whole file, 144 header bytes plus the program, in units
  // of 128. Length 0 gives 144 = 1*128 + 16, length 3 gives 147 = 1*128 + 19, and 65392 gives
  // 65536 = 512*128 + 0, whose count 200h is split into low byte 0 and high byte 2. The last case
  // fills memory from 90h to FFFFh.
  const std::vector<Case> cases = {{{" org 8000h"}, 0, 1, 0, 16},
                                   {{" org 19EFh", " db 1,2,3"}, 3, 1, 0, 19},
                                   {{" org 90h", " ds 65392,0AAh"}, 65392, 0, 2, 0}};
  for (const auto& c : cases) {
    auto a = assemble(c.lines);
    ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
    // WriteCas reads AutoRun when it builds the header, so it can be set after assembling; only
    // the three-byte case expects FFh at offset 132.
    a->AutoRun = c.length == 3;
    // The byte already in the vector must survive, which is why the size check adds one and the
    // header comparison starts at index 1.
    std::vector<uint8_t> cas = {0x55};  // written at the stream's position
    ASSERT_TRUE(a->WriteCas(cas));
    ASSERT_EQ(cas.size(), 1u + 144 + c.length);
    std::vector<uint8_t> header(144, 0);
    header[0] = 0x11;
    header[2] = c.blocksLow;
    header[3] = c.blocksHigh;
    header[4] = c.rest;
    header[129] = 1;
    // The length is stored low byte first: 65392 is FF70h, so offset 130 holds 70h and offset 131
    // holds FFh.
    header[130] = static_cast<uint8_t>(c.length);
    header[131] = static_cast<uint8_t>(c.length >> 8);
    header[132] = c.length == 3 ? 0xFF : 0;
    EXPECT_EQ(std::vector<uint8_t>(cas.begin() + 1, cas.begin() + 145), header) << c.length;
  }
}

TEST(Output, BinaryAndListingFilesBesideTheSource) {
  TempDir dir;
  const std::string src = dir.file("game.tvcasm");
  std::ofstream(src) << "source";
  // The source text comes from the list of lines, not from the file, so the file can hold other
  // text and still show, further down, that it was not overwritten.
  auto a = assemble({" genbinary", " genlist", " org 19EFh", "start: ld a,5", " ret"}, src);
  ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(base::files::readFile(dir.file("game.bin")), base::files::Bytes({0x3E, 5, 0xC9}));
  EXPECT_EQ(base::files::readText(src), "source");
  const auto listing = base::files::readText(dir.file("game.lst"));
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("    4: +\t19EF\t3E05\t\tstart: ld a,5\r\n"), std::string::npos);
  // A failed assembly writes neither.
  auto failed = assemble({" genbinary", " bogus x"}, dir.file("bad.tvcasm"));
  EXPECT_FALSE(base::files::exists(dir.file("bad.bin")));
}

TEST(Output, TheListingIsWrittenAsTheSourceIs) {
  // A source saved in UTF-8 (and one not saved at all) gets a UTF-8
  // listing; a source kept in CP1250 a CP1250 one.
  TempDir dir;
  // The accented letters are what tell the encodings apart: in plain ASCII the UTF-8 and CP1250
  // listings would be the same bytes.
  const std::vector<std::string> lines = {" genlist", " org 8000h", "ár: db 'á' ; tűz"};
  struct Case {
    const char* name;
    std::string onDisk;  // "" for no file
    std::string expected;
  };
  // The file's content serves only to show its encoding. A plain "x" is valid UTF-8, while the
  // byte E1h followed by "r" is not, because E1h must be followed by continuation bytes.
  const Case cases[] = {
      {"u.asm", "x", "ár: db 'á' ; tűz"},
      {"none.asm", "", "ár: db 'á' ; tűz"},
      {"w.asm", "\xE1r", base::text::utf8ToCp1250("ár: db 'á' ; tűz")},
  };
  for (const auto& c : cases) {
    const std::string src = dir.file(c.name);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // assemble looks at the file.
    if (!c.onDisk.empty()) std::ofstream(src) << c.onDisk;
    auto a = assemble(lines, src);
    ASSERT_EQ(a->ErrorCount, 0) << errorsOf(*a);
    const auto listing = base::files::readText(base::files::changeExtension(src, ".lst"));
    ASSERT_TRUE(listing) << c.name;
    EXPECT_NE(listing->find(c.expected), std::string::npos) << c.name << "\n" << *listing;
  }
}

TEST(Output, ListingAndDebugSourceOfAFixture) {
  TempDir dir;
  // The macro is defined in the included file and used in the main one, so its expanded line must
  // be reported under the include's name and with its line number there, 2.
  std::ofstream(dir.file("inc.zq80inc")) << "#macro twice(v)\n db v,v\n#endm\nconst equ 2\n";
  const std::string src = dir.file("fix.zq80asm");
  auto a = assemble({" include \"inc.zq80inc\"", " org 8000h", "start:", " ld a,const", " twice(7)",
                     " jp nowhere", "a_rather_long_label_name: ret"},
                    src);
  // The one error is the undefined name in the jump. The listing is still complete, and the jump
  // keeps its three bytes with a zero operand, so the next label lands at 8004h + 3 = 8007h.
  ASSERT_EQ(a->ErrorCount, 1);
  const std::string inc = dir.file("inc.zq80inc");
  const std::string listing = a->BuildListing(0);
  // A starred file name appears at each change of file, into the include or macro body and back
  // again. The error text follows the line it belongs to. The symbol table pads names to 17
  // columns, a longer name gets two spaces, and the constant is not listed.
  const std::string expectedListing =
      "    1: -\t19EF\t\t\t include \"inc.zq80inc\"\r\n"
      "**** " +
      inc +
      " ****\r\n"
      "    1: -\t8000\t\t\t#macro twice(v)\r\n"
      "    2: -\t8000\t\t\t db v,v\r\n"
      "    3: -\t8000\t\t\t#endm\r\n"
      "    4: -\t8000\t\t\tconst equ 2\r\n"
      "**** " +
      src +
      " ****\r\n"
      "    2: -\t8000\t\t\t org 8000h\r\n"
      "    3: -\t8000\t\t\tstart:\r\n"
      "    4: +\t8000\t3E02\t\t ld a,const\r\n"
      "    5: -\t8002\t\t\t twice(7)\r\n"
      "**** " +
      inc +
      " ****\r\n"
      "    2: -\t8002\t0707\t\t db v,v\r\n"
      "**** " +
      src +
      " ****\r\n"
      "    6: +\t8004\tC30000\t\t jp nowhere\r\n"
      "E Hiányzó címke vagy referencia: nowhere   Hibakód: 200 [Sor: 6]  [Modul: " +
      src +
      "]\r\n"
      "    7: +\t8007\tC9\t\ta_rather_long_label_name: ret\r\n"
      "Symbol Table:\r\n"
      "\r\n"
      "start            8000\r\n"
      "a_rather_long_label_name  8007\r\n";
  // BuildListing returns CP1250 text, while the expected string in this source is UTF-8, so one
  // side has to be converted.
  EXPECT_EQ(base::text::cp1250ToUtf8(listing), expectedListing);
  // Building the listing must not use up or alter the assembled state: a second call gives the
  // same text.
  EXPECT_EQ(a->BuildListing(0), listing);
  const std::string debug = a->BuildListing(1);
  // In this form a file change is an "f" record, source text an "s" record and placed bytes a "d"
  // record, which comes before the source line that made them. The labels follow at the end.
  const std::string expectedDebug =
      "binary-debuggable-source\r\n"
      "0000 0000 f " +
      src +
      "\r\n"
      "19EF 19EF s \t include \"inc.zq80inc\"\r\n"
      "19EF 19EF f " +
      inc +
      "\r\n"
      "8000 8000 s \t#macro twice(v)\r\n"
      "8000 8000 s \t db v,v\r\n"
      "8000 8000 s \t#endm\r\n"
      "8000 8000 s \tconst equ 2\r\n"
      "8000 8000 f " +
      src +
      "\r\n"
      "8000 8000 s \t org 8000h\r\n"
      "8000 8000 s \tstart:\r\n"
      "8000 8000 d 3E02\r\n"
      "8000 8000 s \t ld a,const\r\n"
      "8002 8002 s \t twice(7)\r\n"
      "8002 8002 f " +
      inc +
      "\r\n"
      "8002 8002 d 0707\r\n"
      "8002 8002 s \t db v,v\r\n"
      "8002 8002 f " +
      src +
      "\r\n"
      "8004 8004 d C30000\r\n"
      "8004 8004 s \t jp nowhere\r\n"
      "8007 8007 d C9\r\n"
      "8007 8007 s \ta_rather_long_label_name: ret\r\n"
      "8000 e\r\n"
      "8000 a start\r\n"
      "8007 a a_rather_long_label_name\r\n";
  EXPECT_EQ(base::text::cp1250ToUtf8(debug), expectedDebug);
}

TEST(Editor, FormatLineAndContinuations) {
  z80asm a;
  struct Case {
    const char* line;
    int flags;
    const char* expected;
  };
  // With tabs of 8 and flags 3, the label starts at column 8, the mnemonic at 32 and the operands
  // at 40. The twenty-letter label with its colon ends at column 29, so a single tab reaches 32.
  // An empty line is filled up to the mnemonic column, but a line that is only a comment stays as
  // typed.
  const Case cases[] = {
      {"loop ld a,5 ; x", 3, "\tloop\t\t\tld\ta,5\t\t\t; x"},
      {"  ld b,c", 7, "\t\t\t\t\tld b,c"},
      {"; only a comment", 3, "; only a comment"},
      {"", 3, "\t\t\t\t"},
      {"res 3,(ix+5),b", 3, "\t\t\t\tres\t3,(ix+5),b"},
      {"a_label_of_twenty_ch: nop", 3, "\ta_label_of_twenty_ch:\tnop"},
      {"start: ret", 0, "start:\t\tret"},
  };
  for (const auto& c : cases) EXPECT_EQ(a.FormatLine(c.line, c.flags, 8), c.expected) << c.line;

  const base::StringList continues({"\tdb 1,2,", "", "; c,", "#ifdef X", "\tnop"});
  EXPECT_TRUE(a.PrevLineContinues(continues, 4));
  EXPECT_FALSE(a.PrevLineContinues(continues, 0));
  const base::StringList commented({"\tdb 1,2 ; a,", "x"});
  // Here the only trailing comma is in the comment, so the operand list has ended.
  EXPECT_FALSE(a.PrevLineContinues(commented, 1));
}

TEST(Editor, ALineWhoseOperandsPassOneRefusesIsNotReadBack) {
  // The editor keeps such a line as typed when reading it raises an error;
  // the error names the fault as pass 1 does.
  z80asm a;
  std::vector<std::string> errors;
  a.OnError = [&](const std::string& m) { errors.push_back(base::text::cp1250ToUtf8(m)); };
  AsmRowStruct row;
  std::string comment;
  for (const char* line : {" ld a,,b", " ld a,b,", " ld ,a", " jp 80 00h", "lbl: ld hl,1 2"}) {
    // The handler appends, so the list is emptied before each line; otherwise the comparison with
    // exactly one message would fail from the second line on.
    errors.clear();
    EXPECT_FALSE(a.ParseLine(line, row, comment)) << line;
    EXPECT_EQ(errors, std::vector<std::string>{"Szintaktikai hiba"}) << line;
  }
  for (const char* line : {" ld a, b", " ex af, af'", " ld (ix + 1), 2", "lbl: ret"}) {
    errors.clear();
    EXPECT_TRUE(a.ParseLine(line, row, comment)) << line;
    EXPECT_TRUE(errors.empty()) << line;
  }
  errors.clear();
  // An unknown mnemonic must be reported by name and not as the general syntax error.
  a.ParseLine(" lx a,(hl)", row, comment);
  EXPECT_EQ(errors, std::vector<std::string>{"Hibás mnemonik: 'lx'"});
}

TEST(Editor, ClockAnnotationReassemblesToTheSameImage) {
  const base::StringList source = cpLines({"start: ld a,5", "; note", "\tld (ix+1),7", "\tret"});
  z80asm a;
  a.Assemble(source, "/tmp/e.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << errorsOf(a);
  const auto image = bytesOf(a);
  base::StringList annotated = source;
  // The notes are made from the preceding Assemble run of the same text, so that run has to come
  // first.
  a.AnnotateClockCycles(annotated);
  // A note holds the clock cycles, the address and the bytes. The first instruction takes two
  // bytes at 19EFh, so the next one is at 19F1h; the comment line between them places nothing and
  // gets no note.
  EXPECT_EQ(annotated[0], "[7\t19EF:\t3E05\t]start: ld a,5");
  EXPECT_EQ(annotated[1], "; note");
  EXPECT_EQ(annotated[2], "[19\t19F1:\tDD360107]\tld (ix+1),7");
  base::StringList again = annotated;
  a.AnnotateClockCycles(again);
  // Annotating again replaces the assembler's own notes and does not stack a second one in front.
  EXPECT_EQ(again.lines(), annotated.lines());
  z80asm b;
  b.Assemble(annotated, "/tmp/e.zq80asm");
  EXPECT_EQ(b.ErrorCount, 0) << errorsOf(b);
  EXPECT_EQ(bytesOf(b), image);
  // A "[" inside a string is no annotation.
  auto s = assemble({" org 8000h", " db \"[x]\""});
  EXPECT_EQ(bytesOf(*s), bytes({'[', 'x', ']'}));
}

// Lines that start with a "[...]" note of the user's own are left as they
// are; every other line is the annotation followed by the line as it was, and
// the annotated text assembles to the same image without a word.
TEST(Editor, ClockAnnotationLeavesLinesWithTheirOwnNoteAsTheyAre) {
  const std::vector<std::string> lines = {"start: ld a,5",    "[ 4 ] nop",  "[TODO] ld a,1",
                                          "\t[x]\tret",       "  [] inc a", "\tnop",
                                          "[ 4 ] lbl: dec a", "\tret"};
  // These are zero-based indexes into the lines. White space before the bracket and an empty pair
  // of brackets still count as the user's own note.
  const std::set<size_t> ownNote = {1, 2, 3, 4, 6};
  const base::StringList source = cpLines(lines);
  z80asm a;
  a.Assemble(source, "/tmp/e.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << errorsOf(a);
  base::StringList annotated = source;
  a.AnnotateClockCycles(annotated);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string shown(annotated[static_cast<int>(i)]);
    SCOPED_TRACE(shown);
    if (ownNote.count(i)) {
      EXPECT_EQ(shown, lines[i]);
    } else {
      EXPECT_TRUE(z80asm::BeginsWithClockNote(shown));
      // The assembler's note contains no closing bracket of its own, so the first one found ends
      // it and the rest must be the untouched line.
      EXPECT_EQ(shown.substr(shown.find(']') + 1), lines[i]);
    }
  }
  z80asm b;
  b.Assemble(annotated, "/tmp/e.zq80asm");
  EXPECT_EQ(b.ErrorCount, 0) << errorsOf(b);
  EXPECT_EQ(bytesOf(b), bytesOf(a));
}

TEST(Editor, SymbolGridStructsAndLineQuestions) {
  RecordingLabelGrid grid;
  z80asm a;
  // The grid is attached before assembling because the run itself fills it; the cells are checked
  // before FillLabelGrid is called directly.
  a.LabelGrid = &grid;
  a.Assemble(cpLines({"struct pt, x.w, y", "k equ 3", " org 8000h", "start: nop", "@loc: nop",
                      "inst: ds sizeof(pt)"}),
             "/tmp/dir/g.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << errorsOf(a);
  ASSERT_EQ(grid.cells.size(), 6u);  // header + pt.x, pt.y, k, start, inst
  // Cells are addressed by column, then row, with the header in row 0. The local label "@loc" gets
  // no row, so "inst" directly follows "start".
  EXPECT_EQ(grid.cell(1, 3), "k");
  EXPECT_EQ(grid.cell(3, 3), "Konstans");
  EXPECT_EQ(grid.cell(2, 4), "$8000");
  EXPECT_EQ(grid.cell(3, 4), "Cimke");
  EXPECT_EQ(grid.cell(4, 4), "4");
  EXPECT_EQ(grid.cell(5, 4), "g.zq80asm");
  EXPECT_EQ(grid.cell(3, 5), "pt");
  EXPECT_EQ(a.FillLabelGrid(), 6);
  // The ".w" member takes two bytes and the plain one takes one, which gives 3.
  EXPECT_EQ(a.FindStruct("pt").Size, 3);
  // An unknown name yields a struct with an empty name, which is how a caller can tell that
  // nothing was found.
  EXPECT_EQ(a.FindStruct("nope").Name, "");
  EXPECT_EQ(a.LineInstructionKind("\tcall start"), 3);
  EXPECT_EQ(a.LineInstructionKind("\trst 38h"), 2);
  EXPECT_EQ(a.LineInstructionKind("\tjp start"), 1);
  EXPECT_EQ(a.LineInstructionKind("lbl: db 1"), 0);
  AsmRowStruct row;
  // The index is zero-based, so 3 is the fourth source line. The label keeps its colon, and the
  // row passed in is filled as well.
  EXPECT_EQ(a.ParseProcessedLine(3, row).Label, "start:");
  EXPECT_EQ(row.Mnemonic, "nop");

  // After a failed run no symbols of the earlier one may remain: the count is 0 and the grid
  // shrinks to the header and one blank row.
  a.Assemble(cpLines({" bogus x"}), "/tmp/dir/g.zq80asm");
  EXPECT_EQ(a.FillLabelGrid(), 0);
  EXPECT_EQ(grid.cells.size(), 2u);
  EXPECT_EQ(grid.cell(1, 1), "");
}
