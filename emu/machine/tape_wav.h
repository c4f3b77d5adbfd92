// The WAV tape: the machine's real-time cassette. A WAV file plays into the
// tape input (port 59h bit 5) or the tape output edges (ports 50h-57h) are
// recorded into a new WAV file. Tape time runs at 3125000 T-states a second
// whatever the CPU clock, and only while the motor (port 05h bits 6-7) or the
// play command has the tape running.
//
// Playback: 8-bit unsigned samples pass a comparator with hysteresis
// (tape_comparator_level); 1-bit files give their bits most significant
// first. The tape moves with the machine's time, as a deck does: a read of the
// input finds the sample under the head at that T-state, every sample passed
// since the last read having gone through the comparator, however often or
// seldom the program reads and whatever the file's rate; a program that
// starts the motor and waits finds the tape moved on. Past the data the input
// reads 1 (bytes FFh).
//
// Recording: 8-bit files get the edges through a low-pass and a high-pass
// stage, as a cassette recorder would; 1-bit files the bare levels, eight a
// byte. A recording that reaches the largest size the header's 32-bit
// lengths can hold is closed there, whole, with a status message. The recording goes into a
// temporary file beside the target and takes its name when the tape is closed, so a failed
// recording never destroys an older file of that name.
//
// A WAV file is read as wav_tape_image.h describes (any chunk order, 8 to 32
// bits, any channel count) and refused with "Hibás WAV file" and the reason
// when it cannot be read that way or is larger than WAV_FILE_LIMIT.
//
// Usage:
//   wav_tape_attach("/x/game.wav");     // playback; the virtual-tape traps go out
//   wav_tape_create("/x/rec.wav", 8);   // recording, 8 or 1 bits a sample
//   wav_tape_close();                   // recording written; traps back by setting
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

inline constexpr uint64_t TAPE_CLOCK_HZ = 3125000;
inline constexpr size_t WAV_HEADER_SIZE = 44;
// The largest WAV file a tape reads (whole, at attach): 16-bit stereo at
// 48 kHz for 23 minutes, 8-bit mono at 44.1 kHz for 100.
inline constexpr uint64_t WAV_FILE_LIMIT = 256ull << 20;

// A new recording tape with `bits` (8 or 1) a sample, at the rate of the last
// header read (44100 Hz at start), 1 channel. False when the file cannot be
// made (status message).
bool wav_tape_create(const std::string& path, int bits);
// Detaches the tape; a recording gets its lengths and its name. False when
// the recording could not be written (status message; an older file stays).
bool wav_tape_close();
void wav_tape_rewind();
// The play command: starts or stops the tape like the motor bits.
void wav_tape_play(bool on);
bool wav_tape_running();
bool wav_tape_open();
bool wav_tape_recording();
// Bits a sample of the tape header (the last one read or made; 8 at start).
int wav_tape_sample_bits();
// For tests: the data bytes at which a recording stops and closes (at most
// the 32-bit limit of the header's sizes).
void wav_tape_set_record_limit(uint64_t data_bytes);
// Every WAV tape state as at program start (machine_init); an open tape is closed.
void wav_tape_init();

}  // namespace machine
