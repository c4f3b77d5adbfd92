// The emulator's window as a user drives it: keys typed at the real window
// (QTest key events through Qt's shortcut handling, never the command called
// directly), full screen, the monitor's picture and the settings kept at exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <cstring>

#include "base/Files.h"
#include "base/Registry.h"
#include "base/TargetCharset.h"
#include "base/Text.h"
#include "emu/host/Dialogs.h"
#include "emu/host/KeyTables.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/MonitorView.h"
#include "emu/host/TypeAhead.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/io_ports.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"
#include "tests/emuhost/MachinePrograms.h"
#include "tests/emuhost/WindowFixture.h"

// Qt's own step before a key press reaches a widget: the shortcuts get it
// first (what QTest does too, which however cannot give a native scan code).
Q_WIDGETS_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                                   Qt::KeyboardModifiers mods, const QString& text,
                                                   bool autorep, ushort count);

using namespace emu::host;
using namespace tvc::test;

namespace {

bool white(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

// Every row of the machine's keyboard matrix reads "nothing pressed".
bool noKeyInTheMachine(MainWindow& w) {
  for (int row = 0; row < 10; ++row)
    if (w.keyboard_read(row) != 0xFF) return false;
  return true;
}

// A key pressed and released at the window as the keyboard sends it: the
// modifier first, then the key, the key's release, the modifier's release.
// After each event the matrix must be empty when `quiet` says so.
void typeAt(Window& w, Qt::Key key, Qt::KeyboardModifiers mods, bool quiet = true) {
  QWidget* target = w.w.get();
  const Qt::Key modKey = mods & Qt::AltModifier ? Qt::Key_Alt : Qt::Key_unknown;
  auto check = [&](const char* step) {
    if (quiet) {
      EXPECT_TRUE(noKeyInTheMachine(*w.w)) << step << " of key " << key;
    }
  };
  if (modKey != Qt::Key_unknown) {
    QTest::keyPress(target, modKey, mods);
    check("modifier down");
  }
  if (key != modKey) {
    QTest::keyPress(target, key, mods);
    check("key down");
    QTest::keyRelease(target, key, mods);
    check("key up");
  }
  if (modKey != Qt::Key_unknown) {
    QTest::keyRelease(target, modKey, Qt::NoModifier);
    check("modifier up");
  }
  QApplication::processEvents();
}

// One key event as the X server sends it: with the key's X keycode, and the
// modifiers as they stood before the event (Alt's own press without Alt, its
// release with it).
void x11Key(Window& w, bool press, Qt::Key key, Qt::KeyboardModifiers mods, uint32_t keycode,
            const QString& text = {}) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.w.get();
  if (press && qt_sendShortcutOverrideEvent(target, 0, key, mods, text, false, 1)) return;
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, keycode, 0, 0, text);
  QApplication::sendEvent(target, &e);
  QApplication::processEvents();
}

void activate(Window& w) {
  w->activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.w.get(), 20000));
}

}  // namespace

// The window's shortcuts keep working in full screen, where the menu bar is
// hidden, and Alt+Enter brings the window back.
TEST(WindowUse, FullScreenIsLeftWithAltEnterAndShortcutsStillWork) {
  Window w;
  w->video_driver_switch(DriverDirect3D9);
  activate(w);
  typeAt(w, Qt::Key_Return, Qt::AltModifier);
  ASSERT_TRUE(w->fullScreen());
  EXPECT_FALSE(w->menuBar()->isVisible());
  // A shortcut of the options menu: the original speed toggles.
  const bool sync = w->isChecked(cmd::SyncSpeed);
  typeAt(w, Qt::Key_W, Qt::AltModifier);
  EXPECT_NE(w->isChecked(cmd::SyncSpeed), sync);
  typeAt(w, Qt::Key_W, Qt::AltModifier);
  EXPECT_EQ(w->isChecked(cmd::SyncSpeed), sync);
  typeAt(w, Qt::Key_Return, Qt::AltModifier);
  EXPECT_FALSE(w->fullScreen());
  EXPECT_TRUE(w->menuBar()->isVisible());
  // And again, twice over.
  typeAt(w, Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(w->fullScreen());
  typeAt(w, Qt::Key_Return, Qt::AltModifier);
  EXPECT_FALSE(w->fullScreen());
}

// A key the window takes as a shortcut, and Alt on its own, never reach the
// machine, in every key mode; a plain key still does.
TEST(WindowUse, ShortcutKeysNeverReachTheMachine) {
  for (uint32_t mapping : {0u, 1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    activate(w);
    typeAt(w, Qt::Key_W, Qt::AltModifier);
    typeAt(w, Qt::Key_W, Qt::AltModifier);
    for (Qt::Key k : {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3}) typeAt(w, k, Qt::AltModifier);
    typeAt(w, Qt::Key_Alt, Qt::AltModifier);
    typeAt(w, Qt::Key_Alt, Qt::AltModifier);
    // Shift+letter and a plain letter are the machine's.
    QTest::keyPress(w.w.get(), Qt::Key_O, Qt::NoModifier);
    EXPECT_FALSE(noKeyInTheMachine(*w.w)) << "a plain key reaches the machine";
    QTest::keyRelease(w.w.get(), Qt::Key_O, Qt::NoModifier);
    EXPECT_TRUE(noKeyInTheMachine(*w.w));
  }
}

// Esc shows the monitor over the picture: registers, disassembly and dump are
// drawn in a colour of their own over its background.
TEST(WindowUse, TheMonitorIsReadable) {
  Window w;
  activate(w);
  QTest::keyClick(w.w.get(), Qt::Key_Escape);
  QApplication::processEvents();
  MonitorView* view = w->monitorView();
  ASSERT_TRUE(view && view->isVisible());
  const QImage shot = view->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
  int text = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) text += shot.pixel(x, y) != background;
  // Many lines of characters, each character some pixels.
  EXPECT_GT(text, 2000);
  QTest::keyClick(w.w.get(), Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
}

// F2 and Ctrl+F2 save the last finished frame, not the one the raster is
// half-way through drawing.
TEST(WindowUse, CapturesTakeTheLastFinishedFrame) {
  for (int driver : {DriverGdi, DriverDirectDraw}) {
    SCOPED_TRACE("driver " + std::to_string(driver));
    Window w;
    w->video_driver_switch(driver);
    activate(w);
    constexpr size_t ROWS = 576 * machine::FRAME_WIDTH;
    std::memset(machine::frame_buffer, 15, ROWS);  // a white frame, finished
    machine::video_frame_end();
    // The next frame's top half drawn in blue so far.
    std::memset(machine::frame_buffer, 1, ROWS / 2);

    QTest::keyClick(w.w.get(), Qt::Key_F2);
    QImage gif;
    ASSERT_TRUE(gif.load(QString::fromStdString(w.dir.file("vextrel0000.gif")), "GIF"));
    for (int y : {0, gif.height() / 3, gif.height() - 1})
      EXPECT_TRUE(white(gif.pixel(10, y))) << "GIF row " << y;

    w.answer = [&](int, std::string& name) {
      name = w.dir.file("shot.bmp");
      return true;
    };
    QTest::keyClick(w.w.get(), Qt::Key_F2, Qt::ControlModifier);
    QImage bmp;
    ASSERT_TRUE(bmp.load(QString::fromStdString(w.dir.file("shot.bmp")), "BMP"));
    EXPECT_TRUE(white(bmp.pixel(10, 2))) << "BMP top";
    EXPECT_TRUE(white(bmp.pixel(10, bmp.height() / 3))) << "BMP";
  }
}

// A snapshot loaded while the machine is paused shows its picture at once; one
// taken with a disk controller card, loaded without it, says what is missing.
TEST(WindowUse, ASnapshotShowsAtOnceAndSaysWhatIsMissing) {
  TempDir files;
  const std::string plain = files.file("plain.tvs"), withDisk = files.file("disk.tvs");
  {
    Window w;
    const std::pair<int, uint8_t> regs[] = {{0, 99}, {1, 64}, {2, 75}, {3, 0x0A}, {4, 77},
                                            {5, 2},  {6, 60}, {7, 70}, {8, 0},    {9, 3},
                                            {10, 0}, {12, 0}, {13, 0}, {14, 0},   {15, 0}};
    for (auto [r, v] : regs) machine::crtc_write(r, v);
    machine::io_out(0x06, 0x02);                    // sixteen colours
    std::memset(machine::video_ram, 0xFF, 0x4000);  // every pixel white
    ASSERT_EQ(machine::snapshot_save(plain), 1);
    std::string rom(0x4000, '\0');
    rom.replace(0x20, 9, "MOPS.DISK");
    ASSERT_TRUE(base::files::writeFile(files.file("disk.rom"), rom));
    ASSERT_EQ(machine::io_card_load(1, files.file("disk.rom")), 1);
    ASSERT_EQ(machine::snapshot_save(withDisk), 1);
  }
  Window w;
  activate(w);
  QTest::keyClick(w.w.get(), Qt::Key_Pause);
  ASSERT_TRUE(w->userPaused());
  std::string next = plain;
  w.answer = [&](int, std::string& name) {
    name = next;
    return true;
  };
  w->action(cmd::SnapshotLoad)->trigger();  // the menu item chosen
  ASSERT_TRUE(w.boxes.empty());
  const QImage shown = w->surface()->presentedImage();
  EXPECT_TRUE(white(shown.pixel(shown.width() / 2, shown.height() / 2)));

  next = withDisk;
  w->action(cmd::SnapshotLoad)->trigger();
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Hiba!");
  EXPECT_EQ(w.boxes[0].second.rfind("Ismeretlen snapshot formátum!", 0), 0u);
  EXPECT_NE(w.boxes[0].second.find("DISK"), std::string::npos) << w.boxes[0].second;
}

// The video settings dialog opens whole on the screen and beside the main
// window, the first time too (where it has no place of its own yet).
TEST(WindowUse, VideoSettingsOpenOnTheScreen) {
  Window w;
  const QRect avail = w->screen()->availableGeometry();
  // The main window at its smallest, whole on the screen, at its right edge
  // (no room beside it) and at its top-left corner.
  w->resize(w->minimumSize());
  QApplication::processEvents();
  const QSize size = w->frameGeometry().size();
  for (const QPoint corner :
       {QPoint(avail.right() + 1 - size.width(), avail.bottom() + 1 - size.height()),
        avail.topLeft()}) {
    SCOPED_TRACE(corner.x());
    w->move(corner);
    QApplication::processEvents();
    w->action(cmd::VideoSettings)->trigger();  // "&Képbeállítás..." chosen
    QApplication::processEvents();
    QWidget* dialog = w->videoDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(avail.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height() << " in "
        << avail.width() << "x" << avail.height();
    if (corner != avail.topLeft()) {  // the first opening
      EXPECT_EQ(dialog->frameGeometry().top(), w->frameGeometry().top());
    }
    dialog->hide();
  }
}

// Attaching a WAV tape takes the TTP traps out while it is in; the user's
// automount setting is what the settings file keeps at exit.
TEST(WindowUse, AWavTapeLeavesTheAutomountSettingAsTheUserSetIt) {
  Window w({{"VirtualTapeTraps", 1}});
  std::string wav(44, '\0');
  const char header[] =
      "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x44\xAC\0\0\x01\0\x08\0data";
  std::memcpy(wav.data(), header, 40);
  wav += std::string(1000, '\x80');
  ASSERT_TRUE(base::files::writeFile(w.dir.file("tone.wav"), wav));
  ASSERT_TRUE(machine::tape_traps_installed);
  activate(w);
  w.answer = [&](int, std::string& name) {
    name = w.dir.file("tone.wav");
    return true;
  };
  typeAt(w, Qt::Key_T, Qt::AltModifier, false);  // "&Kazetta csatolása..."
  ASSERT_TRUE(machine::wav_tape_open());
  EXPECT_FALSE(machine::tape_traps_installed);
  w->save_settings();
  base::Registry reg(kSettingsKey, w.dir.file("Vextrel.ini"));
  EXPECT_EQ(reg.readDword("VirtualTapeTraps").value_or(99), 1u);
}

// The same through keys as X delivers them (native scan codes), in the
// default key mode, which reads raw keys on X11 only.
TEST(WindowUseX11, ShortcutKeysNeverReachTheMachineThroughRawKeys) {
  app();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X11";
  for (uint32_t mapping : {0u, 1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    activate(w);
    constexpr uint32_t ALT = 64, W = 25, O = 32;
    constexpr uint32_t DIGITS[4] = {19, 10, 11, 12};  // 0, 1, 2, 3
    auto altKey = [&](Qt::Key key, uint32_t code, const char* what) {
      x11Key(w, true, Qt::Key_Alt, Qt::NoModifier, ALT);
      EXPECT_TRUE(noKeyInTheMachine(*w.w)) << what << ": Alt down";
      if (key != Qt::Key_Alt) {
        x11Key(w, true, key, Qt::AltModifier, code);
        EXPECT_TRUE(noKeyInTheMachine(*w.w)) << what << ": key down";
        x11Key(w, false, key, Qt::AltModifier, code);
        EXPECT_TRUE(noKeyInTheMachine(*w.w)) << what << ": key up";
      }
      x11Key(w, false, Qt::Key_Alt, Qt::AltModifier, ALT);
      EXPECT_TRUE(noKeyInTheMachine(*w.w)) << what << ": Alt up";
    };
    auto plainO = [&](const char* when) {
      x11Key(w, true, Qt::Key_O, Qt::NoModifier, O, "o");
      EXPECT_FALSE(noKeyInTheMachine(*w.w)) << "a plain key reaches the machine " << when;
      x11Key(w, false, Qt::Key_O, Qt::NoModifier, O, "o");
      EXPECT_TRUE(noKeyInTheMachine(*w.w)) << when;
    };
    plainO("at first");
    altKey(Qt::Key_W, W, "Alt+W");
    plainO("after Alt+W");
    altKey(Qt::Key_W, W, "Alt+W again");
    for (int d = 0; d < 4; ++d) altKey(Qt::Key(Qt::Key_0 + d), DIGITS[d], "Alt+digit");
    plainO("after Alt+digits");
    altKey(Qt::Key_Alt, ALT, "Alt alone");
    x11Key(w, true, Qt::Key_O, Qt::NoModifier, O, "o");
    EXPECT_FALSE(noKeyInTheMachine(*w.w)) << "a plain key reaches the machine";
    x11Key(w, false, Qt::Key_O, Qt::NoModifier, O, "o");
    EXPECT_TRUE(noKeyInTheMachine(*w.w));
  }
}

// What the system ROM's line input gives for each character the symbolic key
// mapping presses: every character on a key of the machine's keyboard (its
// plain and shifted legends), typed at the window as the host delivers it.
TEST(WindowUse, SymbolicKeysGiveTheirCharactersInTheSystemRom) {
  Window w({{"KeyMapping", 1}});
  activate(w);
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  constexpr uint16_t LINEBUF = 0x0C40;
  std::string typed;
  for (int i = 0; i < 144; ++i) {
    if (i % 80 >= 64) continue;  // rows 8 and 9 carry no characters
    const uint8_t c = SymbolicCharTable[static_cast<size_t>(i)];
    if (c < 0x20 || c == 0x7F || hungarianKeyScan(c) < 0) continue;
    if (typed.find(static_cast<char>(c)) != std::string::npos) continue;
    // Keys whose place belongs to a key of their own (Esc, Delete, Home).
    if (w->keyboard().table()[static_cast<size_t>(i)] != hungarianKeyScan(c)) continue;
    typed.push_back(static_cast<char>(c));
  }
  ASSERT_GT(typed.size(), 60u);
  constexpr uint16_t LINE_LEN = 0x0C16;
  // Shift first when the character needs it, as a keyboard sends it.
  auto send = [&](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(w.w.get(), &e);
    for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  };
  auto click = [&](Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    if (mods) send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, QString());
    send(QEvent::KeyPress, key, mods, text);
    send(QEvent::KeyRelease, key, mods, text);
    if (mods) send(QEvent::KeyRelease, Qt::Key_Shift, mods, QString());
  };
  for (const char c : typed) {
    const QString text = QString::fromStdString(base::text::cp1250ToUtf8(std::string(1, c)));
    const QChar q = text[0];
    click(Qt::Key(q.toUpper().unicode()), q.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, text);
    // What the line input took is read, then deleted again.
    std::string got;
    for (int k = 0; k < machine::ram[LINE_LEN]; ++k) {
      uint8_t b = machine::ram[LINEBUF + k];
      base::text::targetAccentToCp1250(b, b);
      got.push_back(static_cast<char>(b));
    }
    for (size_t k = 0; k < got.size(); ++k) click(Qt::Key_Backspace, Qt::NoModifier, QString());
    EXPECT_EQ(got, std::string(1, c)) << "typed '" << c << "'";
  }
}

// Keys pressed and released within a millisecond, many between two frames (a
// fast typist, pasted or scripted input): each press is seen by the
// machine's keyboard scan before its release takes effect, so every
// character reaches BASIC, in order, doubled letters too.
TEST(WindowUse, KeyPressesShorterThanAFrameAllReachBasic) {
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    activate(w);
    for (int f = 0; f < 100; ++f) machine::machine_run_frame();
    const std::string text = "hallo12345";
    for (size_t i = 0; i < text.size(); ++i) {
      const Qt::Key key = Qt::Key(QChar(text[i]).toUpper().unicode());
      QTest::keyPress(w.w.get(), key, Qt::NoModifier);
      QTest::keyRelease(w.w.get(), key, Qt::NoModifier);
      if (i % 4 == 3) machine::machine_run_frame();  // four keys between two frames
    }
    for (int f = 0; f < 100; ++f) machine::machine_run_frame();
    constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(machine::ram + LINEBUF), machine::ram[LINE_LEN]),
        text);
  }
}

// A script or a pasted text types faster than the host's millisecond clock:
// X11 then reports the release and the next press of one key with the same
// time stamp, which Qt flags as that key's auto-repeat. Such a key was held
// for far less than any auto-repeat delay: it was released and pressed again,
// so doubled and tripled letters all reach BASIC however many events come
// between two frames. A key really held down still gives one character: the
// host's auto-repeat of it never reaches the machine.
TEST(WindowUse, RepeatedKeysTypedWithinAMillisecondAllReachBasic) {
  Window w({{"KeyMapping", 1}});
  activate(w);
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
  auto line = [] {
    return std::string(reinterpret_cast<const char*>(machine::ram + LINEBUF),
                       machine::ram[LINE_LEN]);
  };
  ulong ms = 1000;
  int events = 0;
  auto send = [&](bool press, char c, bool repeat, int eventsPerFrame) {
    const Qt::Key key = Qt::Key(QChar(c).toUpper().unicode());
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                QString(QChar(c)), repeat);
    e.setTimestamp(ms);
    QApplication::sendEvent(w.w.get(), &e);
    if (++events % eventsPerFrame == 0) machine::machine_run_frame();
  };
  const std::string text = "hallo12345aaabbb111kmmmnnvv";
  for (int perFrame : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(perFrame) + " events a frame");
    for (size_t i = 0; i < text.size(); ++i) {
      const bool again = i > 0 && text[i - 1] == text[i];
      const bool more = i + 1 < text.size() && text[i + 1] == text[i];
      if (!again) ++ms;
      send(true, text[i], again, perFrame);
      send(false, text[i], more, perFrame);
    }
    // Each event waits for a scan of the keyboard.
    for (size_t f = 0; f < 2 * text.size() + 5; ++f) machine::machine_run_frame();
    EXPECT_EQ(line(), text);
    QTest::keyClick(w.w.get(), Qt::Key_Return);  // the next line starts empty
    for (int f = 0; f < 100 && !line().empty(); ++f) machine::machine_run_frame();
    ASSERT_EQ(line(), "");
  }
  // Held for half a second, then repeated by the host every 33 ms.
  ms += 1000;
  send(true, 'q', false, 1);
  ms += 500;
  for (int r = 0; r < 5; ++r, ms += 33) {
    send(false, 'q', true, 1);
    send(true, 'q', true, 1);
  }
  send(false, 'q', false, 1);
  for (int f = 0; f < 20; ++f) machine::machine_run_frame();
  EXPECT_EQ(line(), "q");
}

// A key held when a menu opens comes up while the menu has the keyboard: the
// machine must not keep it pressed after the menu closes.
TEST(WindowUse, AKeyHeldWhenAMenuOpensIsReleasedInTheMachine) {
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    activate(w);
    w->setFocus();
    QTest::keyPress(w.w.get(), Qt::Key_O, Qt::NoModifier);
    ASSERT_FALSE(noKeyInTheMachine(*w.w)) << "the key reaches the machine";
    QMenuBar* bar = w->menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    QMenu* menu = bar->actions().first()->menu();
    ASSERT_TRUE(menu);
    bar->setActiveAction(bar->actions().first());  // as a click on its title opens it
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
    QTest::keyRelease(menu, Qt::Key_O, Qt::NoModifier);  // the release goes to the menu
    QTest::keyClick(menu, Qt::Key_Escape);
    (void)QTest::qWaitFor([menu] { return !menu->isVisible(); }, 20000);
    EXPECT_TRUE(noKeyInTheMachine(*w.w));
  }
}

// Keys typed beyond a full queue of typed keys (each up again at once, before
// it could go in) wait for a program to read it; a program that never reads
// it (one that reads the matrix the system's interrupt keeps) still sees a
// key held meanwhile at once and for as long as it is held; and once a
// program takes keys, every key typed meanwhile comes, in order, the held one
// too.
TEST(WindowUse, AProgramThatNeverReadsTheTypedKeysStillGetsLaterKeys) {
  Window w({{"KeyMapping", 2}});
  activate(w);
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  const uint8_t loop[] = {0xFB, 0x18, 0xFE};  // EI; JR $
  std::memcpy(machine::ram + 0x5000, loop, sizeof loop);
  machine::z80.PC = 0x5000;
  // 40 keys: the queue takes 31, one more waits to go in.
  std::string typed;
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(w.w.get(), Qt::Key(Qt::Key_A + i % 20));
    typed.push_back(static_cast<char>('a' + i % 20));
    for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  }
  ASSERT_TRUE(systemKeyQueue().full);
  // O: row 3, column 5, in the matrix the interrupt keeps.
  auto oDown = [] { return (machine::ram[0x0B51 + 3] & 0x04) != 0; };
  QTest::keyPress(w.w.get(), Qt::Key_O);
  typed.push_back('o');
  for (int f = 0; f < 2; ++f) machine::machine_run_frame();
  EXPECT_TRUE(oDown()) << "a key held beyond the full queue is not seen while held";
  int frames = 0;
  for (; frames < 400 && oDown(); ++frames) machine::machine_run_frame();
  EXPECT_EQ(frames, 400) << "the held key comes up while still held";
  QTest::keyRelease(w.w.get(), Qt::Key_O);
  for (int f = 0; f < 5; ++f) machine::machine_run_frame();
  EXPECT_FALSE(oDown());
  runQueueReader(2, ReaderStart::AtOnce);
  for (int f = 0; f < 400 && keysTaken().size() < typed.size(); ++f) machine::machine_run_frame();
  EXPECT_EQ(keysTaken(), typed);
}

// Keys typed ahead beyond a full queue of typed keys arrive with the
// modifiers they were typed with: plain, Shift and AltGr keys interleaved,
// each one waiting for room while the one before waits to go in, read back
// from the queue by a program that takes one key now and then.
TEST(WindowUse, KeysTypedBeyondAFullQueueKeepTheirModifiers) {
  struct Key {
    char typed;
    Qt::Key key;
    Qt::Key modifier;  // Key_unknown: none
  };
  std::vector<Key> keys;
  const std::string filler = "abcdefghijklmnopqrstuvwx12345678";  // the queue and one waiting
  for (const char c : filler) keys.push_back({c, Qt::Key(QChar(c).toUpper().unicode()), {}});
  const Key mixed[] = {
      {'n', Qt::Key_N, Qt::Key_unknown},  {'O', Qt::Key_O, Qt::Key_Shift},
      {'5', Qt::Key_5, Qt::Key_unknown},  {'A', Qt::Key_A, Qt::Key_Shift},
      {'@', Qt::Key_At, Qt::Key_AltGr},   {'x', Qt::Key_X, Qt::Key_unknown},
      {'K', Qt::Key_K, Qt::Key_Shift},    {'%', Qt::Key_Percent, Qt::Key_Shift},
      {'m', Qt::Key_M, Qt::Key_unknown},  {'@', Qt::Key_At, Qt::Key_AltGr},
      {'B', Qt::Key_B, Qt::Key_Shift},    {'c', Qt::Key_C, Qt::Key_unknown},
      {'<', Qt::Key_Less, Qt::Key_AltGr}, {'d', Qt::Key_D, Qt::Key_unknown},
  };
  keys.insert(keys.end(), std::begin(mixed), std::end(mixed));
  for (const uint8_t pace : {1, 2, 6}) {
    SCOPED_TRACE("a key read every " + std::to_string(pace) + " frames");
    Window w({{"KeyMapping", 1}});
    activate(w);
    for (int f = 0; f < 100; ++f) machine::machine_run_frame();
    runQueueReader(pace, ReaderStart::WhenFull);
    // Every key as the X server sends it, all at once: a modifier's press
    // without its own modifier, its release with it.
    auto send = [&](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods,
                    const QString& text) {
      QKeyEvent e(type, key, mods, text);
      QApplication::sendEvent(w.w.get(), &e);
    };
    std::string typed;
    for (const Key& k : keys) {
      const QString text(QChar(k.typed));
      const Qt::KeyboardModifiers mods = k.modifier == Qt::Key_Shift   ? Qt::ShiftModifier
                                         : k.modifier == Qt::Key_AltGr ? Qt::GroupSwitchModifier
                                                                       : Qt::NoModifier;
      if (k.modifier != Qt::Key_unknown) send(QEvent::KeyPress, k.modifier, {}, {});
      send(QEvent::KeyPress, k.key, mods, text);
      send(QEvent::KeyRelease, k.key, mods, text);
      if (k.modifier != Qt::Key_unknown) send(QEvent::KeyRelease, k.modifier, mods, {});
      typed.push_back(k.typed);
    }
    for (int f = 0; f < 20 * static_cast<int>(typed.size()) && keysTaken().size() < typed.size();
         ++f)
      machine::machine_run_frame();
    EXPECT_EQ(keysTaken(), typed);
  }
}

// A program that takes a key from the queue every ten frames while keys come
// faster, each held down for two frames: once the queue is full, a press
// waits for room as long as the program keeps taking keys, so none is lost.
TEST(WindowUse, KeysHeldDownBeyondAFullQueueWaitWhileAProgramTakesKeys) {
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    activate(w);
    for (int f = 0; f < 100; ++f) machine::machine_run_frame();
    runQueueReader(10, ReaderStart::AtOnce);
    ulong ms = 1000;
    auto send = [&](QEvent::Type type, char c) {
      QKeyEvent e(type, Qt::Key(QChar(c).toUpper().unicode()), Qt::NoModifier, QString(QChar(c)));
      e.setTimestamp(ms);
      QApplication::sendEvent(w.w.get(), &e);
    };
    // Keys that type the same in both mappings.
    const std::string keys = "abcdefghijklmnopqrstuvwx123456789";
    std::string typed;
    bool filled = false;
    for (int i = 0; i < 70; ++i) {
      const char c = keys[static_cast<size_t>(i) % keys.size()];
      send(QEvent::KeyPress, c);
      for (int f = 0; f < 2; ++f) machine::machine_run_frame();
      ms += 50;
      send(QEvent::KeyRelease, c);
      machine::machine_run_frame();
      ms += 10;
      typed.push_back(c);
      filled = filled || systemKeyQueue().full;
    }
    EXPECT_TRUE(filled) << "the keys never filled the queue";
    for (int f = 0; f < 1000 && keysTaken().size() < typed.size(); ++f)
      machine::machine_run_frame();
    EXPECT_EQ(keysTaken(), typed);
  }
}
