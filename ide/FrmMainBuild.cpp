// The build driver: the start a build shares with a debug session's build
// (the tab's BuildPlan, C through a compiler into the generated-assembly
// tab), assembly into a CAS file, the emulator started with it, and the
// output pane's jump to an error line.
#include <Qsci/qsciscintilla.h>

#include <QProcess>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <utility>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "ide/BuildInputGate.h"
#include "ide/BuildPlan.h"
#include "ide/CBuildLog.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/SymbolGrid.h"
#include "toolchain/Toolchain.h"

namespace ide {

std::string TFormMain::EmulatorProgram() const {
  if (!Settings.Emulator.empty()) return Settings.Emulator;
  return base::files::joinPath(base::files::programFolder(), "vextrel");
}

bool TFormMain::PrepareBuild(BuildGoal goal, BuildPlan& plan, int& slot, base::StringList& lines) {
  StopBackgroundAssembly();
  ShowFilterView(true);
  MemoOutput->clear();
  slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor) return false;
  EditorPanelElement& panel = EditorPanels[slot];
  plan = PlanBuild({panel.FileKind, panel.Folder, TabFileName(slot)}, Settings, goal,
                   Assembler->ClockViewActive);
  plan.settings.OtherInputs = WorkbenchFiles();
  Assembler->SourceDir = plan.sourceDir;
  // The clock-cycle view is taken off before its text is assembled.
  if (plan.leaveClockView) SrcFormatExecute();
  lines = EditorLines(CurrentEditor);
  CProgramLog.reset();
  if (!plan.compileC) return true;
  bool placed = false;
  const std::string source = base::text::utf8ToCp1250(EditorText(CurrentEditor));
  const int errors = CompileC(plan.fastC, plan.settings, lines, &placed);
  if (EndingBySignal) return false;
  if (placed) {
    base::StringList cSource;
    cSource.setText(source);
    CProgramLog->AssemblyStarts(plan.path, kGeneratedTab,
                                std::vector<std::string>(cSource.begin(), cSource.end()),
                                std::vector<std::string>(lines.begin(), lines.end()));
  }
  PageControl1->setCurrentWidget(panel.TabSheet);
  PageControl1Change();
  CurrentEditor = panel.CodeEditor;
  MemoOutput->repaint();
  if (placed && errors == 0) return true;
  ScrollToEnd();
  return false;
}

void TFormMain::BuildActiveTab(int mode) {
  if (!CurrentEditor || BuildInputGate::active()) return;
  {
    // Typing goes on while the build runs; whatever else the user does waits
    // for its end, and the build's lines reach the pane together.
    BuildInputGate gate(this);
    OutputPane::Batch batch(*MemoOutput);
    RunBuild(mode);
  }
  // What was typed meanwhile is assembled in the background now.
  if (std::exchange(BackgroundAfterBuild, false)) RequestBackgroundAssembly();
}

void TFormMain::RunBuild(int mode) {
  const BuildGoal goal = mode == 0   ? BuildGoal::WriteCas
                         : mode == 1 ? BuildGoal::RunEmulator
                                     : BuildGoal::CheckOnly;
  BuildPlan plan;
  int slot = -1;
  base::StringList lines;
  if (!PrepareBuild(goal, plan, slot, lines)) return;
  // The assembler writes the CAS file before its result line, so a failed
  // write is a failed build.
  toolchain::Assemble(*Assembler, std::move(lines), plan.path, plan.settings, BuildLog());
  if (EndingBySignal) return;
  gridSink_->flush();
  CopyMemBlockReports(*Assembler);
  SymbolGridSlot = slot;
  if (Assembler->ErrorCount == 0) {
    if (!plan.casPath.empty()) {
      toolchain::LogCasWritten(*Assembler, plan.casPath, MemoOutput);
      if (plan.startEmulator) StartEmulator(plan.casPath);
    }
    DebugAfterBuild(slot);
  }
  ScrollToEnd();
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
  StopBackgroundAssembly();
  ShowFilterView(true);
  Assembler->ClockViewActive = true;
  MemoOutput->clear();
  base::StringList lines = EditorLines(CurrentEditor);
  Assembler->SourceDir = WithTrailingSlash(EditorPanels[slot].Folder);
  const bool built =
      toolchain::Assemble(*Assembler, lines, TabPath(slot), CurrentBuildSettings(), MemoOutput);
  gridSink_->flush();
  if (built) {
    // The lines as assembled, each with the characters CP1250 lacks kept.
    const std::vector<Cp1250Form> forms = EditorLineForms(CurrentEditor);
    base::StringList shown = Cp1250Lines(forms);
    Assembler->AnnotateClockCycles(shown);
    ReplaceEditorText(CurrentEditor, EditorTexts(forms, shown));
    CurrentEditor->setFocus();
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

int TFormMain::CompileC(bool fast, toolchain::BuildSettings& settings, base::StringList& lines,
                        bool* placed) {
  *placed = false;
  toolchain::BuildSettings compile = settings;
  compile.CompilerType = fast ? 1 : 0;
  const std::string text = EditorText(CurrentEditor);
  const std::string source = base::text::utf8ToCp1250(text);
  CProgramLog = std::make_unique<CBuildLog>(MemoOutput);
  const toolchain::CompileResult result = toolchain_->Compile(
      source, compile, EditorPanels[ActiveSlot()].Folder, CProgramLog.get(), text);
  CProgramLog->CompileEnded(result.errors);
  // The headers the compiler read are inputs of the build as the source is:
  // no output is written over one.
  settings.OtherInputs.insert(settings.OtherInputs.end(), result.inputs.begin(),
                              result.inputs.end());

  // The program the generated tab's breakpoints will belong to (the tab, when
  // made now, becomes the active one).
  const std::string program = TabPath(ActiveSlot());
  bool made = false;
  const int target = GeneratedTabSlot(&made);
  if (target >= 0) {
    // Only the generated tab's own editor changes, so only its slot is marked.
    // The tab's breakpoints are those of the program compiled into it.
    if (made) generatedOwners_.NewTab();
    debug::GeneratedBreakpointOwners::Marks current;
    current.text = EditorLines(EditorPanels[target].CodeEditor).lines();
    current.lines = EditorPanels[target].Breakpoints.lines();
    const debug::GeneratedBreakpointOwners::Marks carried =
        generatedOwners_.Compiled(program, std::move(current));
    base::StringList before;
    for (const std::string& line : carried.text) before.add(line);
    SetEditorText(EditorPanels[target].CodeEditor, base::text::cp1250ToUtf8(result.output.text()));
    // The window keeps answering; a tab just made and in sight is drawn
    // later, when the C tab is in sight again.
    if (!made) MemoOutput->repaint();
    CarryGeneratedBreakpoints(target, source, before, carried.lines);
    // The tab holds what the compiler made, which no one has edited.
    EditorPanels[target].Modified = false;
    lines = EditorLines(EditorPanels[target].CodeEditor);
    *placed = true;
  }
  return result.errors;
}

base::OutputLog* TFormMain::BuildLog() {
  if (CProgramLog) return CProgramLog.get();
  return MemoOutput;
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
