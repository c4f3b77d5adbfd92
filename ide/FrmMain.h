// The workbench's main window: sixteen tab slots holding the open sources,
// the settings and the session, and the build of the active tab. Each group of
// its members lives in its own source file:
//   FrmMain.cpp          construction, first activation, tab slots, closing
//   FrmMainFiles.cpp     opening, creating and saving sources
//   FrmMainSettings.cpp  settings file, recent files, session
//   FrmMainBuild.cpp     build driver, output pane, emulator start
//   FrmMainTools.cpp     data lines, grid layouts, tool launchers, help key
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "ide/Prompter.h"
#include "ide/Settings.h"
#include "ide/SoundTools.h"
#include "ide/SourceText.h"

class QAction;
class QDialog;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QsciScintilla;
class z80asm;

namespace ccomp {
class AutoLinker;
}

namespace toolchain {
class Toolchain;
struct BuildSettings;
}  // namespace toolchain

namespace ide {

class OutputPane;

// One tab slot. A slot is free while TabSheet is null.
struct EditorPanelElement {
  QWidget* TabSheet = nullptr;
  QsciScintilla* CodeEditor = nullptr;
  QWidget* GraphicsFrame = nullptr;
  std::string Folder;  // UTF-8, without a trailing separator; empty for generated text
  bool Modified = false;
  int RememberedLine = -1;
  int FileKind = fkAsm;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kSlotCount = 16;
  static constexpr const char* kGeneratedTab = "Dummy.zq80asm";

  // settingsPath empty: DefaultSettingsPath().
  explicit TFormMain(std::string settingsPath = {}, QWidget* parent = nullptr);
  ~TFormMain() override;

  // Questions and file dialogs go through the prompter; tests replace it.
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

  // --- window, tab slots
  void FormActivate();
  bool AddCodeTab(const std::string& name, const std::string& folder, int kind);
  int FindTabByCaption(const std::string& name) const;
  void CloseTab(int slot);
  void ActivateEditorTab(QsciScintilla* editor);
  void UpdateInfoPanel();
  // False when a question was cancelled: the window stays open.
  bool FormClose();

  // The help file beside the program ("Quorvant.chm" in folder), or "" when
  // there is none.
  static std::string HelpFileBeside(const std::string& folder);
  // Looked up at first activation; "" when there was none.
  std::string HelpFile;

  std::array<EditorPanelElement, kSlotCount> EditorPanels;
  QsciScintilla* CurrentEditor = nullptr;
  std::string LastFolder;
  QString BaseCaption;
  bool FirstActivation = true;

  // The slot of a tab sheet or code editor, through its tag; -1 for none.
  static int SlotOf(const QObject* tabSheetOrEditor);
  int ActiveSlot() const;
  // The caption without its trailing blanks: the file name.
  std::string TabFileName(int slot) const;
  std::string TabPath(int slot) const;

  // --- source files
  // Opens a file into a new tab; false when none was made. Without failure, a
  // file that is there but cannot be opened is reported in a message box (a
  // missing one silently opens nothing); with it, *failure says why the file
  // could not be opened ("" when the file was not at fault: no free slot).
  bool OpenSourceFile(const std::string& path, std::string* failure = nullptr);
  void OpenOrActivateFile(const std::string& path);
  std::string FirstFolder(bool c) const;
  void NewSourceFile(int kind);
  bool SaveSourceFile(const std::string& path);
  static void SetEditorText(QsciScintilla* editor, const std::string& utf8);
  static void ReplaceEditorLine(QsciScintilla* editor, int line, const std::string& utf8);
  // Replaces the whole text as one undo step.
  static void ReplaceEditorText(QsciScintilla* editor, const base::StringList& cp1250Lines);
  // The editor's lines joined by CR LF, without a break after the last.
  static std::string EditorText(const QsciScintilla* editor);
  // The editor's lines as the assembler reads them (CP1250), one per editor line.
  static base::StringList EditorLines(const QsciScintilla* editor);

  const QString AsmSaveFilter;
  const QString CFilter;
  const QString OpenFilter;
  const QString WorksheetFilter;

  // --- settings, recent files, session
  void LoadSettings();
  bool SaveSettings();
  void RestoreSession();
  bool SaveSession();
  void AddRecentFile(const std::string& path);
  void RebuildRecentMenu();
  void UpdateCaption();
  static std::string WithTrailingBackslash(const std::string& path);
  // Colours and fonts of the settings onto every code editor.
  void ApplyEditorSettings();

  std::string SettingsFileName;
  WorkbenchSettings Settings;
  // Entries of the last session that this build cannot open (worksheets):
  // written back with the session so that it does not lose them.
  std::vector<SessionEntry> KeptSessionEntries;

  // --- build
  void BuildActiveTab(int mode);
  int CompileSmallC(base::StringList& lines);
  int CompileFastC(base::StringList& lines);
  bool StartEmulator(const std::string& argument);
  void ScrollToEnd();
  // The program the build-and-run command starts.
  std::string EmulatorProgram() const;
  void CopyMemBlockReports(const z80asm& from);
  // Re-lays the active assembly tab on the formatter's tab stops, as one undo step.
  void SrcFormatExecute();
  // Puts clock cycles, address and bytes in front of each code line.
  void CpuClockViewExecute();

  // The workbench's own assembler, used on the GUI thread only.
  std::unique_ptr<z80asm> Assembler;

  OutputPane* MemoOutput = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* PnlInfoLabels = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QMenu* MnuFile = nullptr;
  QAction* MnuExit = nullptr;

  base::StringList MemBlockSummaryText;
  base::StringList MemBlockDetailsText;

 public slots:
  void PageControl1Change();
  void OpenAsmExecute();
  void OpenCExecute();
  void NewAsmExecute() { NewSourceFile(fkAsm); }
  void NewAsmBasExecute() { NewSourceFile(fkAsmBasic); }
  void NewAsmIncExecute() { NewSourceFile(fkAsmInclude); }
  void NewCfileExecute() { NewSourceFile(fkC); }
  // False when nothing was written (no editor, dialog cancelled, write failed).
  bool SaveAsmExecute();
  bool SaveAsmAsExecute();
  void RecentFileClick();
  void MnuExitClick();
  // Opens the help file through the desktop's opener, or says there is none.
  void MnuHelpClick();
  void MnuAboutClick();
  // --- tools (FrmMainTools.cpp): the sound tools, the hex dump of the last
  // assembly and the help key.
  void MusicEditorClick() { OpenSoundTool(SoundTool::MusicEditor); }
  void SvnTrackerConvertClick() { OpenSoundTool(SoundTool::SvnTrackerConv); }
  void ConvertWAVClick() { OpenSoundTool(SoundTool::ConvertWav); }
  void SoundEffectEditorClick() { OpenSoundTool(SoundTool::SoundEffectEditor); }
  void CmdHexDumpFromCompBfrExecute();
  // F1 (with any modifier) on a code tab: the rotate-instruction picture on
  // assembly tabs, the routine library browser on C tabs.
  void HelpKeyExecute();

 public:
  // Byte and word arrays as "db" / "dw" lines, and grid layouts from their
  // text: the closures every tool receives.
  std::string FormatDbLines(const std::vector<uint8_t>& values, int& byteCount, int lastIndex);
  std::string FormatDwLines(const std::vector<uint16_t>& values, int& byteCount, int lastIndex);
  // A layout text (UTF-8) that does not fit the grid is reported and changes nothing.
  void SetupGridColumns(QTableWidget* grid, const std::string& spec);
  // The closures a sound tool receives, bound to this window.
  SoundToolClosures SoundToolClosuresFor(SoundTool tool);
  void OpenSoundTool(SoundTool tool);
  ccomp::AutoLinker& Linker();
  void BuildToolActions(QMenu* program);
  // The new C file's wizard over the tab of slot: its lines, the template and
  // the callback stubs on Ok; the tab closed again on Cancel.
  void RunCWizard(int slot);
  // Runs a dialog of this window modally and returns its result; tests set
  // it to drive the dialog instead.
  std::function<int(QDialog&)> ShowModal;
  int RunModal(QDialog& dialog);

 public slots:
  void CompileAsmExecute() { BuildActiveTab(0); }
  void CompileAsmRunEmuExecute() { BuildActiveTab(1); }
  // F7 (with any modifier): on a C tab the routine library index is rebuilt.
  void AutoLinkReloadKey();
  void CmbDelErrorMemoExecute();
  void MemoOutputDblClick();
  void PageControl1TabCloseRequested(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildActions();
  void BuildLayout();
  void ConfigureEditor(QsciScintilla* editor, int kind);
  void SynEditChange(QsciScintilla* editor);
  // The slot of the generated-assembly tab, made when missing; -1 when no
  // slot is free.
  int GeneratedTabSlot(bool* made);
  int CompileC(bool fast, base::StringList& lines, bool* placed);
  // The build settings of the settings file.
  toolchain::BuildSettings CurrentBuildSettings() const;
  void ShowError(const QString& text);
  Prompter& prompt() { return *prompter_; }

  std::unique_ptr<Prompter> dialogPrompter_;
  Prompter* prompter_ = nullptr;
  std::unique_ptr<toolchain::Toolchain> toolchain_;
};

}  // namespace ide
