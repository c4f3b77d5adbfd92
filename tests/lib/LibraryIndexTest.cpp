// The built-in routine library as the auto-linker reads it: every header parses, every name a
// header refers to exists, and the browser finds the documentation each routine points to.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "base/Text.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"

namespace {

using ccomp::AutoLinker;

class BuiltinIndex : public ::testing::Test {
 protected:
  base::StringList lines = ccomp::builtinLibraryLines();
  AutoLinker linker{&lines};
};

TEST_F(BuiltinIndex, ParsesCleanlyWithItsVersionColourAndConstants) {
  EXPECT_TRUE(linker.Problems.empty()) << linker.Problems.text();
  ASSERT_FALSE(linker.Index.empty());
  for (const auto& e : linker.Index) {
    EXPECT_EQ(e.Version, "C alap lib (v:1.0.2)") << e.Name;
    EXPECT_EQ(e.BackColor, 230 + 256 * 225 + 65536 * 244) << e.Name;
    EXPECT_EQ(e.TextColor, 0) << e.Name;
  }
  EXPECT_EQ(linker.DefLines.count(), 127);
  // A few constants across the groups, as the compilers will read them.
  for (const char* want : {"KEY_7\t\t\t128+256", "KEY_INS\t\t\t1+2048", "KEY_4\t\t\t128",
                           "JOY2_UP\t\t\t2+2304", "INTINC\t\t\t2845", "SNDOFF\t\t\t4095"}) {
    bool found = false;
    for (int i = 0; i < linker.DefLines.count(); ++i)
      found = found || linker.DefLines[i] == std::string(";def:\t") + want;
    EXPECT_TRUE(found) << want;
  }
}

// The browser shows the descriptions in its "Leírás" column and page: they are
// Hungarian, read as CP1250 like every library text.
TEST_F(BuiltinIndex, TheDescriptionsAreHungarian) {
  const std::set<std::string> english = {"the",  "and",  "of",      "when",
                                         "with", "into", "returns", "gives"};
  for (const auto& e : linker.Index) {
    // A UTF-8 accented letter read as CP1250 would show as "Ă" or "Ĺ" before another sign.
    for (char c : e.Remark) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte != 0xC3 && byte != 0xC5)
          << e.Name << ": " << base::text::cp1250ToUtf8(e.Remark);
    }
    std::string word;
    for (char c : e.Remark + " ") {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        continue;
      }
      EXPECT_FALSE(english.count(word)) << e.Name << ": " << word;
      word.clear();
    }
  }
  const int cls = linker.FindRoutine("qCls");
  ASSERT_GE(cls, 0);
  EXPECT_EQ(linker.Index[static_cast<size_t>(cls)].Remark,
            base::text::msg("Az 5-ös rendszerhívással (CLS) törli a képernyőt."));
}

TEST_F(BuiltinIndex, EveryReferenceResolvesAndEveryRoutineIsDescribed) {
  for (const auto& e : linker.Index) {
    if (!e.Alias.empty()) {
      EXPECT_GE(linker.FindRoutine(e.Alias), 0) << e.Name << " -> " << e.Alias;
    }
    if (!e.Related.empty()) {
      base::StringList related;
      AutoLinker::SplitNameList(related, e.Related);
      for (int i = 0; i < related.count(); ++i)
        EXPECT_GE(linker.FindRoutine(related[i]), 0) << e.Name << " @" << related[i];
    }
    EXPECT_FALSE(e.Use.empty()) << e.Name;
    EXPECT_FALSE(e.Remark.empty()) << e.Name;
    EXPECT_FALSE(e.Author.empty()) << e.Name;
    base::StringList anchors;
    AutoLinker::SplitNameList(anchors, e.List);
    EXPECT_GT(anchors.count(), 0) << e.Name;
    for (int i = 0; i < anchors.count(); ++i)
      EXPECT_GE(linker.FindDocAnchor(anchors[i]), 0) << e.Name << " lists " << anchors[i];
  }
}

// The names the two code generators and the program frame ask for.
TEST_F(BuiltinIndex, HoldsEveryNameTheCompilersCall) {
  const char* names[] = {"MIAINSEQ",
                         "MINDIG",
                         "CCMULT",
                         "CCDIV",
                         "CCUDIV",
                         "FCUDIV",
                         "CCASR",
                         "CCASL",
                         "CLOGSR",
                         "CCOR",
                         "CCXOR",
                         "CCAND",
                         "CCSUB",
                         "CCEQ",
                         "CCNE",
                         "CCLT",
                         "CCGT",
                         "CCLE",
                         "CCGE",
                         "CCULT",
                         "CCUGT",
                         "CCULE",
                         "CCUGE",
                         "CCCMP",
                         "CCNEG",
                         "CCCOM",
                         "CCLNEG",
                         "CCLAND",
                         "CCLOR",
                         "CCSWITCH",
                         "CCDCAL",
                         "CC_CALL_PARAM",
                         "CC_CALL_FUNC",
                         "CC_STORE_FUNC_PARAM",
                         "CC_LOAD_SCHAR_HL",
                         "CC_SFETCH_HL",
                         "CC_LOAD_SCHAR_DE",
                         "CC_SFETCH_DE",
                         "CC_HL_FROM_ADDR_HL",
                         "CC_DE_FROM_ADDR_DE",
                         "CC_STORE_HL_TO_ADDR_FROM_STACK",
                         "CC_STORE_HL_TO_ADDR_DE",
                         "qstrlen",
                         "qstrcpy",
                         "qstrcat",
                         "qstrcmp",
                         "qmemcpy",
                         "qmemcmp",
                         "qmemset",
                         "qitoa",
                         "qutoa",
                         "qitos",
                         "qutos",
                         "qabs",
                         "qUINT",
                         "qMin",
                         "qMax",
                         "qUMin",
                         "qUMax",
                         "qchr",
                         "qSortByInt",
                         "qTrimLeft",
                         "qTrimRight",
                         "qTrimLeftRight",
                         "qFindByte",
                         "qisqrt",
                         "qSqrtFast",
                         "qDI",
                         "qEI",
                         "qPrnConsole",
                         "qGraphics",
                         "qCls",
                         "qPrintStr",
                         "qPrintStrAt",
                         "qPrintStrPos",
                         "qSetBeamPos",
                         "qSetBeam",
                         "qSetInk",
                         "qSetPaper",
                         "qSetBorder",
                         "qSetPalette",
                         "qSetPalette4",
                         "qOut",
                         "qPoke",
                         "qPokeW",
                         "qPeek",
                         "qPeekW",
                         "qIsKeyDown",
                         "qIsKeyPress",
                         "qWaitForKeyDown",
                         "qWaitForKeyPress",
                         "qReadKeyMatrix",
                         "qIncTimer",
                         "qInitInterrupt",
                         "qCloseInterrupt",
                         "qDefUserIT",
                         "qSetRasterITPos",
                         "qSound",
                         "qSetVFlag",
                         "qSetMode",
                         "qSetStyle",
                         "qSetRate",
                         "qSetDelay",
                         "qSndIRQ",
                         "qDefineChar",
                         "qSleep",
                         "qSleepKeyDown",
                         "qSleepKeyPress",
                         "qGetKeyDown",
                         "qGetKeyPress"};
  for (const char* n : names) EXPECT_GE(linker.FindRoutine(n), 0) << n;
}

TEST_F(BuiltinIndex, FrameAndInterruptsLinkIntoFront) {
  linker.ClearLinkLists();
  // Each interrupt entry is a routine of its own: a program that writes one of them itself
  // keeps the library's others.
  linker.LinkRoutine("qInitInterrupt", &linker.Pending);
  EXPECT_TRUE(linker.Pending.empty());
  std::set<std::string> linked;
  for (int i = 0; i < linker.LinkedNames.count(); ++i) linked.insert(linker.LinkedNames[i]);
  EXPECT_EQ(linked, (std::set<std::string>{"qInitInterrupt", "IT_BASE"}));
  linker.LinkRoutine("qDefUserIT", &linker.Pending);
  linker.LinkRoutine("qCloseInterrupt", &linker.Pending);
  EXPECT_TRUE(linker.Pending.empty());
  linked.clear();
  for (int i = 0; i < linker.LinkedNames.count(); ++i) linked.insert(linker.LinkedNames[i]);
  // The handler reads the keys and counts with the library's own entries, whatever the
  // program calls its routines.
  EXPECT_EQ(linked, (std::set<std::string>{"qInitInterrupt", "IT_BASE", "qDefUserIT",
                                           "READ_KEY_MATRIX", "INC_TIMER", "qCloseInterrupt"}));
  // The dependencies stand before the routine that calls them.
  const std::string front = linker.Front.text();
  EXPECT_LT(front.find("READ_KEY_MATRIX:"), front.find("qDefUserIT:"));
  EXPECT_LT(front.find("INC_TIMER:"), front.find("qDefUserIT:"));
}

}  // namespace
