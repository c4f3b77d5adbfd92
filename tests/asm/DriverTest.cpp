// The assembly driver: include expansion and the line map, the error texts,
// the pre-pass and symbols, and how runs start and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "AsmTestUtil.h"
#include "base/Worker.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {
// The stream is a temporary, so it closes at the end of the statement and the text is on disk
// before an assembler run opens the file. An existing file of that name is replaced.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
}  // namespace

TEST(Driver, IncludeTreeGivesTheLineMapAndNamesTheFileOfAnError) {
  TempDir dir;
  writeFile(dir.file("a.zq80inc"), "a1: nop\n include \"sub/B.inc\"\na3: nop\n");
  std::filesystem::create_directory(dir.file("sub"));
  writeFile(dir.file("sub/b.inc"), "b1: nop\nb2: bogus 1\n");  // found without regard to case
  const std::string main = dir.file("main.zq80asm");
  auto a = assemble({" org 8000h", " include 'a.zq80inc' ; comment", " ret"}, main);
  // The source asks for sub/B.inc but the file on disk is b.inc. The map, the row's module and the
  // error text are all expected to carry the spelling on disk.
  const std::string pa = dir.file("a.zq80inc"), pb = dir.file("sub/b.inc");
  const std::vector<std::string> expected = {"1:\t org 8000h",
                                             "2:\t include 'a.zq80inc' ; comment",
                                             "**** " + pa + " ****",
                                             "####define a",
                                             "1:\ta1: nop",
                                             "2:\t include \"sub/B.inc\"",
                                             "**** " + pb + " ****",
                                             "####define b",
                                             "1:\tb1: nop",
                                             "2:\tb2: bogus 1",
                                             "####undef b",
                                             "**** " + pa + " ****",
                                             "3:\ta3: nop",
                                             "####undef a",
                                             "**** " + main + " ****",
                                             "3:\t ret"};
  EXPECT_EQ(a->LineMap.lines(), expected);
  // The two lists run row for row, so an index into one serves for the other. Row 3 shows the
  // difference between them: the map writes "####define a" where the processed text has "#define
  // a".
  ASSERT_EQ(a->ProcessedLines.count(), a->LineMap.count());
  EXPECT_EQ(a->ProcessedLines[3], "#define a");
  ASSERT_EQ(a->ErrorCount, 1);
  EXPECT_EQ(base::text::cp1250ToUtf8(a->LastError),
            "Hibás mnemonik: 'bogus'   Hibakód: 3 [Sor: 2]  [Modul: " + pb + "]");
  EXPECT_EQ(a->RowModule(9), "b.inc");
  EXPECT_EQ(a->RowIndex[9].Line, 2);
  EXPECT_EQ(a->RowModule(12), "a.zq80inc");
  // The bogus line places no byte. The three nops take 8000h to 8002h and the ret 8003h, and
  // EndAddress is one past the last byte.
  EXPECT_EQ(a->EndAddress, 0x8004);  // the other lines are assembled all the same
}

TEST(Driver, ErrorTextsOfEachKind) {
  TempDir dir;
  const std::string file = dir.file("p.zq80asm");
  struct Case {
    std::vector<std::string> lines;
    std::string lastError;
  };
  // A finished text is the catalogue's message, three blanks, the code, the line and then the
  // module. Blanks count, since the comparison below is of the whole string.
  const std::vector<Case> cases = {
      {{"x: nop", "x: nop"},
       "Ez a címke / konstans  már létezik!: x   Hibakód: 20 [Sor: 2]  [Modul: " + file + "]"},
      {{" jp nowhere"},
       "Hiányzó címke vagy referencia: nowhere   Hibakód: 200 [Sor: 1]  [Modul: " + file + "]"},
      {{" include \"missing.inc\""},
       "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem létezik: missing.inc   Hibakód: "
       "203 [Sor: 1]  "
       "[Modul: " +
           file + "]"},
      {{" ld a,(5"}, "Hiányzó zárójel!   Hibakód: 100 [Sor: 1]  [Modul: " + file + "]"},
      {{" db \"abc"}, "Hiányzó \" - karakter!   Hibakód: 101 [Sor: 1]  [Modul: " + file + "]"},
      {{" ld a,8/0"}, "0-val való osztás!   Hibakód: 7 [Sor: 1]  [Modul: " + file + "]"},
      {{" org base+10"}, "Hibás numerikus érték.   Hibakód: 1 [Sor: 1]  [Modul: " + file + "]"},
      {{"#endif"},
       "Nyitó direktíva nélküli #endif direktíva!   Hibakód: 1025 [Sor: 1]  [Modul: " + file + "]"},
  };
  // LastError is held in Windows-1250, so it is converted before it is compared with the UTF-8
  // literals here.
  for (const auto& c : cases) {
    auto a = assemble(c.lines, file);
    EXPECT_EQ(base::text::cp1250ToUtf8(a->LastError), c.lastError);
    // The record carries the code that its text shows.
    ASSERT_FALSE(a->ErrorList.empty());
    // The blank after the number makes the match exact: without it a record with code 20 would
    // also be found in a text that shows 200 or 203.
    EXPECT_NE(c.lastError.find("Hibakód: " + std::to_string(a->ErrorList.back().Code) + " "),
              std::string::npos)
        << c.lastError;
  }
  // Words stand where the catalogue's text names them, taken as they are.
  EXPECT_EQ(base::text::cp1250ToUtf8(AsmErrorMessage(AsmError::FileTooBig, {"32", "a%1b"})),
            "A fájl túl nagy (legfeljebb 32 MB): a%1b");
  EXPECT_EQ(AsmErrorCode(AsmError::FileTooBig), 1029);
  // Without words to fill in, the place in the text becomes empty and its quotes stay.
  EXPECT_EQ(base::text::cp1250ToUtf8(AsmErrorMessage(AsmError::BadMnemonic)), "Hibás mnemonik: ''");
  // Two errors on one line: two records, the second one last.
  base::RecordingOutputLog log;
  z80asm a;
  a.OutputLog = &log;
  a.Assemble(cpLines({" nop", " ld a,(5", " ld a,'x"}), file);
  EXPECT_EQ(a.ErrorCount, 2);
  EXPECT_EQ(a.ErrorList.size(), 2u);
  a.ReportError("x", 5, -1);  // a negative line reports nothing
  EXPECT_EQ(a.ErrorCount, 2);
  // The log gathers over runs until it is cleared. The positions checked below, first, last but
  // one and last, hold only for the pane of a single run.
  log.clear();
  // The same object had two errors a moment ago. The success verdict shows that the count starts
  // again from zero with each run.
  a.Assemble(cpLines({" nop"}), file);
  EXPECT_EQ(log.lines.front().text, "");
  EXPECT_EQ(log.lines.at(log.lines.size() - 2).text, "Sikeres fordítás!");
  EXPECT_EQ(log.lines.back().text.rfind("Fordítási idő (ms):  ", 0), 0u);
}

// A file an include or incbin names is said to be missing, or to be there
// but unreadable, naming it; the run after a failed one says the same.
TEST(Driver, AnIncludeOrIncbinFileIsNamedMissingOrUnreadable) {
  TempDir dir;
  const std::string file = dir.file("p.zq80asm");
  // A file no read can take: one without permissions, or, where that does
  // not stop the reader (root), a kernel file that refuses reads.
  std::string locked = dir.file("locked.inc");
  writeFile(locked, " nop\n");
  // The file stays in place and only its permission bits go, so the assembler has to tell "there
  // but unreadable" from "not there".
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // Root passes over permission bits, so whether the lock works is found out by trying to open the
  // file and not taken for granted.
  const bool lockedHolds = !std::ifstream(locked).good();
  if (!lockedHolds) locked = "/proc/self/clear_refs";
  {
    // Opening is not enough as a test, because a file may open and still refuse the read. The test
    // is skipped only where one byte can really be read.
    std::ifstream probe(locked);
    char c;
    if (probe.good() && probe.read(&c, 1)) GTEST_SKIP() << "no unreadable file here";
  }
  struct Case {
    std::string line;
    std::string message;
  };
  std::vector<Case> cases = {
      {" include \"missing.inc\"",
       "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem létezik: missing.inc"},
      {" incbin \"gone.bin\"",
       "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem létezik: gone.bin"},
      {" include \"" + locked + "\"",
       "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem olvasható: " + locked},
  };
  // An empty kernel file has no byte an incbin could take: only a real one.
  if (lockedHolds)
    cases.push_back(
        {" incbin \"locked.inc\"",
         "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem olvasható: " + locked});
  // The second round repeats the same line, so that a failed read in the first cannot change what
  // is said about the file later.
  for (const auto& c : cases)
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(c.line);
      auto a = assemble({" org 8000h", c.line, " nop"}, file);
      // Exactly one record is wanted: the org before the line and the nop after it add none. The
      // assert also guards the access to the first record below.
      ASSERT_EQ(a->ErrorList.size(), 1u) << errorsOf(*a);
      EXPECT_EQ(a->ErrorList[0].Code, 203);
      EXPECT_EQ(base::text::cp1250ToUtf8(a->LastError),
                c.message + "   Hibakód: 203 [Sor: 2]  [Modul: " + file + "]");
    }
}

// The file includes itself once per level, so the chain is a single line of nested includes and
// meets the depth limit in one place. That gives one error and not one for each level left behind.
TEST(Driver, IncludeRecursionStopsWithAnError) {
  TempDir dir;
  writeFile(dir.file("self.inc"), " nop\n include \"self.inc\"\n");
  auto a = assemble({" include \"self.inc\""}, dir.file("m.zq80asm"));
  ASSERT_EQ(a->ErrorCount, 1);
  EXPECT_EQ(lastError(*a), AsmError::IncludeTooDeep);
}

TEST(Driver, RunsStartCleanAndWithoutOrgAt19EF) {
  z80asm a;
  a.Assemble(cpLines({" org 9000h", " db 1,2,3,4"}), "/tmp/a.zq80asm");
  // The second run places one byte where the first placed four. Address 9001h held 2 after the
  // first run, so finding 0 there shows that the memory image is cleared between runs.
  a.Assemble(cpLines({" org 9000h", " db 7"}), "/tmp/a.zq80asm");
  EXPECT_EQ(a.Memory[0x9000], 7);
  EXPECT_EQ(a.Memory[0x9001], 0);
  // This run has no org, and the 9000h of the run before must not linger. The two one-byte
  // instructions go to 19EFh and 19F0h, which puts the end at 19F1h.
  a.Assemble(cpLines({" nop", " ret"}), "/tmp/a.zq80asm");
  EXPECT_EQ(a.Origin, 0x19EF);
  EXPECT_EQ(a.EndAddress, 0x19F1);
  std::vector<uint8_t> cas;
  EXPECT_TRUE(a.WriteCas(cas));
  // The CAS output is 144 bytes longer than the program, which is 2 bytes here.
  EXPECT_EQ(cas.size(), 144u + 2);
}

TEST(Driver, StopRequestEndsTheRunBeforePassOneAndWritesNothing) {
  base::Worker worker;
  base::RecordingOutputLog log;
  z80asm a;
  // The stop is requested from within the job, before Assemble is called, so the run finds it
  // already set and the result does not depend on timing.
  worker.start([&](base::Worker& self) {
    self.requestStop();
    a.Thread = &self;
    a.OutputLog = &log;
    a.Assemble(cpLines({" org 8000h", " nop"}), "/tmp/a.zq80asm");
  });
  // The job captures the assembler and the log by reference and works on them in its own thread.
  // The checks may read them, and the function may leave them, only after this wait.
  worker.wait();
  // No address was reached, which is shown by -1 and not by an origin. The log pointer must also
  // survive a stopped run unchanged.
  EXPECT_EQ(a.EndAddress, -1);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(a.OutputLog, &log);
}

TEST(Driver, SymbolsConstantsAndThePrePass) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, int>> symbols;
  };
  // The values follow from sizes. A member or enumeration entry without a suffix takes 1 and ".w"
  // takes 2, so "a.w, b, c.4, d" gives 0, 2, 3 and 7. In the phase case two nops fill C000h and
  // C001h, which puts lbl at C002h although the code is stored from 8000h.
  const std::vector<Case> cases = {
      {{"x equ y+1", "y equ 5"}, {{"x", 6}, {"y", 5}}},
      {{" org 8000h", "x equ lbl", " ld a,x", "lbl: nop"}, {{"x", 0x8002}}},
      {{"enum red, green, blue = 10, cyan"},
       {{"red", 0}, {"green", 1}, {"blue", 10}, {"cyan", 11}}},
      {{"enum a.w, b, c.4, d"}, {{"a", 0}, {"b", 2}, {"c", 3}, {"d", 7}}},
      {{"struct point, x.w, y.w, flag"}, {{"point.x", 0}, {"point.y", 2}, {"point.flag", 4}}},
      {{"struct pt,", " x.w,", " y"}, {{"pt.x", 0}, {"pt.y", 2}}},
      {{" org 8000h", " nop", "here equ $"}, {{"here", 0x8001}}},
      {{" org 8000h", "x = 5", "y = $"}, {{"x", 5}, {"y", 0x8000}}},
      {{" org 8000h", "lbl: dw lbl.H, lbl.L"}, {{"lbl", 0x8000}}},
      {{"#ifdef NOPE", "k equ 1", "#else", "k equ 2", "#endif"}, {{"k", 2}}},
      {{" org 8000h", " phase 0C000h", " nop", " nop", "lbl: jr $", " endphase"},
       {{"lbl", 0xC002}}},
  };
  for (const auto& c : cases) {
    auto a = assemble(c.lines);
    EXPECT_EQ(a->ErrorCount, 0) << c.lines[0] << "\n" << errorsOf(*a);
    for (const auto& [name, value] : c.symbols) {
      const int i = a->FindSymbol(name);
      ASSERT_GE(i, 0) << name;
      EXPECT_EQ(a->Symbols[i].Value, value) << name;
    }
  }
  // Without an org the code starts at 19EFh. The structure takes 5 bytes, so "ld hl" stands at
  // offset 5, its operand mystruct + 2 = 19F1h at offsets 6 and 7, and lbl at offset 8, which is
  // 19F7h + 1 in the operand of the dw.
  auto s = assemble({"struct point, x.w, y.w, flag", "mystruct: ds sizeof(point)",
                     " ld hl,mystruct + 2", "lbl: dw lbl.H"});
  EXPECT_EQ(s->ErrorCount, 0) << errorsOf(*s);
  ASSERT_EQ(s->Structs.size(), 1u);
  EXPECT_EQ(s->Structs[0].Size, 5);
  // Members are kept as one text with their sizes as numbers: "x.w" has become "x.2" and the bare
  // flag "flag.1". Their sum, 2 + 2 + 1, is the size checked above.
  EXPECT_EQ(s->Structs[0].Members, "x.2,y.2,flag.1");
  // Reserving sizeof(point) under a label is what ties the label to the structure; no other
  // declaration does it here.
  EXPECT_EQ(s->Symbols[s->FindSymbol("mystruct")].StructType, "point");
  EXPECT_EQ(s->Memory[0x19EF + 5], 0x21);
  EXPECT_EQ(s->Memory[0x19EF + 6], 0xF1);
  EXPECT_EQ(s->Memory[0x19EF + 8], 0xF8);  // lbl.H: lbl + 1
  // A member h without a size is refused wherever it stands in the list, as the only member or
  // after another. The cases further down show that a size makes it acceptable.
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"struct point, x, h"}, {"struct point,h"}}) {
    auto e = assemble(bad);
    EXPECT_EQ(lastError(*e), AsmError::SingleHLMember) << bad[0];
  }
  // Members "h" and "l" with a size are members: win.h is the member, not the
  // byte suffix of win; a label's byte suffixes stay beside them.
  const std::vector<std::pair<std::vector<std::string>, std::vector<uint8_t>>> members = {
      {{" struct win, x.b, y.b, w.b, h.b, title.w", " org 8000h",
        " db win.h, win.y, win.title, sizeof(win)", " ld b,(ix+win.h)"},
       {3, 1, 4, 6, 0xDD, 0x46, 3}},
      {{" struct p, l.w, h.w, H.1, L.1", " org 8000h", " db p.l, p.h, p.H, p.L, sizeof(p)"},
       {0, 2, 4, 5, 6}},
      {{" struct w, a, h.2", "w equ 1234h", " org 8000h", " db w.h, w.H, w.L, w.l"},
       {1, 0x35, 0x34, 0x34}},
  };
  // Member names differ by case: in p, "l.w, h.w, H.1, L.1" lie at 0, 2, 4 and 5. Where no member
  // matches, the suffix applies: w.h is the member at 1, but w.H is 1234h + 1 and gives 35h as a
  // byte, and w.L and w.l both give 34h.
  for (const auto& [lines, expected] : members) {
    auto m = assemble(lines);
    EXPECT_EQ(m->ErrorCount, 0) << lines[0] << "\n" << errorsOf(*m);
    EXPECT_EQ(bytesOf(*m), expected) << lines[0];
  }
}

TEST(Driver, FreeReleasesLocalLabelsUnlessAReferenceStillNamesOne) {
  // The label @l is defined twice. This passes only because endp closes the first routine's local
  // labels before the second defines its own; without it the second would be a duplicate.
  auto ok = assemble({"r1: jr @l", "@l: ret", " endp", "r2: jr @l", "@l: ret", " free"});
  EXPECT_EQ(ok->ErrorCount, 0) << errorsOf(*ok);
  // The reference is still open when free comes, and the label below it belongs to the next scope.
  // The error names the whole operand, "1+@later", and not the label alone.
  auto bad = assemble({" jp 1+@later", " free", "@later: ret"});
  EXPECT_EQ(base::text::cp1250ToUtf8(bad->ErrorList.at(0).Text)
                .rfind("Hiba!!  Hiányzó címke: 1+@later", 0),
            0u);
}

namespace {
// Everything a run leaves for its readers, as one comparable text.
std::string resultsOf(const z80asm& a, const base::RecordingOutputLog& log) {
  // Two runs count as equal when these texts are equal, so a result that is left out here can
  // differ unnoticed. A new public result of the assembler needs a line of its own in this
  // function.
  std::string out = "origin " + std::to_string(a.Origin) + " end " + std::to_string(a.EndAddress) +
                    " entry " + std::to_string(a.EntryAddress) + " address " +
                    std::to_string(a.Address) + " errors " + std::to_string(a.ErrorCount) +
                    " flags " + std::to_string(a.OutputFlags) + "\n";
  // The length is given explicitly because the image holds zero bytes, at which a plain C string
  // would end. The sizeof relies on Memory being an array member; for a pointer it would give the
  // pointer's size.
  out += "image " + std::string(reinterpret_cast<const char*>(a.Memory), sizeof a.Memory) + "\n";
  for (const auto& s : a.Symbols)
    out += "symbol " + s.Name + "=" + std::to_string(s.Value) + " kind " + std::to_string(s.Kind) +
           " line " + std::to_string(s.Line) + " " + s.StructType + "\n";
  for (const auto& e : a.ErrorList) out += "error " + e.Text + "\n";
  out += "map " + a.LineMap.text() + "\nlines " + a.ProcessedLines.text() + "\n";
  for (const auto& r : a.RowIndex)
    out += "row " + std::to_string(r.Address) + " " + std::to_string(r.Size) + " " +
           r.Clocks.str() + " " + std::to_string(r.Line) + "\n";
  for (const auto& m : a.MemBlocks)
    out += "block " + std::to_string(m.Start) + "-" + std::to_string(m.End) + "\n";
  for (const auto& s : a.Structs) out += "struct " + s.Name + " " + s.Members + "\n";
  out += "blocks " + a.MemBlockSummary.text() + a.MemBlockDetails.text() + "\n";
  // The line with the elapsed time is left out, since it can differ between two otherwise equal
  // runs.
  for (const auto& l : log.lines)
    if (l.text.rfind("Fordítási idő", 0) != 0) out += "pane " + l.text + "\n";
  return out;
}
}  // namespace

TEST(Driver, OneObjectGivesTheSameResultsRunAfterRun) {
  TempDir dir;
  writeFile(dir.file("defs.zq80inc"),
            "COUNT equ 3\nstruct point, x.w, y.w\n#macro twice(v)\n db v,v\nagain: djnz again\n"
            "#endm\n");
  const std::string main = dir.file("main.zq80asm");
  // The source touches many kinds of state that a run builds up: defines, structures, macros,
  // local labels, a memory block, a phase and an entry address. Whatever a later run failed to
  // reset would show up in the comparison.
  const std::vector<std::string> good = {"#define MerrowdeskMode",
                                         " include \"defs.zq80inc\"",
                                         " org 8000h",
                                         "start: ld a,COUNT",
                                         " ld (ix+2),a",
                                         " jr later",
                                         "@loop: djnz @loop",
                                         " free",
                                         "#ifdef defs",
                                         " twice(1)",
                                         " twice(2)",
                                         "#endif",
                                         " mblock 9000h,vars",
                                         "pt: ds sizeof(point)",
                                         " endmb",
                                         " phase 0C000h",
                                         "moved: jp moved",
                                         " endphase",
                                         "later: ret",
                                         " prgentry start",
                                         "tail equ $"};
  // This source leaves things open on purpose: a reference that is never defined, a parenthesis
  // and an #ifdef without its #endif. These are the leftovers that could disturb the run after it.
  const std::vector<std::string> bad = {" org 8000h", "x: nop",      " jp nowhere",
                                        " ld a,(5",   "#ifdef NOPE", " hlt"};
  for (const auto* source : {&good, &bad}) {
    base::RecordingOutputLog freshLog;
    // The reference result comes from an object that has never run before, so it cannot itself
    // hold anything from an earlier run.
    z80asm fresh;
    fresh.OutputLog = &freshLog;
    fresh.Assemble(cpLines(*source), main);
    const std::string expected = resultsOf(fresh, freshLog);
    // This guards the sources themselves: the good one must assemble without errors and the bad
    // one must fail, or the alternation below would prove little.
    EXPECT_EQ(fresh.ErrorCount == 0, source == &good) << errorsOf(fresh);

    // One object, three runs, and a run of the other source before each of
    // them: every run gives what a fresh object gives.
    z80asm a;
    for (int run = 0; run < 3; ++run) {
      base::RecordingOutputLog log;
      // The log lives for one round only, so the pointer has to be set again before the object is
      // used in the next one.
      a.OutputLog = &log;
      a.Assemble(cpLines(*source), main);
      EXPECT_EQ(resultsOf(a, log), expected) << "run " << run;
      // The other source runs after the comparison, so its pane lines do not disturb the result
      // just checked. From the second round on, each run of the tested source follows one of the
      // other kind.
      a.Assemble(cpLines(source == &good ? bad : good), main);
    }
  }
}

TEST(Driver, AWholeTextGivesWhatItsLinesGive) {
  // Includes with CR LF endings, a macro defined in one file and called in
  // another, an enumeration joined over lines and errors: the text of the
  // source, whatever its line ends, assembles as its lines do.
  TempDir dir;
  writeFile(dir.file("defs.zq80inc"),
            "COUNT equ 3\r\n#macro twice(v)\r\n db v,v ; two\r\nagain: djnz again\r\n#endm\r\n");
  const std::string main = dir.file("main.zq80asm");
  const std::vector<std::string> source = {" include \"defs.zq80inc\" ; the definitions",
                                           "\torg 8000h",
                                           "start:\tld a,COUNT ; count",
                                           " enum red,",
                                           "   green, blue",
                                           "  twice(1)",
                                           "\t\tld b,  blue",
                                           "   bogus 2",
                                           " ld a,(5",
                                           " jr start"};
  // The run from a list of lines is the reference for the text runs below. It uses the same file
  // name, since that name appears in the error texts and the map.
  base::RecordingOutputLog listLog;
  z80asm fromList;
  fromList.OutputLog = &listLog;
  fromList.Assemble(cpLines(source), main);
  const std::string expected = resultsOf(fromList, listLog);
  // The source has to fail, so that the comparison covers error records and their line numbers as
  // well as bytes.
  EXPECT_GT(fromList.ErrorCount, 0);

  for (const std::string end : {"\n", "\r\n", "\r"}) {
    for (const bool finalBreak : {true, false}) {
      std::string text;
      for (const auto& line : cpLines(source)) text += line + end;
      // Only the last line end is cut, by its own length of one or two bytes. Text with and
      // without a final break must give the same rows, so the break may not add an empty line at
      // the end.
      if (!finalBreak) text.resize(text.size() - end.size());
      base::RecordingOutputLog log;
      z80asm a;
      a.OutputLog = &log;
      a.AssembleText(text, main);
      EXPECT_EQ(resultsOf(a, log), expected) << "line end " << end.size() << " " << finalBreak;
    }
  }

  // A line of a list that holds a line break of its own stays one line.
  auto a = assemble({" org 8000h", " db 1 ; one\r\ntwo", "x: nop"}, main);
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->LineMap[1], "2:\t db 1 ; one\r\ntwo");
  EXPECT_EQ(a->ProcessedLines[1], "db 1");
  EXPECT_EQ(a->RowIndex[2].Line, 3);
  EXPECT_EQ(a->Symbols[0].Value, 0x8001);
}

TEST(Driver, AFileThatIncludesItselfTwiceEndsQuickly) {
  TempDir dir;
  // Every level doubles the lines; long lines make each of them costly.
  writeFile(dir.file("self.inc"), " nop ;" + std::string(2000, 'x') + "\n include \"self.inc\"\n" +
                                      " include \"self.inc\"\n");
  const auto started = std::chrono::steady_clock::now();
  auto a = assemble({" include \"self.inc\""}, dir.file("m.zq80asm"));
  // The depth limit alone would not help, as the number of includes doubles with each level down
  // to it. One error in total shows that the first hit ends the expansion and the other branches
  // are not tried.
  EXPECT_EQ(a->ErrorCount, 1) << errorsOf(*a);
  EXPECT_EQ(lastError(*a), AsmError::IncludeTooDeep);

  // The editor's collection of macro names keeps the same bounds.
  writeFile(dir.file("macros.inc"),
            "#macro m()\n#endm\n include \"macros.inc\"\n include \"macros.inc\"\n");
  z80asm names;
  // No file name is passed to this call, so the folder for the include has to be set by hand, here
  // with its trailing slash.
  names.SourceDir = dir.path() + "/";
  names.CollectMacroNames(cpLines({" include \"macros.inc\""}));
  EXPECT_GE(names.FindMacro("m"), 0);
  // One clock covers both the assembly and the name collection. The limit is wide, so a slow
  // machine passes while unbounded doubling does not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(Driver, ProcessedTextIsBoundedInLinesAndBytes) {
  // One million lines pass the line bound; 65 lines of 1 MB the byte bound.
  base::StringList many;
  // The "<=" adds one line more than the bound allows, the smallest number that must be refused.
  for (int i = 0; i <= z80asm::kMaxProcessedLines; ++i) many.add(" nop");
  z80asm a;
  a.Assemble(many, "/tmp/many.zq80asm");
  EXPECT_EQ(a.ErrorCount, 1);
  EXPECT_EQ(lastError(a), AsmError::TooManyLines);
  base::StringList wideCode;
  const std::string code = " db " + std::string(1 << 20, '1');
  // The shift binds before the comparison. With a bound of 64 MB the loop runs 65 times, each line
  // a little over 1 MB, so the bytes pass their bound while the line count stays tiny.
  for (size_t i = 0; i <= z80asm::kMaxProcessedBytes >> 20; ++i) wideCode.add(code);
  a.Assemble(std::move(wideCode), "/tmp/wide.zq80asm");
  EXPECT_NE(base::text::cp1250ToUtf8(a.LastError).find("túl nagy (legfeljebb 64 MB)"),
            std::string::npos)
      << base::text::cp1250ToUtf8(a.LastError);
}

TEST(Driver, IncludeFoldersNeedNoTrailingSeparator) {
  // A folder of IncludeDirs is joined with a separator whether it ends in one
  // or not, and a name with a folder part is looked for in every folder too.
  TempDir src, lib;
  std::filesystem::create_directory(lib.file("gfx"));
  writeFile(lib.file("gfx/tiles.inc"), " db 5\n");
  writeFile(lib.file("util.inc"), " db 6\n");
  // The third form is a list of two folders parted by CR LF. The first does not exist and must be
  // passed over without an error.
  for (const std::string& dirs : {lib.path(), lib.path() + "/", "/nowhere\r\n" + lib.path()}) {
    z80asm a;
    a.IncludeDirs = dirs;
    // The source's own folder holds neither file, so both can come only from the include folder.
    // The backslash in the second name has to work as a folder separator.
    a.Assemble(cpLines({" org 8000h", " include \"util.inc\"", " include \"gfx\\tiles.inc\""}),
               src.file("m.zq80asm"));
    EXPECT_EQ(a.ErrorCount, 0) << dirs << "\n" << errorsOf(a);
    // The bytes stand in the order of the includes, 6 from util.inc and then 5 from tiles.inc,
    // which shows that each name found its own file.
    EXPECT_EQ(a.ProgramBytes(), bytes({6, 5})) << dirs;
  }
}

namespace {
// The pane lines of a run of the lines, UTF-8, without the time line.
std::vector<std::string> paneOf(const std::vector<std::string>& lines,
                                const std::string& file = "/tmp/p.zq80asm") {
  base::RecordingOutputLog log;
  z80asm a;
  a.OutputLog = &log;
  a.Assemble(cpLines(lines), file);
  std::vector<std::string> out;
  // Dropping the empty lines and the time line makes the verdict the last entry, on which the
  // tests below rely.
  for (const auto& l : log.lines)
    if (!l.text.empty() && l.text.rfind("Fordítási idő", 0) != 0) out.push_back(l.text);
  return out;
}

std::vector<std::string> linesStarting(const std::vector<std::string>& pane,
                                       std::string_view start) {
  // The order of the pane is kept, so callers can compare the result with a list of expected lines
  // and also check the order of reporting.
  std::vector<std::string> out;
  for (const auto& l : pane)
    if (l.rfind(start, 0) == 0) out.push_back(l);
  return out;
}
}  // namespace

TEST(Driver, TyposAreErrorsAtTheirLineAndWellFormedLinesStayAsTheyWere) {
  struct Case {
    const char* line;
    AsmError error;
  };
  const Case bad[] = {
      {"ld a,b,", AsmError::SyntaxError},    {"ex de,hl,", AsmError::SyntaxError},
      {"out (c),a,", AsmError::SyntaxError}, {"ld a,,b", AsmError::SyntaxError},
      {"ld ,a", AsmError::SyntaxError},      {"push ,hl", AsmError::SyntaxError},
      {"jp 80 00h", AsmError::SyntaxError},  {"ld hl,1 2", AsmError::SyntaxError},
      {"ld a, b c", AsmError::SyntaxError},  {"cp 1 2", AsmError::SyntaxError},
      {"db 1,,2", AsmError::BadDataItem},    {"db ,1", AsmError::BadDataItem},
      {"db 1,", AsmError::BadDataItem},      {"dw 1, ,2", AsmError::BadDataItem},
      {"lx a,(hl)", AsmError::BadMnemonic},  {"mvi a,5", AsmError::BadMnemonic},
  };
  for (const auto& c : bad) {
    auto a = assemble({" org 8000h", std::string(" ") + c.line, " nop"});
    // One slip must give one error, not a second one caused by the same line. The nop after it
    // shows that the fault does not spill over to the next line.
    ASSERT_EQ(a->ErrorCount, 1) << c.line << "\n" << errorsOf(*a);
    EXPECT_EQ(a->ErrorList[0].Error, c.error) << c.line << "\n" << errorsOf(*a);
    EXPECT_EQ(a->ErrorList[0].Line, 2) << c.line;
  }
  // Blanks beside commas, operators and parentheses, and inside strings.
  const std::pair<const char*, const char*> same[] = {
      {"ld a , b", "ld a,b"},
      {"ex af, af'", "ex af,af'"},
      {"ld (ix + 5), a", "ld (ix+5),a"},
      {"db 'a', \"b, c\" , 1", "db 'a',\"b, c\",1"},
      {"cp ' '", "cp 32"},
      {"ld hl, 1 + 2", "ld hl,3"},
      {"out (c) , a", "out (c),a"},
      {"ld a, high (1234h)", "ld a,12h"},
      {"jp ( hl )", "jp (hl)"},
      {"dw 1 , 2", "dw 1,2"},
  };
  // The spaced and the tight spelling are assembled separately and their bytes compared, so the
  // table needs no byte values of its own.
  for (const auto& [spaced, plain] : same) {
    auto a = assemble({" org 8000h", std::string(" ") + spaced});
    auto b = assemble({" org 8000h", std::string(" ") + plain});
    EXPECT_EQ(a->ErrorCount, 0) << spaced << "\n" << errorsOf(*a);
    EXPECT_EQ(bytesOf(*a), bytesOf(*b)) << spaced;
    // Two empty results would be equal too, so the comparison counts only when something was
    // assembled.
    EXPECT_FALSE(bytesOf(*a).empty()) << spaced;
  }
}

TEST(Driver, AnUnknownMnemonicIsNamedWhereverItStands) {
  const std::pair<const char*, const char*> cases[] = {
      {" lx a,(hl)", "lx"},   {" mvi a,5", "mvi"},        {" if 1", "if"},
      {" foo bar", "foo"},    {"lbl: foo a", "foo"},      {"lbl foo a", "foo"},
      {"mvi a,5", "mvi"},     {" ldx (hl)", "ldx"},       {"#if 1", "#if"},
      {"#elif FOO", "#elif"}, {" #error stop", "#error"},
  };
  // A first word at the start of a line may be a label or the mistake itself: "lbl foo a" has to
  // name foo, but "mvi a,5" has to name mvi. The closing quote in the expected text makes the word
  // match in full.
  for (const auto& [line, word] : cases) {
    auto a = assemble({" org 8000h", line});
    ASSERT_EQ(a->ErrorCount, 1) << line << "\n" << errorsOf(*a);
    EXPECT_EQ(base::text::cp1250ToUtf8(a->LastError)
                  .rfind("Hibás mnemonik: '" + std::string(word) + "'", 0),
              0u)
        << line << "\n"
        << errorsOf(*a);
  }
}

TEST(Driver, ALineThatOpensWithAParenthesisIsOneError) {
  // Neither word of such a line is a name; the line is refused where it stands.
  for (const char* line : {"(hl) x", " (a) b", "(x) y z", "(1)x y", "lbl: (hl) x"}) {
    auto a = assemble({" org 8000h", line, " nop"});
    ASSERT_EQ(a->ErrorCount, 1) << line << "\n" << errorsOf(*a);
    EXPECT_EQ(a->ErrorList[0].Line, 2) << line;
    // An unknown mnemonic with no word to show would read "Hibás mnemonik: ''". Such a text tells
    // the user nothing, so a line of this kind has to be refused with some other message.
    EXPECT_EQ(base::text::cp1250ToUtf8(a->LastError).find("Hibás mnemonik: ''"), std::string::npos)
        << line;
  }
}

TEST(Driver, EveryErrorIsReportedOnceInLineOrderAndTheRunEndsWithItsVerdict) {
  // Faults found in every phase: the line normaliser, the macro scan, pass 1
  // and the fix-up passes; the first two used to end the run unseen.
  const std::vector<std::string> lines = {
      " org 8000h",   // 1
      " jr far",      // 2: too far, found when references are filled in
      " add a,300",   // 3: pass 1
      " ld a,\"b",    // 4: unbalanced quote
      " bogus a,1",   // 5: unknown mnemonic, found before pass 1
      " ld a,(5",     // 6: unbalanced parenthesis
      " ld a,,b",     // 7: one fault, one error
      " lx a,(hl)",   // 8
      " ds 200",      //
      "far: nop",     //
      " jp nowhere",  // 11: never defined
  };
  const auto pane = paneOf(lines);
  const auto errors = linesStarting(pane, "Hiba!!");
  std::vector<std::string> where;
  // Only the part from "[Sor: " on is kept, so the check is about place and order, and does not
  // depend on the wording of each message.
  for (const auto& e : errors) where.push_back(e.substr(e.find("[Sor: ")));
  const auto at = [](int n) { return "[Sor: " + std::to_string(n) + "]  [Modul: /tmp/p.zq80asm]"; };
  EXPECT_EQ(where,
            (std::vector<std::string>{at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(11)}));
  ASSERT_GE(pane.size(), 2u);
  EXPECT_EQ(pane.back(), "A program fordítása nem sikerült!");
  // "Hiba!!" and its two blanks are 8 characters. The pane repeats the last error without that
  // prefix, just above the verdict.
  EXPECT_EQ(pane[pane.size() - 2], errors.back().substr(8));  // the last error again
  // Each kind of early fault alone ends with the verdict too.
  for (const char* line :
       {" bogus 1", " db \"a", " ld a,(1", "#macro m()", " include \"none.inc\""}) {
    const auto p = paneOf({" org 8000h", line, " nop"});
    EXPECT_EQ(linesStarting(p, "Hiba!!").size(), 1u) << line;
    EXPECT_EQ(p.back(), "A program fordítása nem sikerült!") << line;
  }
}

TEST(Driver, WarningsNameTheLineOfANumberLikeLabelAndOfBytesOutsideTheProgram) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;  // what follows "Figyelem!!  ", up to "  [Modul"
  };
  const std::string outside = "A sor bájtja a(z) ";
  const std::vector<Case> cases = {
      {{" org 8000h", "each: ret", " jp each"},
       {"A(z) 'each' név hexadecimális számként olvasható: minden hivatkozás a 0EACh számot "
        "kapja [Sor: 2]"}},
      {{" org 8000h", "beefh equ 1"},
       {"A(z) 'beefh' név hexadecimális számként olvasható: minden hivatkozás a 0BEEFh számot "
        "kapja [Sor: 2]"}},
      {{" org 9000h", " db 1,2", " org 8000h", " db 3"},
       {outside + "$9000 címen a program tartományán kívül esik ($8000 - $8000), a kimenetbe "
                  "nem kerül bele [Sor: 2]"}},
      {{" org 8000h", " db 1,2,3", " org 8001h", " db 4"},
       {outside + "$8002 címen a program tartományán kívül esik ($8000 - $8001), a kimenetbe "
                  "nem kerül bele [Sor: 2]",
        "A sor felülírja a(z) $8001 - $8001 címen a(z) p.zq80asm 2. sora által már megírt "
        "bájtokat [Sor: 4]"}},
      {{" org 8000h", " nop", " mblock 9000h", " db 5", " ld a,1", "v: ds 2", " ds 2,7", " endmb",
        " ret"},
       {outside + "$9000 címen a program tartományán kívül esik ($8000 - $8001), a kimenetbe "
                  "nem kerül bele [Sor: 4]",
        outside + "$9001 címen a program tartományán kívül esik ($8000 - $8001), a kimenetbe "
                  "nem kerül bele [Sor: 5]",
        outside + "$9005 címen a program tartományán kívül esik ($8000 - $8001), a kimenetbe "
                  "nem kerül bele [Sor: 7]"}},
      // Labels that are no numbers, a reservation above the program, a
      // program placed in order: nothing to say.
      {{" org 8000h", "eachx: ret", "fish: ret", "h: ret", " mblock 9000h", "v: ds 8", "w: db 0",
        " dw 0", " endmb", " org 8003h", " nop"},
       {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // The prefix with its two blanks is 12 characters. The cut before the module leaves the
    // message and its line number, and the 12 is taken off the found position because substr
    // expects a length.
    for (const auto& w : linesStarting(paneOf(c.lines), "Figyelem!!  "))
      got.push_back(w.substr(12, w.find("  [Modul") - 12));
    EXPECT_EQ(got, c.warnings) << c.lines[1];
  }
  // The wrap past FFFFh is named at the line that wraps.
  auto wrap = assemble({" org 0FFF0h", " nop", " ds 20", " nop"});
  ASSERT_EQ(wrap->ErrorCount, 1);
  EXPECT_EQ(wrap->ErrorList[0].Error, AsmError::ProgramBelowOrigin);
  EXPECT_EQ(wrap->ErrorList[0].Line, 3);
}

TEST(Driver, EveryLineThatPlacesBytesOutsideTheProgramIsWarnedAlike) {
  // Bytes placed below a later, lower org or in a memory block above the
  // program are left out of the output, whatever line placed them.
  TempDir dir;
  writeFile(dir.file("data.bin"), std::string("\x11\x22\x33\x44\x55", 5));
  writeFile(dir.file("part.inc"), " db 7,8\n");
  const std::vector<std::string> macro = {"#macro put(v)", " db v", "#endm"};
  // Each entry places at least one byte that is not zero. The warnings pass over zeros in a memory
  // block, so a placer of zeros alone would fail the second check below.
  const std::vector<std::string> placers = {
      " db 1,2",
      " dw 1234h",
      " ds 3,9",
      " pstr \"ab\"",
      " cstr \"ab\"",
      " ld a,1",
      " incbin \"data.bin\"",
      " incbin \"data.bin\",2,3",
      " incbin \"data.bin\",4",
      " put(6)",
      " include \"part.inc\"",
  };
  const std::string file = dir.file("p.zq80asm");
  // The macro's three lines go in front of each source, which shifts the line numbers. The text is
  // therefore cut before " címen", leaving the address where the lost bytes begin and no line
  // number.
  const auto warned = [&](std::vector<std::string> lines) {
    lines.insert(lines.begin(), macro.begin(), macro.end());
    std::vector<std::string> got;
    for (const auto& w : linesStarting(paneOf(lines, file), "Figyelem!!  "))
      got.push_back(w.substr(12, w.find(" címen") - 12));
    return got;
  };
  for (const auto& placer : placers) {
    // Below a later, lower org.
    EXPECT_EQ(warned({" org 9000h", placer, " org 8000h", " nop"}),
              (std::vector<std::string>{"A sor bájtja a(z) $9000"}))
        << placer;
    // In a memory block above the program, with bytes that are no zeros.
    EXPECT_EQ(warned({" org 8000h", " nop", " mblock 0C000h", placer, " endmb"}),
              (std::vector<std::string>{"A sor bájtja a(z) $C000"}))
        << placer;
    // Inside the program: nothing is lost.
    EXPECT_EQ(warned({" org 8000h", placer, " nop"}), std::vector<std::string>{}) << placer;
  }
  // The line named is the one that placed the bytes.
  const auto pane =
      paneOf({" org 9000h", " nop", " incbin \"data.bin\",1,2", " org 8000h", " nop"}, file);
  const auto warnings = linesStarting(pane, "Figyelem!!  ");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].find("$9001 címen"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[1].find("[Sor: 3]"), std::string::npos) << warnings[1];
}

TEST(Driver, ACharacterThatWindows1250LacksInAStringIsNamedInAWarning) {
  TempDir dir;
  const std::vector<std::string> lines = {" org 8000h", " db \"aЖb\" ; Ж", " ld a,'ŵ'",
                                          " nop ; Ж in a comment", " db \"ő€\""};
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  // The source is also written to disk in UTF-8, because the lines given to the assembler are
  // already in Windows-1250 and no longer hold the lost characters. The file is where their code
  // points can still be seen.
  const std::string file = dir.file("u.zq80asm");
  writeFile(file, text);
  std::vector<std::string> got;
  for (const auto& w : linesStarting(paneOf(lines, file), "Figyelem!!  "))
    got.push_back(w.substr(12, w.find("  [Modul") - 12));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Windows-1250-ben nem ábrázolható karakter a szövegben (U+0416), a helyére "
                     "'?' kerül [Sor: 2]",
                     "Windows-1250-ben nem ábrázolható karakter a szövegben (U+0175), a helyére "
                     "'?' kerül [Sor: 3]"}));
  // A line the editor holds otherwise than the file is not the file's line.
  std::vector<std::string> edited = lines;
  edited[1] = " db \"ab\"";
  EXPECT_EQ(linesStarting(paneOf(edited, file), "Figyelem!!  ").size(), 1u);
}
