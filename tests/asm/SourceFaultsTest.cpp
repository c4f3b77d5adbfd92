// Sources that used to assemble to missing bytes or were refused for no fault
// of theirs: conditional blocks, incbin ranges, constant chains, macro bodies,
// unresolved references and repeated definitions. Where GNU as reads the same
// source, its verdict and line are the reference.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "AsmTestUtil.h"
#include "base/Files.h"
#include "tests/base/StoppingLog.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {
// The lines GNU as names in its errors ("file.s:N: Error: ..."), and whether
// it refused the source at all.
struct PeerVerdict {
  bool refused = false;
  std::set<int> errorLines;
  std::vector<uint8_t> bytes;  // of .text when accepted
};

PeerVerdict runGnuAs(const TempDir& dir, const std::vector<std::string>& lines) {
  {
    std::ofstream src(dir.file("peer.s"));
    for (const auto& l : lines) src << l << "\n";
  }
  const std::string cmd = "cd '" + dir.path() +
                          "' && z80-unknown-coff-as -march=z80+full -o peer.o peer.s 2> "
                          "peer.err && z80-unknown-coff-objcopy -O binary -j .text peer.o peer.bin";
  PeerVerdict v;
  v.refused = std::system(cmd.c_str()) != 0;
  std::ifstream errors(dir.file("peer.err"));
  for (std::string line; std::getline(errors, line);)
    if (const size_t a = line.find("peer.s:");
        a != std::string::npos && line.find("Error") != std::string::npos)
      v.errorLines.insert(std::atoi(line.c_str() + a + 7));
  if (!v.refused) {
    const auto bin = base::files::readFile(dir.file("peer.bin"));
    if (bin) v.bytes.assign(bin->begin(), bin->end());
  }
  return v;
}

// Our preprocessor words as GNU as spells them.
std::vector<std::string> asPeerSource(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string l : lines) {
    if (!l.empty() && l[0] == '#') l[0] = '.';
    out.push_back(l);
  }
  return out;
}

// The source lines (1-based) that our run reported errors at.
std::set<int> errorLinesOf(const z80asm& a) {
  std::set<int> out;
  for (const auto& e : a.ErrorList) out.insert(e.Line);
  return out;
}
}  // namespace

TEST(SourceFaults, ConditionalBlocksAreRefusedWhereGnuAsRefusesThem) {
  TempDir dir;
  struct Case {
    std::vector<std::string> lines;
    AsmError error;  // none expected when the peer accepts
    int line;        // where ours reports it, 0 for none
  };
  const std::vector<Case> cases = {
      // Never closed: the rest of the program is not dropped in silence.
      {{" nop", "#ifdef FOO", " nop", " ret"}, AsmError::MissingEndif, 2},
      {{"#ifndef FOO", "#ifdef BAR", " nop", "#endif", " ret"}, AsmError::MissingEndif, 1},
      {{"#ifdef FOO", " nop", "#else", " ret"}, AsmError::MissingEndif, 1},
      // No name to test.
      {{" nop", "#ifdef", " nop", "#endif"}, AsmError::MissingConditionName, 2},
      {{"#ifndef", " nop", "#endif"}, AsmError::MissingConditionName, 1},
      // A second "#else" in one block.
      {{"#ifdef FOO", " nop", "#else", " ret", "#else", " nop", "#endif"}, AsmError::SecondElse, 5},
      {{"#ifdef FOO", "#else", "#ifdef BAR", "#else", "#else", "#endif", "#endif"},
       AsmError::SecondElse,
       5},
      // Well formed: taken by both, with the same bytes.
      {{"#ifdef FOO", " nop", "#else", " ret", "#endif", " halt"}, AsmError::BadNumber, 0},
      {{"#ifndef FOO", "#ifdef BAR", " nop", "#else", " ret", "#endif", "#endif"},
       AsmError::BadNumber,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[1]);
    auto ours = assemble(c.lines, dir.file("c.zq80asm"));
    const PeerVerdict peer = runGnuAs(dir, asPeerSource(c.lines));
    if (c.line == 0) {
      EXPECT_EQ(ours->ErrorCount, 0) << errorsOf(*ours);
      EXPECT_FALSE(peer.refused);
      EXPECT_EQ(bytesOf(*ours), peer.bytes);
      continue;
    }
    EXPECT_TRUE(peer.refused);
    EXPECT_TRUE(peer.errorLines.count(c.line)) << "the peer names line " << c.line;
    EXPECT_EQ(errorLinesOf(*ours), std::set<int>{c.line}) << errorsOf(*ours);
    EXPECT_TRUE(hasError(*ours, c.error)) << errorsOf(*ours);
  }
}

TEST(SourceFaults, AnIncbinPastTheFilesEndNamesFileOffsetCountAndSize) {
  TempDir dir;
  ASSERT_TRUE(base::files::writeFile(dir.file("ten.bin"), std::string("0123456789")));
  struct Case {
    std::string operands;
    std::string taken;  // the bytes placed; "!" for refused
  };
  const std::vector<Case> cases = {
      {",8,5", "!"},           {",0,11", "!"}, {",9,2", "!"},      {",8,2", "89"},
      {",0,10", "0123456789"}, {",8", "89"},   {"", "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operands);
    auto ours = assemble({" incbin \"ten.bin\"" + c.operands}, dir.file("i.zq80asm"));
    const PeerVerdict peer = runGnuAs(dir, {" .incbin \"ten.bin\"" + c.operands});
    if (c.taken == "!") {
      EXPECT_TRUE(peer.refused);
      ASSERT_TRUE(hasError(*ours, AsmError::IncbinPastEnd)) << errorsOf(*ours);
      const std::string text = errorsOf(*ours);
      const size_t comma = c.operands.find(',', 1);
      for (const std::string& word : std::vector<std::string>{
               "ten.bin", c.operands.substr(1, comma - 1), c.operands.substr(comma + 1), "10 bájt"})
        EXPECT_NE(text.find(word), std::string::npos) << text << " lacks " << word;
      EXPECT_TRUE(bytesOf(*ours).empty());
    } else {
      EXPECT_EQ(ours->ErrorCount, 0) << errorsOf(*ours);
      EXPECT_EQ(bytesOf(*ours), std::vector<uint8_t>(c.taken.begin(), c.taken.end()));
      EXPECT_EQ(peer.bytes, bytesOf(*ours));
    }
  }
}

TEST(SourceFaults, ConstantChainsOfAnyDepthResolveAndACycleIsNamed) {
  TempDir dir;
  // A chain of equ levels down to a label defined later, used before and
  // after the label and in each width; GNU as gives the bytes.
  for (int depth : {1, 3, 4, 5, 12}) {
    SCOPED_TRACE(depth);
    std::vector<std::string> ours = {" org 0"}, peer = {""};
    for (int k = 1; k <= depth; ++k) {
      const std::string next = k == depth ? "target" : "v" + std::to_string(k + 1);
      ours.push_back("v" + std::to_string(k) + " equ " + next + "+1");
      peer.push_back("v" + std::to_string(k) + " .equ " + next + "+1");
    }
    for (const std::string& l :
         std::vector<std::string>{" ld hl,v1", " dw v1", " ld a,v1-target", "target: nop",
                                  " jr v1-" + std::to_string(depth)}) {
      ours.push_back(l);
      peer.push_back(l.substr(0, 4) == " dw " ? " .dw " + l.substr(4) : l);
    }
    auto a = assemble(ours, dir.file("e.zq80asm"));
    EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
    const PeerVerdict p = runGnuAs(dir, peer);
    ASSERT_FALSE(p.refused);
    EXPECT_EQ(bytesOf(*a), p.bytes);
  }
  // A true cycle is named as one, once, at its first definition, and the
  // uses it starves are not called missing; a name that is missing is.
  auto a = assemble({"v0 equ v1", "v1 equ v2*2", "v2 equ v1+1", "self equ self", " ld hl,v0",
                     " ld hl,v2", " ld hl,zz", " dw self"},
                    dir.file("e.zq80asm"));
  EXPECT_EQ(errorLinesOf(*a), (std::set<int>{2, 4, 7})) << errorsOf(*a);
  const std::string text = errorsOf(*a);
  EXPECT_NE(text.find("v1 -> v2 -> v1"), std::string::npos) << text;
  EXPECT_NE(text.find("self -> self"), std::string::npos) << text;
  EXPECT_NE(text.find("Hiányzó címke vagy referencia: zz"), std::string::npos) << text;
  // A constant that leads into a cycle is not on it; each cycle is named
  // from its first definition; a chain whose end is misspelt starves the
  // uses of its links, which are named as missing.
  a = assemble({"lead equ a1+3", "a1 equ a2", "a2 equ a3", "a3 equ a1", "p equ q", "q equ r",
                "r equ p", "c0 equ c1+1", "c1 equ c2+1", "c2 equ misspelt", " ld hl,lead",
                " ld hl,q", " ld hl,c0", " db c2"},
               dir.file("e.zq80asm"));
  EXPECT_EQ(errorLinesOf(*a), (std::set<int>{2, 5, 13, 14})) << errorsOf(*a);
  const std::string cycles = errorsOf(*a);
  EXPECT_NE(cycles.find("a1 -> a2 -> a3 -> a1"), std::string::npos) << cycles;
  EXPECT_NE(cycles.find("p -> q -> r -> p"), std::string::npos) << cycles;
  EXPECT_NE(cycles.find("Hiányzó címke vagy referencia: c0 "), std::string::npos) << cycles;
  EXPECT_NE(cycles.find("Hiányzó címke vagy referencia: c2 "), std::string::npos) << cycles;
}

TEST(SourceFaults, AStopRequestEndsTheReportOfWhatIsMissing) {
  // A long chain whose end is misspelt, a long cycle and uses of both: the
  // report after the last pass follows them all. A window that closes while
  // the run is there asks it to stop: from then on next to no name is looked
  // up, and nothing more is reported.
  constexpr int kLinks = 3000;
  std::vector<std::string> lines = {" org 8000h"};
  for (int i = 0; i < kLinks; ++i) {
    lines.push_back("c" + std::to_string(i) + " equ c" + std::to_string(i + 1) + "+1");
    lines.push_back("r" + std::to_string(i) + " equ r" + std::to_string((i + 1) % kLinks) + "+1");
  }
  lines.insert(lines.end(), {"c" + std::to_string(kLinks) + " equ misspelt", " ld hl,c0",
                             " ld hl,r0", " dw c1"});
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    std::atomic<bool> stop = false;
    StoppingLog log(stop, stopped ? "Pass 4.." : "never shown");
    z80asm a;
    a.OutputLog = &log;
    a.StopFlag = &stop;
    size_t lookUpsAfterStop = 0;
    const auto lookUp = a.Expr.OnSymbol;
    a.Expr.OnSymbol = [&](const std::string& name, int64_t& value) {
      if (stop) ++lookUpsAfterStop;
      return lookUp(name, value);
    };
    a.Assemble(cpLines(lines), "/tmp/s.zq80asm");
    a.OutputLog = nullptr;
    const std::string text = log.text();
    if (!stopped) {
      EXPECT_NE(text.find("Hiányzó címke vagy referencia: c0 "), std::string::npos) << text;
      EXPECT_NE(text.find("Körkörös definíció"), std::string::npos) << text;
      continue;
    }
    EXPECT_LE(lookUpsAfterStop, 10u);
    EXPECT_EQ(text.find("Hiba!!"), std::string::npos) << text;
  }
}

TEST(SourceFaults, InstructionsGnuAsTakesThatWereRefused) {
  TempDir dir;
  const std::vector<std::string> lines = {" in f,(c)",    " ld a,','",      " cp ','",
                                          " ld (hl),','", " ld a,(ix+',')", " in (c)"};
  auto a = assemble(lines, dir.file("f.zq80asm"));
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  const PeerVerdict p = runGnuAs(dir, lines);
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(bytesOf(*a), p.bytes);
}

TEST(SourceFaults, ErrorsNameTheirPlaceTheMacroCallAndEachMissingReference) {
  TempDir dir;
  const std::string file = dir.file("m.zq80asm");
  // An error in a body names the body's line and the call that expanded it.
  {
    auto a = assemble(
        {"#macro load(x)", " ld a,", " ld b,x", "#endm", " nop", " load(1)", " load(nowhere)"},
        file);
    const std::string text = errorsOf(*a);
    EXPECT_NE(
        text.find("Szintaktikai hiba (makróhívás: 6. sor, " + file + ")   Hibakód: 2 [Sor: 2]"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("Szintaktikai hiba (makróhívás: 7. sor, " + file + ")   Hibakód: 2 [Sor: 2]"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Hiányzó címke vagy referencia: nowhere (makróhívás: 7. sor, " + file +
                        ")   Hibakód: 200 [Sor: 3]"),
              std::string::npos)
        << text;
  }
  // A constant the body defines is named as the body has it when it is the
  // one left waiting for a missing label.
  {
    auto a = assemble(
        {"#macro put(x, y)", "addr equ screen + y*32 + x", " ld hl, addr", "#endm", " put(1, 2)"},
        file);
    const std::string text = errorsOf(*a);
    EXPECT_NE(text.find("Hiányzó címke vagy referencia: addr (makróhívás: 5. sor, " + file +
                        ")   Hibakód: 200 [Sor: 3]"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("@Macro_"), std::string::npos) << text;
  }
  // A missing "#endm" is reported at the "#macro" it leaves open.
  {
    auto a = assemble({" nop", "#macro m()", " nop", " ret"}, file);
    EXPECT_TRUE(hasError(*a, AsmError::MissingEndm));
    EXPECT_EQ(errorLinesOf(*a), std::set<int>{2});
  }
  // Every unresolved reference, each at its line.
  {
    auto a = assemble({" ld hl,x1", " nop", " jp x2", " jr x3", " db x1", " dw x4+x5"}, file);
    EXPECT_EQ(errorLinesOf(*a), (std::set<int>{1, 3, 4, 5, 6})) << errorsOf(*a);
  }
  // A second definition of a macro or structure, and an entry that names
  // nothing, are refused at their lines.
  struct Case {
    std::vector<std::string> lines;
    AsmError error;
    int line;
  };
  const std::vector<Case> cases = {
      {{"#macro m()", " nop", "#endm", "#macro m()", " ret", "#endm", " m()"},
       AsmError::MacroExists,
       4},
      {{"struct pt, x, y", "struct pt, z", " nop"}, AsmError::StructExists, 2},
      {{" prgentry nothere", " nop"}, AsmError::EntryUndefined, 1},
      // A block a macro body opens ends with the body, not with the program.
      {{"#macro m()", "#ifdef FOO", " nop", "#endm", " m()", " ret"}, AsmError::MissingEndif, 2},
      {{" prgentry later+1", " nop", "laterx: nop"}, AsmError::EntryUndefined, 1},
  };
  for (const auto& c : cases) {
    auto a = assemble(c.lines, file);
    EXPECT_TRUE(hasError(*a, c.error)) << c.lines[0] << "\n" << errorsOf(*a);
    EXPECT_EQ(errorLinesOf(*a), std::set<int>{c.line}) << c.lines[0] << "\n" << errorsOf(*a);
  }
  // The first definitions stand and a defined entry is taken.
  auto a =
      assemble({"#macro m()", " nop", "#endm", " m()", " prgentry start+1", "start: ret"}, file);
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  EXPECT_EQ(a->EntryAddress, 0x19F1);
}

TEST(SourceFaults, AMessageInAMacroCalledFromAMacroNamesEveryCallFromTheUsersLine) {
  TempDir dir;
  const std::string file = dir.file("main.zq80asm"), inc = dir.file("m.zq80inc");
  ASSERT_TRUE(base::files::writeFile(inc, std::string("#macro inner(v)\n"
                                                      " ld a,v\n"
                                                      " ld b,\n"
                                                      "#endm\n"
                                                      "#macro outer(v)\n"
                                                      " nop\n"
                                                      " inner(v)\n"
                                                      "#endm\n"
                                                      "#macro top(v)\n"
                                                      " outer(v)\n"
                                                      "#endm\n")));
  base::RecordingOutputLog log;
  z80asm a;
  a.OutputLog = &log;
  a.Assemble(
      cpLines({" include \"m.zq80inc\"", " org 8000h", " inner(1)", " outer(2)", " top(300)"}),
      file);
  a.OutputLog = nullptr;
  std::string pane;
  for (const auto& l : log.lines) pane += l.text + "\n";
  // The chain runs from the user's line down to the call of the body that
  // holds the line; the line itself is named as before.
  const auto at = [&](const std::string& chain, int line) {
    return "(makróhívás: " + chain + ")   Hibakód: 2 [Sor: " + std::to_string(line) +
           "]  [Modul: " + inc + "]";
  };
  for (const std::string& expected :
       {at("3. sor, " + file, 3), at("4. sor, " + file + " -> 7. sor, " + inc, 3),
        at("5. sor, " + file + " -> 10. sor, " + inc + " -> 7. sor, " + inc, 3)})
    EXPECT_NE(pane.find(expected), std::string::npos) << expected << "\n" << pane;
  // A warning names the chain as an error does.
  EXPECT_NE(pane.find("kerül be (makróhívás: 5. sor, " + file + " -> 10. sor, " + inc +
                      " -> 7. sor, " + inc + ") [Sor: 2]"),
            std::string::npos)
      << pane;
}

TEST(SourceFaults, WhatTheExpansionFindsInABodyNamesEachCallOfIt) {
  // Faults the expansion itself finds (a word that is no mnemonic, a call
  // with the wrong count) are told once for each call, each naming its
  // chain of calls as the other passes' messages do; the definition's own
  // line is told once more, without a call.
  TempDir dir;
  const std::string file = dir.file("w.zq80asm");
  const PaneRun r = assembleWithPane(
      {"#macro wait(n)", "@w: halt", " djnzz @w", "#endm", "#macro twice(n)", " wait(n)",
       " wait(n, 1)", "#endm", " org 8000h", " wait(1)", " wait(2)", " wait(3)", " twice(4)"},
      file);
  std::string pane;
  for (const auto& e : r.errors) pane += e + "\n";
  const auto note = [&](const std::string& chain, int code, int line) {
    return " (makróhívás: " + chain + ")   Hibakód: " + std::to_string(code) +
           " [Sor: " + std::to_string(line) + "]";
  };
  const std::vector<std::string> expected = {
      "Hibás mnemonik: 'djnzz'   Hibakód: 3 [Sor: 3]",
      note("10. sor, " + file, 3, 3),
      note("11. sor, " + file, 3, 3),
      note("12. sor, " + file, 3, 3),
      note("13. sor, " + file + " -> 6. sor, " + file, 3, 3),
      "A makróhívás paramétereinek száma nem egyezik meg a definícióban megadott paraméter "
      "számmal!" +
          note("13. sor, " + file, 403, 7),
  };
  for (const auto& e : expected) EXPECT_NE(pane.find(e), std::string::npos) << e << "\n" << pane;
  EXPECT_EQ(r.errors.size(), expected.size()) << pane;
}

TEST(SourceFaults, LongExpressionsAndFreesOverPendingReferencesGiveThePeersBytes) {
  TempDir dir;
  // One line of many terms, and many parentheses deep, mixing the classes.
  std::string sum = "1", nested = "3";
  for (int i = 1; i < 16000; ++i) sum += i % 3 ? "+1" : "*1+1";
  for (int i = 0; i < 5000; ++i) nested = "(" + nested + "+1)";
  std::vector<std::string> ours = {" org 0", " dw " + sum,
                                   " dw " + nested + "*2-high(" + nested + ")"},
                           peer = {"", " .dw " + sum, " .dw " + nested + "*2-(" + nested + ">>8)"};
  // Routines that each end in free while forward calls wait, and macro
  // expansions whose implicit free meets them; the peer spells each local
  // label with its routine's number.
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& l : std::vector<std::string>{"r" + n + ":\tcall last", "\tjr @skip",
                                                         "\tnop", "@skip:\tdjnz @skip", "\tfree"}) {
      ours.push_back(l);
      std::string p = l;
      if (const size_t at = p.find("@skip"); at != std::string::npos) p.replace(at, 5, "s" + n);
      if (const size_t at = p.find("@skip"); at != std::string::npos) p.replace(at, 5, "s" + n);
      peer.push_back(p == "\tfree" ? "" : p);
    }
  }
  ours.insert(ours.begin() + 1, {"#macro wait()", "loop:\tdjnz loop", "\tcall last", "#endm"});
  peer.insert(peer.begin() + 1, {"", "", "", ""});
  for (int i = 0; i < 200; ++i) {
    ours.push_back("\twait()");
    peer.push_back("m" + std::to_string(i) + ":\tdjnz m" + std::to_string(i) + "\n\tcall last");
  }
  ours.push_back("last:\tret");
  peer.push_back("last:\tret");
  auto a = assemble(ours, dir.file("l.zq80asm"));
  EXPECT_EQ(a->ErrorCount, 0) << errorsOf(*a);
  const PeerVerdict p = runGnuAs(dir, peer);
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(bytesOf(*a), p.bytes);
  ASSERT_GE(p.bytes.size(), 2u);
  EXPECT_EQ(p.bytes[0] | p.bytes[1] << 8, 16000);
}

TEST(SourceFaults, AMacroDefinedInASkippedBlockDoesNotExistAsForGnuAs) {
  TempDir dir;
  // Ours and the peer's spelling of one source, line for line; the line of
  // the error both report, 0 when both take it with the same bytes.
  struct Case {
    std::vector<std::string> ours, peer;
    int errorLine;
  };
  const auto twoBodies = [](bool big) {
    return Case{{big ? "#define BIG" : "", "#ifdef BIG", "#macro m()", " ld a,1", "#endm", "#else",
                 "#macro m()", " ld a,2", "#endm", "#endif", " m()", " m()"},
                {big ? "BIG = 1" : "", ".ifdef BIG", ".macro m", " ld a,1", ".endm", ".else",
                 ".macro m", " ld a,2", ".endm", ".endif", " m", " m"},
                0};
  };
  const std::vector<Case> cases = {
      twoBodies(true),
      twoBodies(false),
      // Only in a block that is skipped: the call names nothing.
      {{"#ifdef NOPE", "#macro m()", " nop", "#endm", "#endif", " ld a,1", " m()"},
       {".ifdef NOPE", ".macro m", " nop", ".endm", ".endif", " ld a,1", " m"},
       7},
      // Blocks inside blocks; a definition in a taken block is there.
      {{"#define A", "#ifdef A", "#ifndef B", "#macro m()", " ret", "#endm", "#endif", "#endif",
        " m()"},
       {"A = 1", ".ifdef A", ".ifndef B", ".macro m", " ret", ".endm", ".endif", ".endif", " m"},
       0},
      {{"#ifdef A", "#else", "#ifdef B", "#else", "#macro m()", " halt", "#endm", "#endif",
        "#endif", " m()"},
       {".ifdef A", ".else", ".ifdef B", ".else", ".macro m", " halt", ".endm", ".endif", ".endif",
        " m"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ours[0] + " / " + c.ours[1]);
    auto ours = assemble(c.ours, dir.file("m.zq80asm"));
    const PeerVerdict peer = runGnuAs(dir, c.peer);
    if (c.errorLine == 0) {
      EXPECT_EQ(ours->ErrorCount, 0) << errorsOf(*ours);
      ASSERT_FALSE(peer.refused);
      EXPECT_EQ(bytesOf(*ours), peer.bytes);
      continue;
    }
    EXPECT_EQ(peer.errorLines, std::set<int>{c.errorLine});
    EXPECT_EQ(errorLinesOf(*ours), std::set<int>{c.errorLine}) << errorsOf(*ours);
  }
}
