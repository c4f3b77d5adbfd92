#include "emu/machine/tape_ttp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/Files.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/tape_cas.h"
#include "emu/machine/tape_wav.h"

namespace machine {

int tape_traps_installed = 0;
std::string ttp_folder;

namespace {

namespace files = base::files;

constexpr size_t NAME_LIMIT = 16;
constexpr uint8_t BAD_FORMAT = 0xE9;

void trap_unhandled(int) { std::fputs("Unhandled trap.", stderr); }
void ttp_trap_byte(int);
void ttp_trap_open(int);
void ttp_trap_read(int);
void ttp_trap_end(int);

struct TapeTrapPatch {
  TrapHandler handler;
  uint16_t offset;  // in the EXT area; 0000h is C000h
  uint8_t count;
  uint8_t bytes[6];
  uint8_t saved[6];
};

TapeTrapPatch patch_sets[2][5] = {
    {{nullptr, 0x3798, 5, {0xED, 0x00, 0xC3, 0x1E, 0xF8}, {}},
     {ttp_trap_byte, 0x3A3D, 2, {0xED, 0x01}, {}},
     {ttp_trap_open, 0x33FA, 3, {0xED, 0x02, 0x00}, {}},
     {ttp_trap_read, 0x3919, 5, {0xED, 0x03, 0xC3, 0x2A, 0xF9}, {}},
     {ttp_trap_end, 0x358C, 3, {0xED, 0x04, 0x00}, {}}},
    {{nullptr, 0x27B1, 5, {0xED, 0x00, 0xC3, 0x37, 0xE8}, {}},
     {ttp_trap_byte, 0x2A84, 2, {0xED, 0x01}, {}},
     {ttp_trap_open, 0x2421, 3, {0xED, 0x02, 0x00}, {}},
     {ttp_trap_read, 0x2965, 5, {0xED, 0x03, 0xC3, 0x76, 0xE9}, {}},
     {ttp_trap_end, 0x25AD, 3, {0xED, 0x04, 0x00}, {}}},
};

struct ReturnPoints {
  uint16_t byte_read, byte_write, write_open;
};
constexpr ReturnPoints return_points[2] = {{0xF5BF, 0xFA4E, 0xF4CF}, {0xE5E0, 0xEA95, 0xE4F1}};

// The set the patches went in with, so that removing restores the same bytes.
int installed_set = 0;

std::FILE* ttp_file = nullptr;
// A save the traps opened: written into a new file beside the old tape, which
// takes the tape's name only at the close, so a failed save leaves the old
// tape whole. ttp_file is its stream then.
std::unique_ptr<files::ReplacementFile> ttp_output;
bool ttp_auto = false;
bool ttp_write = false;
std::string ttp_name;
enum class Scan { NOT_STARTED, IN_PROGRESS, EXHAUSTED } ttp_scan = Scan::NOT_STARTED;
// The running load read past the file's end and said so (once a load).
bool end_reported = false;
// The open file's path, and the first write to it that failed (an errno; 0 none).
std::string open_path;
int write_error = 0;

void opened(const std::string& path) {
  open_path = path;
  write_error = 0;
}

void note_write(bool ok) {
  if (!ok && !write_error) write_error = errno ? errno : EIO;
}
std::vector<std::string> scan_files;
size_t scan_next = 0;

int model_set() {
  if (current_model >= 0 && current_model <= 3) return 0;
  if (current_model < MODEL_CUSTOM) return 1;
  // A custom model: an EXT ROM reaching below F000h is the 8 KB one.
  const uint8_t* low = ext_area + 0x2000;
  return std::any_of(low, low + 0x1000, [](uint8_t b) { return b != 0xFF; }) ? 1 : 0;
}

// A folder setting, or the emulator's working folder when it is empty.
std::string folder_or_working(const std::string& folder) {
  if (!folder.empty()) return folder;
  std::error_code ec;
  const std::filesystem::path working = std::filesystem::current_path(ec);
  return ec ? std::string(".") : working.string();
}

void write_failed(const std::string& why) {
  machine_host().status_message("Hiba a fájl írásakor: " + why);
}

void close_file(const char* ending) {
  if (!ttp_file) return;
  std::string failure;
  if (ttp_output) {
    // The new tape takes the old one's name now, unless a write failed.
    if (write_error) ttp_output->setFailed(write_error);
    if (ttp_output->failed() || !ttp_output->commit()) failure = ttp_output->errorText();
    ttp_output.reset();
  } else {
    note_write(std::fclose(ttp_file) == 0);  // what was still buffered is written here
    if (write_error) failure = open_path + ": " + base::systemErrorText(write_error);
  }
  ttp_file = nullptr;
  machine_host().status_message("Kazetta-file (" + ttp_name + ") lezárva" + ending);
  ttp_name.clear();
  // Last, so that the status line keeps it: a save that did not reach the file.
  if (!failure.empty()) write_failed(failure);
  write_error = 0;
}

// The next file of the automount folder, or "" when the scan has none left.
std::string scan_next_file() {
  if (ttp_scan == Scan::EXHAUSTED) return {};
  if (ttp_scan == Scan::NOT_STARTED) {
    scan_files.clear();
    scan_next = 0;
    std::error_code ec;
    const std::string folder =
        std::filesystem::absolute(folder_or_working(machine_settings.ttp_automount_folder.empty()
                                                        ? ttp_folder
                                                        : machine_settings.ttp_automount_folder),
                                  ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Links are passed over: one could lead out of the folder.
      if (base::text::lower(files::extensionOf(name)) == ".ttp" && !it->is_symlink(ec) &&
          files::isRegularFile(it->path()))
        scan_files.push_back(it->path().string());
    }
    std::sort(scan_files.begin(), scan_files.end());
    ttp_scan = Scan::IN_PROGRESS;
  }
  if (scan_next >= scan_files.size()) {
    ttp_scan = Scan::EXHAUSTED;
    return {};
  }
  return scan_files[scan_next++];
}

// Where a save onto an open tape began, for the tape kept when it fails; and
// whether the save could not begin (its bytes then go nowhere).
long save_start = 0;
bool save_refused = false;

// A save onto the open tape (one the user attached or made): the tape's bytes
// go into a new file, the save is written over them from the tape's position,
// and the new file takes the tape's name when the save ends, so a save that
// fails midway leaves the tape whole. False (said so, the tape kept) when the
// new file cannot be made.
bool begin_save_onto_tape() {
  save_start = std::ftell(ttp_file);
  const std::optional<files::Bytes> old = files::readFile(open_path);
  if (!old) {
    write_failed(open_path + ": " + base::systemErrorText(errno ? errno : EIO));
    return false;
  }
  auto output = std::make_unique<files::ReplacementFile>(open_path);
  output->write(old->data(), old->size());
  if (!output->failed() && std::fseek(output->stream(), std::max(save_start, 0L), SEEK_SET) != 0)
    output->setFailed(errno);
  if (output->failed()) {
    write_failed(output->errorText());
    return false;
  }
  std::fclose(ttp_file);
  ttp_file = output->stream();
  ttp_output = std::move(output);
  write_error = 0;
  return true;
}

// The end of a save onto an open tape: the new file takes the tape's name, and
// the tape goes on from the save's end (or, when the save failed, from where
// it began, the old tape unchanged).
void end_save_onto_tape() {
  const long end = std::ftell(ttp_file);
  if (write_error) ttp_output->setFailed(write_error);
  std::string failure;
  if (ttp_output->failed() || !ttp_output->commit()) failure = ttp_output->errorText();
  ttp_output.reset();
  write_error = 0;
  ttp_file = files::openRegularForReading(open_path);
  if (ttp_file) std::fseek(ttp_file, failure.empty() ? end : save_start, SEEK_SET);
  if (!failure.empty()) write_failed(failure);
  if (!ttp_file) ttp_name.clear();
}

void ttp_open(bool writing) {
  // The open tape keeps its own name; else the program's name is the file's.
  if (!ttp_file) {
    const std::string given = trap_name_record(z80.de());
    ttp_name = given.empty() ? "" : base::text::cp1250ToUtf8(given.substr(0, NAME_LIMIT)) + ".ttp";
    // A name that could reach another folder is no name at all.
    if (!ttp_name.empty() && !trap_plain_file_name(ttp_name)) ttp_name.clear();
  }
  ttp_write = writing;
  save_refused = false;
  const std::string folder = folder_or_working(ttp_folder);
  if (writing) {
    if (!ttp_file) {
      if (ttp_name.empty()) ttp_name = "noname.ttp";
      const auto found = files::resolveInFolder(folder, ttp_name);
      const std::string path = found ? *found : files::joinPath(folder, ttp_name);
      // The program's save would otherwise vanish without a word.
      const auto not_created = [&](const std::string& why) {
        ttp_write = false;
        write_failed(why);
      };
      if (files::exists(path) && !files::isRegularFile(path))
        return not_created(path + ": nem közönséges fájl");
      auto output = std::make_unique<files::ReplacementFile>(
          path, files::ReplacementFile::Links::Refuse);  // a trap never follows a link
      if (output->failed()) return not_created(output->errorText());
      ttp_file = output->stream();
      ttp_output = std::move(output);
      opened(path);
      ttp_auto = true;
    } else if (!ttp_output && !begin_save_onto_tape()) {
      save_refused = true;
      return;
    }
    note_write(std::fwrite("TTP0", 1, 4, ttp_file) == 4);
    machine_host().status_message("Kazetta-file létrehozva: " + ttp_name);
    return;
  }
  if (!ttp_file && !ttp_name.empty()) {
    const std::string name = ttp_name;
    const auto found = files::resolveInFolder(folder, name);
    // A symbolic link under the name could lead out of the folder: it is
    // never followed, as the file traps refuse one.
    std::error_code ec;
    if (found && std::filesystem::is_symlink(*found, ec)) {
      machine_host().status_message(
          "A program által kért fájl szimbolikus link, nem nyitható meg: " +
          files::fileNameOf(*found));
      ttp_name.clear();
      return;
    }
    if (found && files::isRegularFile(*found)) ttp_attach(*found, 1);
    ttp_name = name;
  } else if (!ttp_file) {
    const std::string path = scan_next_file();
    if (!path.empty() && ttp_attach(path, 1)) ttp_name = files::fileNameOf(path);
  }
  if (!ttp_file) {
    machine_host().status_message("Szalag vége (nincs több TTP file).");
    return;
  }
  char mark[4];
  if (std::fread(mark, 1, 4, ttp_file) != 4) {
    std::clearerr(ttp_file);
    machine_host().status_message("Hiba a TTP megnyitása közben (" + ttp_name + ").");
  } else if (std::memcmp(mark, "TTP0", 4) == 0) {
    machine_host().status_message("Kazetta-file megnyitva: " + ttp_name);
    end_reported = false;
  } else {
    z80.A = BAD_FORMAT;
    machine_host().status_message("Nem megfelelő TTP formátum.");
  }
}

void ttp_trap_byte(int) {
  if (!ttp_file || save_refused) return;
  const ReturnPoints& back = return_points[installed_set];
  if (ttp_write) {
    z80.B = 0x00;
    note_write(std::fputc(z80.C, ttp_file) != EOF);
    z80.PC = back.byte_write;
  } else {
    const int c = std::fgetc(ttp_file);
    if (c == EOF) {
      std::clearerr(ttp_file);
      // The entry ended before the ROM had all its bytes: a cut tape.
      if (!end_reported)
        machine_host().status_message("Hiba a TTP olvasása közben: a file véget ért.");
      end_reported = true;
    }
    z80.C = c == EOF ? 0xFF : static_cast<uint8_t>(c);
    z80.PC = back.byte_read;
  }
}

void ttp_trap_open(int) {
  const bool writing = (z80.F & 0x04) != 0;
  ttp_open(writing);
  if (writing) z80.PC = return_points[installed_set].write_open;
}

void ttp_trap_read(int) {
  if (!ttp_file) return;
  const int c = std::fgetc(ttp_file);
  if (c == EOF) {
    std::clearerr(ttp_file);
    ttp_close(0);
    return;
  }
  z80.A = z80.H = static_cast<uint8_t>(c);
}

void ttp_trap_end(int) {
  z80.setHl(0);
  save_refused = false;
  if (ttp_file && ttp_auto)
    close_file(" automatikusan.");
  else if (ttp_output)
    end_save_onto_tape();
}

}  // namespace

void tape_traps_install() {
  if (wav_tape_open()) {
    machine_host().status_message("HIBA! Már van egy WAV felvétel nyitva.");
    return;
  }
  if (tape_traps_installed) return;
  installed_set = model_set();
  for (int i = 0; i < 5; ++i) {
    TapeTrapPatch& p = patch_sets[installed_set][i];
    std::memcpy(p.saved, ext_area + p.offset, p.count);
    std::memcpy(ext_area + p.offset, p.bytes, p.count);
    trap_handlers.entries[i] = p.handler ? p.handler : trap_unhandled;
  }
  tape_traps_installed = 1;
}

void tape_traps_remove() {
  if (!tape_traps_installed) return;
  close_file(".");
  for (int i = 0; i < 5; ++i) {
    const TapeTrapPatch& p = patch_sets[installed_set][i];
    std::memcpy(ext_area + p.offset, p.saved, p.count);
    trap_handlers.entries[i] = trap_unhandled;
  }
  tape_traps_installed = 0;
}

std::string ttp_tape_problem(const std::string& path) {
  // Nothing for a missing file or one that is not a regular file.
  const std::optional<files::Bytes> head = files::readFileRange(path, 0, 5);
  if (!head) return "nem olvasható";
  if (head->empty()) return "üres";
  if (head->size() < 4 || std::memcmp(head->data(), "TTP0", 4) != 0)
    return "nem \"TTP0\" jellel kezdődik";
  if (head->size() == 4) return "a \"TTP0\" jel után nincs adat";
  return {};
}

int ttp_attach(const std::string& path, int automatic) {
  // A file the user gives must be a tape; the tape already attached stays then.
  if (!automatic) {
    if (const std::string why = ttp_tape_problem(path); !why.empty()) {
      machine_host().status_message("Hibás TTP fájl: " + path + " (" + why + ")");
      return 0;
    }
  }
  close_file(".");
  ttp_file = files::openRegularForReading(path);
  ttp_auto = automatic != 0;
  // The file's own name, so that its close message names it.
  if (ttp_file) {
    ttp_name = files::fileNameOf(path);
    opened(path);
  }
  return ttp_file ? 1 : 0;
}

void ttp_close(int mode) {
  if (mode == 1 || ttp_auto) close_file(mode == 0 ? " automatikusan." : ".");
}

void ttp_close_auto_opened() { ttp_close(2); }

bool ttp_create(const std::string& path) {
  // The empty tape is written as every save is (a pipe or device under the
  // name refused, never opened), then opened for the saves onto it, which
  // replace it whole; a tape that cannot be made leaves the open one.
  std::string why;
  if (!files::writeFile(path, std::string_view(), &why)) {
    write_failed(why);
    return false;
  }
  std::FILE* made = files::openRegularForReading(path);
  if (!made) {
    write_failed(path + ": " + base::systemErrorText(errno));
    return false;
  }
  tape_traps_install();
  close_file(".");
  ttp_file = made;
  ttp_auto = false;
  if (ttp_file) {
    ttp_name = files::fileNameOf(path);
    opened(path);
  }
  return ttp_file != nullptr;
}

void ttp_rewind() {
  if (ttp_scan == Scan::NOT_STARTED) return;
  ttp_scan = Scan::NOT_STARTED;
  scan_files.clear();
  machine_host().status_message("Virtuális kazetta visszacsévélve.");
}

bool ttp_file_open() { return ttp_file != nullptr; }

uint16_t tape_trap_address(int trap) {
  return static_cast<uint16_t>(0xC000 + patch_sets[model_set()][std::clamp(trap, 0, 4)].offset);
}

void ttp_init() {
  if (ttp_output)
    ttp_output.reset();  // a save cut off by the restart: the old tape stays
  else if (ttp_file)
    std::fclose(ttp_file);
  ttp_file = nullptr;
  ttp_auto = ttp_write = false;
  end_reported = false;
  opened("");
  ttp_name.clear();
  ttp_scan = Scan::NOT_STARTED;
  scan_files.clear();
  tape_traps_installed = 0;
  for (int i = 0; i < 5; ++i) trap_handlers.entries[i] = nullptr;
}

}  // namespace machine
