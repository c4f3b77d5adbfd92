/*
 * Combines the tab, the goal and the workbench settings into one plan, with helpers for the
 * pipeline settings and the CAS path.
 */
#include "ide/BuildPlan.h"

#include "base/Files.h"

namespace ide {

toolchain::BuildSettings BuildSettingsOf(const WorkbenchSettings& settings) {
  toolchain::BuildSettings build;
  build.CompilerType = settings.CompilerType;
  build.OptimizeLevel = settings.OptimizeLevel;
  build.AutoLinkerMode = settings.AutoLinkerMode;
  build.HeapStart = settings.HeapStart;
  build.HeapSize = settings.HeapSize;
  build.AutoRun = settings.AutoRun;
  return build;
}

std::string CasPathFor(const std::string& fileName, const WorkbenchSettings& settings) {
  const std::string& folder =
      settings.DefPathCas.empty() ? base::files::programFolder() : settings.DefPathCas;
  return WithTrailingSlash(folder) + CasFileName(fileName);
}

BuildPlan PlanBuild(const BuildSource& source, const WorkbenchSettings& settings, BuildGoal goal,
                    bool clockViewActive) {
  BuildPlan plan;
  plan.goal = goal;
  plan.sourceDir = WithTrailingSlash(source.folder);
  plan.path = plan.sourceDir + source.fileName;
  // Relies on the order of the kind constants: those below fkC count as assembly text.
  plan.leaveClockView = source.kind < fkC && clockViewActive;
  plan.compileC = source.kind == fkC;
  // Follows the setting even for an assembly tab, so it has meaning only together with compileC.
  plan.fastC = settings.CompilerType != 0;
  if (goal == BuildGoal::WriteCas || goal == BuildGoal::RunEmulator)
    plan.casPath = CasPathFor(source.fileName, settings);
  plan.startEmulator = goal == BuildGoal::RunEmulator;
  plan.settings = BuildSettingsOf(settings);
  // BuildSettingsOf does not set CasFile, so this must come after it; for CheckOnly and Debug the
  // path is still empty here.
  plan.settings.CasFile = plan.casPath;
  return plan;
}

}  // namespace ide
