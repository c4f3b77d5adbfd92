/*
 * Plays a WAV file as tape input and records the machine's tape output into one, with at most one
 * tape open, all held in `tape`. Playback is lazy: wav_tape_read_level turns running time in
 * T-states into a sample position and passes the samples up to there through a comparator.
 * Recording is driven by edges: each wav_tape_output_edge first writes the samples owed at the old
 * level, then flips it. Attach and create begin by closing the current tape; closing a recording
 * completes its header and commits the file. wav_tape_init must come first, since it supplies the
 * header's sample rate.
 */
#include "emu/machine/tape_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Files.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/wav_tape_image.h"

namespace machine {

namespace {

namespace files = base::files;

// Assembled byte by byte, so the result does not depend on the host's byte order or on the
// alignment of p.
uint32_t u32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}

// Mono 8-bit PCM at 44100 Hz (44h ACh at offset 24, low byte first). Both lengths, at offsets 4
// and 40, stay zero until a recording is closed.
constexpr uint8_t START_HEADER[WAV_HEADER_SIZE] = {
    'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
    ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x44, 0xAC,
    0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};

struct WavTapeState {
  enum Kind { NONE, PLAYBACK, RECORDING } kind = NONE;
  // The motor state outlives a tape: attach, create and close leave it alone, so a tape attached
  // with the motor on moves at once.
  bool running = false;
  uint8_t header[WAV_HEADER_SIZE];
  // Playback: the data chunk's bytes, read whole at attach.
  std::vector<uint8_t> data;
  size_t read_pos = 0;
  // All in T-states. Started at 1000, stopped at 5000 and restarted at 8000, the tape has paused =
  // 3000; at 9000 it has run 9000 - 1000 - 3000 = 5000.
  uint64_t start = 0, paused = 0, stopped_at = 0;
  double samples_per_tstate = 0;
  uint64_t consumed = 0;  // samples passed through the comparator
  int input_level = 0;
  int bit_counter = 0;
  uint8_t current_byte = 0;
  // Recording.
  std::unique_ptr<files::ReplacementFile> output;
  std::string output_path;
  uint64_t written = 0;  // data bytes written
  uint64_t record_clock = 0;
  int output_level = 0;
  double low_pass = 0, high_pass = 0;
  // The leading 1 marks how many bits are in: once eight samples have been shifted in behind it,
  // it reaches bit 8.
  unsigned packing = 1;
};
WavTapeState tape;
uint64_t record_limit = WavStream::DATA_LIMIT;

uint32_t rate() { return u32_at(tape.header + 24); }
uint32_t bits() { return u16_at(tape.header + 34); }

// One constant value fills the whole buffer, taken from the levels at the time of the call; either
// direction of the tape makes it high.
void tape_sound_render(int16_t* buffer, int n) {
  const bool high = machine_settings.tape_sound && (tape.input_level || tape.output_level);
  std::fill(buffer, buffer + n, static_cast<int16_t>(high ? 1023 : 0));
}
SoundSource tape_sound{"TVCTapeSound", nullptr, tape_sound_render};

// The T-states the tape has run since it was attached or rewound.
uint64_t played(uint64_t now) {
  // A stopped tape is measured to the moment it stopped, so its position holds still while the
  // clock runs on.
  const uint64_t end = tape.running ? now : tape.stopped_at;
  // A clock set back (an earlier snapshot) restarts the tape time there.
  if (end < tape.start + tape.paused) {
    tape.start = end, tape.paused = 0;
    if (!tape.running) tape.stopped_at = end;
    return 0;
  }
  return end - tape.start - tape.paused;
}

// The samples the tape has passed under the head: its running time at the file's rate.
uint64_t played_samples(uint64_t now) {
  // Rounded to the nearest sample, so a sample counts as passed from half a sample period before
  // its end.
  return static_cast<uint64_t>(double(played(now)) * tape.samples_per_tstate + 0.5);
}

// True when the next sample lies past the data (and so reads as FFh).
bool past_the_data() {
  // With one-bit data the last byte is already fetched while up to seven of its samples are still
  // waiting, hence the test of bit_counter.
  return tape.read_pos >= tape.data.size() && (bits() != 1 || tape.bit_counter == 0);
}

void clock_restart(uint64_t now) {
  tape.start = now;
  tape.paused = 0;
  tape.stopped_at = now;
  tape.consumed = 0;
  tape.read_pos = 0;
  tape.bit_counter = 0;
  tape.current_byte = 0;
}

uint8_t next_byte() {
  return tape.read_pos < tape.data.size() ? tape.data[tape.read_pos++] : (++tape.read_pos, 0xFF);
}

void consume_sample() {
  if (bits() == 1) {
    if (tape.bit_counter == 0) {
      tape.current_byte = next_byte();
      tape.bit_counter = 7;
    } else {
      --tape.bit_counter;
    }
    // The earliest sample is the top bit; the shift below brings up the next one, so a byte is
    // fetched once in eight samples.
    tape.input_level = tape.current_byte >> 7;
    tape.current_byte = static_cast<uint8_t>(tape.current_byte << 1);
    return;
  }
  const int sample = next_byte();
  // The level makes a dead band around the midpoint 128. With 20, a sample of 149 or more reads 1,
  // one of 108 or less reads 0, and anything between keeps the previous level, so small noise
  // makes no edges.
  const int level = static_cast<int>(machine_settings.tape_comparator_level & 0x7F);
  if (sample > 128 + level)
    tape.input_level = 1;
  else if (sample <= 128 - level)
    tape.input_level = 0;
}

void write_sample(int level) {
  if (bits() == 1) {
    // Samples 1,0,1,1,0,0,1,0 turn packing from 1 into 1B2h; bit 8 is then set and the low byte
    // B2h is written, earliest sample on top.
    tape.packing = tape.packing << 1 | static_cast<unsigned>(level);
    if (tape.packing & 0x100) {
      const uint8_t b = static_cast<uint8_t>(tape.packing);
      tape.output->write(&b, 1);
      ++tape.written;
      tape.packing = 1;
    }
    return;
  }
  // low_pass rounds off the square wave and high_pass slowly follows its average, which is
  // subtracted to centre the signal on 128. The byte is made before the filters move: from rest at
  // level 1 the first is 128, the second 216 (low_pass 89.2 less high_pass 0.6, cut to 88). The
  // clamp keeps bytes within 1-255.
  const double d = std::clamp(tape.low_pass - tape.high_pass, -127.0, 127.0);
  const uint8_t b = static_cast<uint8_t>(static_cast<int>(d) + 128);
  tape.output->write(&b, 1);
  ++tape.written;
  tape.low_pass += (160.0 * level - tape.low_pass) * 0.5577;
  tape.high_pass += (tape.low_pass - tape.high_pass) * 0.0070984;
}

// The status line's account of an attached tape, with the file's bits a sample.
void status_playback(uint32_t file_bits) {
  const uint32_t r = rate(), b = bits();
  // Whole seconds; a zero rate or sample size gives 0 instead of a division by zero. 441000 bytes
  // of 8-bit samples at 44100 Hz give 10.
  const uint64_t length = r && b ? uint64_t(tape.data.size()) * 8 / r / b : 0;
  char text[96];
  std::snprintf(text, sizeof text, "Magnófelvétel: %u-bit, %02.1f kHz, %llu mp.", file_bits,
                r / 1000.0, static_cast<unsigned long long>(length));
  machine_host().status_text(2, text);
}

}  // namespace

int wav_tape_attach(const std::string& path) {
  // The old tape goes before the new file is examined, so a refused file leaves no tape open.
  wav_tape_close();
  sound_list_add(&tape_sound);
  // Must follow wav_tape_close, which may have put the traps back in.
  tape_traps_remove();
  const auto refuse = [&](const std::string& problem) {
    machine_host().status_message("Hibás WAV file (" + path + "): " + problem + ".");
    return 0;
  };
  if (files::isLargerThan(path, WAV_FILE_LIMIT))
    return refuse("a file túl nagy (legfeljebb " + std::to_string(WAV_FILE_LIMIT >> 20) + " MB)");
  const auto file = files::readFile(path, WAV_FILE_LIMIT);
  if (!file) {
    machine_host().status_message("Nem nyitható meg: " + path);
    return 0;
  }
  WavTapeImage image;
  std::string problem;
  if (!wav_tape_image_read(*file, image, problem)) return refuse(problem);
  // The header new recordings start from: this rate, one channel, the bits played.
  put_u32(tape.header + 24, image.rate);
  put_u16(tape.header + 22, 1);
  put_u16(tape.header + 34, image.one_bit ? 1 : 8);
  put_u32(tape.header + 40, static_cast<uint32_t>(image.samples.size()));
  tape.data = std::move(image.samples);
  tape.kind = WavTapeState::PLAYBACK;
  tape.input_level = 0;
  // Tape time starts at the present T-state, so time before the attach moves no samples.
  clock_restart(z80.tstates);
  tape.samples_per_tstate = double(rate()) / double(TAPE_CLOCK_HZ);
  status_playback(image.file_bits);
  return 1;
}

bool wav_tape_create(const std::string& path, int sample_bits) {
  wav_tape_close();
  tape_traps_remove();
  put_u16(tape.header + 22, 1);
  put_u16(tape.header + 34, static_cast<uint16_t>(sample_bits == 1 ? 1 : 8));
  // Bytes per second at the rate left in the header by wav_tape_init or the last attached tape:
  // 44100 for 8 bits, 5512 for one bit. The product is 64-bit so that a high rate cannot overflow
  // it.
  put_u32(tape.header + 28, static_cast<uint32_t>(uint64_t(rate()) * bits() / 8));
  put_u32(tape.header + 4, 0);
  put_u32(tape.header + 40, 0);
  auto output = std::make_unique<files::ReplacementFile>(path);
  if (output->failed() || !output->write(tape.header, WAV_HEADER_SIZE)) {
    machine_host().status_message("Hiba a fájl írásakor: " + output->errorText());
    output->discard();
    return false;
  }
  // The recording enters `tape` after its header is written; on a failure above, the state stays
  // as wav_tape_close left it, with no tape.
  tape.output = std::move(output);
  tape.output_path = path;
  tape.kind = WavTapeState::RECORDING;
  tape.written = 0;
  tape.output_level = 0;
  tape.low_pass = tape.high_pass = 0;
  tape.packing = 1;
  tape.record_clock = z80.tstates;
  sound_list_add(&tape_sound);
  return true;
}

bool wav_tape_close() {
  sound_list_remove(&tape_sound);
  tape.output_level = 0;
  bool good = true;
  if (tape.kind == WavTapeState::RECORDING) {
    // The lengths go into the header; the data length is the chunk's own.
    const uint32_t data_length =
        static_cast<uint32_t>(std::min(tape.written, WavStream::DATA_LIMIT));
    uint8_t field[4];
    std::FILE* f = tape.output->stream();
    // The length at offset 4 leaves out the first 8 bytes of the file, so it is the data plus 36
    // of the 44 header bytes: 1000 data bytes give 1036.
    put_u32(field, data_length + 36);
    if (std::fseek(f, 4, SEEK_SET) != 0) tape.output->setFailed(errno);
    tape.output->write(field, 4);
    put_u32(field, data_length);
    if (std::fseek(f, 40, SEEK_SET) != 0) tape.output->setFailed(errno);
    tape.output->write(field, 4);
    std::string error;
    good = tape.output->commit(&error);
    if (!good) machine_host().status_message("Hiba a fájl írásakor: " + error);
    tape.output.reset();
  }
  const bool was_open = tape.kind != WavTapeState::NONE;
  // Cleared before the traps are installed below: tape_traps_install refuses while wav_tape_open
  // is true.
  tape.kind = WavTapeState::NONE;
  tape.data.clear();
  tape.data.shrink_to_fit();
  if (was_open) {
    if (machine_settings.virtual_tape_traps)
      tape_traps_install();
    else
      tape_traps_remove();
    machine_host().status_text(0, "");
  }
  return good;
}

void wav_tape_rewind() {
  const uint64_t now = z80.tstates;
  const bool running = tape.running;
  clock_restart(now);
  if (!running) tape.stopped_at = now;
  tape.record_clock = now;
  if (tape.kind == WavTapeState::RECORDING) {
    // A recording overwrites its samples from the start.
    std::FILE* f = tape.output->stream();
    // Back to just behind the header, which keeps its place; the count and the partly packed byte
    // start over with it.
    if (std::fseek(f, static_cast<long>(WAV_HEADER_SIZE), SEEK_SET) != 0)
      tape.output->setFailed(errno);
    tape.written = 0;
    tape.packing = 1;
  }
}

void wav_tape_motor(int motor_bits, uint64_t now) {
  const bool on = motor_bits != 0;
  if (on && !tape.running) {
    // A recording resumes where the tape starts moving: stopped time is not recorded.
    tape.record_clock = now;
    // The time spent stopped is taken out of the tape time. A clock now earlier than the stop adds
    // nothing, as the unsigned difference would wrap to a huge pause.
    tape.paused += now >= tape.stopped_at ? now - tape.stopped_at : 0;
    tape.running = true;
  } else if (!on && tape.running) {
    tape.stopped_at = now;
    tape.running = false;
  }
}

void wav_tape_play(bool on) { wav_tape_motor(on ? 1 : 0, z80.tstates); }
bool wav_tape_running() { return tape.running; }
bool wav_tape_open() { return tape.kind != WavTapeState::NONE; }
bool wav_tape_recording() { return tape.kind == WavTapeState::RECORDING; }
void wav_tape_set_record_limit(uint64_t data_bytes) {
  // Can lower the limit but not raise it above what the stream allows; it holds until changed or
  // until wav_tape_init.
  record_limit = std::min(data_bytes, WavStream::DATA_LIMIT);
}
int wav_tape_sample_bits() { return static_cast<int>(bits()); }

// Reading moves the playback on to `now`; a stopped tape, or one being recorded, reads 0.
int wav_tape_read_level(uint64_t now) {
  if (tape.kind != WavTapeState::PLAYBACK || !tape.running) return 0;
  const uint64_t position = played_samples(now);
  if (position > tape.consumed) {
    // Every sample the tape has passed since the last read goes through the
    // comparator, however long ago that read was.
    while (tape.consumed < position) {
      if (past_the_data()) {
        // The samples past the data are all alike: one stands for them all.
        consume_sample();
        tape.consumed = position;
        break;
      }
      consume_sample();
      ++tape.consumed;
    }
    sound_update(now);
  }
  return tape.input_level;
}

// The level left by the last read, without passing further samples through the comparator.
int wav_tape_peek_level() {
  return tape.kind == WavTapeState::PLAYBACK && tape.running ? tape.input_level : 0;
}

void wav_tape_output_edge(uint64_t now) {
  if (now < tape.record_clock) tape.record_clock = now;  // a clock set back
  const uint32_t r = tape.kind == WavTapeState::RECORDING ? rate() : 44100;
  // Whole samples since record_clock, all at the level held before this edge. Without a recording
  // 44100 merely keeps the clock moving.
  const uint64_t owed = (now - tape.record_clock) * r / TAPE_CLOCK_HZ;
  bool full = false;
  if (tape.kind == WavTapeState::RECORDING && tape.running && !tape.output->failed())
    for (uint64_t i = 0; i < owed && !full; ++i) {
      // The header's sizes are 32-bit: the recording ends whole at the limit.
      full = tape.written >= record_limit;
      if (!full) write_sample(tape.output_level);
    }
  // Closed after the loop, because closing frees the output that write_sample uses. If the close
  // fails it has reported that itself, and this message is left out.
  if (full && wav_tape_close())
    machine_host().status_message(
        "Magnófelvétel leállítva: a WAV fájl elérte a legnagyobb méretét.");
  sound_update(now);
  tape.output_level ^= 1;
  // Advances by the time of the samples owed, not to `now`, so the remainder carries over and
  // rounding does not add up. If a sample lasted 10 T-states, 57 elapsed would give 5 samples,
  // move the clock 50 and leave 7 for the next edge.
  tape.record_clock += owed * TAPE_CLOCK_HZ / r;
}

// Whole seconds in at least four digits, empty without a tape. A playing tape stops counting at
// the end of its data; a recording counts the bytes written.
std::string wav_tape_position_text() {
  if (tape.kind == WavTapeState::NONE) return {};
  const uint32_t r = rate(), b = bits();
  if (!r || !b) return "0000";
  // A playing tape is where its running time has taken it, read or not.
  const uint64_t samples =
      tape.kind == WavTapeState::PLAYBACK
          ? std::min<uint64_t>(played_samples(z80.tstates), uint64_t(tape.data.size()) * 8 / b)
          : tape.written * 8 / b;
  char text[24];
  std::snprintf(text, sizeof text, "%04llu", static_cast<unsigned long long>(samples / r));
  return text;
}

void wav_tape_init() {
  // A recording cut off here is dropped without being committed, unlike in wav_tape_close.
  if (tape.output) tape.output->discard();
  tape.output.reset();
  tape.kind = WavTapeState::NONE;
  tape.running = false;
  std::memcpy(tape.header, START_HEADER, WAV_HEADER_SIZE);
  tape.data.clear();
  clock_restart(0);
  tape.input_level = tape.output_level = 0;
  tape.record_clock = 0;
  tape.written = 0;
  record_limit = WavStream::DATA_LIMIT;
}

}  // namespace machine
