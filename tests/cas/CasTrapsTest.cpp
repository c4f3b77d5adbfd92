// The CAS host-file traps run as real trap instructions through the core.
#include <sys/stat.h>

#include <algorithm>

#include "CasFixture.h"
#include "base/FileSizeLimit.h"

namespace tvc::test {
namespace {

using machine::z80;

TEST_F(CasFixture, WritesThenReadsAFileByNameWithStatusCodes) {
  name_record("game");
  z80.IX = 0x1234;
  trap(0xF2);  // open for writing: ".cas" appended
  EXPECT_EQ(z80.A, 0x00);
  // The name comes back in capitals at (IX & F0h) + 10h, DE after it.
  EXPECT_EQ(machine::ram[0x0040], 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine::ram + 0x41), 4), "GAME");
  EXPECT_EQ(z80.de(), 0x0045);
  for (uint8_t b : {0x11, 0x22, 0x33}) {
    z80.C = b;
    trap(0xF6);
  }
  trap(0xF8);
  EXPECT_EQ(bcde(), 3u);
  trap(0xF7);  // the size of a file being written: its length so far
  EXPECT_EQ(bcde(), 3u);
  trap(0xF3);
  EXPECT_EQ(read_all(dir.file("game.cas")), "\x11\x22\x33");

  name_record("GAME");  // found again without regard to case, read from its first byte
  trap(0xF1);
  ASSERT_EQ(z80.A, 0x00);
  trap(0xF7);
  EXPECT_EQ(bcde(), 3u);
  trap(0xF5);
  EXPECT_EQ(z80.A, 0x00);
  EXPECT_EQ(z80.C, 0x11);
  z80.setBc(0);
  z80.setDe(2);
  trap(0xF9);  // seek to 2, reads the position back
  EXPECT_EQ(bcde(), 2u);
  trap(0xF5);
  EXPECT_EQ(z80.C, 0x33);
  for (int i = 0; i < 2; ++i) {  // past the end, twice
    trap(0xF5);
    EXPECT_EQ(z80.A, 0xEC);
    EXPECT_EQ(z80.C, 0xFF);
  }
  z80.C = 0x99;
  z80.A = 0x00;
  trap(0xF6);  // writing to a file opened for reading writes nothing, and says so
  EXPECT_EQ(z80.A, machine::CAS_WRITE_ERROR);
  trap(0xF4);
  EXPECT_EQ(z80.A, 0x00);
  EXPECT_EQ(read_all(dir.file("game.cas")), "\x11\x22\x33");
}

TEST_F(CasFixture, AFileBeingWrittenReplacesTheOldOneOnlyWhenClosed) {
  ASSERT_TRUE(base::files::writeFile(dir.file("save.cas"), std::string("old save")));
  const size_t files_before = file_count(dir.path());
  std::string previous = "old save";
  for (const std::string text : {"new save", "newer save!"}) {  // save, and save again over it
    SCOPED_TRACE(text);
    name_record("SAVE");
    trap(0xF2);
    ASSERT_EQ(z80.A, 0x00);
    for (char c : text) {
      z80.C = static_cast<uint8_t>(c);
      z80.A = 0x55;
      trap(0xF6);
      EXPECT_EQ(z80.A, 0x55);  // a good write changes no register
    }
    trap(0xF5);  // nothing to read in a file being written
    EXPECT_EQ(z80.A, 0xEC);
    EXPECT_EQ(read_all(dir.file("save.cas")), previous);
    trap(0xF0);
    EXPECT_EQ(z80.A, 0x00);
    EXPECT_EQ(read_all(dir.file("save.cas")), text);
    EXPECT_EQ(file_count(dir.path()), files_before);  // no temporary file left
    previous = text;
  }
}

TEST_F(CasFixture, AFailedWriteIsToldToTheProgramAndTheStatusLineAndKeepsTheOldFile) {
  ASSERT_TRUE(base::files::writeFile(dir.file("save.cas"), std::string("old save")));
  const size_t files_before = file_count(dir.path());
  name_record("save");
  trap(0xF2);
  ASSERT_EQ(z80.A, 0x00);
  int failed_writes = 0;
  {
    FileSizeLimit full(1000);  // the disk fills up after 1000 bytes
    for (int i = 0; i < 20000; ++i) {
      z80.C = static_cast<uint8_t>(i);
      z80.A = 0x00;
      trap(0xF6);
      if (z80.A == 0xEA) ++failed_writes;
    }
    trap(0xF3);
    EXPECT_EQ(z80.A, 0xEA);
  }
  EXPECT_GT(failed_writes, 0);
  EXPECT_EQ(read_all(dir.file("save.cas")), "old save");
  EXPECT_EQ(file_count(dir.path()), files_before);
  const auto& messages = host.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) {
                            return m.rfind("Hiba a fájl írásakor: ", 0) == 0 &&
                                   m.find("save.cas") != std::string::npos;
                          }),
            1);
  // The next save works again.
  name_record("save");
  trap(0xF2);
  z80.C = 'x';
  trap(0xF6);
  trap(0xF0);
  EXPECT_EQ(z80.A, 0x00);
  EXPECT_EQ(read_all(dir.file("save.cas")), "x");
}

// An open for writing that cannot give the program a file answers with the
// error code and a status message, and leaves what stands under the name as
// it was; after it, the next save works. The folder's mode closes it for
// every user, the superuser too (the save would replace files its owner
// marked as closed).
TEST_F(CasFixture, AnOpenForWritingThatFailsTellsTheProgramAndTheStatusLine) {
  std::filesystem::create_directory(dir.file("data.cas"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.cas").c_str(), 0600), 0);
  const std::string closed = dir.file("closed");
  std::filesystem::create_directory(closed);
  ASSERT_TRUE(base::files::writeFile(closed + "/old.cas", std::string("old")));
  ::chmod(closed.c_str(), 0555);
  struct Case {
    const char* what;
    std::string name;      // the program's name record
    std::string folder;    // the trap's folder
    std::string standing;  // what stands under the name, kept
    const char* reason;    // in the status message
  };
  const Case cases[] = {
      {"a folder", "DATA", dir.path(), "data.cas", "ez egy mappa"},
      {"a FIFO", "PIPE", dir.path(), "pipe.cas", "nem közönséges fájl"},
      {"a read-only folder, new file", "NEW", closed, "", "hozzáférés megtagadva"},
      {"a read-only folder, old file", "OLD", closed, "old.cas", "hozzáférés megtagadva"},
      {"256 characters with .cas", std::string(252, 'n'), dir.path(), "", "túl hosszú név"},
      {"255 characters and .cas", std::string(255, 'n'), dir.path(), "", "túl hosszú név"},
      {"254 characters in UTF-8 twice as long", std::string(128, '\xE1') + ".c", dir.path(), "",
       "túl hosszú név"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine::cas_folder = c.folder;
    const size_t files_before = file_count(c.folder);
    name_record(c.name);
    z80.A = 0x00;
    trap(0xF2);
    EXPECT_EQ(z80.A, 0xEA);
    EXPECT_FALSE(machine::cas_trap_file_open());
    EXPECT_EQ(host.last_message().rfind("Hiba a fájl írásakor: ", 0), 0u) << host.last_message();
    EXPECT_NE(host.last_message().find(c.reason), std::string::npos) << host.last_message();
    EXPECT_EQ(file_count(c.folder), files_before);
    if (!c.standing.empty()) {
      EXPECT_TRUE(
          std::filesystem::exists(std::filesystem::symlink_status(c.folder + "/" + c.standing)));
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("data.cas")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe.cas")));
  EXPECT_EQ(read_all(closed + "/old.cas"), "old");
  ::chmod(closed.c_str(), 0755);

  // The next save works.
  machine::cas_folder = dir.path();
  name_record("after");
  trap(0xF2);
  ASSERT_EQ(z80.A, 0x00);
  trap(0xF3);
  EXPECT_EQ(z80.A, 0x00);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("after.cas")));
}

// Every name the folder takes can be saved, up to the longest: the temporary
// file it is written to first does not limit it.
TEST_F(CasFixture, NamesUpToTheFoldersLongestAreSaved) {
  // 255 characters with ".cas" added, and a name of 254 with its own extension.
  for (const auto& [name, stored] :
       {std::pair{std::string(251, 'a'), std::string(251, 'a') + ".cas"},
        std::pair{std::string(250, 'b') + ".dat", std::string(250, 'b') + ".dat"}}) {
    SCOPED_TRACE(stored.size());
    const size_t files_before = file_count(dir.path());
    name_record(name);
    trap(0xF2);
    ASSERT_EQ(z80.A, 0x00) << host.last_message();
    z80.C = 0x42;
    trap(0xF6);
    trap(0xF3);
    EXPECT_EQ(z80.A, 0x00);
    EXPECT_EQ(read_all(dir.file(stored)), "\x42");
    EXPECT_EQ(file_count(dir.path()), files_before + 1);
  }
}

TEST_F(CasFixture, WithoutAnOpenFileEveryServiceSaysSo) {
  struct Case {
    uint8_t trap;
    uint8_t a;
    uint32_t bcde;
    uint8_t c;
  };
  const Case cases[] = {
      {0xF5, 0xE9, 0x12FF5678, 0xFF},  // read: C = FFh
      {0xF6, 0xE9, 0x12345678, 0x34},  // write: nothing written, and the program told
      {0xF7, 0xE9, 0x12345678, 0x34},  // size: BC and DE kept
      {0xF8, 0xE9, 0xFFFFFFFF, 0xFF},  // tell
      {0xF9, 0xE9, 0xFFFFFFFF, 0xFF},  // seek
      {0xF0, 0x00, 0x12345678, 0x34},  // close
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.trap));
    z80.A = 0x55;
    z80.setBc(0x1234);
    z80.setDe(0x5678);
    trap(c.trap);
    EXPECT_EQ(z80.A, c.a);
    EXPECT_EQ(bcde(), c.bcde);
    EXPECT_EQ(z80.C, c.c);
  }
  EXPECT_EQ(file_count(dir.path()), 0u);
}

TEST_F(CasFixture, ASecondOpenKeepsTheFirstFile) {
  name_record("one");
  trap(0xF2);
  z80.C = 0x41;
  trap(0xF6);
  name_record("two");
  trap(0xF1);
  EXPECT_EQ(z80.A, 0xEB);
  z80.C = 0x42;
  trap(0xF6);
  trap(0xF0);
  EXPECT_EQ(read_all(dir.file("one.cas")), "AB");
  EXPECT_FALSE(base::files::exists(dir.file("two.cas")));
}

TEST_F(CasFixture, ANameWithADotIsUsedAsItIs) {
  name_record("data.bin");
  trap(0xF2);
  ASSERT_EQ(z80.A, 0x00);
  EXPECT_EQ(machine::ram[0x0010], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine::ram + 0x11), 8), "DATA.BIN");
  trap(0xF0);
  EXPECT_TRUE(base::files::exists(dir.file("data.bin")));
  EXPECT_FALSE(base::files::exists(dir.file("data.bin.cas")));
}

// Names from the program name ordinary files of the folder only: anything
// else is refused with EAh and a status message, and no file is touched.
TEST_F(CasFixture, NamesThatAreNoOrdinaryFileOfTheFolderAreRefused) {
  const std::string inner = dir.file("inner");
  std::filesystem::create_directory(inner);
  machine::cas_folder = inner;
  ASSERT_TRUE(base::files::writeFile(inner + "/.profile", std::string("keep")));
  const std::string absolute = dir.file("abs");
  const std::string names[] = {
      "../evil",  "..",    ".",     "sub/x",     "..\\evil", absolute, ".bashrc",
      ".profile", ".cas",  "con",   "NUL.TXT",   "Com1.cas", "lpt9",   "aux.bin",
      "a:b",      "star*", "what?", "tab\tname", "end.",     "end. ",  std::string("bell\x07")};
  for (const std::string& name : names) {
    for (uint8_t open : {0xF2, 0xF1}) {
      SCOPED_TRACE(name + " " + std::to_string(open));
      name_record(name);
      z80.A = 0x55;
      z80.setBc(0x1111);
      const uint16_t de = z80.de();
      const size_t messages = host.messages().size();
      trap(open);
      EXPECT_EQ(z80.A, machine::CAS_REFUSED);
      EXPECT_EQ(z80.de(), de);
      EXPECT_EQ(z80.bc(), 0x1111);
      EXPECT_FALSE(machine::cas_trap_file_open());
      ASSERT_EQ(host.messages().size(), messages + 1);
      EXPECT_NE(host.last_message().find("nem megengedett"), std::string::npos);
    }
  }
  // No name at all is refused alike, with its own message.
  name_record("");
  z80.A = 0x55;
  const size_t messages = host.messages().size();
  trap(0xF2);
  EXPECT_EQ(z80.A, machine::CAS_REFUSED);
  EXPECT_EQ(host.messages().size(), messages + 1);

  EXPECT_EQ(host.dialogs, 0);
  EXPECT_EQ(file_count(inner), 1u);  // only .profile, as it was
  EXPECT_EQ(read_all(inner + "/.profile"), "keep");
  EXPECT_EQ(file_count(dir.path()), 1u);  // only the folder "inner"

  // Ordinary names that only look alike are taken.
  for (const std::string name : {"console.bin", "com10", "lpt", "a.b.c", "x.profile"}) {
    SCOPED_TRACE(name);
    name_record(name);
    trap(0xF2);
    EXPECT_EQ(z80.A, 0x00);
    trap(0xF0);
  }
}

// A CAS saved in the home folder cannot replace the user's shell start-up
// file: the program's ".bashrc" is refused, for reading and for writing.
TEST_F(CasFixture, AProgramBesideDotFilesCannotOpenThem) {
  machine::cas_folder = dir.path();
  ASSERT_TRUE(base::files::writeFile(dir.file(".bashrc"), std::string("shell start-up")));
  for (uint8_t open : {0xF2, 0xF1}) {
    name_record(".bashrc");
    trap(open);
    EXPECT_EQ(z80.A, machine::CAS_REFUSED);
    EXPECT_FALSE(machine::cas_trap_file_open());
    for (uint8_t b : {'e', 'v', 'i', 'l'}) {
      z80.C = b;
      trap(0xF6);
    }
    trap(0xF0);
  }
  EXPECT_EQ(read_all(dir.file(".bashrc")), "shell start-up");
  EXPECT_EQ(file_count(dir.path()), 1u);
  EXPECT_EQ(host.dialogs, 0);
}

// A link shipped beside the program (SAVE.DAT -> ../home/.profile) is never
// followed: the open is refused with EAh and a message, the link's target
// stays as it was and so does the link.
TEST_F(CasFixture, ASymbolicLinkBesideTheProgramIsNeverFollowed) {
  const std::string home = dir.file("home");
  const std::string program = dir.file("program");
  std::filesystem::create_directory(home);
  std::filesystem::create_directory(program);
  ASSERT_TRUE(base::files::writeFile(home + "/.profile", std::string("profile")));
  std::filesystem::create_symlink("../home/.profile", program + "/SAVE.DAT");
  std::filesystem::create_symlink("../home/missing", program + "/NEW.DAT");
  std::filesystem::create_directory_symlink(home, program + "/HOME.DAT");
  machine::cas_folder = program;
  for (const std::string name : {"SAVE.DAT", "save.dat", "NEW.DAT", "HOME.DAT"}) {
    for (uint8_t open : {0xF2, 0xF1}) {
      SCOPED_TRACE(name + " " + std::to_string(open));
      name_record(name);
      z80.A = 0x55;
      trap(open);
      EXPECT_EQ(z80.A, machine::CAS_REFUSED);
      EXPECT_FALSE(machine::cas_trap_file_open());
      EXPECT_NE(host.last_message().find("szimbolikus link"), std::string::npos);
      z80.C = 'x';
      trap(0xF6);
      trap(0xF0);
    }
  }
  EXPECT_EQ(read_all(home + "/.profile"), "profile");
  EXPECT_FALSE(base::files::exists(home + "/missing"));
  EXPECT_TRUE(std::filesystem::is_symlink(program + "/SAVE.DAT"));
  EXPECT_EQ(file_count(home), 1u);
  EXPECT_EQ(file_count(program), 3u);
  EXPECT_EQ(host.dialogs, 0);
}

TEST_F(CasFixture, ANameRecordEndsAtAZeroByteAndAtTheEndOfRam) {
  name_record(std::string("ab\0cd", 5));
  trap(0xF2);
  EXPECT_EQ(z80.A, 0x00);
  trap(0xF0);
  EXPECT_TRUE(base::files::exists(dir.file("ab.cas")));

  machine::ram[0xFFFE] = 200;  // 200 characters announced, one in RAM
  machine::ram[0xFFFF] = 'z';
  z80.setDe(0xFFFE);
  trap(0xF2);
  EXPECT_EQ(z80.A, 0x00);
  trap(0xF0);
  EXPECT_TRUE(base::files::exists(dir.file("z.cas")));
}

TEST_F(CasFixture, AMissingFileIsPickedInTheDialogAndACasFileIsThenReadFromItsBlocks) {
  std::string cas = machine::cas_header(3, false) + "xyz";
  const std::string other = dir.file("other");
  std::filesystem::create_directory(other);
  ASSERT_TRUE(base::files::writeFile(other + "/prog.cas", cas));

  host.pick = other + "/prog.cas";
  name_record("missing");
  trap(0xF1);
  ASSERT_EQ(z80.A, 0x00);
  EXPECT_EQ(host.dialogs, 1);
  EXPECT_EQ(machine::cas_folder, other);
  trap(0xF7);
  EXPECT_EQ(bcde(), 147u);
  trap(0xF8);
  EXPECT_EQ(bcde(), 128u);
  trap(0xF0);

  // The same file found under its own name is read from its first byte.
  name_record("prog");
  trap(0xF1);
  trap(0xF5);
  EXPECT_EQ(z80.C, 0x11);
  trap(0xF0);

  std::filesystem::create_directory(other + "/folder.cas");  // a folder is no file to read
  host.pick = other + "/folder.cas";
  name_record("folder");
  z80.A = 0x55;
  trap(0xF1);
  EXPECT_EQ(z80.A, 0xEA);
  EXPECT_FALSE(machine::cas_trap_file_open());

  host.pick.clear();  // cancelled: the open fails
  name_record("nothere");
  z80.A = 0x55;
  trap(0xF1);
  EXPECT_EQ(z80.A, 0xEA);
  EXPECT_FALSE(machine::cas_trap_file_open());
}

// Every open that opens nothing answers EAh, as a refused name does, whatever
// A held (a program that cleared A must not read "done"), and nothing is
// written anywhere: an empty name, and a file to read that is missing (the
// dialog cancelled), a FIFO or a folder.
TEST_F(CasFixture, EveryOpenThatOpensNothingAnswersAnError) {
  ASSERT_EQ(::mkfifo(dir.file("pipe.cas").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("data.cas"));
  struct Case {
    const char* what;
    uint8_t trap;
    std::string name;
    std::string pick;  // the dialog's answer
  };
  const Case cases[] = {
      {"empty name, write", 0xF2, "", ""},
      {"empty name, read", 0xF1, "", ""},
      {"missing, cancelled", 0xF1, "absent", ""},
      {"a FIFO under the name", 0xF1, "pipe", ""},
      {"a FIFO picked", 0xF1, "absent", dir.file("pipe.cas")},
      {"a folder under the name", 0xF1, "data", ""},
      {"a folder picked", 0xF1, "absent", dir.file("data.cas")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t files_before = file_count(dir.path());
    host.pick = c.pick;
    name_record(c.name);
    z80.A = 0x00;
    trap(c.trap);
    EXPECT_EQ(z80.A, 0xEA);
    EXPECT_FALSE(machine::cas_trap_file_open());
    // The writes and the close that follow are not "done" either.
    z80.A = 0x00;
    z80.C = 0x41;
    trap(0xF6);
    EXPECT_EQ(z80.A, 0xE9);
    EXPECT_EQ(file_count(dir.path()), files_before);
  }
}

// A file of 4 GB or more answers the largest size the registers hold, not its
// size's low 32 bits (a sparse file: no disk space taken).
TEST_F(CasFixture, TheSizeOfAFileOfFourGigabytesOrMoreIsTheLargestCount) {
  struct Case {
    uint64_t size;
    uint32_t answer;
  };
  for (const Case c : {Case{0xFFFFFFFFull, 0xFFFFFFFFu}, Case{0x100000000ull, 0xFFFFFFFFu},
                       Case{5ull << 30, 0xFFFFFFFFu}, Case{0xFFFFFFFEull, 0xFFFFFFFEu}}) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(base::files::writeFile(dir.file("big.dat"), std::string("x")));
    std::filesystem::resize_file(dir.file("big.dat"), c.size);
    name_record("big.dat");
    trap(0xF1);
    ASSERT_EQ(z80.A, 0x00);
    trap(0xF7);
    EXPECT_EQ(z80.A, 0x00);
    EXPECT_EQ(bcde(), c.answer);
    trap(0xF0);
  }
}

// A file being written whose folder is moved away before the close is not
// saved (the close says so) and leaves no temporary file in the moved folder.
TEST_F(CasFixture, AWriteWhoseFolderMovedAwayLeavesNoTemporaryFile) {
  const std::string folder = dir.file("work"), moved = dir.file("moved");
  std::filesystem::create_directory(folder);
  machine::cas_folder = folder;
  name_record("save");
  trap(0xF2);
  ASSERT_EQ(z80.A, 0x00);
  z80.C = 0x42;
  trap(0xF6);
  ASSERT_EQ(file_count(folder), 1u);  // the hidden temporary file
  std::filesystem::rename(folder, moved);
  trap(0xF3);
  EXPECT_EQ(z80.A, 0xEA);
  EXPECT_EQ(file_count(moved), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace tvc::test
