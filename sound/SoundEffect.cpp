/*
 * Checks the texts typed into the effect grid and turns them into assembler data. FilterCellText
 * shapes the typing, RemoveIncompleteSteps drops unfinished steps, and ExportSoundEffect then
 * judges each value, reading pitches through EffectPitchValue and the caller's divider function.
 * The export first scans all steps for notes out of the generator's reach and only then writes the
 * text, stopping at the first step it cannot express.
 */
#include "sound/SoundEffect.h"

#include <algorithm>

#include "asm/CSymbolLabel.h"
#include "asm/DataLines.h"
#include "sound/NoteDivider.h"

namespace sound {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNoteLetter(char c) { return c >= 'A' && c <= 'G'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits only, saturating at limit; nullopt when the text is empty or holds
// anything else.
std::optional<long> number(std::string_view s, long limit) {
  if (s.empty()) return std::nullopt;
  long value = 0;
  for (const char c : s) {
    if (!isDigit(c)) return std::nullopt;
    // Capping at limit + 1 in every round keeps a long run of digits from overflowing: with limit
    // 128, "99999" goes 9, 99, 129, 129, 129 and returns 128. A caller whose largest valid value
    // is below the limit can thus tell that the number was too big.
    value = std::min(limit + 1, value * 10 + (c - '0'));
  }
  return std::min(value, limit);
}

}  // namespace

const std::array<const char*, 12>& EffectNoteNames() {
  static const std::array<const char*, 12> names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};
  return names;
}

// "A-3" gives 9 + 3 * 12 - 12 = 33. Octave 0 yields a negative index and octaves from 7 up an
// index above 71, so callers have to check the range. Characters after the third are ignored.
std::optional<int> EffectNoteIndex(std::string_view text) {
  if (text.size() < 2) return -1;
  const std::string name{upper(text[0]), upper(text[1])};
  const auto& names = EffectNoteNames();
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return -1;
  if (text.size() < 3 || !isDigit(text[2])) return std::nullopt;
  return static_cast<int>(at - names.begin()) + (text[2] - '0') * 12 - 12;
}

bool IsStepComplete(const EffectStep& step) { return !step.Delay.empty() && !step.Pitch.empty(); }

// What has been kept so far decides what may follow: a first digit admits digits only, a first
// letter then needs "-" or "#" and one octave digit. So "c#x4" becomes "C#4" and "12a" becomes
// "12". Any other column keeps nothing.
std::string FilterCellText(int column, std::string_view text) {
  std::string kept;
  for (const char raw : text) {
    const char c = upper(raw);
    bool keep = false;
    if (column == kEffectDelay || column == kEffectVolume) {
      keep = isDigit(c);
    } else if (column == kEffectPitch) {
      if (kept.empty())
        keep = isNoteLetter(c) || isDigit(c);
      else if (isDigit(kept[0]))
        keep = isDigit(c);
      else if (kept.size() == 1)
        keep = c == '-' || c == '#';
      else if (kept.size() == 2)
        keep = isDigit(c);
    }
    if (keep) kept += c;
  }
  return kept;
}

// A list that has steps never becomes empty here: the last remaining one is blanked. An index past
// the end is ignored.
void DeleteStep(std::vector<EffectStep>& steps, size_t r) {
  if (r >= steps.size()) return;
  if (steps.size() == 1)
    steps[0] = EffectStep{};
  else
    steps.erase(steps.begin() + static_cast<long>(r));
}

void RemoveIncompleteSteps(std::vector<EffectStep>& steps) {
  // Walking down means an erase shifts only steps already visited. If none is complete, one blank
  // step remains, which the export would refuse.
  for (size_t r = steps.size(); r-- > 0;)
    if (!IsStepComplete(steps[r])) DeleteStep(steps, r);
}

// Digits are tried first, so a note name is looked up only when the text is no plain number.
// Oversized numbers stay at 65536, above every HighestDivider, so the export still refuses them.
int EffectPitchValue(std::string_view pitch, int kind, const EffectNoteDividerFn& divider) {
  if (const auto n = number(pitch, 65536)) return static_cast<int>(*n);
  const auto note = EffectNoteIndex(pitch);
  if (!note || *note < 0 || *note > 71 || !divider) return 0;
  return divider(*note, kind);
}

std::string EffectLabel(const std::string& name) {
  return asmtext::LabelFromName(name, kDefaultEffectName);
}

std::optional<std::string> ExportSoundEffect(const std::vector<EffectStep>& steps,
                                             const std::string& name, bool cSource, int kind,
                                             const EffectNoteDividerFn& divider,
                                             EffectProblem* problem) {
  auto refuse = [&](size_t step, int column, const char* why) -> std::optional<std::string> {
    if (problem) *problem = {step, column, why};
    return std::nullopt;
  };
  const int highest = HighestDivider(kind);
  // Every note the generator cannot play is named at once, as the music
  // editor names them; the first one's cell is shown.
  std::vector<std::string> unplayable;
  size_t firstUnplayable = 0;
  for (size_t r = 0; r < steps.size(); ++r) {
    const auto note = EffectNoteIndex(steps[r].Pitch);
    // Typed numbers have no note index and are left to the range check in the loop below. So are
    // notes outside C-1..B-6: their pitch value is 0, which passes here and is refused there.
    if (!note || *note < 0 || EffectPitchValue(steps[r].Pitch, kind, divider) <= highest) continue;
    if (unplayable.empty()) firstUnplayable = r;
    if (std::find(unplayable.begin(), unplayable.end(), steps[r].Pitch) == unplayable.end())
      unplayable.push_back(steps[r].Pitch);
  }
  if (!unplayable.empty()) {
    if (problem) *problem = {firstUnplayable, kEffectPitch, UnplayableNotesMessage(unplayable)};
    return std::nullopt;
  }
  const std::string pitchRange = "A hangmagasság (Pitch) a választott hanggenerátoron 1 és " +
                                 std::to_string(highest) + " között lehet!";
  const std::string label = EffectLabel(name);
  std::string text = "\t" + (cSource ? asmtext::CSymbolLabel(label) : label) + ":\r\n";
  // steps.size() stands for "no loop step"; only the first step marked "X" replaces it.
  size_t loop = steps.size();
  for (size_t r = 0; r < steps.size(); ++r) {
    const EffectStep& s = steps[r];
    const int pitch = EffectPitchValue(s.Pitch, kind, divider);
    if (pitch == 0)
      return refuse(r, kEffectPitch,
                    "A hangmagasság (Pitch) 0 vagy nem értelmezhető: adjon meg egy számot "
                    "vagy egy hangot C-1 és B-6 között!");
    if (pitch > highest) return refuse(r, kEffectPitch, pitchRange.c_str());
    // A Delay of 0 is the byte that ends the effect, 128 and more the loop byte.
    const auto delay = number(s.Delay, 128);
    if (!delay || *delay < 1 || *delay > 127)
      return refuse(r, kEffectDelay, "A Delay értéke 1 és 127 között lehet!");
    const auto volume = number(s.Volume, 16);
    if (!volume) return refuse(r, kEffectVolume, "A hangerő (Volume) nincs megadva!");
    if (*volume > 15)
      return refuse(r, kEffectVolume, "A hangerő (Volume) értéke 0 és 15 között lehet!");
    if (s.Loop == "X" && loop == steps.size()) loop = r;
    text += "\t\t\t\tdb\t" + std::to_string(*delay) + "\r\n";
    // The sum is left to the assembler: pitch 254 with volume 15 gives 254+(15*4096) = 61694. The
    // pitch was limited to at most 4095 above, so it cannot run into the volume's bits.
    text += "\t\t\t\tdw\t" + std::to_string(pitch) + "+(" + std::to_string(*volume) + "*4096)\r\n";
  }
  // The loop byte carries the distance back from the end: with 4 steps and the loop on index 1 it
  // is 128+(3*SND_SAMPLE_SIZE).
  if (loop == steps.size())
    text += "\t\t\t\tdb\t0\r\n";
  else
    text += "\t\t\t\tdb\t128+(" + std::to_string(steps.size() - loop) + "*SND_SAMPLE_SIZE)\r\n";
  if (cSource) text = "#asm\r\n" + text + "#endasm\r\n";
  return text;
}

}  // namespace sound
