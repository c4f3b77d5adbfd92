#include <gtest/gtest.h>

#include <fstream>

#include "base/Text.h"
#include "ccomp/linker/AutoLinker.h"
#include "tests/base/TempDir.h"

namespace {

using ccomp::AutoLinker;
using ccomp::EDataIndex;

base::StringList lines(std::initializer_list<const char*> l) {
  base::StringList out;
  for (const char* s : l) out.add(s);
  return out;
}

const EDataIndex* entry(const AutoLinker& al, const char* name) {
  const int i = al.FindRoutine(name);
  return i < 0 ? nullptr : &al.Index[static_cast<size_t>(i)];
}

TEST(AutoLinkerParse, HeaderForms) {
  struct Case {
    const char* header;
    const char* name;
    const char* alias;
    const char* related;
    bool front;
  };
  const Case cases[] = {
      {";alnk: PLAIN", "PLAIN", "", "", false},
      {";ALNK: UPPER", "UPPER", "", "", false},
      {";AlNk:\tMIXED", "MIXED", "", "", false},
      {";alnk: IT_BASE @qReadKeyMatrix,qIncTimer !", "IT_BASE", "", "qReadKeyMatrix,qIncTimer",
       true},
      {";alnk: IT_BASE2 ! @qReadKeyMatrix,qIncTimer", "IT_BASE2", "", "qReadKeyMatrix,qIncTimer",
       true},
      {";alnk: A,B", "A,B", "", "", false},
      {";alnk: X1, X2 ALIAS TARGET", "X1", "TARGET", "", false},
  };
  for (const auto& c : cases) {
    AutoLinker al(nullptr);
    al.ParseLibrary(lines({c.header, "\tRET", ";#end"}));
    const EDataIndex* e = entry(al, c.name);
    ASSERT_NE(e, nullptr) << c.header;
    EXPECT_EQ(e->Alias, c.alias) << c.header;
    EXPECT_EQ(e->Related, c.related) << c.header;
    EXPECT_EQ(e->IsFront, c.front) << c.header;
  }
  AutoLinker al(nullptr);
  al.ParseLibrary(lines({" ;alnk: BLANK", "\t;alnk: TAB", ";alnk: A, B alias C"}));
  EXPECT_EQ(al.FindRoutine("BLANK"), -1);
  EXPECT_EQ(al.FindRoutine("TAB"), -1);
  ASSERT_NE(entry(al, "A"), nullptr);
  ASSERT_NE(entry(al, "B"), nullptr);
  EXPECT_EQ(entry(al, "B")->Alias, "C");
}

TEST(AutoLinkerParse, TagLinesColoursAndVersion) {
  AutoLinker al(nullptr);
  al.ParseLibrary(lines({
      ";ver: first",
      ";alnk: R1",
      ";use: {int} r = R1();",
      ";rem: one|two||",
      ";REM: three",
      ";aut: me",
      ";lst: docA",
      ";lst: docB",
      "\tRET",
      ";#end",
      ";alnk: R2",
      "",
      ";use: part of the body",
      ";colb:255,0,0",
      ";colf: 255, 0, 0",
      ";ver:   second",
  }));
  const EDataIndex* r1 = entry(al, "R1");
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->Use, "{int} r = R1();");
  EXPECT_EQ(r1->Remark, "one\r\ntwo\r\n\r\n\r\nthree");
  EXPECT_EQ(r1->Author, "me");
  EXPECT_EQ(r1->List, "docA,docB");
  EXPECT_EQ(r1->FirstLine, 7);
  EXPECT_EQ(r1->Version, "second");  // the last ";ver:" of a library wins for all of it
  EXPECT_EQ(r1->BackColor, 55);      // without the blank after the tag the first digit is lost
  const EDataIndex* r2 = entry(al, "R2");
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->FirstLine, 10);  // the blank line ends the tags and starts the body
  EXPECT_EQ(r2->Use, "");
  EXPECT_EQ(r2->TextColor, 255);
  EXPECT_EQ(al.LibraryLines.count(), 12);
}

TEST(AutoLinkerParse, ColorRule) {
  EXPECT_EQ(AutoLinker::ParseColor("255,0,0"), 255);
  EXPECT_EQ(AutoLinker::ParseColor("230,225,244"), 230 + 256 * 225 + 65536 * 244);
  EXPECT_EQ(AutoLinker::ParseColor("1,2"), 0);
  EXPECT_EQ(AutoLinker::ParseColor("256,0,0"), 256);
  bool ok = true;
  EXPECT_EQ(AutoLinker::ParseColor("red,0,0", &ok), 0);
  EXPECT_FALSE(ok);
}

TEST(AutoLinkerParse, MalformedLinesAreReportedAndReadingGoesOn) {
  AutoLinker al(nullptr);
  al.ParseLibrary(lines({";colb: 1,x,3", ";def:\tKEY_BAD\t12+abc", ";def:\tKEY_7\t\t128+256",
                         ";alnk: AFTER", "\tRET"}),
                  "my.alnk");
  ASSERT_EQ(al.Problems.count(), 2);
  EXPECT_NE(al.Problems[0].find("my.alnk, 1."), std::string::npos);
  EXPECT_NE(al.Problems[1].find("my.alnk, 2."), std::string::npos);
  EXPECT_EQ(al.DefLines.count(), 1);
  EXPECT_EQ(al.DefLines[0], ";def:\tKEY_7\t\t128+256");
  ASSERT_NE(entry(al, "AFTER"), nullptr);
  EXPECT_EQ(entry(al, "AFTER")->BackColor, 0xFFFFFF);
}

TEST(AutoLinkerParse, Utf8LinesBecomeCp1250) {
  const std::string cp = base::text::msg("; árvíztűrő");
  EXPECT_EQ(AutoLinker::DecodeLibraryLine("; árvíztűrő"), cp);
  EXPECT_EQ(AutoLinker::DecodeLibraryLine(cp), cp);
}

TEST(AutoLinkerParse, AliasWithFrontMarkIsReported) {
  AutoLinker al(nullptr);
  al.ParseLibrary(lines({";comment", ";alnk: A alias B !"}));
  ASSERT_EQ(al.Problems.count(), 1);
  EXPECT_EQ(al.Problems[0].rfind(base::text::msg("A(z) bázis library 2. sorában"), 0), 0u);
}

TEST(AutoLinkerSort, CaseInsensitiveForLetters) {
  AutoLinker al(nullptr);
  al.ParseLibrary(lines({";alnk: b", ";alnk: A", ";alnk: a", ";alnk: ab", ";alnk: _x"}));
  ASSERT_EQ(al.Index.size(), 5u);
  EXPECT_EQ(al.Index[0].Name, "_x");  // '_' (95) stands before the folded letters
  EXPECT_TRUE((al.Index[1].Name == "A" && al.Index[2].Name == "a") ||
              (al.Index[1].Name == "a" && al.Index[2].Name == "A"));
  EXPECT_EQ(al.Index[3].Name, "ab");
  EXPECT_EQ(al.Index[4].Name, "b");
}

// A small library in the shape of the runtime routines.
base::StringList linkLibrary() {
  return lines({
      ";alnk: CCCMP",
      "CCCMP:\tRET",
      ";#end",
      ";alnk: CCLT,CCGT alias CCCMP_NE",
      ";alnk: CCCMP_NE @ CCCMP",
      "CCLT:\tCALL CCCMP",
      "CCGT:\tCALL CCCMP",
      ";#end",
      ";alnk: MIAINSEQ !",
      "\tORG 6639",
      ";#end",
      ";alnk: IT_BASE @ RKM !",
      "IT_BASE:\tRET",
      ";;alnk: commented header ends the body",
      ";alnk: RKM",
      "RKM:\tRET",
      ";#end",
      ";alnk: PLAIN",
      "PLAIN:\tRET",
      ";doc: Anchor",
      ";rem: text",
      ";DOC:  Upper ",
  });
}

TEST(AutoLinkerLink, SharedDependencyLinksOnce) {
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  al.LinkRoutine("CCLT", &al.Pending);
  al.LinkRoutine("CCGT", &al.Pending);
  al.LinkRoutine("CCCMP", &al.Pending);
  EXPECT_EQ(al.Pending.lines(),
            (std::vector<std::string>{"CCCMP:\tRET", "CCLT:\tCALL CCCMP", "CCGT:\tCALL CCCMP"}));
  al.ClearLinkLists();
  al.LinkRoutine("CCGT", nullptr);
  EXPECT_EQ(al.Back.count(), 3);
}

TEST(AutoLinkerLink, FrontRoutineRequestedIntoPendingLandsInFront) {
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  al.LinkRoutine("IT_BASE", &al.Pending);
  EXPECT_TRUE(al.Pending.empty());
  EXPECT_EQ(al.Front.lines(), (std::vector<std::string>{"RKM:\tRET", "IT_BASE:\tRET"}));
  al.LinkRoutine("PLAIN", nullptr);
  EXPECT_EQ(al.Back.lines(), (std::vector<std::string>{"PLAIN:\tRET", ";doc: Anchor", ";rem: text",
                                                       ";DOC:  Upper "}));
  al.LinkRoutine("plain", nullptr);  // letter case matters
  EXPECT_EQ(al.Back.count(), 4);
}

TEST(AutoLinkerLink, SectionsAndPending) {
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  al.Front.add("F");
  al.Main.add("M");
  al.LinkRoutine("PLAIN", &al.Pending);
  al.FlushPending(al.Main);
  EXPECT_TRUE(al.Pending.empty());
  base::StringList out;
  al.WriteSections(out);
  ASSERT_EQ(out.count(), 8);
  EXPECT_EQ(out[1], base::text::msg(";  =============  FRONT SZEKCIÓ VÉGE  =============  "));
  EXPECT_EQ(out[7], base::text::msg(";  =============  FŐSZEKCIÓ VÉGE  =============  "));
}

TEST(AutoLinkerLink, SuppliedRoutineIsNotLinkedBeforeOrAfter) {
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  auto written = [&al] {
    base::StringList out;
    al.WriteSections(out);
    return out.lines();
  };
  const std::string front =
      base::text::msg(";  =============  FRONT SZEKCIÓ VÉGE  =============  ");
  const std::string main = base::text::msg(";  =============  FŐSZEKCIÓ VÉGE  =============  ");
  // Linked first, defined by the program afterwards: the copied body is left out,
  // whichever section it went to; its dependency stays.
  for (const bool sequential : {true, false}) {
    al.ClearLinkLists();
    al.Main.add("CALL CCCMP_NE");
    al.LinkRoutine("CCCMP_NE", sequential ? &al.Pending : nullptr);
    al.FlushPending(al.Main);
    al.Main.add("CCCMP_NE:\tRET");
    al.SupplyRoutine("CCCMP_NE");
    al.SupplyRoutine("CCCMP_NE");  // a second definition withdraws nothing more
    al.LinkRoutine("CCCMP_NE", &al.Pending);
    EXPECT_TRUE(al.Pending.empty());
    if (sequential)
      EXPECT_EQ(written(), (std::vector<std::string>{front, "CALL CCCMP_NE", "CCCMP:\tRET",
                                                     "CCCMP_NE:\tRET", main}));
    else
      EXPECT_EQ(written(), (std::vector<std::string>{front, "CALL CCCMP_NE", "CCCMP_NE:\tRET", main,
                                                     "CCCMP:\tRET"}));
  }
  // Defined before any request: nothing is linked for it, as a dependency neither.
  al.ClearLinkLists();
  al.SupplyRoutine("CCCMP");
  al.LinkRoutine("CCCMP_NE", nullptr);
  EXPECT_EQ(al.Back.lines(), (std::vector<std::string>{"CCLT:\tCALL CCCMP", "CCGT:\tCALL CCCMP"}));
  // A shared body linked for one alias name only, which the program then defines, leaves as
  // any body does; another name of the body is then missing: the meeting is recorded, library
  // entry first.
  al.ClearLinkLists();
  al.LinkRoutine("CCLT", nullptr);
  al.SupplyRoutine("CCLT");
  EXPECT_TRUE(al.SharedBodyClashes.empty());
  al.LinkRoutine("CCGT", nullptr);
  EXPECT_EQ(written(), (std::vector<std::string>{front, main, "CCCMP:\tRET"}));
  ASSERT_EQ(al.SharedBodyClashes.size(), 1u);
  EXPECT_EQ(al.SharedBodyClashes[0].LibraryEntry, "CCGT");
  EXPECT_EQ(al.SharedBodyClashes[0].ProgramRoutine, "CCLT");
  // Linked for another name first: the body stays for it, and the program's routine of the
  // same body is the meeting.
  al.ClearLinkLists();
  EXPECT_TRUE(al.SharedBodyClashes.empty());
  al.LinkRoutine("CCGT", nullptr);
  al.SupplyRoutine("CCLT");
  EXPECT_EQ(written(), (std::vector<std::string>{front, main, "CCCMP:\tRET", "CCLT:\tCALL CCCMP",
                                                 "CCGT:\tCALL CCCMP"}));
  ASSERT_EQ(al.SharedBodyClashes.size(), 1u);
  EXPECT_EQ(al.SharedBodyClashes[0].LibraryEntry, "CCGT");
  EXPECT_EQ(al.SharedBodyClashes[0].ProgramRoutine, "CCLT");
  // Both names the program's own: nothing of the body is linked, nothing meets.
  al.ClearLinkLists();
  al.SupplyRoutine("CCLT");
  al.SupplyRoutine("CCGT");
  al.LinkRoutine("CCGT", nullptr);
  EXPECT_TRUE(al.SharedBodyClashes.empty());
  EXPECT_EQ(written(), (std::vector<std::string>{front, main}));
  // A new compile forgets what the last one supplied.
  al.ClearLinkLists();
  al.LinkRoutine("CCCMP", nullptr);
  EXPECT_EQ(written(), (std::vector<std::string>{front, main, "CCCMP:\tRET"}));
}

TEST(AutoLinkerLookup, DocAnchorsAndRemarks) {
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  EXPECT_EQ(al.FindDocAnchor("Anchor"), 19);
  EXPECT_EQ(al.FindDocAnchor("anchor"), -1);
  EXPECT_EQ(al.FindDocAnchor("Upper"), 21);
  EXPECT_EQ(AutoLinker::FirstRemarkLine("one line"), "one line");
  EXPECT_EQ(AutoLinker::FirstRemarkLine("a\r\nb"), "a");
  EXPECT_EQ(AutoLinker::FirstRemarkLine("a|b"), "a");
}

TEST(AutoLinkerReload, TwiceEqualsOnceAndReadsFilesInOrder) {
  tvc::test::TempDir dir;
  const std::string file = dir.path() + "/user.alnk";
  std::ofstream(file) << ";colb: 1,2,3\r\n;def:\tUSER 5\r\n;alnk: USERFN\r\n\tRET\r\n";
  const auto lib = linkLibrary();
  AutoLinker al(&lib);
  al.LibraryFiles.add(file);
  al.LibraryFiles.add(dir.path() + "/missing.alnk");
  al.Reload();
  const auto lines1 = al.LibraryLines.lines();
  const auto defs1 = al.DefLinesCopy.lines();
  std::vector<std::string> names1;
  for (const auto& e : al.Index) names1.push_back(e.Name + "@" + std::to_string(e.FirstLine));
  al.Reload();
  std::vector<std::string> names2;
  for (const auto& e : al.Index) names2.push_back(e.Name + "@" + std::to_string(e.FirstLine));
  EXPECT_EQ(al.LibraryLines.lines(), lines1);
  EXPECT_EQ(al.DefLinesCopy.lines(), defs1);
  EXPECT_EQ(names2, names1);
  EXPECT_EQ(defs1, std::vector<std::string>{";def:\tUSER 5"});
  ASSERT_NE(entry(al, "USERFN"), nullptr);
  EXPECT_EQ(entry(al, "USERFN")->BackColor, 1 + 256 * 2 + 65536 * 3);
  EXPECT_EQ(entry(al, "PLAIN")->BackColor, 0xFFFFFF);
  EXPECT_TRUE(al.Problems.empty());
}

}  // namespace
