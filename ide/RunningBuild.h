// One build of a tab: started on the window's thread, run on the build
// thread, ended on the window's thread. The run reads only what is here,
// copies taken at the start (the text, the settings, the routine library),
// so the window goes on as with no build: the tab may be edited or closed,
// the settings changed. What the run leaves (the pane's lines, the
// assembler with its symbols, listing and image) reaches the window when
// the run has ended.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "asm/z80asm.h"
#include "base/StringList.h"
#include "ccomp/linker/AutoLinker.h"
#include "ide/BuildLogQueue.h"
#include "ide/BuildPlan.h"
#include "ide/CBuildLog.h"

namespace ide {

struct RunningBuild {
  BuildPlan plan;
  // The tab built, and its sheet: a slot whose sheet is another one by the
  // build's end was closed meanwhile (and maybe taken by another tab).
  int slot = -1;
  QPointer<QWidget> sheet;
  // What is assembled: an assembly tab's lines, or (after a C compile) the
  // generated tab's.
  base::StringList lines;
  // A C tab's text (CP1250 and as written) and the tab's file, the owner of
  // the generated tab's breakpoints.
  std::string cSource;
  std::string cSourceUtf8;
  std::string folder;
  std::string program;
  // The routine library as it stood at the start: a compile writes its link
  // lists into the linker, and the window's may be reloaded meanwhile.
  base::StringList baseLibrary;
  std::unique_ptr<ccomp::AutoLinker> linker;
  std::unique_ptr<z80asm> assembler;
  std::unique_ptr<BuildLogQueue> log;
  std::unique_ptr<CBuildLog> cLog;
  // Set on the window's thread when the build's result is no longer wanted
  // (the program ends): the run stops at its next line and writes nothing.
  std::atomic<bool> stop{false};

  // Results, read on the window's thread after the run.
  bool assembled = false;
  // The generated tab that got the compiler's text, and its sheet.
  int generatedSlot = -1;
  QPointer<QWidget> generatedSheet;

  // A debug session's start: the run to the cursor asked for, and the
  // caret's tab and line at the start.
  int cursorRequest = -1;
  int cursorSlot = -1;
  int cursorLine = 0;
  // The session is not wanted any more (a stop, its tab closed): the build's
  // end starts none.
  bool sessionWithdrawn = false;
  // Done after a build that was not stopped (the listing of Shift+F12).
  std::function<void()> then;
};

}  // namespace ide
