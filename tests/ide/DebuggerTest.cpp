// The workbench's debugger through the real window (offscreen), against a
// stand-in of the emulator's debug bridge: a "TVCWindow" window that answers
// the start message by fetching the session over the real link (loopback
// TCP), and that reports stops with BREAK lines and reads the commands.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "DebuggerFixture.h"
#include "QtTestSupport.h"
#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Net.h"
#include "base/TempDir.h"
#include "base/WinMsg.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "ide/debug/DebugLinkServer.h"
#include "ide/debug/RegisterText.h"

namespace ide {
namespace {

TEST_F(Debugger, SessionStartsFetchesStopsStepsAndEnds) {
  QsciScintilla* editor = openProgram();
  const int slot = form->ActiveSlot();
  form->ToggleBreakpoint(3);
  form->ToggleBreakpoint(4);  // a comment: no breakpoint
  form->ToggleBreakpoint(2);
  EXPECT_EQ(form->EditorPanels[slot].Breakpoints.lines(), (std::vector<int>{2, 3}));

  startSession();
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("Legenerált CAS mérete: "));
  EXPECT_TRUE(form->PanelDebugger->isVisibleTo(form.get()));
  {
    const auto& s = bridge->sessions[0];
    EXPECT_EQ(s.lParam, (8192 << 16) | 16);
    EXPECT_NE(s.workbench, 0u);
    EXPECT_EQ(s.entry, "-1");
    ASSERT_EQ(s.program.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(s.program.begin(), s.program.begin() + 5),
              bytes({0x3E, 0x01, 0xCD, 0x08, 0x20}));
    EXPECT_EQ(s.breakpoints, bytes({2, 0, 0x00, 0x20, 0x02, 0x20}));
    EXPECT_EQ(s.watchPoints, bytes({0, 0}));
    EXPECT_EQ(s.params, "AllowStopUnderVid:1");
    EXPECT_EQ(s.cursor, "0");
    EXPECT_EQ(s.screen, "1");
  }
  // Go while the target runs does nothing.
  form->GoDebugExecute();
  form->WaitForBuilds();

  memory[0x4000] = 0x3C;
  memory[0x2000] = 0x3E;
  stopAt(8194);
  EXPECT_EQ(form->PcTab, slot);
  EXPECT_EQ(form->PcLine, 3);
  EXPECT_EQ(editor->markersAtLine(2) & (1 << 2), 1 << 2);  // breakpoint on the current line
  EXPECT_EQ(form->SynMemoRegisters->text().toStdString(),
            debug::FormatRegisters(debug::DebugRegisterTemplate, dl::makeRegisterReport(registers),
                                   memory));
  EXPECT_TRUE(form->SynMemoRegisters->text().contains(" . X . . . X . .   U0,U1,U2,SYS"));
  EXPECT_TRUE(form->SynMemoRegisters->text().contains("(BC) $3C"));
  form->PageControl2->setCurrentIndex(1);
  form->TxtDbgHexdStart->setText("2000");
  EXPECT_EQ(form->TxtDbgHexdEnd->text(), "2080");
  EXPECT_TRUE(form->MemoDebugHexDump->toPlainText().startsWith("2000:  3E 00 00 00"))
      << form->MemoDebugHexDump->toPlainText().left(60).toStdString();

  // Step into a CALL leaves a stop on the next line that holds code.
  form->StepIntoDebugExecute();
  EXPECT_EQ(bridge->command(), "STEPINTO 8197");
  stopAt(8194);
  // Step on a CALL line steps over it, to the same line.
  form->StepDebugExecute();
  EXPECT_EQ(bridge->command(), "STEP 8197");
  EXPECT_EQ(form->PcTab, -1);
  stopAt(8197);
  EXPECT_EQ(form->PcLine, 6);
  form->StepIntoDebugExecute();  // not a CALL: nothing is sent
  EXPECT_TRUE(form->DebugTargetStopped());

  // Watches and breakpoints changed while stopped travel with the next step.
  form->AddWatchVariable("value", 8205, 0, true);
  form->DebugVariables[0].relation = dl::WatchEqual;
  form->RefreshVariableGrid();
  EXPECT_EQ(form->GridVariables->item(0, 5)->text(), "$0000");
  caretTo(10);
  form->CmdDbgAddBreakPointExecute();
  EXPECT_TRUE(form->BreakpointsChanged());
  form->StepDebugExecute();
  EXPECT_EQ(bridge->command(), "STEP RefreshBreak RefreshWatch");
  EXPECT_EQ(bridge->stream("GetBreakPoints"), bytes({3, 0, 0x00, 0x20, 0x02, 0x20, 0x0C, 0x20}));
  EXPECT_EQ(bridge->stream("GetWatchPoints"), bytes({1, 0, 0x0D, 0x20, 1, 0, 2, 0, 0}));
  EXPECT_FALSE(form->BreakpointsChanged());
  EXPECT_FALSE(form->WatchesChanged());

  // A stop in code without a source line shows the address and no line.
  memory[0x200D] = 0x34;
  memory[0x200E] = 0x12;
  stopAt(0x0010, 0x200D);
  EXPECT_EQ(form->PcLine, -1);
  EXPECT_TRUE(form->LblDbgLocation->text().contains("$0010"));
  EXPECT_EQ(form->GridVariables->item(0, 5)->text(), "$1234");
  EXPECT_EQ(form->GridVariables->currentRow(), 0);
  form->StepIntoDebugExecute();
  EXPECT_TRUE(form->DebugTargetStopped());
  form->StepDebugExecute();
  EXPECT_EQ(bridge->command(), "STEP");

  // Run to the cursor.
  stopAt(8194);
  caretTo(7);
  form->RunToCursorDebugExecute();
  form->WaitForBuilds();
  EXPECT_EQ(bridge->command(), "RUN 8198");

  // A stop in the included module opens it in a tab of its own.
  stopAt(8202);
  const int incSlot = form->ActiveSlot();
  EXPECT_NE(incSlot, slot);
  EXPECT_EQ(form->TabFileName(incSlot), "inc.zq80inc");
  EXPECT_EQ(form->PcTab, incSlot);
  EXPECT_EQ(form->PcLine, 1);
  EXPECT_EQ(form->EditorPanels[incSlot].CodeEditor->markersAtLine(0) & (1 << 3), 1 << 3);
  EXPECT_EQ(editor->markersAtLine(2) & (1 << 3), 0);  // no current line in the other tab

  // The debug screen's source changes while the target stays stopped.
  form->DebugScreenModeExecute(2);
  EXPECT_EQ(bridge->command(), "ScreenMemAddr 49152");
  EXPECT_TRUE(form->DebugTargetStopped());

  form->GoDebugExecute();
  form->WaitForBuilds();
  EXPECT_EQ(bridge->command(), "RUN");
  EXPECT_FALSE(form->DebugTargetStopped());

  // Stop while the target runs: no STOPDEBUG, the stop message, server off.
  form->StopDebugExecute();
  EXPECT_FALSE(form->DebugSessionActive());
  EXPECT_FALSE(form->PanelDebugger->isVisibleTo(form.get()));
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }));
  EXPECT_EQ(bridge->stops, 1);
  EXPECT_EQ(bridge->command(), "<2>");  // closed without a command

  // A second session on the same window: started with Run to cursor, it
  // sends its address once.
  bridge->link.reset();
  // The back buffer named by a label of the program, through its input box.
  form->DebugSetScreeenBufferExecute();
  auto* box = form->findChild<QDialog*>("FormInputData");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->windowTitle(), "Háttérbuffer beállítása");
  box->findChild<QLineEdit*>("Edit1")->setText("value");
  box->findChild<QPushButton*>("BtnOk")->click();
  EXPECT_EQ(form->BackBufferText, "value");
  form->ActivateEditorTab(editor);
  caretTo(6);
  form->RunToCursorDebugExecute();
  form->WaitForBuilds();
  ASSERT_TRUE(
      pumpUntil([&] { return bridge->sessionCount() == 2 && !form->DebugSessionStarting(); }));
  EXPECT_EQ(bridge->sessions[1].cursor, "8197");
  EXPECT_EQ(bridge->sessions[1].screen, "8205");
  stopAt(8197);
  form->StopDebugExecute();
  EXPECT_EQ(bridge->command(), "STOPDEBUG");
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }));
}

// A CALL in memory more than once (in a macro used twice, as the last line
// of a file included twice): Step goes over it to the line after the copy
// that runs (in the including file after an included file's last line), and
// Step into leaves its stop there too; each stop shows the copy's own line.
TEST_F(Debugger, AStepOverACallGoesOnAfterTheCopyThatRuns) {
  write("twice.zq80inc",
        "\t\tinc\td\r\n"        // 1
        "\t\tcall\tleaf\r\n");  // 2
  ASSERT_TRUE(form->OpenSourceFile(write("copies.zq80asm",
                                         "\t\torg\t2000h\r\n"                  // 1
                                         "#macro twocalls(v)\r\n"              // 2
                                         "\t\tld\ta,v\r\n"                     // 3 2000 2005
                                         "\t\tcall\tleaf\r\n"                  // 4 2002 2007
                                         "#endm\r\n"                           // 5
                                         "\t\ttwocalls(1)\r\n"                 // 6
                                         "\t\ttwocalls(2)\r\n"                 // 7
                                         "\t\tinclude\t\"twice.zq80inc\"\r\n"  // 8 200A
                                         "\t\tinclude\t\"twice.zq80inc\"\r\n"  // 9 200E
                                         "\t\thalt\r\n"                        // 10 2012
                                         "leaf\tinc\tc\r\n"                    // 11 2013
                                         "\t\tret\r\n")));                     // 12
  const int slot = form->ActiveSlot();
  startSession();
  struct Case {
    uint16_t pc;
    bool included;
    int line;
    std::string step, stepInto;
  };
  const Case cases[] = {
      {0x2002, false, 4, "STEP 8197", "STEPINTO 8197"},
      {0x2007, false, 4, "STEP 8202", "STEPINTO 8202"},
      {0x200B, true, 2, "STEP 8206", "STEPINTO 8206"},
      {0x200F, true, 2, "STEP 8210", "STEPINTO 8210"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    for (bool into : {false, true}) {
      stopAt(c.pc);
      EXPECT_EQ(form->PcLine, c.line);
      EXPECT_EQ(form->TabFileName(form->PcTab), c.included ? "twice.zq80inc" : "copies.zq80asm");
      EXPECT_EQ(form->PcTab == slot, !c.included);
      if (into)
        form->StepIntoDebugExecute();
      else
        form->StepDebugExecute();
      EXPECT_EQ(bridge->command(), into ? c.stepInto : c.step);
    }
  }
}

TEST_F(Debugger, StartRetriesUntilTheMachineIsReadyAndAbandonsWithoutABridge) {
  openProgram();
  bridge->notReady = 2;
  startSession();
  EXPECT_EQ(bridge->starts, 3);
  form->StopDebugSession(true);
  EXPECT_FALSE(form->TCPServer->active());

  // A machine that never gets ready: thirteen tries, then no session.
  bridge->notReady = 100;
  form->GoDebugExecute();
  form->WaitForBuilds();
  EXPECT_TRUE(form->DebugSessionStarting());
  ASSERT_TRUE(pumpUntil([&] { return !form->DebugSessionStarting(); }, 30000));
  EXPECT_EQ(bridge->starts, 3 + 13);
  EXPECT_FALSE(form->TCPServer->active());
  EXPECT_FALSE(form->PanelDebugger->isVisibleTo(form.get()));
  // The output pane says why.
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("A debug munkamenet nem indult: "))
      << form->MemoOutput->toPlainText().toStdString();
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("BASIC"));
}

TEST_F(Debugger, NoEmulatorMeansNoSession) {
  openProgram();
  // A window folder of this test alone: no emulator window in it.
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  wm::WindowSystem empty;
  form->SetWindowSystem(&empty);
  form->Settings.Emulator = dir.file("missing-emulator");
  form->GoDebugExecute();
  form->WaitForBuilds();
  EXPECT_FALSE(form->DebugSessionStarting());
  EXPECT_FALSE(form->TCPServer->active());
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("Legenerált CAS mérete: "));
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains(
      QString::fromStdString("az emulátor nem található: " + dir.file("missing-emulator"))));
  form->SetWindowSystem(&windows);
  if (before)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// A line the workbench does not know is ignored, as the protocol lets a
// bridge add lines; a known line that does not read is an error.
TEST_F(Debugger, MalformedLinesAreShownUnknownOnesIgnoredAndTheWindowGoesOn) {
  openProgram();
  startSession();
  ASSERT_TRUE(bridge->link->writeLine("GetEverything"));
  ASSERT_TRUE(bridge->link->writeLine("BREAK PC:zz Mem:AB"));
  ASSERT_TRUE(
      pumpUntil([&] { return form->MemoOutput->toPlainText().contains("hibás BREAK sor"); }));
  EXPECT_FALSE(form->MemoOutput->toPlainText().contains("GetEverything"));
  EXPECT_FALSE(form->MemoOutput->toPlainText().contains("ismeretlen"));
  // The target waits all the same: Go lets it run.
  form->GoDebugExecute();
  form->WaitForBuilds();
  EXPECT_EQ(bridge->command(), "RUN");
  // A bridge that has gone while the target is stopped: the session ends
  // and the output pane says so.
  stopAt(8192);
  bridge->link->close();
  ASSERT_TRUE(pumpUntil([&] { return !form->TCPServer->active(); }));
  EXPECT_FALSE(form->DebugSessionActive());
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("A debug kapcsolat megszakadt"));
}

TEST_F(Debugger, ClosingTheDebuggedTabOrTheWindowEndsTheSessionFirst) {
  openProgram();
  startSession();
  stopAt(8192);
  form->CloseTab(form->ActiveSlot());
  EXPECT_FALSE(form->TCPServer->active());
  EXPECT_EQ(bridge->command(), "STOPDEBUG");
  EXPECT_EQ(bridge->stops, 1);

  bridge->link.reset();
  openProgram();
  startSession(2);
  EXPECT_TRUE(form->FormClose());
  EXPECT_FALSE(form->TCPServer->active());
  EXPECT_EQ(bridge->stops, 2);
}

TEST_F(Debugger, BreakpointsFollowLineEditsAndWholeTextReplacements) {
  QsciScintilla* editor = openProgram();
  const int slot = form->ActiveSlot();
  auto& list = form->EditorPanels[slot].Breakpoints;
  for (int line : {3, 6, 10}) form->ToggleBreakpoint(line);
  form->ToggleBreakpoint(10);
  form->ToggleBreakpoint(10);
  EXPECT_EQ(list.lines(), (std::vector<int>{3, 6, 10}));

  editor->insertAt("; a\r\n; b\r\n", 2, 0);  // two lines in front of line 3
  EXPECT_EQ(list.lines(), (std::vector<int>{5, 8, 12}));
  editor->insertAt("\r\n", 4, 5);  // a line broken after its start stays
  EXPECT_EQ(list.lines(), (std::vector<int>{5, 9, 13}));
  editor->setSelection(5, 0, 8, 0);  // lines 6 to 8
  editor->removeSelectedText();
  EXPECT_EQ(list.lines(), (std::vector<int>{5, 6, 10}));
  EXPECT_EQ(editor->markersAtLine(5) & (1 << 1), 1 << 1);
  EXPECT_EQ(editor->markersAtLine(9) & (1 << 1), 1 << 1);
  EXPECT_EQ(editor->markerFindNext(10, 0xE), -1);

  // A replaced text keeps the breakpoints on their lines, as far as it reaches.
  TFormMain::SetEditorText(editor, "nop\r\nnop\r\nnop\r\nnop\r\nnop\r\nnop");
  EXPECT_EQ(list.lines(), (std::vector<int>{5, 6}));
  form->DbgClearAllBreakpointsExecute();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(editor->markerFindNext(0, 0xE), -1);
}

TEST_F(Debugger, WatchVariablesFromTheDialogAndTheEditor) {
  QsciScintilla* editor = openProgram();
  form->CompileAsmExecute();
  form->WaitForBuilds();
  int step = 0;
  std::function<void()> fill = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(20, fill);
      return;
    }
    auto* address = dialog->findChild<QLineEdit*>("EditAddr");
    auto* ok = dialog->findChild<QPushButton*>("BtnOk");
    if (step++ == 0) {
      address->setText("12x");
      ok->click();  // "Hibás érték!", the dialog stays
      address->setText("$200d");
      dialog->findChild<QLineEdit*>("EditName")->setText("value");
      dialog->findChild<QComboBox*>("CmbType")->setCurrentIndex(1);
      ok->click();
    }
  };
  QTimer::singleShot(0, fill);
  form->NewVariableClick();
  EXPECT_EQ(prompter.errors, QStringList{"Hibás érték!"});
  ASSERT_EQ(form->DebugVariables.size(), 1u);
  EXPECT_EQ(form->DebugVariables[0].name, "value");
  EXPECT_EQ(form->DebugVariables[0].address, 0x200D);
  EXPECT_TRUE(form->DebugVariables[0].word());
  EXPECT_EQ(form->GridVariables->item(0, 2)->text(), "$200D");
  EXPECT_EQ(form->GridVariables->item(0, 3)->text(), "W");

  // From the editor: the label of the caret line, a word for a dw line.
  caretTo(12);
  form->GridVariablesDragDrop(editor);
  ASSERT_EQ(form->DebugVariables.size(), 2u);
  // The line's row lies after an include, which got a tab on the way; the
  // editor's tab stays in front.
  EXPECT_GE(form->FindTabByCaption("inc.zq80inc"), 0);
  EXPECT_EQ(form->CurrentEditor, editor);
  caretTo(11);
  prompter.answers.push_back(Prompter::No);  // already watched: not again
  form->GridVariablesDragDrop(editor);
  prompter.answers.push_back(Prompter::Yes);
  form->GridVariablesDragDrop(editor);
  ASSERT_EQ(form->DebugVariables.size(), 3u);
  EXPECT_EQ(form->DebugVariables[1].name, "byte1");
  EXPECT_EQ(form->DebugVariables[1].address, 8207);
  EXPECT_FALSE(form->DebugVariables[1].word());
  EXPECT_EQ(form->DebugVariables[2].name, "value");
  EXPECT_TRUE(form->DebugVariables[2].word());
  caretTo(4);  // a comment before code: the next code line's address, no label
  form->GridVariablesDragDrop(editor);
  EXPECT_EQ(form->DebugVariables.size(), 3u);

  // The relation combo and the reference editor of the grid.
  form->GridVariables->setCurrentCell(1, 7);
  emit form->GridVariables->cellClicked(1, 7);
  ASSERT_FALSE(form->CmbDbgVarRel->isHidden());
  form->CmbDbgVarRel->setCurrentIndex(7);
  emit form->CmbDbgVarRel->activated(7);
  EXPECT_EQ(form->DebugVariables[1].relation, 7);
  emit form->GridVariables->cellDoubleClicked(1, 8);
  ASSERT_FALSE(form->TxtDbgVal->isHidden());
  form->TxtDbgVal->setText("$9000");
  emit form->TxtDbgVal->editingFinished();
  EXPECT_EQ(form->DebugVariables[1].reference, 0x9000);
  EXPECT_EQ(form->GridVariables->item(1, 8)->text(), "$9000");
  EXPECT_EQ(dl::packWatchPoints(debug::WatchRecords(form->DebugVariables)),
            bytes({3, 0, 0x0D, 0x20, 1,    0,    0, 0, 0, 0x0F, 0x20, 0,
                   0, 7, 0x00, 0x90, 0x0D, 0x20, 1, 0, 0, 0,    0}));

  // Delete removes the selected row's variable.
  form->GridVariables->setCurrentCell(0, 1);
  QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(form->GridVariables, &del);
  ASSERT_EQ(form->DebugVariables.size(), 2u);
  EXPECT_EQ(form->DebugVariables[0].name, "byte1");
  EXPECT_EQ(form->GridVariables->rowCount(), 2);

  form->DelAllVariablesClick();
  EXPECT_TRUE(form->DebugVariables.empty());
  EXPECT_EQ(form->GridVariables->rowCount(), 1);
}

TEST_F(Debugger, CtrlDoubleClickJumpsToTheLabel) {
  QsciScintilla* editor = openProgram();
  form->SynEditDblClick(editor, 2, 8, true);  // "subr" in "call subr"
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 7);
  form->SynEditDblClick(editor, 6, 5, false);  // without Ctrl: nothing
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 7);

  // Local labels: the first definition in the file tells the direction; the
  // walk starts at the clicked line and ends at the scope's end.
  TFormMain::SetEditorText(editor,
                           "p1\tnop\r\n\t\tjr\t@l\r\n@l\tnop\r\n\t\tendp\r\np2\tnop\r\n@l\tnop\r\n"
                           "\t\tjr\t@l\r\n\t\tendp\r\n");
  form->SynEditDblClick(editor, 1, 7, true);  // below: walks down
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
  form->SynEditDblClick(editor, 6, 7, true);  // above: walks up within p2
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 5);
  TFormMain::SetEditorText(editor, "@l\tnop\r\n\t\tendp\r\n\t\tjr\t@l\r\n@l\tnop\r\n");
  editor->setCursorPosition(2, 0);
  form->SynEditDblClick(editor, 2, 7, true);  // the walk up meets endp first: stays
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
}

TEST_F(Debugger, ACProgramIsDebuggedInItsGeneratedAssembly) {
  ASSERT_TRUE(form->OpenSourceFile(write("t.c", "int a;\nmain()\n{\n  a = 1;\n  a = a + 2;\n}\n")));
  const int cSlot = form->ActiveSlot();
  startSession();
  const int generated = form->FindTabByCaption(TFormMain::kGeneratedTab);
  ASSERT_GE(generated, 0);
  const int gSlot = TFormMain::SlotOf(form->PageControl1->widget(generated));
  EXPECT_EQ(form->ActiveSlot(), cSlot);
  // Find a code line of the generated assembly and stop there.
  QsciScintilla* asmEditor = form->EditorPanels[gSlot].CodeEditor;
  int codeLine = 0;
  uint16_t address = 0;
  for (int line = 1; line <= asmEditor->lines() && !address; ++line)
    if ((address = form->LineToAddress(gSlot, line))) codeLine = line;
  ASSERT_NE(address, 0);
  stopAt(address);
  EXPECT_EQ(form->ActiveSlot(), gSlot);
  EXPECT_EQ(form->PcTab, gSlot);
  EXPECT_EQ(form->PcLine, codeLine);

  // A breakpoint in the generated tab survives the next session's compile.
  form->ToggleBreakpoint(codeLine);
  form->StopDebugSession(true);
  bridge->link.reset();
  form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
  startSession(2);
  EXPECT_EQ(form->EditorPanels[gSlot].Breakpoints.lines(), std::vector<int>{codeLine});
  EXPECT_EQ(bridge->sessions[1].breakpoints, bytes({1, 0, address & 0xFF, address >> 8}));
}

}  // namespace
}  // namespace ide
