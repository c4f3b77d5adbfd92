// tools/tvcrun end to end: a SYS ROM file of our own, typed text, the RAM
// dump and the screenshot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/Files.h"
#include "base/SystemError.h"
#include "emu/machine/tape_cas.h"
#include "tests/base/BuildPaths.h"
#include "tests/machine/MachineFixture.h"
#include "tests/z80/ToolRun.h"

namespace machine::test {
namespace {

// Runs tvcrun through the shell and returns its exit status. Arguments are shell text, so typed
// strings carry single quotes to keep their backslashes. Error output is discarded here; tests
// that check messages call z80test::runCommand instead.
int run(const std::string& args) {
  const int status =
      std::system((tvc::test::binPath("tvcrun") + " " + args + " 2>/dev/null").c_str());
  // WEXITSTATUS has a meaning only after a normal exit. The -1 lies outside the range 0 to 255 of
  // exit statuses, so it matches no status a test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Tvcrun, TypesIntoTheRomAndWritesRamAndScreenshot) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  // Model 2 looks for its system ROM under this name in --rom-dir. Without the file the built-in
  // ROM would run instead and the mailbox at 4000h would not be filled.
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  const std::string ram = dir.file("ram.bin"), png = dir.file("shot.png");
  // The C++ literal leaves a backslash and an r on the command line; tvcrun turns the pair into
  // the single byte 0Dh, which the RAM check below expects.
  ASSERT_EQ(run("--model 2 --rom-dir " + dir.path() + " --type 'Az\\r' --frames 10 --dump-ram " +
                ram + " --screenshot " + png),
            0);
  const auto bytes = base::files::readFile(ram);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 0x10000u);
  // The length 4 is given because the literal holds a zero byte, at which a plain conversion to
  // std::string would stop. The zero after the return shows that nothing more was typed.
  EXPECT_EQ(std::string(bytes->begin() + 0x4000, bytes->begin() + 0x4004),
            std::string("Az\r\0", 4));

  const auto image = base::files::readFile(png);
  ASSERT_TRUE(image);
  // The checks below read up to index 23, so a shorter file has to end the test here.
  ASSERT_GT(image->size(), 24u);
  EXPECT_EQ(std::string(image->begin() + 1, image->begin() + 4), "PNG");
  // IHDR: 640 x 576
  EXPECT_EQ((*image)[18], 0x02);
  EXPECT_EQ((*image)[19], 0x80);
  // PNG stores sizes with the high byte first: the width ends in 02 80, 2 * 256 + 128 = 640, and
  // the height in 02 40, 2 * 256 + 64 = 576.
  EXPECT_EQ((*image)[22], 0x02);
  EXPECT_EQ((*image)[23], 0x40);
}

TEST(Tvcrun, LoadedCasIsStartedByTheLoaderOrByTheTypedText) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  // A CAS file goes to the address in the RAM word at 1720h (0 here).
  ASSERT_TRUE(base::files::writeFile(dir.file("p.cas"), cas_header(2, false) + "\x11\x22"));
  struct Case {
    std::string extra;
    std::string typed;
  };
  // Without --type the load itself types RUN and a return; with --type the given text takes its
  // place. The second case expects Q, a return and then zero, so a RUN typed before or after it
  // would fail.
  for (const Case& c : {Case{"", "RUN\r"}, Case{"--type 'Q\\r'", "Q\r"}}) {
    const std::string ram = dir.file("ram.bin");
    ASSERT_EQ(run("--rom-dir " + dir.path() + " --load " + dir.file("p.cas") + " " + c.extra +
                  " --frames 10 --dump-ram " + ram),
              0);
    const auto bytes = base::files::readFile(ram);
    ASSERT_TRUE(bytes && bytes->size() == 0x10000u);
    EXPECT_EQ((*bytes)[0], 0x11);
    EXPECT_EQ((*bytes)[1], 0x22);
    // One byte more than the typed text is compared: for "RUN\r" that is five bytes, the last
    // being the zero that ends the mailbox text.
    EXPECT_EQ(std::string(bytes->begin() + 0x4000, bytes->begin() + 0x4000 + c.typed.size() + 1),
              c.typed + std::string(1, '\0'))
        << c.extra;
  }
}

TEST(Tvcrun, EveryRefusedLoadIsReportedWithStatusOneAndNothingRuns) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  ASSERT_TRUE(
      base::files::writeFile(dir.file("prog.c"), std::string("int main() { return 0; }\n")));
  ASSERT_TRUE(base::files::writeFile(dir.file("note.cas"), std::string("hello")));
  // The header announces 3 bytes but 3 + 2000 follow, which is the 2003 that the expected message
  // names.
  ASSERT_TRUE(base::files::writeFile(dir.file("longer.cas"),
                                     cas_header(3, false) + "abc" + std::string(2000, 'x')));
  // At 70000 bytes the file is larger than the whole 64 KB (65536 bytes) address space.
  ASSERT_TRUE(base::files::writeFile(dir.file("huge.cas"), std::string(70000, '\x11')));
  ASSERT_TRUE(base::files::writeFile(dir.file("broken.rom"), std::string("not a cartridge")));
  // The length 12 keeps the zero bytes of the size field in the string. The file ends right after
  // the WAVE tag, with neither a format nor a data chunk.
  ASSERT_TRUE(base::files::writeFile(dir.file("short.wav"), std::string("RIFF\0\0\0\0WAVE", 12)));
  // These bytes begin like a zip archive, but no archive follows.
  ASSERT_TRUE(base::files::writeFile(dir.file("junk.ttp"), std::string("PK\x03\x04zip")));
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.ttp"), std::string()));
  struct Case {
    std::string file;
    std::string says;
  };
  const Case cases[] = {
      {"missing.cas", "A fájl nem olvasható"},
      {"prog.c", "ismeretlen fájlfajta (.c)"},
      {"note.cas", "Hibás CAS fájl"},
      {"longer.cas", "a fejléc után 2003"},
      {"huge.cas", "Hibás CAS fájl"},
      {"broken.rom", "Ismeretlen cartridge formátum"},
      {"short.wav", "Hibás WAV file"},
      {"junk.ttp", "Hibás TTP fájl"},
      {"empty.ttp", "(üres)"},
  };
  // Each refusal must give status 1, its own reason and the path of the file. The cases share one
  // ram.bin that no case may create, so a case that wrongly ran would make the later ones fail
  // too.
  for (const Case& c : cases) {
    const std::string path = dir.file(c.file), ram = dir.file("ram.bin");
    const z80test::ToolRun r =
        z80test::runCommand(tvc::test::binPath("tvcrun") + " --rom-dir " + dir.path() + " --load " +
                            path + " --frames 5 --dump-ram " + ram + " 2>&1");
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(path), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_FALSE(base::files::exists(ram)) << c.file;
  }
}

// Outputs that cannot be written end the run with status 1 and name the file
// and the reason. A read-only file (by its mode bits, which stop root too) is
// left as it was.
TEST(Tvcrun, OutputsThatCannotBeWrittenAreReportedWithStatusOne) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  for (const char* option : {"--screenshot", "--gif", "--save-tvs", "--dump-ram", "--wav"}) {
    SCOPED_TRACE(option);
    // Skipping one character drops the first dash, so "--gif" gives the file name "locked-gif" and
    // each option gets a file of its own.
    const std::string locked = dir.file(std::string("locked") + (option + 1));
    ASSERT_TRUE(base::files::writeFile(locked, std::string("old")));
    // The mode is changed after the old content is written, since the write needs the file still
    // writable.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The directory "none" is never created, so opening a file in it fails with ENOENT, whatever
    // the option.
    const std::string missing = dir.file("none/out");
    const std::pair<std::string, int> targets[] = {{locked, EACCES}, {missing, ENOENT}};
    for (const auto& [path, err] : targets) {
      const z80test::ToolRun r =
          z80test::runCommand(tvc::test::binPath("tvcrun") + " --rom-dir " + dir.path() +
                              " --frames 2 " + option + " " + path + " 2>&1");
      EXPECT_EQ(r.status, 1) << r.out;
      // As the window says it.
      EXPECT_NE(r.out.find("tvcrun: " + base::files::fileNameOf(path) + " mentése nem sikerült (" +
                           path + ": " + base::systemErrorText(err) + ")."),
                std::string::npos)
          << r.out;
    }
    // Checked after both targets: the refused write must not have emptied or replaced the
    // read-only file.
    EXPECT_EQ(base::files::readText(locked), "old");
  }
}

TEST(Tvcrun, TapesLoadByTheirKind) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  // A complete 44-byte header: PCM, one channel, AC44h = 44100 samples a second, 8 bits, 8 data
  // bytes. The RIFF size 2Ch is 36 header bytes after that field plus the 8 of data. The explicit
  // length is needed because of the zero bytes.
  std::string wav(
      "RIFF\x2C\0\0\0WAVEfmt "
      "\x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x44\xAC\0\0\x01\0\x08\0data\x08\0\0\0",
      44);
  // Samples of 8 bits are unsigned in a WAV file, so 80h is the middle level and this tape is
  // silent.
  ASSERT_TRUE(base::files::writeFile(dir.file("t.wav"), wav + std::string(8, '\x80')));
  ASSERT_TRUE(base::files::writeFile(dir.file("t.ttp"), std::string("TTP0abc")));
  for (const char* file : {"t.wav", "t.ttp"})
    EXPECT_EQ(run("--rom-dir " + dir.path() + " --load " + dir.file(file) + " --frames 5"), 0)
        << file;
}

TEST(Tvcrun, HelpListsTheOptionsAndBadUsageShowsTheUsageWithStatus2) {
  // Error output is not merged in here, so the option list has to come on standard output.
  const z80test::ToolRun help = z80test::runCommand(tvc::test::binPath("tvcrun") + " --help");
  EXPECT_EQ(help.status, 0);
  // The line break and two spaces before the name demand an entry of its own in the list, not a
  // mention in some description; the space after it keeps a longer option name from matching.
  for (const char* option :
       {"--model", "--rom-dir", "--frames", "--type", "--load", "--screenshot", "--dump-ram",
        "--wav", "--card", "--cartridge", "--disk", "--tape", "--record-tape", "--help"})
    EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos)
        << option << "\n"
        << help.out;
  // In turn: a model number out of range, an option without its value, an unknown option and an
  // argument that belongs to no option.
  for (const char* bad : {"--model 9", "--frames", "--colour red", "stray"}) {
    const z80test::ToolRun r =
        z80test::runCommand(tvc::test::binPath("tvcrun") + " " + bad + " 2>&1 >/dev/null");
    // The order of the redirections matters: errors go to the captured output first, then standard
    // output is dropped. The other way round both would be lost. So the usage text must come as an
    // error message.
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.out.find("usage: tvcrun"), std::string::npos) << bad << "\n" << r.out;
  }
}

}  // namespace
}  // namespace machine::test

namespace machine::test {
namespace {

// --save-tvs and a ".tvs" --load: the restore takes the place of the boot and
// --frames counts after it; a run saved and restored goes on as one run.
TEST(Tvcrun, SnapshotSavedAndRestoredInPlaceOfTheBoot) {
  tvc::test::TempDir dir;
  const auto code = mailbox_rom();
  ASSERT_TRUE(base::files::writeFile(dir.file("sys12.rom"), std::string(code.begin(), code.end())));
  const std::string roms = " --rom-dir " + dir.path();
  const std::string tvs = dir.file("s.tvs");
  // The snapshot and the RAM dump are taken at the same moment, after frame 20, so r20.bin is what
  // a restore has to bring back.
  ASSERT_EQ(run(roms + " --type 'Hi\\r' --frames 20 --save-tvs " + tvs + " --dump-ram " +
                dir.file("r20.bin")),
            0);
  EXPECT_EQ(base::files::fileSize(tvs), 99351u);
  // With 0 frames nothing runs after the restore, so the dump shows the restored RAM itself.
  ASSERT_EQ(run(roms + " --load " + tvs + " --frames 0 --dump-ram " + dir.file("r0.bin")), 0);
  EXPECT_EQ(base::files::readFile(dir.file("r0.bin")), base::files::readFile(dir.file("r20.bin")));

  // The reference is one unbroken run of 30 frames, against 20 frames before the snapshot and 10
  // after it.
  ASSERT_EQ(run(roms + " --type 'Hi\\r' --frames 30 --dump-ram " + dir.file("r30.bin")), 0);
  // The text is not typed again here: the "Hi" found at 4000h below comes from the snapshot.
  ASSERT_EQ(run(roms + " --load " + tvs + " --frames 10 --dump-ram " + dir.file("r10.bin") +
                " --gif " + dir.file("g.gif")),
            0);
  const auto restored = base::files::readFile(dir.file("r10.bin"));
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, base::files::readFile(dir.file("r30.bin")));
  EXPECT_EQ(std::string(restored->begin() + 0x4000, restored->begin() + 0x4003), "Hi\r");
  const auto gif = base::files::readFile(dir.file("g.gif"));
  ASSERT_TRUE(gif);
  ASSERT_GT(gif->size(), 13u);
  EXPECT_EQ(std::string(gif->begin(), gif->begin() + 6), "GIF87a");
  // GIF stores sizes with the low byte first, unlike PNG: 80h | 02h << 8 = 640.
  EXPECT_EQ((*gif)[6] | (*gif)[7] << 8, 640);
  EXPECT_EQ((*gif)[8] | (*gif)[9] << 8, 576);
  // The semicolon is the GIF trailer, so the file was finished and not cut off after its last
  // picture.
  EXPECT_EQ(gif->back(), ';');

  // A damaged snapshot: refused, nothing runs, nothing is written.
  auto bytes = *base::files::readFile(tvs);
  // Cutting the file to 1000 of its 99351 bytes leaves its beginning intact, so the refusal has to
  // come from the missing rest.
  bytes.resize(1000);
  ASSERT_TRUE(base::files::writeFile(dir.file("bad.tvs"), bytes));
  EXPECT_EQ(run(roms + " --load " + dir.file("bad.tvs") + " --dump-ram " + dir.file("no.bin")), 1);
  EXPECT_FALSE(base::files::exists(dir.file("no.bin")));
}

// The screen of a restored snapshot is whole from the first frame: with no
// frame run, and after each of the first frames, the picture is the one the
// run that was never interrupted shows after as many frames.
TEST(Tvcrun, RestoredSnapshotShowsTheWholeScreenAtOnce) {
  tvc::test::TempDir dir;
  const std::string own = " --rom-dir " + dir.file("none");  // the built-in system ROM
  const std::string typed = " --type 'PRINT 12345\\r'";
  const std::string tvs = dir.file("s.tvs");
  ASSERT_EQ(run(own + typed + " --frames 60 --save-tvs " + tvs), 0);
  // For m = 2 a fresh run of 62 frames is compared with the snapshot of frame 60 run for 2 more; m
  // = 0 compares the picture before any frame has run.
  for (int m : {0, 1, 2}) {
    const std::string want = dir.file("want.png"), got = dir.file("got.png");
    ASSERT_EQ(run(own + typed + " --frames " + std::to_string(60 + m) + " --screenshot " + want),
              0);
    ASSERT_EQ(
        run(own + " --load " + tvs + " --frames " + std::to_string(m) + " --screenshot " + got), 0);
    const auto a = base::files::readFile(want), b = base::files::readFile(got);
    ASSERT_TRUE(a && b);
    // The PNG files are compared byte for byte, so a single differing pixel fails the test.
    EXPECT_TRUE(*a == *b) << "after " << m << " frames";
  }
}

}  // namespace
}  // namespace machine::test
