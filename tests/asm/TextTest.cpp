// The line normaliser, the data-item splitter and the opcode emitter.
#include <gtest/gtest.h>

#include "AsmTestUtil.h"
#include "asm/CSymbolLabel.h"
#include "asm/SymbolTable.h"
#include "asm/WordTable.h"

using namespace tvc::test;

TEST(AsmText, NormalisedLines) {
  z80asm a;
  struct Case {
    const char* line;
    const char* normalised;
  };
  // Inside parentheses blanks vanish, while outside them a run shrinks to one blank even beside a
  // comma: "ld\t\tb , c" gives "ld b , c". Quoted text keeps its two spaces, and the apostrophe of
  // af' opens no string, or "; swap" would stay in the result. A bracketed part at the start of
  // the line is dropped, but the same brackets in quotes are data.
  const Case cases[] = {
      {"\tld a,(ix + 5) ; load", "ld a,(ix+5)"}, {"  lbl:   ld\t\tb , c", "lbl: ld b , c"},
      {" db \"a  b\"  ; x", "db \"a  b\""},      {" ex af,af' ; swap", "ex af,af'"},
      {"[4\t19EF:\t00\t\t]\tnop", "nop"},        {" db \"[x]\"", "db \"[x]\""},
  };
  for (const auto& c : cases) EXPECT_EQ(a.NormaliseLine(c.line, 0, false), c.normalised) << c.line;
  EXPECT_EQ(a.ErrorCount, 0);

  std::string seen;
  a.OnError = [&](const std::string& text) { seen = text; };
  // A refused line comes back exactly as given, leading blank included, and the reason goes to
  // OnError.
  EXPECT_EQ(a.NormaliseLine(" ld a,(5", 0, true), " ld a,(5");
  // The message arrives in cp1250, so it is converted before it meets this file's UTF-8 literal;
  // the next message is compared as raw cp1250 bytes instead.
  EXPECT_EQ(base::text::cp1250ToUtf8(seen), "Hiányzó zárójel!");
  EXPECT_EQ(a.NormaliseLine(" db \"abc", 0, true), " db \"abc");
  EXPECT_EQ(seen, "Hi\xE1nyz\xF3 \" - karakter!");
  EXPECT_EQ(a.ErrorCount, 0);  // single-line mode counts nothing
}

TEST(AsmText, DataItemsAndOpcodes) {
  std::string rest = "\"abc\", 1 , 2 + 3";
  std::vector<std::string> items;
  // Each call takes the first item off rest itself, so the loop moves on without an index, and an
  // empty item marks the end.
  for (std::string item = z80asm::NextDataItem(rest); !item.empty();
       item = z80asm::NextDataItem(rest))
    items.push_back(item);
  // The string keeps its quotes, while a number or expression loses its blanks, so " 2 + 3" comes
  // out as "2+3".
  EXPECT_EQ(items, (std::vector<std::string>{"\"abc\"", "1", "2+3"}));
  rest = "'open";
  // An unclosed quote gives a marker text, not an empty item, so a loop that only stops on empty
  // would take it for data.
  EXPECT_EQ(z80asm::NextDataItem(rest), "#HIBA#");

  z80asm a;
  struct Case {
    uint16_t prefix, displacement;
    bool cb;
    std::vector<uint8_t> bytes;
  };
  // A displacement of 0x100 lies outside a byte and stands for none, so no byte is written for it.
  // With CbGroup the displacement goes before the opcode (DD CB 05 06), without it after (DD 06
  // 05).
  const Case cases[] = {{0xDD, 0x05, true, bytes({0xDD, 0xCB, 0x05, 0x06})},
                        {0xDD, 0x05, false, bytes({0xDD, 0x06, 0x05})},
                        {0, 0x100, true, bytes({0xCB, 0x06})},
                        {0xFD, 0x100, false, bytes({0xFD, 0x06})}};
  for (const auto& c : cases) {
    a.Address = 0x100;
    a.IndexPrefix = c.prefix;
    a.Displacement = c.displacement;
    a.CbGroup = c.cb;
    EXPECT_EQ(a.EmitOpcode(0x06), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(a.Memory + 0x100, a.Memory + 0x100 + c.bytes.size()), c.bytes);
  }
  // Address wraps at 16 bits: a byte put at FFFFh leaves it at 0.
  a.Address = 0xFFFF;
  a.EmitByte(1);
  EXPECT_EQ(a.Address, 0);
  // The input has to be cp1250; each accented letter becomes one byte of the target's own set (Á
  // is 80h, ő is 95h), and plain letters stay.
  EXPECT_EQ(z80asm::TargetCharString(base::text::utf8ToCp1250("Árvíztűrő")),
            "\x80rv\x92zt\x98r\x95");
}

TEST(AsmText, WordTableKeepsIndicesThroughGrowthAndRepeats) {
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) words.push_back(std::to_string(i).insert(0, 1, 'w'));
  words.push_back("w7");  // a repeat takes index 300, yet w7 stays at 7
  words.push_back("last");
  const asmtext::WordTable table(words);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(table.find(words[static_cast<size_t>(i)]), i);
  // The repeated w7 still uses up a position, so the 302nd word has index 301.
  EXPECT_EQ(table.find("last"), 301);
  // Lookup minds the case, and -1 means not found, for the empty word and for a table without
  // words too.
  EXPECT_EQ(table.find("W7"), -1);
  EXPECT_EQ(table.find(""), -1);
  EXPECT_EQ(asmtext::WordTable().find("w1"), -1);
}

TEST(AsmText, SymbolTableDropsPrefixedNamesFromAnyPointAndFindsTheRest) {
  // Names of three kinds at mixed places; every removal from every starting
  // point leaves exactly the others findable, in their order.
  for (size_t from = 0; from <= 40; from += 7) {
    asmtext::SymbolTable t;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      // "@mx" shares its first two characters with the prefix "@m_", so a comparison that stops
      // too early would remove these names as well.
      const std::string name = (i % 3 == 0 ? "@m_" : i % 3 == 1 ? "@mx" : "g") + std::to_string(i);
      asmtext::SymbolTable::Record r;
      r.Value = static_cast<uint16_t>(i);
      t.add(name, r);
      names.push_back(name);
    }
    // Only records at from or later may go. With from 35 these are @m_36 and @m_39, which leaves
    // 38 names, and the older @m_ names stay findable.
    t.removePrefixed("@m_", from);
    std::vector<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i)
      if (i < from || names[i].rfind("@m_", 0) != 0) expected.push_back(names[i]);
    ASSERT_EQ(t.size(), expected.size()) << from;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(t.Name(i), expected[i]);
      EXPECT_EQ(t.find(expected[i]), static_cast<int>(i)) << expected[i];
    }
    for (size_t i = from; i < names.size(); ++i)
      if (names[i].rfind("@m_", 0) == 0) {
        EXPECT_EQ(t.find(names[i]), -1) << names[i];
      }
    asmtext::SymbolTable::Record r;
    // A new name must take the first position after the survivors: with from 0, 14 of the 40 names
    // go and "late" gets 26.
    EXPECT_EQ(t.add("late", r), static_cast<int>(expected.size()));
    EXPECT_EQ(t.find("late"), static_cast<int>(expected.size()));
  }
}

TEST(AsmText, SymbolTableTakesOutAtOnceAndDropsOnTheNextRebuild) {
  // Every fifth name taken out, then a prefix dropped from each starting
  // point and the rest compacted: the others stay findable in their order,
  // and each kept position moves with its record.
  for (size_t from = 0; from <= 40; from += 7) {
    asmtext::SymbolTable t;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      names.push_back((i % 3 == 0 ? "@m_" : "g") + std::to_string(i));
      t.add(names.back(), {});
    }
    for (size_t i = 0; i < names.size(); i += 5) t.remove(i);
    // Texts set and set again move with their record.
    t.SetExpression(2, "last+1");
    t.SetStructType(2, "point");
    t.SetExpression(2, "end-2");
    t.SetStructType(4, "rect");
    // A removed name is lost to find at once, but its position stays occupied until the rebuild,
    // so names[6] is still at 6.
    EXPECT_TRUE(t.removed(5));
    EXPECT_EQ(t.find(names[5]), -1);
    EXPECT_EQ(t.find(names[6]), 6);
    // Position 10 belongs to a removed record and 40 is one past the end; both must still come out
    // as valid places in the rebuilt table.
    const size_t original[] = {0, 10, 26, 40};
    size_t positions[] = {0, 10, 26, 40};
    // Both calls adjust the same four variables, so the second starts from the positions the first
    // has left.
    t.removePrefixed("@m_", from, {&positions[0], &positions[1], &positions[2], &positions[3]});
    t.compact({&positions[0], &positions[1], &positions[2], &positions[3]});
    EXPECT_EQ(t.removedCount(), 0u);
    std::vector<std::string> expected;
    // A position moves to the number of survivors before it. With from 0, names 1, 2, 4, 7 and 8
    // survive below 10, so 10 becomes 5, and the end mark 40 becomes 21.
    size_t keptBefore[41] = {};
    for (size_t i = 0; i < names.size(); ++i) {
      keptBefore[i] = expected.size();
      if (i % 5 != 0 && (i < from || names[i].rfind("@m_", 0) != 0)) expected.push_back(names[i]);
    }
    keptBefore[40] = expected.size();
    ASSERT_EQ(t.size(), expected.size()) << from;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(t.Name(i), expected[i]);
      EXPECT_FALSE(t.removed(i));
      EXPECT_EQ(t.find(expected[i]), static_cast<int>(i)) << expected[i];
    }
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(positions[k], keptBefore[original[k]]) << from << " " << original[k];
    // The indices depend on from, so the records are looked up by name again; with from 0, g2 has
    // moved from 2 to 1.
    const size_t g2 = static_cast<size_t>(t.find("g2")), g4 = static_cast<size_t>(t.find("g4"));
    EXPECT_EQ(t.Expression(g2), "end-2");
    EXPECT_EQ(t[g2].StructType, "point");
    EXPECT_EQ(t.Expression(g4), "");
    EXPECT_EQ(t.StructType(g4), "rect");
    EXPECT_EQ(t.Expression(t.size() - 1), "");
  }
}

TEST(AsmText, CSymbolLabelsRoundTrip) {
  for (const std::string name : {"main", "qsort", "Font_1", "\xE1rv\xED"}) {
    const std::string label = asmtext::CSymbolLabel(name);
    EXPECT_EQ(label, "q" + name);
    EXPECT_TRUE(asmtext::IsCSymbolLabel(label)) << label;
    EXPECT_EQ(asmtext::CNameOfLabel(label), name);
  }
  // Only a small q at the very start makes a label; other texts, the empty one included, come back
  // unchanged.
  for (const std::string label : {"", "main", "Qmain", "cc12", "_q"}) {
    EXPECT_FALSE(asmtext::IsCSymbolLabel(label)) << label;
    EXPECT_EQ(asmtext::CNameOfLabel(label), label);
  }
}
