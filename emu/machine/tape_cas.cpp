#include "emu/machine/tape_cas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/Files.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"

namespace machine {

std::string cas_folder;
uint32_t cas_trap_size = 0;

namespace {

namespace files = base::files;

constexpr uint16_t BASIC_START = 0x1720;
constexpr uint16_t BASIC_END = 0x1726;
constexpr size_t CAS_SKIP_PICKED = 128;  // a picked CAS file is read from its block data
constexpr int DIALOG_TRAP_OPEN = 6;

// The open file's stream; a file being written is a ReplacementFile, renamed
// over its name only when the program closes it.
std::FILE* trap_file = nullptr;
std::unique_ptr<files::ReplacementFile> trap_output;
bool write_error_reported = false;
uint8_t header_buffer[CAS_HEADER_SIZE];
// The address after the last program byte of the last direct load (0 before
// one): the memory save's end when the machine's own end word is no end.
uint16_t loaded_program_end = 0;

uint16_t ram_word(uint16_t address) {
  return static_cast<uint16_t>(ram[address] | ram[static_cast<uint16_t>(address + 1)] << 8);
}

}  // namespace

// The name record at DE: a length byte and that many characters, read from the
// RAM array whatever the paging. A zero byte or the end of RAM ends it early.
std::string trap_name_record(uint16_t at) {
  const unsigned length = ram[at];
  std::string name;
  for (unsigned i = 1; i <= length; ++i) {
    const unsigned address = at + i;
    if (address > 0xFFFF || ram[address] == 0) break;
    name.push_back(static_cast<char>(ram[address]));
  }
  return name;
}

bool trap_plain_file_name(const std::string& name) {
  // An ordinary file of the folder, nothing else: no separator, no hidden
  // (dot) file such as .bashrc, no control or wildcard character, no name a
  // Windows host reserves for a device, no trailing dot or blank.
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || std::strchr("/\\<>:\"|?*", c)) return false;
  }
  const std::string stem = base::text::lower(name.substr(0, name.find('.')));
  static const char* const reserved[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  for (const char* r : reserved)
    if (stem == r) return false;
  const bool numbered = stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
                        stem[3] >= '0' && stem[3] <= '9';
  return !numbered;
}

namespace {

std::string trap_folder() {
  if (cas_folder.empty()) cas_folder = machine_program_folder();
  return cas_folder;
}

void set_bcde(uint32_t v) {
  z80.setBc(static_cast<uint16_t>(v >> 16));
  z80.setDe(static_cast<uint16_t>(v));
}

// A count for BC:DE: one past FFFFFFFFh (a file of 4 GB or more) is answered
// with FFFFFFFFh, the largest the registers hold, never with its low 32 bits.
uint32_t register_count(long count) {
  return static_cast<uint32_t>(std::clamp<long long>(count, 0, 0xFFFFFFFFll));
}

uint32_t file_length(std::FILE* f) {
  const long pos = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  const long end = std::ftell(f);
  std::fseek(f, pos, SEEK_SET);
  return register_count(end);
}

// The program's name goes back into its memory, in capitals, at
// (IX AND 00F0h) + 10h; DE ends after the last character.
void echo_name(const std::string& name) {
  uint16_t at = static_cast<uint16_t>((z80.IX & 0x00F0) + 0x10);
  mem_write(at++, static_cast<uint8_t>(name.size()));
  for (char c : name) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    mem_write(at++, b);
  }
  z80.setDe(at);
}

// The file the user picks when the named one is not there; empty on cancel.
std::string pick_file(const std::string& name) {
  std::string picked = name;
  const bool chosen = machine_host().file_dialog(DIALOG_TRAP_OPEN, picked);
  machine_host().pacing_reset();
  if (!chosen || picked.empty() || picked.front() != '/') return {};
  return picked;
}

bool picked_cas_with_header(const std::string& path) {
  const std::string ext = files::extensionOf(path);
  return ext.size() >= 4 && ext.compare(1, 3, "cas") == 0 &&
         (header_buffer[0] == 0x01 || header_buffer[0] == 0x11);
}

// A name or file the trap does not open: the program gets CAS_REFUSED and
// the status line says why.
void refuse_open(const std::string& text) {
  z80.A = CAS_REFUSED;
  machine_host().status_message(text);
}

bool is_symbolic_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens a file found under the program's name for reading; a symbolic link
// (one shipped beside the program) is never followed.
std::FILE* open_named_for_reading(const std::string& path) {
  return files::openRegularForReading(path, O_NOFOLLOW);
}

void trap_open(bool writing) {
  if (trap_file) {
    z80.A = CAS_ALREADY_OPEN;
    return;
  }
  const std::string given = trap_name_record(z80.de());
  if (given.empty()) return refuse_open("A program üres fájlnevet adott meg.");
  std::string name = base::text::cp1250ToUtf8(given);
  if (name.find('.') == std::string::npos) name += ".cas";
  if (!trap_plain_file_name(name))
    return refuse_open("A program által kért fájlnév nem megengedett: " + name);

  const std::string folder = trap_folder();
  const std::optional<std::string> found = files::resolveInFolder(folder, name);
  if (found && is_symbolic_link(*found))
    return refuse_open("A program által kért fájl szimbolikus link, nem nyitható meg: " +
                       files::fileNameOf(*found));
  std::FILE* f = nullptr;
  bool picked = false;
  std::string path;
  if (writing) {
    path = found ? *found : files::joinPath(folder, name);
    // A folder, a FIFO or a device under the name is not replaced by a file.
    if (files::exists(path) && !files::isRegularFile(path)) {
      std::error_code ec;
      return refuse_open("Hiba a fájl írásakor: " + path + ": " +
                         (std::filesystem::is_directory(path, ec) ? base::systemErrorText(EISDIR)
                                                                  : "nem közönséges fájl"));
    }
    auto output =
        std::make_unique<files::ReplacementFile>(path, files::ReplacementFile::Links::Refuse);
    if (output->failed()) return refuse_open("Hiba a fájl írásakor: " + output->errorText());
    f = output->stream();
    trap_output = std::move(output);
    write_error_reported = false;
  } else {
    if (found && files::isRegularFile(*found)) {
      path = *found;
      f = open_named_for_reading(path);
    }
    if (!f) {
      path = pick_file(name);
      if (path.empty()) {
        z80.A = CAS_REFUSED;  // not found, and none picked in its place
        return;
      }
      if (!files::isRegularFile(path))
        return refuse_open("A fájl nem nyitható meg: " + path + ": nem közönséges fájl");
      f = files::openRegularForReading(path);
      if (!f)
        return refuse_open("A fájl nem nyitható meg: " + path + ": " +
                           base::systemErrorText(errno));
      picked = true;
      cas_folder = files::folderOf(path);
    }
  }

  if (!writing) {
    std::fill(std::begin(header_buffer), std::end(header_buffer), 0);
    const size_t got = std::fread(header_buffer, 1, CAS_HEADER_SIZE, f);
    (void)got;
    cas_trap_size = file_length(f);
    const long start = picked && picked_cas_with_header(path) ? CAS_SKIP_PICKED : 0;
    std::fseek(f, start, SEEK_SET);
  }
  trap_file = f;
  z80.A = CAS_OK;
  echo_name(given);
}

void trap_close(int) { z80.A = cas_trap_close() ? CAS_OK : CAS_WRITE_ERROR; }

// A failed write reaches the status bar once per file.
void report_write_error() {
  if (write_error_reported) return;
  write_error_reported = true;
  machine_host().status_message("Hiba a fájl írásakor: " + trap_output->errorText());
}

void trap_open_read(int) { trap_open(false); }
void trap_open_write(int) { trap_open(true); }

void trap_read_byte(int) {
  z80.C = 0xFF;
  if (!trap_file) {
    z80.A = CAS_NO_FILE;
    return;
  }
  // A file being written has nothing to read (and its stream must not be read).
  const int c = trap_output ? EOF : std::fgetc(trap_file);
  if (c == EOF) {
    if (!trap_output) std::clearerr(trap_file);
    z80.A = CAS_END_OF_FILE;
    return;
  }
  z80.C = static_cast<uint8_t>(c);
  z80.A = CAS_OK;
}

// Registers change only when the byte could not be written: A = CAS_WRITE_ERROR,
// or CAS_NO_FILE without an open file (nothing was written anywhere).
void trap_write_byte(int) {
  if (!trap_file) {
    z80.A = CAS_NO_FILE;
    return;
  }
  if (!trap_output) {
    z80.A = CAS_WRITE_ERROR;  // a file open for reading takes nothing
    return;
  }
  if (!trap_output->failed() && std::fputc(z80.C, trap_file) == EOF) trap_output->setFailed(errno);
  if (trap_output->failed()) {
    report_write_error();
    z80.A = CAS_WRITE_ERROR;
  }
}

void trap_size(int) {
  if (!trap_file) {
    z80.A = CAS_NO_FILE;
    return;
  }
  // A file being written has no size from its open: its length so far stands in.
  set_bcde(trap_output ? file_length(trap_file) : cas_trap_size);
  z80.A = CAS_OK;
}

void trap_tell(int) {
  set_bcde(0xFFFFFFFF);
  if (!trap_file) {
    z80.A = CAS_NO_FILE;
    return;
  }
  const long pos = std::ftell(trap_file);
  if (pos >= 0) set_bcde(register_count(pos));
  z80.A = CAS_OK;
}

void trap_seek(int n) {
  if (trap_file)
    std::fseek(trap_file, static_cast<long>(uint32_t(z80.bc()) << 16 | z80.de()), SEEK_SET);
  trap_tell(n);
}

}  // namespace

bool cas_trap_close() {
  bool written = true;
  if (trap_output) {
    if (trap_output->failed() || !trap_output->commit()) {
      written = false;
      report_write_error();
    }
    trap_output.reset();
  } else if (trap_file) {
    std::fclose(trap_file);
  }
  trap_file = nullptr;
  return written;
}

bool cas_trap_file_open() { return trap_file != nullptr; }

void cas_traps_register() {
  cas_trap_close();
  cas_folder.clear();
  cas_trap_size = 0;
  loaded_program_end = 0;
  auto& e = trap_handlers.entries;
  e[0xF0] = e[0xF3] = e[0xF4] = trap_close;
  e[0xF1] = trap_open_read;
  e[0xF2] = trap_open_write;
  e[0xF5] = trap_read_byte;
  e[0xF6] = trap_write_byte;
  e[0xF7] = trap_size;
  e[0xF8] = trap_tell;
  e[0xF9] = trap_seek;
}

std::string cas_image_problem(const files::Bytes& image, uint16_t destination) {
  char why[120];
  if (image.size() < CAS_HEADER_SIZE) {
    std::snprintf(why, sizeof why, "%zu bájt, rövidebb a %zu bájtos fejlécnél", image.size(),
                  CAS_HEADER_SIZE);
    return why;
  }
  if (image[0] != 0x01 && image[0] != 0x11)
    return "nem CAS fejléccel kezdődik (az első bájt nem 01h vagy 11h)";
  const size_t length = image[CAS_LENGTH_AT] | image[CAS_LENGTH_AT + 1] << 8;
  const size_t present = image.size() - CAS_HEADER_SIZE;
  if (length != present) {
    std::snprintf(why, sizeof why, "a fejléc szerint %zu bájtos a program, a fejléc után %zu áll",
                  length, present);
    return why;
  }
  if (destination + length > 0x10000) {
    std::snprintf(why, sizeof why, "a %zu bájtos program %04Xh-tól túlnyúlna FFFFh-n", length,
                  destination);
    return why;
  }
  return {};
}

int cas_direct_load(const std::string& path, bool type_run) {
  const auto refuse = [&](const std::string& why) {
    machine_host().status_message("Hibás CAS fájl: " + path + " (" + why + ")");
    return 0;
  };
  // A CAS file cannot be longer than its header and a 64 KB program.
  const std::optional<uint64_t> size = files::fileSize(path);
  if (size && *size > CAS_HEADER_SIZE + 0xFFFF)
    return refuse(std::to_string(*size) + " bájt, több, mint ami a memóriába fér");
  const std::optional<files::Bytes> bytes = files::readFile(path);
  if (!bytes) {
    machine_host().status_message("A fájl nem olvasható: " + path);
    return 0;
  }
  const uint16_t destination = ram_word(BASIC_START);
  if (std::string why = cas_image_problem(*bytes, destination); !why.empty()) return refuse(why);
  // The folder made absolute: a name given relative to the working folder
  // must still name it when the working folder changes, and "game.cas" alone
  // has its folder too.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  cas_folder = files::folderOf(ec ? path : absolute.lexically_normal().string());
  const uint8_t kept_low = ram[BASIC_END], kept_high = ram[BASIC_END + 1];
  std::copy(bytes->begin() + CAS_HEADER_SIZE, bytes->end(), ram + destination);
  ram[BASIC_END] = kept_low;
  ram[BASIC_END + 1] = kept_high;
  loaded_program_end = static_cast<uint16_t>(
      std::min<size_t>(destination + bytes->size() - CAS_HEADER_SIZE, 0xFFFF));
  if (type_run && !autotype_pending()) autotype_text("RUN\r");
  return 1;
}

std::string cas_header(uint16_t length, bool auto_run) {
  std::string h(CAS_HEADER_SIZE, '\0');
  const uint32_t total = length + static_cast<uint32_t>(CAS_HEADER_SIZE);
  h[0] = 0x11;
  h[2] = static_cast<char>(total / 128 & 0xFF);
  h[3] = static_cast<char>(total / 128 >> 8);
  h[4] = static_cast<char>(total % 128);
  h[129] = 0x01;
  h[CAS_LENGTH_AT] = static_cast<char>(length & 0xFF);
  h[CAS_LENGTH_AT + 1] = static_cast<char>(length >> 8);
  h[132] = static_cast<char>(auto_run ? 0xFF : 0x00);
  return h;
}

bool cas_save_memory(const std::string& path, uint16_t start, uint16_t end, std::string* error) {
  if (end < start) {
    if (error) *error = "the range ends before it starts";
    return false;
  }
  const uint16_t length = static_cast<uint16_t>(end - start);
  std::string data = cas_header(length, false);
  data.append(reinterpret_cast<const char*>(ram) + start, length);
  return files::writeFile(path, data, error);
}

namespace {
std::string hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}
}  // namespace

std::string cas_save_start_text() { return hex4(ram_word(BASIC_START)); }
std::string cas_save_end_text() {
  // The direct load leaves the end word as it was (0000 after a boot without
  // a BASIC that keeps it): then the loaded program's end is offered.
  const uint16_t start = ram_word(BASIC_START), end = ram_word(BASIC_END);
  return hex4(end <= start && loaded_program_end > start ? loaded_program_end : end);
}

uint16_t cas_save_parse_field(const std::string& text, uint16_t fallback) {
  unsigned short v = 0;
  return std::sscanf(text.c_str(), "%4hX", &v) == 1 ? v : fallback;
}

}  // namespace machine
