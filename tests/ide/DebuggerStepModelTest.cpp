// The step rule checked against the real debugger: the workbench (offscreen,
// driven by its keys), and the emulator vextrel with its bridge as a second
// process. A model run on an independent Z80 core (StepModel.h) from each
// stop's registers and memory as the debugger's panels show them says where
// each F10 and F11 must end, and that the line shown is the line of the copy
// that runs (a macro's lines and those of a file included twice are in memory
// more than once). Every instruction line of a program gets a breakpoint in
// turn; Go runs to it, then a few steps follow, each compared with the model;
// a recursive call is stepped over at each depth and followed back up.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "DebuggerFixture.h"
#include "FreePort.h"
#include "QtTestSupport.h"
#include "StepModel.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Registry.h"
#include "base/Text.h"
#include "ide/FrmMain.h"
#include "tests/base/BuildPaths.h"

namespace ide {
namespace {

using test::Place;
using test::pumpUntil;
using test::Registers;
using test::StepModel;

constexpr int kBootMs = 120000;

// The registers of a stop, read from the register panel.
bool readRegisters(const QString& panel, Registers& r) {
  static const QRegularExpression word(R"((PC|SP|AF|BC|DE|HL|IX|IY)\s+\$([0-9A-F]{4}))");
  r.words.clear();
  for (auto it = word.globalMatch(panel); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    r.words.emplace(m.captured(1).toStdString(), uint16_t(m.captured(2).toUInt(nullptr, 16)));
  }
  return r.words.size() == 8;
}

std::string hex(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// A source line: the file's name and the 1-based line.
struct SourceLine {
  std::string file;
  int line = 0;
  auto operator<=>(const SourceLine&) const = default;
};

class DebuggerStepModel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string exe = tvc::test::binPath("vextrel");
    if (!base::files::isRegularFile(exe)) GTEST_SKIP() << "vextrel not built";
    const uint16_t port = test::freePort();
    ASSERT_NE(port, 0);
    setenv(dl::DebugLinkPortVariable, std::to_string(port).c_str(), 1);
    base::Registry("Software\\Emulators\\Vextrel", dir.file("config/Emulators/Vextrel.ini"))
        .writeDword("RunInBackground", 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("SDL_JOYSTICK_DISABLED", "1");
    emulator.setProcessEnvironment(env);
    emulator.setProgram(QString::fromStdString(exe));
    emulator.setStandardOutputFile(QProcess::nullDevice());
    emulator.setStandardErrorFile(QProcess::nullDevice());
    emulator.start();
    ASSERT_TRUE(emulator.waitForStarted(kBootMs));
    form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    form->Settings.DefPathCas = dir.path();
    ASSERT_TRUE(pumpUntil(
        [&] { return form->Windows().findWindow(base::winmsg::EmulatorWindowClass) != 0; },
        kBootMs));
  }
  void TearDown() override {
    form.reset();
    if (emulator.state() != QProcess::NotRunning) {
      emulator.kill();
      emulator.waitForFinished(5000);
    }
  }

  std::string write(const std::string& name, const std::string& text) {
    return writeTestFile(dir, name, text);
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form->CurrentEditor, key, modifiers);
    // A build the key started runs beside the window; its result is awaited.
    form->WaitForBuilds();
  }
  QString output() const { return form->MemoOutput->toPlainText(); }
  std::string where() const { return form->LblDbgLocation->text().toStdString(); }

  // The tab of a file (opened when needed) made the active one.
  void activate(const std::string& file) {
    int page = form->FindTabByCaption(file);
    if (page < 0) page = form->FindTabByPath(dir.file(file), true);
    ASSERT_GE(page, 0) << file;
    form->ActivateEditorTab(
        form->EditorPanels[TFormMain::SlotOf(form->PageControl1->widget(page))].CodeEditor);
  }
  // F9 on a line of a file: its breakpoint is set or cleared.
  void toggleBreakpoint(const SourceLine& at) {
    activate(at.file);
    form->CurrentEditor->setCursorPosition(at.line - 1, 0);
    press(Qt::Key_F9);
  }

  // The listing of the session's build: each instruction's line, by address,
  // and each line's addresses (more than one for a line in memory twice).
  void readListing() {
    lineAt.clear();
    addressesOf.clear();
    z80asm& a = *form->Assembler;
    for (int i = 0; i < a.LineMap.count(); ++i) {
      const RowIndexElement r = a.RowIndex[size_t(i)];
      std::string text = a.LineMap[i];
      if (r.Size <= 0 || r.Address < 0 || text.starts_with("*") || text.starts_with("#") ||
          debug::SourceMap::SplitLineMapEntry(text) < 0 || a.LineInstructionKind(text) == 0)
        continue;
      std::string file = a.RowModule(i);
      if (file.empty() || base::text::cp1250ToUtf8(file) == base::files::fileNameOf(mainPath))
        file = mainFile;
      const SourceLine line{base::text::cp1250ToUtf8(file), r.Line};
      lineAt.emplace(uint16_t(r.Address), line);
      addressesOf[line].insert(uint16_t(r.Address));
    }
    codeStart = uint16_t(a.Origin);
    codeEnd = uint16_t(a.Address);
  }

  // The stop's place, and that the line on show is that of the copy that runs.
  Place stopPlace(Registers& r) {
    EXPECT_TRUE(readRegisters(form->SynMemoRegisters->text(), r))
        << form->SynMemoRegisters->text().toStdString();
    const Place at{r["PC"], r["SP"]};
    const auto it = lineAt.find(at.pc);
    EXPECT_NE(it, lineAt.end()) << "a stop outside the program's lines at " << hex(at.pc);
    if (it != lineAt.end()) {
      EXPECT_EQ(form->PcLine, it->second.line) << where();
      EXPECT_EQ(form->TabFileName(form->PcTab), it->second.file) << where();
    }
    return at;
  }

  // The address of the instruction line after the one at pc: where a step
  // over a call on that line goes.
  std::optional<uint16_t> lineAfter(uint16_t pc) const {
    const auto it = lineAt.upper_bound(pc);
    if (it == lineAt.end()) return std::nullopt;
    return it->first;
  }

  bool waitForStop() {
    return pumpUntil([&] { return form->DebugTargetStopped(); }, kBootMs);
  }

  // One key (F11 with into, else F10) from the stop at (r, at): true when the
  // debugger stopped where the model says (or, with anyBreakpoint, at one of
  // the breakpoints, which an interrupt may meet during any step). r and at
  // become the new stop's.
  bool stepAsTheModelSays(StepModel& model, Registers& r, Place& at, bool into,
                          const std::set<uint16_t>& breakpoints, bool anyBreakpoint = false) {
    const std::optional<Place> expected =
        model.next(r, form->MemoryMirror, into, breakpoints, lineAfter(at.pc));
    const std::string from = (into ? "F11 from " : "F10 from ") + hex(at.pc) + " SP " + hex(at.sp);
    if (!expected) {
      ADD_FAILURE() << "the model cannot follow the step: " << from;
      return false;
    }
    press(into ? Qt::Key_F11 : Qt::Key_F10);
    if (form->DebugTargetStopped() || !waitForStop()) {
      ADD_FAILURE() << "no stop after " << from;
      return false;
    }
    at = stopPlace(r);
    if (anyBreakpoint && breakpoints.contains(at.pc)) return true;
    if (at == *expected) return true;
    ADD_FAILURE() << from << ": stopped at " << hex(at.pc) << " SP " << hex(at.sp) << " ("
                  << where() << "), the rule says " << hex(expected->pc) << " SP "
                  << hex(expected->sp);
    return false;
  }

  // Each line in turn gets a breakpoint; Go runs to it; then steps follow,
  // each where the model says (F11 first on a CALL line with intoFirst, F10
  // throughout without). asynchronous: the
  // lines whose breakpoint an interrupt may meet during any step. A step
  // that goes astray ends that line's steps.
  void checkEveryLine(const std::vector<SourceLine>& lines, int steps,
                      const std::set<SourceLine>& asynchronous = {}, bool intoFirst = true) {
    StepModel model(codeStart, codeEnd);
    for (const SourceLine& line : lines) {
      SCOPED_TRACE("breakpoint on " + line.file + ":" + std::to_string(line.line));
      const std::set<uint16_t>& breakpoints = addressesOf[line];
      toggleBreakpoint(line);
      press(Qt::Key_F5);
      ASSERT_TRUE(waitForStop()) << output().toStdString();
      Registers r;
      Place at = stopPlace(r);
      EXPECT_TRUE(breakpoints.contains(at.pc)) << "Go stopped at " << hex(at.pc);
      for (int step = 0; step < steps; ++step) {
        const bool into = intoFirst && step == 0 && form->MemoryMirror[at.pc] == 0xCD;
        if (!stepAsTheModelSays(model, r, at, into, breakpoints, asynchronous.contains(line)))
          break;
      }
      toggleBreakpoint(line);
    }
  }

  // F10 over the recursive call on line `call` at each depth from 1 to
  // depths: Go runs to the call's breakpoint once for each depth (a copy
  // further down each time), the breakpoint goes, and F10 follows the program
  // back up to `until` (the address after the outermost call), every stop
  // where the model says. The program is stopped above the outermost call
  // when this begins, and at `until` when it ends.
  void stepOverAtEveryDepth(const SourceLine& call, int depths, uint16_t until) {
    StepModel model(codeStart, codeEnd);
    for (int depth = 1; depth <= depths; ++depth) {
      SCOPED_TRACE("over " + call.file + ":" + std::to_string(call.line) + " at depth " +
                   std::to_string(depth));
      toggleBreakpoint(call);
      Registers r;
      Place at;
      for (int copy = 1; copy <= depth; ++copy) {
        const uint16_t above = at.sp;
        press(Qt::Key_F5);
        ASSERT_TRUE(waitForStop());
        at = stopPlace(r);
        ASSERT_TRUE(addressesOf[call].contains(at.pc)) << "Go stopped at " << where();
        if (copy > 1) {
          ASSERT_LT(uint16_t(above - at.sp - 1), 0x7FFF) << "not a copy further down";
        }
      }
      toggleBreakpoint(call);
      for (int step = 0; step < 200 && at.pc != until; ++step)
        ASSERT_TRUE(stepAsTheModelSays(model, r, at, false, {}));
      ASSERT_EQ(at.pc, until) << where();
    }
  }

  // F10 once for each of lines (of mainFile), each stop where the model says
  // and on that line.
  void stepOverLines(const std::vector<int>& lines) {
    StepModel model(codeStart, codeEnd);
    Registers r;
    Place at = stopPlace(r);
    for (int line : lines) {
      ASSERT_TRUE(stepAsTheModelSays(model, r, at, false, {}));
      ASSERT_EQ(form->PcLine, line) << where();
    }
  }

  // The assembly program text, written as file name, debugged from a
  // breakpoint on its line first (the breakpoint then removed); the
  // listing read.
  void debugFrom(const std::string& name, const std::string& text, int first) {
    mainFile = name;
    mainPath = write(name, text);
    ASSERT_TRUE(form->OpenSourceFile(mainPath));
    toggleBreakpoint({mainFile, first});
    ASSERT_TRUE(startDebugging(
        *form, [this] { press(Qt::Key_F5); }, kBootMs))
        << output().toStdString();
    ASSERT_TRUE(waitForStop()) << output().toStdString();
    toggleBreakpoint({mainFile, first});
    readListing();
  }

  void endSession() {
    press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
  }

  // The C file at mainPath compiled in the workbench by Small C (compiler
  // type 0) or Fast C (1): the generated tab's editor (null when there is
  // none). mainFile becomes that tab, cSlot the C file's tab.
  QsciScintilla* compileC(int compilerType) {
    mainFile = TFormMain::kGeneratedTab;
    form->Settings.CompilerType = compilerType;
    if (!form->OpenSourceFile(mainPath)) return nullptr;
    cSlot = form->ActiveSlot();
    form->CompileAsmExecute();
    form->WaitForBuilds();
    const int page = form->FindTabByCaption(TFormMain::kGeneratedTab);
    if (page < 0) return nullptr;
    return form->EditorPanels[TFormMain::SlotOf(form->PageControl1->widget(page))].CodeEditor;
  }

  // The compiled C program started from its C file's tab with F5 and stopped
  // at a breakpoint on `line` of the generated tab (taken away again unless
  // `keepBreakpoint`), its listing read.
  void debugCStoppedAt(int line, bool keepBreakpoint = false) {
    toggleBreakpoint({mainFile, line});
    form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
    ASSERT_TRUE(startDebugging(
        *form, [this] { press(Qt::Key_F5); }, kBootMs))
        << output().toStdString();
    ASSERT_TRUE(waitForStop()) << output().toStdString();
    if (!keepBreakpoint) toggleBreakpoint({mainFile, line});
    readListing();
  }

  // The lines of the generated code that the program runs through in its
  // first steps instructions from the stop.
  std::vector<SourceLine> linesRun(const Registers& r, int steps) {
    StepModel model(codeStart, codeEnd);
    const std::set<uint16_t> run = model.reached(r, form->MemoryMirror, steps);
    std::vector<SourceLine> lines;
    for (const auto& [line, addresses] : addressesOf)
      if (run.contains(*addresses.begin())) lines.push_back(line);
    return lines;
  }

  std::vector<SourceLine> allLines() const {
    std::vector<SourceLine> lines;
    for (const auto& [line, addresses] : addressesOf) lines.push_back(line);
    return lines;
  }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  QProcess emulator;
  std::unique_ptr<TFormMain> form;
  std::string mainFile, mainPath;
  int cSlot = -1;
  std::map<uint16_t, SourceLine> lineAt;
  std::map<SourceLine, std::set<uint16_t>> addressesOf;
  uint16_t codeStart = 0, codeEnd = 0;
};

// A game loop: its own interrupt handler (which goes on in the system's),
// a recursive routine, a macro with a CALL used twice, a file included twice
// whose last line is a CALL, and the frame wait on a HALT.
const char* const kLoopProgram =
    "\t\torg\t4000h\r\n"              // 1
    "#macro twocalls(v)\r\n"          // 2
    "\t\tld\ta,v\r\n"                 // 3
    "\t\tcall\tleaf\r\n"              // 4
    "#endm\r\n"                       // 5
    "start\tdi\r\n"                   // 6
    "\t\tld\thl,(0039h)\r\n"          // 7
    "\t\tld\t(sysirq+1),hl\r\n"       // 8
    "\t\tld\thl,myirq\r\n"            // 9
    "\t\tld\t(0039h),hl\r\n"          // 10
    "\t\tei\r\n"                      // 11
    "main\tld\ta,3\r\n"               // 12
    "\t\tcall\tdown\r\n"              // 13
    "\t\ttwocalls(1)\r\n"             // 14
    "\t\ttwocalls(2)\r\n"             // 15
    "\t\tinclude\t\"twice.inc\"\r\n"  // 16
    "\t\tinclude\t\"twice.inc\"\r\n"  // 17
    "mainloop\thalt\r\n"              // 18
    "\t\tjr\tmain\r\n"                // 19
    "down\tdec\ta\r\n"                // 20
    "\t\tjr\tz,bottom\r\n"            // 21
    "\t\tpush\taf\r\n"                // 22
    "\t\tcall\tdown\r\n"              // 23
    "\t\tpop\taf\r\n"                 // 24
    "bottom\tinc\tb\r\n"              // 25
    "\t\tret\r\n"                     // 26
    "leaf\tinc\tc\r\n"                // 27
    "\t\tret\r\n"                     // 28
    "myirq\tpush\taf\r\n"             // 29
    "\t\tld\ta,(ticks)\r\n"           // 30
    "\t\tinc\ta\r\n"                  // 31
    "\t\tld\t(ticks),a\r\n"           // 32
    "\t\tpop\taf\r\n"                 // 33
    "sysirq\tjp\t0\r\n"               // 34
    "ticks\tdb\t0\r\n";               // 35
const char* const kTwiceInclude =
    "\t\tinc\td\r\n"       // 1
    "\t\tcall\tleaf\r\n";  // 2

TEST_F(DebuggerStepModel, EveryLineOfAnAssemblyGameLoopStepsByTheRule) {
  write("twice.inc", kTwiceInclude);
  mainFile = "loop.zq80asm";
  mainPath = write(mainFile, kLoopProgram);
  ASSERT_TRUE(form->OpenSourceFile(dir.file("twice.inc")));
  ASSERT_TRUE(form->OpenSourceFile(mainPath));
  // The start's lines, stepped through from the first.
  toggleBreakpoint({mainFile, 6});
  activate(mainFile);
  ASSERT_TRUE(startDebugging(
      *form, [this] { press(Qt::Key_F5); }, kBootMs))
      << output().toStdString();
  ASSERT_TRUE(waitForStop()) << output().toStdString();
  readListing();
  ASSERT_EQ((addressesOf[SourceLine{mainFile, 4}].size()), 2u);
  ASSERT_EQ((addressesOf[SourceLine{"twice.inc", 2}].size()), 2u);
  StepModel model(codeStart, codeEnd);
  Registers r;
  Place at = stopPlace(r);
  for (int line = 7; line <= 12; ++line) {
    const std::optional<Place> expected =
        model.next(r, form->MemoryMirror, false, {}, lineAfter(at.pc));
    ASSERT_TRUE(expected);
    press(Qt::Key_F10);
    ASSERT_TRUE(waitForStop());
    at = stopPlace(r);
    ASSERT_EQ(at, *expected) << where();
    ASSERT_EQ(form->PcLine, line);
  }
  toggleBreakpoint({mainFile, 6});

  // The loop's lines; the handler's may be met by an interrupt in any step.
  std::vector<SourceLine> lines;
  std::set<SourceLine> handler;
  for (const SourceLine& line : allLines()) {
    if (line.file == mainFile && line.line < 12) continue;
    lines.push_back(line);
    if (line.file == mainFile && line.line >= 29) handler.insert(line);
  }
  checkEveryLine(lines, 6, handler);

  // Go and run to cursor from the HALT's breakpoint: the loop comes round
  // (the handler counted a frame) before it stops there again.
  const SourceLine halt{mainFile, 18};
  const uint16_t ticks =
      uint16_t(form->Assembler->Symbols[form->Assembler->FindSymbol("ticks")].Value);
  toggleBreakpoint(halt);
  press(Qt::Key_F5);
  ASSERT_TRUE(waitForStop());
  ASSERT_EQ(form->PcLine, 18);
  const uint8_t frame = form->MemoryMirror[ticks];
  press(Qt::Key_F5);
  ASSERT_TRUE(waitForStop());
  ASSERT_EQ(form->PcLine, 18);
  EXPECT_NE(form->MemoryMirror[ticks], frame) << "Go stopped again at the HALT it waited on";
  form->CurrentEditor->setCursorPosition(19 - 1, 0);
  press(Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(waitForStop());
  EXPECT_EQ(form->PcLine, 19) << where();
  toggleBreakpoint(halt);

  endSession();
}

// Routines that take their return address off the stack, leave one, two
// or three words of results there and jump back.
const char* const kResultsProgram =
    "\t\torg\t4000h\r\n"      // 1
    "main\tld\tde,1111h\r\n"  // 2
    "\t\tld\tbc,2222h\r\n"    // 3
    "\t\tld\thl,3333h\r\n"    // 4
    "\t\tcall\tone\r\n"       // 5
    "\t\tpop\tde\r\n"         // 6
    "\t\tcall\ttwo\r\n"       // 7
    "\t\tpop\tde\r\n"         // 8
    "\t\tpop\tbc\r\n"         // 9
    "\t\tcall\tthree\r\n"     // 10
    "\t\tpop\tde\r\n"         // 11
    "\t\tpop\tbc\r\n"         // 12
    "\t\tpop\thl\r\n"         // 13
    "\t\tjr\tmain\r\n"        // 14
    "one\tpop\tix\r\n"        // 15
    "\t\tpush\tde\r\n"        // 16
    "\t\tjp\t(ix)\r\n"        // 17
    "two\tpop\tix\r\n"        // 18
    "\t\tpush\tde\r\n"        // 19
    "\t\tpush\tbc\r\n"        // 20
    "\t\tjp\t(ix)\r\n"        // 21
    "three\tpop\tix\r\n"      // 22
    "\t\tpush\tde\r\n"        // 23
    "\t\tpush\tbc\r\n"        // 24
    "\t\tpush\thl\r\n"        // 25
    "\t\tjp\t(ix)\r\n";       // 26

TEST_F(DebuggerStepModel, AStepOverARoutineThatLeavesResultsOnTheStackEndsAtTheNextLine) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("results.zq80asm", kResultsProgram, 5));
  // F10 through the main loop: over each call, to the line after it.
  ASSERT_NO_FATAL_FAILURE(stepOverLines({6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 3, 4, 5, 6}));
  checkEveryLine(allLines(), 4);
  endSession();
}

// A recursive function: fact(4) calls itself three times deep.
const char* const kFactC =
    "int result;\n"
    "int fact(int n)\n"
    "{\n"
    "  if (n <= 1) return 1;\n"
    "  return n * fact(n - 1);\n"
    "}\n"
    "main()\n"
    "{\n"
    "  while (1) {\n"
    "    result = fact(4);\n"
    "  }\n"
    "}\n";

class DebuggerStepModelC : public DebuggerStepModel {
 protected:
  // The 1-based lines of the generated code that call fact: the recursive
  // call (in fact, which comes first) and main's.
  void findFactCalls(const QsciScintilla& generated) {
    for (int l = 1; l <= generated.lines(); ++l) {
      if (!generated.text(l - 1).startsWith("\tCALL\tqfact")) continue;
      if (!recursiveCall) recursiveCall = l;
      mainCall = l;
    }
  }
  // F10 over the recursive call at each of its three depths, each time
  // back up to main; then every line the loop runs through steps by the
  // rule. The program is stopped in main, above its call of fact.
  void stepOverTheRecursionAndEveryLine() {
    ASSERT_GT(recursiveCall, 0);
    ASSERT_GT(mainCall, recursiveCall);
    const uint16_t afterMainCall = uint16_t(*addressesOf[{mainFile, mainCall}].begin() + 3);
    stepOverAtEveryDepth({mainFile, recursiveCall}, 3, afterMainCall);
    if (HasFatalFailure()) return;
    Registers r;
    stopPlace(r);
    const std::vector<SourceLine> lines = linesRun(r, 20000);
    ASSERT_GT(lines.size(), 30u);
    checkEveryLine(lines, 4);
  }

  int recursiveCall = 0, mainCall = 0;
};

// Small C: a recursive function. Into fact from main, over its recursive
// call at every depth, and every instruction line of the program's own
// functions and of the library routines they call, in the generated
// assembly.
TEST_F(DebuggerStepModelC, EveryLineOfARecursiveSmallCProgramStepsByTheRule) {
  mainPath = write("fact.c", kFactC);
  QsciScintilla* generated = compileC(0);
  ASSERT_TRUE(generated);
  findFactCalls(*generated);
  int mainLine = 0;
  for (int l = 1; l <= generated->lines() && !mainLine; ++l)
    if (generated->text(l - 1).startsWith("\tLD\tHL,4") && generated->text(l).contains("PUSH"))
      mainLine = l;
  ASSERT_GT(mainLine, 0);
  ASSERT_NO_FATAL_FAILURE(debugCStoppedAt(mainLine, true));
  StepModel model(codeStart, codeEnd);
  Registers r;
  // Into fact from main's call, then F10 over every line of the outermost
  // call, its recursive call too, back to main.
  {
    SCOPED_TRACE("into fact and over its recursive call");
    const std::set<uint16_t> breakpoints = addressesOf[SourceLine{mainFile, mainLine}];
    Place at = stopPlace(r);
    std::optional<Place> back;  // main's line after its call
    for (int step = 0; step < 80 && !(back && at.pc == back->pc); ++step) {
      const bool into = !back && form->MemoryMirror[at.pc] == 0xCD;
      if (into) back = Place{uint16_t(at.pc + 3), at.sp};
      ASSERT_TRUE(stepAsTheModelSays(model, r, at, into, breakpoints));
    }
    ASSERT_TRUE(back && at == *back) << "not back in main: " << where();
    EXPECT_EQ(r["HL"], 24) << "fact(4) returned to main";
  }
  toggleBreakpoint({mainFile, mainLine});
  stepOverTheRecursionAndEveryLine();
  endSession();
}

// Fast C keeps a function's parameters in static cells, so fact's result is
// wrong (the compiler warns), but its calls nest as deep and step the same.
TEST_F(DebuggerStepModelC, EveryLineOfARecursiveFastCProgramStepsByTheRule) {
  mainPath = write("fact.c", kFactC);
  QsciScintilla* generated = compileC(1);
  ASSERT_TRUE(generated);
  findFactCalls(*generated);
  ASSERT_GT(mainCall, 0);
  ASSERT_NO_FATAL_FAILURE(debugCStoppedAt(mainCall));
  stepOverTheRecursionAndEveryLine();
  endSession();
}

// The statement forms both compilers compile: a switch with a default (two
// case labels on one body, a return in a case), a switch without one with
// another nested in it, a recursion, for, while and do loops with break and
// continue, library routines (string copy and length, absolute value,
// division). Every value of each switch comes in a turn of the loop.
const char* const kStatementsC =
    "int total, turns;\n"
    "char name[8];\n"
    "int kind(int n)\n"
    "{\n"
    "  switch (n) {\n"
    "    case 0:\n"
    "      return 5;\n"
    "    case 1:\n"
    "      total++;\n"
    "      break;\n"
    "    case 2:\n"
    "    case 3:\n"
    "      total += 2;\n"
    "      break;\n"
    "    default:\n"
    "      total--;\n"
    "  }\n"
    "  return n;\n"
    "}\n"
    "int pair(int a, int b)\n"
    "{\n"
    "  switch (a) {\n"
    "    case 0:\n"
    "      switch (b) {\n"
    "        case 1:\n"
    "          return 7;\n"
    "        case 2:\n"
    "          total++;\n"
    "          break;\n"
    "      }\n"
    "      break;\n"
    "    case 1:\n"
    "      total += b;\n"
    "      break;\n"
    "  }\n"
    "  return a + b;\n"
    "}\n"
    "int depth(int n)\n"
    "{\n"
    "  if (n <= 0) return 0;\n"
    "  return depth(n - 1) + 1;\n"
    "}\n"
    "main()\n"
    "{\n"
    "  int i;\n"
    "  while (1) {\n"
    "    for (i = 0; i < 9; i++) {\n"
    "      if (i == 4) continue;\n"
    "      total += kind(i);\n"
    "      total += pair(i % 3, i / 3);\n"
    "    }\n"
    "    i = 0;\n"
    "    do {\n"
    "      i++;\n"
    "      if (i > 2) break;\n"
    "    } while (1);\n"
    "    strcpy(name, \"abc\");\n"
    "    total += depth(2) + strlen(name) + abs(total);\n"
    "    turns++;\n"
    "  }\n"
    "}\n";

class DebuggerStepModelStatements : public DebuggerStepModel {
 protected:
  // kStatementsC compiled by Small C (0) or Fast C (1), debugged from the
  // first call of the loop, then:
  //  - F10 on each switch's call of its dispatch routine, once for each
  //    value of a turn: it stops where the case table after the call sends
  //    that value (the case's first line, or the line after the table when
  //    none matches), every table entry met;
  //  - F10 from every line the loop runs through, each stop where the model
  //    says.
  void walkTheStatements(int compilerType) {
    mainPath = write("walk.c", kStatementsC);
    QsciScintilla* generated = compileC(compilerType);
    ASSERT_TRUE(generated);
    int first = 0;
    std::vector<int> dispatches;
    for (int l = 1; l <= generated->lines(); ++l) {
      const QString text = generated->text(l - 1);
      if (!first && text.startsWith("\tCALL\tqkind")) first = l;
      if (text.startsWith("\tCALL\tCCSWITCH")) dispatches.push_back(l);
    }
    ASSERT_GT(first, 0);
    ASSERT_EQ(dispatches.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(debugCStoppedAt(first));
    StepModel model(codeStart, codeEnd);
    for (const int line : dispatches) {
      SCOPED_TRACE("over the dispatch on line " + std::to_string(line));
      const SourceLine call{mainFile, line};
      toggleBreakpoint(call);
      std::set<uint16_t> unmet;  // the table's places no value has gone to yet
      for (int pass = 0; pass < 9; ++pass) {
        press(Qt::Key_F5);
        ASSERT_TRUE(waitForStop());
        Registers r;
        Place at = stopPlace(r);
        ASSERT_TRUE(addressesOf[call].contains(at.pc)) << "Go stopped at " << where();
        const uint16_t lands = caseOf(at.pc, r["HL"], pass == 0 ? &unmet : nullptr);
        unmet.erase(lands);
        if (stepAsTheModelSays(model, r, at, false, addressesOf[call])) {
          EXPECT_EQ(at.pc, lands) << "HL " << r["HL"] << ": " << where();
        }
      }
      EXPECT_TRUE(unmet.empty()) << "a case no value went to";
      toggleBreakpoint(call);
    }
    Registers r;
    stopPlace(r);
    const std::vector<SourceLine> lines = linesRun(r, 30000);
    ASSERT_GT(lines.size(), 200u);
    checkEveryLine(lines, 3, {}, false);
    endSession();
  }

  // Where the case table after the call at pc sends value: the address of
  // the first pair whose value it is, else the code after the table's
  // closing zero word. places: every address the table can send to.
  uint16_t caseOf(uint16_t pc, uint16_t value, std::set<uint16_t>* places) const {
    const auto word = [&](uint16_t a) {
      return uint16_t(form->MemoryMirror[a] | form->MemoryMirror[uint16_t(a + 1)] << 8);
    };
    std::optional<uint16_t> found;
    uint16_t at = uint16_t(pc + 3);
    for (; word(at) != 0; at = uint16_t(at + 4)) {
      if (places) places->insert(word(at));
      if (!found && word(uint16_t(at + 2)) == value) found = word(at);
    }
    const uint16_t after = uint16_t(at + 2);
    if (places) places->insert(after);
    return found.value_or(after);
  }
};

TEST_F(DebuggerStepModelStatements, EveryFormOfASmallCProgramStepsByTheRule) {
  walkTheStatements(0);
}

TEST_F(DebuggerStepModelStatements, EveryFormOfAFastCProgramStepsByTheRule) {
  walkTheStatements(1);
}

// A function whose only local, just above the stack when its switch calls
// the dispatch routine, holds an address inside that switch's own case
// table. F10 on the call ends on the chosen case's first line (or after the
// table), in the same pass, for each value.
TEST_F(DebuggerStepModelStatements, AStepOverASwitchEndsOnItsCaseWhenALocalPointsIntoItsTable) {
  const auto source = [](int local) {
    return "int total;\n"
           "int pick(int n)\n"
           "{\n"
           "  int p;\n"
           "  p = " +
           std::to_string(local) +
           ";\n"
           "  switch (n) {\n"
           "    case 0:\n"
           "      total++;\n"
           "      break;\n"
           "    case 1:\n"
           "      total += 2;\n"
           "      break;\n"
           "    default:\n"
           "      total--;\n"
           "  }\n"
           "  return p;\n"
           "}\n"
           "main()\n"
           "{\n"
           "  int i;\n"
           "  while (1) {\n"
           "    for (i = 0; i < 3; i++) total += pick(i);\n"
           "  }\n"
           "}\n";
  };
  mainPath = write("pick.c", source(1));
  QsciScintilla* generated = compileC(0);
  ASSERT_TRUE(generated);
  int call = 0;
  for (int l = 1; l <= generated->lines() && !call; ++l)
    if (generated->text(l - 1).startsWith("\tCALL\tCCSWITCH")) call = l;
  ASSERT_GT(call, 0);
  readListing();
  const SourceLine callLine{mainFile, call};
  ASSERT_EQ(addressesOf[callLine].size(), 1u);
  const uint16_t callAt = *addressesOf[callLine].begin();
  const uint16_t inside = uint16_t(callAt + 3 + 4);  // the table's second pair
  // The same program with that address in the local: its code stays where it was.
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  form->CurrentEditor->setText(QString::fromStdString(source(inside)));
  form->CompileAsmExecute();
  form->WaitForBuilds();
  readListing();
  ASSERT_EQ(addressesOf[callLine], std::set<uint16_t>{callAt});
  ASSERT_NO_FATAL_FAILURE(debugCStoppedAt(call, true));
  StepModel model(codeStart, codeEnd);
  std::set<uint16_t> unmet;  // the table's places no value has gone to yet
  for (int pass = 0; pass < 6; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    if (pass > 0) {
      press(Qt::Key_F5);
      ASSERT_TRUE(waitForStop());
    }
    Registers r;
    Place at = stopPlace(r);
    ASSERT_EQ(at.pc, callAt) << "Go stopped at " << where();
    ASSERT_EQ(form->MemoryMirror[at.sp] | form->MemoryMirror[uint16_t(at.sp + 1)] << 8, inside);
    const uint16_t lands = caseOf(at.pc, r["HL"], pass == 0 ? &unmet : nullptr);
    unmet.erase(lands);
    ASSERT_TRUE(stepAsTheModelSays(model, r, at, false, {callAt}));
    EXPECT_EQ(at.pc, lands) << "HL " << r["HL"] << ": " << where();
  }
  EXPECT_TRUE(unmet.empty()) << "a case no value went to";
  endSession();
}

// Small C: a double expression, whose loads push their 6-byte values
// through the runtime's routines (the routine takes its return address off
// and jumps back with the value on the stack). F10 from the loop's first line
// goes over each call to the next line; every line of the loop steps by the
// rule.
TEST_F(DebuggerStepModel, AStepOverASmallCDoubleExpressionEndsAtEachNextLine) {
  mainPath = write("sum.c",
                   "double acc, step, two;\n"
                   "main()\n"
                   "{\n"
                   "  acc = 0;\n"
                   "  step = 3;\n"
                   "  two = 2;\n"
                   "  while (1) {\n"
                   "    acc = acc + step * two;\n"
                   "  }\n"
                   "}\n");
  QsciScintilla* generated = compileC(0);
  ASSERT_TRUE(generated);
  // The loop's lines: from its expression's first load to the jump back.
  int first = 0, last = 0;
  for (int l = 1; l <= generated->lines(); ++l) {
    const QString text = generated->text(l - 1);
    if (!first && text.startsWith("\tLD\tHL,qacc") && generated->text(l).contains("DLDPSH"))
      first = l;
    if (first && !last && text.startsWith("\tJP\t")) last = l;
  }
  ASSERT_GT(first, 0);
  ASSERT_GT(last, first + 8);
  ASSERT_NO_FATAL_FAILURE(debugCStoppedAt(first));
  StepModel model(codeStart, codeEnd);
  Registers r;
  Place at = stopPlace(r);
  std::vector<SourceLine> loop;
  for (int l = first; l <= last; ++l)
    if (addressesOf.contains(SourceLine{mainFile, l})) loop.push_back({mainFile, l});
  // F10 over the whole loop and round again to its first line.
  for (size_t n = 1; n <= loop.size(); ++n) {
    ASSERT_TRUE(stepAsTheModelSays(model, r, at, false, {}));
    ASSERT_EQ(form->PcLine, loop[n % loop.size()].line) << where();
  }
  checkEveryLine(loop, 3);
  endSession();
}

// down(n): takes its argument off the stack, puts its return address back
// a word higher, calls itself down to 1 and leaves n in its argument's place.
const char* const kDownRoutine =
    "down\tpop\thl\r\n"     // +0  the return address
    "\t\tpop\tde\r\n"       // +1  the argument
    "\t\tpush\thl\r\n"      // +2  the return address, a word higher
    "\t\tdec\te\r\n"        // +3
    "\t\tjr\tz,bottom\r\n"  // +4
    "\t\tpush\tde\r\n"      // +5  the deeper copy's argument
    "\t\tcall\tdown\r\n"    // +6
    "\t\tpop\tde\r\n"       // +7  its result
    "bottom\tinc\te\r\n"    // +8
    "\t\tpop\thl\r\n"       // +9
    "\t\tpush\tde\r\n"      // +10 the result, in the argument's place
    "\t\tpush\thl\r\n"      // +11
    "\t\tret\r\n";          // +12
constexpr int kDownCallOffset = 6;

// Recursive routines that take their caller's arguments off the stack and
// put their return address back higher: one argument with a result left in
// its place, and two arguments.
const std::string kFramesProgram =
    std::string(
        "\t\torg\t4000h\r\n"   // 1
        "main\tld\thl,5\r\n"   // 2
        "\t\tpush\thl\r\n"     // 3
        "\t\tcall\tdown\r\n"   // 4  down(5)
        "\t\tpop\thl\r\n"      // 5
        "\t\tld\tbc,7\r\n"     // 6
        "\t\tpush\tbc\r\n"     // 7
        "\t\tld\tde,4\r\n"     // 8
        "\t\tpush\tde\r\n"     // 9
        "\t\tcall\tdown2\r\n"  // 10 down2(4, 7)
        "\t\tjr\tmain\r\n"     // 11
        "down2\tpop\thl\r\n"   // 12
        "\t\tpop\tde\r\n"      // 13
        "\t\tpop\tbc\r\n"      // 14
        "\t\tpush\thl\r\n"     // 15 the return address, two words higher
        "\t\tdec\te\r\n"       // 16
        "\t\tjr\tz,done2\r\n"  // 17
        "\t\tpush\tbc\r\n"     // 18
        "\t\tpush\tde\r\n"     // 19
        "\t\tcall\tdown2\r\n"  // 20
        "done2\tinc\tc\r\n"    // 21
        "\t\tret\r\n") +       // 22
    kDownRoutine;              // 23-35

// F10 over the recursive call of down and of down2 at every depth ends in
// the copy that made it, with that copy's stack, however the deeper copies
// move their frames; every line steps by the rule.
TEST_F(DebuggerStepModel, AStepOverARecursiveCallEndsInItsOwnCopyWhereverTheFramesMove) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("frames.zq80asm", kFramesProgram, 2));
  const auto after = [&](int line) { return uint16_t(*addressesOf[{mainFile, line}].begin() + 3); };
  stepOverAtEveryDepth({mainFile, 23 + kDownCallOffset}, 4, after(4));
  ASSERT_FALSE(HasFatalFailure());
  stepOverAtEveryDepth({mainFile, 20}, 3, after(10));
  ASSERT_FALSE(HasFatalFailure());
  checkEveryLine(allLines(), 5);
  endSession();
}

// A call to the very next line (which reads the program's own address) and a
// call whose condition is not met.
const char* const kNextLineProgram =
    "\t\torg\t4000h\r\n"    // 1
    "main\tcall\there\r\n"  // 2
    "here\tpop\thl\r\n"     // 3
    "\t\tor\t1\r\n"         // 4
    "\t\tcall\tz,main\r\n"  // 5
    "\t\tjr\tmain\r\n";     // 6

// F10 on such a call ends on the next line, which the call itself goes to.
TEST_F(DebuggerStepModel, AStepOverACallThatGoesOnToTheNextLineEndsThereAtOnce) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("next.zq80asm", kNextLineProgram, 2));
  // Twice round the loop, one line a key.
  ASSERT_NO_FATAL_FAILURE(stepOverLines({3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3}));
  checkEveryLine(allLines(), 3);
  endSession();
}

// The block instructions that repeat in place, long enough for interrupts to
// come while they run.
const char* const kBlockProgram =
    "\t\torg\t4000h\r\n"        // 1
    "main\tld\thl,main\r\n"     // 2
    "\t\tld\tde,copy\r\n"       // 3
    "\t\tld\tbc,8000\r\n"       // 4
    "\t\tldir\r\n"              // 5
    "\t\tld\thl,main+7999\r\n"  // 6
    "\t\tld\tde,copy+7999\r\n"  // 7
    "\t\tld\tbc,8000\r\n"       // 8
    "\t\tlddr\r\n"              // 9
    "\t\tld\thl,copy\r\n"       // 10
    "\t\tld\tbc,8000\r\n"       // 11
    "\t\tld\ta,0EDh\r\n"        // 12
    "\t\tcpir\r\n"              // 13
    "\t\tld\thl,copy+7999\r\n"  // 14
    "\t\tld\tbc,8000\r\n"       // 15
    "\t\tcpdr\r\n"              // 16
    "\t\tld\thl,buffer\r\n"     // 17
    "\t\tld\tbc,100Eh\r\n"      // 18 16 bytes, port 0Eh
    "\t\tinir\r\n"              // 19
    "\t\tld\thl,buffer+15\r\n"  // 20
    "\t\tld\tbc,100Eh\r\n"      // 21
    "\t\tindr\r\n"              // 22
    "\t\tld\thl,buffer\r\n"     // 23
    "\t\tld\tbc,100Eh\r\n"      // 24
    "\t\totir\r\n"              // 25
    "\t\tld\thl,buffer+15\r\n"  // 26
    "\t\tld\tbc,100Eh\r\n"      // 27
    "\t\totdr\r\n"              // 28
    "\t\tjr\tmain\r\n"          // 29
    "copy\tequ\t6000h\r\n"      // 30
    "buffer\tequ\t7F80h\r\n";   // 31

// F10 on a block instruction runs it to its end, and Go from a breakpoint on
// one runs on to the next breakpoint rather than one round of it.
TEST_F(DebuggerStepModel, AStepOverABlockInstructionRunsItToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("blocks.zq80asm", kBlockProgram, 2));
  // Twice round the loop, one line a key.
  std::vector<int> lines;
  for (int round = 0; round < 2; ++round)
    for (int line = 3; line <= 30; ++line) lines.push_back(line == 30 ? 2 : line);
  ASSERT_NO_FATAL_FAILURE(stepOverLines(lines));
  // Go from the LDIR's breakpoint: the whole copy is made.
  toggleBreakpoint({mainFile, 5});
  toggleBreakpoint({mainFile, 6});
  for (int line : {5, 6}) {
    press(Qt::Key_F5);
    ASSERT_TRUE(waitForStop());
    ASSERT_EQ(form->PcLine, line) << where();
  }
  const std::vector<uint8_t>& memory = form->MemoryMirror;
  EXPECT_TRUE(
      std::equal(memory.begin() + 0x4000, memory.begin() + 0x4000 + 8000, memory.begin() + 0x6000));
  toggleBreakpoint({mainFile, 5});
  toggleBreakpoint({mainFile, 6});
  checkEveryLine(allLines(), 3);
  endSession();
}

// Dispatch routines of assembly: one takes its return address off as the
// address of a table of words after the call and jumps to the entry A
// chooses, one jumps into a table of JRs after the call, and one takes its
// caller's argument (the routine to go on to) off, puts its return address
// back higher and jumps on through HL.
const char* const kDispatchProgram =
    "\t\torg\t4000h\r\n"             // 1
    "main\tld\ta,0\r\n"              // 2
    "loop\tpush\taf\r\n"             // 3
    "\t\tcall\tjump\r\n"             // 4
    "\t\tdw\tcase0,case1,case2\r\n"  // 5
    "back\tpop\taf\r\n"              // 6
    "\t\tpush\taf\r\n"               // 7
    "\t\tcall\tjrtable\r\n"          // 8
    "\t\tjr\tjr0\r\n"                // 9
    "\t\tjr\tjr1\r\n"                // 10
    "\t\tjr\tjr2\r\n"                // 11
    "after\tpop\taf\r\n"             // 12
    "\t\tld\thl,leaf\r\n"            // 13
    "\t\tpush\thl\r\n"               // 14
    "\t\tcall\ttail\r\n"             // 15
    "\t\tinc\ta\r\n"                 // 16
    "\t\tcp\t3\r\n"                  // 17
    "\t\tjr\tc,loop\r\n"             // 18
    "\t\tjr\tmain\r\n"               // 19
    "case0\tinc\tb\r\n"              // 20
    "\t\tjr\tback\r\n"               // 21
    "case1\tinc\tc\r\n"              // 22
    "\t\tjr\tback\r\n"               // 23
    "case2\tinc\td\r\n"              // 24
    "\t\tjr\tback\r\n"               // 25
    "jr0\t\tinc\tb\r\n"              // 26
    "\t\tjr\tafter\r\n"              // 27
    "jr1\t\tinc\tc\r\n"              // 28
    "\t\tjr\tafter\r\n"              // 29
    "jr2\t\tinc\td\r\n"              // 30
    "\t\tjr\tafter\r\n"              // 31
    "jump\tpop\thl\r\n"              // 32 the table
    "\t\tadd\ta,a\r\n"               // 33
    "\t\tld\te,a\r\n"                // 34
    "\t\tld\td,0\r\n"                // 35
    "\t\tadd\thl,de\r\n"             // 36
    "\t\tld\te,(hl)\r\n"             // 37
    "\t\tinc\thl\r\n"                // 38
    "\t\tld\td,(hl)\r\n"             // 39
    "\t\tex\tde,hl\r\n"              // 40
    "\t\tjp\t(hl)\r\n"               // 41 to the entry
    "jrtable\tpop\thl\r\n"           // 42
    "\t\tadd\ta,a\r\n"               // 43
    "\t\tld\te,a\r\n"                // 44
    "\t\tld\td,0\r\n"                // 45
    "\t\tadd\thl,de\r\n"             // 46
    "\t\tjp\t(hl)\r\n"               // 47 to the JR
    "tail\tpop\tde\r\n"              // 48 the return address
    "\t\tpop\thl\r\n"                // 49 the routine
    "\t\tpush\tde\r\n"               // 50 the return address, a word higher
    "\t\tjp\t(hl)\r\n"               // 51
    "leaf\tinc\te\r\n"               // 52
    "\t\tret\r\n";                   // 53

// F10 on a dispatch's call ends where its jump lands, in the same pass, for
// each entry; F10 on the call that jumps on to another routine ends at the
// line after it, once that routine returns there.
TEST_F(DebuggerStepModel, AStepOverADispatchRoutineEndsWhereItsJumpLands) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("dispatch.zq80asm", kDispatchProgram, 2));
  ASSERT_NO_FATAL_FAILURE(
      stepOverLines({3,  4,  20, 21, 6, 7,  8,  9,  26, 27, 12, 13, 14, 15, 16, 17, 18, 3,
                     4,  22, 23, 6,  7, 8,  10, 28, 29, 12, 13, 14, 15, 16, 17, 18, 3,  4,
                     24, 25, 6,  7,  8, 11, 30, 31, 12, 13, 14, 15, 16, 17, 18, 19, 2}));
  checkEveryLine(allLines(), 4);
  endSession();
}

// Dispatch routines that leave a parameter for the code they jump to where
// their return address was: one into a table of words after the call, one
// into a table of JPs after the call. Each handler takes the parameter off.
const char* const kParameterDispatchProgram =
    "\t\torg\t4000h\r\n"      // 1
    "main\tld\ta,0\r\n"       // 2
    "loop\tld\tde,1234h\r\n"  // 3  the parameter
    "\t\tcall\tpick\r\n"      // 4
    "\t\tdw\th0,h1,h2\r\n"    // 5
    "back\tld\tde,5678h\r\n"  // 6
    "\t\tcall\tjpick\r\n"     // 7
    "\t\tjp\tj0\r\n"          // 8
    "\t\tjp\tj1\r\n"          // 9
    "\t\tjp\tj2\r\n"          // 10
    "next\tinc\ta\r\n"        // 11
    "\t\tcp\t3\r\n"           // 12
    "\t\tjr\tc,loop\r\n"      // 13
    "\t\tjr\tmain\r\n"        // 14
    "h0\t\tpop\tde\r\n"       // 15
    "\t\tinc\tb\r\n"          // 16
    "\t\tjr\tback\r\n"        // 17
    "h1\t\tpop\tde\r\n"       // 18
    "\t\tinc\tc\r\n"          // 19
    "\t\tjr\tback\r\n"        // 20
    "h2\t\tpop\tde\r\n"       // 21
    "\t\tinc\tl\r\n"          // 22
    "\t\tjr\tback\r\n"        // 23
    "j0\t\tpop\thl\r\n"       // 24
    "\t\tjr\tnext\r\n"        // 25
    "j1\t\tpop\thl\r\n"       // 26
    "\t\tjr\tnext\r\n"        // 27
    "j2\t\tpop\thl\r\n"       // 28
    "\t\tjr\tnext\r\n"        // 29
    "pick\tpop\thl\r\n"       // 30 the table
    "\t\tpush\tde\r\n"        // 31 the parameter, where the return address was
    "\t\tld\te,a\r\n"         // 32
    "\t\tld\td,0\r\n"         // 33
    "\t\tadd\thl,de\r\n"      // 34
    "\t\tadd\thl,de\r\n"      // 35
    "\t\tld\te,(hl)\r\n"      // 36
    "\t\tinc\thl\r\n"         // 37
    "\t\tld\td,(hl)\r\n"      // 38
    "\t\tex\tde,hl\r\n"       // 39
    "\t\tjp\t(hl)\r\n"        // 40 to the entry
    "jpick\tpop\thl\r\n"      // 41 the JPs
    "\t\tpush\tde\r\n"        // 42
    "\t\tld\te,a\r\n"         // 43
    "\t\tld\td,0\r\n"         // 44
    "\t\tadd\thl,de\r\n"      // 45
    "\t\tadd\thl,de\r\n"      // 46
    "\t\tadd\thl,de\r\n"      // 47
    "\t\tjp\t(hl)\r\n";       // 48 to the JP

// F10 on the call of a dispatch that pushes a parameter for its handler
// ends where its jump lands, in the same pass, for each entry; every line
// steps by the rule.
TEST_F(DebuggerStepModel, AStepOverADispatchThatLeavesAParameterEndsWhereItsJumpLands) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("pick.zq80asm", kParameterDispatchProgram, 2));
  ASSERT_NO_FATAL_FAILURE(
      stepOverLines({3,  4,  15, 16, 17, 6, 7, 8,  24, 25, 11, 12, 13, 3,  4,  18, 19, 20, 6,  7, 9,
                     26, 27, 11, 12, 13, 3, 4, 21, 22, 23, 6,  7,  10, 28, 29, 11, 12, 13, 14, 2}));
  checkEveryLine(allLines(), 4);
  endSession();
}

// The forms of call an earlier round of the rule mended: text after the
// call, a system call with its function code, a routine long enough for
// interrupts to come while it runs, a return elsewhere first (back through
// HL), a callee that takes its caller's argument off, the stack at the top
// of memory (with a recursion down from there) and a routine that never
// returns.
const std::string kCallFormsProgram =
    std::string(
        "\t\torg\t4000h\r\n"      // 1
        "main\tcall\tprint\r\n"   // 2
        "\t\tdb\t\"text\",0\r\n"  // 3
        "\t\tld\tde,text\r\n"     // 4
        "\t\tld\tbc,4\r\n"        // 5
        "\t\trst\t30h\r\n"        // 6  the system writes 4 characters from DE
        "\t\tdb\t2\r\n"           // 7
        "\t\tcall\tdelay\r\n"     // 8
        "\t\tld\thl,detour\r\n"   // 9
        "\t\tcall\tvia\r\n"       // 10
        "\t\tld\thl,9\r\n"        // 11
        "\t\tpush\thl\r\n"        // 12
        "\t\tcall\ttake\r\n"      // 13
        "\t\tld\ta,(0003h)\r\n"   // 14 RAM in page 3 (the system keeps a copy)
        "\t\tld\t(paging),a\r\n"  // 15
        "\t\tand\t3Fh\r\n"        // 16
        "\t\tor\t80h\r\n"         // 17
        "\t\tld\t(0003h),a\r\n"   // 18
        "\t\tout\t(02h),a\r\n"    // 19
        "\t\tld\t(stack),sp\r\n"  // 20
        "\t\tld\tsp,0\r\n"        // 21
        "\t\tcall\tleaf\r\n"      // 22 its return address at FFFEh
        "\t\tld\thl,4\r\n"        // 23
        "\t\tpush\thl\r\n"        // 24
        "\t\tcall\tdown\r\n"      // 25 down(4) from FFFEh down
        "\t\tpop\thl\r\n"         // 26
        "\t\tld\tsp,(stack)\r\n"  // 27
        "\t\tld\ta,(paging)\r\n"  // 28
        "\t\tld\t(0003h),a\r\n"   // 29
        "\t\tout\t(02h),a\r\n"    // 30
        "\t\tcall\tgiveup\r\n"    // 31
        "\t\thalt\r\n"            // 32 never reached
        "print\tpop\thl\r\n"      // 33 the text's address
        "ploop\tld\ta,(hl)\r\n"   // 34
        "\t\tinc\thl\r\n"         // 35
        "\t\tor\ta\r\n"           // 36
        "\t\tjr\tnz,ploop\r\n"    // 37
        "\t\tjp\t(hl)\r\n"        // 38 on past the text
        "delay\tld\tbc,6000\r\n"  // 39
        "dloop\tdec\tbc\r\n"      // 40
        "\t\tld\ta,b\r\n"         // 41
        "\t\tor\tc\r\n"           // 42
        "\t\tjr\tnz,dloop\r\n"    // 43
        "\t\tret\r\n"             // 44
        "via\tex\t(sp),hl\r\n"    // 45 the return goes to HL, HL gets the call's own
        "\t\tret\r\n"             // 46
        "detour\tinc\ta\r\n"      // 47
        "\t\tjp\t(hl)\r\n"        // 48 back to the line after the call
        "take\tpop\thl\r\n"       // 49
        "\t\tpop\tde\r\n"         // 50
        "\t\tpush\thl\r\n"        // 51
        "\t\tret\r\n"             // 52
        "leaf\tinc\tc\r\n"        // 53
        "\t\tret\r\n"             // 54
        "giveup\tpop\thl\r\n"     // 55
        "\t\tjp\tmain\r\n"        // 56 never returns
        "text\tdb\t\"TEXT\"\r\n"  // 57
        "paging\tdb\t0\r\n"       // 58
        "stack\tdw\t0\r\n") +     // 59
    kDownRoutine;                 // 60-72

TEST_F(DebuggerStepModel, TheFormsOfCallAnEarlierRoundMendedStillStepByTheRule) {
  ASSERT_NO_FATAL_FAILURE(debugFrom("forms.zq80asm", kCallFormsProgram, 2));
  // One line a key from the top to the call that never returns.
  ASSERT_NO_FATAL_FAILURE(stepOverLines({4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
  // The recursion down from the top of memory, at every depth.
  stepOverAtEveryDepth({mainFile, 60 + kDownCallOffset}, 3,
                       uint16_t(*addressesOf[{mainFile, 25}].begin() + 3));
  ASSERT_FALSE(HasFatalFailure());
  std::vector<SourceLine> lines = allLines();
  std::erase(lines, SourceLine{mainFile, 32});
  checkEveryLine(lines, 5);
  endSession();
}

}  // namespace
}  // namespace ide
