// The step rule checked against the real debugger: the workbench (offscreen,
// driven by its keys), and the emulator vextrel with its bridge as a second
// process. A model of the rule, run on an independent Z80 core (z80ex) from
// each stop's registers and memory as the debugger's panels show them, says
// where each F10 and F11 must end:
//  - a step ends at the next instruction of the program's own code; an
//    interrupt taken meanwhile runs through (a HALT goes on after it), and so
//    does the system's code (a jump to the system's interrupt handler goes on
//    where the interrupted program goes on);
//  - a step over a CALL ends where the call's return reaches the next line,
//    or at a breakpoint met on the way; a return there with the call's own
//    return address still where the call put it is a deeper copy of a
//    recursion returning, and the step runs on (a routine that took the
//    address off and left its results on the stack has returned);
//  - the line shown is the line of the copy that runs (a macro's lines and
//    those of a file included twice are in memory more than once).
// Every instruction line of a program gets a breakpoint in turn; Go runs to
// it, then a few steps follow, each compared with the model.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <array>
#include <map>
#include <set>

#include "DebuggerFixture.h"
#include "FreePort.h"
#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Registry.h"
#include "base/Text.h"
#include "ide/FrmMain.h"
#include "tests/base/BuildPaths.h"

namespace ide {
namespace {

using test::pumpUntil;

constexpr int kBootMs = 120000;

// The registers of a stop, read from the register panel.
struct Registers {
  std::map<std::string, uint16_t> words;
  uint16_t operator[](const std::string& name) const {
    const auto it = words.find(name);
    return it == words.end() ? 0 : it->second;
  }
};

bool readRegisters(const QString& panel, Registers& r) {
  static const QRegularExpression word(R"((PC|SP|AF|BC|DE|HL|IX|IY)\s+\$([0-9A-F]{4}))");
  r.words.clear();
  for (auto it = word.globalMatch(panel); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    r.words.emplace(m.captured(1).toStdString(), uint16_t(m.captured(2).toUInt(nullptr, 16)));
  }
  return r.words.size() == 8;
}

// Where a stop is: its PC and SP.
struct Place {
  uint16_t pc = 0, sp = 0;
  bool operator==(const Place&) const = default;
};

std::string hex(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// The step rule, on z80ex over a flat copy of the stop's memory. The
// program's code is [codeStart, codeEnd).
class StepModel {
 public:
  StepModel(uint16_t codeStart, uint16_t codeEnd) : start_(codeStart), end_(codeEnd) {
    cpu_ = z80ex_create(read, this, write, this, in, this, out, this, vector, this);
  }
  ~StepModel() { z80ex_destroy(cpu_); }
  StepModel(const StepModel&) = delete;
  StepModel& operator=(const StepModel&) = delete;

  bool programCode(uint16_t pc) const { return pc >= start_ && pc < end_; }
  static bool isCall(uint8_t op) {
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
  }

  // Where F10 (into false) or F11 (into true) from the stop ends; breakpoints:
  // their addresses. Nothing when the model cannot follow the program.
  std::optional<Place> next(const Registers& r, const std::vector<uint8_t>& memory, bool into,
                            const std::set<uint16_t>& breakpoints) {
    std::copy(memory.begin(), memory.end(), memory_.begin());
    const uint16_t pc = r["PC"], sp = r["SP"];
    const uint8_t op = memory_[pc];
    // A HALT waits for its interrupt, which runs through.
    if (op == 0x76) return Place{uint16_t(pc + 1), sp};
    load(r);
    const bool over = isCall(op) && !into;
    // Where the call returns to: the line after it (a routine may pop its
    // return address for a while, as Small C's do to read their arguments).
    const uint16_t after = uint16_t(pc + (op == 0xCD || (op & 0xC7) == 0xC4 ? 3 : 1));
    for (int n = 0; n < 1000000; ++n) {
      stepInstruction();
      const Place at{z80ex_get_reg(cpu_, regPC), z80ex_get_reg(cpu_, regSP)};
      if (!programCode(at.pc)) {
        if (over) return std::nullopt;
        // A jump to the system's interrupt handler: it returns to the
        // interrupted program, its frame off the stack.
        return Place{uint16_t(memory_[at.sp] | memory_[uint16_t(at.sp + 1)] << 8),
                     uint16_t(at.sp + 2)};
      }
      if (!over || breakpoints.contains(at.pc) || (at.pc == after && !callFrameLive(sp, after)))
        return at;
    }
    return std::nullopt;
  }

  // The call made with SP at `sp` still has its frame: SP is at or below the
  // slot of its return address, and the slot holds it.
  bool callFrameLive(uint16_t sp, uint16_t returnAddress) const {
    const uint16_t slot = uint16_t(sp - 2), now = z80ex_get_reg(cpu_, regSP);
    const bool onStack = now <= slot && slot - now < 0x8000;
    return onStack && (memory_[slot] | memory_[uint16_t(slot + 1)] << 8) == returnAddress;
  }

  // The addresses the program runs through from the stop, for steps
  // instructions without interrupts.
  std::set<uint16_t> reached(const Registers& r, const std::vector<uint8_t>& memory, int steps) {
    std::copy(memory.begin(), memory.end(), memory_.begin());
    load(r);
    std::set<uint16_t> seen;
    for (int n = 0; n < steps; ++n) {
      seen.insert(z80ex_get_reg(cpu_, regPC));
      stepInstruction();
    }
    return seen;
  }

 private:
  void load(const Registers& r) {
    z80ex_reset(cpu_);
    const std::pair<const char*, Z80_REG_T> names[] = {{"AF", regAF}, {"BC", regBC}, {"DE", regDE},
                                                       {"HL", regHL}, {"IX", regIX}, {"IY", regIY},
                                                       {"SP", regSP}, {"PC", regPC}};
    for (const auto& [name, reg] : names) z80ex_set_reg(cpu_, reg, r[name]);
  }
  void stepInstruction() {
    do z80ex_step(cpu_);
    while (z80ex_last_op_type(cpu_) != 0);
  }
  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self) {
    return static_cast<StepModel*>(self)->memory_[a];
  }
  static void write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self) {
    static_cast<StepModel*>(self)->memory_[a] = v;
  }
  static Z80EX_BYTE in(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void out(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  uint16_t start_, end_;
  std::array<uint8_t, 0x10000> memory_{};
  Z80EX_CONTEXT* cpu_;
};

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

  bool waitForStop() {
    return pumpUntil([&] { return form->DebugTargetStopped(); }, kBootMs);
  }

  // One key (F11 with into, else F10) from the stop at (r, at): true when the
  // debugger stopped where the model says (or, with anyBreakpoint, at one of
  // the breakpoints, which an interrupt may meet during any step). r and at
  // become the new stop's.
  bool stepAsTheModelSays(StepModel& model, Registers& r, Place& at, bool into,
                          const std::set<uint16_t>& breakpoints, bool anyBreakpoint = false) {
    const std::optional<Place> expected = model.next(r, form->MemoryMirror, into, breakpoints);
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
  // each where the model says (F11 first on a CALL line). asynchronous: the
  // lines whose breakpoint an interrupt may meet during any step. A step
  // that goes astray ends that line's steps.
  void checkEveryLine(const std::vector<SourceLine>& lines, int steps,
                      const std::set<SourceLine>& asynchronous = {}) {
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
        const bool into = step == 0 && form->MemoryMirror[at.pc] == 0xCD;
        if (!stepAsTheModelSays(model, r, at, into, breakpoints, asynchronous.contains(line)))
          break;
      }
      toggleBreakpoint(line);
    }
  }

  // The C file at mainPath compiled by Small C in the workbench: the
  // generated tab's editor (null when there is none). mainFile becomes that
  // tab, cSlot the C file's tab.
  QsciScintilla* compileSmallC() {
    mainFile = TFormMain::kGeneratedTab;
    form->Settings.CompilerType = 0;
    if (!form->OpenSourceFile(mainPath)) return nullptr;
    cSlot = form->ActiveSlot();
    form->CompileAsmExecute();
    const int page = form->FindTabByCaption(TFormMain::kGeneratedTab);
    if (page < 0) return nullptr;
    return form->EditorPanels[TFormMain::SlotOf(form->PageControl1->widget(page))].CodeEditor;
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
    const std::optional<Place> expected = model.next(r, form->MemoryMirror, false, {});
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

  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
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
  mainFile = "results.zq80asm";
  mainPath = write(mainFile, kResultsProgram);
  ASSERT_TRUE(form->OpenSourceFile(mainPath));
  toggleBreakpoint({mainFile, 5});
  ASSERT_TRUE(startDebugging(
      *form, [this] { press(Qt::Key_F5); }, kBootMs))
      << output().toStdString();
  ASSERT_TRUE(waitForStop()) << output().toStdString();
  toggleBreakpoint({mainFile, 5});
  readListing();
  StepModel model(codeStart, codeEnd);
  Registers r;
  Place at = stopPlace(r);
  // F10 through the main loop: over each call, to the line after it.
  for (int line : {6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 3, 4, 5, 6}) {
    ASSERT_TRUE(stepAsTheModelSays(model, r, at, false, {}));
    ASSERT_EQ(form->PcLine, line) << where();
  }
  checkEveryLine(allLines(), 4);
  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
}

// Small C: a recursive function. Every instruction line of the program's
// own functions and of the library routines they call, in the generated
// assembly.
TEST_F(DebuggerStepModel, EveryLineOfARecursiveCProgramStepsByTheRule) {
  mainPath = write("fact.c",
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
                   "}\n");
  QsciScintilla* generated = compileSmallC();
  ASSERT_TRUE(generated);
  int mainLine = 0;
  for (int l = 1; l <= generated->lines() && !mainLine; ++l)
    if (generated->text(l - 1).startsWith("\tLD\tHL,4") && generated->text(l).contains("PUSH"))
      mainLine = l;
  ASSERT_GT(mainLine, 0);
  toggleBreakpoint({mainFile, mainLine});
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  ASSERT_TRUE(startDebugging(
      *form, [this] { press(Qt::Key_F5); }, kBootMs))
      << output().toStdString();
  ASSERT_TRUE(waitForStop()) << output().toStdString();
  readListing();
  Registers r;
  stopPlace(r);
  // The lines the loop runs through.
  StepModel model(codeStart, codeEnd);
  const std::set<uint16_t> run = model.reached(r, form->MemoryMirror, 20000);
  std::vector<SourceLine> lines;
  for (const auto& [line, addresses] : addressesOf)
    if (run.contains(*addresses.begin())) lines.push_back(line);
  ASSERT_GT(lines.size(), 40u);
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
  checkEveryLine(lines, 4);
  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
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
  QsciScintilla* generated = compileSmallC();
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
  toggleBreakpoint({mainFile, first});
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  ASSERT_TRUE(startDebugging(
      *form, [this] { press(Qt::Key_F5); }, kBootMs))
      << output().toStdString();
  ASSERT_TRUE(waitForStop()) << output().toStdString();
  toggleBreakpoint({mainFile, first});
  readListing();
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
  press(Qt::Key_F5, Qt::ShiftModifier);
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }, kBootMs));
}

}  // namespace
}  // namespace ide
