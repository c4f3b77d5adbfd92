/*
 * Turns a tab's kind, folder and name, the workbench settings, a goal and the clock view flag into
 * a plan with PlanBuild, and compares the plan's fields with the expected ones. No window is
 * needed, and apart from the last test the paths are only compared as text, so their folders need
 * not exist. The last test hands the plan's path and settings to the real toolchain and reads the
 * CAS file back from a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Files.h"
#include "base/TempDir.h"
#include "ide/BuildPlan.h"

namespace ide {
namespace {

WorkbenchSettings settingsWithCasFolder(const std::string& folder) {
  WorkbenchSettings settings;
  settings.DefPathCas = folder;
  return settings;
}

// Only WriteCas and RunEmulator name a CAS file. CheckOnly and Debug keep the path empty although
// the settings hold a folder. The path stands in the plan and again in its settings, and the two
// must agree because the toolchain is given the settings, not the whole plan.
TEST(BuildPlan, AssemblyTabForEachGoal) {
  const WorkbenchSettings settings = settingsWithCasFolder("/out/cas");
  struct Case {
    BuildGoal goal;
    const char* casPath;
    bool startEmulator;
  };
  const Case cases[] = {
      {BuildGoal::WriteCas, "/out/cas/game.cas", false},
      {BuildGoal::RunEmulator, "/out/cas/game.cas", true},
      {BuildGoal::CheckOnly, "", false},
      {BuildGoal::Debug, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.goal));
    const BuildPlan plan = PlanBuild({fkAsm, "/src/game", "game.zq80asm"}, settings, c.goal, false);
    EXPECT_EQ(plan.goal, c.goal);
    // The tab's folder comes without a closing slash and the plan adds one, so the file name can
    // be joined straight onto it.
    EXPECT_EQ(plan.sourceDir, "/src/game/");
    EXPECT_EQ(plan.path, "/src/game/game.zq80asm");
    EXPECT_FALSE(plan.compileC);
    EXPECT_EQ(plan.casPath, c.casPath);
    EXPECT_EQ(plan.settings.CasFile, c.casPath);
    EXPECT_EQ(plan.startEmulator, c.startEmulator);
  }
}

TEST(BuildPlan, SettingsReachThePipeline) {
  WorkbenchSettings settings;
  settings.CompilerType = 0;
  settings.OptimizeLevel = 2;
  settings.AutoLinkerMode = 1;
  settings.HeapStart = 0x9000;
  settings.HeapSize = 0x0800;
  settings.AutoRun = false;
  const toolchain::BuildSettings build =
      PlanBuild({fkC, "/src", "t.c"}, settings, BuildGoal::CheckOnly, false).settings;
  EXPECT_EQ(build.CompilerType, 0);
  EXPECT_EQ(build.OptimizeLevel, 2);
  EXPECT_EQ(build.AutoLinkerMode, 1);
  EXPECT_EQ(build.HeapStart, 0x9000);
  EXPECT_EQ(build.HeapSize, 0x0800);
  EXPECT_FALSE(build.AutoRun);
  EXPECT_TRUE(build.IncludeDirs.empty());
}

// A C tab is compiled first by the chosen compiler; messages and the CAS
// file keep the C file's name.
TEST(BuildPlan, CTabGoesThroughTheChosenCompiler) {
  struct Case {
    int compilerType;
    bool fastC;
  };
  // Type 0 is the only one that clears fastC; type 2 sets it just as type 1 does.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(c.compilerType);
    WorkbenchSettings settings = settingsWithCasFolder("/out");
    settings.CompilerType = c.compilerType;
    // The name has two dots to show that only the last extension is replaced: my.config.c gives
    // my.config.cas. The clock view flag is passed as true, so leaveClockView can only be false
    // here because of the tab's kind.
    const BuildPlan plan =
        PlanBuild({fkC, "/src", "my.config.c"}, settings, BuildGoal::RunEmulator, true);
    EXPECT_TRUE(plan.compileC);
    EXPECT_EQ(plan.fastC, c.fastC);
    EXPECT_FALSE(plan.leaveClockView);  // a C text carries no clock-cycle notes
    EXPECT_EQ(plan.path, "/src/my.config.c");
    EXPECT_EQ(plan.casPath, "/out/my.config.cas");
    EXPECT_TRUE(plan.startEmulator);
  }
}

TEST(BuildPlan, CasFileGoesToTheCasFolderElseBesideTheProgram) {
  struct Case {
    std::string casFolder;
    std::string expected;
  };
  // A folder with or without a closing slash gives the same path with a single slash. The tab's
  // own folder /src plays no part, even when the CAS folder is empty.
  const Case cases[] = {
      {"/out", "/out/prog.cas"},
      {"/out/", "/out/prog.cas"},
      {"", WithTrailingSlash(base::files::programFolder()) + "prog.cas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.casFolder);
    const WorkbenchSettings settings = settingsWithCasFolder(c.casFolder);
    EXPECT_EQ(CasPathFor("prog.zq80asm", settings), c.expected);
    EXPECT_EQ(PlanBuild({fkAsmBasic, "/src", "prog.zq80asm"}, settings, BuildGoal::WriteCas, false)
                  .casPath,
              c.expected);
  }
}

TEST(BuildPlan, ClockViewComesOffAssemblyTextsOnly) {
  const WorkbenchSettings settings;
  for (int kind : {fkAsm, fkAsmBasic, fkAsmInclude, fkGenerated, fkC}) {
    // The flag and the kind must both agree: with the flag true each kind but fkC leaves the view,
    // with it false none does.
    SCOPED_TRACE(kind);
    EXPECT_EQ(
        PlanBuild({kind, "/src", "a.zq80asm"}, settings, BuildGoal::Debug, true).leaveClockView,
        kind != fkC);
    EXPECT_FALSE(
        PlanBuild({kind, "/src", "a.zq80asm"}, settings, BuildGoal::Debug, false).leaveClockView);
  }
}

// The plan's settings carried through the pipeline: each compiler builds the
// C file, and the CAS file lands where the plan says, named after the C file.
TEST(BuildPlan, CBuildWritesTheCasFileThePlanNames) {
  tvc::test::TempDir dir;
  const std::string source = "int count;\nmain()\n{\n  count = 5;\n}\n";
  // Index 0 holds the output of compiler 0 and index 1 that of compiler 1. A failed ASSERT in the
  // loop ends the test, so both entries exist when they are compared at the end.
  std::vector<base::StringList> assemblies;
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    WorkbenchSettings settings = settingsWithCasFolder(dir.path());
    settings.CompilerType = compiler;
    const BuildPlan plan =
        PlanBuild({fkC, dir.path(), "count.c"}, settings, BuildGoal::WriteCas, false);
    ASSERT_EQ(plan.casPath, dir.file("count.cas"));
    // Both rounds write to the same path, so a leftover file would let the second read succeed
    // even if nothing was written. In the first round there is nothing to remove, which is no
    // error.
    std::filesystem::remove(plan.casPath);  // the other compiler's
    toolchain::Toolchain chain;
    const toolchain::BuildResult result = chain.BuildC(source, plan.path, plan.settings);
    ASSERT_TRUE(result.ok()) << result.log.text();
    const std::optional<base::files::Bytes> written = base::files::readFile(plan.casPath);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, result.cas);
    assemblies.push_back(result.assembly);
  }
  // Small C and Fast C write different code for the same program.
  EXPECT_NE(assemblies[0].text(), assemblies[1].text());
}

}  // namespace
}  // namespace ide
