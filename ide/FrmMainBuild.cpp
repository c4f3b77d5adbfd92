// The build driver: C through a compiler into the generated-assembly tab,
// assembly into a CAS file, the emulator started with it, and the output
// pane's jump to an error line.
#include <Qsci/qsciscintilla.h>

#include <QProcess>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/SymbolGrid.h"
#include "toolchain/Toolchain.h"

namespace ide {

std::string TFormMain::EmulatorProgram() const {
  if (!Settings.Emulator.empty()) return Settings.Emulator;
  return base::files::joinPath(base::files::programFolder(), "vextrel");
}

void TFormMain::BuildActiveTab(int mode) {
  if (!CurrentEditor) return;
  StopBackgroundAssembly();
  ShowFilterView(true);
  MemoOutput->clear();
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor) return;
  Assembler->SourceDir = WithTrailingSlash(EditorPanels[slot].Folder);
  // The clock-cycle view is taken off before its text is assembled.
  if (EditorPanels[slot].FileKind < fkC && Assembler->ClockViewActive) SrcFormatExecute();
  const std::string name = TabFileName(slot);
  const std::string path = TabPath(slot);
  base::StringList lines = EditorLines(CurrentEditor);
  int cErrors = 0;

  if (EditorPanels[slot].FileKind == fkC) {
    bool placed = false;
    cErrors = CompileC(Settings.CompilerType != 0, lines, &placed);
    PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
    PageControl1Change();
    CurrentEditor = EditorPanels[slot].CodeEditor;
    if (!placed) {
      ScrollToEnd();
      return;
    }
  }
  const std::string casFolder = WithTrailingSlash(
      Settings.DefPathCas.empty() ? base::files::programFolder() : Settings.DefPathCas);
  const std::string casPath = casFolder + CasFileName(name);
  const bool writeCas = mode == 0 || mode == 1;
  if (cErrors == 0) {
    // Messages, the CAS file and any binary or listing are named after the
    // tab's own file, also when the text came from a C build. The assembler
    // writes the CAS file before its result line, so a failed write is a
    // failed build.
    toolchain::BuildSettings settings = CurrentBuildSettings();
    settings.CasFile = writeCas ? casPath : std::string();
    toolchain::Assemble(*Assembler, std::move(lines), path, settings, MemoOutput);
    gridSink_->flush();
    CopyMemBlockReports(*Assembler);
    SymbolGridSlot = slot;
  }

  if (Assembler->ErrorCount == 0 && cErrors == 0 && writeCas) {
    toolchain::LogCasWritten(*Assembler, casPath, MemoOutput);
    if (mode == 1) StartEmulator(casPath);
  }
  if (Assembler->ErrorCount == 0 && cErrors == 0) DebugAfterBuild(slot);
  ScrollToEnd();
}

void TFormMain::CopyMemBlockReports(const z80asm& from) {
  MemBlockDetailsText = from.MemBlockDetails;
  MemBlockSummaryText = from.MemBlockSummary;
}

void TFormMain::SrcFormatExecute() {
  const int slot = ActiveSlot();
  if (!CurrentEditor || slot < 0 || EditorPanels[slot].FileKind == fkC) return;
  base::StringList copy = EditorLines(CurrentEditor);
  // The includes are looked for beside this tab's file, as a build does.
  Assembler->SourceDir = WithTrailingSlash(EditorPanels[slot].Folder);
  Assembler->CollectMacroNames(copy);
  for (int i = 0; i < copy.count(); ++i) {
    if (copy[i].rfind(";*", 0) == 0) continue;
    const bool continuation = Assembler->PrevLineContinues(copy, i);
    copy[i] = LayOutLine(copy[i], continuation ? 7 : 3, false);
  }
  ReplaceEditorText(CurrentEditor, copy);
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
    Assembler->AnnotateClockCycles(lines);
    ReplaceEditorText(CurrentEditor, lines);
    CurrentEditor->setFocus();
  }
}

int TFormMain::GeneratedTabSlot(bool* made) {
  *made = false;
  const int page = FindTabByCaption(kGeneratedTab);
  if (page >= 0) return SlotOf(PageControl1->widget(page));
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

toolchain::BuildSettings TFormMain::CurrentBuildSettings() const {
  toolchain::BuildSettings settings;
  settings.CompilerType = Settings.CompilerType;
  settings.OptimizeLevel = Settings.OptimizeLevel;
  settings.AutoLinkerMode = Settings.AutoLinkerMode;
  settings.HeapStart = Settings.HeapStart;
  settings.HeapSize = Settings.HeapSize;
  settings.AutoRun = Settings.AutoRun;
  // IncludeDirs stays empty: the workbench's assembler keeps the folders it
  // got at the first activation.
  return settings;
}

int TFormMain::CompileC(bool fast, base::StringList& lines, bool* placed) {
  *placed = false;
  toolchain::BuildSettings settings = CurrentBuildSettings();
  settings.CompilerType = fast ? 1 : 0;
  const std::string source = base::text::utf8ToCp1250(EditorText(CurrentEditor));
  const toolchain::CompileResult result =
      toolchain_->Compile(source, settings, EditorPanels[ActiveSlot()].Folder, MemoOutput);

  bool made = false;
  const int target = GeneratedTabSlot(&made);
  if (target >= 0) {
    // Only the generated tab's own editor changes, so only its slot is marked.
    const base::StringList before = EditorLines(EditorPanels[target].CodeEditor);
    const std::vector<int> marks = EditorPanels[target].Breakpoints.lines();
    SetEditorText(EditorPanels[target].CodeEditor, base::text::cp1250ToUtf8(result.output.text()));
    CarryGeneratedBreakpoints(target, source, before, marks);
    lines = EditorLines(EditorPanels[target].CodeEditor);
    *placed = true;
  }
  return result.errors;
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
  MemoOutput->verticalScrollBar()->setValue(MemoOutput->verticalScrollBar()->maximum());
}

void TFormMain::CmbDelErrorMemoExecute() { MemoOutput->clear(); }

void TFormMain::MemoOutputDblClick() {
  if (!CurrentEditor) return;
  const OutputLineMarks marks = ParseOutputLine(MemoOutput->CaretLine().toStdString());
  if (marks.module && !marks.module->empty()) OpenOrActivateFile(*marks.module);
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
