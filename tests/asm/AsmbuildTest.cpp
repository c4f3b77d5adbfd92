// tools/asmbuild as people run it: its help and usage, a source named without
// a folder, a CAS file that cannot be written, and a source too large to read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "base/Files.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"

using tvc::test::TempDir;

namespace {
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs asmbuild with the arguments (a shell text) in folder.
ToolRun asmbuild(const TempDir& dir, const std::string& folder, const std::string& args) {
  const std::string cmd = "cd '" + folder + "' && '" + tvc::test::binPath("asmbuild") + "' " +
                          args + " >'" + dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
  ToolRun r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = base::files::readText(dir.file("out.txt")).value_or("");
  r.err = base::files::readText(dir.file("err.txt")).value_or("");
  return r;
}
}  // namespace

TEST(Asmbuild, HelpListsTheOptionsAndBadUsageExitsTwo) {
  TempDir dir;
  const ToolRun help = asmbuild(dir, dir.path(), "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: asmbuild ", 0), 0u) << help.out;
  for (const char* option : {"\n  -I DIR ", "\n  --no-autorun ", "\n  -o FILE.cas ", "\n  --help "})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  for (const char* bad : {"", "--bogus x.zq80asm", "a.zq80asm b.zq80asm", "x.zq80asm -o"}) {
    const ToolRun r = asmbuild(dir, dir.path(), bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err.rfind("usage: asmbuild ", 0), 0u) << bad << ": " << r.err;
    EXPECT_EQ(r.out, "") << bad;
  }
}

TEST(Asmbuild, ASourceNamedWithoutAFolderFindsItsIncludes) {
  TempDir dir;
  ASSERT_TRUE(base::files::writeFile(dir.file("defs.zq80inc"), std::string("VALUE equ 42\n")));
  ASSERT_TRUE(base::files::writeFile(dir.file("main.zq80asm"),
                                     std::string(" include \"defs.zq80inc\"\n ld a,VALUE\n")));
  const ToolRun r = asmbuild(dir, dir.path(), "main.zq80asm");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto cas = base::files::readFile(dir.file("main.cas"));
  ASSERT_TRUE(cas);
  ASSERT_EQ(cas->size(), 144u + 2);
  EXPECT_EQ((*cas)[144], 0x3E);
  EXPECT_EQ((*cas)[145], 42);
}

TEST(Asmbuild, AnOutputThatCannotBeWrittenFailsTheBuild) {
  TempDir dir;
  ASSERT_TRUE(base::files::writeFile(dir.file("p.zq80asm"), std::string(" nop\n")));
  const ToolRun r = asmbuild(dir, dir.path(), "-o missing/p.cas p.zq80asm");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Sikeres fordítás!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A kimeneti fájl nem írható: missing/p.cas"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A program fordítása nem sikerült!"), std::string::npos) << r.out;
  EXPECT_FALSE(base::files::exists(dir.file("missing")));

  // The files the source asks for count the same way.
  ASSERT_TRUE(base::files::writeFile(dir.file("q.zq80asm"), std::string(" genlist\n nop\n")));
  ASSERT_EQ(::mkdir(dir.file("q.lst").c_str(), 0755), 0);  // a folder where the listing goes
  const ToolRun q = asmbuild(dir, dir.path(), "q.zq80asm");
  EXPECT_EQ(q.status, 1);
  EXPECT_EQ(q.out.find("Sikeres fordítás!"), std::string::npos) << q.out;
  EXPECT_FALSE(base::files::exists(dir.file("q.cas")));
}

TEST(Asmbuild, ASourceTooLargeIsRefusedWithItsBound) {
  TempDir dir;
  const std::string big = dir.file("big.zq80asm");
  std::ofstream(big).flush();
  ASSERT_EQ(::truncate(big.c_str(), 40LL << 30), 0);  // sparse: next to no disk
  const ToolRun r = asmbuild(dir, dir.path(), "big.zq80asm");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "asmbuild: a forrásfájl túl nagy: big.zq80asm (legfeljebb 32 MB)\n");
  EXPECT_EQ(r.out, "");
}

TEST(Asmbuild, NoOutputIsWrittenOverAFileTheBuildReads) {
  // Every kind of output named like every kind of input: the source itself,
  // an include file and an incbin file. The build is refused with a message
  // naming the file, and no file changes or appears.
  struct Case {
    std::string source;  // its file name
    std::string text;    // its lines; "IN" stands for the input's file name
    std::string input;   // the file read besides the source ("" for none)
    std::string args;    // asmbuild's options before the source
  };
  const std::vector<Case> cases = {
      // The CAS file named with -o.
      {"s.zq80asm", " nop\n", "", "-o s.zq80asm"},
      {"s.zq80asm", " include \"IN\"\n", "inc.zq80inc", "-o inc.zq80inc"},
      {"s.zq80asm", " incbin \"IN\"\n", "data.bin", "-o data.bin"},
      // The CAS file beside the source.
      {"x.cas", " nop\n", "", ""},
      {"p.zq80asm", " include \"IN\"\n", "p.cas", ""},
      {"p.zq80asm", " incbin \"IN\"\n", "p.cas", ""},
      // The binary genbin asks for.
      {"x.bin", " genbin\n nop\n", "", ""},
      {"p.zq80asm", " genbin\n include \"IN\"\n", "p.bin", ""},
      {"sprites.zq80asm", " genbin\n incbin \"IN\"\n", "sprites.bin", ""},
      // The listing genlist asks for.
      {"x.lst", " genlist\n nop\n", "", ""},
      {"p.zq80asm", " genlist\n include \"IN\"\n", "p.lst", ""},
      {"p.zq80asm", " genlist\n incbin \"IN\"\n", "p.lst", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.input + " " + c.args);
    TempDir dir;
    std::string text = c.text;
    if (const size_t at = text.find("IN"); at != std::string::npos) text.replace(at, 2, c.input);
    ASSERT_TRUE(base::files::writeFile(dir.file(c.source), text));
    if (!c.input.empty()) {
      ASSERT_TRUE(base::files::writeFile(dir.file(c.input), std::string(" nop\n")));
    }
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      files[e.path().filename().string()] = *base::files::readText(e.path().string());

    const ToolRun r = asmbuild(dir, dir.path(), c.args + " " + c.source);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("A kimeneti fájl a fordítás bemenete, nem írható felül: "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Sikeres fordítás!"), std::string::npos) << r.out;
    std::map<std::string, std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename() != "out.txt" && e.path().filename() != "err.txt")
        after[e.path().filename().string()] = *base::files::readText(e.path().string());
    EXPECT_EQ(after, files);
  }
}

TEST(Asmbuild, AFailedBuildRemovesNoOutputOfAnEarlierOne) {
  TempDir dir;
  const std::string source = dir.file("p.zq80asm");
  ASSERT_TRUE(base::files::writeFile(source, std::string(" genbin\n genlist\n nop\n")));
  ASSERT_EQ(asmbuild(dir, dir.path(), "p.zq80asm").status, 0);
  std::map<std::string, std::optional<base::files::Bytes>> earlier;
  for (const char* ext : {".cas", ".bin", ".lst"}) {
    const std::string path = dir.file(std::string("p") + ext);
    ASSERT_EQ(::system(("touch -d '-1 minute' '" + path + "'").c_str()), 0);
    earlier[ext] = base::files::readFile(path);
    ASSERT_TRUE(earlier[ext]) << ext;
  }

  // The same source with a fault: every earlier file stays as it was, and
  // the pane says which of them the source has passed.
  ASSERT_TRUE(base::files::writeFile(source, std::string(" genbin\n genlist\n jp nowhere\n")));
  const ToolRun r = asmbuild(dir, dir.path(), "p.zq80asm");
  EXPECT_EQ(r.status, 1);
  for (const char* ext : {".cas", ".bin", ".lst"}) {
    EXPECT_EQ(base::files::readFile(dir.file(std::string("p") + ext)), earlier[ext]) << ext;
    EXPECT_NE(r.out.find(std::string("Az előző fordítás kimenete régebbi a forrásnál: p") + ext),
              std::string::npos)
        << r.out;
  }
  // An include file the build refuses is still its input: a failed build
  // whose listing would be that file leaves it as it is.
  ASSERT_TRUE(base::files::writeFile(source, std::string(" genlist\n include \"p.lst\"\n")));
  { std::ofstream(dir.file("p.lst")) << " nop\n"; }
  std::filesystem::resize_file(dir.file("p.lst"), base::files::kMaxWholeFileSize + 1);
  const ToolRun refused = asmbuild(dir, dir.path(), "p.zq80asm");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(base::files::fileSize(dir.file("p.lst")), base::files::kMaxWholeFileSize + 1)
      << refused.out;
  // A source that cannot be read is said so in Hungarian.
  const ToolRun missing = asmbuild(dir, dir.path(), "missing.zq80asm");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "asmbuild: a forrásfájl nem olvasható: missing.zq80asm\n");
}
