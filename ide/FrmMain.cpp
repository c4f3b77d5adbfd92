#include "ide/FrmMain.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "ccomp/linker/AutoLinker.h"
#include "gfx/GraphicsExport.h"
#include "ide/CBuildLog.h"
#include "ide/CodeEditor.h"
#include "ide/FrmInputData.h"
#include "ide/GraphicsTab.h"
#include "ide/MenuHotkeys.h"
#include "ide/OutputPane.h"
#include "ide/ProgramEnd.h"
#include "ide/RunningBuild.h"
#include "ide/SymbolGrid.h"
#include "ide/SynHighlighterZ80.h"
#include "ide/debug/DebugLinkServer.h"
#include "ide/debug/JobQueue.h"
#include "toolchain/Toolchain.h"

namespace ide {
namespace {

constexpr const char* kTag = "Tag";
constexpr int kCaptionPadding = 7;

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TFormMain::TFormMain(std::string settingsPath, QWidget* parent)
    : QMainWindow(parent),
      AsmSaveFilter(
          "Quorvant asm (*.zq80asm)|*.zq80asm|Quorvant include (*.zq80inc)|*.zq80inc|TVC asm "
          "fileok (*.tvcasm)|*.tvcasm|Auto-linker file (*.alnk)|*.alnk|Minden file|*.*"),
      CFilter("C forrás file-ok|*.c|C header file-ok|*.h|Minden file|*.*"),
      OpenFilter(
          "Quorvant asm (*.zq80asm)|*.zq80asm|Quorvant include (*.zq80inc)|*.zq80inc|TVC asm "
          "fileok (*.tvcasm)|*.tvcasm|Auto linker file-ok (*.alnk)|*.alnk|" +
          CFilter),
      WorksheetFilter("Quorvant munkamenet (*.zq80work)|*.zq80work|Minden file|*.*"),
      dialogPrompter_(std::make_unique<DialogPrompter>(this)),
      prompter_(dialogPrompter_.get()),
      toolchain_(std::make_unique<toolchain::Toolchain>()) {
  Assembler = std::make_unique<z80asm>();
  LastFolder = base::files::programFolder();
  SettingsFileName = settingsPath.empty() ? DefaultSettingsPath() : std::move(settingsPath);
  setWindowTitle("Quorvant - v4.0.1 alfa");
  // The platform's window and highlight colours stand where the file has none.
  Settings.AsmEditorColor = palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
  Settings.AsmColors[acPreProc] = palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu;
  FormInputData = new TFormInputData(this);
  BuildActions();
  BuildLayout();
  InitBackgroundAssembly();
  buildThread = std::make_unique<base::Worker>();
  QPointer<TFormMain> form = this;
  // The build's end reaches the window through its event loop, from
  // whichever thread reports it.
  buildThread->setOnTerminate([form] {
    QMetaObject::invokeMethod(
        qApp,
        [form] {
          if (form) form->BuildEnded();
        },
        Qt::QueuedConnection);
  });
  resize(1200, 800);
}

TFormMain::~TFormMain() {
  // Waits for the emulator's replies end.
  liveGeneration_ = -1;
  // A start under way is given up: the emulator it launched goes too.
  if (session_.OwnsEmulator()) EndLaunchedEmulator(true);
  // One a start gave up just before has the rest of its time to end, then
  // is killed: the workbench leaves no emulator it launched behind.
  for (const auto& ending : endingEmulators_) ending->killUnlessEndedWithin(kEmulatorEndGraceMs);
  endingEmulators_.clear();
  // A build under way is not wanted any more: it stops at its next line,
  // and its call onto this thread (if it waits for one) is served.
  StopBuild();
  base::ui::serveEventsUntil([this] { return !buildThread->running(); }, -1);
  buildThread->wait();
  build_.reset();
  EndBackgroundAssembly();
  // The link's threads and the queued sends end before the window's parts.
  TCPServer->stop();
  debugJobs_.reset();
  emulatorCheckJobs_.reset();
  SetWindowSystem(nullptr);
  gfx::SetCLibraryLabels(nullptr);
}

void TFormMain::BuildLayout() {
  PageControl1 = MakePageControl1();
  PageControl1->setObjectName("PageControl1");
  PageControl1->setMovable(false);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

  MemoOutput = new OutputPane;
  MemoOutput->setObjectName("MemoOutput");
  connect(MemoOutput, &OutputPane::lineDoubleClicked, this, &TFormMain::MemoOutputDblClick);
  connect(MemoOutput->document(), &QTextDocument::contentsChanged, this,
          [this] { ++OutputChanges; });
  PnlInfoLabels = new QWidget;
  PnlInfoLabels->setObjectName("PnlInfoLabels");
  auto* info = new QVBoxLayout(PnlInfoLabels);
  info->setContentsMargins(0, 0, 0, 0);
  auto* bottom = new QSplitter(Qt::Horizontal);
  bottom->addWidget(MemoOutput);
  bottom->addWidget(BuildSymbolPane());
  bottom->setStretchFactor(0, 1);
  info->addWidget(bottom);

  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName("Splitter1");
  Splitter1->addWidget(PageControl1);
  Splitter1->addWidget(PnlInfoLabels);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setSizes({580, 220});
  Splitter4 = new QSplitter(Qt::Horizontal);
  Splitter4->setObjectName("Splitter4");
  Splitter4->addWidget(Splitter1);
  Splitter4->addWidget(BuildDebugPanel());
  Splitter4->setStretchFactor(0, 1);
  setCentralWidget(Splitter4);
}

void TFormMain::BuildActions() {
  const auto action = [this](auto&&... args) { return NewAction(args...); };
  QAction* newAsmBas =
      action("NewAsmBas", "Új Asm file - BASIC kezdőcímre", &TFormMain::NewAsmBasExecute);
  QAction* newAsm = action("NewAsm", "Új Asm file", &TFormMain::NewAsmExecute);
  QAction* newAsmInc = action("NewAsmInc", "Új Asm include file", &TFormMain::NewAsmIncExecute);
  QAction* newC = action("NewCfile", "Új C file", &TFormMain::NewCfileExecute);
  QAction* openAsm = action("OpenAsm", "Asm file megnyitása", &TFormMain::OpenAsmExecute);
  QAction* openC = action("OpenC", "C file megnyitása", &TFormMain::OpenCExecute);
  QAction* save = action("SaveAsm", "Programkód mentése", &TFormMain::SaveAsmExecute,
                         QKeySequence(Qt::CTRL | Qt::Key_S));
  QAction* saveAs =
      action("SaveAsmAs", "Programkód mentése más néven", &TFormMain::SaveAsmAsExecute);
  QAction* build = action("CompileAsm", "Program lefordítása", &TFormMain::CompileAsmExecute,
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
  QAction* buildRun =
      action("CompileAsmRunEmu", "Asm lefordítása és emulátor indítása",
             &TFormMain::CompileAsmRunEmuExecute, QKeySequence(Qt::ALT | Qt::Key_F5));
  // F12 whatever Ctrl or Alt are held; with Shift the listing follows.
  QAction* check =
      action("CompileOnly", "Fordítás CAS file nélkül", [this] { CompileOnlyKey(false); });
  check->setShortcuts({QKeySequence(Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::Key_F12),
                       QKeySequence(Qt::ALT | Qt::Key_F12)});
  QAction* listing = action("CompileOnlyListing", "", [this] { CompileOnlyKey(true); });
  listing->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F12),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                         QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_F12)});
  addAction(listing);
  // Not in a menu: the window's own key, whatever Shift, Ctrl or Alt are held.
  QAction* reloadLinker = action("AutoLinkReload", "", &TFormMain::AutoLinkReloadKey);
  reloadLinker->setShortcuts({QKeySequence(Qt::Key_F7), QKeySequence(Qt::SHIFT | Qt::Key_F7),
                              QKeySequence(Qt::CTRL | Qt::Key_F7),
                              QKeySequence(Qt::ALT | Qt::Key_F7)});
  addAction(reloadLinker);
  QAction* clearErrors =
      action("CmbDelErrorMemo", "Hiba lista törlése", &TFormMain::CmbDelErrorMemoExecute);
  QAction* format = action("SrcFormat", "Asm formázása", &TFormMain::SrcFormatExecute);
  QAction* clock =
      action("CpuClockView", "CPU ciklusidő, hex dump", &TFormMain::CpuClockViewExecute);
  // The File menu is long: its last item keeps its customary letter.
  MnuExit = action("MnuExit", "&Kilépés", &TFormMain::MnuExitClick);
  QAction* helpItem = action("MnuHelp", "Súgó", &TFormMain::MnuHelpClick);
  QAction* about = action("MnuAbout", "A program névjegye", &TFormMain::MnuAboutClick);

  MnuFile = menuBar()->addMenu("File");
  MnuFile->setObjectName("MnuFile");
  MnuFile->addActions({newAsmBas, newAsm, newAsmInc, newC});
  MnuFile->addSeparator();
  MnuFile->addActions({openAsm, openC, save, saveAs});
  MnuFile->addSeparator();
  MnuFile->addAction(MnuExit);
  QMenu* program = menuBar()->addMenu("Program");
  program->addActions({build, buildRun, check});
  BuildToolActions(program);
  BuildGraphicsActions(MnuFile, program);
  program->addSeparator();
  program->addActions({format, clock, clearErrors});
  BuildDebugActions();
  QAction* settings = action("CmdSettings", "Beállítások", &TFormMain::CmdSettingsExecute);
  QMenu* other = menuBar()->addMenu("Egyebek");
  other->setObjectName("MnuOther");
  other->addAction(settings);
  QMenu* help = menuBar()->addMenu("Súgó");
  help->setObjectName("MnuHelpMenu");
  help->addActions({helpItem, about});
  // Diagnostics: never shown, no key; they dump the assembler's buffers.
  const std::pair<const char*, const char*> buffers[] = {{"BuffersrcLines1", "Buffer1"},
                                                         {"Buffer21", "Buffer2"},
                                                         {"Buffer31", "Buffer Lst"},
                                                         {"BufferBsd1", "Buffer Bsd"}};
  for (int i = 0; i < 4; ++i) {
    QAction* item =
        action(buffers[i].first, buffers[i].second, [this, i] { ShowAssemblerBuffer(i); });
    item->setVisible(false);
    help->addAction(item);
  }

  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->addActions({newAsm, openAsm, save, build, buildRun, WorksheetToPrgData});
  ToolBar1->addAction(settings);
  BuildEditActions();
  AssignMenuHotkeys(menuBar());
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FirstActivation) FormActivate();
}

void TFormMain::FormActivate() {
  if (!FirstActivation) return;
  BaseCaption = windowTitle();
  toolchain_->Linker();
  // A sprite is not given a name whose C label a routine of the library has.
  gfx::SetCLibraryLabels(
      [this](const std::string& label) { return Linker().FindRoutine(label) >= 0; });
  QFont windowFont = font();
  windowFont.setPointSize(8);
  setFont(windowFont);
  HelpFile = HelpFileBeside(base::files::programFolder());
  LoadSettings();
  // The only time the include folders reach the assembler.
  std::string includeDirs;
  for (const std::string& dir : Settings.AsmSourceDirs)
    includeDirs += WithTrailingSlash(dir) + "\r\n";
  if (includeDirs.empty()) includeDirs = WithTrailingSlash(base::files::programFolder());
  Assembler->IncludeDirs = includeDirs;
  SetupLabelGrid();
  ShowFilterView(true);
  PnlInfoLabels->hide();
  FirstActivation = false;
  RestoreSession();
}

int TFormMain::SlotOf(const QObject* tabSheetOrEditor) {
  if (!tabSheetOrEditor) return -1;
  const QVariant tag = tabSheetOrEditor->property(kTag);
  return tag.isValid() ? tag.toInt() : -1;
}

int TFormMain::ActiveSlot() const { return SlotOf(PageControl1->currentWidget()); }

std::string TFormMain::TabFileName(int slot) const {
  const QWidget* sheet = EditorPanels[slot].TabSheet;
  if (!sheet) return {};
  return trimRight(PageControl1->tabText(PageControl1->indexOf(sheet)).toStdString());
}

std::string TFormMain::TabPath(int slot) const {
  return WithTrailingSlash(EditorPanels[slot].Folder) + TabFileName(slot);
}

QString TFormMain::TabCaption(const std::string& name) {
  return QString::fromStdString(trimRight(name)) + QString(kCaptionPadding, ' ');
}

int TFormMain::FreeSlot() const {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (!EditorPanels[slot].TabSheet) return slot;
  return -1;
}

int TFormMain::SlotForNewTab() {
  const int slot = FreeSlot();
  if (slot < 0)
    ShowError(QString("Nincs több szabad lap: legfeljebb %1 lap lehet nyitva egyszerre. Zárj be "
                      "egyet, és próbáld újra.")
                  .arg(kSlotCount));
  return slot;
}

QWidget* TFormMain::NewTabSheet(int slot, const std::string& folder) {
  EditorPanelElement& panel = EditorPanels[slot];
  auto* sheet = new QWidget;
  sheet->setObjectName(QString("TabSheet%1").arg(slot));
  sheet->setProperty(kTag, slot);
  panel.TabSheet = sheet;
  panel.GraphicsFrame = nullptr;
  panel.RememberedLine = -1;
  panel.Folder = folder;
  if (panel.Folder.size() > 1 && panel.Folder.back() == '/') panel.Folder.pop_back();
  return sheet;
}

void TFormMain::AddPage(QWidget* sheet, const std::string& name) {
  // Adding the page must not run the tab-switch handler: the callers set
  // what it would.
  const QSignalBlocker block(PageControl1);
  PageControl1->setCurrentIndex(PageControl1->addTab(sheet, TabCaption(name)));
  // A new tab has no symbols yet; the tab before it keeps its own.
  if (SymbolGridSlot >= 0) ClearSymbolGrid();
}

bool TFormMain::AddCodeTab(const std::string& name, const std::string& folder, int kind) {
  const int slot = SlotForNewTab();
  if (slot < 0) return false;
  EditorPanelElement& panel = EditorPanels[slot];
  QWidget* sheet = NewTabSheet(slot, folder);

  auto* editor = new CodeEditor(sheet);
  editor->setObjectName(QString("SynEdit%1").arg(slot));
  editor->setProperty(kTag, slot);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor);
  panel.CodeEditor = editor;
  panel.FileKind = kind;
  ConfigureEditor(editor, kind);
  ConfigureDebugEditor(editor);
  panel.Breakpoints.clear();
  panel.Modified = false;
  // Each editor reports its own changes, so they mark its own slot.
  connect(editor, &QsciScintilla::textChanged, this, [this, editor] { SynEditChange(editor); });

  AddPage(sheet, name);
  CurrentEditor = editor;
  EnableTabCommands(true);
  UpdateInfoPanel();
  return true;
}

void TFormMain::ConfigureEditor(QsciScintilla* editor, int kind) {
  editor->setUtf8(true);
  editor->setEolMode(QsciScintilla::EolWindows);
  editor->setIndentationsUseTabs(true);
  editor->setTabIndents(true);
  editor->setEdgeMode(QsciScintilla::EdgeNone);
  editor->setMarginLineNumbers(0, true);
  editor->setMarginWidth(0, "00000");
  editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
  if (kind == fkC)
    editor->setLexer(new QsciLexerCPP(editor));
  else
    editor->setLexer(new TSynZ80Syn(editor));
  BindEditorEvents(editor, kind);
  ApplyEditorSettings();
}

void TFormMain::ApplyEditorSettings() {
  for (const EditorPanelElement& panel : EditorPanels)
    if (panel.CodeEditor) ApplyEditorStyle(panel.CodeEditor, Settings, panel.FileKind == fkC);
}

void TFormMain::ApplyEditorStyle(QsciScintilla* editor, const WorkbenchSettings& settings, bool c) {
  QsciLexer* lexer = editor->lexer();
  const QColor paper(c ? settings.CEditorColor : settings.AsmEditorColor);
  const QColor text(c ? settings.CFontColor : settings.AsmFontColor);
  lexer->setDefaultPaper(paper);
  lexer->setPaper(paper, -1);
  lexer->setDefaultColor(text);
  for (int style = 0; style < 128; ++style) {
    if (lexer->description(style).isEmpty()) continue;
    QFont f(QString::fromStdString(settings.FontName), settings.FontSize);
    f.setStyleHint(QFont::Monospace);
    f.setBold(lexer->defaultFont(style).bold());
    f.setItalic(lexer->defaultFont(style).italic());
    lexer->setFont(f, style);
  }
  if (c) {
    const auto& cc = settings.CColors;
    lexer->setColor(text, QsciLexerCPP::Default);
    lexer->setColor(QColor(cc[ccIdentifier]), QsciLexerCPP::Identifier);
    lexer->setColor(QColor(cc[ccSymbol]), QsciLexerCPP::Operator);
    lexer->setColor(QColor(cc[ccNumber]), QsciLexerCPP::Number);
    lexer->setColor(QColor(cc[ccString]), QsciLexerCPP::DoubleQuotedString);
    lexer->setColor(QColor(cc[ccCharacter]), QsciLexerCPP::SingleQuotedString);
    for (int style : {QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                      QsciLexerCPP::CommentLineDoc})
      lexer->setColor(QColor(cc[ccComment]), style);
    lexer->setColor(QColor(cc[ccDirective]), QsciLexerCPP::PreProcessor);
  } else {
    for (int style = 0; style < kTokenKindCount; ++style) {
      const int color = TSynZ80Syn::SettingsColorOf(style);
      lexer->setColor(color >= 0 ? QColor(settings.AsmColors[color]) : text, style);
    }
  }
  editor->setMarginsFont(QFont(QString::fromStdString(settings.FontName), settings.FontSize));
}

int TFormMain::FindTabByCaption(const std::string& name) const {
  for (int i = 0; i < PageControl1->count(); ++i)
    if (trimRight(PageControl1->tabText(i).toStdString()) == name) return i;
  return -1;
}

void TFormMain::CloseTab(int slot) {
  if (slot < 0 || slot >= kSlotCount || !EditorPanels[slot].TabSheet) return;
  DebugTabClosing(slot);
  // The tab's symbols go with it, and a pass over its text publishes nothing.
  if (compileThread->running() && passSlot_ == slot) StopBackgroundAssembly();
  if (SymbolGridSlot == slot) ClearSymbolGrid();
  EditorPanelElement& panel = EditorPanels[slot];
  QWidget* sheet = panel.TabSheet;
  if (CurrentEditor == panel.CodeEditor) CurrentEditor = nullptr;
  panel.CodeEditor = nullptr;
  if (panel.GraphicsFrame) EnableNewWorksheet(true);
  panel.GraphicsFrame = nullptr;
  panel.Graphics.reset();
  panel.TabSheet = nullptr;
  panel.Folder.clear();
  panel.DiskStamp.reset();
  panel.ReloadDeclined.reset();
  {
    const QSignalBlocker block(PageControl1);
    PageControl1->removeTab(PageControl1->indexOf(sheet));
  }
  delete sheet;  // the editor or the graphics frame goes with it
  if (PageControl1->count() == 0) {
    CurrentEditor = nullptr;
    if (WorksheetToPrgData) WorksheetToPrgData->setEnabled(false);
    return;
  }
  PageControl1Change();
}

void TFormMain::PageControl1Change() {
  const int slot = ActiveSlot();
  // The grid shows only the active tab's own symbols: another tab's go at
  // once, before this tab's pass (if any) brings its own.
  if (SymbolGridSlot != slot) ClearSymbolGrid();
  CurrentEditor = slot >= 0 ? EditorPanels[slot].CodeEditor : nullptr;
  EnableTabCommands(CurrentEditor != nullptr);
  OfferReload(slot);
  if (GraphicsTab* sheet = GraphicsOf(slot))
    sheet->RefreshSceneSelection();
  else
    RequestBackgroundAssembly();
  UpdateInfoPanel();
}

void TFormMain::ActivateEditorTab(QsciScintilla* editor) {
  const int slot = SlotOf(editor);
  if (slot < 0 || !EditorPanels[slot].TabSheet) return;
  PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
  PageControl1Change();
}

void TFormMain::UpdateInfoPanel() {
  if (CurrentEditor) {
    if (PnlInfoLabels->isHidden()) PnlInfoLabels->show();
  } else if (ActiveSlot() >= 0) {
    PnlInfoLabels->hide();
  }
}

void TFormMain::SynEditChange(QsciScintilla* editor) {
  const int slot = SlotOf(editor);
  if (slot >= 0) EditorPanels[slot].Modified = true;
}

bool TFormMain::FormClose() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EditorPanelElement& panel = EditorPanels[slot];
    if (!SaveWorksheetQuestion(slot)) return false;
    if (!panel.CodeEditor || !panel.Modified) continue;
    const auto answer =
        prompt().Ask(QString::fromStdString(TabFileName(slot)) + " nincs mentve! Elmentsem?", true);
    if (answer == Prompter::Cancel) return false;
    if (answer == Prompter::Yes) {
      PageControl1->setCurrentWidget(panel.TabSheet);
      CurrentEditor = panel.CodeEditor;
      // A save that did not happen keeps the window open, so nothing is lost.
      if (!SaveAsmExecute()) return false;
    }
  }
  // The window goes: a build under way stops now, beside what follows, and
  // writes nothing.
  StopBuild();
  // A running session ends first; the emulator goes on with the program.
  StopDebugSession(true);
  SaveSession();
  return true;
}

void TFormMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Back from another program: the active tab's file may have changed. The
  // question waits until the activation is over.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FirstActivation)
    QMetaObject::invokeMethod(
        this, [this] { OfferReload(ActiveSlot()); }, Qt::QueuedConnection);
}

void TFormMain::EndBySignal() {
  if (EndingBySignal) return;
  EndingBySignal = true;
  // A build under way stops at its next line and writes nothing; a command
  // that waits for it is dropped.
  StopBuild();
  StopDebugSession(true);
  // A signal that comes while a box of the start is open ends the workbench
  // before it restored the saved session: that session stays as it was.
  if (!FirstActivation) SaveSession();
  QApplication::closeAllWindows();
  // Leaves the loops running now (a dialog's among them), and the main loop
  // too when it has not started yet (a box of the start was open).
  QCoreApplication::quit();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

int TFormMain::RunProgram() {
  showMaximized();
  const int status = QApplication::exec();
  // The window's end may wait for a build that does not stop soon: the
  // process ends all the same.
  EndProgramWithin(kProgramEndMs, status);
  return status;
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // Both ways here have told a build under way to stop: it writes nothing.
  if (EndingBySignal || FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TFormMain::MnuExitClick() {
  if (prompt().Ask("Biztosan ki szeretnél lépni a programból?", false) == Prompter::Yes) close();
}

std::string TFormMain::HelpFileBeside(const std::string& folder) {
  const std::string path =
      (std::filesystem::path(folder) / "Quorvant.chm").lexically_normal().string();
  return base::files::isRegularFile(path) ? path : std::string();
}

void TFormMain::MnuHelpClick() {
  if (HelpFile.empty()) {
    ShowError("Nincs súgó: a program mappájában nincs Quorvant.chm file.");
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(HelpFile))))
    ShowError(QString::fromStdString("A súgó nem nyitható meg, a rendszerben nincs program a " +
                                     HelpFile + " file megnyitására."));
}

void TFormMain::MnuAboutClick() {
  QDialog about(this);
  about.setWindowTitle("A program névjegye");
  auto* layout = new QVBoxLayout(&about);
  auto* caption = new QLabel(BaseCaption);
  caption->setObjectName("Label1");
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  layout->addWidget(caption);
  layout->addWidget(
      new QLabel("Speciális feljesztő rendszer Videoton TV Computer játékok fejlesztésére\n\n"
                 "- z80 alapú assembler fordító\n- Sprite szerkesztő\n- Sprite importer / manager\n"
                 "- Pálya és szint editor\n- Beépített C fordító"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText("Ok");
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  about.exec();
}

void TFormMain::ShowError(const QString& text) {
  if (EndingBySignal) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return;
  }
  prompt().ShowError(text);
}

}  // namespace ide
