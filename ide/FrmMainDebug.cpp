// The debug session of the main window: its start (build, emulator, link
// server, start message), the bridge's stops, the run, step and stop
// commands, the editor breakpoints and the current line, and the mapping
// between source lines and addresses through the session's listing.
//
// What comes next in a session's start and stop is decided by DebugSession;
// this file carries the steps out. Nothing here waits on a socket or a window
// message on the GUI thread: the sends run on the debugger's job queue and
// report back with queued calls, and the pauses a step names are timers.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "asm/z80asm.h"
#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Text.h"
#include "ide/BuildPlan.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/RunningBuild.h"
#include "ide/SymbolGrid.h"
#include "ide/debug/DebugLinkServer.h"
#include "ide/debug/EmulatorPlacement.h"
#include "ide/debug/JobQueue.h"
#include "toolchain/Toolchain.h"

namespace ide {

namespace dl = base::debuglink;

namespace {

constexpr int kGutterMargin = 1;
constexpr int kMarkerBreakpoint = 1;
constexpr int kMarkerBreakpointPc = 2;
constexpr int kMarkerPc = 3;
constexpr int kMarkerBreakpointInvalid = 4;
constexpr int kCloseStopTimeoutMs = 3000;
// How often a running session asks the emulator whether it answers.
constexpr int kEmulatorCheckMs = 1000;
// A start's wait is named in the output pane once it has lasted this long,
// and again after each further stretch of kWaitNoteEveryMs.
constexpr int kWaitNoteAfterMs = 2000;
constexpr int kWaitNoteEveryMs = 10000;
constexpr int kRstInstruction = 2;
constexpr int kCallInstruction = 3;
constexpr const char* kWorkbenchWindowClass = "QuorvantWindow";
constexpr const char* kWholeTextProperty = "DbgWholeText";

// The gutter's pictures: a red disc for a breakpoint, a yellow arrow for
// the current line, both together; a grey ring with a cross for a
// breakpoint whose line holds no instruction (it stops nothing).
QPixmap gutterIcon(bool breakpoint, bool current, bool invalid = false) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (invalid) {
    painter.setPen(QPen(QColor(110, 110, 110), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    painter.drawLine(QPointF(5, 5), QPointF(11, 11));
  } else if (breakpoint) {
    painter.setPen(QColor(128, 0, 0));
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  }
  if (current) {
    const QPointF arrow[] = {{3, 4}, {9, 4}, {9, 1}, {15, 8}, {9, 15}, {9, 12}, {3, 12}};
    painter.setPen(QColor(90, 70, 0));
    painter.setBrush(QColor(255, 220, 0));
    painter.drawPolygon(arrow, 7);
  }
  return pixmap;
}

// The breakpoints as the link sends them to the bridge: their addresses.
std::vector<dl::BreakpointRecord> breakpointRecords(
    const std::vector<debug::GlobalBreakpointElement>& breakpoints) {
  std::vector<dl::BreakpointRecord> records;
  records.reserve(breakpoints.size());
  for (const auto& element : breakpoints) records.push_back({element.address});
  return records;
}

}  // namespace

// ---------------------------------------------------------------------------
// Window messages and the link server.

void TFormMain::SetWindowSystem(base::winmsg::WindowSystem* windows) {
  delete windowPump_;
  windowPump_ = nullptr;
  if (ownWindow_ && windows_) windows_->unregisterWindow(ownWindow_);
  ownWindow_ = 0;
  windows_ = windows;
}

base::winmsg::WindowSystem& TFormMain::Windows() {
  if (!windows_) {
    ownWindows_ = std::make_unique<base::winmsg::WindowSystem>();
    windows_ = ownWindows_.get();
  }
  if (!ownWindow_) {
    // The bridge brings this window to the front after a stop and at the end
    // of a session.
    windowError_.clear();
    ownWindow_ = windows_->registerWindow(
        kWorkbenchWindowClass,
        [this](base::winmsg::Handle, uint32_t msg, base::winmsg::WParam,
               base::winmsg::LParam) -> base::winmsg::LResult {
          if (msg != base::winmsg::WM_HOST_ACTIVATE) return 0;
          QMetaObject::invokeMethod(
              this,
              [this] {
                raise();
                activateWindow();
                // The emulator of a running session stays in
                // view, above this window but not focused (it
                // is never kept above the dialogs).
                if (DebugSessionActive() && EmulatorWindow)
                  windows_->postMessage(EmulatorWindow, base::winmsg::WM_HOST_RAISE, 0, 0);
              },
              Qt::QueuedConnection);
          return 1;
        },
        &windowError_);
  }
  if (!windowPump_ && windows_->fd() >= 0) {
    windowPump_ = new QSocketNotifier(windows_->fd(), QSocketNotifier::Read, this);
    connect(windowPump_, &QSocketNotifier::activated, this,
            [this] { windows_->dispatchPending(); });
  }
  return *windows_;
}

uint16_t TFormMain::DebugServerPort() const { return TCPServer->port(); }

bool TFormMain::DebugSessionActive() const { return TCPServer->active() && !session_.Stopping(); }

bool TFormMain::DebugTargetStopped() const { return DebugSessionActive() && HeldConnection; }

bool TFormMain::BreakpointsChanged() const { return TCPServer->snapshot().breakpointsChanged; }

bool TFormMain::WatchesChanged() const { return TCPServer->snapshot().watchesChanged; }

void TFormMain::MarkBreakpointsChanged() {
  if (TCPServer->active())
    TCPServer->update([](debug::DebugLinkState& s) { s.breakpointsChanged = true; });
}

void TFormMain::MarkWatchesChanged() {
  if (TCPServer->active())
    TCPServer->update([](debug::DebugLinkState& s) { s.watchesChanged = true; });
}

void TFormMain::PublishDebugState() {
  std::vector<dl::BreakpointRecord> breakpoints = breakpointRecords(GlobalBreakpoints);
  TCPServer->update([&](debug::DebugLinkState& s) {
    s.image = debugImage_;
    s.entryAddress = debugEntry_;
    s.breakpoints = std::move(breakpoints);
    s.watchPoints = debug::WatchRecords(DebugVariables);
    s.cursorBreakAddress = CursorBreakAddress;
    s.screenSource = ScreenSource;
    s.backBufferAddress = BackBufferAddress;
    s.debugParams = DebugParams;
  });
}

void TFormMain::InitDebugLink() {
  latestBreak_ = std::make_unique<debug::LatestBreak>();
  TCPServer = std::make_unique<debug::DebugLinkServer>();
  debugJobs_ = std::make_unique<debug::JobQueue>();
  emulatorCheckJobs_ = std::make_unique<debug::JobQueue>();
  // The connection thread only queues: the GUI thread handles the stop. Of
  // reports that come faster than the window shows them, the latest waits.
  TCPServer->setBreakHandler([this](const base::net::ConnectionPtr& connection, std::string line) {
    if (!latestBreak_->put(connection, std::move(line))) return;  // a call is on its way
    QMetaObject::invokeMethod(
        this,
        [this] {
          base::net::ConnectionPtr waiting;
          std::string report;
          if (latestBreak_->take(waiting, report)) HandleBreakReport(waiting, report);
        },
        Qt::QueuedConnection);
  });
  TCPServer->setClosedHandler([this] {
    QMetaObject::invokeMethod(
        this, [this] { DebugLinkLost(); }, Qt::QueuedConnection);
  });
  emulatorCheck_ = new QTimer(this);
  emulatorCheck_->setInterval(kEmulatorCheckMs);
  connect(emulatorCheck_, &QTimer::timeout, this, [this] { CheckEmulatorAnswers(); });
  startNotes_ = new QTimer(this);
  startNotes_->setInterval(500);
  connect(startNotes_, &QTimer::timeout, this, [this] { NoteStartWait(); });
}

void TFormMain::NoteStartWait() {
  if (!session_.Starting()) {
    startNotes_->stop();
    notedWait_ = StartWait::None;
    return;
  }
  const StartWait now = session_.Waiting(sendPending_ && sendClock_.elapsed() >= kWaitNoteAfterMs);
  if (now != notedWait_) {
    notedWait_ = now;
    notedWaitClock_.start();
    notedAtMs_ = -1;
    return;
  }
  const qint64 waited = notedWaitClock_.elapsed();
  if (now == StartWait::None || waited < kWaitNoteAfterMs ||
      (notedAtMs_ >= 0 && waited - notedAtMs_ < kWaitNoteEveryMs))
    return;
  notedAtMs_ = waited;
  MemoOutput->addPlain(DebugSession::WaitLine(now, static_cast<int>(waited / 1000)));
  ScrollToEnd();
}

bool TFormMain::WithdrawDebugBuild() {
  const std::shared_ptr<RunningBuild> build = debugBuild_.lock();
  debugBuild_.reset();
  if (!build || build->sessionWithdrawn) return false;
  build->sessionWithdrawn = true;
  return true;
}

void TFormMain::CheckEmulatorAnswers() {
  if (!DebugSessionActive() || session_.Starting()) {
    emulatorCheck_->stop();
    return;
  }
  if (emulatorAsked_ || !EmulatorWindow) return;
  emulatorAsked_ = true;
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  const int generation = session_.Generation();
  // On a queue of its own: the commands of the session never wait behind it.
  emulatorCheckJobs_->post([this, windows, emulator, generation] {
    // An emulator that is stopped or does nothing is named soon; one whose
    // process works on (a loaded machine) is waited for.
    ReplyWait wait(static_cast<pid_t>(emulator >> 32),
                   DebugSession::kStartBudgetMs - kEmulatorCheckMs, DebugSession::kStartCapMs,
                   [this, generation] { return liveGeneration_ == generation; });
    const base::winmsg::SendResult reply = windows->sendMessage(
        emulator, base::winmsg::WM_NULL, 0, 0, wait.firstMs(), [&wait] { return wait.more(); });
    const bool ran = wait.seen().runningMs > 0 && wait.seen().life == EmulatorLife::Running;
    QMetaObject::invokeMethod(
        this,
        [this, generation, reply, ran] {
          emulatorAsked_ = false;
          if (generation != session_.Generation() || !DebugSessionActive() ||
              reply.status != base::winmsg::SendStatus::TimedOut)
            return;
          MemoOutput->addPlain(ran ? "Az emulátor egy percig nem válaszolt, bár a folyamata "
                                     "futott: a debug munkamenet véget ért."
                                   : "Az emulátor nem válaszol (megállították vagy lefagyott): "
                                     "a debug munkamenet véget ért.");
          ScrollToEnd();
          StopDebugSession(false);
        },
        Qt::QueuedConnection);
  });
}

void TFormMain::DebugLinkLost() {
  // A start in progress reports its own outcome; a stop of ours closes the
  // link itself.
  if (!DebugSessionActive() || session_.Starting()) return;
  MemoOutput->addPlain(
      "A debug kapcsolat megszakadt (az emulátor bezárult vagy befejezte a munkamenetet).");
  ScrollToEnd();
  StopDebugSession(false);
}

void TFormMain::DebugStartFailed(const std::string& why) {
  MemoOutput->addPlain(DebugSession::StartFailedLine(why));
  ScrollToEnd();
}

// ---------------------------------------------------------------------------
// Session start.

void TFormMain::StartDebugSession(int cursorRequest) {
  if (!CurrentEditor) return;
  // A start under way is not begun again; the press is answered.
  const auto answerStarting = [this] {
    if (!session_.Starting()) return false;
    MemoOutput->addPlain("A debug munkamenet indítása folyamatban, kérem várjon.");
    ScrollToEnd();
    return true;
  };
  if (!BuildRunning() && answerStarting()) return;
  // The text, the settings and the caret as they are at the command, also
  // when the session's build waits for a running build.
  std::shared_ptr<RunningBuild> build = PrepareBuild(BuildGoal::Debug);
  if (!build) return;
  debugBuild_ = build;
  build->cursorRequest = cursorRequest;
  if (cursorRequest >= 0) {
    int index = 0;
    build->cursorSlot = ActiveSlot();
    CurrentEditor->getCursorPosition(&build->cursorLine, &index);
  }
  RunAfterBuild([this, build, answerStarting] {
    if (answerStarting()) return;
    // The pause of the last stop is cut short: this session needs the server.
    if (session_.CutStopShort()) TCPServer->stop();
    StartBuild(build);
  });
}

void TFormMain::DebugBuildEnded(RunningBuild& build) {
  // Withdrawn while it was built: the user stopped it or closed its tab.
  if (build.sessionWithdrawn) return;
  debugBuild_.reset();
  if (Assembler->ErrorCount != 0) return;
  const BuildPlan& plan = build.plan;
  DebugParams = std::string(dl::DefaultDebugParams);
  DebugFilePath = plan.path;
  // The listing's main tab: a C program runs from its generated text.
  const int mainSlot = plan.compileC ? build.generatedSlot : build.slot;
  CopyMemBlockReports(*Assembler);
  // The image is only measured: it goes over the link, not into a file.
  std::vector<uint8_t> cas;
  toolchain::CasImage(*Assembler, cas);
  MemoOutput->addPlain("Legenerált CAS mérete: " + std::to_string(cas.size()));
  TakeListing(mainSlot, DebugFilePath);
  BuildGlobalBreakpoints();
  // Watches made from labels follow them into this build.
  ResolveWatchSymbols();

  CursorBreakAddress = 0;
  if (build.cursorRequest >= 0) {
    // The caret's line when the command was given, in its tab (if it is still there).
    const uint16_t address =
        build.cursorSlot >= 0 ? LineToAddress(build.cursorSlot, build.cursorLine + 1) : uint16_t{0};
    if (address == 0) {
      DebugStartFailed("a kurzor sorában nincs utasítás, nincs hová futni.");
      return;
    }
    CursorBreakAddress = address;
  }
  // The image from the origin up to the location counter, wrapping at FFFFh.
  debugImageStart_ = Assembler->Origin;
  debugImageEnd_ = Assembler->Address;
  debugImage_.resize(static_cast<uint16_t>(debugImageEnd_ - debugImageStart_));
  for (size_t i = 0; i < debugImage_.size(); ++i)
    debugImage_[i] = Assembler->Memory[(debugImageStart_ + i) & 0xFFFF];
  debugEntry_ = Assembler->EntryAddress;
  // The back buffer's text is read once per session, before the start message.
  GetBackBufferAddress();

  SessionRequest request;
  Windows();
  request.windowMessages = ownWindow_ != 0;
  request.windowError = windowError_;
  if (request.windowMessages) {
    EmulatorWindow = Windows().findWindow(base::winmsg::EmulatorWindowClass);
    request.emulatorRunning = EmulatorWindow != 0;
    request.emulatorProgram = EmulatorProgram();
    request.programExists = base::files::isRegularFile(request.emulatorProgram);
  }
  const SessionStep first = session_.Begin(request);
  // Before the steps run: the start message's sender, on another thread,
  // sends only while its start is the live one.
  liveGeneration_ = session_.Generation();
  RunSessionStep(first);
  if (session_.Starting()) {
    notedWait_ = StartWait::None;
    NoteStartWait();
    startNotes_->start();
  }
  ScrollToEnd();
}

void TFormMain::RunSessionStep(SessionStep step) {
  for (;;) {
    switch (step.kind) {
      case SessionStep::Nothing:
        return;
      case SessionStep::Started:
        // The emulator the start launched is the user's now.
        launchedEmulator_.reset();
        emulatorCheck_->start();
        return;
      case SessionStep::Pause:
        QTimer::singleShot(step.delayMs, this, [this, generation = step.generation] {
          RunSessionStep(session_.PauseOver(generation));
        });
        return;
      case SessionStep::Fail:
        if (step.closeLink) {
          TCPServer->stop();
          ShowDebugPanel(false);
        }
        if (step.endEmulator) EndLaunchedEmulator(false);
        launchedEmulator_.reset();
        MemoOutput->addPlain(step.text);
        ScrollToEnd();
        return;
      case SessionStep::Launch: {
        qint64 pid = 0;
        const bool launched =
            QProcess::startDetached(QString::fromStdString(step.text), {}, QString(), &pid);
        if (launched) launchedEmulator_ = std::make_unique<LaunchedEmulator>(pid_t(pid));
        step = session_.Launched(launched);
        break;
      }
      case SessionStep::LookForWindow: {
        EmulatorWindow = Windows().findWindow(base::winmsg::EmulatorWindowClass);
        const EmulatorLife life =
            launchedEmulator_ ? launchedEmulator_->look() : EmulatorLife::Running;
        step = session_.WindowLooked(EmulatorWindow != 0, life);
        break;
      }
      case SessionStep::PlaceWindow:
        PlaceEmulatorWindow();
        step = session_.Placed();
        break;
      case SessionStep::OpenLink: {
        ClearDebugViews();
        ShowDebugPanel(true);
        HeldConnection.reset();
        std::string error;
        const bool opened = TCPServer->start(DebugLinkPort, &error);
        if (opened) {
          TCPServer->update([](debug::DebugLinkState& s) {
            s.breakpointsChanged = false;
            s.watchesChanged = false;
          });
          PublishDebugState();
        }
        step = session_.LinkOpened(opened, error, opened ? TCPServer->port() : 0);
        break;
      }
      case SessionStep::SendStart:
        SendDbgStart(session_.Generation(), step.timeoutMs, step.capMs);
        return;
      case SessionStep::CloseLink:
        TCPServer->stop();
        return;
    }
  }
}

void TFormMain::PlaceEmulatorWindow() {
  // Beside the workbench, else over the editors.
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  const debug::ScreenRect screen = ToScreenRect(AvailableScreenArea());
  const debug::ScreenRect frame = ToScreenRect(frameGeometry());
  const int editorTop = PageControl1->mapToGlobal(QPoint(0, 0)).y();
  debugJobs_->post([windows, emulator, screen, frame, editorTop] {
    const base::winmsg::SendResult width = windows->sendMessage(
        emulator, base::winmsg::WM_HOST_FRAME_WIDTH, 0, 0, debug::DbgMessageTimeoutMs);
    const debug::PlaceReference at = debug::EmulatorPlacement(
        screen, frame, editorTop, width.ok() ? static_cast<int>(width.value) : 0);
    debug::sendDbgPlace(*windows, emulator, at.x, at.y);
  });
}

void TFormMain::SendDbgStart(int generation, int timeoutMs, int capMs) {
  sendPending_ = true;
  sendClock_.start();
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  const base::winmsg::Handle own = ownWindow_;
  const uint16_t start = debugImageStart_;
  const uint16_t end = debugImageEnd_;
  debug::DebugLinkServer* server = TCPServer.get();
  debugJobs_->post(
      [this, windows, emulator, own, start, end, generation, timeoutMs, capMs, server] {
        // A start ended while an earlier message to the emulator held this
        // worker sends nothing: a busy emulator would take it later.
        if (liveGeneration_ != generation) return;
        // The emulator's bridge connects to the link while it takes the start: a
        // connection turned away meanwhile means another program holds the link.
        const size_t busyBefore = server->busyRefusals();
        // The reply is waited for while the emulator's process (the window handle
        // names it) works, and while this start is still wanted.
        ReplyWait wait(static_cast<pid_t>(emulator >> 32), timeoutMs, capMs,
                       [this, generation] { return liveGeneration_ == generation; });
        startMessageOut_ = true;
        const base::winmsg::SendResult reply = debug::sendDbgStart(
            *windows, emulator, own, start, end, wait.firstMs(), [&wait] { return wait.more(); });
        startMessageOut_ = false;
        const int elapsedMs = wait.elapsedMs();
        const bool busy = server->busyRefusals() > busyBefore;
        const EmulatorWait seen = wait.seen();
        QMetaObject::invokeMethod(
            this,
            [this, generation, reply, elapsedMs, busy, seen] {
              if (generation == session_.Generation()) sendPending_ = false;
              RunSessionStep(session_.StartAnswered(generation, reply, elapsedMs, busy, seen));
            },
            Qt::QueuedConnection);
      });
}

void TFormMain::EndLaunchedEmulator(bool wait) {
  if (!launchedEmulator_) return;
  launchedEmulator_->askToEnd();
  if (wait) {
    launchedEmulator_->killUnlessEndedWithin(kEmulatorEndGraceMs);
    launchedEmulator_.reset();
    return;
  }
  const LaunchedEmulator* ending = launchedEmulator_.get();
  endingEmulators_.push_back(std::move(launchedEmulator_));
  QTimer::singleShot(kEmulatorEndGraceMs, this,
                     [this, ending] { KillEmulatorIfStillThere(ending); });
}

void TFormMain::KillEmulatorIfStillThere(const LaunchedEmulator* ending) {
  const auto at = std::find_if(endingEmulators_.begin(), endingEmulators_.end(),
                               [ending](const auto& e) { return e.get() == ending; });
  if (at == endingEmulators_.end()) return;
  (*at)->killUnlessEndedWithin(0);
  endingEmulators_.erase(at);
}

void TFormMain::ShowDebugPanel(bool show) { PanelDebugger->setVisible(show); }

QRect TFormMain::AvailableScreenArea() const {
  const QScreen* screen = this->screen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
}

// ---------------------------------------------------------------------------
// Stops and commands.

void TFormMain::HandleBreakReport(const base::net::ConnectionPtr& connection,
                                  const std::string& line) {
  if (!DebugSessionActive()) return;
  // The target waits for a command from now on, also after a report that
  // does not read.
  HeldConnection = connection;
  std::string_view report, memory;
  dl::RegisterReport registers;
  if (!dl::splitBreakLine(line, report, memory) || !dl::parseRegisterReport(report, registers)) {
    // The target is stopped all the same: it waits for Go or Stop.
    MemoOutput->addPlain("DebugLink protokoll hiba, hibás BREAK sor: " +
                         (line.size() > 80 ? line.substr(0, 80) + "..." : line));
    ScrollToEnd();
    return;
  }
  ShowPcLocation(registers.pc);
  DecodeMemoryImage(line);
  ShowRegisters(line.size() > 5 ? line.substr(5) : std::string());
  RefreshHexDump();
  RefreshVariableValues();
  const int watched = debug::FindVariableAt(DebugVariables, registers.w);
  if (watched >= 0) GridVariables->selectRow(watched);
}

void TFormMain::DecodeMemoryImage(const std::string& line) {
  const size_t at = line.find("Mem:");
  if (at == std::string::npos) return;
  dl::decodeMemoryImage(std::string_view(line).substr(at + 4), MemoryMirror);
}

bool TFormMain::SendDebugCommand(const std::string& text) {
  if (!DebugSessionActive()) return false;
  const base::net::ConnectionPtr connection = HeldConnection;
  if (!connection) return false;
  const bool keepsStopped = text.starts_with(dl::ScreenMemAddrWord);
  if (!keepsStopped) {
    HeldConnection.reset();
    TCPServer->forgetHeldConnection();
  }
  const int generation = session_.Generation();
  debugJobs_->post([this, connection, text, keepsStopped, generation] {
    if (connection->writeLine(text)) return;
    QMetaObject::invokeMethod(
        this,
        [this, keepsStopped, generation] {
          if (generation != session_.Generation()) return;
          if (keepsStopped) {
            MemoOutput->addPlain(
                "A debug képernyő váltása nem küldhető el: a kapcsolat megszakadt.");
            ScrollToEnd();
          } else {
            StopDebugSession(false);
          }
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TFormMain::RepaintActiveEditor() {
  PaintBreakpointGutters();
  if (CurrentEditor) CurrentEditor->viewport()->update();
}

void TFormMain::GoDebugExecute() {
  if (!DebugSessionActive() || session_.Starting()) {
    StartDebugSession(-1);
    return;
  }
  if (!DebugTargetStopped()) return;
  const debug::DebugLinkState state = TCPServer->snapshot();
  SendDebugCommand(dl::runCommand(state.breakpointsChanged, state.watchesChanged));
  PcTab = -1;
  RepaintActiveEditor();
}

void TFormMain::RunToCursorDebugExecute() {
  if (!CurrentEditor) return;
  int line = 0, index = 0;
  CurrentEditor->getCursorPosition(&line, &index);
  if (!DebugSessionActive()) {
    StartDebugSession(line);
    return;
  }
  if (!DebugTargetStopped()) return;
  const uint16_t address = LineToAddress(ActiveSlot(), line + 1);
  if (address == 0) return;
  const debug::DebugLinkState state = TCPServer->snapshot();
  SendDebugCommand(dl::runCommand(state.breakpointsChanged, state.watchesChanged, address));
  PcTab = -1;
  RepaintActiveEditor();
}

uint16_t TFormMain::AddressAfterCallAtPc(bool stepOver) {
  // The line is read in the editor of the tab that holds the stop.
  if (PcTab < 0 || PcLine < 1 || PcRow < 0 || !EditorPanels[PcTab].CodeEditor) return 0;
  const int at =
      Assembler->LineInstructionKind(EditorLineCp1250(EditorPanels[PcTab].CodeEditor, PcLine - 1));
  if (at != kCallInstruction && !(stepOver && at == kRstInstruction)) return 0;
  // The stop's own copy of the line goes on at the listing's next row with
  // code: in a macro's expansion, or in the file that included the line's.
  const int next = Listing.NextCodeRow(PcRow);
  return next < 0 ? 0 : static_cast<uint16_t>(Listing.Address(next) & 0xFFFF);
}

void TFormMain::StepDebugExecute() {
  if (!DebugTargetStopped() || HeldConnection->inputPending()) return;
  std::optional<uint16_t> over;
  if (const uint16_t a = AddressAfterCallAtPc(true)) over = a;
  PcTab = -1;
  const debug::DebugLinkState state = TCPServer->snapshot();
  SendDebugCommand(dl::stepCommand(state.breakpointsChanged, state.watchesChanged, over));
  RepaintActiveEditor();
}

void TFormMain::StepIntoDebugExecute() {
  if (!DebugTargetStopped()) return;
  const uint16_t address = AddressAfterCallAtPc(false);
  if (address == 0) return;
  PcTab = -1;
  const debug::DebugLinkState state = TCPServer->snapshot();
  SendDebugCommand(dl::stepIntoCommand(address, state.breakpointsChanged, state.watchesChanged));
  RepaintActiveEditor();
}

void TFormMain::StopDebugSession(bool wait) {
  // A session asked for and still being built, or one starting, is given up
  // at any stage: it never becomes a session.
  const bool withdrawn = WithdrawDebugBuild();
  const bool starting = session_.Starting();
  if (!DebugSessionActive() && !starting) {
    if (withdrawn) {
      MemoOutput->addPlain(DebugSession::StartCancelledLine());
      ScrollToEnd();
    }
    return;
  }
  const SessionStep pause = session_.Stop();
  // A wait for the emulator's reply under way ends.
  liveGeneration_ = session_.Generation();
  sendPending_ = false;
  // A stop during the start gives it up: the emulator it launched goes.
  if (pause.endEmulator) EndLaunchedEmulator(wait);
  const int generation = session_.Generation();
  ShowDebugPanel(false);
  if (starting) {
    // No bridge took a session from this start: none has last words to
    // say, and none may take one from a start message still on its way.
    TCPServer->stop();
    MemoOutput->addPlain(DebugSession::StartCancelledLine());
    ScrollToEnd();
  }
  const base::net::ConnectionPtr held = HeldConnection;
  HeldConnection.reset();
  TCPServer->forgetHeldConnection();
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  const int timeout = wait ? kCloseStopTimeoutMs : debug::DbgMessageTimeoutMs;
  debugJobs_->post([this, held, windows, emulator, timeout, wait, pause] {
    // A STOPDEBUG that cannot be written means the bridge is gone: no message.
    const bool written = !held || held->writeLine(dl::StopDebugCommand);
    if (pause.tellEmulator && written && windows->findWindow(base::winmsg::EmulatorWindowClass))
      debug::sendDbgStop(*windows, emulator, timeout);
    // The pause starts when the emulator has been told.
    if (!wait)
      QMetaObject::invokeMethod(
          this, [this, pause] { RunSessionStep(pause); }, Qt::QueuedConnection);
  });
  DebugFilePath.clear();
  PcTab = -1;
  RepaintActiveEditor();
  if (wait) {
    debugJobs_->waitIdle(kCloseStopTimeoutMs + 1000);
    RunSessionStep(session_.PauseOver(generation));
  }
}

void TFormMain::DebugTabClosing(int slot) {
  EditorPanelElement& panel = EditorPanels[slot];
  // The session ends first when its file or the tab of its listing goes; so
  // does a start of it at any stage, and a session asked for that is still
  // being built from it.
  const std::shared_ptr<RunningBuild> build = debugBuild_.lock();
  const bool building =
      build && !build->sessionWithdrawn && (build->slot == slot || build->generatedSlot == slot);
  const bool debugged = (DebugSessionActive() || session_.Starting()) &&
                        (TabPath(slot) == DebugFilePath || Listing.mainSlot() == slot);
  if (building || debugged) StopDebugSession(!session_.Starting() && !building);
  if (Listing.mainSlot() == slot) Listing.clear();
  panel.Breakpoints.clear();
  if (PcTab == slot) PcTab = -1;
}

// ---------------------------------------------------------------------------
// Breakpoints and the gutter.

std::string TFormMain::EditorLineCp1250(const QsciScintilla* editor, int line) {
  QString text = editor->text(line);
  while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
  return base::text::utf8ToCp1250(text.toStdString());
}

void TFormMain::ConfigureDebugEditor(QsciScintilla* editor) {
  editor->setMarginType(kGutterMargin, QsciScintilla::SymbolMargin);
  editor->setMarginWidth(kGutterMargin, 18);
  editor->setMarginSensitivity(kGutterMargin, true);
  editor->markerDefine(gutterIcon(true, false), kMarkerBreakpoint);
  editor->markerDefine(gutterIcon(true, true), kMarkerBreakpointPc);
  editor->markerDefine(gutterIcon(false, true), kMarkerPc);
  editor->markerDefine(gutterIcon(true, false, true), kMarkerBreakpointInvalid);
  editor->setMarginMarkerMask(kGutterMargin, (1 << kMarkerBreakpoint) | (1 << kMarkerBreakpointPc) |
                                                 (1 << kMarkerPc) |
                                                 (1 << kMarkerBreakpointInvalid));
  connect(editor, &QsciScintilla::marginClicked, this,
          [this, editor](int margin, int line, Qt::KeyboardModifiers) {
            if (margin != kGutterMargin) return;
            ActivateEditorTab(editor);
            ToggleBreakpoint(line + 1);
          });
  connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
          [this, editor](int position, int type, const char*, int, int linesAdded, int, int, int,
                         int, int) { SynEditModified(editor, position, type, linesAdded); });
  connect(editor, &QsciScintillaBase::SCN_DOUBLECLICK, this,
          [this, editor](int position, int, int modifiers) {
            int line = 0, index = 0;
            editor->lineIndexFromPosition(position, &line, &index);
            SynEditDblClick(editor, line, index, modifiers & QsciScintillaBase::SCMOD_CTRL);
          });
}

void TFormMain::SynEditModified(QsciScintilla* editor, int position, int type, int linesAdded) {
  const bool inserted = type & QsciScintillaBase::SC_MOD_INSERTTEXT;
  const bool deleted = type & QsciScintillaBase::SC_MOD_DELETETEXT;
  if (!inserted && !deleted) return;
  const int slot = SlotOf(editor);
  if (slot < 0 || EditorPanels[slot].CodeEditor != editor) return;
  debug::BreakpointList& list = EditorPanels[slot].Breakpoints;
  // A whole text replaced (a new C build into its generated tab, the
  // formatter) keeps the breakpoints at their line numbers.
  if (deleted && editor->length() == 0) {
    editor->setProperty(kWholeTextProperty, true);
    return;
  }
  if (inserted && editor->property(kWholeTextProperty).toBool()) {
    editor->setProperty(kWholeTextProperty, false);
    list.dropBeyond(editor->lines());
  } else {
    if (list.empty()) return;
    if (linesAdded == 0) {
      // A line edited in place may have gained or lost its instruction.
      BuildGlobalBreakpoints();
      PaintBreakpointGutters();
      return;
    }
    int line = 0, index = 0;
    editor->lineIndexFromPosition(position, &line, &index);
    // Text put in front of a line's first character moves that line too.
    const int first = line + (index == 0 ? 1 : 2);
    if (linesAdded > 0)
      list.linesInserted(first, linesAdded);
    else
      list.linesDeleted(first, -linesAdded, editor->lines());
  }
  BuildGlobalBreakpoints();
  PaintBreakpointGutters();
}

void TFormMain::PaintBreakpointGutters() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    QsciScintilla* editor = EditorPanels[slot].CodeEditor;
    if (!editor) continue;
    editor->markerDeleteAll(kMarkerBreakpoint);
    editor->markerDeleteAll(kMarkerBreakpointPc);
    editor->markerDeleteAll(kMarkerPc);
    editor->markerDeleteAll(kMarkerBreakpointInvalid);
    const int pcLine = slot == PcTab ? PcLine : -1;
    for (int line : EditorPanels[slot].Breakpoints.lines())
      editor->markerAdd(line - 1, !LineHoldsInstruction(slot, line) ? kMarkerBreakpointInvalid
                                  : line == pcLine                  ? kMarkerBreakpointPc
                                                                    : kMarkerBreakpoint);
    if (pcLine >= 1 && !EditorPanels[slot].Breakpoints.contains(pcLine))
      editor->markerAdd(pcLine - 1, kMarkerPc);
  }
}

void TFormMain::ToggleBreakpoint(int line) {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor || line < 1) return;
  QsciScintilla* editor = EditorPanels[slot].CodeEditor;
  if (line > editor->lines()) return;
  // Only a line that holds an instruction can stop the program; one that
  // lost its instruction (commented out) can still be removed.
  if (!LineHoldsInstruction(slot, line) && !EditorPanels[slot].Breakpoints.contains(line)) return;
  EditorPanels[slot].Breakpoints.toggle(line);
  MarkBreakpointsChanged();
  BuildGlobalBreakpoints();
  PaintBreakpointGutters();
}

bool TFormMain::LineHoldsInstruction(int slot, int line) {
  const QsciScintilla* editor = EditorPanels[slot].CodeEditor;
  return editor && line >= 1 && line <= editor->lines() &&
         Assembler->LineInstructionKind(EditorLineCp1250(editor, line - 1)) != 0;
}

void TFormMain::CarryGeneratedBreakpoints(int slot, const std::string& cSource,
                                          const base::StringList& before,
                                          const std::vector<int>& marks) {
  QsciScintilla* editor = EditorPanels[slot].CodeEditor;
  debug::BreakpointList& list = EditorPanels[slot].Breakpoints;
  if (!editor || (marks.empty() && list.empty())) return;
  std::vector<std::string> c;
  size_t from = 0;
  while (from <= cSource.size()) {
    size_t end = cSource.find('\n', from);
    if (end == std::string::npos) end = cSource.size();
    c.push_back(cSource.substr(from, end - from));
    from = end + 1;
  }
  std::vector<std::string> oldText, newText;
  for (int i = 0; i < before.count(); ++i) oldText.push_back(before[i]);
  for (int line = 0; line < editor->lines(); ++line)
    newText.push_back(EditorLineCp1250(editor, line));
  const std::vector<int> carried = debug::RemapGeneratedBreakpoints(
      c, oldText, newText, marks,
      [this](const std::string& text) { return Assembler->LineInstructionKind(text) != 0; });
  list.clear();
  for (int line : carried) list.add(line);
  MarkBreakpointsChanged();
  BuildGlobalBreakpoints();
  PaintBreakpointGutters();
}

void TFormMain::CmdDbgAddBreakPointExecute() {
  if (!CurrentEditor) return;
  int line = 0, index = 0;
  CurrentEditor->getCursorPosition(&line, &index);
  ToggleBreakpoint(line + 1);
}

void TFormMain::DbgClearAllBreakpointsExecute() {
  for (EditorPanelElement& panel : EditorPanels)
    if (panel.CodeEditor) panel.Breakpoints.clear();
  MarkBreakpointsChanged();
  BuildGlobalBreakpoints();
  RepaintActiveEditor();
}

// ---------------------------------------------------------------------------
// Tabs and the listing.

int TFormMain::FindTabByPath(const std::string& path, bool open) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int page = 0; page < PageControl1->count(); ++page) {
      const int slot = SlotOf(PageControl1->widget(page));
      if (slot >= 0 && EditorPanels[slot].CodeEditor && TabPath(slot) == path) return page;
    }
    if (!open || pass == 1 || !base::files::isRegularFile(path)) return -1;
    // A module opened on the way gets its tab; the tab the user works in
    // stays in front.
    QWidget* previous = PageControl1->currentWidget();
    std::string failure;
    const bool opened = OpenSourceFile(path, &failure);
    if (previous && PageControl1->indexOf(previous) >= 0) {
      PageControl1->setCurrentWidget(previous);
      PageControl1Change();
    }
    if (!opened) return -1;
  }
  return -1;
}

debug::SourceMap::TabResolver TFormMain::TabResolver() {
  return [this](const std::string& path, bool open) {
    const int page = FindTabByPath(base::text::cp1250ToUtf8(path), open);
    return page < 0 ? -1 : SlotOf(PageControl1->widget(page));
  };
}

void TFormMain::TakeListing(int mainSlot, const std::string& builtPath) {
  const int rows = Assembler->LineMap.count();
  std::vector<std::string> map(static_cast<size_t>(rows));
  std::vector<int> addresses(static_cast<size_t>(rows), -1);
  std::vector<bool> code(static_cast<size_t>(rows), false);
  for (int i = 0; i < rows; ++i) {
    map[i] = Assembler->LineMap[i];
    if (i < static_cast<int>(Assembler->RowIndex.size()))
      addresses[i] = Assembler->RowIndex[i].Address;
    if (map[i].starts_with("*") || map[i].starts_with("#")) continue;
    std::string text = map[i];
    // A row that emitted nothing (a line of a macro's definition) runs nowhere.
    if (debug::SourceMap::SplitLineMapEntry(text) >= 0 &&
        i < static_cast<int>(Assembler->RowIndex.size()) && Assembler->RowIndex[i].Size > 0)
      code[i] = Assembler->LineInstructionKind(text) != 0;
  }
  Listing = debug::SourceMap(map, addresses, code, base::text::utf8ToCp1250(builtPath), mainSlot);
}

void TFormMain::DebugAfterBuild(int builtSlot) {
  if (DebugSessionActive() || builtSlot < 0) return;
  int mainSlot = builtSlot;
  if (EditorPanels[builtSlot].FileKind == fkC) {
    mainSlot = GeneratedSlot();
    if (mainSlot < 0) return;
  }
  TakeListing(mainSlot, TabPath(builtSlot));
  BuildGlobalBreakpoints();
}

uint16_t TFormMain::LineToAddress(int slot, int line) {
  return Listing.LineToAddress(slot, line, TabResolver());
}

uint16_t TFormMain::NextCodeAddress(int slot, int line) {
  return Listing.NextCodeAddress(slot, line, TabResolver());
}

int TFormMain::RowOfAddress(uint16_t address) const { return Listing.RowOfAddress(address); }

std::string TFormMain::DbgStartRefusal(const base::winmsg::SendResult& reply) {
  return DebugSession::StartRefusal(reply);
}

void TFormMain::SendBreakpointChanges(const std::set<uint16_t>& before) {
  // A running target learns each changed address at once; a stopped one
  // fetches the list with its next command. A change made while the session
  // starts goes after the start message (the jobs keep their order): the
  // bridge takes it on top of the list it fetched, or, before its session
  // has begun, leaves it to the fetch.
  if (!DebugSessionActive() || HeldConnection || !EmulatorWindow) return;
  std::set<uint16_t> now;
  for (const auto& element : GlobalBreakpoints) now.insert(element.address);
  std::vector<std::pair<uint16_t, dl::BreakpointChange>> changes;
  for (uint16_t a : now)
    if (!before.contains(a)) changes.push_back({a, dl::BreakpointSet});
  for (uint16_t a : before)
    if (!now.contains(a)) changes.push_back({a, dl::BreakpointClear});
  if (changes.empty()) return;
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  debugJobs_->post([windows, emulator, changes] {
    for (const auto& [address, change] : changes)
      windows->sendMessage(emulator, dl::WM_DBG_BREAKPOINT, address, change,
                           debug::DbgMessageTimeoutMs);
  });
}

void TFormMain::SendWatchChanges() {
  if (!DebugSessionActive() || HeldConnection || !EmulatorWindow) return;
  base::winmsg::WindowSystem* windows = &Windows();
  const base::winmsg::Handle emulator = EmulatorWindow;
  debugJobs_->post([windows, emulator] {
    windows->sendMessage(emulator, dl::WM_DBG_WATCHPOINTS, 0, 0, debug::DbgMessageTimeoutMs);
  });
}

void TFormMain::BuildGlobalBreakpoints() {
  std::set<uint16_t> before;
  for (const auto& element : GlobalBreakpoints) before.insert(element.address);
  // A breakpoint whose line holds no instruction now stops nothing.
  std::array<debug::BreakpointList, kSlotCount> valid;
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (EditorPanels[slot].CodeEditor)
      for (int line : EditorPanels[slot].Breakpoints.lines())
        if (LineHoldsInstruction(slot, line)) valid[slot].add(line);
  GlobalBreakpoints = Listing.BuildGlobalBreakpoints(
      [this, &valid](int slot) -> const debug::BreakpointList* {
        return slot >= 0 && slot < kSlotCount && EditorPanels[slot].CodeEditor ? &valid[slot]
                                                                               : nullptr;
      },
      TabResolver());
  std::vector<dl::BreakpointRecord> records = breakpointRecords(GlobalBreakpoints);
  TCPServer->update([&](debug::DebugLinkState& s) { s.breakpoints = std::move(records); });
  SendBreakpointChanges(before);
}

int TFormMain::ShowPcLocation(uint16_t address) {
  PcTab = ActiveSlot();
  PcLine = -1;
  int result = -1;
  const int row = Listing.PcRow(address);
  PcRow = row;
  const int slot = row >= 0 ? Listing.TabOfRow(row, TabResolver(), true) : -1;
  if (slot >= 0 && EditorPanels[slot].CodeEditor) {
    QsciScintilla* editor = EditorPanels[slot].CodeEditor;
    const int line = Listing.Line(row);
    PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
    PageControl1Change();
    PcTab = slot;
    PcLine = line;
    result = line;
    editor->setFocus();
    editor->setCursorPosition(line - 1, 0);
    const long visible = editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                          static_cast<unsigned long>(std::max<long>(0, line - 1 - visible / 2)));
  }
  char pc[8];
  std::snprintf(pc, sizeof pc, "$%04X", address);
  LblDbgLocation->setText(result >= 0 ? QString("PC %1 - %2. sor: %3")
                                            .arg(pc)
                                            .arg(result)
                                            .arg(QString::fromStdString(TabFileName(PcTab)))
                                      : QString("PC %1 - nincs forrássor").arg(pc));
  RepaintActiveEditor();
  return result;
}

}  // namespace ide
