// The ccbuild tool: files it writes and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "base/Files.h"
#include "tests/base/TempDir.h"

namespace {

int run(const std::string& arguments) {
  const int status = std::system(
      (std::string(TVC_BIN_DIR) + "/ccbuild " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Ccbuild, WritesTheAssemblyAndTheCasFile) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("prog.c")) << "int r;\nmain() { r = strlen(\"abc\"); }\n";
  EXPECT_EQ(run("--opt 1 --heap 16384,512 " + dir.file("prog.c")), 0);
  const auto text = base::files::readText(dir.file("prog.gen.zq80asm"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\tmblock $4000"), std::string::npos);
  const auto cas = base::files::readFile(dir.file("prog.cas"));
  ASSERT_TRUE(cas);
  ASSERT_GT(cas->size(), 144u);
  EXPECT_EQ((*cas)[0], 0x11);
}

TEST(Ccbuild, ExitStatus) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("bad.c")) << "main() { x = ; }\n";
  EXPECT_EQ(run(dir.file("bad.c")), 1);
  EXPECT_FALSE(base::files::exists(dir.file("bad.cas")));
  EXPECT_EQ(run("--heap 12 " + dir.file("bad.c")), 2);
  EXPECT_EQ(run(dir.file("missing.c")), 2);
}

}  // namespace
