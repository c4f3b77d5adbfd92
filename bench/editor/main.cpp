// Background assembly while typing: the generated 24,000-line source of the
// assembler benchmark sits in an assembly tab of the real main window
// (offscreen). Each sample makes a one-character edit (a letter more in a
// comment) and asks for a pass, as the editor's keys do, and runs until the
// symbol grid shows the pass's result. Prints the median, fastest and
// slowest of these beside pasmo's whole-process time (wall clock) on the same
// source (goal: our median below pasmo's), and the longest single GUI event
// handled while passes ran (goal: at most 16 ms), which is what a user
// typing meanwhile would wait for at worst.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AsmBench.h"
#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "bench/TempFolder.h"
#include "bench/Usage.h"
#include "ide/FrmMain.h"

namespace {

constexpr int kSamples = 15;
constexpr int kWaitMs = 60000;

// Times every event the GUI thread dispatches (outermost dispatch only).
class TimingApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool r = QApplication::notify(receiver, event);
      --depth_;
      return r;
    }
    // The receiver may be gone afterwards (a deferred delete).
    const char* what = receiver->metaObject()->className();
    const int type = static_cast<int>(event->type());
    const auto start = std::chrono::steady_clock::now();
    const bool r = QApplication::notify(receiver, event);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    --depth_;
    if (measuring && ms > longestMs) {
      longestMs = ms;
      longestWhat = std::string(what) + " event " + std::to_string(type);
    }
    return r;
  }
  bool measuring = false;
  double longestMs = 0;
  std::string longestWhat;

 private:
  int depth_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool pumpUntil(const std::function<bool()>& done) {
  return base::ui::serveEventsUntil(done, kWaitMs);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_editor\n"
    "Times background assembly while typing in the workbench's editor (offscreen) on a\n"
    "generated 24,000-line source: the median, fastest and slowest pass beside pasmo's time on\n"
    "the same source, and the longest single window event handled meanwhile.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The source and settings of this run stay in a folder of its own.
  const bench::TempFolder folder("bench-editor");
  if (folder.path().empty()) return 1;
  const std::string& dir = folder.path();
  setenv("QUORVANT_INI", (dir + "/q.ini").c_str(), 1);
  TimingApp app(argc, argv);
  base::Worker::setGuiRunner([](base::Worker::Call call) {
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
  });

  const std::string source = bench::generateSource(bench::BLOCK_LINES);
  const std::string file = dir + "/bench.asm";
  std::ofstream(file) << source;
  std::vector<double> pasmo;
  for (int i = 0; i < 5; ++i) {
    const bench::Run run = bench::runProcess({"pasmo", file, dir + "/bench.bin"});
    const double ms = run.wall * 1e3;
    if (run.status != 0) {
      std::printf("pasmo failed\n");
      return 1;
    }
    pasmo.push_back(ms);
  }

  ide::TFormMain form(dir + "/q.ini");
  form.FormActivate();
  form.show();
  if (!form.AddCodeTab("bench.zq80asm", dir, ide::fkAsm)) return 1;
  QsciScintilla* editor = form.CurrentEditor;
  editor->setText(QString::fromStdString(source));
  auto passDone = [&](int before) {
    return pumpUntil([&] {
      return form.BackgroundPassesPublished > before && !form.compileThread->running() &&
             !form.RestartPending;
    });
  };
  int published = form.BackgroundPassesPublished;
  form.RequestBackgroundAssembly();
  if (!passDone(published)) {
    std::printf("the first pass did not end\n");
    return 1;
  }
  const int symbols = form.LblLabelGridRows->text().toInt();
  if (!form.BackgroundError.empty()) {
    std::printf("the pass failed: %s\n", form.BackgroundError.c_str());
    return 1;
  }

  // The line of the first comment: the edit changes no symbol.
  int commentLine = 0;
  while (commentLine < editor->lines() && !editor->text(commentLine).startsWith(';')) ++commentLine;
  std::vector<double> samples;
  app.measuring = true;
  for (int i = 0; i < kSamples; ++i) {
    published = form.BackgroundPassesPublished;
    QElapsedTimer clock;
    clock.start();
    editor->insertAt("x", commentLine, 1);
    form.RequestBackgroundAssembly();
    if (!passDone(published)) {
      std::printf("a pass did not end\n");
      return 1;
    }
    samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  app.measuring = false;

  const double ours = median(samples), peer = median(pasmo);
  std::printf("source: %d lines, %d symbols in the grid\n", bench::BLOCK_LINES, symbols);
  std::printf("edit to grid: median %.1f ms (fastest %.1f, slowest %.1f, %d samples)\n", ours,
              *std::min_element(samples.begin(), samples.end()),
              *std::max_element(samples.begin(), samples.end()), kSamples);
  std::printf("pasmo, whole process: median %.1f ms\n", peer);
  std::printf("ratio ours/pasmo: %.2f (goal < 1)\n", ours / peer);
  std::printf("longest GUI event while passes ran: %.1f ms (goal <= 16): %s\n", app.longestMs,
              app.longestWhat.c_str());
  return 0;
}
