// The active assembly tab assembled again on a worker thread while it is
// edited, so that the symbol grid and the memory-block reports stay current
// without a build. A pass writes no file and no output line; its results
// reach the window only through the worker's call onto the GUI thread.
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <cctype>

#include "asm/z80asm.h"
#include "base/Text.h"
#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "ide/FrmMain.h"
#include "ide/SymbolGrid.h"

namespace ide {

void TFormMain::RequestBackgroundAssembly() {
  if (!CurrentEditor) return;
  // An edit made while a build runs is assembled when the build has ended.
  if (build_) {
    BackgroundAfterBuild = true;
    return;
  }
  if (compileThread->running()) {
    RestartPending = true;
    compileThread->requestStop();
    return;
  }
  StartBackgroundPass();
}

void TFormMain::StopBackgroundAssembly() {
  // A stopped pass publishes nothing, and a pending restart is not wanted
  // by whoever stops it.
  RestartPending = false;
  compileThread->requestStop();
}

namespace {

// Only a file whose extension names assembly is assembled in the background.
bool isAssemblyName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return false;
  return base::text::lower(fileName.substr(dot + 1)).find("asm") != std::string::npos;
}

}  // namespace

void TFormMain::StartBackgroundPass() {
  const int slot = ActiveSlot();
  // A tab that is not assembled has no symbols of its own: the grid keeps
  // only what its own build put there, never another tab's.
  if (CurrentEditor && slot >= 0 && !isAssemblyName(TabFileName(slot))) {
    if (SymbolGridSlot != slot) ClearSymbolGrid();
    return;
  }
  passInput_ = BackgroundPassInput{};
  if (CurrentEditor && slot >= 0) {
    passInput_.HasEditor = true;
    passInput_.Slot = slot;
    passInput_.Folder = EditorPanels[slot].Folder;
    passInput_.FileName = TabFileName(slot);
    passInput_.Lines = EditorLines(CurrentEditor);
    passInput_.IncludeDirs = Assembler->IncludeDirs;
    Assembler->SourceDir = WithTrailingSlash(passInput_.Folder);
  }
  passSlot_ = passInput_.Slot;
  compileThread->start([this](base::Worker& worker) { compileThreadExecute(worker); });
}

void TFormMain::ClearSymbolGrid() {
  gridSink_->setRowCount(2);
  for (int c = 1; c <= 5; ++c) gridSink_->setCell(c, 1, "");
  gridSink_->flush();
  LblLabelGridRows->setText("0");
  LblLabelGridRows->setToolTip({});
  MemBlockSummaryText.clear();
  MemBlockDetailsText.clear();
  SymbolGridSlot = -1;
}

void TFormMain::compileThreadExecute(base::Worker& worker) {
  if (!passInput_.HasEditor || !isAssemblyName(passInput_.FileName)) return;

  auto pass = std::make_unique<z80asm>();
  pass->Thread = &worker;
  pass->SourceDir = WithTrailingSlash(passInput_.Folder);
  pass->IncludeDirs = passInput_.IncludeDirs;
  pass->LabelGrid = nullptr;
  pass->OutputLog = nullptr;
  BackgroundAssembler = pass.get();
  const std::string path = passInput_.Folder.empty()
                               ? passInput_.FileName
                               : passInput_.Folder + "/" + passInput_.FileName;
  const int slot = passInput_.Slot;
  pass->Assemble(std::move(passInput_.Lines), path);
  worker.synchronize([this, slot] {
    passSlot_ = slot;
    CompileEndEvent();
  });
  BackgroundAssembler = nullptr;
}

void TFormMain::CompileEndEvent() {
  if (!BackgroundAssembler || compileThread->Terminated()) return;
  // A pass over a tab that is no longer the active one shows nothing.
  if (passSlot_ != ActiveSlot()) return;
  BackgroundAssembler->LabelGrid = gridSink_.get();
  const int count = BackgroundAssembler->FillLabelGrid();
  gridSink_->flush();
  BackgroundAssembler->LabelGrid = nullptr;
  LblLabelGridRows->setText(QString::number(count));
  // A failed pass (a missing include, a line error) says why instead of
  // leaving the last good symbols on show.
  BackgroundError = BackgroundAssembler->ErrorCount != 0
                        ? base::text::cp1250ToUtf8(BackgroundAssembler->LastError)
                        : std::string();
  LblLabelGridRows->setToolTip(QString::fromStdString(BackgroundError));
  CopyMemBlockReports(*BackgroundAssembler);
  SymbolGridSlot = passSlot_;
  ++BackgroundPassesPublished;
}

void TFormMain::compileThreadTerminate() {
  // The end of an earlier pass may be reported after a newer one started:
  // the restart then waits for the newer one's end.
  if (!RestartPending || compileThread->running()) return;
  RestartPending = false;
  StartBackgroundPass();
}

void TFormMain::InitBackgroundAssembly() {
  compileThread = std::make_unique<base::Worker>();
  QPointer<TFormMain> form = this;
  compileThread->setOnTerminate([form] {
    if (form) form->compileThreadTerminate();
  });
}

void TFormMain::EndBackgroundAssembly() {
  if (!compileThread) return;
  StopBackgroundAssembly();
  // The pass may be waiting for its call onto this thread: serve it until
  // the pass has ended.
  base::ui::serveEventsUntil([this] { return !compileThread->running(); }, -1);
  compileThread->wait();
}

}  // namespace ide
