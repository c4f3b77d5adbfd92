// The debugger as a user meets it over several sessions, against the
// stand-in bridge: breakpoints and watches that follow their lines and
// labels, changes that reach a running target, panels cleared at a new
// start, and the starts that cannot happen saying why.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>

#include "DebuggerFixture.h"
#include "ide/debug/BreakpointList.h"

namespace ide {
namespace {

// The stand-in fixture under this file's own suite name.
class DebuggerSession : public Debugger {};

// Shortcuts reach the actions of the active window only.
void activate(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
}

// The marker bits of the gutter: 1 breakpoint, 4 breakpoint on a line
// without an instruction.
constexpr int kBreakpointMarker = 1 << 1;
constexpr int kInvalidBreakpointMarker = 1 << 4;

// Breakpoints and watch points changed while the program runs go to the
// bridge at once (it would not stop there before its next stop otherwise);
// while the target is stopped the next command's flag words carry them.
TEST_F(DebuggerSession, ChangesWhileTheTargetRunsReachTheBridgeAtOnce) {
  openProgram();
  activate(form.get());
  startSession();
  ASSERT_FALSE(form->DebugTargetStopped());
  form->ActivateEditorTab(form->CurrentEditor);
  caretTo(6);  // nop at 8197
  QTest::keyClick(form->CurrentEditor, Qt::Key_F9);
  ASSERT_TRUE(pumpUntil([&] { return bridge->breakpointMessagesNow().size() == 1; }));
  EXPECT_EQ(bridge->breakpointMessagesNow()[0],
            (std::pair<uint16_t, int>{8197, dl::BreakpointSet}));
  QTest::keyClick(form->CurrentEditor, Qt::Key_F9);
  ASSERT_TRUE(pumpUntil([&] { return bridge->breakpointMessagesNow().size() == 2; }));
  EXPECT_EQ(bridge->breakpointMessagesNow()[1],
            (std::pair<uint16_t, int>{8197, dl::BreakpointClear}));

  form->AddWatchVariable("byte1", 8207, 1, false);
  ASSERT_TRUE(pumpUntil([&] { return bridge->watchFetches() == 1; }));
  EXPECT_EQ(bridge->fetchedWatchPoints[0], bytes({1, 0, 0x0F, 0x20, 0, 0, 1, 0, 0}));

  // Stopped: nothing is sent; Go carries the flag word.
  stopAt(8192);
  caretTo(2);
  QTest::keyClick(form->CurrentEditor, Qt::Key_F9);
  pumpUntil([] { return false; }, 200);
  EXPECT_EQ(bridge->breakpointMessagesNow().size(), 2u);
  form->GoDebugExecute();
  form->WaitForBuilds();
  EXPECT_EQ(bridge->command(), "RUN RefreshBreak");
}

// A breakpoint and a watch point changed while the session starts, after
// the bridge has fetched the lists and before the workbench has its reply,
// reach the bridge too, once the start is through.
TEST_F(DebuggerSession, ChangesWhileTheSessionStartsReachTheBridge) {
  openProgram();
  activate(form.get());
  form->ActivateEditorTab(form->CurrentEditor);
  caretTo(6);  // nop at 8197
  bool starting = false;
  bridge->afterStart = [&] {
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
          starting = form->DebugSessionStarting();
          QTest::keyClick(form->CurrentEditor, Qt::Key_F9);
          form->AddWatchVariable("byte1", 8207, 1, false);
        },
        Qt::QueuedConnection);
  };
  startSession();
  EXPECT_TRUE(starting);
  EXPECT_EQ(bridge->sessions[0].breakpoints, bytes({0, 0}));
  EXPECT_EQ(bridge->sessions[0].watchPoints, bytes({0, 0}));
  ASSERT_TRUE(pumpUntil([&] { return bridge->breakpointMessagesNow().size() == 1; }));
  EXPECT_EQ(bridge->breakpointMessagesNow()[0],
            (std::pair<uint16_t, int>{8197, dl::BreakpointSet}));
  ASSERT_TRUE(pumpUntil([&] { return bridge->watchFetches() == 1; }));
  EXPECT_EQ(bridge->fetchedWatchPoints[0], bytes({1, 0, 0x0F, 0x20, 0, 0, 1, 0, 0}));
}

// A second session shows nothing of the first one's stop until its own.
TEST_F(DebuggerSession, ANewSessionStartsWithClearedPanels) {
  openProgram();
  memory[0x2000] = 0x3E;
  startSession();
  stopAt(8194);
  ASSERT_TRUE(form->LblDbgLocation->text().contains("$2002"));
  form->StopDebugSession(true);
  bridge->link.reset();
  startSession(2);
  EXPECT_FALSE(form->SynMemoRegisters->text().contains("$2002"));
  EXPECT_EQ(form->SynMemoRegisters->text(), QString::fromStdString(TFormMain::EmptyRegisterText()));
  // Empty fields, no placeholder of the template: the labels and nothing else.
  const QString panel = form->SynMemoRegisters->text();
  for (const char* placeholder : {":PC:", ":SP:", ":AF:", ":UNDERVID:", ":PG0", ":I", "0 0 0"})
    EXPECT_FALSE(panel.contains(placeholder)) << placeholder;
  EXPECT_TRUE(panel.contains(" PC ") && panel.contains(" SP ") && panel.contains("Mem. pages:"));
  EXPECT_TRUE(form->LblDbgLocation->text().isEmpty());
  EXPECT_EQ(form->PcLine, -1);
  EXPECT_EQ(form->MemoryMirror[0x2000], 0);
}

// A watch made from a label follows the label into each new build; one
// whose label is gone is marked and watches nothing.
TEST_F(DebuggerSession, WatchesFollowTheirLabelsAtEachSession) {
  QsciScintilla* editor = openProgram();
  form->AddWatchVariable("byte1", 8207, 1, false, "byte1");
  form->AddWatchVariable("fixed", 8205, 1, false);  // a typed address stays
  startSession();
  EXPECT_EQ(bridge->sessions[0].watchPoints,
            bytes({2, 0, 0x0F, 0x20, 0, 0, 1, 0, 0, 0x0D, 0x20, 0, 0, 1, 0, 0}));
  form->StopDebugSession(true);
  bridge->link.reset();

  // One more instruction in front of it: byte1 moves to 8208.
  editor->insertAt("\t\tnop\r\n", 1, 0);
  startSession(2);
  EXPECT_EQ(form->DebugVariables[0].address, 8208);
  EXPECT_EQ(form->GridVariables->item(0, 2)->text(), "$2010");
  EXPECT_EQ(form->DebugVariables[1].address, 8205);
  EXPECT_EQ(bridge->sessions[1].watchPoints,
            bytes({2, 0, 0x10, 0x20, 0, 0, 1, 0, 0, 0x0D, 0x20, 0, 0, 1, 0, 0}));
  form->StopDebugSession(true);
  bridge->link.reset();

  // The label renamed: the watch is marked and does not travel.
  const int line = 13;  // "byte1\tdb\t5"
  editor->setSelection(line - 1, 0, line - 1, 5);
  editor->replaceSelectedText("other");
  startSession(3);
  EXPECT_TRUE(form->DebugVariables[0].symbolMissing);
  EXPECT_TRUE(form->GridVariables->item(0, 1)->text().contains("nincs ilyen címke"));
  EXPECT_EQ(bridge->sessions[2].watchPoints, bytes({1, 0, 0x0D, 0x20, 0, 0, 1, 0, 0}));
}

// A line that loses its instruction (commented out) keeps its breakpoint
// shown as invalid: it stops nothing, and F9 and the gutter remove it.
TEST_F(DebuggerSession, ABreakpointOnALineWithoutInstructionIsInvalidAndRemovable) {
  QsciScintilla* editor = openProgram();
  activate(form.get());
  const int slot = form->ActiveSlot();
  for (int pass = 0; pass < 2; ++pass) {
    caretTo(6);
    QTest::keyClick(editor, Qt::Key_F9);
    ASSERT_EQ(form->EditorPanels[slot].Breakpoints.lines(), std::vector<int>{6});
    EXPECT_TRUE(editor->markersAtLine(5) & kBreakpointMarker);
    editor->insertAt(";", 5, 0);  // commented out
    EXPECT_TRUE(editor->markersAtLine(5) & kInvalidBreakpointMarker);
    EXPECT_FALSE(editor->markersAtLine(5) & kBreakpointMarker);
    form->BuildGlobalBreakpoints();
    EXPECT_TRUE(form->GlobalBreakpoints.empty()) << "an invalid breakpoint stops nothing";
    if (pass == 0) {
      caretTo(6);
      QTest::keyClick(editor, Qt::Key_F9);
    } else {
      form->ActivateEditorTab(editor);
      emit editor->marginClicked(1, 5, Qt::NoModifier);
    }
    EXPECT_TRUE(form->EditorPanels[slot].Breakpoints.empty()) << pass;
    EXPECT_EQ(editor->markersAtLine(5), 0) << pass;
    editor->setSelection(5, 0, 5, 1);
    editor->removeSelectedText();  // the instruction is back
  }
}

// The generated tab is written again by each C build (here by the other
// compiler): its breakpoints stay with their C lines.
TEST_F(DebuggerSession, GeneratedBreakpointsFollowTheirCLinesAcrossCompilers) {
  ASSERT_TRUE(form->OpenSourceFile(
      write("t.c", "int a;\nmain()\n{\n  a = 1;\n  a = a + 2;\n  a = a + 3;\n  a = a + 4;\n}\n")));
  const int cSlot = form->ActiveSlot();
  form->Settings.CompilerType = 0;
  startSession();
  const int gSlot = TFormMain::SlotOf(
      form->PageControl1->widget(form->FindTabByCaption(TFormMain::kGeneratedTab)));
  QsciScintilla* generated = form->EditorPanels[gSlot].CodeEditor;
  // The first instruction line after a C line's comment.
  auto codeOf = [&](const QString& cLine) {
    int comment = 0;
    for (int l = 1; l <= generated->lines() && !comment; ++l)
      if (generated->text(l - 1).trimmed() == ";" + cLine) comment = l;
    for (int l = comment + 1; comment && l <= generated->lines(); ++l)
      if (form->LineHoldsInstruction(gSlot, l)) return l;
    return 0;
  };
  const int before = codeOf("  a = a + 3;");
  ASSERT_GT(before, 0);
  form->ActivateEditorTab(generated);
  form->ToggleBreakpoint(before);
  form->StopDebugSession(true);
  bridge->link.reset();

  for (int compiler : {1, 0}) {
    form->Settings.CompilerType = compiler;
    form->ActivateEditorTab(form->EditorPanels[cSlot].CodeEditor);
    startSession(compiler == 1 ? 2 : 3);
    const int now = codeOf("  a = a + 3;");
    ASSERT_GT(now, 0) << compiler;
    EXPECT_EQ(form->EditorPanels[gSlot].Breakpoints.lines(), std::vector<int>{now}) << compiler;
    const uint16_t address = form->LineToAddress(gSlot, now);
    ASSERT_NE(address, 0);
    EXPECT_EQ(bridge->sessions.back().breakpoints, bytes({1, 0, address & 0xFF, address >> 8}))
        << compiler;
    form->StopDebugSession(true);
    bridge->link.reset();
  }
}

// The generated tab holds the text of whichever C program was built last; a
// breakpoint set in it belongs to the program it was set in. Another program
// (with the same C lines) built into the tab gets none of it, and the first
// program gets it back at its next build.
TEST_F(DebuggerSession, GeneratedBreakpointsBelongToTheirCProgram) {
  const std::string text = "int a;\nmain()\n{\n  a = 1;\n  a = a + 2;\n  a = a + 3;\n}\n";
  ASSERT_TRUE(form->OpenSourceFile(write("first.c", text)));
  const int first = form->ActiveSlot();
  ASSERT_TRUE(form->OpenSourceFile(write("second.c", text)));
  const int second = form->ActiveSlot();
  form->Settings.CompilerType = 0;
  form->ActivateEditorTab(form->EditorPanels[first].CodeEditor);
  startSession();
  const int gSlot = TFormMain::SlotOf(
      form->PageControl1->widget(form->FindTabByCaption(TFormMain::kGeneratedTab)));
  QsciScintilla* generated = form->EditorPanels[gSlot].CodeEditor;
  int line = 0;
  for (int l = 1; l <= generated->lines() && !line; ++l)
    if (generated->text(l - 1).trimmed() == ";  a = a + 3;") line = l;
  while (line > 0 && !form->LineHoldsInstruction(gSlot, line)) ++line;
  ASSERT_GT(line, 0);
  form->ActivateEditorTab(generated);
  form->ToggleBreakpoint(line);
  const uint16_t address = form->LineToAddress(gSlot, line);
  ASSERT_NE(address, 0);
  form->StopDebugSession(true);
  bridge->link.reset();

  form->ActivateEditorTab(form->EditorPanels[second].CodeEditor);
  startSession(2);
  EXPECT_TRUE(form->EditorPanels[gSlot].Breakpoints.empty());
  EXPECT_EQ(bridge->sessions.back().breakpoints, bytes({0, 0}));
  form->StopDebugSession(true);
  bridge->link.reset();

  form->ActivateEditorTab(form->EditorPanels[first].CodeEditor);
  startSession(3);
  EXPECT_EQ(form->EditorPanels[gSlot].Breakpoints.lines(), std::vector<int>{line});
  EXPECT_EQ(bridge->sessions.back().breakpoints, bytes({1, 0, address & 0xFF, address >> 8}));
  form->StopDebugSession(true);
  bridge->link.reset();
}

// With the window-message folder unusable no emulator could be reached: F5
// says so, each time once, and starts none.
TEST_F(DebuggerSession, AnUnusableWindowFolderIsReportedAndNoEmulatorStarts) {
  openProgram();
  const std::string runtime = dir.file("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((runtime + "/tvc-winmsg").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((runtime + "/tvc-winmsg").c_str(), 0777), 0);  // others may write: unsafe
  // Nor can a private folder of our own be noted for the emulator: the
  // configuration folder is open to others too.
  const std::string config = dir.file("config");
  ASSERT_EQ(::mkdir(config.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(config.c_str(), 0777), 0);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  const char* configBefore = std::getenv("XDG_CONFIG_HOME");
  const std::string configSaved = configBefore ? configBefore : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  form->SetWindowSystem(nullptr);
  const std::string marker = dir.file("emulator-started");
  const std::string script = write("emulator.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  ::chmod(script.c_str(), 0755);
  form->Settings.Emulator = script;
  for (int press = 1; press <= 2; ++press) {
    form->GoDebugExecute();
    form->WaitForBuilds();
    EXPECT_FALSE(form->DebugSessionStarting());
    const QString output = form->MemoOutput->toPlainText();
    EXPECT_EQ(output.count("ablaküzenetek nem használhatók"), 1) << output.toStdString();
  }
  pumpUntil([] { return false; }, 500);
  EXPECT_FALSE(base::files::isRegularFile(marker));
  form->SetWindowSystem(&windows);
  if (before)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  if (configBefore)
    setenv("XDG_CONFIG_HOME", configSaved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// Run to cursor on a comment line starts nothing and says why.
TEST_F(DebuggerSession, RunToCursorOnALineWithoutCodeSaysWhy) {
  openProgram();
  caretTo(4);  // a comment
  form->RunToCursorDebugExecute();
  form->WaitForBuilds();
  EXPECT_FALSE(form->DebugSessionActive());
  EXPECT_EQ(bridge->sessionCount(), 0u);
  EXPECT_TRUE(form->MemoOutput->toPlainText().contains("a kurzor sorában nincs utasítás"));
}

// Each refusal of the start message has its own reason.
TEST(DebuggerStart, EveryRefusalSaysWhy) {
  struct Case {
    base::winmsg::SendResult reply;
    const char* says;
  } cases[] = {
      {{base::winmsg::SendStatus::Ok, dl::DbgStartNotReady}, "BASIC"},
      {{base::winmsg::SendStatus::Ok, 0}, "debug bridge"},
      {{base::winmsg::SendStatus::NoWindow, 0}, "bezárult"},
      {{base::winmsg::SendStatus::TimedOut, 0}, "nem válaszolt"},
      // The bridge's own failures, with the reason it gives.
      {{base::winmsg::SendStatus::Ok, dl::dbgStartFailedReply(dl::StartFailure::Unreachable, 5123)},
       "nem érte el a debuggert (127.0.0.1, 5123. port)"},
      {{base::winmsg::SendStatus::Ok, dl::dbgStartFailedReply(dl::StartFailure::Busy, 5123)},
       "a debugger foglalt"},
      {{base::winmsg::SendStatus::Ok, dl::dbgStartFailedReply(dl::StartFailure::Answers, 5123)},
       "válaszai hiányoztak vagy hibásak voltak (127.0.0.1, 5123. port)"},
  };
  for (const Case& c : cases) {
    const std::string why = TFormMain::DbgStartRefusal(c.reply);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.says;
    if (c.reply.value > dl::DbgStartNotReady) {
      EXPECT_EQ(why.find("libzqdebug.so"), std::string::npos);
    }
  }
}

// The watch grid's columns show their texts whole.
TEST_F(DebuggerSession, WatchGridColumnsFitTheirTexts) {
  openProgram();
  form->AddWatchVariable("heap", 0x0EAC, 0, true);
  form->show();
  const QFontMetrics metrics(form->GridVariables->font());
  for (int column = 1; column < 9; ++column) {
    QTableWidgetItem* item = form->GridVariables->item(0, column);
    EXPECT_GT(form->GridVariables->columnWidth(column), metrics.horizontalAdvance(item->text()) + 4)
        << column << " " << item->text().toStdString();
  }
  form->hide();
}

}  // namespace
}  // namespace ide
