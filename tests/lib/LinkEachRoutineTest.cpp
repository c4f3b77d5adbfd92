// Every routine of the built-in library, linked alone the way a compile links it (the program
// frame first, then the routine with everything it names), assembles without an error under
// both compilers: its dependencies are complete.
#include <gtest/gtest.h>

#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "tests/lib/LibHarness.h"

namespace libtest {
namespace {

TEST(LinkEachRoutine, AssemblesAloneUnderBothCompilers) {
  const base::StringList lines = ccomp::builtinLibraryLines();
  const ccomp::AutoLinker linker(&lines);
  for (const auto& entry : linker.Index) {
    for (Compiler c : {Compiler::SmallC, Compiler::FastC}) {
      const Program p = build(c, {entry.Name});
      EXPECT_EQ(p.errors, 0) << entry.Name << (c == Compiler::SmallC ? " (Small C)" : " (Fast C)")
                             << "\n"
                             << p.errorText;
      // The Fast C data area stands directly before a function's entry.
      const std::string area = entry.Name + "_data_area";
      if (c == Compiler::FastC && p.has(area) && p.has(entry.Name)) {
        EXPECT_LT(p.symbol(area), p.symbol(entry.Name)) << entry.Name;
      }
    }
  }
}

}  // namespace
}  // namespace libtest
