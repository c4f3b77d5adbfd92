// Snapshots, captures, the disassembly listing and the monitor through the
// emulator's real window under Qt's offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

#include "base/Files.h"
#include "base/SystemError.h"
#include "emu/host/GifWriter.h"
#include "emu/host/GlScreen.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/Monitor.h"
#include "emu/host/MonitorView.h"
#include "emu/host/ScreenView.h"
#include "emu/host/StatusBar.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/io_ports.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/sound.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"

using namespace emu::host;

namespace {

using tvc::test::app;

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
  std::vector<machine::MachineHost::BoxIcon> boxIcons;
  std::unique_ptr<MainWindow> w;

  explicit CaptureWindow(bool openGl = false) {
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
    o.messageBoxHook = [this](const std::string& t, const std::string& m,
                              machine::MachineHost::BoxIcon icon) {
      boxes.emplace_back(t, m);
      boxIcons.push_back(icon);
    };
    o.openGlAvailable = [openGl] { return openGl && GlScreen::available(); };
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

// A frame end and a sound block (silence) reported to the window as the
// machine reports them, without running the machine.
void reportFrameAndBlock(MainWindow& w) {
  static const int16_t silence[machine::SOUND_BLOCK] = {};
  w.audio_out_write_frame(silence);
  w.frame_pacing_step(0);
}

std::vector<uint8_t> ramCopy() { return {machine::ram, machine::ram + 0x10000}; }

// The saves' temporary files (".<name>.XXXXXX") left in a folder.
int temporaryFiles(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().filename().string().front() == '.';
  return n;
}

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
  EXPECT_EQ(w.boxIcons[0], machine::MachineHost::BoxIcon::Warning);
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
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0x5002);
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
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0x5006);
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

  // Pausing and resuming while the monitor is shown leaves the machine stopped.
  w->command(cmd::Pause);
  w->command(cmd::Pause);
  EXPECT_FALSE(w->emulationRunning());
  w->command(cmd::RunInBackground);
  EXPECT_FALSE(w->emulationRunning());
  w->command(cmd::RunInBackground);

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

TEST(MonitorWindow, DisassemblyListingThatCannotBeWrittenIsNotCalledSaved) {
  CaptureWindow w;
  // A folder of that name takes no file, whoever runs the test.
  std::filesystem::create_directory(w.dir.file("disasm.txt"));
  w->command(cmd::Disassembly);
  EXPECT_TRUE(std::filesystem::is_directory(w.dir.file("disasm.txt")));
  EXPECT_EQ(
      w->statusBarWidget()->partText(2).toStdString().rfind("disasm.txt mentése nem sikerült (", 0),
      0u)
      << w->statusBarWidget()->partText(2).toStdString();
  // Once the way is clear, the same command writes the listing and says so.
  std::filesystem::remove(w.dir.file("disasm.txt"));
  w->command(cmd::Disassembly);
  EXPECT_TRUE(base::files::readText(w.dir.file("disasm.txt")));
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "disasm.txt saved.");
}

// -- captures ------------------------------------------------------------------

namespace {

// The picture's colour of each frame-buffer code, as the window shows it.
QRgb codeColour(const QImage& decoded, int x, int y) { return decoded.pixel(x, y) | 0xFF000000u; }

// Every pixel of a decoded picture against rows of colour codes through a table.
void expectPixels(const QImage& img, const uint8_t* codes, int stride, int rowStep,
                  const std::array<uint8_t, 768>& rgb) {
  for (int y = 0; y < img.height(); ++y) {
    const uint8_t* row = codes + static_cast<size_t>(y / rowStep) * stride;
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t c = row[x];
      const QRgb want = qRgb(rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]);
      if (codeColour(img, x, y) != want) {
        ADD_FAILURE() << "pixel " << x << "," << y << " code " << int(c);
        return;
      }
    }
  }
}

std::array<uint8_t, 768> rampTable() {
  std::array<uint8_t, 768> rgb{};
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(i);
    rgb[3 * i + 1] = static_cast<uint8_t>(255 - i);
    rgb[3 * i + 2] = static_cast<uint8_t>(i * 7);
  }
  return rgb;
}

// The data sub-blocks after the image descriptor: each at most 251 bytes.
void expectSubBlocks(const std::vector<uint8_t>& gif) {
  size_t at = 6 + 7 + 768 + 10;
  ASSERT_EQ(gif[at - 10], ',');
  ASSERT_EQ(gif[at], 8);  // the minimum code size
  ++at;
  while (at < gif.size() && gif[at] != 0) {
    EXPECT_LE(gif[at], 251);
    at += gif[at] + 1u;
  }
  ASSERT_LT(at + 1, gif.size());
  EXPECT_EQ(gif[at + 1], ';');
  EXPECT_EQ(at + 2, gif.size());
}

}  // namespace

TEST(Captures, GifEncoderRoundTripsThroughQt) {
  app();
  const auto rgb = rampTable();
  struct Case {
    const char* name;
    int w, h;
    std::function<uint8_t(int, int)> pixel;
  } cases[] = {
      {"one pixel", 1, 1, [](int, int) { return uint8_t(200); }},
      {"flat", 64, 48, [](int, int) { return uint8_t(0); }},
      {"all 256 codes", 256, 3, [](int x, int y) { return uint8_t(x ^ y); }},
      // Noise fills the string table many times over: the clears must agree.
      {"noise, the screen's size", 640, 1152,
       [](int x, int y) {
         uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
         v ^= v >> 13;
         return uint8_t(v * 0x5bd1e995u >> 24);
       }},
      {"sixteen colours in runs", 640, 576,
       [](int x, int y) { return uint8_t(((x / 7) ^ (y / 3)) & 15); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) pixels[static_cast<size_t>(y) * c.w + x] = c.pixel(x, y);
    const std::vector<uint8_t> gif = gif_encode(c.w, c.h, pixels.data(), rgb.data());
    ASSERT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    EXPECT_EQ(gif[10], 0xF7);
    expectSubBlocks(gif);
    QImage img;
    ASSERT_TRUE(img.loadFromData(gif.data(), static_cast<int>(gif.size()), "GIF"));
    ASSERT_EQ(img.width(), c.w);
    ASSERT_EQ(img.height(), c.h);
    expectPixels(img, pixels.data(), c.w, 1, rgb);
  }
}

namespace {

// The picture data of a GIF read code by code as a decoder reads it: the
// code width grows as soon as the decoder's table reaches 1 << width, and the
// end code must stand where the decoder then looks for it, in that width,
// with nothing but zero bits after it. Returns the pixels, or an empty vector
// with a failure added.
std::vector<uint8_t> strictLzwPixels(const std::vector<uint8_t>& gif) {
  std::vector<uint8_t> data;
  for (size_t at = 6 + 7 + 768 + 10 + 1; at < gif.size() && gif[at] != 0; at += gif[at] + 1u)
    data.insert(data.end(), gif.begin() + static_cast<long>(at) + 1,
                gif.begin() + static_cast<long>(at) + 1 + gif[at]);
  size_t bit = 0;
  auto read = [&](int width) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      if (bit / 8 < data.size() && (data[bit / 8] >> (bit % 8) & 1)) code |= 1 << i;
    return code;
  };
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  std::vector<uint8_t> out;
  int width = 9, prev = -1;
  for (;;) {
    if (bit / 8 >= data.size()) {
      ADD_FAILURE() << "the data ends without an end code";
      return {};
    }
    const int code = read(width);
    if (code == 256) {
      reset(), width = 9, prev = -1;
      continue;
    }
    if (code == 257) break;
    std::vector<uint8_t> entry;
    if (code < static_cast<int>(table.size()) && !table[code].empty()) {
      entry = table[code];
    } else if (prev >= 0 && code == static_cast<int>(table.size())) {
      entry = table[prev];
      entry.push_back(table[prev][0]);
    } else {
      ADD_FAILURE() << "code " << code << " is not in the table at bit " << bit;
      return {};
    }
    if (prev >= 0) {
      std::vector<uint8_t> added = table[prev];
      added.push_back(entry[0]);
      table.push_back(added);
      if (table.size() == (size_t{1} << width) && width < 12) ++width;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    prev = code;
  }
  // Only the padding of the last byte may follow the end code.
  EXPECT_EQ((bit + 7) / 8, data.size()) << "end code read up to bit " << bit;
  for (; bit < data.size() * 8; ++bit) EXPECT_EQ(data[bit / 8] >> (bit % 8) & 1, 0);
  return out;
}

}  // namespace

TEST(Captures, GifCodeWidthsAgreeWithADecoderUpToTheEndCode) {
  app();
  // Sixteen colours of noise, cut at lengths of which 18533 and 18534 end with
  // the table reaching the next code width at the last pixel's code and the
  // end code finishing a byte: a narrower end code there is one bit short.
  const auto rgb = rampTable();
  std::vector<uint8_t> pixels(18534);
  uint32_t v = 12345;
  for (uint8_t& p : pixels) v = v * 1103515245u + 12345u, p = static_cast<uint8_t>(v >> 16 & 15);
  for (const int n : {1, 2, 300, 4000, 18533, 18534}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> gif = gif_encode(n, 1, pixels.data(), rgb.data());
    const std::vector<uint8_t> decoded = strictLzwPixels(gif);
    ASSERT_EQ(decoded, std::vector<uint8_t>(pixels.begin(), pixels.begin() + n));
    QImage img;
    ASSERT_TRUE(img.loadFromData(gif.data(), static_cast<int>(gif.size()), "GIF"));
    expectPixels(img, pixels.data(), n, 1, rgb);
  }
}

TEST(Captures, GifOfTheFrameNumberedAndChosen) {
  CaptureWindow w;
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 640; ++x) machine::frame_buffer[y * 640 + x] = uint8_t((x / 40 + y) & 15);
  const std::vector<uint8_t> frame(machine::frame_buffer, machine::frame_buffer + 640 * 576);
  struct DriverCase {
    int driver;
    int numberedHeight, chosenHeight, rowStep;
  } drivers[] = {{DriverGdi, 1152, 576, 2}, {DriverDirectDraw, 576, 288, 2}};
  int number = 0;
  for (const DriverCase& d : drivers) {
    SCOPED_TRACE(d.driver);
    w->command(cmd::DriverFirst + d.driver);
    ASSERT_EQ(w->currentDriver(), d.driver);
    std::memcpy(machine::frame_buffer, frame.data(), frame.size());
    // The host told of a finished frame, as at the end of the raster's frame:
    // this picture is what the captures take.
    machine::machine_host().frame_pacing_step(300);
    for (int k = 0; k < 2; ++k, ++number) {
      QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
      QApplication::sendEvent(w.w.get(), &f2);
      char name[32];
      std::snprintf(name, sizeof name, "vextrel%04d.gif", number);
      const std::string path = w.dir.file(name);
      EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "Kép elmentve: " + path);
      QImage img(QString::fromStdString(path));
      ASSERT_FALSE(img.isNull()) << name;
      EXPECT_EQ(img.width(), 640);
      ASSERT_EQ(img.height(), d.numberedHeight);
      // Each frame-buffer row twice, through the display colours.
      for (int y = 0; y < img.height(); y += 37)
        for (int x = 0; x < 640; x += 13) {
          const uint8_t code = frame[static_cast<size_t>(y / 2) * 640 + x];
          ASSERT_EQ(codeColour(img, x, y) & 0xFFFFFF, w->gifPaletteOf(code) & 0xFFFFFF);
        }
    }
    w.names = {"chosen.gif"};
    w->command(cmd::GifCaptureAs);
    EXPECT_EQ(w.purposes.back(), 20);
    QImage chosen(QString::fromStdString(w.dir.file("chosen.gif")));
    EXPECT_EQ(chosen.width(), 640);
    EXPECT_EQ(chosen.height(), d.chosenHeight);
    EXPECT_EQ(codeColour(chosen, 100, 5) & 0xFFFFFF,
              w->gifPaletteOf(frame[5 * 640 + 100]) & 0xFFFFFF);
  }
}

TEST(Captures, BmpOfTheWindowAndPngOnlyUnderDirect3D9) {
  CaptureWindow w;
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  w->command(cmd::DriverFirst + DriverDirectDraw);
  w->present_frame();
  w.names = {"window.bmp"};
  w->command(cmd::BmpCapture);
  EXPECT_EQ(w.purposes.back(), 23);
  const std::string bmp = w.dir.file("window.bmp");
  const QImage shown = w->centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(base::files::fileSize(bmp), 54u + 4u * shown.width() * shown.height());
  QImage img(QString::fromStdString(bmp));
  ASSERT_FALSE(img.isNull());
  ASSERT_EQ(img.size(), shown.size());
  EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), shown);
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "Kép elmentve: " + bmp);

  // PNG: only the Direct3D 9 driver's picture.
  w->command(cmd::PngCapture);
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(),
            "Csak D3D9 driver-rel implementált funkció.");
  EXPECT_FALSE(base::files::exists(w.dir.file("vextrel0000.png")));
  w->command(cmd::DriverFirst + DriverDirect3D9);
  ASSERT_EQ(w->currentDriver(), DriverDirect3D9);
  w->present_frame();
  w->command(cmd::PngCapture);
  const std::string png = w.dir.file("vextrel0000.png");
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(), "Kép elmentve: " + png);
  QImage p(QString::fromStdString(png));
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p.convertToFormat(QImage::Format_RGB32),
            w->surface()->presentedImage().convertToFormat(QImage::Format_RGB32));
}

namespace {

// A RIFF file's chunks, as a reader walks them.
struct Chunk {
  std::string id;     // the chunk id, or "LIST:<type>"
  size_t offset = 0;  // of the data
  uint32_t size = 0;
  std::vector<Chunk> children;
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

std::vector<Chunk> parseChunks(const std::vector<uint8_t>& b, size_t from, size_t to) {
  std::vector<Chunk> out;
  size_t at = from;
  while (at + 8 <= to) {
    Chunk c;
    c.id.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    c.size = le32(b, at + 4);
    c.offset = at + 8;
    EXPECT_LE(c.offset + c.size, to) << c.id;
    if (c.offset + c.size > to) break;
    if (c.id == "LIST") {
      c.id += ":" + std::string(b.begin() + static_cast<long>(c.offset),
                                b.begin() + static_cast<long>(c.offset) + 4);
      c.children = parseChunks(b, c.offset + 4, c.offset + c.size);
    }
    out.push_back(c);
    at = c.offset + c.size + (c.size & 1);
  }
  EXPECT_EQ(at, to);
  return out;
}

const Chunk* find(const std::vector<Chunk>& cs, const std::string& id, int nth = 0) {
  for (const Chunk& c : cs)
    if (c.id == id && nth-- == 0) return &c;
  return nullptr;
}

struct AviFile {
  std::vector<uint8_t> bytes;
  std::vector<Chunk> top;
  const Chunk* hdrl = nullptr;
  const Chunk* movi = nullptr;
  int streams = 0;
  uint32_t totalFrames = 0;
  std::vector<const Chunk*> video, audio;
};

AviFile readAvi(const std::string& path) {
  AviFile a;
  a.bytes = *base::files::readFile(path, 1u << 30);
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(le32(a.bytes, 4), a.bytes.size() - 8);
  EXPECT_EQ(std::string(a.bytes.begin() + 8, a.bytes.begin() + 12), "AVI ");
  a.top = parseChunks(a.bytes, 12, a.bytes.size());
  a.hdrl = find(a.top, "LIST:hdrl");
  a.movi = find(a.top, "LIST:movi");
  if (!a.hdrl || !a.movi) {
    ADD_FAILURE() << "no hdrl or movi";
    return a;
  }
  const Chunk* avih = find(a.hdrl->children, "avih");
  a.totalFrames = le32(a.bytes, avih->offset + 16);
  a.streams = static_cast<int>(le32(a.bytes, avih->offset + 24));
  for (const Chunk& c : a.movi->children) {
    if (c.id == "00db") a.video.push_back(&c);
    if (c.id == "01wb") a.audio.push_back(&c);
  }
  // The index names every chunk of movi, in order.
  const Chunk* idx = find(a.top, "idx1");
  EXPECT_TRUE(idx);
  if (idx) {
    EXPECT_EQ(idx->size, 16u * a.movi->children.size());
    for (size_t i = 0; i < a.movi->children.size() && 16 * i < idx->size; ++i) {
      const size_t e = idx->offset + 16 * i;
      EXPECT_EQ(std::string(a.bytes.begin() + static_cast<long>(e),
                            a.bytes.begin() + static_cast<long>(e) + 4),
                a.movi->children[i].id);
      EXPECT_EQ(le32(a.bytes, e + 8) + a.movi->offset + 8, a.movi->children[i].offset);
      EXPECT_EQ(le32(a.bytes, e + 12), a.movi->children[i].size);
    }
  }
  const Chunk* info = find(a.top, "LIST:INFO");
  EXPECT_TRUE(info && !info->children.empty() && info->children[0].id == "ISBJ");
  if (info && !info->children.empty()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.bytes[info->children[0].offset])),
              "Created with Vextrel");
  }
  return a;
}

}  // namespace

TEST(Captures, AviOfEveryFrameWithItsSound) {
  CaptureWindow w;
  w->command(cmd::DriverFirst + DriverGdi);
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 640; ++x) machine::frame_buffer[y * 640 + x] = uint8_t((x + 3 * y) & 15);
  w.names = {"run.avi"};
  w->command(cmd::AviCapture);
  EXPECT_EQ(w.purposes.back(), 21);
  ASSERT_EQ(machine::recording_kind, 2);
  EXPECT_TRUE(w->isChecked(cmd::AviCapture));
  EXPECT_FALSE(w->action(cmd::DriverFirst + DriverGdi)->isEnabled());
  // The frame ends and the sound blocks as the machine reports them.
  for (int f = 0; f < 7; ++f) reportFrameAndBlock(*w.w);
  const std::vector<uint8_t> firstFrame(machine::frame_buffer, machine::frame_buffer + 640 * 576);
  w->command(cmd::AviCapture);
  EXPECT_EQ(machine::recording_kind, 0);
  EXPECT_FALSE(w->isChecked(cmd::AviCapture));
  EXPECT_TRUE(w->action(cmd::DriverFirst + DriverGdi)->isEnabled());
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(),
            "Video stream closed. 7 frames written.");

  const AviFile a = readAvi(w.dir.file("run.avi"));
  EXPECT_EQ(a.streams, 2);
  EXPECT_EQ(a.totalFrames, 8u);  // position 0 is empty
  ASSERT_EQ(a.video.size(), 8u);
  EXPECT_EQ(a.video[0]->size, 0u);
  ASSERT_EQ(a.audio.size(), 7u);
  for (const Chunk* c : a.audio) EXPECT_EQ(c->size, 1920u);
  const Chunk* strl = find(a.hdrl->children, "LIST:strl");
  const Chunk* strh = find(strl->children, "strh");
  EXPECT_EQ(std::string(a.bytes.begin() + static_cast<long>(strh->offset),
                        a.bytes.begin() + static_cast<long>(strh->offset) + 4),
            "vids");
  // Frames of 62400 T-states at 3125000 Hz.
  EXPECT_EQ(le32(a.bytes, strh->offset + 20), 62400u);    // scale
  EXPECT_EQ(le32(a.bytes, strh->offset + 24), 3125000u);  // rate
  const Chunk* strf = find(strl->children, "strf");
  EXPECT_EQ(le32(a.bytes, strf->offset + 4), 640u);
  EXPECT_EQ(le32(a.bytes, strf->offset + 8), 576u);
  EXPECT_EQ(a.bytes[strf->offset + 14], 8);
  const Chunk* astrl = find(a.hdrl->children, "LIST:strl", 1);
  ASSERT_TRUE(astrl);
  const Chunk* astrf = find(astrl->children, "strf");
  EXPECT_EQ(le32(a.bytes, astrf->offset + 4), 48000u);
  EXPECT_EQ(a.bytes[astrf->offset + 14], 16);
  // The first picture: the frame buffer's rows bottom-up, colour codes through the table.
  ASSERT_EQ(a.video[1]->size, 640u * 576u);
  for (int row = 0; row < 576; row += 17)
    for (int x = 0; x < 640; x += 11)
      ASSERT_EQ(a.bytes[a.video[1]->offset + static_cast<size_t>(575 - row) * 640 + x],
                firstFrame[static_cast<size_t>(row) * 640 + x]);
  // The table: code 15's colour.
  const size_t table = strf->offset + 40;
  const uint32_t white = w->gifPaletteOf(15);
  EXPECT_EQ(a.bytes[table + 60 + 2], uint8_t(white >> 16));
  EXPECT_EQ(a.bytes[table + 60 + 0], uint8_t(white));
}

// The saves the user names a file for say in the status line when it cannot be
// written. The file is made read-only by its mode bits, which stop the save for
// root too; it stays as it was, and no temporary file is left beside it.
TEST(CaptureCommands, SavesThatCannotBeWrittenSaySoAndKeepTheFile) {
  CaptureWindow w;
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  machine::ram[0x1720] = 0xEF, machine::ram[0x1721] = 0x19;  // the memory save's range
  machine::ram[0x1726] = 0xD7, machine::ram[0x1727] = 0x1D;
  const auto status = [&] { return w->statusBarWidget()->partText(2).toStdString(); };
  struct Case {
    int command;
    const char* file;
  } cases[] = {{cmd::SnapshotSave, "state.tvs"},
               {cmd::GifCaptureAs, "chosen.gif"},
               {cmd::BmpCapture, "window.bmp"},
               {cmd::CasSaveMemory, "memory.cas"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = w.dir.file(c.file);
    ASSERT_TRUE(base::files::writeFile(path, std::string("old")));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    w->status_message("");
    w.names = {c.file};
    w->command(c.command);
    EXPECT_EQ(status(),
              machine::not_saved_message(c.file, path + ": " + base::systemErrorText(EACCES)));
    EXPECT_EQ(base::files::readText(path), "old");
    // Writable again, the same command replaces the file and reports no failure.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    w->status_message("");
    w.names = {c.file};
    w->command(c.command);
    EXPECT_NE(base::files::readText(path), "old");
    EXPECT_EQ(status().find("mentése nem sikerült"), std::string::npos) << status();
  }
  EXPECT_EQ(temporaryFiles(w.dir.path()), 0);
}

TEST(Captures, AviThatCannotBeWrittenIsNotCalledWritten) {
  CaptureWindow w;
  // A read-only file under the chosen name: the capture does not start.
  const std::string locked = w.dir.file("locked.avi");
  ASSERT_TRUE(base::files::writeFile(locked, std::string("old")));
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  w.names = {"locked.avi"};
  w->command(cmd::AviCapture);
  EXPECT_EQ(machine::recording_kind, 0);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes.back(), std::make_pair(locked, std::string("Could not open file stream!")));

  // A file made read-only under the name while the capture runs is not replaced at its end.
  const std::string late = w.dir.file("late.avi");
  w.names = {"late.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  for (int f = 0; f < 3; ++f) w->frame_pacing_step(0);
  ASSERT_TRUE(base::files::writeFile(late, std::string("old")));
  ASSERT_EQ(::chmod(late.c_str(), 0444), 0);
  w->command(cmd::AviCapture);
  EXPECT_EQ(machine::recording_kind, 0);
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(),
            machine::not_saved_message("late.avi", late + ": " + base::systemErrorText(EACCES)));
  EXPECT_EQ(base::files::readText(late), "old");
  // Once writable, the next capture under that name is written and reported so.
  ASSERT_EQ(::chmod(late.c_str(), 0644), 0);
  w.names = {"late.avi"};
  w->command(cmd::AviCapture);
  for (int f = 0; f < 2; ++f) w->frame_pacing_step(0);
  w->command(cmd::AviCapture);
  EXPECT_EQ(w->statusBarWidget()->partText(2).toStdString(),
            "Video stream closed. 2 frames written.");
  EXPECT_EQ(readAvi(late).video.size(), 3u);
  EXPECT_EQ(temporaryFiles(w.dir.path()), 0);
}

TEST(Captures, AviWithoutSoundAndAtItsSizeLimit) {
  CaptureWindow w;
  w->command(cmd::SoundFirst);  // sound off
  w->command(cmd::DriverFirst + DriverDirect3D9);
  w->present_frame();
  w->setAviSizeLimit(3 * 1024 * 1024);
  w.names = {"limit.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  // The window keeps its size while the capture runs.
  EXPECT_EQ(w->minimumSize(), w->size());
  EXPECT_EQ(w->maximumSize(), w->size());
  int frames = 0;
  while (machine::recording_kind == 2 && frames < 1000) w->frame_pacing_step(0), ++frames;
  EXPECT_EQ(machine::recording_kind, 0);
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_NE(w->statusBarWidget()->partText(2).toStdString().find("closed."), std::string::npos);
  const AviFile a = readAvi(w.dir.file("limit.avi"));
  EXPECT_EQ(a.streams, 1);
  EXPECT_TRUE(a.audio.empty());
  EXPECT_LE(a.bytes.size(), 3u * 1024 * 1024);
  ASSERT_GE(a.video.size(), 2u);
  EXPECT_EQ(a.totalFrames, a.video.size());
  // A window grab: 32 bits, the screen area's size rounded down to fours.
  const Chunk* strf = find(find(a.hdrl->children, "LIST:strl")->children, "strf");
  EXPECT_EQ(a.bytes[strf->offset + 14], 32);
  const QSize client = w->centralWidget()->size();
  EXPECT_EQ(le32(a.bytes, strf->offset + 4), uint32_t(client.width() / 4 * 4));
  EXPECT_EQ(le32(a.bytes, strf->offset + 8), uint32_t(client.height() / 4 * 4));
  EXPECT_EQ(a.video[1]->size,
            uint32_t(client.width() / 4 * 4) * uint32_t(client.height() / 4 * 4) * 4);
  EXPECT_EQ(w->maximumSize().width(), QWIDGETSIZE_MAX);
  // A cancelled dialog starts nothing.
  w->command(cmd::AviCapture);
  EXPECT_EQ(machine::recording_kind, 0);
  // A file that cannot be made: the box with the path as its title, no capture.
  w.names = {"missing-folder/x.avi"};
  w->command(cmd::AviCapture);
  EXPECT_EQ(machine::recording_kind, 0);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, w.dir.file("missing-folder/x.avi"));
  EXPECT_EQ(w.boxes[0].second, "Could not open file stream!");
  EXPECT_FALSE(w->isChecked(cmd::AviCapture));
}

// With the OpenGL picture every frame of a capture is the picture drawn, the
// frames around a change of the window's zoom too: none comes out black.
TEST(MainWindowVideo, OpenGlAviFramesAreAllDrawnThroughZoomChanges) {
  CaptureWindow w(true);
  auto frame = [&] {
    machine::machine_run_frame();
    QApplication::processEvents();
  };
  // The system's start-up screen, a coloured picture with its text; the
  // capture starts right after the driver has changed.
  for (int f = 0; f < 100; ++f) frame();
  if (w->video_driver_switch(DriverOpenGL) != 1) GTEST_SKIP() << "no OpenGL here";
  w.names = {"gl.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  const int zooms[] = {cmd::Zoom2, cmd::Zoom1, cmd::Zoom23, cmd::Zoom1, cmd::Zoom2, cmd::Zoom23};
  for (int zoom : zooms) {
    for (int f = 0; f < 5; ++f) frame();
    w->command(zoom);
    for (int f = 0; f < 5; ++f) frame();
  }
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 0);
  const AviFile a = readAvi(w.dir.file("gl.avi"));
  ASSERT_GE(a.video.size(), 60u);  // position 0 and a frame each
  const Chunk* strf = find(find(a.hdrl->children, "LIST:strl")->children, "strf");
  ASSERT_EQ(a.bytes[strf->offset + 14], 32);
  for (size_t n = 1; n < a.video.size(); ++n) {
    const Chunk* c = a.video[n];
    size_t lit = 0;
    for (size_t i = 0; i + 4 <= c->size; i += 4 * 7)
      lit +=
          (a.bytes[c->offset + i] | a.bytes[c->offset + i + 1] | a.bytes[c->offset + i + 2]) != 0;
    EXPECT_GT(lit, c->size / 4 / 7 / 4) << "frame " << n << " is black";
  }
}

TEST(MonitorWindow, RegisterLinesAndPreviousInstruction) {
  machine::CpuState s{};
  s.setAf(0x12C5), s.setBc(0x3456), s.setDe(0x789A), s.setHl(0xBCDE);
  s.PC = 0x4000, s.IX = 0x1111, s.IY = 0x2222, s.SP = 0x7FF0;
  s.AF_alt = 0xAAAA, s.BC_alt = 0xBBBB, s.DE_alt = 0xCCCC, s.HL_alt = 0xDDDD;
  s.I = 0x3F, s.R = 0x05, s.IFF1 = 1, s.IFF2 = 0;
  uint8_t crtc[16];
  for (int i = 0; i < 16; ++i) crtc[i] = static_cast<uint8_t>(0x10 * i + i);
  const auto l = Monitor::registerLines(s, crtc);
  EXPECT_EQ(l[0], "AF :12C5,BC :3456,DE :789A,HL :BCDE, PC:4000 | IFF1:1, IFF2:0, R:05");
  EXPECT_EQ(l[1], "AF':AAAA,BC':BBBB,DE':CCCC,HL':DDDD|SZ-H-PNC | CRTC: 00 11 22 33 44 55 66");
  EXPECT_EQ(l[2], "IX :1111,IY :2222,SP :7FF0,I: 3F, F:11000101 | 77 88 99 AA BB CC DD EE FF");

  // Up in the disassembly: back to where a chain of instructions lands on the start.
  std::vector<uint8_t> mem(0x10000, 0);
  const uint8_t code[] = {0x21, 0x34, 0x12, 0xDD, 0x36, 0x05, 0x10, 0x3E, 0x01};
  std::memcpy(&mem[0x1000], code, sizeof code);
  Monitor m([&](uint16_t a) { return mem[a]; });
  EXPECT_EQ(m.previous_instruction(0x1007), 0x1003);  // ld (ix+05h),10h
  EXPECT_EQ(m.previous_instruction(0x1003), 0x1000);  // ld hl,1234h
  m.start[Monitor::DISASSEMBLY] = 0x1007;
  m.scroll(-1, Monitor::LINE, false, 20, 16);
  EXPECT_EQ(m.start[Monitor::DISASSEMBLY], 0x1003);
  m.scroll(+1, Monitor::LINE, false, 20, 16);
  EXPECT_EQ(m.start[Monitor::DISASSEMBLY], 0x1007);
  m.scroll(+1, Monitor::PAGE, true, 20, 16);
  EXPECT_EQ(m.start[Monitor::DISASSEMBLY], 0x1007 + 8 * 20);
}

namespace {

// A command's standard output.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

// FFmpeg's reader as the peer: the streams, their rates and lengths, and the
// first picture's pixels.
TEST(Captures, AviAsFfprobeAndFfmpegReadIt) {
  if (std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  CaptureWindow w;
  w->command(cmd::DriverFirst + DriverDirectDraw);
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 640; ++x)
      machine::frame_buffer[y * 640 + x] = uint8_t((x / 16 + y / 8) & 15);
  w.names = {"peer.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  for (int f = 0; f < 50; ++f) reportFrameAndBlock(*w.w);
  w->command(cmd::AviCapture);
  const std::string avi = w.dir.file("peer.avi");

  const std::string probe = output(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,duration "
      "-of default=noprint_wrappers=1 '" +
      avi + "'");
  SCOPED_TRACE(probe);
  EXPECT_NE(probe.find("codec_type=video"), std::string::npos);
  EXPECT_NE(probe.find("width=640"), std::string::npos);
  EXPECT_NE(probe.find("height=576"), std::string::npos);
  EXPECT_NE(probe.find("r_frame_rate=15625/312"), std::string::npos);
  EXPECT_NE(probe.find("codec_type=audio"), std::string::npos);
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos);
  EXPECT_NE(probe.find("channels=1"), std::string::npos);
  // 51 video positions of 19.968 ms (position 0 empty, not a picture) and 50 pictures.
  EXPECT_NE(probe.find("duration=1.018368\nnb_read_frames=50"), std::string::npos);
  // 50 blocks of 960 samples: one second of sound, as the decoder gives it.
  EXPECT_EQ(output("ffmpeg -v error -i '" + avi + "' -map 0:a -f s16le -").size(), 96000u);

  // The first picture, as RGB: each of the 288 lines twice.
  const std::string rgb =
      output("ffmpeg -v error -i '" + avi + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), 640u * 576u * 3u);
  for (int y = 0; y < 576; y += 23)
    for (int x = 0; x < 640; x += 29) {
      const uint32_t want = w->gifPaletteOf(uint8_t((x / 16 + (y / 2) / 8) & 15));
      const size_t at = (static_cast<size_t>(y) * 640 + x) * 3;
      ASSERT_EQ(uint8_t(rgb[at]), uint8_t(want >> 16)) << x << "," << y;
      ASSERT_EQ(uint8_t(rgb[at + 1]), uint8_t(want >> 8)) << x << "," << y;
      ASSERT_EQ(uint8_t(rgb[at + 2]), uint8_t(want)) << x << "," << y;
    }
}

// A 30-second capture of a steady tone: the file declares the machine's own
// frame rate (frames of 62400 T-states at 3125000 Hz), its sound decoded by
// ffmpeg runs as long as its pictures, and the tone's phase runs on without a
// jump (a sound block dropped or written twice would shift it).
TEST(Captures, AviSoundStaysContinuousAndInStepOverHalfAMinute) {
  if (std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  CaptureWindow w;
  w->command(cmd::DriverFirst + DriverDirectDraw);
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  // The processor stops (DI, HALT); the generator plays divider E45h at full
  // volume: 195312.5 / 443 Hz, a period of 108.87 samples.
  machine::set_memory_paging(0xB0);
  machine::ram[0x4000] = 0xF3;
  machine::ram[0x4001] = 0x76;
  machine::z80.PC = 0x4000;
  machine::io_out(0x04, 0x45);
  machine::io_out(0x05, 0x1E);
  machine::io_out(0x06, 0x3C);
  w.names = {"tone.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  constexpr int kFrames = 1503;  // 30 seconds of frames, the machine running
  for (int f = 0; f < kFrames; ++f) machine::machine_run_frame();
  w->command(cmd::AviCapture);
  const std::string avi = w.dir.file("tone.avi");

  const std::string probe = output(
      "ffprobe -v error -select_streams v -show_entries stream=r_frame_rate,nb_frames "
      "-of default=noprint_wrappers=1 '" +
      avi + "'");
  EXPECT_NE(probe.find("r_frame_rate=15625/312"), std::string::npos) << probe;
  // The machine's slices of 62500 T-states end this many frames of 62400.
  const size_t counted = probe.find("nb_frames=");
  ASSERT_NE(counted, std::string::npos) << probe;
  const int positions = std::atoi(probe.c_str() + counted + 10);
  EXPECT_NEAR(positions - 1, kFrames * 62500.0 / 62400.0, 1.5) << probe;
  const std::string pcm = output("ffmpeg -v error -i '" + avi + "' -map 0:a -f s16le -");
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  // As long as the pictures (after the empty first position), within a block and a frame.
  const double videoSeconds = (positions - 1) * 62400.0 / 3125000.0;
  EXPECT_NEAR(double(samples.size()) / 48000.0, videoSeconds, 0.041);
  // Every period between rising zero crossings is the tone's, 108 or 109
  // samples, after the first half second (the output's centring settles).
  size_t last = 0, periods = 0;
  for (size_t i = 24000; i < samples.size(); ++i) {
    if (!(samples[i - 1] < 0 && samples[i] >= 0)) continue;
    if (last) {
      ASSERT_GE(i - last, 107u) << "a jump in phase at sample " << i;
      ASSERT_LE(i - last, 110u) << "a jump in phase at sample " << i;
      ++periods;
    }
    last = i;
  }
  EXPECT_GT(periods, 12000u);
}

// A window-grab capture holds every finished frame once, in order, even when the
// display shows only some of them: here the pacing presents the first frame
// alone. Each frame lights one band of its own; the decoder must find band i
// alone in picture i.
TEST(Captures, AviHoldsEveryFinishedFrameOfTheWindowGrab) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  CaptureWindow w;
  w->command(cmd::DriverFirst + DriverDirect3D9);
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  w.names = {"grab.avi"};
  w->command(cmd::AviCapture);
  ASSERT_EQ(machine::recording_kind, 2);
  constexpr int kFrames = 16, kBand = 640 / kFrames;
  for (int i = 0; i < kFrames; ++i) {
    for (int y = 0; y < 576; ++y)
      for (int x = 0; x < 640; ++x) machine::frame_buffer[y * 640 + x] = x / kBand == i ? 15 : 0;
    w->frame_pacing_step(0);
  }
  w->command(cmd::AviCapture);
  const std::string avi = w.dir.file("grab.avi");
  const AviFile a = readAvi(avi);
  const Chunk* strf = find(find(a.hdrl->children, "LIST:strl")->children, "strf");
  const int W = static_cast<int>(le32(a.bytes, strf->offset + 4));
  const int H = static_cast<int>(le32(a.bytes, strf->offset + 8));
  ASSERT_GT(W, 0);
  ASSERT_GT(H, 0);

  const std::string rgb =
      output("ffmpeg -v error -i '" + avi + "' -vsync passthrough -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kFrames) * W * H * 3);
  for (int i = 0; i < kFrames; ++i)
    for (int band = 0; band < kFrames; ++band) {
      const int x = (band * kBand + kBand / 2) * W / 640;
      const size_t at = ((static_cast<size_t>(i) * H + H / 2) * W + x) * 3;
      const int level = uint8_t(rgb[at]) + uint8_t(rgb[at + 1]) + uint8_t(rgb[at + 2]);
      if (band == i)
        EXPECT_GT(level, 3 * 128) << "picture " << i;
      else
        EXPECT_LT(level, 3 * 64) << "picture " << i << " band " << band;
    }
}
