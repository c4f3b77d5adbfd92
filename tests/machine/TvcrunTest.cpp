// tools/tvcrun end to end: a SYS ROM file of our own, typed text, the RAM
// dump and the screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "tests/machine/MachineFixture.h"

namespace machine::test {
namespace {

int run(const std::string& args) {
  const int status =
      std::system((std::string(TVC_BIN_DIR) + "/tvcrun " + args + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Tvcrun, TypesIntoTheRomAndWritesRamAndScreenshot) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  const std::string ram = dir.file("ram.bin"), png = dir.file("shot.png");
  ASSERT_EQ(run("--model 2 --rom-dir " + dir.path() + " --type 'Az\\r' --frames 10 --dump-ram " +
                ram + " --screenshot " + png),
            0);
  const auto bytes = base::files::readFile(ram);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 0x10000u);
  EXPECT_EQ(std::string(bytes->begin() + 0x4000, bytes->begin() + 0x4004),
            std::string("Az\r\0", 4));

  const auto image = base::files::readFile(png);
  ASSERT_TRUE(image);
  ASSERT_GT(image->size(), 24u);
  EXPECT_EQ(std::string(image->begin() + 1, image->begin() + 4), "PNG");
  // IHDR: 640 x 576
  EXPECT_EQ((*image)[18], 0x02);
  EXPECT_EQ((*image)[19], 0x80);
  EXPECT_EQ((*image)[22], 0x02);
  EXPECT_EQ((*image)[23], 0x40);
}

TEST(Tvcrun, LoadedCasIsStartedByTheLoaderOrByTheTypedText) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  // A CAS file goes to the address in the RAM word at 1720h (0 here).
  ASSERT_TRUE(base::files::writeFile(dir.file("p.cas"), std::string(144, '\0') + "\x11\x22"));
  struct Case {
    std::string extra;
    std::string typed;
  };
  for (const Case& c : {Case{"", "RUN\r"}, Case{"--type 'Q\\r'", "Q\r"}}) {
    const std::string ram = dir.file("ram.bin");
    ASSERT_EQ(run("--rom-dir " + dir.path() + " --load " + dir.file("p.cas") + " " + c.extra +
                  " --frames 10 --dump-ram " + ram),
              0);
    const auto bytes = base::files::readFile(ram);
    ASSERT_TRUE(bytes && bytes->size() == 0x10000u);
    EXPECT_EQ((*bytes)[0], 0x11);
    EXPECT_EQ((*bytes)[1], 0x22);
    EXPECT_EQ(std::string(bytes->begin() + 0x4000, bytes->begin() + 0x4000 + c.typed.size() + 1),
              c.typed + std::string(1, '\0'))
        << c.extra;
  }
}

TEST(Tvcrun, BadArgumentsExitWith2) {
  EXPECT_EQ(run("--model 9"), 2);
  EXPECT_EQ(run("--frames"), 2);
  EXPECT_EQ(run("--colour red"), 2);
}

}  // namespace
}  // namespace machine::test
