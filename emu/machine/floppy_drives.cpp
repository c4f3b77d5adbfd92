// The four drives: image attach, geometry, ejection with write-back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/Files.h"
#include "emu/machine/floppy.h"
#include "emu/machine/machine_host.h"

namespace machine {

DiskDrive disk_drives[DISK_DRIVES];

namespace {

namespace files = base::files;

constexpr uint64_t ONE_SIDE_LIMIT = 368640;  // larger images have two sides

// Whether a write-back can replace the file: it must be writable (the write
// refuses a read-only file), open for writing, and its folder must take the
// temporary file that is renamed over it.
bool replaceable(const std::string& path) {
  if (files::isReadOnly(files::writeTarget(path))) return false;
  const int fd = files::openRegular(path, O_RDWR);  // never waits on a pipe
  if (fd < 0) return false;
  ::close(fd);
  const std::string target = files::writeTarget(path);
  const std::string folder = files::folderOf(target);
  return !files::folderIsReadOnly(target) &&
         ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

void refuse_image(const std::string& why = "Ismeretlen diszk formátum") {
  machine_host().message_box("Hiba az állomány csatolásakor!", why, MachineHost::BoxIcon::Error);
}

// Whether two names are one file (the same device and inode, whatever the
// path: a link or another spelling); false when either cannot be looked up.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The other drive that holds the image file `path`, or -1. Each drive keeps
// its own copy of an image and writes it back whole, so one file in two
// drives would lose the writes of one of them.
int drive_holding(const std::string& path, int except) {
  struct stat st {};
  const bool known = ::stat(path.c_str(), &st) == 0;
  for (int other = 0; other < DISK_DRIVES; ++other) {
    const DiskDrive& d = disk_drives[other];
    if (other == except || !d.loaded()) continue;
    // The file as it was attached, and whatever file the drive's name now names.
    if (known && d.identity_inode != 0 && st.st_dev == d.identity_device &&
        st.st_ino == d.identity_inode)
      return other;
    if (same_file(path, d.file_name)) return other;
  }
  return -1;
}

}  // namespace

DiskGeometry disk_geometry_of(uint64_t size) {
  DiskGeometry g;
  const uint32_t sides = size > ONE_SIDE_LIMIT ? 2 : 1;
  // Both sides hold the same whole sectors: an odd byte means a damaged image.
  if (size == 0 || size % sides != 0) return g;
  uint64_t n = size / sides;
  uint32_t sector_size = 0;
  if (n % 512 == 0)
    sector_size = 512;
  else if (n % 256 == 0)
    sector_size = 256;
  else
    return g;
  n /= sector_size;
  uint32_t sectors = 0;
  if (n % 9 == 0)
    sectors = 9;
  else if (n % 8 == 0)
    sectors = 8;
  else
    return g;
  n /= sectors;
  if (n > 0xFFFF) return g;
  g.sides = sides, g.sector_size = sector_size, g.sectors = sectors;
  g.tracks = static_cast<uint32_t>(n);
  return g;
}

bool disk_image_geometry(int drive, bool show) {
  DiskDrive& d = disk_drives[drive & 3];
  const DiskGeometry g = disk_geometry_of(d.image_size);
  if (!g.valid()) return false;
  d.sides = g.sides, d.tracks = g.tracks, d.sectors = g.sectors, d.sector_size = g.sector_size;
  if (show) {
    char text[96];
    std::snprintf(text, sizeof text, "Lemez: %u oldal, %u sáv, %u szektor, %u kb.", g.sides,
                  g.tracks, g.sectors, d.image_size / 1024);
    machine_host().status_text(2, text);
  }
  return true;
}

int disk_attach(int drive, const std::string& path) {
  drive &= 3;
  if (path.empty()) return 0;
  DiskDrive& d = disk_drives[drive];
  if (d.loaded()) disk_eject(drive);

  if (const int other = drive_holding(path, drive); other >= 0) {
    refuse_image("A lemezkép már a(z) " + std::string(1, char('A' + other)) +
                 " meghajtóban van: " + path);
    return 0;
  }
  const auto size = files::fileSize(path);
  // An image is read whole: a larger file is no image this machine can hold.
  if (size && *size > files::kMaxWholeFileSize) {
    refuse_image("A lemezkép túl nagy: " + std::to_string(*size >> 20) + " MB (legfeljebb " +
                 std::to_string(files::kMaxWholeFileSize >> 20) + " MB)");
    return 0;
  }
  const DiskGeometry g = size ? disk_geometry_of(*size) : DiskGeometry{};
  std::optional<files::Bytes> bytes;
  if (g.valid()) bytes = files::readFile(path);
  // The size is checked again on what was read: the file may have changed in between.
  if (!bytes || bytes->size() != *size) {
    refuse_image();
    return 0;
  }
  const bool read_only = !replaceable(path);
  const uint64_t room = uint64_t{g.sides} * g.sectors * g.sector_size * DISK_BUFFER_TRACKS;
  if (bytes->size() < room) bytes->resize(room, 0);
  d.image = std::move(*bytes);
  d.image_size = static_cast<uint32_t>(*size);
  d.read_only = read_only;
  d.file_name = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) d.identity_device = st.st_dev, d.identity_inode = st.st_ino;
  std::fprintf(stderr, "Image %s attached successfully.\n", path.c_str());
  disk_image_geometry(drive, true);
  d.changed = false;
  fdc_reset();
  machine_host().drive_changed(drive, path);
  return 1;
}

bool disk_eject(int drive) {
  DiskDrive& d = disk_drives[drive & 3];
  bool saved = true;
  if (d.loaded() && d.changed) {
    std::string error;
    const std::string_view content(reinterpret_cast<const char*>(d.image.data()), d.image_size);
    if (files::writeFile(d.file_name, content, &error)) {
      std::fprintf(stderr, "Image data (%u) saved as %s.\n", d.image_size, d.file_name.c_str());
    } else {
      // The old file stays as it was; the user must hear that the changes are gone.
      saved = false;
      std::fprintf(stderr, "Image data not saved: %s\n", error.c_str());
      machine_host().status_message("A lemezkép nem menthető: " + error);
    }
  }
  d = DiskDrive{};
  machine_host().drive_changed(drive & 3, "");
  return saved;
}

bool disk_eject_all() {
  bool saved = true;
  for (int i = 0; i < DISK_DRIVES; ++i) saved = disk_eject(i) && saved;
  // A failure's message stays in the status line.
  if (saved) machine_host().status_message("Minden lemez kidobva.");
  return saved;
}

}  // namespace machine
