// Stop-to-screen time of the workbench's debugger: a generated 24,000-line
// assembly source is built for a debug session in the real main window
// (offscreen), a stand-in of the emulator's bridge fetches the session over
// the loopback link and then reports stops with full BREAK lines (registers
// and 64 KB of memory). Each sample runs from writing the BREAK line to the
// moment the register panel, the current line and the hex dump show that
// stop. Prints the median, the fastest and the slowest (goal: median under
// 50 ms).
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/Net.h"
#include "base/WinMsg.h"
#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "bench/Usage.h"
#include "ide/FrmMain.h"

namespace {

namespace dl = base::debuglink;
constexpr int kLines = 24000;
constexpr int kSamples = 60;
constexpr int kWaitMs = 10000;

std::string generateSource() {
  std::mt19937 rng(1968);
  const char* ops[] = {"\tld\ta,b", "\tinc\thl",        "\tnop",  "\tadd\ta,c", "\tld\tc,5",
                       "\tdec\tde", "; a comment line", "\tcp\t7"};
  std::string text = "\t\tORG\t4096\r\n";
  for (int line = 1; line < kLines; ++line) {
    if (line % 50 == 0)
      text += "L" + std::to_string(line) + "\tnop\r\n";
    else
      text += std::string(ops[rng() % 8]) + "\r\n";
  }
  return text;
}

bool pumpUntil(const std::function<bool()>& done) {
  return base::ui::serveEventsUntil(done, kWaitMs);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_debugger\n"
    "Times the workbench's debugger from a stop report to the screen that shows it, on a\n"
    "generated 24,000-line source in the real main window (offscreen): the median, fastest and\n"
    "slowest of the samples.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Background passes reach the window through the event loop, as in the program.
  base::Worker::setGuiRunner([](base::Worker::Call call) {
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
  });
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-debugger-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "big.zq80asm").string();
  base::files::writeFile(source, generateSource());

  base::winmsg::WindowSystem windows;
  ide::TFormMain form((dir / "q.ini").string());
  form.SetWindowSystem(&windows);
  form.DebugLinkPort = 0;
  form.FormActivate();
  form.resize(1400, 900);
  if (!form.OpenSourceFile(source)) {
    std::fprintf(stderr, "cannot open %s\n", source.c_str());
    return 1;
  }

  // The stand-in bridge: the session start's fetches, then the stops.
  base::net::ConnectionPtr link;
  windows.registerWindow(base::winmsg::EmulatorWindowClass,
                         [&](base::winmsg::Handle, uint32_t msg, base::winmsg::WParam,
                             base::winmsg::LParam) -> base::winmsg::LResult {
                           if (msg != dl::WM_DBG_START) return 0;
                           link = base::net::connectLoopback(form.DebugServerPort(), kWaitMs);
                           if (!link) return 0;
                           for (const char* line : {"GetEntry", "GetDebugParams",
                                                    "GetCursorBreakPoint", "GetScreenMemAddr"}) {
                             link->writeLine(line);
                             link->readLine(kWaitMs, 1000, base::net::Terminator::Lf);
                           }
                           for (const char* line : {"GetPrg", "GetBreakPoints", "GetWatchPoints"}) {
                             link->writeLine(line);
                             link->readStream(kWaitMs, 1 << 20);
                           }
                           return dl::DbgStartAccepted;
                         });
  const int slot = form.ActiveSlot();
  for (int line = 100; line < kLines; line += 997) form.ToggleBreakpoint(line);
  QElapsedTimer startClock;
  startClock.start();
  form.GoDebugExecute();
  form.WaitForBuilds();
  if (!pumpUntil(
          [&] { return form.DebugSessionActive() && !form.DebugSessionStarting() && link; })) {
    std::fprintf(stderr, "the session did not start\n");
    return 1;
  }
  const double startMs = startClock.nsecsElapsed() / 1e6;
  for (int i = 0; i < 8; ++i)
    form.AddWatchVariable("v" + std::to_string(i), 0x8000 + 2 * i, 0, i % 2);
  form.PageControl2->setCurrentIndex(1);
  form.TxtDbgHexdStart->setText("1000");

  // Stops spread over the whole source.
  std::vector<std::pair<uint16_t, int>> stops;
  for (int line = 60; line < kLines && stops.size() < kSamples; line += kLines / kSamples) {
    for (int l = line; l < line + 20; ++l)
      if (uint16_t address = form.LineToAddress(slot, l)) {
        stops.push_back({address, l});
        break;
      }
  }
  std::vector<uint8_t> memory(0x10000);
  std::mt19937 rng(7);
  std::vector<double> samples;
  for (size_t i = 0; i < stops.size(); ++i) {
    for (int k = 0; k < 64; ++k) memory[rng() % memory.size()] = static_cast<uint8_t>(rng());
    memory[0x1000] = static_cast<uint8_t>(i);
    dl::RegisterReport registers;
    registers.pc = stops[i].first;
    registers.sp = 0xFFF0;
    registers.paging = 112;
    const std::string line = dl::makeBreakLine(registers, memory);
    char pc[16];
    std::snprintf(pc, sizeof pc, "PC  $%04X", stops[i].first);
    char dumped[16];
    std::snprintf(dumped, sizeof dumped, "1000:  %02X", memory[0x1000]);
    QElapsedTimer clock;
    clock.start();
    link->writeLine(line);
    const bool shown = pumpUntil([&] {
      return form.PcLine == stops[i].second && form.SynMemoRegisters->text().contains(pc) &&
             form.MemoDebugHexDump->toPlainText().startsWith(dumped);
    });
    if (!shown) {
      std::fprintf(stderr, "stop %zu was not shown\n", i);
      return 1;
    }
    samples.push_back(clock.nsecsElapsed() / 1e6);
    form.GoDebugExecute();
    form.WaitForBuilds();  // the target runs again until the next stop
    link->readLine(kWaitMs, 1000, base::net::Terminator::Lf);
  }
  form.StopDebugSession(true);
  std::sort(samples.begin(), samples.end());
  std::printf("debugger: %d-line source, session start %.1f ms\n", kLines, startMs);
  std::printf(
      "BREAK to panels updated: median %.2f ms, fastest %.2f ms, slowest %.2f ms (%zu stops)\n",
      samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
  std::printf("goal: median under 50 ms: %s\n",
              samples[samples.size() / 2] < 50 ? "met" : "NOT met");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
