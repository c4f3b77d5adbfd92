// The emulator program on a real X server (Xvfb): started with a CAS file on
// its command line, it boots our system ROM, loads and runs the program, and
// the program's text appears on the emulated screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "base/Files.h"
#include "base/Registry.h"
#include "base/WinMsg.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/base/WindowManager.h"

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char arg0[] = "emuhost_e2e_tests";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* a = new QGuiApplication(argc, argv);
  return *a;
}

// A program in the BASIC area: the one-line stub "PRINT USR(n)" and, at n,
// `code` (which may refer to its own bytes from kCodeAt on).
constexpr int kCodeAt = 0x19EF + 32;

std::string stubCas(const std::vector<unsigned char>& code) {
  std::string line = std::string("\x01\x00", 2) + " PRINT USR(" + std::to_string(kCodeAt) + ")";
  std::string prog(1, static_cast<char>(line.size() + 1));
  prog += line;
  prog.push_back('\0');
  prog.resize(32, '\0');
  prog.append(code.begin(), code.end());
  std::string header(144, '\0');
  header[0] = 0x11;
  header[130] = static_cast<char>(prog.size() & 0xFF);  // the program length
  header[131] = static_cast<char>(prog.size() >> 8);
  return header + prog;
}

unsigned char lo(int v) { return static_cast<unsigned char>(v & 255); }
unsigned char hi(int v) { return static_cast<unsigned char>(v >> 8); }

// Prints the text through the system call 2 and waits.
std::string helloCas(const std::string& text) {
  const int textAt = kCodeAt + 10;
  std::vector<unsigned char> code = {0x11,       lo(textAt),
                                     hi(textAt),  // LD DE,text
                                     0x01,       lo(int(text.size())),
                                     0x00,              // LD BC,length
                                     0xF7,       0x02,  // RST 30h, function 2: print BC bytes at DE
                                     0x18,       0xFE};  // JR $
  code.insert(code.end(), text.begin(), text.end());
  return stubCas(code);
}

// A program put together from pieces: prints of texts (placed after the
// code) and loops with relative jumps back to a mark.
struct Program {
  std::vector<unsigned char> code;
  std::vector<std::pair<size_t, std::string>> texts;  // where LD DE takes each text's address
  void add(std::initializer_list<unsigned char> bytes) { code.insert(code.end(), bytes); }
  // Prints the text through system call 2.
  void print(const std::string& text) {
    texts.emplace_back(code.size() + 1, text);
    add({0x11, 0, 0, 0x01, static_cast<unsigned char>(text.size()), 0, 0xF7, 0x02});
  }
  // A relative jump (JR cc opcode) back to `mark`.
  void jumpBack(unsigned char opcode, size_t mark) {
    add({opcode, 0});
    code.back() = static_cast<unsigned char>(mark - code.size());
  }
  std::string cas() {
    add({0x18, 0xFE});  // JR $: the program waits at its end
    for (const auto& [at, text] : texts) {
      const int address = kCodeAt + static_cast<int>(code.size());
      code[at] = lo(address);
      code[at + 1] = hi(address);
      code.insert(code.end(), text.begin(), text.end());
    }
    return stubCas(code);
  }
};

// Waits until the key in row 3, column 5 ("o") is down (or up): the row read
// from the keyboard ports with interrupts off, the port's other bits kept.
void waitForKeyO(Program& p, bool down) {
  const size_t top = p.code.size();
  p.add({0xF3, 0x3A, 0x11, 0x0B, 0xE6, 0xF0, 0xF6, 0x03,  // DI; LD A,(0B11h); AND F0h; OR 3
         0xD3, 0x03, 0xDB, 0x58, 0xFB, 0xE6, 0x04});      // OUT (03h),A; IN A,(58h); EI; AND 04h
  p.jumpBack(down ? 0x20 : 0x28, top);                    // JR NZ / JR Z
}

// Opens "OUT.BIN" for writing through the CAS traps, writes "OK" into it and
// waits without closing it.
std::string writerCas() {
  const int nameAt = kCodeAt + 27;
  std::vector<unsigned char> code = {
      0xDD, 0x21,       0x00,       0x50,              // LD IX,5000h: the name is echoed at 5010h
      0x11, lo(nameAt), hi(nameAt),                    // LD DE,name
      0xED, 0xFE,       0xFE,       0xF2,              // open for writing
      0x0E, 'O',        0xED,       0xFE, 0xFE, 0xF6,  // write "O"
      0x0E, 'K',        0xED,       0xFE, 0xFE, 0xF6,  // write "K"
      0x18, 0xFE,                                      // JR $
      0x00, 0x00,                                      // (padding to the name)
      7,    'O',        'U',        'T',  '.',  'B',  'I', 'N'};
  return stubCas(code);
}

// The emulator started on a fresh settings folder inside `dir` (with the
// settings `dwords` besides), running in the background.
void startEmulator(QProcess& emulator, tvc::test::TempDir& dir, const QStringList& args,
                   const std::vector<std::pair<std::string, uint32_t>>& dwords = {},
                   const std::vector<std::pair<QString, QString>>& variables = {}) {
  {
    base::Registry reg("Software\\Emulators\\Vextrel",
                       dir.path() + "/config/Emulators/Vextrel.ini");
    reg.writeDword("RunInBackground", 1);
    for (const auto& [name, value] : dwords) reg.writeDword(name, value);
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path() + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path() + "/data"));
  env.insert("QT_QPA_PLATFORM", "xcb");
  for (const auto& [name, value] : variables) env.insert(name, value);
  emulator.setProcessEnvironment(env);
  emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  emulator.start(QString::fromStdString(tvc::test::binPath("vextrel")), args);
}

// The 8x8 glyphs of our system ROM's font, read from its source.
std::map<char, std::vector<int>> romFont() {
  std::map<char, std::vector<int>> font;
  const auto src =
      base::files::readText(std::string(TVC_SOURCE_DIR) + "/emu/machine/rom/sysrom.zq80asm");
  if (!src) return font;
  std::istringstream in(*src);
  std::string line;
  bool inTable = false;
  int code = 0x20;
  while (std::getline(in, line)) {
    if (line.rfind("font_ascii:", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    const size_t db = line.find("db");
    // The table ends at the next label.
    if (db == std::string::npos || (!line.empty() && line[0] != '\t' && line[0] != ' ')) break;
    std::vector<int> rows;
    std::istringstream bytes(line.substr(db + 2));
    std::string item;
    while (std::getline(bytes, item, ',') && rows.size() < 8)
      rows.push_back(std::stoi(item.substr(item.find_first_not_of(" \t")), nullptr, 16));
    font[static_cast<char>(code++)] = rows;
  }
  return font;
}

bool ink(QRgb c) { return qGray(c) > 128; }

// Whether text stands in the picture in the font at pixel scale sx x sy.
bool showsText(const QImage& img, const std::string& text,
               const std::map<char, std::vector<int>>& font) {
  for (int sx = 1; sx <= 3; ++sx) {
    for (int sy = 1; sy <= 4; ++sy) {
      const int w = static_cast<int>(text.size()) * 8 * sx, h = 8 * sy;
      for (int y = 0; y + h <= img.height(); ++y) {
        for (int x = 0; x + w <= img.width(); ++x) {
          bool all = true;
          for (size_t i = 0; all && i < text.size(); ++i) {
            const auto& g = font.at(text[i]);
            for (int r = 0; all && r < 8; ++r)
              for (int b = 0; all && b < 8; ++b) {
                const bool on = g[r] & (0x80 >> b);
                const QRgb c = img.pixel(x + (int(i) * 8 + b) * sx + sx / 2, y + r * sy + sy / 2);
                if (ink(c) != on) all = false;
              }
          }
          if (all) return true;
        }
      }
    }
  }
  return false;
}

// Waits until done() holds, asking every 100 ms, for two minutes at most.
bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    QThread::msleep(100);
  }
  return done();
}

// Whether the program run from writerCas() has opened its file: the trap
// writes into a temporary file beside OUT.BIN that only the close renames
// over it.
bool writingOutBin(const tvc::test::TempDir& dir) {
  return !QDir(QString::fromStdString(dir.path()))
              .entryList({".OUT.BIN.*"}, QDir::Files | QDir::Hidden)
              .isEmpty();
}

// Sends the signal and waits for the program to end (killing it after 15 s).
bool endBySignal(QProcess& emulator, int sig) {
  ::kill(static_cast<pid_t>(emulator.processId()), sig);
  const bool ended = emulator.waitForFinished(15000);
  if (!ended) emulator.kill(), emulator.waitForFinished(5000);
  return ended;
}

}  // namespace

// Whether the text appears on the screen within 30 seconds while the emulator
// runs; the last screenshot is kept when it does not.
// Waits until the screen shows text, for two minutes at most: far beyond what
// the machine's boot and a program's output need on a machine at load 40.
bool screenShows(QProcess& emulator, const std::string& text) {
  const auto font = romFont();
  if (font.count('H') != 1) return false;
  QImage last;
  for (int i = 0; i < 240; ++i) {
    QThread::msleep(500);
    if (emulator.state() != QProcess::Running) break;
    last = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (showsText(last, text, font)) return true;
  }
  last.save(QString::fromStdString(tvc::test::buildDir() + "/e2e-last.png"));
  return false;
}

void stop(QProcess& emulator) {
  emulator.terminate();
  if (!emulator.waitForFinished(10000)) emulator.kill();
}

TEST(EmulatorProgram, RunsCasFromCommandLineAndShowsItsText) {
  app();
  const std::string text = "HELLO VEXTREL";
  // A file before an autostart switch is loaded and run before the switch is
  // seen (arguments are taken in order).
  // "@" stands for the CAS file.
  // (GDI draws the picture unscaled, so the text is found pixel by pixel.)
  const std::vector<QStringList> lines = {{"/x", "@"}, {"/x", "@", "/a", "NAME"}};
  for (QStringList args : lines) {
    SCOPED_TRACE(args.join(' ').toStdString());
    tvc::test::TempDir dir;
    ASSERT_TRUE(base::files::writeFile(dir.file("hello.cas"), helloCas(text)));
    QProcess emulator;
    args.replace(args.indexOf("@"), QString::fromStdString(dir.file("hello.cas")));
    startEmulator(emulator, dir, args);
    ASSERT_TRUE(emulator.waitForStarted(60000));
    const bool seen = screenShows(emulator, text);
    EXPECT_EQ(emulator.state(), QProcess::Running);
    stop(emulator);
    EXPECT_TRUE(seen) << "the screen shows no \"" << text << "\" (last screenshot saved)";
  }
}

// SIGTERM and SIGINT end the program as its exit command does: status 0, the
// settings written (the card slot and ROM index values are written only at
// exit), and the file a program was writing through the CAS traps complete.
TEST(EmulatorProgram, QuitSignalsEndItAsANormalExit) {
  app();
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    tvc::test::TempDir dir;
    ASSERT_TRUE(base::files::writeFile(dir.file("writer.cas"), writerCas()));
    QProcess emulator;
    startEmulator(emulator, dir, {QString::fromStdString(dir.file("writer.cas"))});
    ASSERT_TRUE(emulator.waitForStarted(60000));
    ASSERT_TRUE(waitUntil([&] { return writingOutBin(dir); }));
    EXPECT_FALSE(base::files::exists(dir.file("OUT.BIN")));  // not before the close
    QThread::msleep(500);  // the two writes follow the open in the same frame
    ASSERT_EQ(emulator.state(), QProcess::Running);
    ASSERT_TRUE(endBySignal(emulator, sig)) << "the program ignored the signal";
    EXPECT_EQ(emulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(emulator.exitCode(), 0);
    const auto out = base::files::readFile(dir.file("OUT.BIN"));
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), "OK");
    base::Registry reg("Software\\Emulators\\Vextrel",
                       dir.path() + "/config/Emulators/Vextrel.ini");
    EXPECT_TRUE(reg.readDword("SysROMIndex").has_value());
    EXPECT_TRUE(reg.readString("IOCard").has_value());
  }
}

// A sanitizer build checks for leaks before Qt tears down, not at the exit:
// Qt's library threads end during that teardown, and what one of them is
// still letting go of when the check runs would be reported as lost (a
// stand-in preloaded into the program drops blocks in the QApplication's
// destructor). In other builds there is no check and the program just ends.
TEST(EmulatorProgram, ItsLeakCheckRunsBeforeQtTearsDown) {
  app();
  tvc::test::TempDir dir;
  ASSERT_TRUE(base::files::writeFile(dir.file("writer.cas"), writerCas()));
  QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
  // The stand-in comes before the sanitizer's runtime in the load order.
  sanitizer += QString(sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0";
  const auto standIn = QString::fromStdString(tvc::test::binPath("libqt_teardown_leak.so"));
  QProcess emulator;
  startEmulator(emulator, dir, {QString::fromStdString(dir.file("writer.cas"))}, {},
                {{"LD_PRELOAD", standIn}, {"ASAN_OPTIONS", sanitizer}});
  ASSERT_TRUE(emulator.waitForStarted(60000));
  ASSERT_TRUE(waitUntil([&] { return writingOutBin(dir); }));  // its window is up
  ASSERT_TRUE(endBySignal(emulator, SIGTERM)) << "the program ignored the signal";
  EXPECT_EQ(emulator.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(emulator.exitCode(), 0) << "a leak report above?";
}

// Another program finds the running emulator as "TVCWindow" and has its
// requests carried out.
TEST(EmulatorProgram, ReachableAsTvcWindow) {
  app();
  tvc::test::TempDir dir;
  const std::string runtime = dir.path() + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  QProcess emulator;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path() + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path() + "/data"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("SDL_JOYSTICK_DISABLED", "1");
  emulator.setProcessEnvironment(env);
  emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  emulator.start(QString::fromStdString(tvc::test::binPath("vextrel")), {});
  ASSERT_TRUE(emulator.waitForStarted(60000));

  base::winmsg::WindowSystem windows;
  base::winmsg::Handle window = 0;
  waitUntil([&] {
    window = windows.findWindow("TVCWindow");
    return window != 0 || emulator.state() != QProcess::Running;
  });
  ASSERT_NE(window, 0u);
  EXPECT_EQ(static_cast<qint64>(window >> 32), emulator.processId());
  const auto width = windows.sendMessage(window, base::winmsg::WM_HOST_FRAME_WIDTH, 0, 0);
  ASSERT_TRUE(width.ok());
  EXPECT_GT(width.value, 300);
  EXPECT_EQ(windows.sendMessage(window, base::winmsg::WM_HOST_PLACE_TOPMOST, 30, 40).value, 1);
  EXPECT_EQ(windows.sendMessage(window, base::winmsg::WM_HOST_SET_TOPMOST, 0, 0).value, 1);
  // Even a program that ends without cleaning up leaves no window behind.
  emulator.kill();
  emulator.waitForFinished(5000);
  EXPECT_EQ(windows.findWindow("TVCWindow"), 0u);
}

// A settings file that cannot be written at exit (marked read-only) is not
// lost without a word: the emulator says so as it ends, and the file keeps
// what it held.
TEST(EmulatorProgram, SettingsThatCannotBeSavedAtExitAreSaidSo) {
  app();
  tvc::test::TempDir dir;
  const std::string runtime = dir.path() + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string ini = dir.path() + "/config/Emulators/Vextrel.ini";
  {
    base::Registry reg("Software\\Emulators\\Vextrel", ini);
    ASSERT_TRUE(reg.writeDword("RunInBackground", 1));
  }
  const auto before = base::files::readText(ini);
  ASSERT_TRUE(before);
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  QProcess emulator;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path() + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path() + "/data"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  env.insert("QT_QPA_PLATFORM", "xcb");
  emulator.setProcessEnvironment(env);
  emulator.start(QString::fromStdString(tvc::test::binPath("vextrel")), {});
  ASSERT_TRUE(emulator.waitForStarted(60000));
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  base::winmsg::WindowSystem windows;
  base::winmsg::Handle window = 0;
  waitUntil([&] {
    window = windows.findWindow("TVCWindow");
    return window != 0 || emulator.state() != QProcess::Running;
  });
  ASSERT_NE(window, 0u);
  ::kill(static_cast<pid_t>(emulator.processId()), SIGTERM);
  std::string errors;
  const std::string said = "A beállítások mentése nem sikerült (" + ini;
  for (int i = 0; i < 1200 && errors.find(said) == std::string::npos; ++i) {
    emulator.waitForReadyRead(100);
    errors += emulator.readAllStandardError().toStdString();
    if (emulator.state() != QProcess::Running) {
      errors += emulator.readAllStandardError().toStdString();
      break;
    }
  }
  // The same words stand in a message box; the test closes the program.
  emulator.kill();
  emulator.waitForFinished(5000);
  EXPECT_NE(errors.find(said), std::string::npos) << errors;
  EXPECT_EQ(base::files::readText(ini), before);
}

namespace {

// Has the window manager give the emulator's window the keyboard, once the
// window is there: two minutes at most, far beyond what a machine at load 40
// needs.
bool activateWindowOf(const QProcess& emulator) {
  const std::string pid = std::to_string(emulator.processId());
  return std::system(("timeout 120 xdotool search --sync --pid " + pid +
                      " --name Vextrel windowactivate --sync >/dev/null 2>&1")
                         .c_str()) == 0;
}

// How many windows of the emulator are on the screen (its main window, and a
// menu while one is open).
int visibleWindowsOf(const QProcess& emulator) {
  const std::string command =
      "xdotool search --onlyvisible --pid " + std::to_string(emulator.processId()) + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  int lines = 0;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) lines += c == '\n';
  ::pclose(out);
  return lines;
}

}  // namespace

// Under a window manager, keys typed through the X server with each press and
// its release less than a millisecond apart: every character reaches the
// system ROM's line input, doubled letters too.
TEST(EmulatorProgram, KeysPressedForUnderAMillisecondAllReachTheMachine) {
  app();
  if (QGuiApplication::platformName() != "xcb" ||
      std::system("command -v xdotool >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs X11, xdotool and openbox";
  QProcess wm;
  ASSERT_TRUE(tvc::test::startWindowManager(wm));
  tvc::test::TempDir dir;
  QProcess emulator;
  startEmulator(emulator, dir, {"/x"});  // the unscaled picture, where text is found
  ASSERT_TRUE(emulator.waitForStarted(60000));
  const bool prompt = screenShows(emulator, "Vextrel");
  const bool active = prompt && activateWindowOf(emulator);
  // Each key goes down and up at once, the next follows at once.
  const std::string text = "hallo12345";
  std::string keys;
  for (char c : text) keys += std::string(" ") + c;
  const bool typed = active && std::system(("xdotool key --delay 0" + keys).c_str()) == 0;
  const bool seen = typed && screenShows(emulator, text);
  // Typed while the program is held (a busy host): the events wait in the X
  // connection and are read at once, a repeated key's release and press
  // together.
  const std::string held = "sssvvv1122";
  std::string heldKeys = " Return";
  for (char c : held) heldKeys += std::string(" ") + c;
  const pid_t emulatorPid = static_cast<pid_t>(emulator.processId());
  ::kill(emulatorPid, SIGSTOP);
  const bool typedHeld = seen && std::system(("xdotool key --delay 0" + heldKeys).c_str()) == 0;
  ::kill(emulatorPid, SIGCONT);
  const bool seenHeld = typedHeld && screenShows(emulator, held);
  stop(emulator);
  wm.terminate();
  if (!wm.waitForFinished(5000)) wm.kill();
  EXPECT_TRUE(prompt) << "the screen never showed the system's \"Vextrel\" prompt";
  EXPECT_TRUE(active) << "the window manager never gave the emulator's window the keyboard";
  EXPECT_TRUE(typed) << "xdotool could not type";
  EXPECT_TRUE(seen) << "the screen shows no \"" << text << "\" (last screenshot saved)";
  EXPECT_TRUE(typedHeld);
  EXPECT_TRUE(seenHeld) << "the screen shows no \"" << held << "\" (last screenshot saved)";
}

namespace {

// The emulator under a window manager, its window active, with the settings
// given; `ready` is the text it shows once it can take keys.
struct KeyedEmulator {
  QProcess wm, emulator;
  tvc::test::TempDir dir;
  bool started = false;
  std::string failed;  // the step that never came, when not started
  KeyedEmulator(const QStringList& args, const std::string& ready,
                const std::vector<std::pair<std::string, uint32_t>>& dwords) {
    if (!tvc::test::startWindowManager(wm)) {
      failed = "the window manager did not take the screen";
      return;
    }
    startEmulator(emulator, dir, args, dwords);
    if (!emulator.waitForStarted(60000)) {
      failed = "the emulator did not start";
      return;
    }
    if (!screenShows(emulator, ready)) {
      failed = "the screen never showed \"" + ready + "\" (last screenshot saved)";
      return;
    }
    started = activateWindowOf(emulator);
    if (!started) failed = "the window manager never gave the emulator's window the keyboard";
  }
  ~KeyedEmulator() {
    stop(emulator);
    wm.terminate();
    if (!wm.waitForFinished(5000)) wm.kill();
  }
  bool xdotool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
  }
};

// The X server's Hungarian layout, for one test only.
struct HungarianKeyboard {
  HungarianKeyboard() { ok = std::system("setxkbmap hu") == 0; }
  ~HungarianKeyboard() { (void)!std::system("setxkbmap us"); }
  bool ok = false;
};

bool keyTestsRun() {
  app();
  return QGuiApplication::platformName() == "xcb" &&
         std::system(
             "command -v xdotool >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
             "command -v setxkbmap >/dev/null 2>&1") == 0;
}

}  // namespace

// With the symbolic key mapping on a Hungarian keyboard, AltGr+V types "@"
// once, whichever of the two keys comes up first.
TEST(EmulatorProgram, AnAltGrSymbolIsTypedOnceWhicheverKeyComesUpFirst) {
  if (!keyTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  HungarianKeyboard layout;
  ASSERT_TRUE(layout.ok);
  {
    KeyedEmulator e({"/x"}, "Vextrel", {{"KeyMapping", 1}});
    ASSERT_TRUE(e.started) << e.failed;
    // AltGr up before the V; then the V up first.
    EXPECT_TRUE(e.xdotool("key --delay 0 x"));
    EXPECT_TRUE(
        e.xdotool("keydown ISO_Level3_Shift keydown v keyup ISO_Level3_Shift sleep 0.2 keyup v"));
    EXPECT_TRUE(e.xdotool("key --delay 0 k"));
    EXPECT_TRUE(
        e.xdotool("keydown ISO_Level3_Shift keydown v keyup v sleep 0.2 keyup ISO_Level3_Shift"));
    EXPECT_TRUE(e.xdotool("key --delay 0 w"));
    EXPECT_TRUE(screenShows(e.emulator, "x@k@w")) << "last screenshot saved";
  }
}

// A key held while a menu opens is released in the machine: its release goes
// to the menu, and a program reading the keyboard matrix must not see it held
// after the menu closes.
TEST(EmulatorProgram, AKeyHeldWhileAMenuOpensIsReleased) {
  if (!keyTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  tvc::test::TempDir files;
  Program p;
  p.print("WAIT");
  waitForKeyO(p, true);
  p.print("HELD");
  waitForKeyO(p, false);
  p.print("FREE");
  ASSERT_TRUE(base::files::writeFile(files.file("watch.cas"), p.cas()));
  KeyedEmulator e({"/x", QString::fromStdString(files.file("watch.cas"))}, "WAIT",
                  {{"KeyMapping", 1}});
  ASSERT_TRUE(e.started) << e.failed;
  ASSERT_TRUE(e.xdotool("keydown o"));
  ASSERT_TRUE(screenShows(e.emulator, "WAITHELD")) << "last screenshot saved";
  // The first menu opens by its key (Alt+F); the key comes up while it is
  // open, and Escape closes it.
  const int windows = visibleWindowsOf(e.emulator);
  EXPECT_TRUE(e.xdotool("key alt+f"));
  EXPECT_TRUE(waitUntil([&] { return visibleWindowsOf(e.emulator) > windows; }))
      << "the menu never opened";
  // The X server hands the program the release before the Escape, so the
  // menu has had the release when it closes.
  EXPECT_TRUE(e.xdotool("keyup o"));
  EXPECT_TRUE(e.xdotool("key Escape"));
  EXPECT_TRUE(screenShows(e.emulator, "WAITHELDFREE")) << "last screenshot saved";
}

// A program that prints "BUSY" and, interrupts on, waits until the system's
// queue is full (a key waits to go in and the ring of 32 has no room), and a
// second longer: the keys typed beyond the queue come meanwhile. Then the
// line input reads what was typed.
std::string busyTillTheQueueIsFull() {
  Program p;
  p.print("BUSY\r");
  p.add({0xFB});  // EI
  const size_t full = p.code.size();
  p.add({0x3A, 0x36, 0x0C, 0x3C});            // LD A,(0C36h): the waiting key; INC A
  p.jumpBack(0x28, full);                     // JR Z,full: none waits
  p.add({0x3A, 0x38, 0x0C, 0x3C, 0xE6, 0x1F,  // LD A,(0C38h): the head; INC A; AND 1Fh
         0x21, 0x39, 0x0C, 0xBE});            // LD HL,0C39h: the tail; CP (HL)
  p.jumpBack(0x20, full);                     // JR NZ,full
  p.add({0x2A, 0x1D, 0x0B, 0x11, 0x32, 0x00, 0x19, 0xEB});  // HL=(0B1Dh)+50: the 50 Hz count
  const size_t second = p.code.size();
  p.add({0x2A, 0x1D, 0x0B, 0xB7, 0xED, 0x52});  // LD HL,(0B1Dh); OR A; SBC HL,DE
  p.jumpBack(0x38, second);                     // JR C,second
  p.add({0xC9});                                // RET
  return p.cas();
}

// Keys typed while a program runs wait for room in the system's queue of
// typed keys: 46 characters typed ahead all reach the line input, in order,
// whether they come all at once or a few milliseconds apart.
TEST(EmulatorProgram, KeysTypedAheadBeyondTheSystemQueueAllArrive) {
  if (!keyTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  tvc::test::TempDir files;
  const std::string text = "abcdefghijklmnopqrstuvwx123456789abcdefghijklm";
  ASSERT_EQ(text.size(), 46u);
  ASSERT_TRUE(base::files::writeFile(files.file("busy.cas"), busyTillTheQueueIsFull()));
  for (int delay : {0, 5}) {
    SCOPED_TRACE("typed " + std::to_string(delay) + " ms apart");
    KeyedEmulator e({"/x", QString::fromStdString(files.file("busy.cas"))}, "BUSY",
                    {{"KeyMapping", 1}});
    ASSERT_TRUE(e.started) << e.failed;
    EXPECT_TRUE(e.xdotool("type --delay " + std::to_string(delay) + " " + text));
    // The line input echoes them on rows of 32 characters.
    EXPECT_TRUE(screenShows(e.emulator, text.substr(0, 32)) &&
                screenShows(e.emulator, text.substr(32)))
        << "last screenshot saved";
  }
}

// Keys typed beyond the full queue keep the modifiers they were typed with:
// the key that waits for room in the queue is not given the Shift of the key
// after it. Plain, Shift and AltGr keys interleaved, the first of them the
// one that waits, arrive as typed, on a Hungarian keyboard.
TEST(EmulatorProgram, KeysTypedAheadKeepTheirShiftAndAltGr) {
  if (!keyTestsRun()) GTEST_SKIP() << "needs X11, xdotool, openbox and setxkbmap";
  HungarianKeyboard layout;
  ASSERT_TRUE(layout.ok);
  tvc::test::TempDir files;
  ASSERT_TRUE(base::files::writeFile(files.file("busy.cas"), busyTillTheQueueIsFull()));
  // The keys as xdotool presses them, and the text they type.
  struct Key {
    const char* keys;
    char typed;
  };
  const Key mixed[] = {
      {"n", 'n'},
      {"shift+o", 'O'},
      {"5", '5'},
      {"shift+a", 'A'},
      {"ISO_Level3_Shift+v", '@'},
      {"x", 'x'},
      {"shift+k", 'K'},
      {"shift+5", '%'},
      {"m", 'm'},
      {"ISO_Level3_Shift+v", '@'},
      {"shift+b", 'B'},
      {"c", 'c'},
  };
  // 31 keys fill the queue; the next one waits for room.
  const std::string filler = "abcdefghijklmnopqrstuvwx1234567";
  std::string keys, text = filler;
  for (char c : filler) keys += std::string(" ") + c;
  for (const Key& k : mixed) keys += std::string(" ") + k.keys, text += k.typed;
  for (int delay : {0, 20}) {
    SCOPED_TRACE("typed " + std::to_string(delay) + " ms apart");
    KeyedEmulator e({"/x", QString::fromStdString(files.file("busy.cas"))}, "BUSY",
                    {{"KeyMapping", 1}});
    ASSERT_TRUE(e.started) << e.failed;
    EXPECT_TRUE(e.xdotool("key --delay " + std::to_string(delay) + keys));
    // The line input echoes them on rows of 32 characters.
    EXPECT_TRUE(screenShows(e.emulator, text.substr(0, 32)) &&
                screenShows(e.emulator, text.substr(32)))
        << "the screen shows no \"" << text.substr(32) << "\" (last screenshot saved)";
  }
}
