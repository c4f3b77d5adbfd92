// The media menus through the real window: cards, disks, the cartridge and
// the tape commands, with the item texts that show what is attached.
#include <sys/stat.h>

#include <QMenu>
#include <QMenuBar>
#include <cstring>
#include <filesystem>

#include "base/Files.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/floppy.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"
#include "tests/base/PipeWatch.h"
#include "tests/emuhost/WindowFixture.h"

using namespace emu::host;
using namespace tvc::test;

namespace {

constexpr uint32_t DD720 = 737280;

std::string makeFile(const std::string& path, const std::string& bytes) {
  EXPECT_TRUE(base::files::writeFile(path, bytes));
  return path;
}

// One sector of the drive overwritten through the controller.
void writeSector(int drive, uint8_t fill) {
  machine::fdc_write_register(drive, 2, 1);
  machine::fdc_write_register(drive, 0, 0xA0);
  for (int i = 0; i < 512; ++i) machine::fdc_write_register(drive, 3, fill);
  machine::z80.tstates = uint64_t{machine::z80.tstates} + 1000000;
  machine::fdc_read_register(drive, 0);
}

// Answers file dialogs of `purpose` with `file`.
std::function<bool(int, std::string&)> choose(int purpose, const std::string& file) {
  return [purpose, file](int p, std::string& name) {
    EXPECT_EQ(p, purpose);
    name = file;
    return true;
  };
}

QString text(Window& w, int id) { return w->action(id)->text(); }

}  // namespace

TEST(MediaMenus, DiskInsertAndEjectShowTheImage) {
  Window w;
  const std::string image = makeFile(w.dir.file("work.dsk"), std::string(DD720, '\x11'));
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 1), "&B: meghajtó - <üres>");
  w.answer = choose(4, image);
  w->command(cmd::DiskInsertFirst + 1);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 1).toStdString(), "&B: meghajtó - " + image);
  EXPECT_EQ(machine::disk_drives[1].file_name, image);
  EXPECT_EQ(w->statusBarWidget()->partText(2), "Lemez: 2 oldal, 80 sáv, 9 szektor, 720 kb.");

  // A changed image is written back when it is ejected.
  writeSector(1, 0x5A);
  w->command(cmd::DiskEjectFirst + 1);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 1), "&B: meghajtó - <üres>");
  EXPECT_FALSE(machine::disk_drives[1].loaded());
  const auto saved = base::files::readFile(image);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), DD720);
  EXPECT_EQ((*saved)[0], 0x5A);
  EXPECT_EQ((*saved)[512], 0x11);

  // A file of no disk size is refused in a message box; the drive stays empty.
  const std::string bad = makeFile(w.dir.file("bad.dsk"), std::string(1000, '\0'));
  w.answer = choose(4, bad);
  w->command(cmd::DiskInsertFirst + 1);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Hiba az állomány csatolásakor!");
  EXPECT_EQ(w.boxes[0].second, "Ismeretlen diszk formátum");
  EXPECT_EQ(w.boxIcons[0], machine::MachineHost::BoxIcon::Error);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 1), "&B: meghajtó - <üres>");

  // Eject all empties every drive and says so.
  w.answer = choose(4, image);
  w->command(cmd::DiskInsertFirst + 0);
  w->command(cmd::DiskInsertFirst + 3);
  w->command(cmd::DiskEjectAll);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 0), "&A: meghajtó - <üres>");
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 3), "&D: meghajtó - <üres>");
  EXPECT_EQ(w->statusBarWidget()->partText(2), "Minden lemez kidobva.");
}

TEST(MediaMenus, StoredDisksComeBackAndChangesAreSavedAtExit) {
  std::string image;
  Window w({}, [&image](base::Registry& reg, TempDir& dir) {
    image = makeFile(dir.file("stored.img"), std::string(368640, '\x22'));
    reg.writeString("Disk2", image);
  });
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 2).toStdString(), "&C: meghajtó - " + image);
  writeSector(2, 0x33);
  w->save_settings();
  EXPECT_FALSE(machine::disk_drives[2].loaded());
  EXPECT_EQ((*base::files::readFile(image))[0], 0x33);
  EXPECT_EQ(base::Registry(kSettingsKey, w.dir.file("Vextrel.ini")).readString("Disk2"), image);
}

// One image file in two drives would keep two copies, each written back whole
// at the end, and lose one drive's writes: the second drive refuses it, from
// the stored settings and from the menu, and the first keeps its writes.
TEST(MediaMenus, OneImageFileGoesIntoOneDriveOnly) {
  std::string image;
  Window w({}, [&image](base::Registry& reg, TempDir& dir) {
    image = makeFile(dir.file("same.img"), std::string(DD720, '\x22'));
    reg.writeString("Disk0", image);
    reg.writeString("Disk1", image);
  });
  const std::string refusal = "A lemezkép már a(z) A meghajtóban van: " + image;
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 0).toStdString(), "&A: meghajtó - " + image);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 1), "&B: meghajtó - <üres>");
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Hiba az állomány csatolásakor!");
  EXPECT_EQ(w.boxes[0].second, refusal);

  // The menu refuses it too, under another name of the same file.
  const std::string link = w.dir.file("link.img");
  std::filesystem::create_symlink(image, link);
  w.answer = choose(4, link);
  w->command(cmd::DiskInsertFirst + 3);
  ASSERT_EQ(w.boxes.size(), 2u);
  EXPECT_EQ(w.boxes[1].second, "A lemezkép már a(z) A meghajtóban van: " + link);
  EXPECT_EQ(text(w, cmd::DiskInsertFirst + 3), "&D: meghajtó - <üres>");

  writeSector(0, 0x33);
  w->save_settings();
  EXPECT_EQ((*base::files::readFile(image))[0], 0x33);
  // The next start finds the image in A only.
  base::Registry reg(kSettingsKey, w.dir.file("Vextrel.ini"));
  EXPECT_EQ(reg.readString("Disk0").value_or(""), image);
  EXPECT_EQ(reg.readString("Disk1").value_or(""), "");
}

TEST(MediaMenus, MediaFromTheCommandLineShowButAreNotStored) {
  Window w;
  const std::string image = makeFile(w.dir.file("arg.dsk"), std::string(DD720, '\0'));
  std::string rom(0x2000, '\xFF');
  rom.replace(0, 10, "MOPS.SndMx");
  const std::string card = makeFile(w.dir.file("snd.rom"), rom);
  const std::string cart = makeFile(w.dir.file("c.crt"), "MOPS");
  w->runCommandLine({"/d", image, "/i1", card, "/c", cart});
  EXPECT_EQ(text(w, cmd::DiskInsertFirst).toStdString(), "&A: meghajtó - " + image);
  EXPECT_EQ(text(w, cmd::CardAttachFirst + 1).toStdString(), "&2. kártyahely : " + card);
  EXPECT_TRUE(text(w, cmd::CartridgeRemove).startsWith("Cartridge eltávolítása: ..."));
  w->save_settings();
  base::Registry reg(kSettingsKey, w.dir.file("Vextrel.ini"));
  EXPECT_EQ(reg.readString("Disk0").value_or(""), "");
  EXPECT_EQ(reg.readString("Cart").value_or(""), "");
}

TEST(MediaMenus, CartridgeItemShowsTheFileAndRemovalResets) {
  Window w;
  std::string rom(0x4000, '\0');
  rom.replace(0, 4, "MOPS");
  const std::string path = makeFile(w.dir.file("a-long-cartridge-name.crt"), rom);
  w.answer = choose(0, path);
  w->command(cmd::CartridgeLoad);
  EXPECT_EQ(machine::cartridge_name, path);
  // A long path: "..." and its last 15 characters.
  EXPECT_EQ(text(w, cmd::CartridgeRemove), "Cartridge eltávolítása: ...tridge-name.crt");
  EXPECT_TRUE(w->action(cmd::CartridgeRemove)->isEnabled());

  machine::z80.PC = 0x1234;
  machine::ram[0x5000] = 0x77;
  w->command(cmd::CartridgeRemove);
  EXPECT_TRUE(machine::cartridge_name.empty());
  EXPECT_EQ(machine::cartridge_buffer[0], 0xFF);
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0);
  EXPECT_NE(machine::ram[0x5000], 0x77);  // memory re-initialised
  EXPECT_EQ(text(w, cmd::CartridgeRemove), "Cartridge eltávolítása.");
  EXPECT_FALSE(w->action(cmd::CartridgeRemove)->isEnabled());

  // A file that is no cartridge: the message box, the item stays.
  const std::string bad = makeFile(w.dir.file("bad.crt"), "NOPE");
  w.answer = choose(0, bad);
  w->command(cmd::CartridgeLoad);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Hiba az állomány csatolásakor!");
  EXPECT_EQ(w.boxes[0].second, "Ismeretlen cartridge formátum");
  EXPECT_EQ(w.boxIcons[0], machine::MachineHost::BoxIcon::Error);
  EXPECT_FALSE(w->action(cmd::CartridgeRemove)->isEnabled());
}

TEST(MediaMenus, CardSlotFromTheMenuResetsTheCpu) {
  Window w;
  std::string rom(0x2000, '\xFF');
  rom.replace(0, 10, "MOPS.SndMx");
  const std::string path = makeFile(w.dir.file("snd & mx.rom"), rom);
  w.answer = choose(0, path);
  machine::z80.PC = 0x1234;
  w->command(cmd::CardAttachFirst + 2);
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0);
  EXPECT_EQ(machine::slot_names[2], path);
  // The "&" of the name is no accelerator.
  EXPECT_EQ(text(w, cmd::CardAttachFirst + 2).toStdString(),
            "&3. kártyahely : " + w.dir.file("snd && mx.rom"));
  EXPECT_TRUE(w->action(cmd::CardRemoveFirst + 2)->isEnabled());
  machine::z80.PC = 0x1234;
  w->command(cmd::CardRemoveAll);
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0);
  EXPECT_EQ(text(w, cmd::CardAttachFirst + 2), "&3. kártyahely : <üres>");
  EXPECT_FALSE(w->action(cmd::CardRemoveFirst + 2)->isEnabled());
}

// A card ROM of no known type, too large to bind as a plain ROM card, is
// refused: the slot stays empty, its menu item says so and the machine runs on.
TEST(MediaMenus, UnknownCardBeyondEightKilobytesIsRefused) {
  Window w;
  std::string rom(0x4000, '\xFF');
  rom.replace(0, 10, "MOPS.Other");
  const std::string path = makeFile(w.dir.file("other.rom"), rom);
  w.answer = choose(0, path);
  machine::z80.PC = 0x1234;
  w->command(cmd::CardAttachFirst + 2);
  EXPECT_EQ(uint16_t{machine::z80.PC}, 0x1234);
  EXPECT_TRUE(machine::slot_names[2].empty());
  EXPECT_EQ(text(w, cmd::CardAttachFirst + 2), "&3. kártyahely : <üres>");
  EXPECT_FALSE(w->action(cmd::CardRemoveFirst + 2)->isEnabled());
  EXPECT_EQ(w->statusBarWidget()->partText(2), "Nem támogatott csatolókártya.");
}

// The new-tape dialog's filters choose the kind of tape: a TTP file with the
// traps in, or a WAV recording of 8 or 1 bits a sample.
TEST(MediaMenus, NewTapeTakesItsKindFromTheDialogsFilter) {
  Window w({}, {}, true);
  struct Case {
    int filter;  // index into the dialog's filters
    const char* name;
    const char* file;  // what appears
    int bits;          // 0: a TTP tape
  } cases[] = {
      {1, "rec8", "rec8.wav", 8},
      {2, "rec1", "rec1.wav", 1},
      {0, "tape", "tape.ttp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    answerFileDialog([&](QFileDialog& d) {
      seen = true;
      EXPECT_EQ(d.windowTitle(), "Kazetta-file készítése...");
      d.selectNameFilter(d.nameFilters().value(c.filter));
      typeFileName(d, w.dir.file(c.name));
      return true;
    });
    w->action(cmd::TapeNew)->trigger();
    ASSERT_TRUE(seen);
    if (c.bits) {
      EXPECT_TRUE(machine::wav_tape_recording());
      EXPECT_FALSE(machine::tape_traps_installed);
      w->command(cmd::TapeClose);
      const auto wav = base::files::readFile(w.dir.file(c.file));
      ASSERT_TRUE(wav && wav->size() >= 44);
      EXPECT_EQ((*wav)[22], 1);  // one channel
      EXPECT_EQ((*wav)[34], c.bits);
    } else {
      EXPECT_TRUE(machine::tape_traps_installed);
      EXPECT_TRUE(machine::ttp_file_open());
      EXPECT_TRUE(base::files::exists(w.dir.file(c.file)));
      w->command(cmd::TapeClose);
      EXPECT_FALSE(machine::ttp_file_open());
    }
  }
}

// "Kazetta készítése..." over a pipe or a device (the overwrite answered yes
// in the dialog) refuses it in the status line at once, as every save does,
// without waiting for a reader; the tape attached before stays, and the
// window goes on.
TEST(MediaMenus, NewTapeRefusesAPipeOrDeviceWithoutWaiting) {
  Window w;
  PipeWatch ttpPipe(w.dir.file("pipe.ttp"));
  PipeWatch wavPipe(w.dir.file("pipe.wav"));
  ASSERT_TRUE(ttpPipe.made() && wavPipe.made());
  const std::string good = makeFile(w.dir.file("good.ttp"), "TTP0abc");
  const std::string device = w.dir.file("null.ttp");  // the device through the user's link
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  const auto status = [&] { return w->statusBarWidget()->partText(2).toStdString(); };
  for (const auto& [path, shown] :
       {std::pair{ttpPipe.path(), ttpPipe.path()}, std::pair{wavPipe.path(), wavPipe.path()},
        std::pair{device, std::string("/dev/null")}}) {
    SCOPED_TRACE(path);
    w.answer = choose(2, good);
    w->command(cmd::TapeAttach);
    ASSERT_TRUE(machine::ttp_file_open());
    w.answer = choose(17, path);
    w->command(cmd::TapeNew);
    EXPECT_EQ(status(),
              "Hiba a fájl írásakor: " + shown + ": nem szabályos fájl, nem írható felül");
    EXPECT_FALSE(machine::wav_tape_recording());
    if (path != wavPipe.path()) {  // a WAV tape closes the TTP tape first, as it always has
      EXPECT_TRUE(machine::ttp_file_open());
      w->command(cmd::TapeClose);
      EXPECT_EQ(status(), "Kazetta-file (good.ttp) lezárva.");
    }
    for (int i = 0; i < 3; ++i) w->loopOnce();
  }
  EXPECT_FALSE(ttpPipe.stop()) << "the new TTP tape waited on the pipe";
  EXPECT_FALSE(wavPipe.stop()) << "the new WAV tape waited on the pipe";
  struct stat st {};
  ASSERT_EQ(::stat(ttpPipe.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A regular file answered yes is made anew: an empty tape with the traps in.
  w.answer = choose(17, good);
  w->command(cmd::TapeNew);
  EXPECT_TRUE(machine::ttp_file_open());
  EXPECT_TRUE(machine::tape_traps_installed);
  EXPECT_EQ(base::files::fileSize(good), 0u);
}

// A tape attached from the menu must be one: junk is refused in the status
// line, the traps and the tape attached before stay as they were.
TEST(MediaMenus, TapeAttachRefusesAFileThatIsNoTape) {
  Window w;
  const std::string good = makeFile(w.dir.file("good.ttp"), "TTP0abc");
  const std::string junk = makeFile(w.dir.file("junk.ttp"), "<html>not a tape</html>");
  const std::string empty = makeFile(w.dir.file("empty.ttp"), "");
  w.answer = choose(2, good);
  w->command(cmd::TapeAttach);
  ASSERT_TRUE(machine::ttp_file_open());
  ASSERT_TRUE(machine::tape_traps_installed);
  const auto status = [&] { return w->statusBarWidget()->partText(2).toStdString(); };
  for (const auto& [path, why] :
       {std::pair{junk, "nem \"TTP0\" jellel kezdődik"}, std::pair{empty, "üres"}}) {
    SCOPED_TRACE(path);
    w.answer = choose(2, path);
    w->command(cmd::TapeAttach);
    EXPECT_EQ(status(), "Hibás TTP fájl: " + path + " (" + why + ")");
    EXPECT_TRUE(machine::ttp_file_open());
    EXPECT_TRUE(machine::tape_traps_installed);
  }
  // Closed, the good tape's name is the one reported: it was never replaced.
  w->command(cmd::TapeClose);
  EXPECT_EQ(status(), "Kazetta-file (good.ttp) lezárva.");
}

// A WAV tape of 0.5 s low then 0.5 s high samples: the play toggle stops the
// tape where it is, and the time it stood still does not count.
TEST(MediaMenus, PlayToggleResumesWhereTheTapeStopped) {
  Window w;
  std::string wav(44, '\0');
  const char header[] =
      "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x44\xAC\0\0\x01\0\x08\0data";
  std::memcpy(wav.data(), header, 40);
  const uint32_t samples = 44100;
  for (int i = 0; i < 4; ++i) wav[40 + i] = static_cast<char>(samples >> (8 * i));
  wav += std::string(samples / 2, '\0') + std::string(samples / 2, '\xFF');
  const std::string path = makeFile(w.dir.file("tone.wav"), wav);
  w.answer = choose(2, path);
  w->command(cmd::TapeAttach);
  ASSERT_TRUE(machine::wav_tape_open());

  uint64_t now = machine::z80.tstates;
  // Polls the input every 50 T-states for `ms` milliseconds; the last level.
  auto play = [&now](uint64_t ms) {
    int level = 0;
    for (uint64_t end = now + ms * 3125; now < end; now += 50)
      level = machine::wav_tape_read_level(now);
    machine::z80.tstates = now;
    return level;
  };
  w->command(cmd::TapePlay);
  EXPECT_TRUE(w->isChecked(cmd::TapePlay));
  EXPECT_EQ(play(300), 0);
  w->command(cmd::TapePlay);
  EXPECT_FALSE(w->isChecked(cmd::TapePlay));
  EXPECT_FALSE(machine::wav_tape_running());
  now += 10 * 3125000ull;  // ten seconds stopped
  machine::z80.tstates = now;
  w->command(cmd::TapePlay);
  // The tape stands at 0.3 s: reads at the same moment take no samples (a
  // tape that had run on would give one a read, reaching the high half).
  int level = 0;
  for (int i = 0; i < 30000; ++i) level |= machine::wav_tape_read_level(now);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(play(100), 0);  // 0.4 s into the tape
  EXPECT_EQ(play(200), 1);  // 0.6 s
  w->command(cmd::TapeClose);
}

TEST(MediaMenus, TapeMenuShowsWhetherTheMotorRuns) {
  Window w;
  const std::string path = w.dir.file("rec.wav");
  ASSERT_TRUE(machine::wav_tape_create(path, 8));
  QMenu* tape = nullptr;
  for (QAction* a : w->menuBar()->actions())
    if (a->text() == "&Magnó") tape = a->menu();
  ASSERT_TRUE(tape);
  machine::io_out(0x05, 0x40);  // motor on
  QMetaObject::invokeMethod(tape, "aboutToShow");
  EXPECT_TRUE(w->isChecked(cmd::TapePlay));
  machine::io_out(0x05, 0x00);
  QMetaObject::invokeMethod(tape, "aboutToShow");
  EXPECT_FALSE(w->isChecked(cmd::TapePlay));
  w->command(cmd::TapeClose);
}
