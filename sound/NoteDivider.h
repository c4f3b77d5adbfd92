// Note dividers: the one table of note frequencies and the three generator
// kinds of the target machine, and what the sound tools build from them.
//
// A note index 0..71 runs from C2 (65.41 Hz) to B7 (3951.07 Hz), twelve
// indexes an octave, 33 being 440 Hz. A generator kind picks the formula that
// turns a frequency into the 16-bit value the generator is programmed with:
//   0  the machine's built-in generator, 3125000 Hz / 16 per step:
//      d = trunc(4096 - 195312.5 / f)
//   1  an SN76489 at 3579545 Hz (the Velunga card): d = trunc(3579545 / (32 f))
//   2  an SN76489 at 3125000 Hz (the Ostrame card): d = trunc(3125000 / (32 f))
//   any other kind gives 0.
// Nothing here keeps state. Callers keep the note index within 0..71.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

constexpr int kNoteCount = 72;

// A plain integer, as the tools' generator lists hand it over.
using GeneratorKind = int;

// The equal-tempered frequency of each note index, to the hundredth of a hertz,
// as single-precision values.
const std::array<float, kNoteCount>& NoteFrequencyTable();

uint16_t NoteDivider(int note, GeneratorKind kind);

// The largest divider the generator takes: 1023 for the SN76489 cards (a
// 10-bit divider), 4095 for the built-in generator (12 bits).
uint16_t HighestDivider(GeneratorKind kind);

// The lowest note index the generator plays: the SN76489 takes a 10-bit
// divider, so the lowest notes are out of the cards' reach (a larger divider
// would lose its high bits and sound far higher).
int LowestPlayableNote(GeneratorKind kind);

// The message that refuses an export holding notes the chosen generator
// cannot play, naming them (UTF-8).
std::string UnplayableNotesMessage(const std::vector<std::string>& noteNames);

// Replaces dividers with the 72 dividers of the kind, note 0 first.
void BuildFreqTable(GeneratorKind kind, std::vector<uint16_t>& dividers);

// "\tFreqTable\r\n" and the 72 dividers as "dw" lines of 32 values (the last
// line of 8 without a line end); byteCount grows by 144.
std::string FreqTableText(GeneratorKind kind, int& byteCount);

}  // namespace sound
