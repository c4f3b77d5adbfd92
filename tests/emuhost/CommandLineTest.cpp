#include <gtest/gtest.h>

#include "base/Files.h"
#include "emu/host/CommandLine.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/ChildProcess.h"
#include "tests/base/TempDir.h"

using namespace emu::host;
using Kind = CommandLineStep::Kind;

TEST(CommandLine, SwitchesAndFilesInOrder) {
  const auto cl = parse_command_line({"/c", "cart.rom", "/d", "a.dsk", "/f", "/h", "/i2",
                                      "card.rom", "/m64p", "/w", "/x", "prog.cas", "/q"});
  const std::vector<CommandLineStep> want = {
      {Kind::Cartridge, "cart.rom", 0},
      {Kind::Disk, "a.dsk", 0},
      {Kind::BlackAndWhite, "", 0},
      {Kind::NoSound, "", 0},
      {Kind::IoCard, "card.rom", 2},
      {Kind::Model, "", 5},
      {Kind::NoSync, "", 0},
      {Kind::Gdi, "", 0},
      {Kind::File, "prog.cas", 0},
  };
  EXPECT_EQ(cl.steps, want);
  EXPECT_FALSE(cl.saveMediaSettings);
  EXPECT_FALSE(cl.autostartRequested);
}

TEST(CommandLine, FilesAloneKeepMediaSettings) {
  const auto cl = parse_command_line({"a.cas", "b.cas"});
  ASSERT_EQ(cl.steps.size(), 2u);
  EXPECT_TRUE(cl.saveMediaSettings);
}

TEST(CommandLine, AbsolutePathsAreFiles) {
  const auto cl = parse_command_line({"/x", "/tmp/game.cas", "/c", "/roms/cart.rom"});
  const std::vector<CommandLineStep> want = {
      {Kind::Gdi, "", 0}, {Kind::File, "/tmp/game.cas", 0}, {Kind::Cartridge, "/roms/cart.rom", 0}};
  EXPECT_EQ(cl.steps, want);
  EXPECT_TRUE(isSwitch("/m64p"));
  EXPECT_FALSE(isSwitch("/tmp/game.cas"));
}

TEST(CommandLine, ModelTexts) {
  const std::pair<const char*, int> cases[] = {{"/m32", 0},  {"/m64", 2}, {"/m64p", 5},
                                               {"/m64c", 3}, {"/m", 2},   {"/m128", 2}};
  for (const auto& [arg, model] : cases) {
    const auto cl = parse_command_line({arg});
    ASSERT_EQ(cl.steps.size(), 1u) << arg;
    EXPECT_EQ(cl.steps[0].number, model) << arg;
  }
}

TEST(CommandLine, IoCardSlotIsMasked) {
  EXPECT_EQ(parse_command_line({"/i", "x.rom"}).steps[0].number, 0);
  EXPECT_EQ(parse_command_line({"/i7", "x.rom"}).steps[0].number, 3);
}

TEST(CommandLine, OperandSwitchesWithoutOperandAreIgnored) {
  for (const char* sw : {"/c", "/d", "/i1"}) {
    const auto cl = parse_command_line({sw});
    EXPECT_TRUE(cl.steps.empty()) << sw;
    EXPECT_FALSE(cl.saveMediaSettings) << sw;
  }
}

TEST(CommandLine, Autostart) {
  auto cl = parse_command_line({"/a"});
  EXPECT_TRUE(cl.autostartRequested);
  EXPECT_EQ(cl.autostartName, "*");

  // The autostart takes its place among the steps: a file before it is loaded
  // before the autostart is requested.
  cl = parse_command_line({"x.cas", "/a", "GAME", "y.cas"});
  EXPECT_EQ(cl.autostartName, "GAME");
  const std::vector<CommandLineStep> want = {
      {Kind::File, "x.cas", 0}, {Kind::Autostart, "GAME", 1}, {Kind::File, "y.cas", 0}};
  EXPECT_EQ(cl.steps, want);

  // A name of 260 characters or more is not taken; it loads as a file.
  const std::string longName(260, 'n');
  cl = parse_command_line({"/a", longName});
  EXPECT_TRUE(cl.autostartRequested);
  EXPECT_EQ(cl.autostartName, "");
  const std::vector<CommandLineStep> kept = {{Kind::Autostart, "", 0}, {Kind::File, longName, 0}};
  EXPECT_EQ(cl.steps, kept);
}

// The program asked for its usage prints it, every switch of the table above
// among it, and ends without a display and without opening a window.
TEST(CommandLine, HelpPrintsTheUsageWithoutADisplay) {
  tvc::test::TempDir dir;
  const std::string out = dir.file("help.txt");
  ASSERT_EQ(tvc::test::runWithoutDisplay({tvc::test::binPath("vextrel"), "--help"}, out), 0);
  const std::optional<std::string> text = base::files::readText(out);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, commandLineUsage());
  EXPECT_EQ(text->rfind("usage: vextrel [SWITCH | FILE]...\n", 0), 0u) << *text;
  for (const char* item : {"/mXX ", "/c FILE ", "/d FILE ", "/iN FILE ", "/a [NAME] ", "/f ", "/h ",
                           "/w ", "/x ", "--help ", "VEXTREL_DEBUGLINK_PORT "})
    EXPECT_NE(text->find(std::string("\n  ") + item), std::string::npos)
        << item << " missing from\n"
        << *text;
}
