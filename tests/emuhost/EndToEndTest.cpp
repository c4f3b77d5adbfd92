// The emulator program on a real X server (Xvfb): started with a CAS file on
// its command line, it boots our system ROM, loads and runs the program, and
// the program's text appears on the emulated screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <map>
#include <sstream>
#include <vector>

#include "base/Files.h"
#include "base/Registry.h"
#include "base/WinMsg.h"
#include "tests/base/TempDir.h"

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char arg0[] = "emuhost_e2e_tests";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* a = new QGuiApplication(argc, argv);
  return *a;
}

// A program in the BASIC area: the one-line stub "PRINT USR(n)" and, at n,
// code that prints the text through the system call 2 and waits.
std::string helloCas(const std::string& text) {
  const int area = 0x19EF, codeAt = area + 32;
  std::string line = std::string("\x01\x00", 2) + " PRINT USR(" + std::to_string(codeAt) + ")";
  std::string prog(1, static_cast<char>(line.size() + 1));
  prog += line;
  prog.push_back('\0');
  prog.resize(32, '\0');
  const int textAt = codeAt + 10;
  const unsigned char code[10] = {0x11,
                                  static_cast<unsigned char>(textAt & 255),
                                  static_cast<unsigned char>(textAt >> 8),
                                  0x01,
                                  static_cast<unsigned char>(text.size()),
                                  0x00,
                                  0xF7,
                                  0x02,  // RST 30h, function 2: print BC bytes at DE
                                  0x18,
                                  0xFE};  // JR $
  prog.append(reinterpret_cast<const char*>(code), sizeof code);
  prog += text;
  std::string header(144, '\0');
  header[0] = 0x11;
  return header + prog;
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

}  // namespace

TEST(EmulatorProgram, RunsCasFromCommandLineAndShowsItsText) {
  app();
  tvc::test::TempDir dir;
  const std::string text = "HELLO VEXTREL";
  ASSERT_TRUE(base::files::writeFile(dir.file("hello.cas"), helloCas(text)));
  const auto font = romFont();
  ASSERT_EQ(font.count('H'), 1u);

  // Settings and data of this run only; keep running without the focus.
  {
    base::Registry reg("Software\\Emulators\\Vextrel",
                       dir.path() + "/config/Emulators/Vextrel.ini");
    reg.writeDword("RunInBackground", 1);
  }
  QProcess emulator;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path() + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path() + "/data"));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("SDL_JOYSTICK_DISABLED", "1");
  emulator.setProcessEnvironment(env);
  emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  emulator.start(QString(TVC_BIN_DIR) + "/vextrel",
                 {"/x", QString::fromStdString(dir.file("hello.cas"))});
  ASSERT_TRUE(emulator.waitForStarted(5000));

  bool seen = false;
  QImage last;
  for (int i = 0; i < 60 && !seen; ++i) {
    QThread::msleep(500);
    if (emulator.state() != QProcess::Running) break;
    last = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    seen = showsText(last, text, font);
  }
  EXPECT_EQ(emulator.state(), QProcess::Running);
  emulator.terminate();
  if (!emulator.waitForFinished(5000)) emulator.kill();
  if (!seen) last.save(QString::fromStdString(std::string(TVC_BINARY_DIR) + "/e2e-last.png"));
  EXPECT_TRUE(seen) << "the screen shows no \"" << text << "\" (last screenshot saved)";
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
  emulator.start(QString(TVC_BIN_DIR) + "/vextrel", {});
  ASSERT_TRUE(emulator.waitForStarted(5000));

  base::winmsg::WindowSystem windows;
  base::winmsg::Handle window = 0;
  for (int i = 0; i < 300 && !window && emulator.state() == QProcess::Running; ++i) {
    QThread::msleep(100);
    window = windows.findWindow("TVCWindow");
  }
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
