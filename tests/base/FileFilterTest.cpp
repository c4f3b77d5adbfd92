// Dialog filters in their pair form, as Qt's file dialogs take them.
#include <gtest/gtest.h>

#include "base/FileFilter.h"

namespace base {
namespace {

TEST(FileDialogFilters, PairsBecomeEntriesWithTheirPatterns) {
  EXPECT_EQ(fileDialogFilters("Song|*.sng|Minden file (*.*)|*.*"),
            (std::vector<std::string>{"Song (*.sng)", "Minden file (*.*)"}));
  EXPECT_EQ(fileDialogFilters("Cas|*.cas"), std::vector<std::string>{"Cas (*.cas)"});
  EXPECT_TRUE(fileDialogFilters("").empty());
  EXPECT_TRUE(fileDialogFilters("lonely").empty());  // a text without its pattern
}

}  // namespace
}  // namespace base
