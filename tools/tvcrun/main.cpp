// tvcrun: runs the emulated machine without a window.
//
//   tvcrun [--model N] [--rom-dir DIR] [--card [SLOT=]FILE]... [--cartridge FILE]
//          [--disk DRIVE=FILE]... [--frames N] [--type TEXT] [--load FILE]
//          [--tape FILE | --record-tape FILE.wav] [--screenshot FILE.png]
//          [--dump-ram FILE] [--wav FILE.wav] [--sound Q] [--gif FILE.gif]
//          [--save-tvs FILE.tvs] [--help]
//
// The machine starts as the emulator does (settings defaults, cold reset);
// --card puts a card ROM into expansion slot SLOT (0-3, the emulator's /i
// numbering; 0 when no slot is given), --cartridge binds a cartridge and
// --disk an image to drive A-D, all before the reset. --load boots it and
// loads the file by its extension (.cas or none, .rom, .crt, .bin, .wav, .ttp,
// .tvs, .dsk, .img); --type boots it (unless a load did) and types TEXT
// (UTF-8; "\r" or "\n" stand for Return) in place of what the loader would
// type (a CAS file's "RUN"). Then the tape goes in: --tape attaches a ".wav"
// tape to play (the program's motor bits run it) or a ".ttp" virtual tape
// (the ROM traps go in), --record-tape makes a new 8-bit WAV recording of the
// tape output (the file gets its name when the run ends). Then --frames
// frames run (default 100). --screenshot writes the last finished frame
// through the display palette (640x576, each line doubled); --dump-ram writes
// the 64 KB RAM; --wav records every block of sound the machine plays from
// the start (48000 Hz, 16-bit mono; the file appears when the run ends) at
// the sound quality Q (the emulator's "Sound" setting, default 1);
// --gif writes the last finished frame as the emulator's F2 does (GIF87a,
// 640x576, each line doubled); --save-tvs writes the machine's state when the
// run ends as a snapshot. A ".tvs" file given to --load is restored in place
// of the boot, and --frames then counts the frames after it.
// Changed disk images are written back when the run ends.
// A file that cannot be loaded or a medium that cannot be attached (missing,
// of no known kind, or refused by its loader) is reported, and then no frames
// run and nothing is written.
// No output is written over an input (by any name or link: the loaded file,
// the media, the ROM images and patch lists of the ROM folder), over another
// output's file or over anything but a regular file: such a run is refused
// before it starts. A pipe or device given as a medium is refused at once.
// Ctrl+C or a kill leaves no temporary file of an output behind.
// Exit status: 0 done, 1 a file or medium was not taken or an output could
// not be written, 2 bad usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/OutputFiles.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "emu/host/GifWriter.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/crtc.h"
#include "emu/machine/floppy.h"
#include "emu/machine/headless_host.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/palette.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/sound.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"
#include "tools/tvcrun/PngWriter.h"

namespace {

struct Options {
  int model = 2;
  std::string romDir;
  long frames = 100;
  std::string type;
  bool haveType = false;
  std::string load;
  std::string screenshot;
  std::string dumpRam;
  std::string wav;
  std::vector<std::pair<int, std::string>> cards;  // (slot 0-3, file)
  std::string cartridge;
  std::vector<std::pair<int, std::string>> disks;  // (drive 0-3, file)
  std::string tape;
  std::string recordTape;
  std::string gif;
  std::string saveTvs;
  long sound = 1;
};

// The headless host that also writes the machine's sound into a WAV file.
class RecordingHost : public machine::HeadlessHost {
 public:
  void audio_out_write_frame(const int16_t* frame) override {
    if (!wav || stopped) return;
    if (wav->full(machine::SOUND_BLOCK * 2)) {
      std::fprintf(stderr,
                   "tvcrun: %s: Hangfelvétel leállítva: a WAV fájl elérte a legnagyobb méretét.\n",
                   path.c_str());
      stopped = true;
    } else if (!wav->append(frame, machine::SOUND_BLOCK)) {
      stopped = true;
    }
  }
  std::string path;
  std::unique_ptr<machine::WavStream> wav;
  bool stopped = false;
};

constexpr const char* USAGE =
    "usage: tvcrun [options]\n"
    "  --model N            machine model 0-6 (default 2)\n"
    "  --rom-dir DIR        folder of the ROM images\n"
    "  --card [SLOT=]FILE   card ROM in expansion slot SLOT 0-3 (default 0)\n"
    "  --cartridge FILE     cartridge ROM\n"
    "  --disk DRIVE=FILE    disk image (.dsk, .img) in drive A-D\n"
    "  --frames N           frames to run (default 100)\n"
    "  --type TEXT          text typed after the boot (\\r is Return)\n"
    "  --load FILE          file loaded by its extension after a boot\n"
    "  --tape FILE          a .wav or .ttp tape to play\n"
    "  --record-tape FILE   the tape output recorded as an 8-bit WAV file\n"
    "  --screenshot FILE    the last frame as a 640x576 PNG\n"
    "  --dump-ram FILE      the 64 KB RAM at the end\n"
    "  --wav FILE           the sound of the whole run as a WAV file\n"
    "  --sound Q            the sound quality 1-64 (default 1, no filter)\n"
    "  --gif FILE           the last frame as a GIF87a picture (640x576)\n"
    "  --save-tvs FILE      the machine's state at the end as a snapshot\n"
    "  --help               print this and exit\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "tvcrun: %s\n%s", why.c_str(), USAGE);
  return 2;
}

// The kinds of file --load knows, by extension; "" is a CAS file.
bool loadableKind(const std::string& path) {
  static const char* const kinds[] = {"",     ".cas", ".rom", ".crt", ".bin",
                                      ".wav", ".ttp", ".tvs", ".dsk", ".img"};
  const std::string ext = base::text::lower(base::files::extensionOf(path));
  for (const char* kind : kinds)
    if (ext == kind) return true;
  return false;
}

// What the machine told its host (status line, message boxes), onto standard error.
void printHostMessages(const machine::HeadlessHost& host) {
  for (const std::string& m : host.messages())
    if (!m.empty()) std::fprintf(stderr, "%s\n", m.c_str());
  for (const std::string& m : host.message_boxes()) std::fprintf(stderr, "%s\n", m.c_str());
}

bool parseNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  out = v;
  return true;
}

// "\r" and "\n" typed on a command line become Return.
std::string typedText(const std::string& utf8) {
  std::string text;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\\' && i + 1 < utf8.size() && (utf8[i + 1] == 'r' || utf8[i + 1] == 'n')) {
      text.push_back('\r');
      ++i;
    } else {
      text.push_back(utf8[i]);
    }
  }
  return base::text::utf8ToCp1250(text);
}

// "N=FILE" with N one of `names` (its index is the number); a value without
// "N=" is FILE for `plain` (or no match when plain is negative).
bool numberedFile(const std::string& value, const std::string& names, int plain,
                  std::pair<int, std::string>& out) {
  if (value.size() > 2 && value[1] == '=') {
    const size_t n =
        names.find(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))));
    if (n == std::string::npos) return false;
    out = {static_cast<int>(n), value.substr(2)};
    return true;
  }
  if (plain < 0 || value.empty()) return false;
  out = {plain, value};
  return true;
}

// Ends the run for a medium the machine did not take.
// A medium's file that cannot be opened is named with the reason, before any
// loader takes it for a file of the wrong kind.
// A pipe, a device or a folder is refused at once: opening a pipe without a
// writer would wait for ever.
bool openable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular) return true;
    std::fprintf(stderr, "tvcrun: Nem nyitható meg: %s: nem szabályos fájl\n", path.c_str());
    return false;
  }
  std::fprintf(stderr, "tvcrun: Nem nyitható meg: %s: %s\n", path.c_str(),
               base::systemErrorText(errno).c_str());
  return false;
}

// Whether the outputs may be written: none is one of the inputs (by any name
// or link), none is the file of another output, and each is a regular file
// or a new one. Checked before the machine runs, so a refused run writes
// nothing.
bool outputsAllowed(const std::vector<std::string>& outputs,
                    const std::vector<std::string>& inputs) {
  bool allowed = true;
  for (const auto& conflict : base::files::outputConflicts(outputs, inputs)) {
    std::fprintf(stderr, "tvcrun: %s: %s\n", conflict.output.c_str(),
                 conflict.otherIsOutput ? "ezt a fájlt egy másik kimenet is írja"
                                        : "a kimeneti fájl a futás bemenete, nem írható felül");
    allowed = false;
  }
  for (const auto& path : outputs)
    if (const std::string why = base::files::outputRefusal(path); !why.empty()) {
      std::fprintf(stderr, "tvcrun: %s: %s\n", path.c_str(), why.c_str());
      allowed = false;
    }
  return allowed;
}

// As the window says it: "<file> mentése nem sikerült (<path>: <reason>)."
std::string notSaved(const std::string& path, const std::string& error) {
  return machine::not_saved_message(base::files::fileNameOf(path), error);
}

int refused(const machine::HeadlessHost& host, const std::string& what) {
  printHostMessages(host);
  std::fprintf(stderr, "tvcrun: %s\n", what.c_str());
  machine::set_machine_host(nullptr);
  return 1;
}

// The last frame's 288 lines, each twice, as colour codes.
std::vector<uint8_t> doubledLines(const std::vector<uint8_t>& frame) {
  constexpr uint32_t width = machine::FRAME_WIDTH, lines = 288;
  std::vector<uint8_t> pixels(size_t{width} * lines * 2, 0);
  for (uint32_t y = 0; y < lines; ++y) {
    const uint8_t* src =
        frame.empty() ? machine::frame_buffer + y * width : frame.data() + y * width;
    for (uint32_t x = 0; x < width; ++x) {
      pixels[(2 * y) * width + x] = src[x] & 15;
      pixels[(2 * y + 1) * width + x] = src[x] & 15;
    }
  }
  return pixels;
}

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& frame,
                     std::string* error) {
  uint8_t table[64];
  machine::palette_build(table);
  std::vector<uint32_t> palette(machine::PaletteRgb, machine::PaletteRgb + 16);
  return base::files::writeFile(
      path, tvcrun::encodePng(machine::FRAME_WIDTH, 576, doubledLines(frame), palette), error);
}

bool writeGif(const std::string& path, const std::vector<uint8_t>& frame, std::string* error) {
  uint8_t table[64];
  machine::palette_build(table);
  uint8_t rgb[768] = {};
  for (int i = 0; i < 16; ++i)
    rgb[3 * i] = table[4 * i + 2], rgb[3 * i + 1] = table[4 * i + 1], rgb[3 * i + 2] = table[4 * i];
  return emu::host::gif_write(path, machine::FRAME_WIDTH, 576, doubledLines(frame).data(), rgb,
                              error);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    static const char* const options[] = {"--model",       "--rom-dir",    "--frames",   "--type",
                                          "--load",        "--screenshot", "--dump-ram", "--wav",
                                          "--card",        "--cartridge",  "--disk",     "--tape",
                                          "--record-tape", "--gif",        "--save-tvs", "--sound"};
    if (std::find(std::begin(options), std::end(options), arg) == std::end(options))
      return usage((arg.rfind("--", 0) == 0 ? "ismeretlen kapcsoló: " : "fölösleges argumentum: ") +
                   arg);
    if (i + 1 >= argc) return usage("hiányzik a(z) " + arg + " értéke");
    const char* value = argv[++i];
    long n = 0;
    if (arg == "--model") {
      if (!parseNumber(value, 0, 6, n)) return usage("a --model értéke 0-6");
      o.model = static_cast<int>(n);
    } else if (arg == "--rom-dir") {
      o.romDir = value;
    } else if (arg == "--frames") {
      if (!parseNumber(value, 0, 100000000, n)) return usage("a --frames értéke egy szám");
      o.frames = n;
    } else if (arg == "--type") {
      o.type = typedText(value);
      o.haveType = true;
    } else if (arg == "--load") {
      o.load = value;
    } else if (arg == "--wav") {
      o.wav = value;
    } else if (arg == "--sound") {
      if (!parseNumber(value, 1, 64, n)) return usage("a --sound értéke 1-64");
      o.sound = n;
    } else if (arg == "--card") {
      std::pair<int, std::string> card;
      if (!numberedFile(value, "0123", 0, card))
        return usage("a --card értéke [SLOT=]FILE, a SLOT 0-3");
      o.cards.push_back(card);
    } else if (arg == "--cartridge") {
      o.cartridge = value;
    } else if (arg == "--disk") {
      std::pair<int, std::string> disk;
      if (!numberedFile(value, "ABCD", -1, disk))
        return usage("a --disk értéke DRIVE=FILE, a DRIVE A-D");
      o.disks.push_back(disk);
    } else if (arg == "--tape") {
      o.tape = value;
    } else if (arg == "--record-tape") {
      o.recordTape = value;
    } else if (arg == "--screenshot") {
      o.screenshot = value;
    } else if (arg == "--gif") {
      o.gif = value;
    } else if (arg == "--save-tvs") {
      o.saveTvs = value;
    } else {
      o.dumpRam = value;
    }
  }

  const std::string loadKind = base::text::lower(base::files::extensionOf(o.load));
  const bool loadsTape = loadKind == ".wav" || loadKind == ".ttp";
  if (int(!o.tape.empty()) + int(!o.recordTape.empty()) + int(loadsTape) > 1)
    return usage("egyszerre egy kazetta: --tape, --record-tape vagy a --load kazettája");
  const std::string tapeKind = base::text::lower(base::files::extensionOf(o.tape));
  if (!o.tape.empty() && tapeKind != ".wav" && tapeKind != ".ttp") {
    std::fprintf(stderr, "tvcrun: %s: ismeretlen kazettafajta (%s)\n", o.tape.c_str(),
                 base::files::extensionOf(o.tape).c_str());
    return 1;
  }
  std::vector<std::string> media;
  for (const auto& [slot, file] : o.cards) media.push_back(file);
  for (const auto& [drive, file] : o.disks) media.push_back(file);
  if (!o.cartridge.empty()) media.push_back(o.cartridge);
  if (!o.tape.empty()) media.push_back(o.tape);
  for (const std::string& file : media)
    if (!openable(file)) return 1;
  std::vector<std::string> inputs = media;
  if (!o.load.empty()) inputs.push_back(o.load);
  // The ROM images the machine starts from are inputs as the media are.
  machine::machine_settings.rom_dir = o.romDir;
  for (auto& rom : machine::rom_files_in(machine::rom_folder_of(base::files::programFolder())))
    inputs.push_back(std::move(rom));
  std::vector<std::string> outputs;
  for (const std::string* path :
       {&o.screenshot, &o.gif, &o.saveTvs, &o.dumpRam, &o.wav, &o.recordTape})
    if (!path->empty()) outputs.push_back(*path);
  if (!outputsAllowed(outputs, inputs)) return 1;
  if (!o.load.empty()) {
    if (!loadableKind(o.load)) {
      std::fprintf(stderr, "tvcrun: %s: ismeretlen fájlfajta (%s)\n", o.load.c_str(),
                   base::files::extensionOf(o.load).c_str());
      return 1;
    }
    if (!base::files::isRegularFile(o.load)) {
      std::fprintf(stderr, "tvcrun: A fájl nem olvasható: %s\n", o.load.c_str());
      return 1;
    }
  }

  RecordingHost host;
  host.keep_frames(!o.screenshot.empty() || !o.gif.empty());
  machine::set_machine_host(&host);
  machine::machine_init(base::files::programFolder().c_str());
  machine::sound_set_quality(static_cast<uint32_t>(o.sound));
  machine::machine_set_model(o.model);
  for (const auto& [slot, file] : o.cards)
    // As the emulator binds a card: an unknown name with the signature too.
    if (!machine::io_card_attach(slot, file))
      return refused(host, "Ismeretlen csatolókártya: " + file);
  if (!o.cartridge.empty() && !machine::cartridge_attach(o.cartridge))
    return refused(host, "Ismeretlen cartridge formátum: " + o.cartridge);
  for (const auto& [drive, file] : o.disks)
    // The machine's message gives the reason; this line names the drive and the file.
    if (!machine::disk_attach(drive, file))
      return refused(host, std::string("A lemezkép nem csatolható a(z) ") + char('A' + drive) +
                               " meghajtóba: " + file);
  machine::machine_cold_reset();
  if (!o.wav.empty()) {
    host.path = o.wav;
    host.wav = std::make_unique<machine::WavStream>(o.wav);
    if (!host.wav->ok()) {
      std::string error;
      host.wav->close(&error);
      std::fprintf(stderr, "tvcrun: %s\n", notSaved(o.wav, error).c_str());
      machine::set_machine_host(nullptr);
      return 1;
    }
  }

  bool booted = false;
  if (!o.load.empty()) {
    // With --type the typed text starts the program, as an autostart on the
    // emulator's command line does: the loader then types nothing itself.
    machine::autostart_requested = o.haveType ? 1 : 0;
    const bool snapshot = base::text::lower(base::files::extensionOf(o.load)) == ".tvs";
    // A snapshot is the whole state: it takes the place of the boot.
    const int loaded =
        snapshot ? machine::snapshot_load(o.load) : machine::autoload_file(o.load.c_str(), 1);
    if (snapshot && !loaded)
      std::fprintf(stderr, "tvcrun: %s\n", machine::snapshot_last_error().c_str());
    if (!loaded) {
      printHostMessages(host);
      std::fprintf(stderr, "tvcrun: A fájl nem tölthető be: %s\n", o.load.c_str());
      machine::set_machine_host(nullptr);
      return 1;
    }
    // The restored screen is drawn whole at once, as the window shows it: the
    // raster goes on from the middle of a frame, and the rows above its place
    // would otherwise stay empty in the first frame.
    if (snapshot) machine::video_render_still();
    booted = true;
  }
  if (tapeKind == ".wav" && !machine::wav_tape_attach(o.tape))
    return refused(host, "A kazetta nem csatolható: " + o.tape);
  if (tapeKind == ".ttp") {
    if (!machine::ttp_attach(o.tape, 0))
      return refused(host, "A kazetta nem csatolható: " + o.tape);
    machine::tape_traps_install();
  }
  if (!o.recordTape.empty() && !machine::wav_tape_create(o.recordTape, 8))
    return refused(host, notSaved(o.recordTape, o.recordTape));
  if (o.haveType) {
    if (!booted) machine::machine_boot();
    machine::autotype_text(o.type.c_str());
  }
  for (long f = 0; f < o.frames; ++f) machine::machine_run_frame();

  int status = 0;
  // The recording gets its lengths and its name; changed disk images go back.
  if (!machine::wav_tape_close()) status = 1;
  machine::tape_traps_remove();
  for (int drive = 0; drive < machine::DISK_DRIVES; ++drive)
    if (machine::disk_drives[drive].loaded() && !machine::disk_eject(drive)) status = 1;
  printHostMessages(host);

  // Each output that could not be written is named with its reason ("path: why").
  const auto notWritten = [&status](const std::string& path, const std::string& error) {
    std::fprintf(stderr, "tvcrun: %s\n", notSaved(path, error).c_str());
    status = 1;
  };
  std::string error;
  // Before the first frame end the picture is what the frame buffer holds.
  const std::vector<uint8_t> shown =
      host.frames_ended()
          ? host.last_frame()
          : std::vector<uint8_t>(machine::frame_buffer,
                                 machine::frame_buffer + machine::FRAME_BUFFER_SIZE);
  if (!o.screenshot.empty() && !writeScreenshot(o.screenshot, shown, &error))
    notWritten(o.screenshot, error);
  if (!o.gif.empty() && !writeGif(o.gif, shown, &error)) notWritten(o.gif, error);
  if (!o.saveTvs.empty() && !machine::snapshot_save(o.saveTvs, &error))
    notWritten(o.saveTvs, error);
  if (!o.dumpRam.empty() &&
      !base::files::writeFile(
          o.dumpRam,
          std::string_view(reinterpret_cast<const char*>(machine::ram), sizeof machine::ram),
          &error))
    notWritten(o.dumpRam, error);
  if (host.wav && !host.wav->close(&error)) notWritten(o.wav, error);
  machine::set_machine_host(nullptr);
  return status;
}
