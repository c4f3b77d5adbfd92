/*
 * Derives generator values from one frequency table: the table is computed once on first use,
 * NoteDivider turns a note's frequency into a divider for the chosen kind, and the limit check,
 * the table builder and the text builder all go through NoteDivider. A change to the formulas or
 * the rounding therefore reaches the exported table and the playable range together.
 */
#include "sound/NoteDivider.h"

#include <cmath>

#include "asm/DataLines.h"

namespace sound {

const std::array<float, kNoteCount>& NoteFrequencyTable() {
  static const std::array<float, kNoteCount> table = [] {
    std::array<float, kNoteCount> t{};
    for (int i = 0; i < kNoteCount; ++i) {
      const double f = 440.0 * std::pow(2.0, (i - 33) / 12.0);
      t[static_cast<size_t>(i)] = static_cast<float>(std::round(f * 100.0) / 100.0);
    }
    return t;
  }();
  return table;
}

// For note 33 (440 Hz) kind 0 gives trunc(4096 - 443.89) = 3652, kind 1 gives trunc(254.22) = 254
// and kind 2 trunc(221.95) = 221. The note indexes the table unchecked.
uint16_t NoteDivider(int note, GeneratorKind kind) {
  const double f = NoteFrequencyTable()[static_cast<size_t>(note)];
  double d = 0;
  switch (kind) {
    case 0:
      d = 4096.0 - 195312.5 / f;
      break;
    case 1:
      d = 3579545.0 / (32.0 * f);
      break;
    case 2:
      d = 3125000.0 / (32.0 * f);
      break;
    default:
      return 0;
  }
  return static_cast<uint16_t>(static_cast<long>(std::trunc(d)) & 0xFFFF);
}

uint16_t HighestDivider(GeneratorKind kind) { return kind == 1 || kind == 2 ? 1023 : 4095; }

int LowestPlayableNote(GeneratorKind kind) {
  // For kinds 1 and 2 dividers fall as notes rise, so the first one within the limit ends the
  // search: kind 1 stops at note 9 (divider 1016), kind 2 at note 7 (996).
  int note = 0;
  while (note < kNoteCount && NoteDivider(note, kind) > HighestDivider(kind)) ++note;
  return note;
}

std::string UnplayableNotesMessage(const std::vector<std::string>& noteNames) {
  std::string names;
  for (const std::string& name : noteNames) names += (names.empty() ? "" : ", ") + name;
  return "Az export nem sikerült: a választott hanggenerátor nem tudja lejátszani ezeket a "
         "hangokat: " +
         names + ". Transzponáld feljebb őket.";
}

void BuildFreqTable(GeneratorKind kind, std::vector<uint16_t>& dividers) {
  dividers.resize(kNoteCount);
  for (int i = 0; i < kNoteCount; ++i) dividers[static_cast<size_t>(i)] = NoteDivider(i, kind);
}

std::string FreqTableText(GeneratorKind kind, int& byteCount) {
  std::vector<uint16_t> dividers;
  BuildFreqTable(kind, dividers);
  return "\tFreqTable:\r\n" + asmtext::FormatDwLines(dividers, byteCount, 31);
}

}  // namespace sound
