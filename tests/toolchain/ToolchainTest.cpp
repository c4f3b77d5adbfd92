// The build pipeline: the same program from every entry, the defaults that
// every caller shares, the compiler branch, and where a build stops on errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <tuple>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/OutputLog.h"
#include "base/StoppingLog.h"
#include "base/TempDir.h"
#include "ccomp/linker/AutoLinker.h"
#include "ccomp/linker/BuiltinLibrary.h"
#include "ccomp/smallc/CComp.h"
#include "ide/Settings.h"
#include "toolchain/Toolchain.h"

namespace {

// Uninitialised globals of 1522 bytes: they fit the default GLOBAL HEAP.
constexpr const char* kBigGlobals =
    "char buf[1000];\n"
    "int tbl[260];\n"
    "int n;\n"
    "main() { int i; for (i = 0; i < 260; i++) tbl[i] = i; n = tbl[259] + buf[5]; }\n";

// Kept small but with a global, a function with parameters and a call, so that the compiler, the
// assembler and the CAS image each have something to work on.
constexpr const char* kProgram =
    "int total;\n"
    "int add(int a, int b) { return a + b; }\n"
    "main() { total = add(40, 2); }\n";

// The lines between the GLOBAL HEAP mark and the end of its block.
std::string heapBlock(const base::StringList& assembly) {
  std::string out;
  bool in = false;
  for (const auto& l : assembly) {
    // The mark is tested before the append, so the marked line itself is returned. An endmb counts
    // only after the mark, so blocks that close earlier do not end the search, and the closing
    // endmb line is left out. Without a mark the result is empty.
    if (l.find("GLOBAL HEAP") != std::string::npos) in = true;
    if (in && l.find("endmb") != std::string::npos) break;
    if (in) out += l + "\n";
  }
  return out;
}

TEST(Toolchain, EveryCallerStartsFromTheSameDefaults) {
  const toolchain::BuildSettings build;
  const ide::WorkbenchSettings workbench;
  // No library is needed, because this test reads the compiler's default fields and compiles
  // nothing.
  ccomp::AutoLinker linker(nullptr);
  const ccomp::CComp compiler(&linker, nullptr);
  // The braced list needs one common tuple type, so these settings must keep the same type as one
  // another in all three classes, or the loop does not compile.
  for (const auto& [name, a, b, c] :
       {std::tuple{"OptimizeLevel", build.OptimizeLevel, workbench.OptimizeLevel,
                   compiler.OptimizeLevel},
        std::tuple{"AutoLinkerMode", build.AutoLinkerMode, workbench.AutoLinkerMode,
                   compiler.AutoLinkerMode},
        std::tuple{"HeapStart", build.HeapStart, workbench.HeapStart, compiler.HeapStart},
        std::tuple{"HeapSize", build.HeapSize, workbench.HeapSize, compiler.HeapSize}}) {
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(a, c) << name;
  }
  // The loop proves only that the three agree. The literal values catch a change made to all of
  // them together.
  EXPECT_EQ(build.HeapStart, 3756);
  EXPECT_EQ(build.HeapSize, 1536);
  EXPECT_EQ(build.AutoRun, workbench.AutoRun);
}

TEST(Toolchain, ACompilerLeftAtItsDefaultsCompilesLikeTheDefaultBuild) {
  const toolchain::BuildResult built =
      toolchain::Toolchain().BuildC(kBigGlobals, "/tmp/big.c", toolchain::BuildSettings{});
  ASSERT_TRUE(built.ok()) << built.log.text();
  // The array's label has to lie inside the heap block. The globals take 1000 + 260 * 2 + 2 = 1522
  // bytes and the default heap holds 1536, so 14 bytes are to spare; a smaller default or a larger
  // array can break this check.
  EXPECT_NE(heapBlock(built.assembly).find("qtbl:"), std::string::npos)
      << heapBlock(built.assembly);

  // Declared before the linker, which is given its address, so that the list outlives it.
  const base::StringList library = ccomp::builtinLibraryLines();
  ccomp::AutoLinker linker(&library);
  ccomp::CComp compiler(&linker, nullptr);
  compiler.AddSource(kBigGlobals, false);
  compiler.Compile();
  // Comparing whole listings makes any difference show between the defaults a bare compiler has
  // and the settings that BuildC hands over, not only one in the heap.
  EXPECT_EQ(compiler.GetOutput().lines(), built.assembly.lines());
}

TEST(Toolchain, BuildingTwiceGivesTheSameProgramAsAFreshToolchain) {
  // One object builds twice, so anything the first build leaves in it would show as a difference
  // in the second. The temporary object below gives the result without such a past.
  toolchain::Toolchain kept;
  const toolchain::BuildSettings settings;
  const toolchain::BuildResult first = kept.BuildC(kProgram, "/tmp/prog.c", settings);
  const toolchain::BuildResult second = kept.BuildC(kProgram, "/tmp/prog.c", settings);
  const toolchain::BuildResult fresh =
      toolchain::Toolchain().BuildC(kProgram, "/tmp/prog.c", settings);
  ASSERT_TRUE(first.ok()) << first.log.text();
  ASSERT_TRUE(second.ok()) << second.log.text();
  // Two failed builds would have equal, empty images, so the comparisons below mean something only
  // once the first is known to hold bytes.
  EXPECT_FALSE(first.cas.empty());
  EXPECT_EQ(first.cas, second.cas);
  EXPECT_EQ(first.cas, fresh.cas);
  EXPECT_EQ(first.assembly.lines(), second.assembly.lines());
  // The image is the assembler's own, header and program bytes.
  std::vector<uint8_t> direct;
  ASSERT_TRUE(first.assembler->WriteCas(direct));
  EXPECT_EQ(first.cas, direct);
  // The header has a fixed length of 144 bytes: a program of 10 bytes would give an image of 154.
  EXPECT_EQ(first.cas.size(), 144u + first.assembler->ProgramBytes().size());
}

TEST(Toolchain, TheCallersPaneGetsEveryLineThatTheResultRecords) {
  base::RecordingOutputLog pane;
  const toolchain::BuildResult built =
      toolchain::Toolchain().BuildC(kProgram, "/tmp/prog.c", toolchain::BuildSettings{}, &pane);
  ASSERT_TRUE(built.ok());
  // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(pane.lines.size(), built.log.lines.size());
  for (size_t i = 0; i < pane.lines.size(); ++i) {
    EXPECT_EQ(pane.lines[i].text, built.log.lines[i].text) << i;
    EXPECT_EQ(pane.lines[i].color, built.log.lines[i].color) << i;
  }
  // The compiler's count comes before the assembler's lines.
  size_t count = 0;
  while (count < pane.lines.size() && pane.lines[count].text != "Hibák száma: 0") ++count;
  // The search stops at the list's size when the line is not there, so this check tells "not
  // found" from a real index.
  ASSERT_LT(count, pane.lines.size()) << pane.text();
  // count is the index of the compiler's last line, so at least one line must follow it: with the
  // line at index 4, the pane needs 6 lines or more.
  EXPECT_GT(pane.lines.size(), count + 1) << "the assembler wrote nothing";
}

TEST(Toolchain, CompileErrorsStopTheBuildBeforeTheAssembler) {
  const toolchain::BuildResult built = toolchain::Toolchain().BuildC(
      "main() { int x; x = ; }\n", "/tmp/bad.c", toolchain::BuildSettings{});
  EXPECT_GT(built.compileErrors, 0);
  EXPECT_FALSE(built.ok());
  // After a compile error the result holds no assembler at all, so a caller must test the pointer
  // before reading errors or program bytes through it.
  EXPECT_EQ(built.assembler, nullptr);
  EXPECT_TRUE(built.cas.empty());
  EXPECT_GT(built.assembly.count(), 0);  // the output is complete also after errors
  EXPECT_EQ(built.log.lines.back().text, "Hibák száma: " + std::to_string(built.compileErrors));
}

TEST(Toolchain, AssemblyErrorsLeaveNoCasImage) {
  base::StringList lines;
  lines.setText("\torg 6639\n\tbogus a\n");
  const toolchain::BuildResult built =
      toolchain::BuildAsm(lines, "/tmp/bad.zq80asm", toolchain::BuildSettings{});
  // Unlike after a compile error, the assembler is kept when the assembly itself fails, since its
  // ErrorList is read from it below. Fatal, because the next checks go through the pointer.
  ASSERT_NE(built.assembler, nullptr);
  EXPECT_FALSE(built.ok());
  EXPECT_GT(built.assemblerErrors(), 0);
  EXPECT_FALSE(built.assembler->ErrorList.empty());
  EXPECT_TRUE(built.cas.empty());
}

TEST(Toolchain, TheCasFileIsTheImageAndAFailedWriteFailsTheBuild) {
  tvc::test::TempDir dir;
  base::StringList lines;
  lines.setText("\torg 6639\n\tld a,5\n\tret\n");
  toolchain::BuildSettings settings;
  settings.CasFile = dir.file("a.cas");
  const toolchain::BuildResult written =
      toolchain::BuildAsm(lines, dir.file("a.zq80asm"), settings);
  ASSERT_TRUE(written.ok()) << written.log.text();
  // readFile gives an optional, so a file that was never written compares unequal instead of
  // passing as an empty image.
  EXPECT_EQ(base::files::readFile(dir.file("a.cas")), written.cas);
  EXPECT_TRUE(written.assembler->CasFile.empty());  // the next run writes nothing unasked

  // A missing parent folder makes the write fail whatever rights the user has, so the test also
  // works for the superuser.
  settings.CasFile = dir.file("no such folder/a.cas");
  const toolchain::BuildResult failed = toolchain::BuildAsm(lines, dir.file("a.zq80asm"), settings);
  EXPECT_FALSE(failed.ok());
  // The assembly has no error of its own here, yet the image is withheld: a filled cas means that
  // the requested file was written too.
  EXPECT_TRUE(failed.cas.empty());
  EXPECT_NE(failed.log.text().find("A program fordítása nem sikerült!"), std::string::npos)
      << failed.log.text();
}

TEST(Toolchain, AFailedBuildKeepsTheEarlierCasAndNoOutputReplacesAnInput) {
  // What the workbench and ccbuild do: every build names its CAS file.
  tvc::test::TempDir dir;
  toolchain::Toolchain tc;
  toolchain::BuildSettings settings;
  settings.CasFile = dir.file("p.cas");
  ASSERT_TRUE(tc.BuildC(kProgram, dir.file("p.c"), settings).ok());
  const auto earlier = base::files::readFile(dir.file("p.cas"));
  ASSERT_TRUE(earlier);
  // Dated back so that the source written next is clearly newer; two writes in quick succession
  // could carry the same time.
  ASSERT_EQ(std::system(("touch -d '-1 minute' '" + dir.file("p.cas") + "'").c_str()), 0);
  // BuildC takes the source as text, but its age can only come from a file, so the same broken
  // text is also put on disk.
  ASSERT_TRUE(base::files::writeFile(dir.file("p.c"), std::string("main() { int x; x = ; }\n")));
  // A compile that fails never reaches the assembler, and removes nothing:
  // the pane says the earlier image is older than the source.
  const toolchain::BuildResult bad =
      tc.BuildC("main() { int x; x = ; }\n", dir.file("p.c"), settings);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(base::files::readFile(dir.file("p.cas")), earlier);
  EXPECT_NE(
      bad.log.text().find("Az előző fordítás kimenete régebbi a forrásnál: " + dir.file("p.cas")),
      std::string::npos)
      << bad.log.text();
  // A header the source includes is an input: the CAS file is not written over it.
  ASSERT_TRUE(base::files::writeFile(dir.file("defs.h"), std::string("#define V 3\n")));
  settings.CasFile = dir.file("defs.h");
  const toolchain::BuildResult header =
      tc.BuildC("#include \"defs.h\"\nint r;\nmain() { r = V; }\n", dir.file("p.c"), settings);
  EXPECT_FALSE(header.ok());
  EXPECT_EQ(base::files::readText(dir.file("defs.h")), "#define V 3\n");
  settings.CasFile = dir.file("p.cas");

  // An assembly whose CAS file would be its own source, or the file it
  // takes with incbin, writes nothing.
  const std::string data = std::string("\x01\x02\x03", 3);
  ASSERT_TRUE(base::files::writeFile(dir.file("data.bin"), data));
  base::StringList lines;
  lines.setText("\torg 6639\n\tincbin \"data.bin\"\n");
  ASSERT_TRUE(base::files::writeFile(dir.file("s.zq80asm"), lines.text()));
  // The message must name the output, which shows that the build was refused for this reason and
  // not for some other error. Both files are read back after the loop, so each is checked against
  // both builds.
  for (const std::string& out : {dir.file("s.zq80asm"), dir.file("data.bin")}) {
    settings.CasFile = out;
    const toolchain::BuildResult refused =
        toolchain::BuildAsm(lines, dir.file("s.zq80asm"), settings);
    EXPECT_FALSE(refused.ok()) << out;
    EXPECT_NE(
        refused.log.text().find("A kimeneti fájl a fordítás bemenete, nem írható felül: " + out),
        std::string::npos)
        << refused.log.text();
  }
  EXPECT_EQ(base::files::readText(dir.file("s.zq80asm")), lines.text());
  EXPECT_EQ(base::files::readText(dir.file("data.bin")), data);
}

TEST(Toolchain, TheAutostartMarkFollowsTheSetting) {
  base::StringList lines;
  lines.setText("\torg 6639\n\tld a,5\n\tret\n");
  toolchain::BuildSettings settings;
  // Both builds differ only in AutoRun, so every difference between the images comes from it.
  const toolchain::BuildResult on = toolchain::BuildAsm(lines, "/tmp/a.zq80asm", settings);
  settings.AutoRun = false;
  const toolchain::BuildResult off = toolchain::BuildAsm(lines, "/tmp/a.zq80asm", settings);
  ASSERT_TRUE(on.ok());
  ASSERT_TRUE(off.ok());
  ASSERT_EQ(on.cas.size(), off.cas.size());
  std::vector<uint8_t> unmarked = on.cas;
  // Index 132 lies in the 144 byte header. Once this one byte is changed from FF to 00 the images
  // must be equal, which proves that the setting touches nothing else, the program bytes included.
  EXPECT_EQ(unmarked[132], 0xFF);
  unmarked[132] = 0x00;
  EXPECT_EQ(unmarked, off.cas);
}

TEST(Toolchain, AnyCompilerTypeButZeroBuildsWithFastC) {
  toolchain::Toolchain tc;
  // The value 7 shows that the choice is zero or not zero, with no upper limit at 1. The same
  // toolchain serves all the runs, so a choice that stuck would show.
  for (int type : {1, 7, 1}) {
    toolchain::BuildSettings settings;
    settings.CompilerType = type;
    const toolchain::BuildResult built = tc.BuildC(kProgram, "/tmp/prog.c", settings);
    EXPECT_TRUE(built.ok()) << type << "\n" << built.log.text();
    EXPECT_FALSE(built.cas.empty());
    EXPECT_NE(built.assembly.text().find("\t#define FAST_C"), std::string::npos);
    EXPECT_NE(built.log.text().find("Hibák száma: 0"), std::string::npos);
  }
  // Default settings on the toolchain that has just built with Fast C: the compiler is chosen anew
  // for each build.
  toolchain::BuildSettings small;
  EXPECT_NE(tc.BuildC(kProgram, "/tmp/prog.c", small).assembly.text().find("#define SMALL_C"),
            std::string::npos);
}

}  // namespace

namespace {

// A source whose build takes minutes: each constant of the chain waits for
// the next one, and the assembler resolves one link a sweep.
std::string endlessChain() {
  std::string text;
  constexpr int kChain = 12000;
  for (int i = 0; i < kChain; ++i)
    text += "qc" + std::to_string(i) + " equ qc" + std::to_string(i + 1) + "+1\n";
  return text + "qc" + std::to_string(kChain) + " equ 1\n";
}

using tvc::test::StoppingLog;

}  // namespace

// A stop request ends a compile at its next line read (also while it asks
// the assembler about its "#asm" block) and an assembly at its next line:
// neither finishes, and the assembly writes nothing.
TEST(Toolchain, AStopRequestEndsACompileOrAnAssemblyAtItsNextLine) {
  tvc::test::TempDir dir;
  // The chain's names start with q because the compiler puts that letter before a C name, as in
  // the qtbl label, so the C code writes c0 for qc0.
  const std::string c = "int v;\n#asm\n" + endlessChain() + "#endasm\nmain() {\n  v = c0;\n}\n";
  struct Case {
    const char* name;
    int compiler;        // -1: the assembly alone
    const char* stopAt;  // the pane line that raises the flag; "" raised before the start
  };
  const Case cases[] = {
      {"Small C, stopped before", 0, ""},
      {"Small C, stopped at its first line", 0, "Indul a C"},
      {"Fast C, stopped at its first line", 1, "Indul a C"},
      {"assembly, stopped before", -1, ""},
      {"assembly, stopped at its constants", -1, "EQU"},
  };
  ccomp::AutoLinker linker(nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // An empty stopAt starts with the flag raised. The log shares this flag by reference, so it
    // has to be declared first and outlive the log.
    std::atomic<bool> stop = *k.stopAt == 0;
    // An empty string is found in any text, so the log gets a control character to look for
    // instead.
    StoppingLog log(stop, *k.stopAt ? k.stopAt : "\x01");
    toolchain::BuildSettings settings;
    settings.CasFile = dir.file("p.cas");
    if (k.compiler >= 0) {
      settings.CompilerType = k.compiler;
      const toolchain::CompileResult result =
          toolchain::Compile(linker, c, settings, dir.path(), &log, {}, &stop);
      EXPECT_TRUE(result.stopped);
      // The error count is the compiler's closing line, so its absence shows that the compile was
      // cut short and did not run to its end.
      EXPECT_EQ(log.text().find("Hibák száma"), std::string::npos) << log.text();
    } else {
      base::StringList lines;
      lines.setText("\torg 8000h\n" + endlessChain() + "\tld a,qc0\n");
      z80asm assembler;
      // The assembler takes the flag through a field, where Compile takes it as an argument; it
      // must be set before Assemble starts.
      assembler.StopFlag = &stop;
      toolchain::Assemble(assembler, lines, dir.file("p.zq80asm"), settings, &log);
      // This word is part of the assembler's closing message on failure, "A program fordítása nem
      // sikerült!", so a stopped run must not report itself as a failed one either.
      EXPECT_EQ(log.text().find("fordítás"), std::string::npos) << log.text();
    }
    // The folder is shared by all the cases and nothing is deleted between them, so a file written
    // by one case would fail the later ones too.
    EXPECT_FALSE(base::files::isRegularFile(dir.file("p.cas")));
  }
}
