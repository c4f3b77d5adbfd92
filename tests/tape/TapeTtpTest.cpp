// The virtual tape: the ROM patches and the TTP traps run as real trap
// instructions at the patched ROM addresses.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "TapeFixture.h"
#include "base/FileSizeLimit.h"
#include "base/SystemError.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"

namespace tvc::test {
namespace {

using machine::z80;
constexpr uint16_t NAME = 0x5000;

class TtpFixture : public TapeFixture {
 protected:
  void SetUp() override {
    TapeFixture::SetUp();
    paging();
  }
  // RAM on pages 0-2, the EXT ROM at the top of page 3.
  void paging() { machine::set_memory_paging(0xF0); }
  // Runs the patch of trap i as the ROM would reach it; returns the PC after it.
  uint16_t run_trap(int i) {
    z80.PC = machine::tape_trap_address(i);
    machine::MachineBus bus;
    machine::cpu_execute(z80, bus);
    return z80.PC;
  }
  void name_record(const std::string& name) {
    machine::ram[NAME] = static_cast<uint8_t>(name.size());
    std::memcpy(machine::ram + NAME + 1, name.data(), name.size());
    z80.setDe(NAME);
  }
  void save(const std::string& name, const std::string& bytes) {
    name_record(name);
    z80.F = 0x04;
    EXPECT_EQ(run_trap(2), 0xF4CF);
    for (char c : bytes) {
      z80.C = static_cast<uint8_t>(c);
      z80.B = 0x55;
      EXPECT_EQ(run_trap(1), 0xFA4E);
      EXPECT_EQ(z80.B, 0);
    }
    run_trap(4);
    EXPECT_EQ(z80.hl(), 0);
  }
  std::string load(const std::string& name, size_t count) {
    name_record(name);
    z80.F = 0x00;
    z80.A = 0;
    EXPECT_EQ(run_trap(2), machine::tape_trap_address(2) + 2);
    std::string got;
    for (size_t i = 0; i < count; ++i) {
      run_trap(1);
      got.push_back(static_cast<char>(z80.C));
    }
    return got;
  }
};

TEST_F(TtpFixture, SavedProgramLoadsBackIntoAFreshMachine) {
  const std::string program("\x01\x02\xFF\x00\x7Fhello", 10);
  save("Game", program);
  EXPECT_EQ(host.last_message(), "Kazetta-file (Game.ttp) lezárva automatikusan.");
  EXPECT_EQ(read_all(dir.file("Game.ttp")), "TTP0" + program);
  EXPECT_FALSE(machine::ttp_file_open());

  fresh_machine();
  paging();
  EXPECT_EQ(load("GAME", program.size()), program);  // found without regard to case
  EXPECT_EQ(z80.A, 0);
  EXPECT_EQ(z80.PC, 0xF5BF);
  run_trap(1);
  EXPECT_EQ(z80.C, 0xFF);  // past the end
  run_trap(4);
  EXPECT_FALSE(machine::ttp_file_open());

  // Saved again and read again, the file is the same byte for byte.
  const std::string first = read_all(dir.file("Game.ttp"));
  const std::string again = load("Game", program.size());
  run_trap(4);
  save("Game", again);
  EXPECT_EQ(read_all(dir.file("Game.ttp")), first);
}

TEST_F(TtpFixture, TwoSavesOnAMadeTapeLoadInTurn) {
  const std::string tape = dir.file("both.ttp");
  ASSERT_TRUE(machine::ttp_create(tape));
  save("ONE", "abc");
  save("TWO", "de");
  machine::ttp_close(1);
  EXPECT_EQ(read_all(tape), "TTP0abcTTP0de");

  ASSERT_EQ(machine::ttp_attach(tape, 0), 1);
  EXPECT_EQ(load("", 3), "abc");
  EXPECT_EQ(load("", 2), "de");
  run_trap(1);
  EXPECT_EQ(z80.C, 0xFF);
  EXPECT_TRUE(machine::ttp_file_open());  // an attached tape stays for the next load
}

TEST_F(TtpFixture, NamesFromTheMachineStayInTheTapeFolder) {
  const std::filesystem::path folder = dir.path();
  struct Case {
    const char* given;
    const char* saved_as;
  };
  const Case cases[] = {
      {"../evil", "noname.ttp"},
      {"a/b", "noname.ttp"},
      {"..\\x", "noname.ttp"},
      {".profile", "noname.ttp"},                        // no hidden file
      {"con", "noname.ttp"},                             // no device name
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP.ttp"},  // cut to 16 characters
      {"", "noname.ttp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    save(c.given, "x");
    EXPECT_EQ(read_all(dir.file(c.saved_as)), "TTP0x");
    std::filesystem::remove(dir.file(c.saved_as));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "evil.ttp"));

  // A hostile name on a load opens nothing outside the folder either.
  ASSERT_TRUE(
      base::files::writeFile((folder.parent_path() / "out.ttp").string(), std::string("TTP0zz")));
  load("../out", 0);
  EXPECT_EQ(host.last_message(), "Szalag vége (nincs több TTP file).");
  EXPECT_FALSE(machine::ttp_file_open());
  std::filesystem::remove(folder.parent_path() / "out.ttp");
}

TEST_F(TtpFixture, NamelessLoadsScanTheFolderUntilRewound) {
  ASSERT_TRUE(base::files::writeFile(dir.file("a.ttp"), std::string("TTP0A")));
  ASSERT_TRUE(base::files::writeFile(dir.file("b.ttp"), std::string("TTP0B")));
  ASSERT_TRUE(base::files::writeFile(dir.file("c.txt"), std::string("TTP0C")));
  for (const char* want : {"A", "B"}) {
    EXPECT_EQ(load("", 1), want);
    run_trap(4);
  }
  load("", 0);
  EXPECT_EQ(host.last_message(), "Szalag vége (nincs több TTP file).");
  machine::ttp_rewind();
  EXPECT_EQ(host.last_message(), "Virtuális kazetta visszacsévélve.");
  EXPECT_EQ(load("", 1), "A");
  run_trap(4);
}

TEST_F(TtpFixture, ASymbolicLinkIsNeverLoadedByNameOrInTheScan) {
  // A link in the tape folder could lead out of it: neither a load by its
  // name nor the nameless scan follows one, as the file traps refuse links.
  TempDir outside;
  ASSERT_TRUE(base::files::writeFile(outside.file("x.ttp"), std::string("TTP0zz")));
  std::filesystem::create_symlink(outside.file("x.ttp"), dir.file("TLINK.ttp"));
  load("TLINK", 0);
  EXPECT_FALSE(machine::ttp_file_open());
  EXPECT_NE(host.last_message().find("szimbolikus link"), std::string::npos) << host.last_message();
  load("tlink", 0);  // found without regard to case: still the link
  EXPECT_FALSE(machine::ttp_file_open());
  load("", 0);
  EXPECT_FALSE(machine::ttp_file_open());
  EXPECT_EQ(host.last_message(), "Szalag vége (nincs több TTP file).");
  EXPECT_EQ(read_all(outside.file("x.ttp")), "TTP0zz");
}

TEST_F(TtpFixture, DamagedTapesAreReported) {
  ASSERT_TRUE(base::files::writeFile(dir.file("bad.ttp"), std::string("XXXXdata")));
  ASSERT_TRUE(base::files::writeFile(dir.file("tiny.ttp"), std::string("TT")));
  load("bad", 0);
  EXPECT_EQ(z80.A, 0xE9);
  EXPECT_EQ(host.last_message(), "Nem megfelelő TTP formátum.");
  run_trap(4);
  load("tiny", 0);
  EXPECT_EQ(host.last_message(), "Hiba a TTP megnyitása közben (tiny.ttp).");
  run_trap(4);
  // Trap 3 at the end of a file closes it; with no file the traps change nothing.
  ASSERT_EQ(machine::ttp_attach(dir.file("tiny.ttp"), 1), 1);
  for (int i = 0; i < 3; ++i) run_trap(3);
  EXPECT_FALSE(machine::ttp_file_open());
  z80.C = 0x42;
  EXPECT_EQ(run_trap(1), machine::tape_trap_address(1) + 2);
  EXPECT_EQ(z80.C, 0x42);
}

// A file the user attaches (menu, autoload) must hold a TTP entry: anything
// else is refused with its reason, and the tape attached before stays.
TEST_F(TtpFixture, JunkOrEmptyTapesAreRefusedOnAttach) {
  const std::string good = dir.file("good.ttp");
  ASSERT_TRUE(base::files::writeFile(good, std::string("TTP0abc")));
  std::filesystem::create_directory(dir.file("folder.ttp"));
  struct Case {
    const char* file;
    const char* bytes;  // nullptr: no file is written
    const char* why;
  } cases[] = {
      {"empty.ttp", "", "üres"},
      {"short.ttp", "TT", "nem \"TTP0\" jellel kezdődik"},
      {"junk.ttp", "MZ\x90\x00junk", "nem \"TTP0\" jellel kezdődik"},
      {"lower.ttp", "ttp0abc", "nem \"TTP0\" jellel kezdődik"},
      {"mark.ttp", "TTP0", "a \"TTP0\" jel után nincs adat"},
      {"missing.ttp", nullptr, "nem olvasható"},
      {"folder.ttp", nullptr, "nem olvasható"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    if (c.bytes) {
      ASSERT_TRUE(base::files::writeFile(path, std::string(c.bytes)));
    }
    const std::string refusal = "Hibás TTP fájl: " + path + " (" + c.why + ")";
    ASSERT_EQ(machine::ttp_attach(good, 0), 1);
    machine::tape_traps_install();  // the autoload below took them out
    EXPECT_EQ(machine::ttp_attach(path, 0), 0);
    EXPECT_EQ(host.last_message(), refusal);
    EXPECT_EQ(load("", 3), "abc");  // still the good tape
    // Dropped or autostarted, the file is refused the same way and nothing is typed.
    EXPECT_EQ(machine::autoload_file(path.c_str(), 0), 0);
    EXPECT_EQ(host.last_message(), refusal);
    EXPECT_FALSE(machine::ttp_file_open());
    EXPECT_FALSE(machine::autotype_pending());
  }
  // The traps' own attach still takes a damaged file and reports it when it reads it.
  EXPECT_EQ(machine::ttp_attach(dir.file("junk.ttp"), 1), 1);
  machine::ttp_close(1);
}

// A cut entry is read to its end and no further: FFh from then on, said once a load.
TEST_F(TtpFixture, ALoadThatRunsPastTheEndOfTheTapeSaysSoOnce) {
  const std::string tape = dir.file("cut.ttp");
  ASSERT_TRUE(base::files::writeFile(tape, std::string("TTP0ab")));
  ASSERT_EQ(machine::ttp_attach(tape, 0), 1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    machine::ttp_attach(tape, 0);
    EXPECT_EQ(load("", 2), "ab");
    EXPECT_EQ(host.last_message(), "Kazetta-file megnyitva: cut.ttp");
    const size_t before = host.messages().size();
    for (int i = 0; i < 3; ++i) {
      run_trap(1);
      EXPECT_EQ(z80.C, 0xFF);
    }
    ASSERT_EQ(host.messages().size(), before + 1);
    EXPECT_EQ(host.last_message(), "Hiba a TTP olvasása közben: a file véget ért.");
  }
}

// A save whose bytes do not reach the disk says so after the close message,
// where the status line keeps it, and the tape it was to replace stays whole:
// the save goes into a new file that takes the tape's name only at its close.
TEST_F(TtpFixture, ASaveThatDoesNotReachTheFileSaysSoAndKeepsTheOldTape) {
  const std::string path = dir.file("Big.ttp");
  const std::string old_tape = "TTP0" + std::string(3000, 'o');
  ASSERT_TRUE(base::files::writeFile(path, old_tape));
  {
    FileSizeLimit full(1000);
    save("Big", std::string(20000, 'x'));
  }
  const auto& m = host.messages();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "Kazetta-file (Big.ttp) lezárva automatikusan.");
  EXPECT_EQ(m.back(), "Hiba a fájl írásakor: " + path + ": " + base::systemErrorText(EFBIG));
  EXPECT_EQ(read_all(path), old_tape);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no new file left beside the tape";

  // The next save, with room, is not blamed for the last one; until its close
  // the old tape is still there as it was.
  name_record("Big");
  z80.F = 0x04;
  run_trap(2);
  for (char c : std::string("abc")) {
    z80.C = static_cast<uint8_t>(c);
    run_trap(1);
  }
  EXPECT_EQ(read_all(path), old_tape);
  run_trap(4);
  EXPECT_EQ(host.last_message(), "Kazetta-file (Big.ttp) lezárva automatikusan.");
  EXPECT_EQ(read_all(path), "TTP0abc");
}

// A save onto a tape the user attached goes into a new file that takes the
// tape's name when the save ends: one that fails midway leaves the tape as it
// was; one that works writes over the tape from where it stood, and the tape
// goes on from there. The status lines name the tape.
TEST_F(TtpFixture, ASaveOntoAnAttachedTapeReplacesItOnlyWhenWhole) {
  const std::string tape = dir.file("user.ttp");
  const std::string old_tape = "TTP0abc" + std::string("TTP0") + std::string(3000, 'o');
  ASSERT_TRUE(base::files::writeFile(tape, old_tape));
  ASSERT_EQ(machine::ttp_attach(tape, 0), 1);
  EXPECT_EQ(load("", 3), "abc");  // the tape now stands after its first entry
  run_trap(4);
  {
    FileSizeLimit full(5000);  // room for the tape's copy, not for the save
    save("BIG", std::string(20000, 'x'));
  }
  EXPECT_EQ(read_all(tape), old_tape);
  EXPECT_EQ(host.last_message(),
            "Hiba a fájl írásakor: " + tape + ": " + base::systemErrorText(EFBIG));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no new file left beside the tape";
  EXPECT_TRUE(machine::ttp_file_open());

  // From the same place, a save with room.
  save("NEW", "xyz");
  EXPECT_EQ(host.last_message(), "Kazetta-file létrehozva: user.ttp");
  EXPECT_EQ(read_all(tape), "TTP0abcTTP0xyz" + std::string(3000 - 3, 'o'));
  save("MORE", "12");
  EXPECT_EQ(read_all(tape), "TTP0abcTTP0xyzTTP012" + std::string(3000 - 9, 'o'));
  machine::ttp_close(1);
  EXPECT_EQ(host.last_message(), "Kazetta-file (user.ttp) lezárva.");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A tape that may not be replaced is kept, and said so.
  ASSERT_TRUE(base::files::writeFile(tape, old_tape));
  ::chmod(tape.c_str(), 0444);
  ASSERT_EQ(machine::ttp_attach(tape, 0), 1);
  name_record("NEW");
  z80.F = 0x04;
  run_trap(2);
  EXPECT_EQ(host.last_message(),
            "Hiba a fájl írásakor: " + tape + ": " + base::systemErrorText(EACCES));
  z80.C = 0x41;  // the save's bytes go nowhere, and nothing is read from the tape
  EXPECT_EQ(run_trap(1), machine::tape_trap_address(1) + 2);
  run_trap(4);
  EXPECT_EQ(read_all(tape), old_tape);
  machine::ttp_close(1);
  EXPECT_EQ(host.last_message(), "Kazetta-file (user.ttp) lezárva.");
}

TEST_F(TtpFixture, ASaveWhoseFileCannotBeMadeSaysSo) {
  std::filesystem::create_directory(dir.file("Game.ttp"));
  name_record("Game");
  z80.F = 0x04;
  run_trap(2);
  EXPECT_EQ(host.last_message(),
            "Hiba a fájl írásakor: " + dir.file("Game.ttp") + ": nem közönséges fájl");
  EXPECT_FALSE(machine::ttp_file_open());
  // The save's bytes go nowhere and the ROM goes on after the patch.
  z80.C = 0x41;
  EXPECT_EQ(run_trap(1), machine::tape_trap_address(1) + 2);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("Game.ttp")));

  // A tape folder that is not there: said so, nothing written anywhere.
  machine::ttp_folder = dir.file("gone");
  name_record("Game");
  z80.F = 0x04;
  run_trap(2);
  EXPECT_EQ(host.last_message().rfind("Hiba a fájl írásakor: " + dir.file("gone/Game.ttp"), 0), 0u)
      << host.last_message();
  EXPECT_FALSE(machine::ttp_file_open());
}

// Without a tape folder of its own, a save lands in the working folder (not
// beside the program) and a named load finds it there.
TEST_F(TtpFixture, WithoutATapeFolderSavesGoToTheWorkingFolder) {
  TempDir working;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  machine::ttp_folder.clear();
  save("Here", "xyz");
  EXPECT_EQ(load("Here", 3), "xyz");
  run_trap(4);
  std::filesystem::current_path(before);
  EXPECT_EQ(read_all(working.file("Here.ttp")), "TTP0xyz");
  EXPECT_FALSE(base::files::exists(dir.file("Here.ttp")));
}

TEST_F(TtpFixture, PatchesLandPerModelAndComeOutWhole) {
  struct Case {
    int model;
    uint16_t addresses[5];
  };
  const Case cases[] = {{2, {0xF798, 0xFA3D, 0xF3FA, 0xF919, 0xF58C}},
                        {4, {0xE7B1, 0xEA84, 0xE421, 0xE965, 0xE5AD}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    fresh_machine(c.model);
    ASSERT_EQ(machine::tape_traps_installed, 1);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(machine::tape_trap_address(i), c.addresses[i]);
      EXPECT_EQ(machine::ext_area[c.addresses[i] - 0xC000], 0xED);
      EXPECT_EQ(machine::ext_area[c.addresses[i] - 0xC000 + 1], i);
    }
    // Our stand-in EXT bytes, to see them restored.
    uint8_t before[0x4000];
    machine::tape_traps_remove();
    for (int i = 0; i < 0x4000; ++i) machine::ext_area[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(before, machine::ext_area, sizeof before);
    machine::tape_traps_install();
    machine::tape_traps_remove();
    machine::tape_traps_remove();  // twice changes nothing
    EXPECT_EQ(std::memcmp(before, machine::ext_area, sizeof before), 0);
  }
  // A WAV tape keeps the patches out.
  ASSERT_TRUE(machine::wav_tape_create(dir.file("r.wav"), 8));
  machine::tape_traps_install();
  EXPECT_EQ(host.last_message(), "HIBA! Már van egy WAV felvétel nyitva.");
  EXPECT_EQ(machine::tape_traps_installed, 0);
}

}  // namespace
}  // namespace tvc::test
