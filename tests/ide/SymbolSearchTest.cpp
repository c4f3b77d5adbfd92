#include <gtest/gtest.h>

#include "ide/SymbolSearch.h"

namespace ide {
namespace {

const std::vector<SymbolRow> kRows = {{"Abc", "Cimke"},  {"xab", "Cimke"},    {"ABLAK", "Konstans"},
                                      {"loop", "Cimke"}, {"abc", "Konstans"}, {"Ábel", "Cimke"},
                                      {"other", "Point"}};

std::vector<bool> v(std::initializer_list<int> bits) {
  std::vector<bool> out;
  for (int b : bits) out.push_back(b != 0);
  return out;
}

TEST(SymbolFilter, PrefixAnywhereAndConstants) {
  struct Case {
    std::string filter;
    bool hideConstants;
    std::vector<bool> want;
  } cases[] = {
      {"ab", false, v({1, 0, 1, 0, 1, 0, 0})},   {"AB", false, v({1, 0, 1, 0, 1, 0, 0})},
      {"*ab", false, v({1, 1, 1, 0, 1, 0, 0})},  {"ab", true, v({1, 0, 0, 0, 0, 0, 0})},
      {"", true, v({1, 1, 0, 1, 0, 1, 1})},      {"", false, v({1, 1, 1, 1, 1, 1, 1})},
      {"ábel", false, v({0, 0, 0, 0, 0, 1, 0})}, {"*", false, v({1, 1, 1, 1, 1, 1, 1})},
      {"zzz", false, v({0, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    const auto got = LabelFilterVisibility(kRows, c.filter, c.hideConstants);
    ASSERT_TRUE(got) << c.filter;
    EXPECT_EQ(*got, c.want) << c.filter << " " << c.hideConstants;
  }
}

TEST(SymbolFilter, TypingIntoAnEmptyGridChangesNothing) {
  EXPECT_FALSE(LabelFilterVisibility({{"", ""}}, "ab", false));
  EXPECT_FALSE(LabelFilterVisibility({}, "ab", true));
  // Clearing the filter still shows the one empty row.
  EXPECT_EQ(*LabelFilterVisibility({{"", ""}}, "", false), v({1}));
}

TEST(SymbolSearch, WholeNameStepsForwardWithoutWrapping) {
  // Searching the same whole name twice goes to the next row of that name,
  // never back to the first one.
  int row = FindLabelRow(kRows, 2, "abc");
  EXPECT_EQ(row, 4);
  EXPECT_EQ(FindLabelRow(kRows, 1, "ABC"), 4);
  EXPECT_EQ(FindLabelRow(kRows, row, "abc"), -1);
  EXPECT_EQ(FindLabelRow(kRows, 0, "abc"), 4);  // the current row matches already
  EXPECT_EQ(FindLabelRow(kRows, 1, "ab"), -1);  // whole names only
}

TEST(SymbolSearch, StarSearchesInside) {
  EXPECT_EQ(FindLabelRow(kRows, 0, "*ab"), 1);  // row 0 matches already: the next one
  EXPECT_EQ(FindLabelRow(kRows, 3, "*ab"), 4);
  EXPECT_EQ(FindLabelRow(kRows, 0, " *oop"), 3);
  EXPECT_EQ(FindLabelRow(kRows, 0, "*ÁB"), 5);
  EXPECT_EQ(FindLabelRow(kRows, 6, "*ab"), -1);
}

}  // namespace
}  // namespace ide
