// The debug bridge's cost: frames per second of the headless machine running
// a program in RAM without the plug-in, and with libzqdebug.so loaded and a
// session of 100 breakpoints and 10 watch points running (goal: at least half
// the speed without it); then the stop-to-answer round trip over loopback,
// from the stop to the CPU running again with the workbench answering at once
// (goal: median under 2 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/WinMsg.h"
#include "bench/Usage.h"
#include "emu/host/DebugPlugin.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "ide/debug/DebugLinkServer.h"

namespace wm = base::winmsg;
namespace wire = base::debuglink;
using Clock = std::chrono::steady_clock;

// The window system the plug-in finds in its host program.
static wm::WindowSystem* host_windows = nullptr;
extern "C" __attribute__((visibility("default"))) wm::WindowSystem* tvcHostWindowSystem() {
  return host_windows;
}

namespace {

constexpr uint16_t ORIGIN = 0x4000;
constexpr uint16_t LOOP = 0x4003;

// start: LD HL,5000h / loop: LD A,(HL) / INC A / LD (HL),A / INC L / JR loop
const std::vector<uint8_t> program = {0x21, 0x00, 0x50, 0x7E, 0x3C, 0x77, 0x2C, 0x18, 0xFA};

double framesPerSecond(int frames) {
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  return frames / std::chrono::duration<double>(Clock::now() - t0).count();
}

void boot() {
  machine::machine_cold_reset();
  for (int f = 0; f < 150; ++f) machine::machine_run_frame();
}

// The plug-in's hook, timed while the round trip is measured.
ZqExecInstrFn plugin_exec = nullptr;
std::vector<double> stop_ms;
int32_t timedExec(int32_t t) {
  const auto t0 = Clock::now();
  const int32_t r = plugin_exec(t);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // A stop builds and sends a 131 KB line: far above a hook call that runs on.
  if (ms > 0.08) stop_ms.push_back(ms);
  return r;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_bridge [FRAMES [STOPS]]\n"
    "Prints the headless machine's frames per second over FRAMES frames (1000 when not given)\n"
    "without the debug plug-in and with it and a session of breakpoints and watch points, then\n"
    "the round trip of STOPS stops (300 when not given) over loopback.\n";

int main(int argc, char** argv) {
  const int frames = bench::countAt(argc, argv, 1, 2, 1000, kUsage);
  const int stops = bench::countAt(argc, argv, 2, 2, 300, kUsage);
  // The window sockets of this run stay in a folder of its own.
  char runtime[] = "/tmp/bench-bridge-XXXXXX";
  if (!mkdtemp(runtime)) return 1;
  setenv("XDG_RUNTIME_DIR", runtime, 1);

  machine::HeadlessHost host;
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");

  // Without the plug-in: the program started by typing its call.
  boot();
  std::memcpy(machine::ram + ORIGIN, program.data(), program.size());
  machine::autotype_text(" print usr(16384)\r");
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  const double fpsNone = framesPerSecond(frames);

  // The workbench's side: the link server and the session's lists.
  ide::debug::DebugLinkServer server;
  std::vector<base::net::ConnectionPtr> held;
  server.setBreakHandler([&](const base::net::ConnectionPtr& c, std::string) {
    server.setHeldConnection(c);
    server.writeCommand("RUN");
  });
  if (!server.start(0)) return 1;
  setenv("VEXTREL_DEBUGLINK_PORT", std::to_string(server.port()).c_str(), 1);
  server.update([](ide::debug::DebugLinkState& s) {
    s.image = program;
    s.entryAddress = ORIGIN;
    for (int i = 0; i < 100; ++i) s.breakpoints.push_back({uint16_t(0x6000 + 3 * i)});
    for (int i = 0; i < 10; ++i) {
      wire::WatchPointRecord w;
      w.address = uint16_t(0x7000 + 4 * i);
      w.flags = i & 1 ? wire::WatchFlagWord : 0;
      w.relation = uint8_t(1 + i % 7);
      w.reference = 0x100;
      s.watchPoints.push_back(w);
    }
    s.screenSource = 1;
    s.debugParams = std::string(wire::DefaultDebugParams);
  });

  // The emulator's window and the plug-in in front of it.
  wm::WindowSystem windows;
  host_windows = &windows;
  const wm::Handle window = windows.registerWindow(
      wm::EmulatorWindowClass,
      [](wm::Handle, uint32_t, wm::WParam, wm::LParam) -> wm::LResult { return 1; });
  emu::host::DebugPluginSlot slot;
  if (slot.load(2, base::files::programFolder()) != 2) {
    std::fprintf(stderr, "bridge: libzqdebug.so not found beside the benchmark\n");
    return 1;
  }
  slot.init(reinterpret_cast<void*>(window));
  boot();
  const auto reply = windows.sendMessage(window, wire::WM_DBG_START, 0,
                                         int64_t(ORIGIN) << 16 | int64_t(program.size()));
  if (!reply.ok() || reply.value != wire::DbgStartAccepted) {
    std::fprintf(stderr, "bridge: the session did not start (%lld)\n",
                 static_cast<long long>(reply.value));
    return 1;
  }
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  const double fpsBridge = framesPerSecond(frames);

  // Round trips: a breakpoint in the loop, answered at once by the server.
  plugin_exec = machine::exec_instr_hook;
  machine::machine_bind_plugin_hooks(timedExec, machine::write_callback_hook);
  windows.sendMessage(window, wire::WM_DBG_BREAKPOINT, LOOP, 0);
  while (static_cast<int>(stop_ms.size()) < stops) machine::machine_run_frame();
  std::sort(stop_ms.begin(), stop_ms.end());
  const double median = stop_ms[stop_ms.size() / 2];

  std::printf(
      "bridge: %d frames: %.0f frames/s without the plug-in, %.0f with a session of "
      "100 breakpoints and 10 watch points: ratio %.2f (goal 0.5)\n",
      frames, fpsNone, fpsBridge, fpsBridge / fpsNone);
  std::printf(
      "bridge: stop-to-answer round trip over loopback: median %.3f ms, fastest %.3f, "
      "slowest %.3f of %zu stops (goal < 2 ms)\n",
      median, stop_ms.front(), stop_ms.back(), stop_ms.size());
  windows.sendMessage(window, wire::WM_DBG_STOP, 0, 0);
  machine::machine_bind_plugin_hooks(nullptr, nullptr);
  machine::set_machine_host(nullptr);
  std::filesystem::remove_all(runtime);
  return 0;
}
