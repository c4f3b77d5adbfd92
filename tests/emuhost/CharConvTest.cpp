#include <gtest/gtest.h>

#include <fstream>

#include "base/Files.h"
#include "emu/host/CharConv.h"
#include "emu/host/Printer.h"
#include "tests/base/PipeWatch.h"
#include "tests/base/TempDir.h"

using namespace emu::host;

TEST(CharConv, ClipboardAndPrinterForms) {
  struct Case {
    uint8_t code, clipboard, printer;
  } cases[] = {
      {0x01, 'A', 0x01},  {0x1F, 0x5F, 0x1F}, {0x20, 0x20, 0x20}, {0x7F, 0x7F, 0x7F},
      {0x80, 0xC1, 0xC1}, {0x85, 0xD5, 0xD5}, {0x88, 0xDB, 0xDB}, {0x89, 0x69, 0x89},
      {0x90, 0xE1, 0xE1}, {0x98, 0xFB, 0xFB}, {0x9A, 0x7A, 0x9A}, {0xFF, 0xDF, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tvc_char_to_ansi(c.code), c.clipboard) << int(c.code);
    EXPECT_EQ(printer_char_to_ansi(c.code), c.printer) << int(c.code);
  }
  const uint8_t ram[3] = {0x01, 0x9A, 0x85};
  EXPECT_EQ(tvcTextToAnsi(ram, 3), "Az\xD5");
}

TEST(Printer, AppendsConvertedBytesAndFlushesAtLineEnd) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("printer.txt");
  { std::ofstream(path) << "old"; }
  Printer p;
  p.printer_open(path);
  for (uint8_t b : {uint8_t('A'), uint8_t(0x85), uint8_t(0x89), uint8_t(13)}) p.printer_put_char(b);
  // The carriage return flushes what came before it.
  EXPECT_EQ(base::files::readText(path), "oldA\xD5\x89");
}

TEST(Printer, UnwritableFileDropsBytesAndRetries) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("sub/printer.txt");
  Printer p;
  EXPECT_EQ(p.printer_open(path), "nincs ilyen fájl vagy mappa");
  EXPECT_FALSE(p.isOpen());
  p.printer_put_char('x');  // dropped, no crash
  std::filesystem::create_directory(dir.file("sub"));
  p.printer_put_char('y');
  p.printer_put_char(13);
  // A late open starts a new line.
  EXPECT_EQ(base::files::readText(path), "\ny");
}

// A pipe or device where the printer's file stands is refused with the reason
// and never waited on; printed bytes are dropped. Once a file stands there,
// printing goes into it.
TEST(Printer, APipeOrDeviceIsRefusedWithoutWaiting) {
  tvc::test::TempDir dir;
  tvc::test::PipeWatch pipe(dir.file("printer.txt"));
  ASSERT_TRUE(pipe.made());
  for (const std::string& path : {pipe.path(), std::string("/dev/null")}) {
    Printer p;
    EXPECT_EQ(p.printer_open(path), "nem szabályos fájl, nem írható felül") << path;
    EXPECT_FALSE(p.isOpen());
    p.printer_put_char('x');
    p.printer_put_char(13);
    EXPECT_FALSE(p.isOpen());
  }
  EXPECT_FALSE(pipe.stop()) << "the printer waited on the pipe";
  Printer p;
  p.printer_open(pipe.path());
  std::filesystem::remove(pipe.path());
  p.printer_put_char('y');
  p.printer_put_char(13);
  EXPECT_EQ(base::files::readText(pipe.path()), "\ny");
}
