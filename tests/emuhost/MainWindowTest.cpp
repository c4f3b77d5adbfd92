// The emulator's real window under Qt's offscreen platform.
#include <dlfcn.h>
#include <thread>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenuBar>
#include <cstring>

#include "base/DebugLinkWire.h"
#include "base/Files.h"
#include "emu/host/Dialogs.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/host/WindowMessages.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "tests/base/ChildProcess.h"
#include "tests/base/TempDir.h"

using namespace emu::host;

namespace {

QApplication& app() {
  static int argc = 1;
  static char arg0[] = "emuhost_ui_tests";
  static char* argv[] = {arg0, nullptr};
  // Kept to the end of the process: Qt's own statics go first at exit.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct FakeClock : PacingClock {
  int64_t t = 0;
  int64_t now() override { return t += 100; }
  int64_t frequency() override { return 1000000; }
  void sleep1ms() override { t += 1000; }
};

struct Window {
  tvc::test::TempDir dir;
  FakeClock clock;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::unique_ptr<MainWindow> w;
  bool glAvailable = false;

  explicit Window(const std::vector<std::pair<std::string, uint32_t>>& stored = {}) {
    app();
    base::Registry reg(kSettingsKey, dir.file("Vextrel.ini"));
    for (const auto& [name, value] : stored) reg.writeDword(name, value);
    MainWindowOptions o;
    o.programFolder = dir.path();
    o.dataFolder = dir.path();
    o.registryFile = dir.file("Vextrel.ini");
    o.clock = &clock;
    o.fileDialogHook = [](int, std::string&) { return false; };
    o.messageBoxHook = [this](const std::string& t, const std::string& m) {
      boxes.emplace_back(t, m);
    };
    o.openGlAvailable = [this] { return glAvailable; };
    w = std::make_unique<MainWindow>(o);
    w->startUp();
    w->show();
    QApplication::processEvents();
  }
  MainWindow* operator->() { return w.get(); }
};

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

  // While another window is active every row reads FFh and, unless it runs
  // in the background, the machine stops.
  QApplication::sendEvent(w.w.get(), &down);
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(w->keyboard_read(0), 0xFF);
  EXPECT_FALSE(w->emulationRunning());
  w->activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(w->emulationRunning());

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
  EXPECT_FALSE(d.sysList->isEnabled());
  d.customButton->click();
  EXPECT_TRUE(d.sysList->isEnabled());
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

// Another process reaches the window through the program's event loop; a
// pointer from it is never used.
TEST(MainWindowMessages, AnotherProcessIsServedByTheEventLoop) {
  MessagingWindow mw;
  const int frameWidth = mw->frameGeometry().width();
  const pid_t child = tvc::test::forkChild([&] {
    base::winmsg::WindowSystem theirs;
    const auto h = theirs.findWindow("TVCWindow");
    if (h != mw.handle) return 2;
    if (theirs.sendMessage(h, base::winmsg::WM_HOST_FRAME_WIDTH, 0, 0).value != frameWidth)
      return 3;
    if (theirs.sendMessage(h, base::winmsg::WM_HOST_SHOW_PICTURE, 0, 0x1000).value != 0) return 4;
    return 0;
  });
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(mw->windowMessages()->pictureShown());
}
