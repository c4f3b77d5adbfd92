// A C program compiled by Small C or Fast C with the built-in routine library,
// assembled by our assembler, written as a CAS file and run on our system ROM:
// the library's system calls must do on this ROM what their contracts promise.
#include <algorithm>

#include "RomFixture.h"
#include "base/Files.h"
#include "emu/machine/crtc.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/ChildProcess.h"
#include "tests/base/IndexedPng.h"
#include "toolchain/Toolchain.h"

namespace tvc::test {
namespace {

using machine::ram;

// Compiles and assembles C source as the workbench does with its default
// settings; the CAS file's bytes, empty on errors.
std::vector<uint8_t> buildC(const std::string& source, std::string& errors, int compiler = 0) {
  // The autostart mark stays off: the test types the run command itself.
  toolchain::BuildSettings settings;
  settings.AutoRun = false;
  settings.CompilerType = compiler;
  toolchain::BuildResult built = toolchain::Toolchain().BuildC(source, "prog.c", settings);
  if (!built.ok()) errors = built.log.text();
  return built.ok() ? std::move(built.cas) : std::vector<uint8_t>{};
}

TEST_F(RomFixture, CompiledCProgramRunsOnTheRom) {
  const char* source =
      "int main() {\n"
      "  Graphics(4);\n"
      "  Cls();\n"
      "  PrintStrAt(3, 5, \"Hello from C\");\n"
      "  Sound(100, 5, 15);\n"
      "  Poke(20480, 165);\n"
      "  return 0;\n"
      "}\n";
  std::string errors;
  const std::vector<uint8_t> cas = buildC(source, errors);
  ASSERT_FALSE(cas.empty()) << errors;
  const std::string path = roms.file("prog.cas");
  ASSERT_TRUE(base::files::writeFile(path, cas));

  ASSERT_GT(frames_until_ready(80), 0);
  ASSERT_EQ(machine::cas_direct_load(path, true), 1);  // types "RUN\r"
  for (int i = 0; i < 20 && machine::ram[0x5000] != 165; ++i) machine::machine_run_frame();
  EXPECT_EQ(machine::ram[0x5000], 165);

  // Four colours: two video bytes a column; column 3, row 5 is the cell at
  // byte 4 of scan lines 40-49. "H" leaves ink there, the cell before it none.
  int ink = 0, before = 0;
  for (int line = 40; line < 50; ++line) {
    ink += machine::video_ram[line * 64 + 4] | machine::video_ram[line * 64 + 5];
    before += machine::video_ram[line * 64 + 2] | machine::video_ram[line * 64 + 3];
  }
  EXPECT_NE(ink, 0);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(machine::port_latches[6] & 0x03, 1);

  // The tone runs for 5 ticks of 20 ms, then the ROM stops the generator.
  EXPECT_EQ(machine::port_latches[4], 100);
  for (int i = 0; i < 10; ++i) machine::machine_run_frame();
  EXPECT_EQ(machine::port_latches[5] & 0x10, 0);
}

// The colour of pixel x of scan line y as video RAM holds it: the palette
// index in two and four colours, the colour code in sixteen.
int videoPixel(int mode, int x, int y) {
  const uint8_t* line = machine::video_ram + y * 64;
  switch (mode) {
    case 0:
      return line[x / 8] >> (7 - x % 8) & 1;
    case 1: {
      const int p = x % 4;
      return (line[x / 4] >> (7 - p) & 1) | (line[x / 4] >> (3 - p) & 1) << 1;
    }
    default:  // the left pixel in the odd bits
      return x % 2 == 0 ? machine::colour_of_odd_bits(line[x / 2])
                        : machine::colour_of_even_bits(line[x / 2]);
  }
}

struct PlacedText {
  int x, y;  // the top left pixel of its first character
  const char* text;
};

// Text at the graphics beam: after a beam move the text starts with its top
// left corner where the beam stands (beam x 0-1023 and y 0-959 from the
// bottom left), each next character 8 pixels to the right, in every video
// mode; a cursor placement brings the text back to the cursor, and the
// editor's output (system call 34) always goes there.
TEST_F(RomFixture, TextAfterABeamMoveStandsAtTheBeamInEveryMode) {
  struct Mode {
    int graphics;  // Graphics()'s argument
    int mode;      // the video mode it sets
    int width;     // pixels a scan line
  };
  const Mode modes[] = {{2, 0, 512}, {4, 1, 256}, {16, 2, 128}};
  for (const int compiler : {0, 1}) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(testing::Message()
                   << (compiler == 0 ? "Small C" : "Fast C") << ", " << m.graphics << " colours");
      const std::string source = "int main() {\n  Graphics(" + std::to_string(m.graphics) +
                                 ");\n"
                                 "  Cls();\n"
                                 "  PrintStrAt(10, 12, \"mid\");\n"
                                 "  PrintStrPos(0, 959, \"TOP-LEFT\");\n"
                                 "  PrintStrPos(700, 40, \"LOW-RIGHT\");\n"
                                 "  PrintStr(\"!\");\n"
                                 "  PrintStrPos(3, 503, \"ab\\rcd\");\n"
                                 "  PrintStrAt(1, 20, \"A\");\n"
                                 "  PrintStr(\"B\");\n"
                                 "  PrnConsole(\"C\");\n"
                                 "  Poke(20480, 165);\n"
                                 "  while (1) { }\n"
                                 "}\n";
      std::string errors;
      const std::vector<uint8_t> cas = buildC(source, errors, compiler);
      ASSERT_FALSE(cas.empty()) << errors;
      const std::string path = roms.file("prog.cas");
      ASSERT_TRUE(base::files::writeFile(path, cas));
      machine::machine_cold_reset();
      ram[0x5000] = 0;
      ASSERT_GT(frames_until_ready(80), 0);
      ASSERT_EQ(machine::cas_direct_load(path, true), 1);
      for (int i = 0; i < 100 && ram[0x5000] != 165; ++i) machine::machine_run_frame();
      ASSERT_EQ(ram[0x5000], 165);
      ASSERT_EQ(machine::port_latches[6] & 0x03, m.mode);

      // The whole screen as it must be: paper (0) with the texts in ink (1),
      // drawn from the ROM's font; what lies off the screen is left out.
      const int lx = 700 >> (m.mode + 1), mx = 3 >> (m.mode + 1);
      const PlacedText texts[] = {
          {9 * 8, 110, "mid"},   {0, 0, "TOP-LEFT"},    {lx, 229, "LOW-RIGHT!"},
          {mx, 239 - 125, "ab"}, {mx, 239 - 115, "cd"}, {0, 190, "ABC"},
      };
      std::vector<int> expected(240 * m.width, 0);
      for (const PlacedText& t : texts) {
        for (int i = 0; t.text[i] != 0; ++i) {
          const uint8_t* glyph = ram + 0x0100 + uint8_t(t.text[i]) * 10;
          for (int row = 0; row < 10; ++row) {
            for (int col = 0; col < 8; ++col) {
              const int x = t.x + i * 8 + col, y = t.y + row;
              if (x < m.width && y < 240) expected[y * m.width + x] = glyph[row] >> (7 - col) & 1;
            }
          }
        }
      }
      int wrong = 0;
      for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < m.width; ++x) {
          if (videoPixel(m.mode, x, y) != expected[y * m.width + x] && wrong++ < 5) {
            ADD_FAILURE() << "pixel " << x << ", " << y << " is " << videoPixel(m.mode, x, y);
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// As a user runs it: the program built by ccbuild and run by tvcrun on our
// ROM; the picture shows "TOP-LEFT" in its top left quarter and "LOW-RIGHT"
// in its bottom right one.
TEST(SystemRomScreen, TextPrintedAtAPixelPositionLandsThere) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "Fast C" : "Small C");
    TempDir dir;
    const std::string source = dir.file("pos.c");
    ASSERT_TRUE(base::files::writeFile(source,
                                       "int main() {\n"
                                       "  Cls();\n"
                                       "  PrintStrAt(10, 12, \"mid\");\n"
                                       "  PrintStrPos(0, 959, \"TOP-LEFT\");\n"
                                       "  PrintStrPos(700, 40, \"LOW-RIGHT\");\n"
                                       "  return 0;\n"
                                       "}\n"));
    std::vector<std::string> build = {binPath("ccbuild"), source};
    if (fast) build.insert(build.begin() + 1, "--fast");
    ASSERT_EQ(runProgram(build), 0);
    ASSERT_EQ(runProgram({binPath("tvcrun"), "--rom-dir", dir.path(), "--load", dir.file("pos.cas"),
                          "--frames", "150", "--screenshot", dir.file("screen.png")}),
              0);
    const auto screen = readIndexedPng(dir.file("screen.png"));
    ASSERT_TRUE(screen);
    const uint32_t w = screen->width;
    auto at = [&](uint32_t x, uint32_t y) { return uint8_t(screen->rows[y * (w + 1) + 1 + x]); };

    // The picture is what differs from the border; its paper is its
    // commonest colour, and its ink the rest.
    const uint8_t border = at(0, 0);
    uint32_t left = w, top = screen->height, right = 0, bottom = 0;
    std::vector<uint32_t> counts(256, 0);
    for (uint32_t y = 0; y < screen->height; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        if (at(x, y) == border) continue;
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
        ++counts[at(x, y)];
      }
    }
    ASSERT_LT(left, right);
    const uint8_t paper = uint8_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
    const uint32_t height = bottom - top, middle = left + (right - left) / 2;

    // Ink in the first text row (the top 10 of 240 lines) and in the last
    // one: where it lies across the picture.
    auto inkIn = [&](uint32_t fromLine, uint32_t toLine, uint32_t& minX, uint32_t& maxX) {
      minX = right, maxX = left;
      for (uint32_t y = top + height * fromLine / 240; y < top + height * toLine / 240; ++y) {
        for (uint32_t x = left; x < right; ++x) {
          if (at(x, y) != paper && at(x, y) != border) minX = std::min(minX, x), maxX = x;
        }
      }
      return minX <= maxX;
    };
    uint32_t minX = 0, maxX = 0;
    ASSERT_TRUE(inkIn(0, 10, minX, maxX)) << "nothing printed at the top";
    EXPECT_LT(maxX, middle) << "the top line reaches into the right half";
    ASSERT_TRUE(inkIn(220, 240, minX, maxX)) << "nothing printed at the bottom";
    EXPECT_GE(minX, middle) << "the bottom lines reach into the left half";
  }
}

}  // namespace
}  // namespace tvc::test
