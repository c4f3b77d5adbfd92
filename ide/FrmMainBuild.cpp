// The build driver: the start a build shares with a debug session's build
// (the tab's BuildPlan and the copies the run reads), the run on the build
// thread (C through a compiler into the generated-assembly tab, assembly into
// a CAS file), its end on the window's thread (the pane's lines, the symbol
// grid, the emulator started), and the output pane's jump to an error line.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <utility>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "ide/BuildPlan.h"
#include "ide/CBuildLog.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/RunningBuild.h"
#include "ide/SymbolGrid.h"
#include "toolchain/Toolchain.h"

namespace ide {

namespace {
// The status line's note while a command waits for a running build.
constexpr const char* kWaitsForBuild = "A parancs a futó fordítás végén indul.";
}  // namespace

std::string TFormMain::EmulatorProgram() const {
  if (!Settings.Emulator.empty()) return Settings.Emulator;
  return base::files::joinPath(base::files::programFolder(), "vextrel");
}

std::shared_ptr<RunningBuild> TFormMain::PrepareBuild(BuildGoal goal) {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor) return nullptr;
  EditorPanelElement& panel = EditorPanels[slot];
  auto build = std::make_shared<RunningBuild>();
  build->slot = slot;
  build->sheet = panel.TabSheet;
  build->plan = PlanBuild({panel.FileKind, panel.Folder, TabFileName(slot)}, Settings, goal,
                          Assembler->ClockViewActive);
  BuildPlan& plan = build->plan;
  plan.settings.OtherInputs = WorkbenchFiles();
  // The clock-cycle view is taken off before its text is assembled.
  if (plan.leaveClockView) SrcFormatExecute();
  QsciScintilla* editor = panel.CodeEditor;
  build->lines = EditorLines(editor);
  build->assembler = std::make_unique<z80asm>();
  build->assembler->IncludeDirs = Assembler->IncludeDirs;
  build->assembler->SourceDir = plan.sourceDir;
  build->assembler->StopFlag = &build->stop;
  QPointer<TFormMain> form = this;
  build->log = std::make_unique<BuildLogQueue>([form] {
    QMetaObject::invokeMethod(
        qApp,
        [form] {
          if (form) form->TakeBuildLinesLater(false);
        },
        Qt::QueuedConnection);
  });
  if (plan.compileC) {
    build->cSourceUtf8 = EditorText(editor);
    build->cSource = base::text::utf8ToCp1250(build->cSourceUtf8);
    build->folder = panel.Folder;
    build->program = TabPath(slot);
    const ccomp::AutoLinker& linker = Linker();
    if (linker.BaseLibrary) build->baseLibrary = *linker.BaseLibrary;
    build->linker = std::make_unique<ccomp::AutoLinker>(linker);
    build->linker->BaseLibrary = &build->baseLibrary;
  }
  return build;
}

bool TFormMain::BuildRunning() const { return build_ != nullptr || !waitingForBuild_.empty(); }

bool TFormMain::MustWaitForBuild() const {
  return build_ || (!waitingForBuild_.empty() && !runningWaitingCommands_);
}

void TFormMain::RunAfterBuild(std::function<void()> command) {
  if (MustWaitForBuild()) {
    waitingForBuild_.push_back(std::move(command));
    ShowStatus(kWaitsForBuild);
    return;
  }
  command();
}

void TFormMain::WaitForBuilds() {
  base::ui::serveEventsUntil([this] { return !BuildRunning(); }, -1);
}

void TFormMain::StopBuild() {
  waitingForBuild_.clear();
  if (build_) build_->stop = true;
}

void TFormMain::BuildActiveTab(int mode, std::function<void()> then) {
  if (!CurrentEditor) return;
  const BuildGoal goal = mode == 0   ? BuildGoal::WriteCas
                         : mode == 1 ? BuildGoal::RunEmulator
                                     : BuildGoal::CheckOnly;
  // The text and the settings as they are at the command, also when the
  // build waits for a running one.
  std::shared_ptr<RunningBuild> build = PrepareBuild(goal);
  if (!build) return;
  build->then = std::move(then);
  RunAfterBuild([this, build] { StartBuild(build); });
}

void TFormMain::StartBuild(std::shared_ptr<RunningBuild> build) {
  ShowFilterView(true);
  MemoOutput->clear();
  build_ = std::move(build);
  RunningBuild* running = build_.get();
  buildThread->start([this, running](base::Worker&) { RunBuildThread(*running); });
}

void TFormMain::RunBuildThread(RunningBuild& build) {
  if (BuildThreadStarts) BuildThreadStarts();
  BuildPlan& plan = build.plan;
  base::OutputLog* log = build.log.get();
  if (plan.compileC) {
    toolchain::BuildSettings compile = plan.settings;
    compile.CompilerType = plan.fastC ? 1 : 0;
    build.cLog = std::make_unique<CBuildLog>(build.log.get());
    const toolchain::CompileResult result =
        toolchain::Compile(*build.linker, build.cSource, compile, build.folder, build.cLog.get(),
                           build.cSourceUtf8, &build.stop);
    if (result.stopped || build.stop) return;
    build.cLog->CompileEnded(result.errors);
    // The headers the compiler read are inputs of the build as the source is:
    // no output is written over one.
    plan.settings.OtherInputs.insert(plan.settings.OtherInputs.end(), result.inputs.begin(),
                                     result.inputs.end());
    // The window's thread puts the text in, while this run waits.
    QMetaObject::invokeMethod(
        qApp, [&] { PlaceGeneratedText(build, result.output); }, Qt::BlockingQueuedConnection);
    if (build.stop || build.generatedSlot < 0) return;
    base::StringList cSource;
    cSource.setText(build.cSource);
    build.cLog->AssemblyStarts(plan.path, kGeneratedTab,
                               std::vector<std::string>(cSource.begin(), cSource.end()),
                               std::vector<std::string>(build.lines.begin(), build.lines.end()));
    if (result.errors != 0) return;
    log = build.cLog.get();
  }
  // The assembler writes the CAS file before its result line, so a failed
  // write is a failed build; a stopped run writes nothing.
  toolchain::Assemble(*build.assembler, std::move(build.lines), plan.path, plan.settings, log);
  build.assembled = !build.stop;
}

void TFormMain::PlaceGeneratedText(RunningBuild& build, const base::StringList& output) {
  if (build.stop || EndingBySignal) return;
  // The tab in sight stays in sight, also when the generated tab is made now.
  QWidget* shown = PageControl1->currentWidget();
  bool made = false;
  const int target = GeneratedTabSlot(&made);
  if (target < 0) return;
  // Only the generated tab's own editor changes, so only its slot is marked.
  // The tab's breakpoints are those of the program compiled into it.
  if (made) generatedOwners_.NewTab();
  debug::GeneratedBreakpointOwners::Marks current;
  current.text = EditorLines(EditorPanels[target].CodeEditor).lines();
  current.lines = EditorPanels[target].Breakpoints.lines();
  const debug::GeneratedBreakpointOwners::Marks carried =
      generatedOwners_.Compiled(build.program, std::move(current));
  base::StringList before;
  for (const std::string& line : carried.text) before.add(line);
  SetEditorText(EditorPanels[target].CodeEditor, base::text::cp1250ToUtf8(output.text()));
  CarryGeneratedBreakpoints(target, build.cSource, before, carried.lines);
  // The tab holds what the compiler made, which no one has edited.
  EditorPanels[target].Modified = false;
  build.lines = EditorLines(EditorPanels[target].CodeEditor);
  build.generatedSlot = target;
  build.generatedSheet = EditorPanels[target].TabSheet;
  if (made && shown && PageControl1->currentWidget() != shown) {
    PageControl1->setCurrentWidget(shown);
    PageControl1Change();
  }
}

bool TFormMain::TakeBuildLines() {
  if (!build_) return false;
  // A thousand lines go in as one edit in a few ms; the user's events
  // come in between such takes.
  constexpr size_t kLinesPerTake = 1000;
  bool more = false;
  MemoOutput->addLines(build_->log->take(kLinesPerTake, &more));
  return more;
}

void TFormMain::TakeBuildLinesLater(bool thenEnd) {
  if (TakeBuildLines()) {
    QPointer<TFormMain> form = this;
    QMetaObject::invokeMethod(
        qApp,
        [form, thenEnd] {
          if (form) form->TakeBuildLinesLater(thenEnd);
        },
        Qt::QueuedConnection);
    return;
  }
  if (thenEnd) BuildEnded();
}

void TFormMain::BuildEnded() {
  if (!build_) return;
  // The run's last lines go into the pane before what its end adds.
  if (!build_->stop && !EndingBySignal && TakeBuildLines()) {
    TakeBuildLinesLater(true);
    return;
  }
  std::shared_ptr<RunningBuild> build = std::move(build_);
  if (build->stop || EndingBySignal) return;
  // A tab closed meanwhile has no part in the result.
  const auto stillThere = [this](int slot, const QPointer<QWidget>& sheet) {
    return slot >= 0 && sheet && EditorPanels[slot].TabSheet == sheet;
  };
  if (!stillThere(build->slot, build->sheet)) build->slot = build->cursorSlot = -1;
  if (!stillThere(build->generatedSlot, build->generatedSheet)) build->generatedSlot = -1;
  if (build->assembled) {
    // The grid shows the active tab's own symbols only: a build of a tab
    // left meanwhile (or closed) leaves it as it is.
    AdoptAssembler(std::move(build->assembler), build->slot >= 0 && build->slot == ActiveSlot());
    if (build->plan.goal == BuildGoal::Debug)
      DebugBuildEnded(*build);
    else
      BuildCommandEnded(*build);
  }
  ScrollToEnd();
  if (build->then) build->then();
  // What was typed meanwhile is assembled in the background now.
  if (std::exchange(BackgroundAfterBuild, false)) RequestBackgroundAssembly();
  // A command that waited for this build runs now; one that starts a build
  // lets the rest wait for that one.
  runningWaitingCommands_ = true;
  while (!build_ && !waitingForBuild_.empty()) {
    std::function<void()> command = std::move(waitingForBuild_.front());
    waitingForBuild_.pop_front();
    command();
  }
  runningWaitingCommands_ = false;
  // Once none waits, the note that one waits goes.
  if (auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
      waitingForBuild_.empty() && bar && bar->currentMessage() == QString::fromUtf8(kWaitsForBuild))
    bar->clearMessage();
}

void TFormMain::AdoptAssembler(std::unique_ptr<z80asm> built, bool fillGrid) {
  built->IncludeDirs = Assembler->IncludeDirs;
  built->ClockViewActive = Assembler->ClockViewActive;
  built->OnError = Assembler->OnError;
  built->LabelGrid = gridSink_.get();
  // Its stop flag was the build's, which ends here: the window's own runs
  // (the clock-cycle view) are not stopped by a build.
  built->StopFlag = nullptr;
  Assembler = std::move(built);
  if (!fillGrid) return;
  Assembler->FillLabelGrid();
  gridSink_->flush();
}

void TFormMain::BuildCommandEnded(RunningBuild& build) {
  if (build.slot >= 0 && build.slot == ActiveSlot()) {
    CopyMemBlockReports(*Assembler);
    SymbolGridSlot = build.slot;
  }
  if (Assembler->ErrorCount != 0) return;
  const BuildPlan& plan = build.plan;
  if (!plan.casPath.empty()) {
    toolchain::LogCasWritten(*Assembler, plan.casPath, MemoOutput);
    if (plan.startEmulator) StartEmulator(plan.casPath);
  }
  DebugAfterBuild(build.slot);
}

void TFormMain::CopyMemBlockReports(const z80asm& from) {
  MemBlockDetailsText = from.MemBlockDetails;
  MemBlockSummaryText = from.MemBlockSummary;
}

void TFormMain::SrcFormatExecute() {
  const int slot = ActiveSlot();
  if (!CurrentEditor || slot < 0 || EditorPanels[slot].FileKind == fkC) return;
  const std::vector<Cp1250Form> forms = EditorLineForms(CurrentEditor);
  base::StringList copy = Cp1250Lines(forms);
  // The includes are looked for beside this tab's file, as a build does.
  Assembler->SourceDir = WithTrailingSlash(EditorPanels[slot].Folder);
  Assembler->CollectMacroNames(copy);
  const SourceContext context(copy);
  // A line the assembler refuses in this source stays as typed.
  const std::vector<std::string> refusals = RefusalsInSource(*Assembler, copy, TabPath(slot));
  for (int i = 0; i < copy.count(); ++i) {
    if (copy[i].rfind(";*", 0) == 0) continue;
    const bool continuation = Assembler->PrevLineContinues(copy, i);
    LineContext line = context.of(i);
    line.refusedInSource = refusals[static_cast<size_t>(i)];
    copy[i] = LayOutLine(copy[i], continuation ? 7 : 3, false, line);
  }
  ReplaceEditorText(CurrentEditor, EditorTexts(forms, copy));
  Assembler->ClockViewActive = false;
}

void TFormMain::CpuClockViewExecute() {
  const int slot = ActiveSlot();
  if (!CurrentEditor || slot < 0) return;
  // It assembles with the window's assembler, which a build's end replaces:
  // asked for during a build, it is made at the build's end of the tab it
  // was asked for (when that tab is still open), whichever tab is in sight.
  if (MustWaitForBuild()) {
    const QPointer<QWidget> sheet = EditorPanels[slot].TabSheet;
    RunAfterBuild([this, slot, sheet] {
      if (sheet && EditorPanels[slot].TabSheet == sheet && EditorPanels[slot].CodeEditor)
        ClockViewOf(slot);
    });
    return;
  }
  ClockViewOf(slot);
}

void TFormMain::ClockViewOf(int slot) {
  QsciScintilla* editor = EditorPanels[slot].CodeEditor;
  // The symbol grid and the focus belong to the tab in sight.
  const bool inSight = slot == ActiveSlot();
  StopBackgroundAssembly();
  ShowFilterView(true);
  Assembler->ClockViewActive = true;
  MemoOutput->clear();
  base::StringList lines = EditorLines(editor);
  Assembler->SourceDir = WithTrailingSlash(EditorPanels[slot].Folder);
  LabelGridSink* grid = Assembler->LabelGrid;
  if (!inSight) Assembler->LabelGrid = nullptr;
  const bool built =
      toolchain::Assemble(*Assembler, lines, TabPath(slot), CurrentBuildSettings(), MemoOutput);
  Assembler->LabelGrid = grid;
  if (inSight) gridSink_->flush();
  if (built) {
    // The lines as assembled, each with the characters CP1250 lacks kept.
    const std::vector<Cp1250Form> forms = EditorLineForms(editor);
    base::StringList shown = Cp1250Lines(forms);
    Assembler->AnnotateClockCycles(shown);
    ReplaceEditorText(editor, EditorTexts(forms, shown));
    if (inSight) editor->setFocus();
  }
}

int TFormMain::GeneratedSlot() const {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (EditorPanels[slot].CodeEditor && EditorPanels[slot].FileKind == fkGenerated) return slot;
  return -1;
}

int TFormMain::GeneratedTabSlot(bool* made) {
  *made = false;
  if (const int slot = GeneratedSlot(); slot >= 0) return slot;
  QWidget* previous = PageControl1->currentWidget();
  QsciScintilla* previousEditor = CurrentEditor;
  if (!AddCodeTab(kGeneratedTab, "", fkGenerated)) {
    CurrentEditor = previousEditor;
    if (previous) PageControl1->setCurrentWidget(previous);
    return -1;
  }
  *made = true;
  return SlotOf(CurrentEditor);
}

std::vector<std::string> TFormMain::WorkbenchFiles() const { return {SettingsFileName}; }

toolchain::BuildSettings TFormMain::CurrentBuildSettings() const {
  toolchain::BuildSettings build = BuildSettingsOf(Settings);
  build.OtherInputs = WorkbenchFiles();
  return build;
}

void TFormMain::AutoLinkReloadKey() {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor || EditorPanels[slot].FileKind != fkC) return;
  toolchain_->ReloadLinker();
  prompt().ShowWarning("Az auto-link tábla újra építve!!");
}

bool TFormMain::StartEmulator(const std::string& argument) {
  const std::string exe = EmulatorProgram();
  if (!base::files::isRegularFile(exe)) return false;
  // An argument list, never a shell: a path with blanks stays one argument.
  QStringList args;
  if (!argument.empty())
    for (const std::string& arg : EmulatorArguments(Settings.EmulatorParams, argument))
      args << QString::fromStdString(arg);
  return QProcess::startDetached(QString::fromStdString(exe), args);
}

void TFormMain::ScrollToEnd() {
  MemoOutput->flush();
  MemoOutput->verticalScrollBar()->setValue(MemoOutput->verticalScrollBar()->maximum());
}

void TFormMain::CmbDelErrorMemoExecute() { MemoOutput->clear(); }

void TFormMain::MemoOutputDblClick() {
  if (!CurrentEditor) return;
  const OutputLineMarks marks = ParseOutputLine(MemoOutput->CaretLine().toStdString());
  // The generated text is named by the tab's caption alone: its tab is the one
  // the build made, not a file of that name.
  if (marks.module && *marks.module == kGeneratedTab) {
    if (const int slot = GeneratedSlot(); slot >= 0) {
      PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
      CurrentEditor = EditorPanels[slot].CodeEditor;
    }
  } else if (marks.module && !marks.module->empty()) {
    OpenOrActivateFile(*marks.module);
  }
  if (marks.hasLine) {
    if (!marks.line) {
      ShowError("'" + MemoOutput->CaretLine() + "' is not a valid integer value");
      return;
    }
    const int line = std::max(0, *marks.line - 1);
    CurrentEditor->setCursorPosition(line, 0);
    CurrentEditor->ensureLineVisible(line);
  }
  CurrentEditor->setFocus();
}

}  // namespace ide
