// Every tool as people run it, with each of its outputs named like each of
// its inputs (by the same name, a symbolic link, a hard link, another
// spelling) and like each kind of file that is no regular file, through a
// build that fails and one that would succeed: afterwards every file of the
// folder is byte for byte what it was. Then what a failed build says about
// the outputs of an earlier one, and an interrupted long write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/FolderSnapshot.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace {

using tvc::test::TempDir;
namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs a shell command in folder; its output goes to a file of logs.
ToolRun runIn(const std::string& folder, const std::string& command, const TempDir& logs) {
  const std::string log = logs.file("run.txt");
  const int raw =
      std::system(("cd '" + folder + "' && " + command + " >'" + log + "' 2>&1").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, base::files::readText(log).value_or("")};
}

std::string tool(const std::string& name) { return "'" + tvc::test::binPath(name) + "'"; }

std::map<std::string, std::string> snapshot(const std::string& folder) {
  return tvc::test::folderSnapshot(folder);
}

void write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(base::files::writeFile(path, text)) << path;
}

// One folder for a case: the files every tool reads, under their usual names.
struct Folder {
  TempDir dir;
  Folder() {
    write(dir.file("inc.zq80inc"), "VALUE equ 42\n");
    write(dir.file("sprites.bin"), std::string("\x01\x02\x03\x04", 4));
    write(dir.file("p.c"), "#include \"defs.h\"\nint r;\nmain() { r = V; }\n");
    write(dir.file("bad.c"), "#include \"defs.h\"\nmain() { r = ; }\n");
    write(dir.file("defs.h"), "#define V 3\n");
    // The header named bare, in angle brackets, and in a block the
    // conditions skip (read when NEVER is defined).
    write(dir.file("bare.c"), "#include defs.h\nint r;\nmain() { r = V; }\n");
    write(dir.file("angle.c"), "#include <defs.h>\nint r;\nmain() { r = V; }\n");
    write(dir.file("skipped.c"),
          "#ifdef NEVER\n#include other.h\n#endif\nint r;\nmain() { r = 1; }\n");
    write(dir.file("other.h"), "#define W 4\n");
    // A header that a header includes, which Small C refuses; an incbin of an "#asm" block in
    // a branch the C conditions skip, directly and through a macro's call; the same taken.
    write(dir.file("nested.c"), "#include \"outer.h\"\nint r;\nmain() { r = 1; }\n");
    write(dir.file("outer.h"), "#include \"inner.h\"\n");
    write(dir.file("inner.h"), "#define W 5\n");
    write(
        dir.file("skippedasm.c"),
        "#ifdef NEVER\n#asm\n incbin \"hidden.bin\"\n#endasm\n#endif\nint r;\nmain() { r = 1; }\n");
    write(dir.file("asmmacro.c"),
          "int r;\nmain() { r = 1; }\n#asm\n#macro LOADBIN(f)\n incbin f\n#endm\n#ifdef NEVER\n"
          " LOADBIN(\"hidden.bin\")\n#endif\n#endasm\n");
    write(dir.file("takenasm.c"),
          "int r;\nmain() { r = 1; }\n#asm\n incbin \"hidden.bin\"\n#endasm\n");
    // The same incbin in an "#options" block the conditions skip, directly and through an
    // include; in an "#asm" block opened after code on its skipped line; and taken after a
    // skipped block whose include loops.
    write(dir.file("skippedoptions.c"),
          "#ifdef NEVER\n#options\n incbin \"hidden.bin\"\n#endoptions\n#endif\nint r;\n"
          "main() { r = 1; }\n");
    write(dir.file("skippedinclude.c"),
          "#ifdef NEVER\n  #options\n include \"hidden.inc\"\n  #endoptions\n#endif\nint r;\n"
          "main() { r = 1; }\n");
    write(dir.file("hidden.inc"), " incbin \"hidden.bin\"\n");
    write(dir.file("skippedline.c"),
          "int r;\nmain() {\n#ifdef NEVER\n  r = 1; #asm\n incbin \"hidden.bin\"\n#endasm\n"
          "#endif\n  r = 2;\n}\n");
    write(dir.file("afterloop.c"),
          "#ifdef NEVER\n#asm\n include \"loop.inc\"\n#endasm\n#endif\nint r;\n"
          "main() { r = 1; }\n#asm\n incbin \"hidden.bin\"\n#endasm\n");
    write(dir.file("loop.inc"), " include \"loop.inc\"\n");
    write(dir.file("data.raw"), std::string(300, 'a') + "bcd");
    write(dir.file("empty.raw"), "");
    EXPECT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    EXPECT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    EXPECT_EQ(::symlink("fifo", dir.file("fifo-link").c_str()), 0);
  }
};

// The assembly sources: one that builds and one whose error stops the build
// before its incbin line is read (an #ifdef never closed).
const char* const kGood =
    " genbin\n genlist\n org 6639\n include \"inc.zq80inc\"\n ld a,VALUE\n"
    " incbin \"sprites.bin\"\n#ifdef NEVER\n incbin \"hidden.bin\"\n#endif\n"
    "#macro unused\n incbin \"inmacro.bin\"\n#endm\n ret\n"
    // Files named only through a macro's parameter, in a false branch: by a
    // macro, by a macro it calls, and by a definition a false branch holds.
    "#macro LOADBIN(fname)\n incbin fname\n#endm\n#macro LOADVIA(name)\n LOADBIN(name)\n#endm\n"
    "#ifdef NEVER\n LOADBIN(\"viamacro.bin\")\n LOADVIA(\"nested.bin\")\n"
    "#macro PICK(f)\n incbin f\n#endm\n#else\n#macro PICK(f)\n nop\n#endm\n#endif\n"
    " PICK(\"variant.bin\")\n";
const char* const kBad = " genbin\n genlist\n org 6639\n#ifdef NEVER\n incbin \"sprites.bin\"\n";

struct Case {
  std::string name;
  std::string setup;    // shell commands run in the folder first
  std::string command;  // the tool's run, in the folder
};

std::vector<Case> cases() {
  const std::string asmbuild = tool("asmbuild"), ccbuild = tool("ccbuild"),
                    zx7pack = tool("zx7pack"), tvcrun = tool("tvcrun");
  std::vector<Case> all;
  // asmbuild: its CAS file (-o), its binary and its listing, named like the
  // source, an include, an incbin taken, one in a false branch and one in an
  // unused macro, and like each other.
  for (const std::string source : {"good", "bad"}) {
    const std::string make = "cp " + source + ".src ";
    all.push_back(
        {"asm -o source " + source, make + "s.zq80asm", asmbuild + " -o s.zq80asm s.zq80asm"});
    all.push_back(
        {"asm -o include " + source, make + "s.zq80asm", asmbuild + " -o inc.zq80inc s.zq80asm"});
    all.push_back(
        {"asm -o incbin " + source, make + "s.zq80asm", asmbuild + " -o sprites.bin s.zq80asm"});
    all.push_back({"asm -o ./incbin " + source, make + "s.zq80asm",
                   asmbuild + " -o ../$(basename $PWD)/sprites.bin s.zq80asm"});
    all.push_back({"asm -o link to incbin " + source, make + "s.zq80asm && ln -s sprites.bin l.cas",
                   asmbuild + " -o l.cas s.zq80asm"});
    all.push_back({"asm -o hard link to include " + source,
                   make + "s.zq80asm && ln inc.zq80inc h.cas", asmbuild + " -o h.cas s.zq80asm"});
    all.push_back({"asm binary is the incbin " + source, make + "sprites.zq80asm",
                   asmbuild + " -o x.cas sprites.zq80asm"});
    all.push_back({"asm binary is the hidden incbin " + source,
                   make + "hidden.zq80asm && cp sprites.bin hidden.bin",
                   asmbuild + " -o x.cas hidden.zq80asm"});
    all.push_back({"asm listing is the macro's incbin " + source,
                   make + "inmacro.zq80asm && cp sprites.bin inmacro.lst && "
                          "sed -i 's/inmacro.bin/inmacro.lst/' inmacro.zq80asm",
                   asmbuild + " -o x.cas inmacro.zq80asm"});
    all.push_back(
        {"asm -o the binary " + source, make + "s.zq80asm", asmbuild + " -o s.bin s.zq80asm"});
    all.push_back(
        {"asm -o the listing " + source, make + "s.zq80asm", asmbuild + " -o s.lst s.zq80asm"});
    for (const std::string target : {"fifo", "folder", "fifo-link"})
      all.push_back({"asm -o " + target + " " + source, make + "s.zq80asm",
                     asmbuild + " -o " + target + " s.zq80asm"});
    all.push_back({"asm binary is a pipe " + source, make + "s.zq80asm && mkfifo s.bin",
                   asmbuild + " -o x.cas s.zq80asm"});
  }
  // asmbuild: each output named like a file that only a macro's incbin reads.
  for (const std::string read : {"viamacro", "nested", "variant"}) {
    const std::string copy = "cp sprites.bin " + read + ".bin && ";
    all.push_back({"asm -o " + read + " incbin", copy + "cp good.src s.zq80asm",
                   asmbuild + " -o " + read + ".bin s.zq80asm"});
    all.push_back({"asm binary is the " + read + " incbin",
                   copy + "cp good.src " + read + ".zq80asm",
                   asmbuild + " -o x.cas " + read + ".zq80asm"});
  }
  // ccbuild: the generated assembly and the CAS file named like the source
  // and its header (through links: their names come from the source's).
  for (const std::string source : {"p", "bad"}) {
    all.push_back({"cc assembly is the source " + source,
                   "ln -s " + source + ".c " + source + ".gen.zq80asm",
                   ccbuild + " " + source + ".c"});
    all.push_back({"cc CAS is the header " + source, "ln -s defs.h " + source + ".cas",
                   ccbuild + " " + source + ".c"});
    all.push_back({"cc CAS is a hard link of the source " + source,
                   "ln " + source + ".c " + source + ".cas", ccbuild + " " + source + ".c"});
    all.push_back({"cc assembly is a pipe " + source, "mkfifo " + source + ".gen.zq80asm",
                   ccbuild + " " + source + ".c"});
    all.push_back({"cc CAS is a folder " + source, "mkdir " + source + ".cas",
                   ccbuild + " " + source + ".c"});
  }
  for (const std::string source : {"bare", "angle", "skipped"}) {
    const std::string header = source == std::string("skipped") ? "other.h" : "defs.h";
    all.push_back({"cc CAS is the header " + source, "ln -s " + header + " " + source + ".cas",
                   ccbuild + " " + source + ".c"});
    all.push_back({"cc assembly is the header " + source,
                   "ln " + header + " " + source + ".gen.zq80asm", ccbuild + " " + source + ".c"});
  }
  all.push_back({"cc assembly is the header's header", "ln -s inner.h nested.gen.zq80asm",
                 ccbuild + " nested.c"});
  all.push_back(
      {"cc CAS is the header's header", "ln -s inner.h nested.cas", ccbuild + " nested.c"});
  for (const std::string source : {"skippedasm", "asmmacro", "takenasm", "skippedoptions",
                                   "skippedinclude", "skippedline", "afterloop"})
    for (const std::string output : {".cas", ".gen.zq80asm"})
      for (const std::string fast : {"", " --fast"})
        all.push_back({"cc" + fast + " " + output + " is the #asm incbin " + source,
                       "cp sprites.bin hidden.bin && ln -s hidden.bin " + source + output,
                       ccbuild + fast + " " + source + ".c"});
  // zx7pack: the output is the input, by name, link, hard link and spelling,
  // or no regular file; with an input it packs and one it refuses (empty).
  for (const std::string in : {"data.raw", "empty.raw"}) {
    all.push_back({"zx7 same name " + in, "", zx7pack + " " + in + " " + in});
    all.push_back({"zx7 ./ " + in, "", zx7pack + " " + in + " ./" + in});
    all.push_back({"zx7 link " + in, "ln -s " + in + " l.zx7", zx7pack + " " + in + " l.zx7"});
    all.push_back({"zx7 hard link " + in, "ln " + in + " h.zx7", zx7pack + " " + in + " h.zx7"});
    for (const std::string target : {"fifo", "folder", "fifo-link"})
      all.push_back({"zx7 " + target + " " + in, "", zx7pack + " " + in + " " + target});
  }
  // tvcrun: each output named like the loaded program, the disk, the tape,
  // the cartridge and the card, like another output, and like a pipe.
  const std::string run = tvcrun + " --frames 1 --load prog.cas ";
  const std::string prog = "cp good.src prog.zq80asm && " + asmbuild + " prog.zq80asm >/dev/null";
  for (const std::string output : {"--dump-ram", "--screenshot", "--gif", "--save-tvs", "--wav"}) {
    all.push_back({"tvcrun " + output + " program", prog, run + output + " prog.cas"});
    all.push_back({"tvcrun " + output + " link to program", prog + " && ln -s prog.cas l.out",
                   run + output + " l.out"});
    all.push_back({"tvcrun " + output + " disk", prog + " && truncate -s 368640 d.dsk",
                   run + "--disk A=d.dsk " + output + " d.dsk"});
    all.push_back({"tvcrun " + output + " cartridge", prog + " && cp sprites.bin c.crt",
                   run + "--cartridge c.crt " + output + " c.crt"});
    all.push_back({"tvcrun " + output + " card", prog + " && cp sprites.bin k.rom",
                   run + "--card 1=k.rom " + output + " k.rom"});
    const std::string other = output == std::string("--dump-ram") ? "--gif" : "--dump-ram";
    all.push_back({"tvcrun " + output + " and " + other, prog,
                   run + output + " same.out " + other + " ./same.out"});
    for (const std::string target : {"fifo", "folder", "fifo-link"})
      all.push_back({"tvcrun " + output + " " + target, prog, run + output + " " + target});
  }
  all.push_back({"tvcrun --record-tape program", prog, run + "--record-tape prog.cas"});
  all.push_back({"tvcrun --record-tape fifo", prog, run + "--record-tape fifo"});
  all.push_back({"tvcrun --dump-ram the tape", prog + " && cp sprites.bin t.ttp",
                 tvcrun + " --frames 1 --tape t.ttp --dump-ram t.ttp"});
  // The ROM images and patch lists of the ROM folder, by name and by link.
  for (const std::string rom : {"sys12.rom", "ext2.rom", "model3-sys.patch"}) {
    const std::string roms = "mkdir R && cp sprites.bin R/" + rom;
    all.push_back({"tvcrun --dump-ram the ROM folder's " + rom, roms,
                   tvcrun + " --frames 1 --rom-dir R --dump-ram R/" + rom});
    all.push_back({"tvcrun --gif a link to the ROM folder's " + rom,
                   roms + " && ln -s R/" + rom + " l.gif",
                   tvcrun + " --frames 1 --rom-dir R --gif l.gif"});
  }
  return all;
}

TEST(OutputSafety, NoToolWritesOverAnInputAnotherOutputOrANonRegularFile) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Folder folder;
    TempDir logs;
    write(folder.dir.file("good.src"), kGood);
    write(folder.dir.file("bad.src"), kBad);
    if (!c.setup.empty()) {
      ASSERT_EQ(runIn(folder.dir.path(), c.setup, logs).status, 0);
    }
    const auto before = snapshot(folder.dir.path());
    const ToolRun r = runIn(folder.dir.path(), "timeout 120 " + c.command, logs);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.status, 124) << "hung: " << r.out;  // timeout's status
    EXPECT_EQ(r.out.find("Sikeres fordítás!"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(folder.dir.path()), before) << r.out;
  }
}

TEST(OutputSafety, TheSameRunsWithOutputsOfTheirOwnWriteThem) {
  // The checks above refuse only what they must: with outputs of their own
  // names the same tools write them.
  Folder folder;
  TempDir logs;
  write(folder.dir.file("s.zq80asm"), kGood);
  const std::string& at = folder.dir.path();
  ASSERT_EQ(runIn(at, tool("asmbuild") + " -o s.cas s.zq80asm", logs).status, 0);
  for (const char* out : {"s.cas", "s.bin", "s.lst"})
    EXPECT_TRUE(base::files::isRegularFile(folder.dir.file(out))) << out;
  ASSERT_EQ(runIn(at, tool("ccbuild") + " p.c", logs).status, 0) << logs.file("run.txt");
  EXPECT_TRUE(base::files::isRegularFile(folder.dir.file("p.cas")));
  // A file that an "#asm" or "#options" block's incbin reads, taken or skipped, is only an input.
  write(folder.dir.file("hidden.bin"), "data");
  for (const std::string source : {"skippedasm", "asmmacro", "takenasm", "skippedoptions",
                                   "skippedinclude", "skippedline", "afterloop"}) {
    for (const std::string fast : {"", " --fast"}) {
      std::filesystem::remove(folder.dir.file(source + ".cas"));
      const ToolRun built = runIn(at, tool("ccbuild") + fast + " " + source + ".c", logs);
      ASSERT_EQ(built.status, 0) << source << fast << built.out;
      EXPECT_TRUE(base::files::isRegularFile(folder.dir.file(source + ".cas"))) << source << fast;
    }
  }
  ASSERT_EQ(runIn(at, tool("zx7pack") + " data.raw data.zx7", logs).status, 0);
  EXPECT_TRUE(base::files::isRegularFile(folder.dir.file("data.zx7")));
  const ToolRun run = runIn(at,
                            tool("tvcrun") +
                                " --frames 1 --load s.cas --dump-ram ram.bin --gif a.gif "
                                "--screenshot a.png --save-tvs a.tvs --wav a.wav",
                            logs);
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* out : {"ram.bin", "a.gif", "a.png", "a.tvs", "a.wav"})
    EXPECT_TRUE(base::files::isRegularFile(folder.dir.file(out))) << out;
  // Beside the ROM images, under a name of its own, the RAM is written.
  const ToolRun inRoms = runIn(at,
                               "mkdir R && cp sprites.bin R/sys12.rom && " + tool("tvcrun") +
                                   " --frames 1 --rom-dir R --dump-ram R/ram.bin",
                               logs);
  ASSERT_EQ(inRoms.status, 0) << inRoms.out;
  EXPECT_TRUE(base::files::isRegularFile(folder.dir.file("R/ram.bin")));
}

TEST(OutputSafety, AFailedBuildRemovesNothingAndSaysWhichOutputsAreOlder) {
  Folder folder;
  TempDir logs;
  const std::string& at = folder.dir.path();
  write(folder.dir.file("sprites.zq80asm"), " genbin\n org 6639\n ret\n");
  ASSERT_EQ(runIn(at, tool("asmbuild") + " sprites.zq80asm", logs).status, 0);
  ASSERT_EQ(runIn(at, tool("ccbuild") + " p.c", logs).status, 0);
  // The user's own graphics under the binary's name, written after the build.
  write(folder.dir.file("sprites.bin"), std::string("\x01\x02\x03\x04", 4));
  // Sources edited later than every output, each now with an error before
  // its incbin line is read (an #ifdef, a #macro never closed).
  for (const char* opener : {"#ifdef NEVER\n", "#macro open\n"}) {
    SCOPED_TRACE(opener);
    ASSERT_EQ(runIn(at, "touch -d '-1 minute' sprites.cas p.cas p.gen.zq80asm", logs).status, 0);
    write(folder.dir.file("sprites.zq80asm"),
          std::string(" genbin\n org 6639\n") + opener + " incbin \"sprites.bin\"\n");
    const auto before = snapshot(at);
    const ToolRun r = runIn(at, tool("asmbuild") + " sprites.zq80asm", logs);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(snapshot(at), before) << r.out;
    EXPECT_EQ(r.out.find("törölve"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Az előző fordítás kimenete régebbi a forrásnál: sprites.cas"),
              std::string::npos)
        << r.out;
    // The user's graphics are newer than the source: not called an output.
    EXPECT_EQ(r.out.find("régebbi a forrásnál: sprites.bin"), std::string::npos) << r.out;
  }
  // A failed C build leaves its CAS file; only the generated assembly, which
  // shows what the compiler made of the source, is written.
  write(folder.dir.file("p.c"), "#include \"defs.h\"\nmain() { r = ; }\n");
  auto before = snapshot(at);
  const ToolRun c = runIn(at, tool("ccbuild") + " p.c", logs);
  EXPECT_EQ(c.status, 1) << c.out;
  auto after = snapshot(at);
  before.erase("p.gen.zq80asm");
  after.erase("p.gen.zq80asm");
  EXPECT_EQ(after, before) << c.out;
  EXPECT_NE(c.out.find("Az előző fordítás kimenete régebbi a forrásnál: p.cas"), std::string::npos)
      << c.out;
  // -o naming a file of notes, with an error: the notes stay.
  write(folder.dir.file("notes.txt"), "my notes\n");
  write(folder.dir.file("e.zq80asm"), " jp nowhere\n");
  EXPECT_EQ(runIn(at, tool("asmbuild") + " -o notes.txt e.zq80asm", logs).status, 1);
  EXPECT_EQ(base::files::readText(folder.dir.file("notes.txt")), "my notes\n");
}

TEST(OutputSafety, AFailedBuildInAReadOnlyFolderKeepsItsEarlierOutput) {
  // A folder whose mode has no write bit takes no new file, for the
  // superuser too; a build refused there, or failing on its own, removes
  // nothing from it either.
  Folder folder;
  TempDir logs;
  const std::string& at = folder.dir.path();
  write(folder.dir.file("s.zq80asm"), " org 6639\n ret\n");
  ASSERT_EQ(runIn(at, tool("asmbuild") + " s.zq80asm", logs).status, 0);
  const auto cas = base::files::readFile(folder.dir.file("s.cas"));
  ASSERT_TRUE(cas);
  for (const char* text : {" org 6639\n nop\n ret\n", " org 6639\n jp nowhere\n"}) {
    SCOPED_TRACE(text);
    write(folder.dir.file("s.zq80asm"), text);
    ASSERT_EQ(::chmod(at.c_str(), 0555), 0);
    const ToolRun r = runIn(at, tool("asmbuild") + " s.zq80asm", logs);
    ::chmod(at.c_str(), 0755);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(base::files::readFile(folder.dir.file("s.cas")), cas) << r.out;
  }
}

// The hidden temporary files beside a target ("." + name + ".XXXXXX").
std::vector<std::string> temporaries(const std::string& folder, const std::string& target) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("." + target + ".", 0) == 0)
      found.push_back(e.path().filename().string());
  return found;
}

// Bytes that ZX7 cannot pack: its output is larger than they are.
std::string incompressibleBytes(size_t size) {
  std::mt19937 random(123);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Every tool run in a shell whose file size limit (`ulimit -f`) is below an output's size, the
// limit's signal at its default as a user's shell has it (this test program, having written
// files, ignores it, and a child would inherit that): the write fails as on a full disk, not by the
// signal that would end the program half way through it. The tool exits with 1 and names the file
// and the reason, the old file stays whole and no temporary file is left; twice, as people try
// again.
TEST(OutputSafety, AWriteTheFileSizeLimitStopsFailsTheRunAndLeavesNothing) {
  struct LimitCase {
    std::string tool;
    std::string args;  // after the tool's name, in its folder
    std::string output;
  };
  const LimitCase cases[] = {
      {"asmbuild", "big.zq80asm", "big.cas"},
      {"ccbuild", "big.c", "big.cas"},
      {"ccbuild", "--fast big.c", "big.cas"},
      {"zx7pack", "noise.raw packed.zx7", "packed.zx7"},
      {"tvcrun", "--frames 1 --dump-ram ram.bin", "ram.bin"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args);
    TempDir dir, logs;
    write(dir.file("big.zq80asm"), " org 6639\n ds 12000,1\n ret\n");
    write(dir.file("big.c"), "#asm\n ds 12000,1\n#endasm\nint r;\nmain() { r = 3; }\n");
    write(dir.file("noise.raw"), incompressibleBytes(20000));
    write(dir.file(c.output), "the old output");
    for (int run = 0; run < 2; ++run) {
      const ToolRun r = runIn(dir.path(),
                              "env --default-signal=XFSZ bash -c \"ulimit -f 8; exec " +
                                  tool(c.tool) + " " + c.args + "\"",
                              logs);
      EXPECT_EQ(r.status, 1) << run << r.out;
      EXPECT_NE(r.out.find(c.output + ": a fájl túl nagy"), std::string::npos) << run << r.out;
      EXPECT_EQ(base::files::readText(dir.file(c.output)), "the old output") << run;
      EXPECT_EQ(temporaries(dir.path(), c.output), std::vector<std::string>{}) << run;
    }
  }
}

TEST(OutputSafety, AnInterruptedLongWriteLeavesNoTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    write(dir.file("old.wav"), "the old recording");
    const pid_t pid = tvc::test::spawnProgram(
        {tvc::test::binPath("tvcrun"), "--frames", "100000000", "--wav", dir.file("old.wav")});
    ASSERT_GT(pid, 0);
    // The recording is under way once its temporary file holds some sound.
    ASSERT_TRUE(tvc::test::waitFor([&] {
      for (const auto& name : temporaries(dir.path(), "old.wav"))
        if (base::files::fileSize(dir.file(name)).value_or(0) > 100000) return true;
      return false;
    }));
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(temporaries(dir.path(), "old.wav"), std::vector<std::string>{});
    EXPECT_EQ(base::files::readText(dir.file("old.wav")), "the old recording");
  }
}

}  // namespace
