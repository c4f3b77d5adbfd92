// Snapshots, captures, the disassembly listing and the monitor through the
// emulator's real window under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstring>
#include <deque>

#include "base/Files.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "tests/base/TempDir.h"

using namespace emu::host;

namespace {

QApplication& app() {
  static int argc = 1;
  static char arg0[] = "emuhost_capture_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct StepClock : PacingClock {
  int64_t t = 0;
  int64_t now() override { return t += 100; }
  int64_t frequency() override { return 1000000; }
  void sleep1ms() override { t += 1000; }
};

// The window with scripted file dialogs: each dialog takes the next name
// (a file in the test's folder), or cancels when none is left.
struct CaptureWindow {
  tvc::test::TempDir dir;
  StepClock clock;
  std::deque<std::string> names;
  std::vector<int> purposes;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::unique_ptr<MainWindow> w;

  CaptureWindow() {
    app();
    MainWindowOptions o;
    o.programFolder = dir.path();
    o.dataFolder = dir.path();
    o.registryFile = dir.file("Vextrel.ini");
    o.clock = &clock;
    o.fileDialogHook = [this](int purpose, std::string& name) {
      purposes.push_back(purpose);
      if (names.empty()) return false;
      name = dir.file(names.front());
      names.pop_front();
      return true;
    };
    o.messageBoxHook = [this](const std::string& t, const std::string& m) {
      boxes.emplace_back(t, m);
    };
    o.openGlAvailable = [] { return false; };
    w = std::make_unique<MainWindow>(o);
    w->startUp();
    w->show();
    QApplication::processEvents();
  }
  MainWindow* operator->() { return w.get(); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w.get(), &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w.get(), &up);
  }
};

std::vector<uint8_t> ramCopy() { return {machine::ram, machine::ram + 0x10000}; }

}  // namespace

TEST(CaptureCommands, SnapshotSavedAndLoadedThroughTheMenus) {
  CaptureWindow w;
  for (int f = 0; f < 5; ++f) machine::machine_run_frame();
  w.names = {"state.tvs"};
  w->command(cmd::SnapshotSave);
  ASSERT_EQ(w.purposes.back(), 19);
  ASSERT_EQ(base::files::fileSize(w.dir.file("state.tvs")), 99351u);
  const std::vector<uint8_t> saved = ramCopy();
  const uint64_t tstates = machine::z80.tstates;

  for (int f = 0; f < 5; ++f) machine::machine_run_frame();
  std::memset(machine::ram + 0x4000, 0x5A, 0x100);
  w.names = {"state.tvs"};
  w->command(cmd::SnapshotLoad);
  EXPECT_EQ(w.purposes.back(), 3);
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_TRUE(ramCopy() == saved);
  EXPECT_EQ(uint64_t{machine::z80.tstates}, tstates);

  // A damaged file: the box, and the machine as it was.
  std::vector<uint8_t> bad = *base::files::readFile(w.dir.file("state.tvs"));
  bad.resize(bad.size() - 1);
  ASSERT_TRUE(base::files::writeFile(w.dir.file("short.tvs"), bad));
  std::memset(machine::ram + 0x4000, 0xA5, 0x100);
  const std::vector<uint8_t> before = ramCopy();
  w.names = {"short.tvs"};
  w->command(cmd::SnapshotLoad);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Hiba!");
  EXPECT_EQ(w.boxes[0].second, "Ismeretlen snapshot formátum!");
  EXPECT_TRUE(ramCopy() == before);
  // A cancelled dialog does nothing.
  w->command(cmd::SnapshotSave);
  w->command(cmd::SnapshotLoad);
  EXPECT_EQ(w.boxes.size(), 1u);
}
