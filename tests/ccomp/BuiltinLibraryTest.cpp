/*
 * Checks the two embedded library texts against their source files under TVC_SOURCE_DIR, then
 * checks that builtinLibraryLines() returns their decoded lines, one text after the other.
 */
#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/Text.h"
#include "ccomp/linker/BuiltinLibrary.h"

namespace {

std::string fileText(const char* name) {
  auto text = base::files::readText(std::string(TVC_SOURCE_DIR) + "/ccomp/linker/library/" + name);
  // An unreadable file becomes a marker text, so the comparison fails with a visible reason
  // instead of dereferencing an empty result.
  return text ? *text : std::string("<missing>");
}

TEST(BuiltinLibrary, EmbedsTheTwoFilesByteForByte) {
  EXPECT_EQ(ccomp::memoInsideClibText(), fileText("MemoInsideClib.alnk"));
  EXPECT_EQ(ccomp::memoBaseLibAsmText(), fileText("MemoBaseLibAsm.alnk"));
}

TEST(BuiltinLibrary, JoinsTheInsideLibraryFirst) {
  base::StringList first, second;
  first.setText(base::text::decodeSourceFile(ccomp::memoInsideClibText()));
  second.setText(base::text::decodeSourceFile(ccomp::memoBaseLibAsmText()));
  const auto joined = ccomp::builtinLibraryLines();
  ASSERT_EQ(joined.count(), first.count() + second.count());
  for (int i = 0; i < first.count(); ++i) EXPECT_EQ(joined[i], first[i]);
  for (int i = 0; i < second.count(); ++i) EXPECT_EQ(joined[first.count() + i], second[i]);
  EXPECT_EQ(second[0], ";ver: C alap lib (v:1.0.2)");
}

}  // namespace
