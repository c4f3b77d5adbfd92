// Snapshots, captures, the disassembly listing and the monitor through the
// emulator's real window under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstring>
#include <deque>

#include "base/Files.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/Monitor.h"
#include "emu/host/MonitorView.h"
#include "emu/host/StatusBar.h"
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

namespace {

// A little program at 5000h in RAM, PC there, interrupts off.
void monitorProgram() {
  machine::io_out(0x02, 0x00);  // page 1: RAM
  const uint8_t code[] = {0x3E, 0x12, 0x06, 0x34, 0x00, 0x00, 0xC3, 0x00, 0x50};
  std::memcpy(machine::ram + 0x5000, code, sizeof code);
  machine::z80.PC = 0x5000;
  machine::z80.IFF1 = machine::z80.IFF2 = 0;
}

}  // namespace

TEST(MonitorWindow, OpenStepRunToScrollAndClose) {
  CaptureWindow w;
  w->resize(800, 700);
  QApplication::processEvents();
  monitorProgram();
  w->command(cmd::Monitor);
  ASSERT_TRUE(w->monitorMode());
  EXPECT_FALSE(w->emulationRunning());
  EXPECT_TRUE(w->isChecked(cmd::Monitor));
  EXPECT_EQ(w->windowTitle().toStdString(), "Vextrel - (Monitor)");
  MonitorView* view = w->monitorView();
  ASSERT_TRUE(view && view->isVisible());
  auto lines = [&] { return view->lines(); };
  ASSERT_GT(lines().size(), 8u);
  EXPECT_EQ(lines()[0].substr(0, 4), "AF :");
  EXPECT_EQ(lines()[1].substr(0, 4), "AF':");
  EXPECT_EQ(lines()[3], " 5000 3E 12       ld a,12h");
  EXPECT_EQ(lines()[4], " 5002 06 34       ld b,34h");
  EXPECT_EQ(lines()[7], " 5006 C3 00 50    jp 5000h");
  // Every whole row of the area is used.
  EXPECT_EQ(static_cast<int>(lines().size()), view->height() / view->lineHeight());

  // Enter: one instruction; the registers show it, the disassembly starts at PC.
  const uint64_t t0 = machine::z80.tstates;
  w.key(Qt::Key_Return);
  EXPECT_EQ(machine::z80.PC, 0x5002);
  EXPECT_EQ(machine::z80.A, 0x12);
  EXPECT_EQ(uint64_t{machine::z80.tstates} - t0, 7u);
  EXPECT_EQ(lines()[0].substr(0, 8), "AF :12" + lines()[0].substr(6, 2));
  EXPECT_NE(lines()[0].find(" PC:5002 |"), std::string::npos);
  EXPECT_EQ(lines()[3].substr(0, 5), " 5002");

  // Down twice: 5004, 5005; Up goes back by one instruction; Shift+Up by one byte.
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Down);
  EXPECT_EQ(lines()[3].substr(0, 5), " 5005");
  w.key(Qt::Key_Up);
  EXPECT_EQ(lines()[3].substr(0, 5), " 5004");
  w.key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(lines()[3].substr(0, 5), " 5003");
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Down);
  ASSERT_EQ(lines()[3].substr(0, 5), " 5006");  // 5003 is "inc b": one byte

  // F7: on until PC reaches the disassembly's first address.
  w.key(Qt::Key_F7);
  EXPECT_EQ(machine::z80.PC, 0x5006);
  EXPECT_EQ(machine::z80.B, 0x34);
  EXPECT_EQ(lines()[3].substr(0, 5), " 5006");
  // An address never reached: F7 gives up after 10001 instructions (the loop runs on).
  w.key(Qt::Key_PageDown);
  const uint64_t t1 = machine::z80.tstates;
  w.key(Qt::Key_F7);
  const uint64_t spent = uint64_t{machine::z80.tstates} - t1;
  EXPECT_GE(spent, 10001u * 4);
  EXPECT_LE(spent, 10001u * 10);

  // F2: the memory dump; Page Down moves it a page, the wheel two lines a notch.
  w.key(Qt::Key_F2);
  const int perRow = view->bytesPerRow();
  ASSERT_GE(perRow, 8);
  EXPECT_EQ(lines()[0].substr(0, 7), " 0000: ");
  w.key(Qt::Key_PageDown);
  const int rows = view->rows();
  char first[16];
  std::snprintf(first, sizeof first, " %04X: ", (perRow * rows) & 0xFFFF);
  EXPECT_EQ(lines()[0].substr(0, 7), first);
  w.key(Qt::Key_PageUp);
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  std::snprintf(first, sizeof first, " %04X: ", 2 * perRow);
  EXPECT_EQ(lines()[0].substr(0, 7), first);
  // The memory row: 5000h's bytes with the gap after the eighth.
  machine::ram[0x5008] = 0x41;

  // Closing: the machine runs again; reopening keeps the memory view and its place.
  w->command(cmd::Monitor);
  EXPECT_FALSE(w->monitorMode());
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(w->emulationRunning());
  EXPECT_FALSE(w->isChecked(cmd::Monitor));
  EXPECT_EQ(w->windowTitle().toStdString(), "Vextrel - (Újraindítva)");
  w->command(cmd::Monitor);
  EXPECT_EQ(lines()[0].substr(0, 7), first);
  w->command(cmd::Monitor);
}

TEST(MonitorWindow, MemoryRowLayout) {
  std::vector<uint8_t> mem(0x10000, 0);
  for (int i = 0; i < 20; ++i) mem[0x4000 + i] = static_cast<uint8_t>(0x3E + i * 3);
  mem[0x4013] = 0x80;
  Monitor m([&](uint16_t a) { return mem[a]; });
  m.view = Monitor::MEMORY;
  m.start[Monitor::MEMORY] = 0x4000;
  EXPECT_EQ(Monitor::bytesPerRow(760, 8), 20);
  const auto rows = m.memory(2, 20);
  EXPECT_EQ(rows[0],
            " 4000: 3E 41 44 47 4A 4D 50 53  56 59 5C 5F 62 65 68 6B 6E 71 74 80 "
            ":>ADGJMPSVY\\_behknqt.");
  EXPECT_EQ(rows[1].substr(0, 7), " 4014: ");
}

TEST(MonitorWindow, DisassemblyListingCommand) {
  CaptureWindow w;
  w->command(cmd::Disassembly);
  const auto text = base::files::readText(w.dir.file("disasm.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(0, 11), ". 0000h    ");
  EXPECT_GT(std::count(text->begin(), text->end(), '\n'), 20000);
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "disasm.txt saved.");
  // Twice: the file is replaced, not added to.
  w->command(cmd::Disassembly);
  EXPECT_EQ(base::files::readText(w.dir.file("disasm.txt"))->size(), text->size());
}
