// Disk images: geometry by size, attach and refusal, write-back at ejection
// (what is kept, what is never touched, what a failed write leaves).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/disk/FloppyFixture.h"

namespace machine::test {
namespace {

using DiskImages = FloppyTest;

constexpr uint32_t DD720 = 737280;  // 2 sides, 80 tracks, 9 sectors of 512

// Writes one sector of the drive through the controller's registers.
void write_sector(int drive, uint8_t head_track, uint8_t sector, uint8_t fill) {
  fdc.head[drive] = head_track;
  fdc_write_register(drive, 2, sector);
  fdc_write_register(drive, 0, 0xA0);
  const uint32_t size = disk_drives[drive].sector_size;
  for (uint32_t i = 0; i < size; ++i) fdc_write_register(drive, 3, static_cast<uint8_t>(fill + i));
  // The controller is idle again for whatever comes next.
  z80.tstates = uint64_t{z80.tstates} + 1000000;
  fdc_read_register(drive, 0);
}

TEST_F(DiskImages, GeometryFollowsTheSize) {
  struct Case {
    uint64_t size;
    uint32_t sides, tracks, sectors, sector_size;
  };
  const Case cases[] = {
      {737280, 2, 80, 9, 512}, {368640, 1, 80, 9, 512}, {409600, 2, 50, 8, 512},
      {184320, 1, 40, 9, 512}, {163840, 1, 40, 8, 512}, {94464, 1, 41, 9, 256},
      {81920, 1, 20, 8, 512},  {100, 0, 0, 0, 0},       {0, 0, 0, 0, 0},
      {368641, 0, 0, 0, 0},    {737281, 0, 0, 0, 0},    {512 * 7, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DiskGeometry g = disk_geometry_of(c.size);
    EXPECT_EQ(g.sides, c.sides) << c.size;
    EXPECT_EQ(g.tracks, c.tracks) << c.size;
    EXPECT_EQ(g.sectors, c.sectors) << c.size;
    EXPECT_EQ(g.sector_size, c.sector_size) << c.size;
  }
}

TEST_F(DiskImages, AttachReadsTheWholeFileWithRoomForEightySixTracks) {
  const std::string path = image_file("work.dsk", DD720);
  ASSERT_EQ(disk_attach(1, path), 1);
  const DiskDrive& d = disk_drives[1];
  EXPECT_EQ(d.file_name, path);
  EXPECT_EQ(d.image_size, DD720);
  EXPECT_EQ(d.image.size(), 2u * 9 * 512 * 86);
  EXPECT_FALSE(d.changed);
  EXPECT_FALSE(d.read_only);
  const auto file = read_all(path);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), d.image.begin()));
  EXPECT_EQ(host.geometry_text, "Lemez: 2 oldal, 80 sáv, 9 szektor, 720 kb.");
  EXPECT_TRUE(host.message_boxes().empty());
}

TEST_F(DiskImages, DamagedShortOrMissingImagesAreRefusedWithAMessage) {
  const std::string good = image_file("good.img", 368640);
  const std::string cases[] = {image_file("tiny.dsk", 100), image_file("empty.dsk", 0),
                               image_file("odd.dsk", 368641), dir.file("missing.dsk"), dir.path()};
  for (const std::string& path : cases) {
    ASSERT_EQ(disk_attach(0, good), 1);
    const size_t boxes = host.message_boxes().size();
    EXPECT_EQ(disk_attach(0, path), 0) << path;
    EXPECT_FALSE(disk_drives[0].loaded()) << path;
    ASSERT_EQ(host.message_boxes().size(), boxes + 1) << path;
    EXPECT_EQ(host.message_boxes().back(),
              "Hiba az állomány csatolásakor!: Ismeretlen diszk formátum");
    EXPECT_EQ(host.message_box_icons().back(), machine::MachineHost::BoxIcon::Error);
  }
  // An empty name is no attempt at all.
  ASSERT_EQ(disk_attach(0, good), 1);
  const size_t boxes = host.message_boxes().size();
  EXPECT_EQ(disk_attach(0, ""), 0);
  EXPECT_TRUE(disk_drives[0].loaded());
  EXPECT_EQ(host.message_boxes().size(), boxes);
}

TEST_F(DiskImages, EjectWritesAChangedImageBackWithItsOwnLength) {
  // 40 tracks on one side: tracks beyond 39 live only in the buffer.
  const std::string path = image_file("short.dsk", 184320);
  const auto before = read_all(path);
  ASSERT_EQ(disk_attach(0, path), 1);
  write_sector(0, 3, 2, 0x40);
  write_sector(0, 60, 1, 0x90);  // formatted beyond the file's end
  EXPECT_TRUE(disk_drives[0].changed);
  EXPECT_TRUE(disk_eject(0));
  EXPECT_FALSE(disk_drives[0].loaded());

  const auto after = read_all(path);
  ASSERT_EQ(after.size(), before.size());
  const size_t at = (3 * 9 + 1) * 512;
  for (size_t i = 0; i < after.size(); ++i) {
    const uint8_t want =
        (i >= at && i < at + 512) ? static_cast<uint8_t>(0x40 + (i - at)) : before[i];
    ASSERT_EQ(after[i], want) << i;
  }

  // Attached again, the same bytes come back; an unchanged image is never rewritten.
  ASSERT_EQ(disk_attach(0, path), 1);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), disk_drives[0].image.begin()));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const auto inode = st.st_ino;
  EXPECT_TRUE(disk_eject(0));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

// Each drive writes its own copy of an image back whole: one file in two
// drives would lose one drive's writes, so the second attach is refused, by
// whatever name the file is given.
TEST_F(DiskImages, OneImageFileGoesIntoOneDriveOnly) {
  const std::string image = image_file("same.img", DD720);
  const std::string symlink = dir.file("symlink.img"), hardlink = dir.file("hardlink.img");
  std::filesystem::create_symlink(image, symlink);
  std::filesystem::create_hard_link(image, hardlink);
  const std::string other = image_file("other.img", DD720);
  ASSERT_EQ(disk_attach(1, image), 1);
  for (const std::string& name : {image, symlink, hardlink, dir.path() + "/./same.img"}) {
    for (int drive : {0, 2, 3}) {
      const size_t boxes = host.message_boxes().size();
      EXPECT_EQ(disk_attach(drive, name), 0) << name << " " << drive;
      EXPECT_FALSE(disk_drives[drive].loaded());
      ASSERT_EQ(host.message_boxes().size(), boxes + 1);
      EXPECT_EQ(host.message_boxes().back(),
                "Hiba az állomány csatolásakor!: A lemezkép már a(z) B meghajtóban van: " + name);
    }
  }
  // Attached again into its own drive, or another file into another drive: taken.
  EXPECT_EQ(disk_attach(1, symlink), 1);
  EXPECT_EQ(disk_attach(0, other), 1);
  write_sector(1, 0, 1, 0x44);
  EXPECT_TRUE(disk_eject_all());
  EXPECT_EQ(read_all(image)[0], 0x44);
  // Once ejected, another drive takes it.
  EXPECT_EQ(disk_attach(3, image), 1);
}

TEST_F(DiskImages, AttachingOverAChangedImageSavesItFirst) {
  const std::string first = image_file("first.dsk", DD720);
  const std::string second = image_file("second.dsk", DD720);
  ASSERT_EQ(disk_attach(2, first), 1);
  write_sector(2, 0, 1, 0x11);
  ASSERT_EQ(disk_attach(2, second), 1);
  EXPECT_EQ(disk_drives[2].file_name, second);
  const auto saved = read_all(first);
  ASSERT_EQ(saved.size(), DD720);
  EXPECT_EQ(saved[0], 0x11);
  EXPECT_EQ(saved[511], static_cast<uint8_t>(0x11 + 511));
}

TEST_F(DiskImages, AFailedWriteBackSaysSoAndLeavesTheOldFile) {
  const std::string folder = dir.file("sub");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/work.dsk";
  ASSERT_TRUE(base::files::writeFile(path, std::string(DD720, '\x33')));
  ASSERT_EQ(disk_attach(0, path), 1);
  write_sector(0, 1, 1, 0x00);
  // The folder goes away under the emulator: the new content has nowhere to go.
  std::filesystem::rename(folder, dir.file("moved"));
  EXPECT_FALSE(disk_eject_all());
  EXPECT_NE(host.last_message().find(path), std::string::npos) << host.last_message();
  const auto kept = read_all(dir.file("moved/work.dsk"));
  EXPECT_EQ(kept, std::vector<uint8_t>(DD720, 0x33));

  // With every image saved the status line says so.
  ASSERT_EQ(disk_attach(3, dir.file("moved/work.dsk")), 1);
  write_sector(3, 1, 1, 0x00);
  EXPECT_TRUE(disk_eject_all());
  EXPECT_EQ(host.last_message(), "Minden lemez kidobva.");
  EXPECT_EQ(read_all(dir.file("moved/work.dsk"))[9 * 2 * 512], 0x00);
}

// Read-only by its mode bits, which hold for the superuser too.
TEST_F(DiskImages, AReadOnlyImageIsNeverWritten) {
  const std::string path = image_file("locked.dsk", DD720);
  ::chmod(path.c_str(), 0444);
  const auto before = read_all(path);
  ASSERT_EQ(disk_attach(0, path), 1);
  EXPECT_TRUE(disk_drives[0].read_only);
  fdc_write_register(0, 2, 1);
  fdc_write_register(0, 0, 0xA0);
  EXPECT_EQ(fdc.status & FDC_DRQ, 0);
  EXPECT_TRUE(fdc.intrq);  // record not found
  EXPECT_FALSE(disk_drives[0].changed);
  EXPECT_TRUE(disk_eject(0));
  EXPECT_EQ(read_all(path), before);

  // A folder that cannot take the replacement file makes the image read-only
  // too; by its mode bits, which hold for the superuser as for a file.
  const std::string folder = dir.file("closed");
  std::filesystem::create_directory(folder);
  const std::string inside = folder + "/work.dsk";
  ASSERT_TRUE(base::files::writeFile(inside, std::string(DD720, '\x44')));
  ::chmod(folder.c_str(), 0555);
  ASSERT_EQ(disk_attach(0, inside), 1);
  EXPECT_TRUE(disk_drives[0].read_only);
  disk_eject(0);
  EXPECT_EQ(read_all(inside), std::vector<uint8_t>(DD720, 0x44));

  // Closed after the image went in: the changed image is not written back,
  // and the status line says so.
  ::chmod(folder.c_str(), 0755);
  ASSERT_EQ(disk_attach(1, inside), 1);
  ASSERT_FALSE(disk_drives[1].read_only);
  write_sector(1, 1, 1, 0x00);
  ::chmod(folder.c_str(), 0555);
  EXPECT_FALSE(disk_eject(1));
  EXPECT_NE(host.last_message().find("A lemezkép nem menthető"), std::string::npos)
      << host.last_message();
  EXPECT_EQ(read_all(inside), std::vector<uint8_t>(DD720, 0x44));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace machine::test
