// The emulator's real window under Qt's offscreen platform.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "base/ui/EventWait.h"
#include "emu/host/Dialogs.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/host/WindowHints.h"
#include "emu/host/WindowMessages.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/ChildProcess.h"
#include "tests/base/PipeWatch.h"
#include "tests/base/TempDir.h"
#include "tests/base/UnreadableFiles.h"
#include "tests/emuhost/WindowFixture.h"

using namespace emu::host;
using namespace tvc::test;

namespace {

// Colour code 15 (white) on emulated line 10, columns 100-199; else black.
void paintKnownFrame(int lineExtra) {
  std::memset(machine::frame_buffer, 0, machine::FRAME_BUFFER_SIZE);
  const int stride = 640 + lineExtra;
  for (int x = 100; x < 200; ++x) machine::frame_buffer[10 * stride + x] = 15;
  if (lineExtra)
    for (int x = 100; x < 200; ++x) machine::frame_buffer[10 * stride + 640 + x] = 15;
}

bool white(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }
bool black(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }

}  // namespace

TEST(MainWindowVideo, EachDriverPresentsAKnownFrame) {
  Window w;
  for (int driver : {DriverGdi, DriverDirectDraw, DriverDirect3D9}) {
    SCOPED_TRACE(driver);
    ASSERT_EQ(w->video_driver_switch(driver), 1);
    paintKnownFrame(driver == DriverGdi ? 640 : 0);
    w->present_frame();
    const QImage img = w->surface()->presentedImage();
    const QSize s = img.size();
    // Line 10 of 288 and column 150 of 640, scaled to the picture.
    const int sy = driver == DriverGdi ? 21 : (10 * s.height() + s.height() / 2) / 288;
    const int sx = driver == DriverGdi ? 150 : 150 * s.width() / 640;
    EXPECT_TRUE(white(img.pixel(sx, sy))) << std::hex << img.pixel(sx, sy);
    EXPECT_TRUE(black(img.pixel(sx, sy + s.height() / 10)));
    EXPECT_TRUE(black(img.pixel(s.width() * 3 / 4, sy)));
  }
}

// Every worker of Qt's shared thread pool held busy for up to 30 seconds:
// Qt converts and stretches some pictures on those threads and waits for
// them, and a wake-up lost in that wait froze the emulator's window on a busy
// machine. released() tells whether a paint had to wait for them.
namespace {

class QtWorkersHeld {
 public:
  QtWorkersHeld() {
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
      pool->start([this] {
        while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
    watchdog_ = std::thread([this] {
      for (int ms = 0; ms < 30000 && !done_; ms += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      release_ = true;
    });
  }
  ~QtWorkersHeld() {
    done_ = true;
    watchdog_.join();
    QThreadPool::globalInstance()->waitForDone();
  }
  bool released() const { return release_; }

 private:
  std::atomic<bool> release_{false}, done_{false};
  std::thread watchdog_;
};

}  // namespace

TEST(MainWindowVideo, TheIndexedDriversPaintWithoutQtsWorkerThreads) {
  Window w;
  QtWorkersHeld held;
  for (int driver : {DriverGdi, DriverDirectDraw}) {
    SCOPED_TRACE(driver);
    ASSERT_EQ(w->video_driver_switch(driver), 1);
    paintKnownFrame(driver == DriverGdi ? 640 : 0);
    w->present_frame();
    const QImage img = w->surface()->presentedImage();
    EXPECT_FALSE(held.released()) << "the paint waited for Qt's worker threads";
    EXPECT_FALSE(img.isNull());
  }
}

TEST(MainWindowVideo, GeometryPerDriver) {
  Window w;
  w->video_driver_switch(DriverGdi);
  QApplication::processEvents();
  EXPECT_EQ(w->screenContainer()->size(), QSize(640, 576));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());  // GDI has one fixed size
  EXPECT_EQ(machine::frame_line_extra, 640u);

  w->video_driver_switch(DriverDirectDraw);
  QApplication::processEvents();
  EXPECT_EQ(w->screenContainer()->size(), QSize(760, 576));
  EXPECT_EQ(machine::frame_line_extra, 0u);
  EXPECT_NE(w->minimumSize(), w->maximumSize());

  // Zoom changes the client area; GDI ignores it.
  w->command(cmd::Zoom23);
  QApplication::processEvents();
  EXPECT_EQ(w->screenContainer()->size(), QSize(501, 380));
  w->video_driver_switch(DriverGdi);
  w->command(cmd::Zoom2);
  QApplication::processEvents();
  EXPECT_EQ(w->screenContainer()->size(), QSize(640, 576));
}

// A zoom whose window would not fit the screen gives the largest that fits
// and says so; the whole window, status bar included, stays on the screen.
TEST(MainWindowVideo, ZoomThatDoesNotFitTheScreenFallsBackAndSaysSo) {
  Window w;
  w->video_driver_switch(DriverDirectDraw);
  QApplication::processEvents();
  const QRect available = w->screen()->availableGeometry();
  const struct {
    int id;
    double f;
    const char* name;
  } zooms[] = {{cmd::Zoom3, 3, "3x"},
               {cmd::Zoom2, 2, "2x"},
               {cmd::Zoom1, 1, "1x"},
               {cmd::Zoom23, 0.66, "2/3x"}};
  for (const auto& z : zooms) {
    w->statusBarWidget()->status_message(QString());
    w->command(z.id);
    QApplication::processEvents();
    const QSize asked(static_cast<int>(z.f * 760), static_cast<int>(z.f * 576));
    const QSize client = w->screenContainer()->size();
    const QString said = w->statusBarWidget()->partText(2);
    if (z.id == cmd::Zoom23) {
      EXPECT_EQ(client, asked);
    }
    const bool fell = client != asked;
    EXPECT_EQ(said.startsWith(QString("A ") + z.name + " nézet nem fér el a képernyőn"), fell)
        << z.name << ": " << said.toStdString();
    EXPECT_LE(w->frameGeometry().width(), available.width()) << z.name;
    EXPECT_LE(w->frameGeometry().height(), available.height()) << z.name;
  }
}

TEST(MainWindowVideo, FailedDriverStartFallsBackToGdi) {
  Window w({{"UseGDI", DriverOpenGL}});
  EXPECT_EQ(w->currentDriver(), DriverGdi);
  EXPECT_TRUE(w->isChecked(cmd::DriverFirst + DriverGdi));
  w->video_driver_switch(DriverDirect3D9);
  EXPECT_EQ(w->video_driver_switch(DriverOpenGL), 0);
  EXPECT_EQ(w->currentDriver(), DriverGdi);
  QApplication::processEvents();
  EXPECT_EQ(w->screenContainer()->size(), QSize(640, 576));
  // A stored number of no driver presents through GDI.
  Window seven({{"UseGDI", 7}});
  EXPECT_EQ(seven->currentDriver(), DriverGdi);
}

TEST(MainWindowVideo, OpenGlDriverWhenAvailable) {
  Window w;
  w.glAvailable = true;
  if (w->video_driver_switch(DriverOpenGL) != 1) GTEST_SKIP() << "no OpenGL here";
  paintKnownFrame(0);
  w->present_frame();
  const QImage img = w->surface()->presentedImage();
  if (img.isNull()) GTEST_SKIP() << "no framebuffer to read";
  const int sy = (10 * img.height() + img.height() / 2) / 288;
  EXPECT_TRUE(white(img.pixel(150 * img.width() / 640, sy)));
  EXPECT_TRUE(black(img.pixel(img.width() * 3 / 4, sy)));
}

// Each model of the menu names itself in the status bar's first part.
TEST(MainWindowCommands, ModelMenuShowsTheModelNameInTheStatusBar) {
  Window w;
  const char* const names[] = {"32kB/v1.2",  "32kB+/v1.2", "64kB/v1.2",
                               "64kB/v1.2c", "64kB/v2.1",  "64kB/v2.2"};
  for (int model = 0; model < 6; ++model) {
    w->command(cmd::ModelFirst + model);
    EXPECT_EQ(w->statusBarWidget()->partText(0).toStdString(), names[model]) << model;
  }
  w->command(cmd::ModelFirst + 2);
}

TEST(MainWindowCommands, TogglesChangeTheirState) {
  Window w;
  ASSERT_TRUE(w->statusBarWidget());
  EXPECT_EQ(w->statusBarWidget()->partText(0), "64kB/v1.2");

  w->command(cmd::Pause);
  EXPECT_TRUE(w->userPaused());
  EXPECT_FALSE(w->emulationRunning());
  EXPECT_EQ(w->windowTitle(), "Vextrel - (Felfüggesztve)");
  w->command(cmd::Pause);
  EXPECT_TRUE(w->emulationRunning());
  EXPECT_EQ(w->windowTitle(), "Vextrel - (Újraindítva)");

  const bool sync = w->settings().SyncSpeed;
  w->command(cmd::SyncSpeed);
  EXPECT_NE(w->settings().SyncSpeed != 0, sync);
  EXPECT_EQ(w->isChecked(cmd::SyncSpeed), w->settings().SyncSpeed != 0);

  w->command(cmd::StatusBar);
  EXPECT_EQ(w->statusBarWidget(), nullptr);
  w->status_message("silent");  // no status bar: nothing happens
  w->command(cmd::StatusBar);
  ASSERT_TRUE(w->statusBarWidget());

  w->command(cmd::BlackAndWhite);
  EXPECT_TRUE(w->settings().BlackAndWhite);

  // Sound quality: the chosen item only; during nothing else.
  w->command(cmd::SoundFirst + 3);
  EXPECT_EQ(w->settings().Sound, 16u);
  EXPECT_TRUE(w->isChecked(cmd::SoundFirst + 3));
  EXPECT_FALSE(w->isChecked(cmd::SoundFirst + 1));

  w->command(cmd::KeyMappingFirst + 1);
  EXPECT_EQ(w->settings().KeyMapping, 1u);
  EXPECT_TRUE(w->isChecked(cmd::KeyMappingFirst + 1));
  // Raw keys need native key codes, which only X11 gives.
  w->command(cmd::KeyMappingFirst + 0);
  const uint32_t inEffect = QGuiApplication::platformName() == "xcb" ? 0 : 2;
  EXPECT_EQ(w->settings().KeyMapping, inEffect);
  EXPECT_TRUE(w->isChecked(cmd::KeyMappingFirst + static_cast<int>(inEffect)));

  w->command(cmd::ModelFirst + 5);
  EXPECT_EQ(machine::current_model, 5);
  EXPECT_EQ(w->statusBarWidget()->partText(0), "64kB/v2.2");
}

TEST(MainWindowCommands, BackgroundToggleKeepsAPause) {
  Window w;
  w->command(cmd::Pause);
  w->command(cmd::RunInBackground);
  EXPECT_TRUE(w->settings().RunInBackground);
  EXPECT_FALSE(w->emulationRunning());
  EXPECT_TRUE(w->userPaused());
}

TEST(MainWindowCommands, FullScreenIsIgnoredWithGdi) {
  Window w;
  w->video_driver_switch(DriverGdi);
  w->command(cmd::FullScreen);
  EXPECT_FALSE(w->fullScreen());
  w->video_driver_switch(DriverDirect3D9);
  w->command(cmd::FullScreen);
  EXPECT_TRUE(w->fullScreen());
  EXPECT_EQ(w->statusBarWidget(), nullptr);
  EXPECT_FALSE(w->menuBar()->isVisible());
  w->command(cmd::FullScreen);
  EXPECT_FALSE(w->fullScreen());
  ASSERT_TRUE(w->statusBarWidget());
  EXPECT_EQ(w->statusBarWidget()->partText(0), "64kB/v1.2");
}

TEST(MainWindowCommands, FilesGoToTheDataFolder) {
  Window w;
  // Every run leaves the printer file behind; the memory dump lands beside it.
  EXPECT_TRUE(base::files::isRegularFile(w.dir.file("printer.txt")));
  w->command(cmd::MemoryDump);
  EXPECT_EQ(base::files::fileSize(w.dir.file("memdump.bin")), 65536u);
}

TEST(MainWindowCommands, PageDownStepsOneFrameWhilePaused) {
  Window w;
  w->command(cmd::Pause);
  const uint64_t before = machine::z80.tstates;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(w.w.get(), &down);
  const uint64_t after = machine::z80.tstates;
  EXPECT_GE(after - before, 62500u);
  EXPECT_LT(after - before, 62500u + 30);
  EXPECT_TRUE(w->userPaused());
}

TEST(MainWindowCommands, ClipboardCopyConvertsScreenRam) {
  Window w;
  std::memset(machine::ram + 0x100, 0x20, 1536);
  machine::ram[0x100] = 0x01;
  machine::ram[0x101] = 0x85;
  machine::ram[0x102] = 0x90;
  w->command(cmd::Copy);
  const QString text = QApplication::clipboard()->text();
  EXPECT_EQ(text.size(), 1536);
  EXPECT_EQ(text.left(3), QString::fromUtf8("AŐá"));
}

TEST(MainWindowCommands, MemorySaveAsCasWritesTheChosenRange) {
  Window w({}, {}, true);
  for (int i = 0; i < 0x10000; ++i) machine::ram[i] = static_cast<uint8_t>(i * 7);
  // The BASIC program's start and end: 19EFh and 1DD7h (1000 bytes).
  machine::ram[0x1720] = 0xEF, machine::ram[0x1721] = 0x19;
  machine::ram[0x1726] = 0xD7, machine::ram[0x1727] = 0x1D;
  const std::string ram(reinterpret_cast<const char*>(machine::ram), 0x10000);

  struct Case {
    const char* file;
    const char* start;  // typed into the fields; nullptr keeps the prefilled text
    const char* end;
    std::string want;  // the file's bytes; empty: no file
  } cases[] = {
      {"all", nullptr, nullptr, machine::cas_header(1000, false) + ram.substr(0x19EF, 1000)},
      {"four", nullptr, "19f3", machine::cas_header(4, false) + ram.substr(0x19EF, 4)},
      // A field that is no number keeps its prefilled value: start = end.
      {"empty", "xyz", "19EF", machine::cas_header(0, false)},
      {"reversed", nullptr, "0100", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    bool seen = false;
    answerFileDialog([&](QFileDialog& d) {
      seen = true;
      EXPECT_EQ(d.windowTitle(), "Memóriaterület mentése CAS formátumban...");
      auto* start = d.findChild<QLineEdit*>("memoryRangeStart");
      auto* end = d.findChild<QLineEdit*>("memoryRangeEnd");
      if (!start || !end) {
        ADD_FAILURE() << "no memory-range panel";
        return false;
      }
      EXPECT_EQ(start->text(), "19EF");
      EXPECT_EQ(end->text(), "1DD7");
      bool label = false;
      for (QLabel* l : d.findChildren<QLabel*>()) label |= l->text() == "Memóriatartomány:";
      EXPECT_TRUE(label);
      if (c.start) start->setText(c.start);
      if (c.end) end->setText(c.end);
      typeFileName(d, w.dir.file(c.file));
      return true;
    });
    w->action(cmd::CasSaveMemory)->trigger();
    EXPECT_TRUE(seen);
    // Saved with the default extension.
    const auto got = base::files::readFile(w.dir.file(std::string(c.file) + ".cas"));
    if (c.want.empty()) {
      EXPECT_FALSE(got);
      EXPECT_EQ(w->statusBarWidget()->partText(2), "Hibás memóriatartomány: 19EF-0100.");
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(std::string(got->begin(), got->end()), c.want);
    }
  }
  // Cancel writes nothing.
  answerFileDialog([&](QFileDialog& d) {
    typeFileName(d, w.dir.file("cancelled"));
    return false;
  });
  w->action(cmd::CasSaveMemory)->trigger();
  EXPECT_FALSE(base::files::exists(w.dir.file("cancelled.cas")));
}

TEST(MainWindowCommands, VideoDialogClampsAndCancelRestores) {
  Window w;
  w->command(cmd::VideoSettings);
  VideoDialog* d = w->videoDialog();
  ASSERT_TRUE(d);
  d->fields[3]->setText("250");
  emit d->fields[3]->textEdited("250");
  EXPECT_EQ(d->fields[3]->text(), "100");
  EXPECT_EQ(w->settings().display.gamma, 100u);
  d->sliders[0]->setValue(10);
  EXPECT_EQ(w->settings().display.saturation, 10u);
  d->restoreConfirmed();  // Cancel
  EXPECT_EQ(w->settings().display, DisplayAdjust{});
}

TEST(MainWindowKeys, KeyEventsReachTheMatrix) {
  Window w({{"KeyMapping", 2}});
  w->activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(w->isActiveWindow());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
  QApplication::sendEvent(w.w.get(), &down);
  EXPECT_EQ(w->keyboard_read(0), 0xFF & ~0x40);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, "1");
  QApplication::sendEvent(w.w.get(), &up);
  EXPECT_EQ(w->keyboard_read(0), 0xFF);

  // While another window is active every row reads FFh; the machine runs on
  // while that window is the program's own (the modeless video settings).
  QApplication::sendEvent(w.w.get(), &down);
  w->command(cmd::VideoSettings);
  w->videoDialog()->activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(w->videoDialog()->isActiveWindow());
  EXPECT_EQ(w->keyboard_read(0), 0xFF);
  EXPECT_TRUE(w->emulationRunning());
  // The program losing the focus stops it, unless it runs in the background.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(w->emulationRunning());
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(w->emulationRunning());
  w->videoDialog()->hide();
  w->activateWindow();
  QApplication::processEvents();

  // Symbolic: "!" typed on any layout is the TVC's Shift+4.
  w->command(cmd::KeyMappingFirst + 1);
  QKeyEvent bang(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!");
  QApplication::sendEvent(w.w.get(), &bang);
  EXPECT_EQ(w->keyboard_read(0), 0xFF & ~0x80);  // row 0 column 0 is "4"
  EXPECT_EQ(w->keyboard_read(6), 0xFF & ~0x08);  // then the TVC Shift
}

TEST(MainWindowSettings, CommandLineSwitchesAndSaveAtExit) {
  Window w;
  w->runCommandLine({"/m64p", "/w", "/f", "/h"});
  EXPECT_EQ(machine::current_model, 5);
  EXPECT_EQ(w->settings().SyncSpeed, 0u);
  EXPECT_EQ(w->settings().Sound, 0u);
  EXPECT_TRUE(w->isChecked(cmd::SoundFirst));
  w->save_settings();
  base::Registry reg(kSettingsKey, w.dir.file("Vextrel.ini"));
  EXPECT_EQ(reg.readDword("Model"), 5u);
  EXPECT_EQ(reg.readDword("SyncSpeed"), 0u);
  EXPECT_EQ(reg.readDword("Sound"), 0u);
  // A switch keeps the stored black-and-white setting.
  EXPECT_EQ(reg.readDword("BlackAndWhite"), 0u);
}

TEST(MainWindowSettings, StartAndExitLeaveAnUnchangedSettingsFileAlone) {
  app();
  tvc::test::TempDir dir;
  const std::string ini = dir.file("Vextrel.ini");
  FakeClock clock;
  auto startAndExit = [&] {
    MainWindowOptions o;
    o.programFolder = dir.path();
    o.dataFolder = dir.path();
    o.registryFile = ini;
    o.clock = &clock;
    o.fileDialogHook = [](int, std::string&) { return false; };
    o.messageBoxHook = [](const std::string&, const std::string&, machine::MachineHost::BoxIcon) {};
    o.openGlAvailable = [] { return false; };
    MainWindow w(o);
    w.startUp();
    w.show();
    QApplication::processEvents();
    w.save_settings();
  };
  startAndExit();  // the first run writes the defaults
  auto text = base::files::readText(ini);
  ASSERT_TRUE(text);
  ASSERT_NE(text->find("Model=2"), std::string::npos) << *text;
  // A note and a line the emulator does not know, added by hand.
  const std::string edited = "; my emulator\n" + *text + "Unknown line\n";
  ASSERT_TRUE(base::files::writeFile(ini, edited));
  struct stat before {};
  ASSERT_EQ(::stat(ini.c_str(), &before), 0);
  startAndExit();
  startAndExit();
  struct stat after {};
  ASSERT_EQ(::stat(ini.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // never rewritten
  EXPECT_EQ(base::files::readText(ini), edited);
}

TEST(MainWindowSettings, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  app();
  for (const tvc::test::UnreadableWay& u : tvc::test::kUnreadableWays) {
    SCOPED_TRACE(u.name);
    tvc::test::TempDir dir;
    const std::string ini = dir.file("Vextrel.ini");
    if (!u.make(ini, "[Software\\Emulators\\Vextrel]\nModel=5\n; my notes\n")) {
      std::printf("%s: not possible here, skipped\n", u.name);
      continue;
    }
    const std::string before = tvc::test::fileIdentity(ini);
    FakeClock clock;
    std::vector<std::string> boxes;
    MainWindowOptions o;
    o.programFolder = dir.path();
    o.dataFolder = dir.path();
    o.registryFile = ini;
    o.clock = &clock;
    o.fileDialogHook = [](int, std::string&) { return false; };
    o.messageBoxHook = [&boxes](const std::string&, const std::string& text,
                                machine::MachineHost::BoxIcon) { boxes.push_back(text); };
    o.openGlAvailable = [] { return false; };
    {
      MainWindow w(o);
      w.startUp();
      w.show();
      QApplication::processEvents();
      EXPECT_EQ(w.settings().Model, 2u);  // the default, not the file's 5
      // A setting changed from the menu, then the exit's save.
      w.action(cmd::StatusBar)->trigger();
      w.save_settings();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("A beállítások file-ja nem olvasható (" + ini + ": ", 0), 0u)
        << boxes[0];
    EXPECT_EQ(tvc::test::fileIdentity(ini), before);
  }
}

TEST(MainWindowCommands, ABadCasOnTheCommandLineIsReportedInTheStatusBarAndNothingTyped) {
  Window w;
  const std::string path = w.dir.file("note.cas");
  ASSERT_TRUE(base::files::writeFile(path, std::string("hello")));  // five bytes of text
  w->runCommandLine({path});
  ASSERT_NE(w->statusBarWidget(), nullptr);
  EXPECT_TRUE(w->statusBarWidget()->partText(2).startsWith(
      QString::fromStdString("Hibás CAS fájl: " + path)))
      << w->statusBarWidget()->partText(2).toStdString();
  EXPECT_FALSE(machine::autotype_pending());
}

// A pipe where the printer's file stands (in the data folder) does not keep
// the emulator from starting: it is refused in the status line, as a save
// is, and the machine runs on; printed bytes go nowhere.
TEST(MainWindowSettings, APipeAsThePrintersFileIsRefusedAtStart) {
  std::unique_ptr<PipeWatch> pipe;
  Window w({}, [&](base::Registry&, TempDir& dir) {
    pipe = std::make_unique<PipeWatch>(dir.file("printer.txt"));
  });
  ASSERT_TRUE(pipe && pipe->made());
  ASSERT_TRUE(w->statusBarWidget());
  w->runCommandLine({});
  for (int i = 0; i < 5; ++i) w->loopOnce();
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(),
            "printer.txt mentése nem sikerült (" + pipe->path() +
                ": nem szabályos fájl, nem írható felül).");
  w->printer_put_char('A');
  w->printer_put_char(13);
  const uint64_t before = machine::z80.tstates;
  for (int i = 0; i < 5; ++i) w->loopOnce();
  EXPECT_NE(machine::z80.tstates, before);
  EXPECT_FALSE(pipe->stop()) << "the emulator waited on the pipe";
}

// The program folder of the test window holds no ROM images: the message
// that says so is sent while the machine is set up, before the status bar
// exists, and must still be on the status line once the window runs.
TEST(MainWindowSettings, MissingRomMessageStaysOnTheStatusLine) {
  Window w;
  ASSERT_TRUE(w->statusBarWidget());
  w->runCommandLine({});
  for (int i = 0; i < 5; ++i) w->loopOnce();
  EXPECT_TRUE(w->statusBarWidget()->partText(2).startsWith("Hiányzó ROM-kép: sys12.rom"))
      << w->statusBarWidget()->partText(2).toStdString();
}

// The stored driver number is written back as it was given, also when that
// driver is presented through another one; a choice from the menu is kept.
TEST(MainWindowSettings, UseGdiKeepsItsValue) {
  for (uint32_t stored : {7u, 3u}) {
    Window w({{"UseGDI", stored}});
    EXPECT_EQ(w->currentDriver(), DriverGdi);
    w->save_settings();
    EXPECT_EQ(base::Registry(kSettingsKey, w.dir.file("Vextrel.ini")).readDword("UseGDI"), stored);
  }
  Window w;
  w->command(cmd::DriverFirst + DriverDirect3D9);
  w->save_settings();
  EXPECT_EQ(base::Registry(kSettingsKey, w.dir.file("Vextrel.ini")).readDword("UseGDI"), 2u);
}

// A card ROM named by the settings is bound to slot 0 with its menu items.
TEST(MainWindowSettings, StoredCardShowsInTheMenus) {
  std::string card;
  Window w({}, [&card](base::Registry& reg, tvc::test::TempDir& dir) {
    std::string rom(0x2000, '\xFF');
    rom.replace(0, 4, "MOPS");
    rom.replace(5, 5, "SndMx");
    card = dir.file("sndmx.rom");
    ASSERT_TRUE(base::files::writeFile(card, rom));
    reg.writeString("IOCard", card);
  });
  EXPECT_EQ(machine::slot_names[0], card);
  EXPECT_EQ(w->action(cmd::CardAttachFirst)->text().toStdString(), "&1. kártyahely : " + card);
  EXPECT_TRUE(w->action(cmd::CardRemoveFirst)->isEnabled());
  EXPECT_FALSE(w->action(cmd::CardRemoveFirst + 1)->isEnabled());
  w->command(cmd::CardRemoveFirst);
  EXPECT_TRUE(machine::slot_names[0].empty());
  EXPECT_EQ(w->action(cmd::CardAttachFirst)->text(), "&1. kártyahely : <üres>");
  EXPECT_FALSE(w->action(cmd::CardRemoveFirst)->isEnabled());
}

TEST(MainWindowSettings, StatusBarOffAtStart) {
  Window w({{"StatusBar", 0}});
  EXPECT_EQ(w->statusBarWidget(), nullptr);
  EXPECT_FALSE(w->isChecked(cmd::StatusBar));
}

TEST(ConfigDialogTest, CustomAndBackRestoresTheStandardModel) {
  app();
  MachineConfig cfg;
  cfg.model = cfg.standardModel = 4;
  ConfigDialog d(cfg, nullptr);
  auto* form = d.findChild<QFormLayout*>();
  ASSERT_TRUE(form);
  // The custom lists with their labels, the (empty) CPU multiplier among them,
  // follow the custom choice.
  const auto customShown = [&](bool on) {
    for (QComboBox* list : {d.sysList, d.extList, d.ramList, d.cpuMultiplier}) {
      EXPECT_EQ(list->isEnabled(), on);
      ASSERT_TRUE(form->labelForField(list));
      EXPECT_EQ(form->labelForField(list)->isEnabled(), on);
    }
  };
  customShown(false);
  d.customButton->click();
  customShown(true);
  EXPECT_EQ(d.cpuMultiplier->count(), 0);
  EXPECT_FALSE(d.modelList->isEnabled());
  EXPECT_FALSE(d.sysPath->isEnabled());
  d.sysList->setCurrentIndex(3);  // own SYS ROM: its path field opens
  EXPECT_TRUE(d.sysPath->isEnabled());
  EXPECT_TRUE(d.result().changed);
  d.standardButton->click();
  d.accept();
  EXPECT_EQ(d.result().model, 4);
}

TEST(ConfigDialogTest, SpeedOrPatternAloneChangesNoMachine) {
  app();
  MachineConfig cfg;
  ConfigDialog d(cfg, nullptr);
  d.speedBox->setCurrentText("200");
  d.startupBox->setCurrentText("Random");
  d.accept();
  EXPECT_FALSE(d.result().changed);
  EXPECT_EQ(speedFromText(d.result().speedText), 200u);
  EXPECT_EQ(startupPatternFromText(d.result().startupText), -1);
  EXPECT_EQ(startupPatternFromText("32"), 32);
  EXPECT_EQ(startupPatternFromText("999"), 255);  // clamped to a byte
  EXPECT_EQ(startupPatternFromText("x"), 0);
  EXPECT_EQ(speedFromText("5"), 5u);  // the caller ignores speeds below 10
}

// The largest window keeps the picture at 380:288 inside the work area,
// limited by its height on a wide screen and by its width on a tall one.
TEST(WindowHintsTest, MaximisedSizeFitsThePictureToTheWorkArea) {
  struct Case {
    QRect available;
    QSize frame, chrome, want;
  } cases[] = {
      {{0, 0, 1280, 1024}, {0, 0}, {0, 44}, {1280, 970 + 44}},
      {{0, 0, 1920, 1080}, {10, 30}, {0, 44}, {1327, 1006 + 44}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(maximisedWindowSize(c.available, c.frame, c.chrome), c.want) << c.available.width();
}

// On X11 the window manager is told the picture's aspect (over the menu and
// status bars as base size) and the maximised limit while 4:3 is kept, and
// nothing of it otherwise. Runs under Xvfb; elsewhere there are no such hints.
TEST(MainWindowX11, WindowManagerHintsFollowTheAspectSetting) {
  Window w;
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X11";
  constexpr uint32_t kPMinSize = 1 << 4, kPMaxSize = 1 << 5, kPAspect = 1 << 7;
  w->video_driver_switch(DriverDirectDraw);
  QApplication::processEvents();
  auto hints = readWindowHints(w.w.get());
  ASSERT_EQ(hints.size(), 18u);
  EXPECT_TRUE(hints[0] & kPMinSize);  // Qt's own entries stay
  ASSERT_TRUE(hints[0] & kPAspect);
  EXPECT_EQ(uint64_t{hints[11]} * 288, uint64_t{hints[12]} * 380);  // min aspect 380:288
  EXPECT_EQ(uint64_t{hints[13]} * 288, uint64_t{hints[14]} * 380);  // max aspect
  const int chrome = w->height() - w->screenContainer()->height();
  EXPECT_EQ(hints[15], 0u);
  EXPECT_EQ(static_cast<int>(hints[16]), chrome);
  ASSERT_TRUE(hints[0] & kPMaxSize);
  const QSize max =
      maximisedWindowSize(w->screen()->availableGeometry(),
                          w->frameGeometry().size() - w->geometry().size(), QSize(0, chrome));
  EXPECT_EQ(QSize(int(hints[7]), int(hints[8])), max);

  w->command(cmd::KeepAspectRatio);  // off
  hints = readWindowHints(w.w.get());
  EXPECT_FALSE(hints[0] & kPAspect);
  EXPECT_FALSE(hints[0] & kPMaxSize);
  w->command(cmd::KeepAspectRatio);  // on again
  EXPECT_TRUE(readWindowHints(w.w.get())[0] & kPAspect);

  // GDI has one fixed size and no aspect of its own.
  w->video_driver_switch(DriverGdi);
  QApplication::processEvents();
  hints = readWindowHints(w.w.get());
  EXPECT_FALSE(hints[0] & kPAspect);
  EXPECT_EQ(QSize(int(hints[7]), int(hints[8])), w->size());
}

// The window as "TVCWindow": host requests through the program's one
// WindowSystem, from this process and from another one.
struct MessagingWindow : Window {
  tvc::test::TempDir runtime;
  base::winmsg::WindowSystem& windows = hostWindowSystem();
  base::winmsg::Handle handle = 0;
  MessagingWindow() {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string error;
    EXPECT_TRUE(w->enableWindowMessages(&error)) << error;
    handle = w->windowMessages()->handle();
  }
  base::winmsg::LResult send(uint32_t msg, uint64_t wParam = 0, int64_t lParam = 0) {
    auto r = windows.sendMessage(handle, msg, wParam, lParam);
    EXPECT_TRUE(r.ok());
    return r.value;
  }
};

TEST(MainWindowMessages, HostRequestsInsideTheProcess) {
  MessagingWindow mw;
  ASSERT_NE(mw.handle, 0u);
  // The instance a plug-in finds in the program.
  auto lookup = reinterpret_cast<base::winmsg::HostWindowSystemFunc>(
      ::dlsym(RTLD_DEFAULT, base::winmsg::HostWindowSystemSymbol));
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup(), &mw.windows);
  EXPECT_EQ(mw.windows.findWindow("TVCWindow"), mw.handle);

  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_FRAME_WIDTH), mw->frameGeometry().width());
  base::winmsg::LResult fromThread = -1;
  std::thread([&] { fromThread = mw.send(base::winmsg::WM_HOST_FRAME_WIDTH); }).join();
  EXPECT_EQ(fromThread, 0) << "widgets are not touched from another thread";
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_PLACE_TOPMOST, 120, 64), 1);
  EXPECT_TRUE(mw->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(mw->isVisible()) << "still shown after the flag changed";
  EXPECT_EQ(mw->pos(), QPoint(120, 64));
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SET_TOPMOST, 0), 1);
  EXPECT_FALSE(mw->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The debugger's placement moves the window without keeping it on top.
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_PLACE, 200, 80), 1);
  EXPECT_EQ(mw->pos(), QPoint(200, 80));
  EXPECT_FALSE(mw->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_RAISE), 1);
  EXPECT_FALSE(mw->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_ACTIVATE), 1);
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_BEEP), 1);

  // A red 2x2 picture stretched over the screen area, then the screen back.
  const std::vector<uint8_t> rgb = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  base::winmsg::HostPicture picture{rgb.data(), 2, 2, 6};
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SHOW_PICTURE, 0, reinterpret_cast<int64_t>(&picture)), 1);
  ASSERT_TRUE(mw->windowMessages()->pictureShown());
  const QImage shown = mw->screenContainer()->grab().toImage();
  const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
  EXPECT_TRUE(qRed(centre) > 200 && qGreen(centre) < 40 && qBlue(centre) < 40);
  base::winmsg::HostPicture bad{rgb.data(), 2, 2, 5};  // stride too small
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SHOW_PICTURE, 0, reinterpret_cast<int64_t>(&bad)), 0);
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_RELEASE_SCREEN), 1);
  EXPECT_FALSE(mw->windowMessages()->pictureShown());
}

// The debugger's picture of the screen is drawn without Qt's worker threads
// too, and shows its colours.
TEST(MainWindowMessages, TheDebuggersPictureIsPaintedWithoutQtsWorkerThreads) {
  MessagingWindow mw;
  constexpr int kWidth = 512, kHeight = 256;
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 2] = 255;  // blue
  base::winmsg::HostPicture picture{rgb.data(), kWidth, kHeight, kWidth * 3};
  QtWorkersHeld held;
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SHOW_PICTURE, 0, reinterpret_cast<int64_t>(&picture)), 1);
  const QImage shown = mw->screenContainer()->grab().toImage();
  EXPECT_FALSE(held.released()) << "the paint waited for Qt's worker threads";
  const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
  EXPECT_TRUE(qRed(centre) < 40 && qGreen(centre) < 40 && qBlue(centre) > 200)
      << std::hex << centre;
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_RELEASE_SCREEN), 1);
}

// A debug session runs the machine whatever its pause and focus state. At
// its end the user's pause comes back, while the program goes on in the
// background (without RunInBackground) until the window is next activated.
TEST(MainWindowMessages, ADebugSessionRunsTheMachineAndItGoesOnAfterTheStop) {
  MessagingWindow mw;
  ASSERT_EQ(mw->settings().RunInBackground, 0u);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(mw->framesRun());
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_DEBUG_SESSION, 1), 1);
  EXPECT_TRUE(mw->framesRun());
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_DEBUG_SESSION, 0), 1);
  EXPECT_TRUE(mw->framesRun()) << "the debugged program goes on after Stop";
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(mw->framesRun()) << "left by the user: the usual rule again";

  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  mw->command(cmd::Pause);
  EXPECT_FALSE(mw->framesRun());
  mw.send(base::winmsg::WM_HOST_DEBUG_SESSION, 1);
  EXPECT_TRUE(mw->framesRun()) << "a paused emulator runs the debugged program";
  mw.send(base::winmsg::WM_HOST_DEBUG_SESSION, 0);
  EXPECT_FALSE(mw->framesRun()) << "the user's pause is back";
  EXPECT_TRUE(mw->userPaused());
}

// While a plug-in holds the GUI thread (a stopped target) it asks the window
// to serve its events: a close request is carried out and reported.
TEST(MainWindowMessages, ServingTheWindowDuringAStopHandlesTheCloseBox) {
  MessagingWindow mw;
  mw->show();
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SERVE_WINDOW), 1);
  EXPECT_FALSE(mw->quitRequested());
  QCoreApplication::postEvent(mw.w.get(), new QCloseEvent);
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_SERVE_WINDOW), base::winmsg::HostServeClosing);
  EXPECT_TRUE(mw->quitRequested());
}

TEST(MainWindowMessages, AProcedureInFrontAndRestored) {
  MessagingWindow mw;
  namespace wm = base::winmsg;
  wm::WindowProc host;
  host = mw.windows.setWindowProc(
      mw.handle, [&](wm::Handle h, uint32_t m, wm::WParam w, wm::LParam l) -> wm::LResult {
        if (m == base::debuglink::WM_DBG_START) return base::debuglink::DbgStartAccepted;
        return wm::WindowSystem::callWindowProc(host, h, m, w, l);
      });
  EXPECT_EQ(mw.send(base::debuglink::WM_DBG_START, 1, 2), 1968);
  EXPECT_EQ(mw.send(base::winmsg::WM_HOST_FRAME_WIDTH), mw->frameGeometry().width());
  mw.windows.setWindowProc(mw.handle, host);
  EXPECT_EQ(mw.send(base::debuglink::WM_DBG_START, 1, 2), 0) << "no plug-in: no session";
}

// The other process of AnotherProcessIsServedByTheEventLoop: this program run
// again with TVC_WINDOW_PEER="<handle>,<frame width>" plays the peer before
// any test starts, and exits with its result. A fork would copy a process
// whose window threads already run.
class WindowPeer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* peer = std::getenv("TVC_WINDOW_PEER")) ::_exit(run(peer));
  }

 private:
  static int run(const char* peer) {
    char* rest = nullptr;
    const auto handle = static_cast<base::winmsg::Handle>(std::strtoull(peer, &rest, 10));
    const long frameWidth = std::strtol(rest + 1, nullptr, 10);
    base::winmsg::WindowSystem theirs;
    const auto h = theirs.findWindow("TVCWindow");
    if (h != handle) return 2;
    if (theirs.sendMessage(h, base::winmsg::WM_HOST_FRAME_WIDTH, 0, 0).value != frameWidth)
      return 3;
    if (theirs.sendMessage(h, base::winmsg::WM_HOST_SHOW_PICTURE, 0, 0x1000).value != 0) return 4;
    return 0;
  }
};
[[maybe_unused]] ::testing::Environment* const windowPeer =
    ::testing::AddGlobalTestEnvironment(new WindowPeer);

// Another process reaches the window through the program's event loop; a
// pointer from it is never used.
TEST(MainWindowMessages, AnotherProcessIsServedByTheEventLoop) {
  MessagingWindow mw;
  const int frameWidth = mw->frameGeometry().width();
  const pid_t child = tvc::test::spawnSelf(
      "MainWindowMessages.AnotherProcessIsServedByTheEventLoop",
      {"TVC_WINDOW_PEER=" + std::to_string(mw.handle) + "," + std::to_string(frameWidth)});
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended =
      base::ui::serveEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, 120000);
  if (!ended) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
  ASSERT_TRUE(ended) << "the other process never ended";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(mw->windowMessages()->pictureShown());
}

namespace {

// The other process of AModalDialogStillAnswersAndSaysItIsOpen: run again
// with TVC_DIALOG_PEER="<handle>", it asks the window whether it shows a
// dialog until it does (the test opens one), checks that the window still
// answers then, and exits with its result.
class DialogPeer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* peer = std::getenv("TVC_DIALOG_PEER")) ::_exit(run(peer));
  }

 private:
  static int run(const char* peer) {
    const auto handle = static_cast<base::winmsg::Handle>(std::strtoull(peer, nullptr, 10));
    base::winmsg::WindowSystem theirs;
    for (int i = 0; i < 1200; ++i) {
      const auto reply = theirs.sendMessage(handle, base::winmsg::WM_HOST_IN_DIALOG, 0, 0, 60000);
      if (!reply.ok()) return 2;
      if (reply.value == 1) {
        if (!theirs.sendMessage(handle, base::winmsg::WM_NULL, 0, 0, 60000).ok()) return 3;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 4;
  }
};
[[maybe_unused]] ::testing::Environment* const dialogPeer =
    ::testing::AddGlobalTestEnvironment(new DialogPeer);

}  // namespace

// The emulator's own file dialog open (File / Autostart): another process
// still gets its answers, through the dialog's event loop, and learns that
// a dialog is open; once it has closed the window says none is.
TEST(MainWindowMessages, AModalDialogStillAnswersAndSaysItIsOpen) {
  Window w({}, {}, true);
  TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::string error;
  ASSERT_TRUE(w->enableWindowMessages(&error)) << error;
  const base::winmsg::Handle handle = w->windowMessages()->handle();
  base::winmsg::WindowSystem& windows = hostWindowSystem();
  EXPECT_EQ(windows.sendMessage(handle, base::winmsg::WM_HOST_IN_DIALOG, 0, 0).value, 0);
  w->show();
  const pid_t child = spawnSelf("MainWindowMessages.AModalDialogStillAnswersAndSaysItIsOpen",
                                {"TVC_DIALOG_PEER=" + std::to_string(handle)});
  ASSERT_GT(child, 0);
  int status = 0;
  bool ended = false, dialogSeen = false;
  // The dialog's own loop runs until the other process has ended; then the
  // dialog is cancelled as the user would.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    dialogSeen = true;
    if (!ended) ended = ::waitpid(child, &status, WNOHANG) != 0;
    if (ended) dialog->close();
  });
  watch.start(20);
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  giveUp.start(120000);
  w->command(cmd::Autostart);
  watch.stop();
  if (!ended) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
  EXPECT_TRUE(dialogSeen);
  ASSERT_TRUE(ended) << "the other process never learnt of the dialog";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(windows.sendMessage(handle, base::winmsg::WM_HOST_IN_DIALOG, 0, 0).value, 0);
}
