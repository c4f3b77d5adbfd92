// The workbench's main window: sixteen tab slots holding the open sources,
// the settings and the session, and the build of the active tab. Each group of
// its members lives in its own source file:
//   FrmMain.cpp          construction, first activation, tab slots, closing
//   FrmMainFiles.cpp     opening, creating and saving sources
//   FrmMainGraphics.cpp  the graphics worksheet tab and its file commands
//   FrmMainSettings.cpp  settings file, recent files, session
//   FrmMainBuild.cpp     build driver over the tab's BuildPlan, output pane,
//                        emulator start
//   FrmMainDebug.cpp     debug session (the steps of its DebugSession),
//                        breakpoints, current line
//   FrmMainDebugView.cpp register panel, hex dump, watch variables, debug screen
//   FrmMainDrag.cpp      symbols dragged from the symbol grid and the editors
//                        into the watch grid and the hex dump
//   FrmMainBackground.cpp background assembly of the active tab
//   FrmMainSymbols.cpp    symbol grid, memory-block view, error flash
//   FrmMainTools.cpp     data lines, grid layouts, tool launchers, help key
//   FrmMainTabs.cpp      tab close boxes
//   FrmMainEditor.cpp    key events of the code editors
//   FrmMainEdit.cpp      edit commands, search, comments, folds, form-wide keys
#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "base/Net.h"
#include "base/StringList.h"
#include "base/WinMsg.h"
#include "ide/Cp1250Form.h"
#include "ide/DebugSession.h"
#include "ide/LineLayout.h"
#include "ide/Prompter.h"
#include "ide/Settings.h"
#include "ide/SoundTools.h"
#include "ide/SourceText.h"
#include "ide/debug/BreakpointList.h"
#include "ide/debug/EmulatorPlacement.h"
#include "ide/debug/SourceMap.h"
#include "ide/debug/WatchList.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QSocketNotifier;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTableWidget;
class QToolBar;
class QsciScintilla;
class z80asm;

namespace base {
class OutputLog;
class Worker;
}  // namespace base
class LabelGridSink;

namespace ide {
class CBuildLog;
}  // namespace ide

namespace ide::debug {
class DebugLinkServer;
class LatestBreak;
class JobQueue;
}  // namespace ide::debug

namespace ccomp {
class AutoLinker;
}

namespace gfx::ui {
class TFrameGraphEditor;
}

namespace toolchain {
class Toolchain;
struct BuildSettings;
}  // namespace toolchain

namespace ide {

class OutputPane;
struct BuildPlan;
struct RunningBuild;
enum class BuildGoal;
class GraphicsTab;
class FindDialog;
class TFormInputData;
class TableLabelGrid;

// A file's modification time (nanoseconds) and size: what tells that another
// program has written it.
struct FileStamp {
  int64_t Time = 0;
  uint64_t Size = 0;
  bool operator==(const FileStamp&) const = default;
};

// One tab slot. A slot is free while TabSheet is null.
struct EditorPanelElement {
  QWidget* TabSheet = nullptr;
  QsciScintilla* CodeEditor = nullptr;
  gfx::ui::TFrameGraphEditor* GraphicsFrame = nullptr;
  // The worksheet's side of the editing commands, set with GraphicsFrame.
  std::shared_ptr<GraphicsTab> Graphics;
  std::string Folder;  // UTF-8, without a trailing separator; empty for generated text
  bool Modified = false;
  // The tab's file as the tab last read or wrote it; none while the tab has
  // no file of its own on disk.
  std::optional<FileStamp> DiskStamp;
  // A change on disk the user chose not to reload: not offered again.
  std::optional<FileStamp> ReloadDeclined;
  int RememberedLine = -1;
  int FileKind = fkAsm;
  // The tab's close box, in the tab strip's coordinates.
  QRect CloseBox;
  debug::BreakpointList Breakpoints;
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
  // Ends the workbench for a quit signal (SIGTERM, SIGINT, SIGHUP): nobody is
  // there to answer, so the questions of a close are not asked (nothing is
  // saved over a file), open dialogs close as cancelled, the session and the
  // settings are saved as at a close, and what goes wrong is said on the
  // standard error instead of in a box.
  void EndBySignal();
  // Shows the window maximised and runs the program's event loop until it
  // ends; returns its status. From then on the process ends within
  // kProgramEndMs, whatever the window's end waits for.
  int RunProgram();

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
  // A tab's caption: the name without trailing blanks and room for the close box.
  static QString TabCaption(const std::string& name);
  // The folder of a path without a trailing separator.
  static std::string FolderOfPath(const std::string& path);
  // The caption without its trailing blanks: the file name.
  std::string TabFileName(int slot) const;
  std::string TabPath(int slot) const;

  // The worksheet of a slot, or null when it holds none.
  GraphicsTab* GraphicsOf(int slot) const;

  // --- tab close boxes (FrmMainTabs.cpp)
  void UpdateCloseBox(int pageIndex);
  static void DrawCloseBox(QPainter& canvas, const QColor& color, const QRect& rect);
  // Draws the close box of the tab at a page index (the style draws the caption).
  void PageControl1DrawTab(QPainter& canvas, int index);
  void PageControl1MouseMove(const QPoint& point);
  void PageControl1MouseDown(Qt::MouseButton button, const QPoint& point);
  // Asks to save unsaved work of the slot and closes it; false when the tab
  // stays (cancelled, or the save failed).
  bool CloseTabAsking(int slot);
  static QRect NoCloseBox() { return QRect(QPoint(-1, -1), QPoint(-1, -1)); }
  QRect HotCloseBox = NoCloseBox();

  // --- key events of the code editors (FrmMainEditor.cpp)
  // An assembly editor got the focus: the one-line input box goes.
  void SynEditEnter(QsciScintilla* editor);
  void SynEditKeyDown(QsciScintilla* editor, int key);
  // Enter's line break is in: the line it finished is re-laid (AutoFormat,
  // or Ctrl held) and a background pass asked for.
  void SynEditLineEntered(QsciScintilla* editor, Qt::KeyboardModifiers shift);
  void SynEditKeyUp(QsciScintilla* editor, int key, Qt::KeyboardModifiers shift);
  // Where the last Enter's line break goes in, column (x) and line (y), both
  // from 1: the caret at its key-down, or the start of the selection it
  // replaces.
  QPoint KeyDownCaret;
  // A line (CP1250) laid out by the assembler's formatter with flags; the line
  // as typed when the formatter cannot read it back as it stands (see
  // LineLayout.h). showError: the line's fault is flashed in the output pane.
  std::string LayOutLine(const std::string& line, int flags, bool showError,
                         const LineContext& context);

  // --- edit commands, search, comments, folds, form-wide keys (FrmMainEdit.cpp)
  // Search options: match case, whole words only, backwards.
  enum SearchFlag { sfMatchCase = 1, sfWholeWord = 2, sfBackwards = 4 };
  // The last search (UTF-8) and its options, for find-again.
  std::string SearchText;
  int SearchFlags = 0;
  FindDialog* FindDialog1 = nullptr;
  FindDialog* ReplaceDialog1 = nullptr;
  // Selects the next occurrence (forwards from the caret, backwards from the
  // selection's start); false when there is none or text is empty.
  static bool SearchEditor(QsciScintilla* editor, const QString& text, int flags);
  // Replaces forwards from the caret, asking for each occurrence; only the
  // first one found unless all. One undo step; returns how many were replaced.
  int ReplaceInEditor(QsciScintilla* editor, const QString& text, const QString& with, int flags,
                      bool all);
  // The question before each replacement.
  Prompter::Answer SynEditReplaceText(QsciScintilla* editor);
  // A key seen before the menus, the actions and the focused control; true
  // when it was used.
  bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);
  // A wheel turn over the window; true when a worksheet used it.
  bool FormMouseWheel(Qt::KeyboardModifiers shift, int delta, const QPoint& pos);
  void SetSelectedToRemark(bool remark);
  void FoldAll(bool expand);
  // The active slot holds a code editor.
  bool ActiveCodeTab() const;

  // --- source files
  // Opens a file into a new tab; false when none was made. Without failure, a
  // file that is there but cannot be opened is reported in a message box (a
  // missing one silently opens nothing); with it, *failure says why the file
  // could not be opened ("" when the file was not at fault: no free slot).
  bool OpenSourceFile(const std::string& path, std::string* failure = nullptr);
  // The code tab that holds the file at path (any spelling of it), -1 for none.
  int CodeTabOfFile(const std::string& path) const;
  // The time and size of the file at path; none when it is not there.
  static std::optional<FileStamp> StampOf(const std::string& path);
  // The slot's file changed on disk since the tab read or wrote it.
  bool ChangedOnDisk(int slot) const;
  // A changed file behind the slot: reloaded at once when the tab holds no
  // unsaved work, else after asking (once for each change).
  void OfferReload(int slot);
  // Reads the slot's file into its editor again; false when it cannot be read.
  bool ReloadFromDisk(int slot);
  void OpenOrActivateFile(const std::string& path);
  std::string FirstFolder(bool c) const;
  void NewSourceFile(int kind);
  bool SaveSourceFile(const std::string& path);
  static void SetEditorText(QsciScintilla* editor, const std::string& utf8);
  // Puts a note (UTF-8) in the status line; "" takes the last one away.
  void ShowStatus(const std::string& text);
  static void ReplaceEditorLine(QsciScintilla* editor, int line, const std::string& utf8);
  // Replaces the whole text as one undo step.
  static void ReplaceEditorText(QsciScintilla* editor, const std::vector<std::string>& utf8Lines);
  // The editor's lines joined by CR LF, without a break after the last.
  static std::string EditorText(const QsciScintilla* editor);
  // The editor's lines as the assembler reads them (CP1250), one per editor line.
  static base::StringList EditorLines(const QsciScintilla* editor);
  // The same with the characters that form cannot hold kept aside, for the
  // commands that re-lay lines and give them back.
  static std::vector<Cp1250Form> EditorLineForms(const QsciScintilla* editor);
  static Cp1250Form EditorLineForm(const QsciScintilla* editor, int line);

  // --- the graphics worksheet tab (FrmMainGraphics.cpp); at most one exists
  bool AddGraphicsTab(const std::string& name, const std::string& folder);
  bool ActivateWorksheetTab();
  void EnableNewWorksheet(bool enable);
  // Opens a worksheet into the graphics tab (the existing one, after asking
  // about unsaved work, or a new one); false when nothing was opened.
  bool OpenGraphWorksheet(const std::string& path);
  // The code tab an export writes into and its options (FrmEditTabSel): the
  // chosen tab's editor, or null with flags left as they were.
  QsciScintilla* SelectExportTarget(int& flags, bool scenes, bool anims, bool baseTable);
  // The slot of the graphics tab, -1 when there is none.
  int WorksheetSlot() const;
  // Asks whether to save the unsaved worksheet of slot; false on Cancel or
  // when the save failed, so the caller keeps the worksheet.
  bool SaveWorksheetQuestion(int slot);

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
  // The settings dialog; its result is stored and applied after Ok.
  void CmdSettingsExecute();
  QString BrowseForFolder(const QString& title, const QString& start);
  // Colours and fonts of the settings onto every code editor.
  void ApplyEditorSettings();
  // Colours and font of settings onto one editor (c: the C colours).
  static void ApplyEditorStyle(QsciScintilla* editor, const WorkbenchSettings& settings, bool c);

  std::string SettingsFileName;
  WorkbenchSettings Settings;
  // Why the settings file could not be read at start ("" when it could or
  // was missing): nothing writes it in this run.
  std::string SettingsUnreadable;
  // Set by EndBySignal: messages go to the standard error.
  bool EndingBySignal = false;

  // --- build
  // Starts the build of the active tab (mode 0 the CAS file written, 1 the
  // same and the emulator started, 2 no CAS file). It runs on the build
  // thread from a copy of the tab's text and of the settings taken now; the
  // window goes on meanwhile. While another build runs it waits for that
  // one's end and then starts (then: done after it, unless it was stopped).
  void BuildActiveTab(int mode, std::function<void()> then = {});
  // A build runs (or a command waits for one).
  bool BuildRunning() const;
  // Serves the window's events until no build runs and none waits (tests,
  // and the window's end).
  void WaitForBuilds();
  // An edit asked for a background pass while a build ran.
  bool BackgroundAfterBuild = false;
  // Called first on the build thread of every build; tests hold a build there.
  std::function<void()> BuildThreadStarts;
  bool StartEmulator(const std::string& argument);
  void ScrollToEnd();
  // The program the build-and-run command starts.
  std::string EmulatorProgram() const;
  void CopyMemBlockReports(const z80asm& from);
  // Re-lays the active assembly tab on the formatter's tab stops, as one undo step.
  void SrcFormatExecute();
  // Puts clock cycles, address and bytes in front of each code line.
  void CpuClockViewExecute();
  // The same for the tab of slot, in sight or not.
  void ClockViewOf(int slot);

  // The workbench's own assembler, used on the GUI thread only: the one of
  // the last build (its symbols, listing and image), which the build's end
  // puts here with the window's settings kept.
  std::unique_ptr<z80asm> Assembler;

  OutputPane* MemoOutput = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* PnlInfoLabels = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QMenu* MnuFile = nullptr;
  QAction* MnuExit = nullptr;
  QAction* NewGraphUtil = nullptr;
  QAction* WorksheetToPrgData = nullptr;

  base::StringList MemBlockSummaryText;
  base::StringList MemBlockDetailsText;

  // --- background assembly (FrmMainBackground.cpp)
  void RequestBackgroundAssembly();
  // Asks a running pass to stop (a build, the clock-cycle view, a debug
  // session); it then publishes nothing. Does not wait.
  void StopBackgroundAssembly();
  void CompileEndEvent();
  void compileThreadTerminate();
  std::unique_ptr<base::Worker> compileThread;
  bool RestartPending = false;
  // The running pass's assembler; the GUI thread reads it only in CompileEndEvent.
  z80asm* BackgroundAssembler = nullptr;
  // Why the last published pass failed (UTF-8), "" after a clean pass.
  std::string BackgroundError;
  int BackgroundPassesPublished = 0;
  QTableWidget* GridLabels = nullptr;
  QLabel* LblLabelGridRows = nullptr;
  // The slot whose symbols the grid shows, -1 for none.
  int SymbolGridSlot = -1;
  // Empties the symbol grid, its count and the memory-block reports.
  void ClearSymbolGrid();

  // --- symbol grid, memory-block view, error flash (FrmMainSymbols.cpp)
  void SetupLabelGrid();
  void ShowFilterView(bool resetMode);
  // filter: UTF-8.
  void ApplyLabelFilter(const std::string& filter, bool hideConstants);
  void ShowMemBlockText(QTextEdit* edit, const base::StringList& text);
  // A line error while the editor re-lays a line (message in CP1250).
  void ShowAssemblerError(const std::string& message);
  void GridLabelsClick();
  void GridLabelsDblClick();
  void TxtFilterTextChange();
  void CmbFilterModeChange();
  void TimerDelErrMemoTimer();
  // Takes the flashed error out of the output pane, leaving the log under it.
  void RemoveErrorFlash();
  int ErrorFlashFrom = -1;      // where the flash starts in the pane; -1 none
  int ErrorFlashRevision = -1;  // OutputChanges right after the flash
  int OutputChanges = 0;        // counts every change of the output pane's text
  // The one-line input box (title, prompt, preset); nothing on cancel. Tests
  // replace it.
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)> InputQuery;
  // Grid row (0: the header) and column of the last selected or clicked cell.
  int LabelGridRow = 0;
  int LabelGridCol = 0;
  std::string LastLabelSearch;  // UTF-8, lower case
  QLineEdit* TxtFilterText = nullptr;
  QComboBox* CmbFilterMode = nullptr;
  QTextEdit* MemoMemBlock = nullptr;
  QTimer* TimerDelErrMemo = nullptr;
  // The one-line input box, made at start and reused.
  TFormInputData* FormInputData = nullptr;

  // --- debugger (FrmMainDebug.cpp, FrmMainDebugView.cpp)
  // The window messages go through this system; tests give their own (with a
  // stand-in emulator window in it). Null: one of the form's own.
  void SetWindowSystem(base::winmsg::WindowSystem* windows);
  base::winmsg::WindowSystem& Windows();
  // The port the link server listens on while a session runs: the link's
  // own, or the one the environment names for both ends; 0 takes an
  // ephemeral port (tests), see DebugServerPort().
  uint16_t DebugLinkPort = base::debuglink::debugLinkPort();
  uint16_t DebugServerPort() const;
  // A session runs while the link server is active.
  bool DebugSessionActive() const;
  // True from Go until the emulator has accepted (or refused) the session.
  bool DebugSessionStarting() const { return session_.Starting(); }
  // The start message is out: its send waits for the emulator's reply.
  bool StartMessageOut() const { return startMessageOut_; }
  bool DebugTargetStopped() const;
  bool BreakpointsChanged() const;
  bool WatchesChanged() const;

  void StartDebugSession(int cursorRequest);
  // Writes one command on the held connection (in the background); false
  // when there is no session or no held connection.
  bool SendDebugCommand(const std::string& text);
  void HandleBreakReport(const base::net::ConnectionPtr& connection, const std::string& line);
  void DecodeMemoryImage(const std::string& line);
  void ShowRegisters(const std::string& reportText);
  // The register panel with empty fields, the location, the memory mirror and
  // what shows it emptied: the state of a session before its first stop.
  void ClearDebugViews();
  static std::string EmptyRegisterText();
  // Ends the session. wait: finish it before returning (closing the tab or
  // the window), else the last steps run on a timer.
  void StopDebugSession(bool wait);

  // Breakpoints and mapping; tabs are slots here.
  void ToggleBreakpoint(int line);
  // True when the line (1-based) of the slot's editor holds an instruction.
  bool LineHoldsInstruction(int slot, int line);
  // Why WM_DBG_START did not start a session, for the output pane.
  static std::string DbgStartRefusal(const base::winmsg::SendResult& reply);
  // A page index, or -1; open: open the module when it has no tab.
  int FindTabByPath(const std::string& path, bool open);
  uint16_t LineToAddress(int slot, int line);
  uint16_t NextCodeAddress(int slot, int line);
  int RowOfAddress(uint16_t address) const;
  int ShowPcLocation(uint16_t address);
  void BuildGlobalBreakpoints();
  // After a build: the listing for the debugger (unless a session runs on
  // another one) and the breakpoints' addresses.
  void DebugAfterBuild(int builtSlot);

  // Memory view and watches.
  void RefreshHexDump();
  void RefreshVariableValues();
  void RefreshVariableGrid();
  // symbol: the label (UTF-8) the variable follows at each session start
  // (its address + symbolOffset); empty: a fixed address.
  void AddWatchVariable(const std::string& name, int address, int relation, bool word,
                        const std::string& symbol = {}, int symbolOffset = 0);
  // The variables made from labels take their labels' addresses in the
  // last build; one whose label is gone is marked.
  void ResolveWatchSymbols();
  void GridVariablesDragDrop(QObject* source);
  void TxtDbgHexdStartDragDrop(QObject* source);
  // Drags into the debugger (FrmMainDrag.cpp). A press on the symbol grid
  // (true: a drag may begin) and a press on an assembly editor.
  bool GridLabelsMouseDown(Qt::MouseButton button, const QPoint& point);
  bool SynEditEndMouseDown(Qt::MouseButton button);
  void StartDrag(QWidget* source);
  // Starts the drags instead of a real drag and drop; tests set it.
  std::function<void(QWidget*)> DragStarter;
  bool FromSymbolGrid(const QObject* source) const;
  // Name, value and kind of the row a symbol drag began on.
  QStringList DraggedSymbolRow() const;
  void SymbolGridDrop();
  uint16_t GetBackBufferAddress();
  void SynEditDblClick(QsciScintilla* editor, int line, int index, bool ctrl);

  base::winmsg::Handle EmulatorWindow = 0;
  // The connection of the last stop, while the target waits for a command.
  base::net::ConnectionPtr HeldConnection;
  int PcTab = -1;
  int PcLine = -1;
  // The listing row of the stop: which copy of its line runs (a line of a
  // macro or of a file included twice is in memory more than once).
  int PcRow = -1;
  uint16_t CursorBreakAddress = 0;
  uint16_t BackBufferAddress = 0xC000;
  int ScreenSource = 1;
  std::string BackBufferText;
  std::string DebugParams;
  std::string DebugFilePath;
  std::vector<uint8_t> MemoryMirror = std::vector<uint8_t>(0x10000);
  std::vector<debug::GlobalBreakpointElement> GlobalBreakpoints;
  std::vector<debug::DebugVariableElement> DebugVariables;
  // The listing of the last build (of the session's build while one runs).
  debug::SourceMap Listing;
  // Before the server, so that it outlives the server's connection threads.
  std::unique_ptr<debug::LatestBreak> latestBreak_;
  std::unique_ptr<debug::DebugLinkServer> TCPServer;

  QMenu* Debugger1 = nullptr;
  QSplitter* Splitter4 = nullptr;
  QWidget* PanelDebugger = nullptr;
  QsciScintilla* SynMemoRegisters = nullptr;
  QLabel* LblDbgLocation = nullptr;
  QTabWidget* PageControl2 = nullptr;
  QTableWidget* GridVariables = nullptr;
  QWidget* PanelHexDumpStartEnd = nullptr;
  QLineEdit* TxtDbgHexdStart = nullptr;
  QLineEdit* TxtDbgHexdEnd = nullptr;
  QLineEdit* TxtDbgHexDumpRowLen = nullptr;
  QPlainTextEdit* MemoDebugHexDump = nullptr;
  QComboBox* CmbDbgVarRel = nullptr;
  QLineEdit* TxtDbgVal = nullptr;
  QActionGroup* DebugScreenModes = nullptr;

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
  void NewGraphUtilExecute();
  void OpenGraphUtilExecute();
  // False when nothing was written.
  bool SaveGraphUtilExecute();
  bool SaveGraphUtilAsExecute();
  void WorksheetToPrgDataExecute();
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
  // The note dividers of the three generator kinds (0 the machine's own, 1 and
  // 2 the SN76489 cards), the 72-entry table of one kind, and that table as
  // "\tFreqTable" and "dw" lines of 32 (byteCount grows by 144).
  uint16_t NoteDivider(int note, int kind);
  void BuildFreqTable(int kind, std::vector<uint16_t>& table);
  std::string FreqTableText(int kind, int& byteCount);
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
  void Undo1Click();
  void Redo1Click();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void CmdFindClick();
  void CmdReplaceClick();
  void FindDialog1Find();
  void FindDialog1Close();
  void ReplaceDialog1Find();
  void ReplaceDialog1Replace(bool all);
  void MenuSetSelectedToRemarkClick();
  void MenuResetSelectedToRemarkClick();
  void CmdFolderCloseExecute();
  void CmdFolderOpenExecute();
  void CmdUndoExecute();
  void CmdRedoExecute();
  void CmdCutExecute();
  void CmdCopyExecute();
  void CmdPasteExecute();
  // F3 (with any modifier) on a code tab.
  void FindAgainKey();
  // F12 (with any modifier) on a code tab: a build without the CAS file;
  // listing (Shift held): then the listing in the output pane.
  void CompileOnlyKey(bool listing);
  // The hidden Help items: 0 the line map, 1 the processed lines, 2 and 3 the
  // listing in its two modes, into the output pane.
  void ShowAssemblerBuffer(int which);

  void CompileAsmExecute() { BuildActiveTab(0); }
  void CompileAsmRunEmuExecute() { BuildActiveTab(1); }
  // F7 (with any modifier): on a C tab the routine library index is rebuilt.
  void AutoLinkReloadKey();
  void CmbDelErrorMemoExecute();
  void MemoOutputDblClick();
  void CmdDbgAddBreakPointExecute();
  void DbgClearAllBreakpointsExecute();
  void GoDebugExecute();
  void RunToCursorDebugExecute();
  void StepDebugExecute();
  void StepIntoDebugExecute();
  void StopDebugExecute() { StopDebugSession(false); }
  void DebugScreenModeExecute(int source);
  void DebugSetScreeenBufferExecute();
  void NewVariableClick();
  void DelAllVariablesClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // An action of the window, named for look-ups, running slot.
  template <typename Slot>
  QAction* NewAction(const char* name, const QString& caption, Slot slot,
                     const QKeySequence& shortcut = {}) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
  }
  void BuildActions();
  void BuildGraphicsActions(QMenu* file, QMenu* program);
  // The lowest free slot, -1 when all are taken.
  int FreeSlot() const;
  // The same; when all are taken the user is told why no tab opens.
  int SlotForNewTab();
  // A tab sheet for slot; AddPage puts it at the end of the strip as the
  // active page without running the tab-switch handler.
  QWidget* NewTabSheet(int slot, const std::string& folder);
  void AddPage(QWidget* sheet, const std::string& name);
  // Actions and menus that belong to one kind of tab, set for the active one.
  void EnableTabCommands(bool codeTab);
  void BuildLayout();
  void BuildDebugActions();
  void InitDebugLink();
  void PaintVariableGrid();
  QWidget* BuildDebugPanel();
  void ConfigureDebugEditor(QsciScintilla* editor);
  void SynEditModified(QsciScintilla* editor, int position, int type, int linesAdded);
  void PaintBreakpointGutters();
  void PublishDebugState();
  void MarkBreakpointsChanged();
  void MarkWatchesChanged();
  debug::SourceMap::TabResolver TabResolver();
  // The assembler's listing as the debugger's map; builtPath is the path the
  // build was named after (UTF-8).
  void TakeListing(int mainSlot, const std::string& builtPath);
  // Does a step of the session's start or stop, and those that follow it
  // at once; pauses and answers come back through timers and queued calls.
  void RunSessionStep(SessionStep step);
  // The new emulator window goes where it hides none of the debugger's panels.
  void PlaceEmulatorWindow();
  // The session's link has closed without a stop of ours: the session ends.
  void DebugLinkLost();
  // While a session runs, the emulator is asked now and then whether it
  // still runs its messages; one that does not answer within the start's
  // budget (stopped, hung) is named and the session ends.
  void CheckEmulatorAnswers();
  // One line in the output pane: why no session started.
  void DebugStartFailed(const std::string& why);
  // While the target runs: the changed breakpoint addresses (against
  // before) and the watch list go to the bridge at once.
  void SendBreakpointChanges(const std::set<uint16_t>& before);
  void SendWatchChanges();
  // The screen area the workbench may use, and a rectangle for the
  // placement rule.
  QRect AvailableScreenArea() const;
  static debug::ScreenRect ToScreenRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
  }
  // When the stop's line is a CALL (for a step over, also an RST, whose
  // system call returns past the data bytes that follow it): the address of
  // the first line after it that holds an instruction, in the copy that runs
  // (the next row of the listing, which may be in the file that included
  // the line's file); else 0.
  uint16_t AddressAfterCallAtPc(bool stepOver);
  // The start message, in the background; its answer goes to the session.
  // Its reply is waited for up to timeoutMs while the emulator's process is
  // stopped, up to capMs while it runs (see ReplyWait).
  void SendDbgStart(int generation, int timeoutMs, int capMs);
  void ShowDebugPanel(bool show);
  void RepaintActiveEditor();
  void WatchGridClick(int row, int column);
  void WatchGridDoubleClick(int row, int column);
  void WatchGridContextMenu(const QPoint& pos);
  void CommitRelation();
  void CommitReference();
  void HexRangeChanged(QLineEdit* edit, bool hex);
  void DebugTabClosing(int slot);
  // After the generated tab got a new text (before: its old lines, marks:
  // its breakpoints then) from the C program cSource (CP1250): the
  // breakpoints go to the same C lines.
  void CarryGeneratedBreakpoints(int slot, const std::string& cSource,
                                 const base::StringList& before, const std::vector<int>& marks);
  // The text of a line (0-based) as the assembler reads it.
  static std::string EditorLineCp1250(const QsciScintilla* editor, int line);
  void ConfigureEditor(QsciScintilla* editor, int kind);
  void SynEditChange(QsciScintilla* editor);
  // The slot of the generated-assembly tab, made when missing; -1 when no
  // slot is free.
  int GeneratedTabSlot(bool* made);
  // The generated-assembly tab's slot, found by the kind the build gave the
  // tab it made, never by its caption (a file of the user's may bear it);
  // -1 when there is none.
  int GeneratedSlot() const;
  // Which C program the generated tab's breakpoints belong to.
  debug::GeneratedBreakpointOwners generatedOwners_;
  // What a build and a debug session's build share, on the window's thread:
  // the output pane cleared, the plan of the active tab, the clock-cycle view
  // left, and the copies the run reads. Null when there is nothing to build.
  std::shared_ptr<RunningBuild> PrepareBuild(BuildGoal goal);
  // Clears the output pane and runs the build on the build thread;
  // BuildEnded follows on this thread.
  void StartBuild(std::shared_ptr<RunningBuild> build);
  // The run, on the build thread: a C tab compiled, its text put into the
  // generated tab (on this window's thread), the assembly.
  void RunBuildThread(RunningBuild& build);
  // On the window's thread, mid-run: the compiler's text into the generated
  // tab; the build then assembles the tab's lines.
  void PlaceGeneratedText(RunningBuild& build, const base::StringList& output);
  // Some of the lines the running build logged, into the output pane; true
  // when others wait.
  bool TakeBuildLines();
  // Takes the lines that wait, one take a turn of the event loop; then, with
  // thenEnd, ends the build.
  void TakeBuildLinesLater(bool thenEnd);
  // The run has ended: its lines, symbols, listing and image to the window;
  // then a command that waited runs.
  void BuildEnded();
  // The end of a build command's build, and of a debug session's.
  void BuildCommandEnded(RunningBuild& build);
  void DebugBuildEnded(RunningBuild& build);
  // The build's assembler becomes the window's, which keeps its own settings;
  // fillGrid: its symbols go into the grid.
  void AdoptAssembler(std::unique_ptr<z80asm> built, bool fillGrid);
  // Runs a command that must not run beside a build (a build's start, a
  // debug session's, the clock-cycle view) now, or after the running build
  // and the commands that wait before it, saying so in the status line.
  void RunAfterBuild(std::function<void()> command);
  // A command given now would have to wait: a build runs, or commands wait.
  bool MustWaitForBuild() const;
  // The running build's result is no longer wanted: it stops at its next
  // line and writes nothing; what waits for it is dropped.
  void StopBuild();
  std::unique_ptr<base::Worker> buildThread;
  std::shared_ptr<RunningBuild> build_;
  std::deque<std::function<void()>> waitingForBuild_;
  bool runningWaitingCommands_ = false;
  // The build settings of the settings file, the files of WorkbenchFiles
  // among the build's inputs.
  toolchain::BuildSettings CurrentBuildSettings() const;
  // The workbench's own files, which no output of a build may replace: the
  // settings file.
  std::vector<std::string> WorkbenchFiles() const;
  void ShowError(const QString& text);
  struct BackgroundPassInput {
    bool HasEditor = false;
    int Slot = -1;
    std::string Folder, FileName, IncludeDirs;
    base::StringList Lines;
  };
  void InitBackgroundAssembly();
  void EndBackgroundAssembly();
  void StartBackgroundPass();
  void compileThreadExecute(base::Worker& worker);
  void BindEditorEvents(QsciScintilla* editor, int kind);
  QTabWidget* MakePageControl1();
  void BindSymbolGridDrag();
  void BindEditorDrag(QsciScintilla* editor);
  void BuildEditActions();
  static long FindInEditor(QsciScintilla* editor, const QByteArray& pattern, int flags, long from,
                           long to);
  QWidget* BuildSymbolPane();
  // Moves the active editor's caret to the "Sor" line of a data row (table index).
  void GoToSymbolLine(int tableRow);
  // Taken on the GUI thread before a pass starts; the pass owns it meanwhile.
  BackgroundPassInput passInput_;
  // The slot of the pass started last (of the pass publishing, while it does).
  int passSlot_ = -1;
  std::unique_ptr<TableLabelGrid> gridSink_;
  Prompter& prompt() { return *prompter_; }

  std::unique_ptr<Prompter> dialogPrompter_;
  Prompter* prompter_ = nullptr;
  std::unique_ptr<toolchain::Toolchain> toolchain_;

  std::unique_ptr<base::winmsg::WindowSystem> ownWindows_;
  base::winmsg::WindowSystem* windows_ = nullptr;
  QSocketNotifier* windowPump_ = nullptr;
  base::winmsg::Handle ownWindow_ = 0;
  std::string windowError_;  // why the own window could not be registered
  std::unique_ptr<debug::JobQueue> debugJobs_;
  // The question whether the emulator of a running session still answers.
  std::unique_ptr<debug::JobQueue> emulatorCheckJobs_;
  // The session's generation, for the waits of the job threads: a wait for
  // the emulator's reply ends once it has changed (-1: the window ends).
  std::atomic<int> liveGeneration_{0};
  std::atomic<bool> startMessageOut_{false};
  QTimer* emulatorCheck_ = nullptr;
  bool emulatorAsked_ = false;  // a question to the emulator waits for its answer
  // The session's start and stop: what comes next at each event.
  DebugSession session_;
  // The build of a session asked for, until its end starts the session.
  std::weak_ptr<RunningBuild> debugBuild_;
  // A session asked for whose build has not ended is not started: true when
  // there was one.
  bool WithdrawDebugBuild();
  // While a start waits, the output pane names what for: once a wait has
  // lasted a little, and again now and then while it lasts.
  void NoteStartWait();
  QTimer* startNotes_ = nullptr;
  StartWait notedWait_ = StartWait::None;
  QElapsedTimer notedWaitClock_;  // since notedWait_ began
  qint64 notedAtMs_ = -1;         // when it was last named (-1: not yet)
  // A start message waits for its reply since sendClock_.
  bool sendPending_ = false;
  QElapsedTimer sendClock_;
  // The emulator the start under way launched (see DebugSession::OwnsEmulator).
  std::unique_ptr<LaunchedEmulator> launchedEmulator_;
  // Ends the emulator the start under way launched, when it did; wait: until
  // it has ended (or been killed).
  void EndLaunchedEmulator(bool wait);
  // Emulators asked to end that have a few seconds to do so before they are
  // killed; the window's end kills those left.
  std::vector<std::unique_ptr<LaunchedEmulator>> endingEmulators_;
  void KillEmulatorIfStillThere(const LaunchedEmulator* ending);
  uint16_t debugImageStart_ = 0;
  uint16_t debugImageEnd_ = 0;
  std::vector<uint8_t> debugImage_;
  int debugEntry_ = -1;
  int gridRow_ = -1;
  int gridColumn_ = -1;
};

}  // namespace ide
