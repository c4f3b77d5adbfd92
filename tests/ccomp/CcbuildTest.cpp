// The ccbuild tool: files it writes, its help and its exit status.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs a tool of the build with the arguments (a shell word list).
ToolRun run(const tvc::test::TempDir& dir, const std::string& tool, const std::string& arguments) {
  const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
  const int status = std::system(
      (tvc::test::binPath(tool) + " " + arguments + " >'" + out + "' 2>'" + err + "'").c_str());
  ToolRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = base::files::readText(out).value_or("");
  r.err = base::files::readText(err).value_or("");
  return r;
}

ToolRun ccbuild(const tvc::test::TempDir& dir, const std::string& arguments) {
  return run(dir, "ccbuild", arguments);
}

TEST(Ccbuild, WritesTheAssemblyAndTheCasFile) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("prog.c")) << "int r;\nmain() { r = strlen(\"abc\"); }\n";
  EXPECT_EQ(ccbuild(dir, "--opt 1 --heap 16384,512 " + dir.file("prog.c")).status, 0);
  const auto text = base::files::readText(dir.file("prog.gen.zq80asm"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\tmblock $4000"), std::string::npos);
  const auto cas = base::files::readFile(dir.file("prog.cas"));
  ASSERT_TRUE(cas);
  ASSERT_GT(cas->size(), 144u);
  EXPECT_EQ((*cas)[0], 0x11);
}

TEST(Ccbuild, CasFileEqualsTheAssemblerToolsWithDefaultSettings) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("prog.c")) << "int r;\nmain() { r = 3; }\n";
  for (int build = 0; build < 2; ++build) {
    ASSERT_EQ(ccbuild(dir, dir.file("prog.c")).status, 0);
    const auto cas = base::files::readFile(dir.file("prog.cas"));
    ASSERT_TRUE(cas);
    ASSERT_GT(cas->size(), 132u);
    EXPECT_EQ((*cas)[132], 0xFF) << "autorun, build " << build;
    // The generated text assembled by asmbuild, autorun on by default as in the workbench.
    ASSERT_EQ(run(dir, "asmbuild", dir.file("prog.gen.zq80asm")).status, 0);
    EXPECT_EQ(base::files::readFile(dir.file("prog.gen.cas")), cas) << "build " << build;
  }
}

TEST(Ccbuild, ExitStatus) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("bad.c")) << "main() { x = ; }\n";
  EXPECT_EQ(ccbuild(dir, dir.file("bad.c")).status, 1);
  EXPECT_FALSE(base::files::exists(dir.file("bad.cas")));
  EXPECT_EQ(ccbuild(dir, "--heap 12 " + dir.file("bad.c")).status, 2);
  // A heap that would run past FFFFh into the system's memory is refused.
  std::ofstream(dir.file("ok.c")) << "int r;\nmain() { r = 3; }\n";
  const ToolRun past = ccbuild(dir, "--heap 65000,1000 " + dir.file("ok.c"));
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.err.find("--heap 65000,1000"), std::string::npos) << past.err;
  EXPECT_FALSE(base::files::exists(dir.file("ok.cas")));
  EXPECT_EQ(ccbuild(dir, "--heap 64536,1000 " + dir.file("ok.c")).status, 0);
  EXPECT_EQ(ccbuild(dir, dir.file("missing.c")).status, 2);
}

// The files of a folder whose names begin with a dot: a write's temporary files.
std::vector<std::string> hiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().front() == '.')
      names.push_back(entry.path().filename().string());
  return names;
}

// Runs ccbuild in a shell whose file size limit is `blocks` KB, the limit's signal at its
// default as a user's shell has it (this test program ignores it once it has written a file,
// and a child would inherit that); its standard error goes to err.
int ccbuildLimited(const tvc::test::TempDir& dir, int blocks, const std::string& arguments,
                   const std::string& err) {
  const int status =
      std::system(("env --default-signal=XFSZ bash -c \"ulimit -f " + std::to_string(blocks) +
                   "; exec '" + tvc::test::binPath("ccbuild") + "' " + arguments + "\" >'" +
                   dir.file("stdout.txt") + "' 2>'" + err + "'")
                      .c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An output it cannot write ends the build with 1, as asmbuild's does (2 stays for bad usage and
// refused outputs), with a message naming it: a write that the file size limit stops (any user
// may set one: the tool fails the write as on a full disk, not dying of the limit's signal)
// and a folder without write permission. The earlier outputs stay as they were, nothing is half
// written and no temporary file is left; the build works again once the limit is gone.
TEST(Ccbuild, AnOutputItCannotWriteExitsWithOne) {
  tvc::test::TempDir dir;
  const std::string source = dir.file("big.c");
  std::string program = "int total;\nmain()\n{\n";
  for (int i = 0; i < 40; ++i) program += "  total = total + " + std::to_string(i) + ";\n";
  std::ofstream(source) << program << "}\n";
  ASSERT_EQ(ccbuild(dir, source).status, 0);
  const auto assembly = base::files::readFile(dir.file("big.gen.zq80asm"));
  const auto cas = base::files::readFile(dir.file("big.cas"));
  ASSERT_TRUE(assembly && cas);
  ASSERT_GT(assembly->size(), 2048u);
  std::ofstream(source, std::ios::app) << "int more;\n";
  const std::string err = dir.file("stderr.txt");
  for (const std::string fast : {"", "--fast "}) {
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(ccbuildLimited(dir, 1, fast + "'" + source + "'", err), 1) << fast << run;
      EXPECT_EQ(base::files::readText(err).value_or(""),
                "ccbuild: a kimeneti fájl nem írható: " + dir.file("big.gen.zq80asm") + " (" +
                    dir.file("big.gen.zq80asm") + ": a fájl túl nagy)\n")
          << fast << run;
      EXPECT_EQ(base::files::readFile(dir.file("big.gen.zq80asm")), assembly) << fast;
      EXPECT_EQ(base::files::readFile(dir.file("big.cas")), cas) << fast;
      EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{}) << fast << run;
    }
  }
  // The generated text fits and the CAS file does not: the assembler names it, and the old one
  // stays whole.
  const std::string data = dir.file("data.c");
  std::ofstream(data) << "#asm\n\tds 12000,1\n#endasm\nint r;\nmain() { r = 3; }\n";
  ASSERT_EQ(ccbuild(dir, data).status, 0);
  const auto dataCas = base::files::readFile(dir.file("data.cas"));
  ASSERT_TRUE(dataCas);
  ASSERT_GT(dataCas->size(), 12000u);
  std::ofstream(data) << "#asm\n\tds 12000,1\n#endasm\nint r;\nmain() { r = 4; }\n";
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(ccbuildLimited(dir, 8, "'" + data + "'", err), 1) << run;
    const std::string out = base::files::readText(dir.file("stdout.txt")).value_or("");
    EXPECT_NE(out.find("A kimeneti fájl nem írható: " + dir.file("data.cas") + " (" +
                       dir.file("data.cas") + ": a fájl túl nagy)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("A program fordítása nem sikerült!"), std::string::npos) << out;
    EXPECT_EQ(base::files::readFile(dir.file("data.cas")), dataCas) << run;
    EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{}) << run;
  }
  EXPECT_EQ(ccbuild(dir, data).status, 0);
  EXPECT_NE(base::files::readFile(dir.file("data.cas")), dataCas);
  // A folder whose mode has no write bit takes no new file, for the superuser too.
  tvc::test::TempDir locked;
  std::ofstream(locked.file("p.c")) << "main() { }\n";
  ASSERT_EQ(::chmod(locked.path().c_str(), 0555), 0);
  const ToolRun r = ccbuild(dir, locked.file("p.c"));
  ::chmod(locked.path().c_str(), 0755);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(
      r.err.rfind("ccbuild: a kimeneti fájl nem írható: " + locked.file("p.gen.zq80asm") + " (", 0),
      0u)
      << r.err;
  EXPECT_FALSE(base::files::exists(locked.file("p.cas")));
}

// The tool's own messages are Hungarian, as the assembler tool's: a source it cannot read, and
// one above the whole-file limit (refused before it is read).
TEST(Ccbuild, ASourceItCannotReadIsNamedInHungarian) {
  tvc::test::TempDir dir;
  const ToolRun missing = ccbuild(dir, dir.file("nincs.c"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ccbuild: a forrásfájl nem olvasható: " + dir.file("nincs.c") + "\n");
  EXPECT_EQ(missing.out, "");
  const std::string big = dir.file("big.c");
  std::ofstream(big).flush();
  ASSERT_EQ(::truncate(big.c_str(), 40LL << 30), 0);  // sparse: next to no disk
  const ToolRun large = ccbuild(dir, "--fast " + big);
  EXPECT_EQ(large.status, 2);
  EXPECT_EQ(large.err, "ccbuild: a forrásfájl túl nagy: " + big + " (legfeljebb 32 MB)\n");
  EXPECT_EQ(large.out, "");
}

// How many times a run of ccbuild renamed a finished file to `name` in the folder: once for
// each write of it. The kernel queues the folder's events while the tool runs, and they are
// read after it ended.
int writesOf(const tvc::test::TempDir& dir, const std::string& name, const std::string& arguments,
             ToolRun* result) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO) < 0) return -1;
  *result = ccbuild(dir, arguments);
  int writes = 0;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) ++writes;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return writes;
}

// A C build assembles its generated text once: the heap check reads the program's extent from
// that one assembly. Seen from outside by a binary file that the program's "#asm" block asks
// for, which every assembly that writes files writes once. A heap over the program is refused
// before anything of the assembly is written or said.
TEST(Ccbuild, ACBuildAssemblesOnce) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("once.c")) << "#asm\n\tgenbin\n#endasm\nint r;\nmain() { r = 3; }\n";
  for (const std::string fast : {"", "--fast "}) {
    ToolRun r;
    EXPECT_EQ(writesOf(dir, "once.gen.bin", fast + dir.file("once.c"), &r), 1) << fast << r.out;
    EXPECT_EQ(r.status, 0) << fast << r.out << r.err;
    EXPECT_EQ(r.err, "") << fast;
    // The pane's lines of the one assembly, once each.
    size_t results = 0;
    for (size_t at = 0; (at = r.out.find("Sikeres fordítás!", at)) != std::string::npos; ++at)
      ++results;
    EXPECT_EQ(results, 1u) << fast << r.out;
    EXPECT_TRUE(base::files::exists(dir.file("once.cas"))) << fast;
    std::remove(dir.file("once.gen.bin").c_str());
    std::remove(dir.file("once.cas").c_str());

    EXPECT_EQ(writesOf(dir, "once.gen.bin", fast + "--heap 6600,1000 " + dir.file("once.c"), &r), 0)
        << fast << r.out;
    EXPECT_EQ(r.status, 1) << fast;
    EXPECT_EQ(
        r.err.rfind("ccbuild: --heap 6600,1000: a HEAP (6600-7599) átfedi a programot (6639-", 0),
        0u)
        << fast << r.err;
    EXPECT_EQ(r.out.find("Pass 1.."), std::string::npos) << fast << r.out;
    EXPECT_FALSE(base::files::exists(dir.file("once.gen.bin"))) << fast;
    EXPECT_FALSE(base::files::exists(dir.file("once.cas"))) << fast;
  }
}

// A GLOBAL HEAP block over the program (which starts at 6639) or in the system's memory below
// 0C00h would let the globals overwrite the code or the system: both compilers' builds are
// refused with a message and no CAS file; a heap just below or after the program, or from
// 0C00h on, builds.
TEST(Ccbuild, HeapOverTheProgramOrAtZeroIsRefused) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("g.c")) << "int r, s[40];\nmain() { r = 3; s[39] = r; }\n";
  for (const std::string fast : {"", "--fast "}) {
    for (const auto& [heap, message] :
         {std::pair{"6600,1000", "a HEAP (6600-7599) átfedi a programot (6639-"},
          std::pair{"6000,640", "a HEAP (6000-6639) átfedi a programot (6639-"},
          std::pair{"6700,10", "a HEAP (6700-6709) átfedi a programot (6639-"},
          std::pair{"0,100", "a HEAP nem kezdődhet a 0 címen"},
          std::pair{"1,100", "a HEAP nem kezdődhet a 1 címen (a rendszer területe: $0000-$0BFF)"},
          std::pair{"3071,10", "a HEAP nem kezdődhet a 3071 címen"},
          std::pair{"0x100,0", "a HEAP nem kezdődhet a 256 címen"}}) {
      const ToolRun r = ccbuild(dir, fast + "--heap " + heap + " " + dir.file("g.c"));
      EXPECT_EQ(r.status, 1) << fast << heap << r.out << r.err;
      EXPECT_NE(r.err.find(std::string("ccbuild: --heap ") + heap + ": " + message),
                std::string::npos)
          << fast << heap << r.err;
      EXPECT_EQ(r.out.find("felülírja"), std::string::npos) << fast << heap << r.out;
      EXPECT_FALSE(base::files::exists(dir.file("g.cas"))) << fast << heap;
    }
    for (const char* heap : {"6000,639", "16384,512", "3072,10", "0xC00,1536"}) {
      EXPECT_EQ(ccbuild(dir, fast + "--heap " + heap + " " + dir.file("g.c")).status, 0)
          << fast << heap;
      EXPECT_TRUE(base::files::exists(dir.file("g.cas")));
      std::remove(dir.file("g.cas").c_str());
    }
  }
}

// Forms that would compile to text the assembler refuses, or that the dialects lack, are refused
// by the compile at their own C line with one message naming them, by both compilers where the
// form is theirs: nothing is assembled and no CAS file is written. kFastSame: Fast C says the
// same; null: the form is Small C's own.
constexpr const char* kFastSame = "";

struct RefusedForm {
  std::string source;
  int line;
  std::string smallC;
  const char* fastC = kFastSame;
};

const std::string kLongName(48, 'a');
const std::string kStructHead =
    "struct pt { int x; int y; };\nint t[4];\nstruct pt s, ts[2], *ps;\nmain() {\n";
const std::string kStructMessage =
    "struktúra nem másolható és nem adható át érték szerint: az elemei vagy a címe (&) használható";

const RefusedForm kRefusedForms[] = {
    // A whole struct as a subscript's index.
    {kStructHead + "  t[s] = 5;\n}\n", 5, kStructMessage},
    {kStructHead + "  t[0] = t[ts[1]];\n}\n", 5, kStructMessage},
    {kStructHead + "  ps = ts;\n  t[*ps] = 5;\n}\n", 6, kStructMessage},
    // Common C the dialects lack.
    {"double d;\nmain() {\n  d = 1.5;\n}\n", 3,
     "lebegőpontos konstans nem használható a Small C-ben: 1.5", nullptr},
    {"int i;\nmain() {\n  i = 1e3;\n}\n", 3,
     "lebegőpontos konstans nem használható a Small C-ben: 1e3",
     "lebegőpontos konstans nem használható a Fast C-ben: 1e3"},
    {"int s;\nmain() {\n  for (int i = 0; i < 3; i++) s += 2;\n}\n", 3,
     "a fordító nyelvjárása nem ismeri a for fejében deklarált változót: int i"},
    {"int s;\nmain() {\n  s = 0b101;\n}\n", 3,
     "a fordító nyelvjárása nem ismeri a kettes számrendszerbeli számot: 0b101"},
    {"int s;\ninline int f() { return 1; }\nmain() {\n  s = f();\n}\n", 2,
     "a fordító nyelvjárása nem ismeri a következő kulcsszót: inline"},
    // Names whose labels the assembler would miss or find twice.
    {"int s;\nint f();\nmain() {\n  s = 1;\n  s = f();\n}\n", 5,
     "Nem definiált függvény vagy változó: f"},
    {"extern int v;\nint s;\nmain() {\n  s = v;\n}\n", 4, "Nem definiált függvény vagy változó: v"},
    {"int " + kLongName + "x;\nint " + kLongName + "y;\nmain() {\n}\n", 2,
     "a két globális név címkéje azonos", nullptr},
    // Memory blocks and sizes the assembler refuses.
    {"#pragma mblock 0x9uf\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    {"int k;\n#pragma mblock 0x10000\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 2,
     "Hibásan megadott 'mblock' pragma!"},
    {"#pragma mblock 0x9000 db\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    {"#pragma mblock 0+BASE\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    // A name that no "#asm" block defines: the text "#asm" in a comment or a string is none.
    {"// #asm\n#pragma mblock 0+BASE\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 2,
     "Hibásan megadott 'mblock' pragma!"},
    {"char *s = \"#asm\";\n#pragma mblock 0+BASE\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 2,
     "Hibásan megadott 'mblock' pragma!"},
    {"#asm\nBASIS\tequ\t9000h\n#endasm\n#pragma mblock 0+BASE\nchar buf[16];\n#pragma "
     "endmb\nmain() {\n}\n",
     4, "Hibásan megadott 'mblock' pragma!"},
    {"#pragma mblock 0x1p3\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma! Hibás szám: 0x1p3"},
    {"#pragma mblock 0x4000 + 0xg0\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma! Hibás szám: 0xg0"},
    // An address the 16 bits of a fold would wrap, or below 1.
    {"#pragma mblock 0x8000 * 2\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    {"#pragma mblock 0x8000 + 0x9000\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    {"#pragma mblock 0 - 1\nchar buf[16];\n#pragma endmb\nmain() {\n}\n", 1,
     "Hibásan megadott 'mblock' pragma!"},
    {"char x[0x7FFFFFFF];\nmain() {\n}\n", 1,
     "a tömb nem fér el a memóriában: 2147483647 elem, 2147483647 bájt (legfeljebb 65535 bájt)",
     "túl sok adat"},
    {"int k;\nint x[40000];\nmain() {\n}\n", 2,
     "a tömb nem fér el a memóriában: 40000 elem, 80000 bájt", "túl sok adat"},
    {"int k;\nmain() {\n  char b[70000];\n  b[0] = 1;\n}\n", 3,
     "a tömb nem fér el a memóriában: 70000 elem, 70000 bájt", "túl sok adat"},
    {"union cell { int w; char b[65535]; } *c;\nmain() {\n}\n", 1,
     "a struktúra nem fér el a memóriában: 65536 bájt (legfeljebb 65535 bájt)", "túl sok adat"},
    {"struct big { char a[40000]; char b[40000]; } *p;\nmain() {\n}\n", 1,
     "a struktúra nem fér el a memóriában: 80000 bájt", "túl sok adat"},
    // Sizes whose arithmetic passes 65535 (256 * 256 is 0 as a 16-bit int), counted in full.
    {"char big[256 * 256];\nint next;\nmain() {\n}\n", 1,
     "a tömb nem fér el a memóriában: 65536 elem, 65536 bájt (legfeljebb 65535 bájt)",
     "túl sok adat"},
    {"int k;\nint x[0x4000 * 2];\nmain() {\n}\n", 2,
     "a tömb nem fér el a memóriában: 32768 elem, 65536 bájt", "túl sok adat"},
    {"int k;\nmain() {\n  char b[0xFFFF + 1];\n  b[0] = 1;\n}\n", 3,
     "a tömb nem fér el a memóriában: 65536 elem", "túl sok adat"},
    {"struct scr { char line[80 * 960]; } *p;\nmain() {\n}\n", 1,
     "a tömb nem fér el a memóriában: 76800 elem", "túl sok adat"},
    {"char bits[1 << 16];\nmain() {\n}\n", 1, "a tömb nem fér el a memóriában: 65536 elem",
     "túl sok adat"},
    {"char huge[65535 * 65535 * 65535 * 65535 * 65535];\nmain() {\n}\n", 1,
     "a tömb nem fér el a memóriában: 9223372036854775807 elem", "túl sok adat"},
};

TEST(Ccbuild, FormsTheAssemblerWouldRefuseAreRefusedAtTheirCLine) {
  tvc::test::TempDir dir;
  for (const RefusedForm& form : kRefusedForms) {
    std::ofstream(dir.file("f.c"), std::ios::trunc) << form.source;
    for (const bool fast : {false, true}) {
      if (fast && !form.fastC) continue;
      const std::string message = fast && *form.fastC ? form.fastC : form.smallC;
      std::remove(dir.file("f.cas").c_str());
      const ToolRun r = ccbuild(dir, std::string(fast ? "--fast " : "") + dir.file("f.c"));
      SCOPED_TRACE(std::string(fast ? "Fast C: " : "Small C: ") + form.source + r.out);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Hibák száma: 1\n"), std::string::npos);
      const size_t at = r.out.find(message);
      if (at == std::string::npos) {
        ADD_FAILURE() << "no message: " << message;
        continue;
      }
      const size_t lineStart = r.out.rfind('\n', at) + 1;
      EXPECT_EQ(r.out.substr(lineStart, r.out.find(',', lineStart) - lineStart),
                "[Sor: " + std::to_string(form.line) + "]");
      EXPECT_EQ(r.out.find("Indul az asm fordítás.."), std::string::npos);
      EXPECT_FALSE(base::files::exists(dir.file("f.cas")));
    }
  }
}

// Their neighbours, which the dialects take, build with both compilers.
TEST(Ccbuild, NeighboursOfTheRefusedFormsBuild) {
  tvc::test::TempDir dir;
  const std::string kSources[] = {
      kStructHead + "  ps = ts;\n  t[s.x] = 5;\n  t[ts[1].y] = 6;\n  t[ps->x] = 7;\n}\n",
      "int i;\nmain() {\n  i = 0x1e3 + 0x1E + 0xE;\n}\n",
      "int s, t[3];\nint f() { return 1; }\nmain() {\n  int i;\n  for (i = 0; i < 3; i++) t[i] = "
      "f();\n}\n",
      "int s;\nint f();\nextern int v;\nmain() {\n  s = f() + v;\n}\nint v;\nint f() { return 2; "
      "}\n",
      "int " + kLongName + "x;\nint " + std::string(47, 'a') + "bx;\nmain() {\n  " + kLongName +
          "x = 1;\n}\n",
      "#pragma mblock 0x9000+16\nchar a[16];\n#pragma endmb\n#pragma mblock 9100h,blk\nchar "
      "b[16];\n#pragma endmb\nmain() {\n  a[1] = b[2];\n}\n",
      "char x[20000];\nunion cell { int w; char b[65534]; } *c;\nmain() {\n  x[1] = 2;\n}\n",
      "#asm\nBASE\tequ\t9000h\n#endasm\n#pragma mblock 0+BASE\nchar a[16];\n#pragma "
      "endmb\nmain() {\n  a[1] = 2;\n}\n",
      // The block that defines the name may come after the pragma; C hexadecimal numbers stand
      // anywhere in the address, in either case.
      "#pragma mblock 0+BASE+0x10,blk\nchar a[16];\n#pragma endmb\nmain() {\n  a[1] = 2;\n}\n"
      "#asm\n\tBASE\tequ\t9000h\n#endasm\n",
      "#pragma mblock 0x9000 + 0x10\nchar a[16];\n#pragma endmb\n#pragma mblock 2*0x4A00\nchar "
      "b[16];\n#pragma endmb\n#pragma mblock 0X9800 as c\nchar d[4];\n#pragma endmb\nmain() {\n"
      "  a[1] = b[2] + d[3];\n}\n",
      "int s;\nint f(void) { return 1; }\nmain() {\n  s = f();\n}\n",
      "#pragma mblock 0x8000 + 0x7FF0\nchar a[16];\n#pragma endmb\nmain() {\n  a[1] = 2;\n}\n",
  };
  for (const std::string& source : kSources) {
    std::ofstream(dir.file("n.c"), std::ios::trunc) << source;
    for (const char* fast : {"", "--fast "}) {
      const ToolRun r = ccbuild(dir, fast + dir.file("n.c"));
      EXPECT_EQ(r.status, 0) << fast << source << r.out;
      EXPECT_TRUE(base::files::exists(dir.file("n.cas"))) << fast << source;
      std::remove(dir.file("n.cas").c_str());
    }
  }
}

// The assembler's messages about the generated text, an "#asm" block's lines among them, name
// the generated file and the line in it where the message's text stands, not the C file.
TEST(Ccbuild, AssemblerMessagesNameTheGeneratedFileAndItsLine) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("b.c")) << "int r;\nmain() {\n  r = 1;\n#asm\n  ld a,(hl\n"
                                    "  foo bar\n#endasm\n  r = 2;\n}\n";
  for (const std::string fast : {"", "--fast "}) {
    const ToolRun r = ccbuild(dir, fast + dir.file("b.c"));
    EXPECT_EQ(r.status, 1) << fast;
    const auto generated = base::files::readText(dir.file("b.gen.zq80asm"));
    ASSERT_TRUE(generated);
    // The 1-based line of the generated file that holds the text.
    auto lineOf = [&](const std::string& text) {
      const size_t at = generated->find(text);
      return at == std::string::npos
                 ? -1
                 : 1 + int(std::count(generated->begin(), generated->begin() + at, '\n'));
    };
    const std::string module = "]  [Modul: " + dir.file("b.gen.zq80asm") + "]";
    for (const auto& [message, text] :
         {std::pair{"Hiányzó zárójel!", "ld a,(hl"}, std::pair{"Hibás mnemonik: 'foo'", "foo"}}) {
      const std::string expected = std::string(message) + "   Hibakód: ";
      const size_t at = r.out.find(expected);
      ASSERT_NE(at, std::string::npos) << fast << r.out;
      const std::string rest = r.out.substr(at, r.out.find('\n', at) - at);
      EXPECT_NE(rest.find("[Sor: " + std::to_string(lineOf(text)) + module), std::string::npos)
          << fast << rest;
    }
    EXPECT_EQ(r.out.find("[Modul: " + dir.file("b.c")), std::string::npos) << fast << r.out;
  }
}

// A character of a string or char constant that Windows-1250 lacks becomes "?" with a warning
// at its C line, as the assembler warns for the same text in a "db"; one in a comment, or one
// the code page has, is no warning. The build goes on.
TEST(Ccbuild, LiteralCharacterTheCodePageLacksIsWarnedAtItsLine) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("w.c")) << "int r;\n// a→ comment\nchar *s = \"a→b\";\n"
                                    "char c = 'é';\n/* \"→\" */\nmain() { r = s[1] + c; }\n";
  const std::string kWarning =
      "figyelmeztetés: Windows-1250-ben nem ábrázolható karakter a szövegben (U+2192), a "
      "helyére '?' kerül";
  for (const std::string fast : {"", "--fast "}) {
    const ToolRun r = ccbuild(dir, fast + dir.file("w.c"));
    EXPECT_EQ(r.status, 0) << fast << r.out << r.err;
    const size_t at = r.out.find("[Sor: 3], file kezdete + 3: " + kWarning);
    EXPECT_NE(at, std::string::npos) << fast << r.out;
    EXPECT_EQ(r.out.find("U+", at + kWarning.size() + 30), std::string::npos) << fast << r.out;
  }
}

// A name nothing defines is reported by its C name at its C line, by both compilers, and the
// build stops before the assembler.
TEST(Ccbuild, UndefinedNameIsReportedAtItsCLine) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("x.c")) << "int a;\nmain()\n{\n  a = b + 1;\n}\n";
  for (const std::string fast : {"", "--fast "}) {
    const ToolRun r = ccbuild(dir, fast + dir.file("x.c"));
    EXPECT_EQ(r.status, 1) << fast;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find("[Sor: 4], (main) + 2: Nem definiált függvény vagy változó: b"),
              std::string::npos)
        << fast << all;
    EXPECT_EQ(all.find("Hiányzó címke"), std::string::npos) << fast << all;
  }
}

// A source with other line ends or in UTF-16 builds as the workbench builds
// it from its editor: the same CAS file as the plain one. An include file's
// lines end the same way.
TEST(Ccbuild, ReadsEveryLineEndAndUtf16) {
  tvc::test::TempDir dir;
  const std::string program = "int r;\n#include \"part.h\"\nmain()\n{\n r = twice(4);\n}\n";
  std::ofstream(dir.file("part.h")) << "#define TWO 2\rint twice(int n)\r{\r return TWO * n;\r}\r";
  std::ofstream(dir.file("lf.c")) << program;
  ASSERT_EQ(ccbuild(dir, dir.file("lf.c")).status, 0);
  const auto expected = base::files::readFile(dir.file("lf.cas"));
  ASSERT_TRUE(expected);

  auto replaced = [&](const std::string& lineEnd) {
    std::string out;
    for (char c : program) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
  };
  std::string utf16 = "\xFF\xFE";
  for (char c : program) utf16 += std::string{c, '\0'};
  const std::pair<const char*, std::string> kSources[] = {
      {"cr.c", replaced("\r")}, {"crlf.c", replaced("\r\n")}, {"utf16.c", utf16}};
  for (const auto& [name, text] : kSources) {
    ASSERT_TRUE(base::files::writeFile(dir.file(name), text));
    const ToolRun r = ccbuild(dir, dir.file(name));
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    EXPECT_EQ(base::files::readFile(base::files::changeExtension(dir.file(name), ".cas")), expected)
        << name;
  }
}

TEST(Ccbuild, HelpAndBadUsage) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("ok.c")) << "main() { }\n";
  const ToolRun help = ccbuild(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  for (const char* option :
       {"\n  --fast ", "\n  --opt N ", "\n  --heap START,SIZE ", "\n  --help "})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  EXPECT_EQ(help.out.rfind("usage: ccbuild ", 0), 0u) << help.out;

  const std::string ok = dir.file("ok.c");
  for (const std::string& arguments :
       {std::string(), "--bogus " + ok, "--opt " + ok, "--opt x " + ok, "--heap 1 " + ok,
        ok + " " + ok, std::string("--opt")}) {
    const ToolRun r = ccbuild(dir, arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.err.rfind("usage: ccbuild ", 0), 0u) << arguments << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << arguments << "\n" << r.out;
  }
}

TEST(Ccbuild, FastBuildsTwiceAndMatchesTheAssemblerTool) {
  tvc::test::TempDir dir;
  std::ofstream(dir.file("prog.c")) << "int r;\nint sq(int x) { return x * x; }\n"
                                       "main() { r = sq(5) + strlen(\"abc\"); }\n";
  for (int build = 0; build < 2; ++build) {
    const ToolRun r = ccbuild(dir, "--fast " + dir.file("prog.c"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto text = base::files::readText(dir.file("prog.gen.zq80asm"));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("#define FAST_C"), std::string::npos);
    EXPECT_NE(text->find("qsq_data_area:"), std::string::npos);
    const auto cas = base::files::readFile(dir.file("prog.cas"));
    ASSERT_TRUE(cas);
    ASSERT_EQ(run(dir, "asmbuild", dir.file("prog.gen.zq80asm")).status, 0);
    EXPECT_EQ(base::files::readFile(dir.file("prog.gen.cas")), cas) << "build " << build;
  }
  std::ofstream(dir.file("bad.c")) << "main() { x = ; }\n";
  EXPECT_EQ(ccbuild(dir, "--fast " + dir.file("bad.c")).status, 1);
  EXPECT_FALSE(base::files::exists(dir.file("bad.cas")));
}

}  // namespace

// A source that ends before its text is complete fails in both compilers with
// the compiler's message and writes no CAS file; the same texts completed
// build. Each failing source ends where a complete one would go on.
TEST(Ccbuild, SourceEndingEarlyFails) {
  struct Case {
    const char* source;
    const char* message;  // empty: the source builds
  };
  const Case kCases[] = {
      {"int r;\nmain() { r = 3; }\n/* never closed\n", "Hiányzó záró '*/' !"},
      {"int r;\nmain() { r = 3; }\n/* never\nclosed", "Hiányzó záró '*/' !"},
      {"int r; /* swallows the function\nmain() { r = 3; }\n", "Hiányzó záró '*/' !"},
      {"int main()\n", "Hiányzó kezdő '{' !"},
      {"int main()", "Hiányzó kezdő '{' !"},
      {"main()\n\n", "Hiányzó kezdő '{' !"},
      {"int r;\nmain() { r = f(); }\nf()\n", "Hiányzó kezdő '{' !"},
      {"int r;\nmain() { r = 3; }\n/* closed */\n", ""},
      {"int main()\n\n{\n}\n", ""},
      {"int f();\nmain() { f(); }\nf() /* the body follows */\n{ }\n", ""},
  };
  tvc::test::TempDir dir;
  const std::string file = dir.file("prog.c"), cas = dir.file("prog.cas");
  for (const char* compiler : {"", "--fast "}) {
    for (const Case& c : kCases) {
      std::remove(cas.c_str());
      ASSERT_TRUE(base::files::writeFile(file, c.source));
      const ToolRun r = ccbuild(dir, compiler + file);
      const std::string where = std::string(compiler) + "source:\n" + c.source + "\n" + r.out;
      if (!*c.message) {
        EXPECT_EQ(r.status, 0) << where;
        EXPECT_TRUE(base::files::exists(cas)) << where;
        continue;
      }
      EXPECT_EQ(r.status, 1) << where;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << where;
      EXPECT_FALSE(base::files::exists(cas)) << where;
    }
  }
}
