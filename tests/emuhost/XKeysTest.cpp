// Keys from the X server into the emulator's window: real key events that
// xdotool makes through XTEST, read by Qt's X11 platform as the user's keys
// are, under a window manager that gives the window the keyboard. The test
// runs the machine's frames itself, so what the machine sees is judged frame
// by frame, however busy the host is.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/TargetCharset.h"
#include "base/Text.h"
#include "emu/host/MainWindow.h"
#include "emu/host/TypeAhead.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "tests/base/WindowManager.h"
#include "tests/emuhost/MachineCharacters.h"
#include "tests/emuhost/MachinePrograms.h"
#include "tests/emuhost/WindowFixture.h"

using namespace emu::host;
using namespace tvc::test;

namespace {

bool xTestsRun() {
  app();
  return QGuiApplication::platformName() == "xcb" &&
         std::system(
             "command -v xdotool >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
             "command -v setxkbmap >/dev/null 2>&1") == 0;
}

bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Counts the key events the platform hands the window, the host's
// auto-repeat left out, and apart the presses, the repeated ones in. Notes
// how many frames the matrix reader had recorded at the last release.
struct KeyEvents : QObject {
  int count = 0;
  int presses = 0;
  size_t framesAtRelease = 0;
  bool releasedLast = false;  // the last key event was a release
  // The frames recorded at the first press after the count of presses was
  // `marked` (0 until it comes).
  int marked = 0;
  size_t framesAtPressAfterMark = 0;
  void mark() {
    marked = presses;
    framesAtPressAfterMark = 0;
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      if (++presses == marked + 1) framesAtPressAfterMark = recordedFrames();
      releasedLast = false;
    }
    if (e->type() == QEvent::KeyRelease) {
      framesAtRelease = recordedFrames();
      releasedLast = true;
    }
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
        !static_cast<QKeyEvent*>(e)->isAutoRepeat())
      ++count;
    return false;
  }
};

// How many frames late a release may reach the game. The release of a key
// held longer than a host waits before repeating it is taken at the start of
// the second frame after it came, once no press of a repeat came with it; a
// game that reads the keys near a frame's start may see the key down once more.
constexpr size_t kReleaseLateFrames = 1;

// The emulator's window with the keyboard, under a window manager.
struct KeyedWindow {
  QProcess wm;
  std::unique_ptr<Window> w;
  KeyEvents events;
  std::string failed;  // the step that did not come

  explicit KeyedWindow(uint32_t mapping) {
    if (!startWindowManager(wm)) {
      failed = "the window manager did not take the screen";
      return;
    }
    w = std::make_unique<Window>(
        std::vector<std::pair<std::string, uint32_t>>{{"KeyMapping", mapping}});
    (*w)->activateWindow();
    if (!QTest::qWaitForWindowActive(w->w.get(), 20000)) {
      failed = "the window never got the keyboard";
      return;
    }
    (*w)->windowHandle()->installEventFilter(&events);
    for (int f = 0; f < 100; ++f) machine::machine_run_frame();
  }
  ~KeyedWindow() {
    w.reset();
    wm.terminate();
    if (!wm.waitForFinished(5000)) wm.kill();
  }
  // Starts the game that reads the matrix's `row`, then fills the system's
  // queue of typed keys under it: 32 keys typed, 31 in its ring, one waiting
  // for room. Whether the queue came to be full.
  bool fillQueueUnderMatrixReader(uint8_t row) {
    runMatrixReader(row);
    if (!keys("key --delay 0 a b c d e f g h i j k l m n p q r s t u v w x z 1 2 3 4 5 6 7 8", 64))
      return false;
    for (int f = 0; f < 200 && !systemKeyQueue().full; ++f) machine::machine_run_frame();
    return systemKeyQueue().full;
  }
  // A pass over the window's events and a frame, as the window's own loop
  // runs them.
  static void frame() {
    QCoreApplication::processEvents();
    machine::machine_run_frame();
  }
  // Runs frames until the window has had `n` more presses (a held key's
  // repeats), a millisecond or so apart; whether they came.
  bool repeats(int n) {
    const int before = events.presses;
    for (int f = 0; f < 20000 && events.presses < before + n; ++f) {
      frame();
      QTest::qWait(1);
    }
    return events.presses >= before + n;
  }
  // Runs xdotool and waits until the window has had the `expected` key
  // events it makes.
  bool keys(const std::string& args, int expected) {
    const int before = events.count;
    return xdotool(args) &&
           QTest::qWaitFor([&] { return events.count >= before + expected; }, 20000);
  }
};

}  // namespace

// A game that reads the keyboard matrix and never the system's queue of typed
// keys: once the queue is full, each press still reaches the matrix when it
// is made, for as long as it is held. Ten presses of five frames, twenty
// frames apart (100 ms, 400 ms apart), in the default key mapping on X11 (raw
// keys) and the symbolic one.
TEST(WindowUseX11, AGameReadingTheKeyboardSeesEachPressWhenMadeWithTheQueueFull) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  // The O key: row 3, column 5 of the matrix.
  constexpr uint8_t kRow = 3, kBit = 0x04;
  for (uint32_t mapping : {0u, 1u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    KeyedWindow k(mapping);
    ASSERT_TRUE(k.failed.empty()) << k.failed;
    ASSERT_TRUE(k.fillQueueUnderMatrixReader(kRow));
    for (int f = 0; f < 5; ++f) machine::machine_run_frame();

    std::vector<HeldPress> presses;
    for (int i = 0; i < 10; ++i) {
      HeldPress p{};
      ASSERT_TRUE(k.keys("keydown o", 1)) << "press " << i << " never came";
      p.made = recordedFrames();
      for (int f = 0; f < 5; ++f) machine::machine_run_frame();
      ASSERT_TRUE(k.keys("keyup o", 1)) << "release " << i << " never came";
      p.released = k.events.framesAtRelease;
      for (int f = 0; f < 20; ++f) machine::machine_run_frame();
      p.next = recordedFrames();
      presses.push_back(p);
    }
    EXPECT_TRUE(systemKeyQueue().full) << "the game never took a key from the queue";

    const std::vector<SeenFrame> seen = seenFrames(kBit);
    for (size_t i = 0; i < presses.size(); ++i) {
      const HeldPress& p = presses[i];
      SCOPED_TRACE("press " + std::to_string(i));
      for (const bool viaPorts : {true, false})
        expectSeenUnbroken(seen, p, viaPorts, kReleaseLateFrames);
    }
  }
}

// A game that reads the keyboard matrix, the queue full: a key held for as
// long as the X server repeats it (every 40 ms after 660 ms, as it does by
// default) is seen held the whole time, in one piece, in the symbolic and the
// positional key mapping. The machine runs a frame after each pass over the
// window's events, as in the window's own loop.
TEST(WindowUseX11, AGameSeesAKeyHeldUnbrokenWhileTheHostRepeatsIt) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  constexpr uint8_t kRow = 3, kBit = 0x04;  // the O key
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    KeyedWindow k(mapping);
    ASSERT_TRUE(k.failed.empty()) << k.failed;
    ASSERT_TRUE(k.fillQueueUnderMatrixReader(kRow));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("hold " + std::to_string(i));
      ASSERT_TRUE(k.keys("keydown o", 1));
      const size_t made = recordedFrames();
      // Ten repeats (each a release and a press with one time stamp), the
      // machine's frames running meanwhile.
      ASSERT_TRUE(k.repeats(10)) << "the X server never repeated the key";
      ASSERT_TRUE(k.keys("keyup o", 1));
      for (int f = 0; f < 10; ++f) k.frame();
      // Judged by the release the window had last: the count above may have
      // been reached by the release of a repeat whose press came a moment later.
      ASSERT_TRUE(k.events.releasedLast) << "the key never came up";
      const std::vector<SeenFrame> seen = seenFrames(kBit);
      for (const bool viaPorts : {true, false})
        expectSeenUnbroken(seen, {made, k.events.framesAtRelease, seen.size()}, viaPorts,
                           kReleaseLateFrames);
    }
  }
}

// A key held while the window loses the keyboard to another window and gets
// it back, the X server repeating it all the while: a game sees it held from
// the first repeat the window hears after that, in one piece, until it is
// released. In the symbolic and the positional key mapping.
TEST(WindowUseX11, AGameSeesAKeyHeldAcrossAFocusChangeAsOneUnbrokenPress) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  constexpr uint8_t kRow = 3, kBit = 0x04;  // the O key
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    KeyedWindow k(mapping);
    ASSERT_TRUE(k.failed.empty()) << k.failed;
    runMatrixReader(kRow);
    ASSERT_TRUE(k.keys("keydown o", 1));
    ASSERT_TRUE(k.repeats(3)) << "the X server never repeated the key";
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000))
        << "the other window never got the keys";
    for (int f = 0; f < 10; ++f) k.frame();
    k.events.mark();
    (*k.w)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(k.w->w.get(), 20000))
        << "the window never got them back";
    ASSERT_TRUE(k.repeats(10)) << "the X server stopped repeating the key";
    const size_t made = k.events.framesAtPressAfterMark;
    ASSERT_TRUE(k.keys("keyup o", 1));
    for (int f = 0; f < 10; ++f) k.frame();
    ASSERT_TRUE(k.events.releasedLast) << "the key never came up";
    const std::vector<SeenFrame> seen = seenFrames(kBit);
    for (const bool viaPorts : {true, false})
      expectSeenUnbroken(seen, {made, k.events.framesAtRelease, seen.size()}, viaPorts,
                         kReleaseLateFrames);
  }
}

namespace {

// xdotool's arguments that type `text` (small letters, digits, blanks and the
// symbols ' = / ` of the US layout) as a quick typist does: each key down and
// up, but around a symbol the next key goes down before the one ahead of it
// comes up.
std::string rolledOver(const std::string& text) {
  auto name = [](char c) -> std::string {
    switch (c) {
      case ' ':
        return "space";
      case '\'':
        return "apostrophe";
      case '=':
        return "equal";
      case '/':
        return "slash";
      case '`':
        return "grave";
      default:
        return std::string(1, c);
    }
  };
  std::string args;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool rolled = i > 0 && (std::strchr("'=/`", text[i]) || std::strchr("'=/`", text[i - 1]));
    if (i > 0 && !rolled) args += " keyup " + name(text[i - 1]);
    args += " keydown " + name(text[i]);
    if (rolled) args += " keyup " + name(text[i - 1]);
  }
  if (!text.empty()) args += " keyup " + name(text.back());
  return args;
}

}  // namespace

// Typed on the US layout into the symbolic key mapping while a program is
// busy, more keys than the system's queue holds, then taken by the line input
// once the program ends: a small letter rolled over into ' = / ` (which the
// layout types without Shift and the machine's keyboard with its own)
// arrives small, and each symbol rolled over into the next key as typed.
TEST(WindowUseX11, ALetterRolledOverIntoASymbolArrivesSmallTypedAheadOnTheUsLayout) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  ASSERT_EQ(std::system("setxkbmap us"), 0);
  KeyedWindow k(1);
  ASSERT_TRUE(k.failed.empty()) << k.failed;
  runBusyProgramFromLineInput(200);
  const std::string filler = "abcdefghijklmnopqrstuvwx12345678";  // 31 in the queue, one waiting
  const std::string rolled = " don't x=y u/v q`w";
  ASSERT_TRUE(k.keys("key --delay 0" + rolledOver(filler) + rolledOver(rolled),
                     2 * static_cast<int>(filler.size() + rolled.size())))
      << "the keys never came";
  bool full = false;
  for (int f = 0; f < 200; ++f) {
    machine::machine_run_frame();
    full = full || systemKeyQueue().full;
  }
  EXPECT_TRUE(full) << "the keys never filled the queue";
  for (int f = 0; f < 200; ++f) machine::machine_run_frame();
  EXPECT_EQ(lineInputBytes(), filler + rolled);
}

// A game with levels that reads the matrix the system's interrupt keeps and
// never the queue, typed at through the X server as people play: the queue
// fills, the game's keys are its own. Between levels the game computes, then
// empties the queue and waits for a key: keys pressed while it computed do
// not answer that prompt, the next key does. When the game ends, the line
// input holds what the queue held.
TEST(WindowUseX11, AGamesKeysAreNotTypedLaterAndItsPromptWaitsForANewKey) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  constexpr uint8_t kRow = 3;
  const std::string filler = "a b c d e f g h i j k l m n p q r s t u v w x 1 2 3 4 5 6 7 8 9";
  const std::string typed = "abcdefghijklmnpqrstuvwx123456789";
  for (uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    KeyedWindow k(mapping);
    ASSERT_TRUE(k.failed.empty()) << k.failed;
    runLevelGame(kRow, 100, Emptying::TailToHead);
    auto frames = [](int n) {
      for (int f = 0; f < n; ++f) machine::machine_run_frame();
    };
    // The game's keys: O, I rolled over into it, and Z, 15 times.
    auto play = [&] {
      for (int i = 0; i < 15; ++i) {
        if (!k.keys("keydown o keydown i keyup o keyup i key z", 6)) return false;
        frames(4);
      }
      return true;
    };
    for (int level = 1; level <= 2; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      ASSERT_TRUE(k.keys("key --delay 0 " + filler, 64)) << "the keys never came";
      for (int f = 0; f < 200 && !systemKeyQueue().full; ++f) frames(1);
      ASSERT_TRUE(systemKeyQueue().full);
      ASSERT_TRUE(play());
      if (level == 2) break;
      machine::ram[kGameControl] = 1;  // the level is over: the game computes
      frames(20);
      ASSERT_TRUE(play());
      frames(100);
      EXPECT_EQ(machine::ram[kPromptsAnswered], 0) << "the prompt took an earlier key";
      ASSERT_TRUE(k.keys("key k", 2));
      frames(5);
      EXPECT_EQ(machine::ram[kPromptsAnswered], 1) << "the prompt took no key";
      EXPECT_EQ(machine::ram[kKeyAtPrompt], 'k');
    }
    machine::ram[kGameControl] = 2;  // the game ends
    frames(100);
    EXPECT_EQ(lineInputBytes(), typed);
  }
}

namespace {

// The X server's Hungarian layout, for one test only.
struct HungarianKeyboard {
  HungarianKeyboard() { ok = std::system("setxkbmap hu") == 0; }
  ~HungarianKeyboard() { (void)!std::system("setxkbmap us"); }
  bool ok = false;
};

// The X server's keyboard map as it stands, compiled by xkbcommon: what each
// key gives with each modifier, read from the layout the server uses.
struct ServerKeymap {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = nullptr;
  ServerKeymap() {
    std::string text;
    if (FILE* out = ::popen("xkbcomp -xkb \"$DISPLAY\" - 2>/dev/null", "r")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
      ::pclose(out);
    }
    if (context && !text.empty())
      keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  ~ServerKeymap() {
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
  xkb_keycode_t key(const char* name) const { return xkb_keymap_key_by_name(keymap, name); }
  // The character the key types with the modifier keys held (0: none, as
  // for a dead key).
  char32_t typed(xkb_keycode_t key, const std::vector<xkb_keycode_t>& modifiers) const {
    xkb_state* state = xkb_state_new(keymap);
    for (xkb_keycode_t m : modifiers) xkb_state_update_key(state, m, XKB_KEY_DOWN);
    const char32_t c = xkb_state_key_get_utf32(state, key);
    xkb_state_unref(state);
    return c;
  }
};

// The line the system's line input holds, in Windows-1250.
std::string inputLine() {
  constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
  std::string line;
  for (int i = 0; i < machine::ram[LINE_LEN]; ++i) {
    uint8_t c = machine::ram[LINEBUF + i];
    base::text::targetAccentToCp1250(c, c);
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace

// Every key of the Hungarian layout, plain, with Shift, with AltGr and with
// both, typed through the X server into the symbolic key mapping: each
// character the machine's keyboard has arrives at the system's line input as
// typed, and a character it lacks (or a dead key) types nothing. What each
// key gives is read from the X server's own keyboard map.
TEST(WindowUseX11, EveryKeyOfTheHungarianLayoutTypesItsCharacterInTheSymbolicMapping) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  HungarianKeyboard layout;
  ASSERT_TRUE(layout.ok);
  const ServerKeymap server;
  ASSERT_TRUE(server.keymap) << "xkbcomp gave no keyboard map";
  const char* names[] = {"TLDE", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08",
                         "AE09", "AE10", "AE11", "AE12", "AD01", "AD02", "AD03", "AD04", "AD05",
                         "AD06", "AD07", "AD08", "AD09", "AD10", "AD11", "AD12", "AC01", "AC02",
                         "AC03", "AC04", "AC05", "AC06", "AC07", "AC08", "AC09", "AC10", "AC11",
                         "BKSL", "LSGT", "AB01", "AB02", "AB03", "AB04", "AB05", "AB06", "AB07",
                         "AB08", "AB09", "AB10", "SPCE"};
  std::vector<xkb_keycode_t> keys;
  for (const char* name : names) {
    keys.push_back(server.key(name));
    ASSERT_NE(keys.back(), XKB_KEYCODE_INVALID) << name;
  }
  const xkb_keycode_t shift = server.key("LFSH"), altGr = server.key("RALT");
  ASSERT_EQ(server.typed(server.key("AC01"), {}), U'a') << "not the Hungarian layout";
  ASSERT_EQ(server.typed(server.key("LSGT"), {altGr}), U'<') << "not the Hungarian layout";

  KeyedWindow k(1);
  ASSERT_TRUE(k.failed.empty()) << k.failed;
  const struct {
    const char* what;
    std::vector<xkb_keycode_t> modifiers;
  } levels[] = {
      {"plain", {}}, {"Shift", {shift}}, {"AltGr", {altGr}}, {"Shift+AltGr", {shift, altGr}}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.what);
    std::string down, up, typed, expected;
    for (xkb_keycode_t m : level.modifiers) {
      down += " keydown " + std::to_string(m);
      up = " keyup " + std::to_string(m) + up;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      typed += " " + std::to_string(keys[i]);
      std::string character;
      if (const char32_t c = server.typed(keys[i], level.modifiers))
        base::text::appendUtf8(character, c);
      if (const uint8_t c = machineCharacter(character)) expected.push_back(static_cast<char>(c));
    }
    const int events = 2 * static_cast<int>(keys.size() + level.modifiers.size());
    ASSERT_TRUE(k.keys(down + " key --delay 0" + typed + up, events)) << "the keys never came";
    // Each key takes two frames at most.
    for (size_t f = 0; f < 4 * keys.size() + 20; ++f) machine::machine_run_frame();
    EXPECT_EQ(inputLine(), expected);
    // The line is entered, and the next starts empty.
    ASSERT_TRUE(k.keys("key Return", 2));
    for (int f = 0; f < 100 && !inputLine().empty(); ++f) machine::machine_run_frame();
    ASSERT_EQ(inputLine(), "");
  }
}

namespace {

// The X server's layout for one test, the US one again after it.
struct ServerLayout {
  explicit ServerLayout(const std::string& name) {
    ok = std::system(("setxkbmap " + name).c_str()) == 0;
  }
  ~ServerLayout() { (void)!std::system("setxkbmap us"); }
  bool ok = false;
};

// xdotool's steps, each a key down or up (by its X key name) or a pause in
// milliseconds, and how many key events they make.
struct XScript {
  std::string args;
  int events = 0;
  void down(const std::string& key) {
    args += " keydown " + key;
    ++events;
  }
  void up(const std::string& key) {
    args += " keyup " + key;
    ++events;
  }
  void pause(int ms) { args += " sleep " + std::to_string(ms / 1000.0); }
};

// Runs the script in xdotool while the window's loop goes on, a pass over
// its events and a machine frame every 20 ms or so, until every key event
// of it has come; whether they came.
bool playWhileRunning(KeyedWindow& k, const XScript& script) {
  const int before = k.events.count;
  QProcess xdo;
  xdo.start("xdotool", QProcess::splitCommand(QString::fromStdString(script.args)));
  if (!xdo.waitForStarted(10000)) return false;
  for (int f = 0; f < 30000 &&
                  (xdo.state() != QProcess::NotRunning || k.events.count < before + script.events);
       ++f) {
    KeyedWindow::frame();
    QTest::qWait(20);
  }
  xdo.waitForFinished(10000);
  return k.events.count >= before + script.events;
}

// The key that types `c` without Shift on the US and the Hungarian layout
// alike (letters and digits), as xdotool names it.
std::string xKey(char c) { return std::string(1, static_cast<char>(std::tolower(c))); }

}  // namespace

// Triples "small, Capital, small" (or a digit last), typed through the X
// server as people type them into a full queue that a program takes one key
// from every ten frames: the Shift goes down while the letter before is still
// held, that letter comes up, the capital goes down and up, the Shift comes up
// and the next key follows about 25 ms later. In the symbolic mapping, on the
// Hungarian and the US layout, with holds and pauses from three seeds: each
// key arrives with the Shift of its own press, the small one small, the digit
// a digit.
TEST(WindowUseX11, ASmallKeyTypedAheadAfterACapitalArrivesSmallOnBothLayouts) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const std::string smalls = letters + "0123456789";
  const std::string filler = "abcdefghijklmnopqrstuvwxyz123456789";  // more than the queue holds
  for (const std::string layout : {"hu", "us"})
    for (const unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("the " + layout + " layout, seed " + std::to_string(seed));
      ServerLayout server(layout);
      ASSERT_TRUE(server.ok);
      KeyedWindow k(1);
      ASSERT_TRUE(k.failed.empty()) << k.failed;
      runQueueReader(10, ReaderStart::AfterAWhile, 250);
      std::string fill = "key --delay 0";
      for (const char c : filler) fill += " " + xKey(c);
      ASSERT_TRUE(k.keys(fill, 2 * static_cast<int>(filler.size()))) << "the keys never came";
      for (int f = 0; f < 200 && !systemKeyQueue().full; ++f) KeyedWindow::frame();
      ASSERT_TRUE(systemKeyQueue().full) << "the keys never filled the queue";

      std::mt19937 rng(seed);
      auto ms = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      auto pick = [&rng](const std::string& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
      };
      XScript s;
      std::string triples;
      for (int i = 0; i < 24; ++i) {
        const char first = pick(letters), capital = pick(letters), last = pick(smalls);
        triples += std::string{first, static_cast<char>(std::toupper(capital)), last};
        s.down(xKey(first));
        s.pause(ms(50, 100));
        s.down("shift");
        s.pause(ms(10, 40));
        s.up(xKey(first));
        s.pause(ms(15, 50));
        s.down(xKey(capital));
        s.pause(ms(60, 120));
        s.up(xKey(capital));
        s.pause(ms(5, 30));
        s.up("shift");
        s.pause(ms(20, 30));
        s.down(xKey(last));
        s.pause(ms(60, 120));
        s.up(xKey(last));
        s.pause(ms(30, 120));
      }
      ASSERT_TRUE(playWhileRunning(k, s)) << "the keys never came";
      for (int f = 0; f < 1200; ++f) KeyedWindow::frame();
      EXPECT_EQ(keysTaken(), filler + triples);
    }
}

// A game that reads one row of the keyboard matrix, A held 1.8 s through the
// X server (which repeats it meanwhile) while Shift goes down with D and up,
// the Shift held while another player taps W, and AltGr with Q (a backslash;
// on the US layout Shift with 2, an at sign): the game sees A as one unbroken
// press of its whole length, in the symbolic mapping on the Hungarian and
// the US layout, and in the positional one (where AltGr is no chord).
TEST(WindowUseX11, AGameSeesALetterHeldBesideShiftAndAltGrChordsUnbroken) {
  if (!xTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  constexpr uint8_t kRow = 4, kA = 0x40;  // row 4: A column 1
  struct Recorder : QObject {
    std::vector<std::pair<bool, size_t>> a;  // A's presses and releases: frames recorded then
    std::vector<size_t> others;              // the frames of the other keys' events
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->isAutoRepeat()) return false;
        if (key->key() == Qt::Key_A)
          a.emplace_back(e->type() == QEvent::KeyPress, recordedFrames());
        else
          others.push_back(recordedFrames());
      }
      return false;
    }
  };
  const struct {
    std::string layout;
    uint32_t mapping;
  } runs[] = {{"hu", 1}, {"us", 1}, {"hu", 2}, {"us", 2}};
  for (const auto& run : runs) {
    SCOPED_TRACE("the " + run.layout + " layout, KeyMapping " + std::to_string(run.mapping));
    ServerLayout server(run.layout);
    ASSERT_TRUE(server.ok);
    KeyedWindow k(run.mapping);
    ASSERT_TRUE(k.failed.empty()) << k.failed;
    ASSERT_TRUE(k.fillQueueUnderMatrixReader(kRow));
    Recorder recorder;
    (*k.w)->windowHandle()->installEventFilter(&recorder);
    XScript s;
    s.down("a");
    s.pause(300);
    s.down("shift");  // Shift as fire, with D
    s.pause(100);
    s.down("d");
    s.pause(150);
    s.up("d");
    s.pause(100);
    s.up("shift");
    s.pause(200);
    s.down("shift");  // the other player's Shift, W tapped twice
    s.pause(100);
    for (int i = 0; i < 2; ++i) {
      s.down("w");
      s.pause(100);
      s.up("w");
      s.pause(100);
    }
    s.up("shift");
    s.pause(100);
    if (run.mapping == 1) {
      const bool hu = run.layout == "hu";
      s.down(hu ? "ISO_Level3_Shift" : "shift");
      s.pause(100);
      s.down(hu ? "q" : "2");
      s.pause(100);
      s.up(hu ? "q" : "2");
      s.pause(100);
      s.up(hu ? "ISO_Level3_Shift" : "shift");
    } else {
      s.pause(400);
    }
    s.pause(300);
    s.up("a");
    ASSERT_TRUE(playWhileRunning(k, s)) << "the keys never came";
    for (int f = 0; f < 20; ++f) KeyedWindow::frame();
    (*k.w)->windowHandle()->removeEventFilter(&recorder);
    ASSERT_GE(recorder.a.size(), 2u);
    ASSERT_TRUE(recorder.a.front().first && !recorder.a.back().first);
    const HeldPress held{recorder.a.front().second, recorder.a.back().second, recordedFrames()};
    // A was held across every chord, for frames on end (fewer on a loaded
    // machine, where the emulator runs fewer frames in the 1.8 s).
    ASSERT_FALSE(recorder.others.empty()) << "the chords never came";
    ASSERT_LE(held.made, recorder.others.front()) << "A came after the chords began";
    ASSERT_GE(held.released, recorder.others.back()) << "A went before the chords ended";
    ASSERT_GE(held.released - held.made, 20u) << "A was held for too few frames";
    const std::vector<SeenFrame> seen = seenFrames(kA);
    for (const bool viaPorts : {true, false})
      expectSeenUnbroken(seen, held, viaPorts, kReleaseLateFrames);
  }
}
