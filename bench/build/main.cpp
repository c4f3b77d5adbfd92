// The workbench's build of a C program that grows past 64 KB: 6,000 lines of
// Small C whose code wraps round memory, so that the assembler warns of
// bytes written over some 47,000 times. The program sits in a C tab of the
// real main window (offscreen) and is built with Ctrl+Shift+B; meanwhile a
// second thread types a key into the window every 10 ms, through the window
// system's queue as the platform does, and waits until the window has taken
// it. Prints the build's time, the number of warnings in the output pane, how
// many of the keys the editor took before the build's end and the longest
// wait of a key (goal: at most 100 ms), which is what a user typing during
// the build would wait for at worst.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/TempFolder.h"
#include "bench/Usage.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

namespace {

// Counts the typed keys (Right) the editor takes while a build runs.
class KeyCounter : public QObject {
 public:
  explicit KeyCounter(QWidget* editor) : editor_(editor) {}
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (counting && event->type() == QEvent::KeyPress && receiver->isWidgetType() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right) {
      auto* w = static_cast<QWidget*>(receiver);
      if (w == editor_ || editor_->isAncestorOf(w)) ++taken;
    }
    return false;
  }
  bool counting = false;
  int taken = 0;

 private:
  QWidget* editor_;
};

// Functions of 40 statements each, about 6,000 lines in all.
std::string bigProgram() {
  std::string s = "int a, b, c;\n";
  int lines = 1;
  for (int f = 0; lines < 6000; ++f) {
    s += "f" + std::to_string(f) + "()\n{\n";
    for (int k = 0; k < 20; ++k)
      s += "  a = b + c * " + std::to_string(k + 3) + ";\n  if (a > " + std::to_string(k) +
           ") b = a - c;\n";
    s += "}\n";
    lines += 43;
  }
  return s + "main()\n{\n  f0();\n}\n";
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_build\n"
    "Builds a generated 6,000-line C program that draws some 47,000 warnings in the workbench\n"
    "(offscreen) while keys are typed into it every 10 ms, and prints the build's time, how many\n"
    "keys the editor took before the build's end and the longest wait of a key.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The source and settings of this run stay in a folder of its own.
  const bench::TempFolder folder("bench-build");
  if (folder.path().empty()) return 1;
  const std::string& dir = folder.path();
  setenv("QUORVANT_INI", (dir + "/q.ini").c_str(), 1);
  QApplication app(argc, argv);

  ide::TFormMain form(dir + "/q.ini");
  form.FormActivate();
  form.Settings.DefPathCas = dir;
  form.show();
  if (!form.AddCodeTab("big.c", dir, ide::fkC)) return 1;
  QsciScintilla* editor = form.CurrentEditor;
  editor->setText(QString::fromStdString(bigProgram()));
  editor->setFocus();
  QWindow* window = form.windowHandle();
  QApplication::processEvents();

  using Clock = std::chrono::steady_clock;
  std::atomic<bool> building{true}, typed{false};
  double longestMs = 0;
  int keys = 0;
  std::thread typist([&] {
    while (building) {
      // A key typed during the build counts, however long it waits.
      const auto start = Clock::now();
      // Qt's own entry (QtTest) hands the key to the window system's queue
      // and, called off the GUI thread, waits until the window has taken it.
      qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
      longestMs = std::max(longestMs, ms);
      ++keys;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    typed = true;
  });
  KeyCounter counter(editor);
  app.installEventFilter(&counter);
  counter.counting = true;
  const auto start = Clock::now();
  QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  // The build runs on its own thread; the window serves its events meanwhile.
  form.WaitForBuilds();
  const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  counter.counting = false;
  building = false;
  // The last key may still wait for the window.
  while (!typed) QApplication::processEvents();
  typist.join();

  const int warnings = static_cast<int>(form.MemoOutput->Lines().filter("felülírja").size());
  std::printf("build of a 6,000-line C program: %.0f ms, %d warnings in the output pane\n", buildMs,
              warnings);
  std::printf(
      "keys typed during the build: %d, taken by the editor before its end: %d, longest wait "
      "%.1f ms (goal <= 100)\n",
      keys, counter.taken, longestMs);
  return warnings > 0 ? 0 : 1;
}
