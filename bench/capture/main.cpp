// The AVI capture's cost: frames per second of the headless machine writing
// every frame (640x576, 8 bits, bottom-up) and its sound block into an AVI file
// beside the same run without a capture (goal: the capture under 30% slower),
// and a real-time run paced at 50 frames a second with the capture, counting
// the frames that missed their 20 ms slot (goal: 0).
// Then the emulator's own window (Qt's offscreen platform unless another is
// set) recording through each picture driver, speed limit off: frames per
// second with and without the capture (goal: 50 or more with it, real time).
//
//   bench_capture [frames for the rate, default 300] [seconds of real time, default 10]
// The real-time run writes about 18 MB a second into a temporary folder.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/Usage.h"
#include "bench/machine/BusyProgram.h"
#include "emu/host/AviWriter.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/crtc.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

// The headless host that writes each finished frame and each sound block into
// the AVI, as the emulator window does.
class CaptureHost : public machine::HeadlessHost {
 public:
  emu::host::AviWriter* avi = nullptr;
  std::vector<uint8_t> rows = std::vector<uint8_t>(640 * 576);
  void frame_pacing_step(uint32_t line) override {
    if (avi) {
      emu::host::frameBufferDib(machine::frame_buffer, machine::frame_line_extra == 0, rows.data());
      avi->writeFrame(rows.data());
    }
    HeadlessHost::frame_pacing_step(line);
  }
  void audio_out_write_frame(const int16_t* block) override {
    if (avi) avi->writeAudio(block, machine::SOUND_BLOCK);
    HeadlessHost::audio_out_write_frame(block);
  }
};

void start(CaptureHost& host) {
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");
  machine::sound_set_quality(1);
  machine::machine_reset();
  bench::loadBusyProgram();
}

double framesPerSecond(const std::string& avi, int frames) {
  CaptureHost host;
  start(host);
  emu::host::AviWriter writer;
  if (!avi.empty()) {
    if (!writer.open(avi, emu::host::AviVideoFormat{}, true)) std::exit(1);
    host.avi = &writer;
    machine::recording_kind = 2;  // as the window has it while an AVI capture runs
  }
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  if (!avi.empty()) writer.close();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  machine::recording_kind = 0;
  machine::set_machine_host(nullptr);
  ::unlink(avi.c_str());
  return frames / seconds;
}

// Frames whose emulation and capture ended after their 20 ms slot.
int lateFrames(const std::string& avi, int seconds, int& frames) {
  CaptureHost host;
  start(host);
  emu::host::AviWriter writer;
  if (!writer.open(avi, emu::host::AviVideoFormat{}, true)) std::exit(1);
  host.avi = &writer;
  machine::recording_kind = 2;
  frames = seconds * 50;
  int late = 0;
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    machine::machine_run_frame();
    const auto due = t0 + std::chrono::milliseconds(20) * (f + 1);
    if (Clock::now() > due)
      ++late;
    else
      std::this_thread::sleep_until(due);
  }
  writer.close();
  machine::recording_kind = 0;
  machine::set_machine_host(nullptr);
  ::unlink(avi.c_str());
  return late;
}

// The window's frames per second over `frames` frames, recording into `avi`
// when it is not empty.
double windowFramesPerSecond(emu::host::MainWindow& w, const std::string& avi, int frames,
                             std::string& answer) {
  if (!avi.empty()) {
    answer = avi;
    w.command(emu::host::cmd::AviCapture);
    if (machine::recording_kind != 2) std::exit(1);
  }
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    machine::machine_run_frame();
    QApplication::processEvents();
  }
  if (!avi.empty()) w.command(emu::host::cmd::AviCapture);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ::unlink(avi.c_str());
  return frames / seconds;
}

void windowRecording(const std::string& folder, int frames) {
  std::string answer;
  emu::host::MainWindowOptions o;
  o.programFolder = o.dataFolder = folder;
  o.registryFile = folder + "/Vextrel.ini";
  o.fileDialogHook = [&answer](int, std::string& name) {
    name = answer;
    return !name.empty();
  };
  o.messageBoxHook = [](const std::string&, const std::string& text,
                        machine::MachineHost::BoxIcon) {
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  emu::host::MainWindow w(o);
  w.startUp();
  w.show();
  QApplication::processEvents();
  if (w.settings().SyncSpeed) w.command(emu::host::cmd::SyncSpeed);  // flat out
  bench::loadBusyProgram();
  const struct {
    int driver;
    const char* name;
  } drivers[] = {{emu::host::DriverDirect3D9, "Direct3D 9 (window grab, 32 bits)"},
                 {emu::host::DriverDirectDraw, "DirectDraw (frame buffer, 8 bits)"}};
  for (const auto& d : drivers) {
    w.command(emu::host::cmd::DriverFirst + d.driver);
    double off = 0, on = 0;
    for (int i = 0; i < 3; ++i) {
      off = std::max(off, windowFramesPerSecond(w, "", frames, answer));
      on = std::max(on, windowFramesPerSecond(w, folder + "/window.avi", frames, answer));
    }
    std::printf("window, %s: without %.0f frames/s, with AVI %.0f frames/s (goal 50 or more)\n",
                d.name, off, on);
  }
  w.close();
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_capture [FRAMES [SECONDS]]\n"
    "Prints the headless machine's frames per second over FRAMES frames (300 when not given)\n"
    "without and with an AVI capture, the frames late in SECONDS seconds of real time (10 when\n"
    "not given) while capturing, and the emulator window's speed while it records.\n";

int main(int argc, char** argv) {
  const int frames = bench::countAt(argc, argv, 1, 2, 300, kUsage);
  const int seconds = bench::countAt(argc, argv, 2, 2, 10, kUsage);
  char folder[] = "/tmp/bench-capture-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string avi = std::string(folder) + "/bench.avi";
  double off = 0, on = 0;
  for (int i = 0; i < 3; ++i) {
    off = std::max(off, framesPerSecond("", frames));
    on = std::max(on, framesPerSecond(avi, frames));
  }
  int paced = 0;
  const int late = lateFrames(avi, seconds, paced);
  std::printf(
      "capture: without %.0f frames/s, with AVI %.0f frames/s, ratio %.2f (goal 0.70 or more); "
      "real time %d s: %d of %d frames late (goal 0)\n",
      off, on, on / off, seconds, late, paced);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  windowRecording(folder, frames);
  std::filesystem::remove_all(folder);
  return 0;
}
