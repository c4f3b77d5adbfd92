// Z80 programs that draw on the emulated screen, and what the screen then
// shows: a program made of the set-up below and the test's own code is
// assembled by tools/asmbuild, run by tools/tvcrun on our system ROM, and its
// screenshot read back dot by dot in the machine's own colour numbers.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Files.h"
#include "base/Text.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/IndexedPng.h"
#include "tests/base/TempDir.h"
#include "tests/z80/ToolRun.h"

namespace gfxtest {

// The start of a program loaded by BASIC and run from 6659: interrupts off,
// the video mode (1 four colours, 2 sixteen), the border and palette
// registers (the machine's colour bytes), and video RAM paged in at 8000h,
// 64 bytes a line. The test's code follows.
inline std::string ScreenProgramStart(int mode, uint8_t border, const uint8_t* pal4) {
  std::string src =
      "\t\torg 19EFh\r\n"
      "\t\tdb 0Fh,0Ah,00h,0DDh,\" USR\",96h,\"6659\",95h,0FFh,0,0,0,0,0\r\n"
      "main:\t\tdi\r\n"
      "\t\tld a," +
      std::to_string(mode) +
      "\r\n\t\tout (06h),a\r\n"
      "\t\tld a," +
      std::to_string(border) + "\r\n\t\tout (00h),a\r\n";
  for (int i = 0; i < 4; ++i)
    src += "\t\tld a," + std::to_string(pal4[i]) + "\r\n\t\tout (" + std::to_string(0x60 + i) +
           "),a\r\n";
  src += "\t\tld a,50h\r\n\t\tout (02h),a\r\n";  // video RAM at 8000h
  return src;
}

// The screenshot of a program after 60 frames, with the picture located: it
// starts where the border colour ends, and its first line gives its width.
struct ScreenShot {
  tvc::test::IndexedPicture png;
  uint32_t left = 0, top = 0, dotWidth = 0, dotHeight = 2;

  uint8_t at(uint32_t x, uint32_t y) const {
    return static_cast<uint8_t>(png.rows[size_t{y} * (png.width + 1) + 1 + x]);
  }
  // The colour number of pixel x (counted in the mode's pixels) of video line y.
  uint8_t dot(int x, int y) const {
    return at(left + static_cast<uint32_t>(x) * dotWidth + dotWidth / 2,
              top + static_cast<uint32_t>(y) * dotHeight);
  }
};

// Assembles and runs the source; pixelsPerByte is the mode's (4 or 2). Fails
// the test (and gives nullopt) when a step does not work.
inline std::optional<ScreenShot> RunAndShoot(const std::string& source, int pixelsPerByte) {
  tvc::test::TempDir dir;
  const std::string file = dir.file("show.zq80asm");
  EXPECT_TRUE(base::files::writeFile(file, base::text::encodeSourceFile(source)));
  const std::string bin = tvc::test::binDir();
  auto r = z80test::runCommand(bin + "/asmbuild -o " + dir.file("show.cas") + " " + file + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  if (r.status != 0) return std::nullopt;
  r = z80test::runCommand(bin + "/tvcrun --rom-dir " + dir.path() + " --load " +
                          dir.file("show.cas") + " --frames 60 --screenshot " +
                          dir.file("screen.png") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  if (r.status != 0) return std::nullopt;
  auto png = tvc::test::readIndexedPng(dir.file("screen.png"));
  EXPECT_TRUE(png);
  if (!png) return std::nullopt;
  // The screenshot's palette is the machine's 16 colours in their own order,
  // so a dot's index is its colour number.
  EXPECT_EQ(png->palette.size(), 48u);
  ScreenShot s;
  s.png = std::move(*png);
  const uint32_t W = s.png.width;
  const uint8_t borderIndex = s.at(0, 0);
  while (s.top < s.png.height && s.at(W / 2, s.top) == borderIndex) ++s.top;
  EXPECT_LT(s.top, s.png.height);
  if (s.top >= s.png.height) return std::nullopt;
  uint32_t right = W;
  while (s.left < W && s.at(s.left, s.top) == borderIndex) ++s.left;
  while (right > s.left && s.at(right - 1, s.top) == borderIndex) --right;
  const uint32_t pictureWidth = right - s.left;
  const uint32_t dots = 64 * static_cast<uint32_t>(pixelsPerByte);
  EXPECT_EQ(pictureWidth % dots, 0u) << pictureWidth << " " << s.left << " " << s.top;
  if (pictureWidth % dots != 0 || pictureWidth == 0) return std::nullopt;
  s.dotWidth = pictureWidth / dots;
  return s;
}

}  // namespace gfxtest
