// What a build of the active tab does, decided without widgets: the file it
// is named after, whether a C compiler runs first and which one, where the
// CAS file goes, whether the emulator starts, and the settings the pipeline
// gets. The build commands and the debug session's build both follow it.
#pragma once

#include <string>

#include "ide/Settings.h"
#include "ide/SourceText.h"
#include "toolchain/Toolchain.h"

namespace ide {

// What a build is for. The first three are the build command's modes: the
// CAS file written; the same and the emulator started with it; no CAS file.
// A debug session's build writes no CAS file either: its image goes over
// the link.
enum class BuildGoal { WriteCas = 0, RunEmulator = 1, CheckOnly = 2, Debug = 3 };

// The tab a build starts from.
struct BuildSource {
  int kind = fkAsm;
  std::string folder;    // UTF-8, without a trailing separator
  std::string fileName;  // the tab's file name
};

struct BuildPlan {
  BuildGoal goal = BuildGoal::WriteCas;
  // Where the assembler looks for includes: the tab's folder with a "/".
  std::string sourceDir;
  // What messages, the CAS file and any binary or listing are named after:
  // the tab's own file, also when the text came from a C build.
  std::string path;
  // The clock-cycle notes come off an assembly text before it is built.
  bool leaveClockView = false;
  // A C tab is compiled into the generated-assembly tab first, by Fast C or
  // by Small C.
  bool compileC = false;
  bool fastC = false;
  // Where an assembly without errors writes its CAS file; "" for none.
  std::string casPath;
  // After an error-free build the emulator starts with the CAS file.
  bool startEmulator = false;
  // The pipeline's settings; CasFile is casPath.
  toolchain::BuildSettings settings;
};

// The pipeline's settings from the workbench's settings. IncludeDirs stays
// empty: the workbench's assembler keeps the folders it got at the first
// activation.
toolchain::BuildSettings BuildSettingsOf(const WorkbenchSettings& settings);

// The CAS file of a tab's file: in the DefPathCas folder, or in the program's
// folder when that setting is empty.
std::string CasPathFor(const std::string& fileName, const WorkbenchSettings& settings);

// clockViewActive: the assembler's clock-cycle view is on.
BuildPlan PlanBuild(const BuildSource& source, const WorkbenchSettings& settings, BuildGoal goal,
                    bool clockViewActive);

}  // namespace ide
