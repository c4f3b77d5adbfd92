// A sound effect: steps played one after the other on a 20 ms beat, each a
// length in 20 ms periods (Delay), a pitch (a generator divider, or a note name
// C-1 .. B-6 turned into the chosen generator's divider) and a volume 0..15;
// one step may be the loop point the effect jumps back to at its end.
//
// The steps are the effect editor's grid rows, kept as the texts the user
// typed. The export writes, under the effect's label, one "db" Delay line and
// one "dw" tone line (bits 0-11 the divider, 12-15 the volume) per step, then
// "db 0" or, for a looped effect, 128 plus the size of the steps from the loop
// step to the end (SND_SAMPLE_SIZE, the player's step record size).
//
// Texts are CP1250 (they hold only ASCII); messages are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

// The effect name the editor starts with, and the label of an empty name.
constexpr const char* kDefaultEffectName = "Effect1";

struct EffectStep {
  std::string Loop;  // "X" on the loop step
  std::string Delay;
  std::string Pitch;
  std::string Volume;
};

// The grid's editable columns, as the editor numbers them.
enum EffectColumn { kEffectLoop = 1, kEffectDelay = 2, kEffectPitch = 3, kEffectVolume = 4 };

// "C-", "C#", ... "B-".
const std::array<const char*, 12>& EffectNoteNames();
// C-1 is 0, B-6 71; -1 when the name matches none; nullopt when the octave
// character is missing or no digit.
std::optional<int> EffectNoteIndex(std::string_view text);
// Delay and Pitch are filled in (the Volume is not looked at).
bool IsStepComplete(const EffectStep& step);
// Keeps of typed text what the column accepts: digits for Delay and Volume; a
// note letter, "-" or "#" and an octave digit, or digits, for Pitch. Letters
// are upper-cased.
std::string FilterCellText(int column, std::string_view text);
// Removes step r; the only step is emptied instead.
void DeleteStep(std::vector<EffectStep>& steps, size_t r);
// Removes the incomplete steps from the last up to the second.
void RemoveIncompleteSteps(std::vector<EffectStep>& steps);

// The divider of a note index for a generator kind.
using EffectNoteDividerFn = std::function<uint16_t(int note, int kind)>;

// A step the export cannot write: its index, the column and why (UTF-8).
struct EffectProblem {
  size_t Step = 0;
  int Column = kEffectPitch;
  std::string Message;
};

// The divider a step's pitch stands for (a number as typed, at most 65536; a
// note through the divider); 0 when it has none (the number 0, a note outside
// C-1 .. B-6, a note name while no generator is chosen).
int EffectPitchValue(std::string_view pitch, int kind, const EffectNoteDividerFn& divider);

// The label the text gives an effect name: the name itself when the assembler
// takes it as a label, else the name made into one (asmtext::LabelFromName),
// so that "my effect" or "1-2" still assemble.
std::string EffectLabel(const std::string& name);

// The effect's data text under the name's EffectLabel ("q" in front in the C
// form), or std::nullopt with the step that stops it in *problem. The steps
// must be complete (RemoveIncompleteSteps). What the player or the chosen
// generator could not play as typed is refused, never cut: notes whose
// divider the generator cannot take (all of them named, as the music
// editor names them), a pitch above the generator's highest divider, a Delay
// of 0 (the byte that ends the effect) or of 128 and more (the loop byte),
// a Volume above 15.
std::optional<std::string> ExportSoundEffect(const std::vector<EffectStep>& steps,
                                             const std::string& name, bool cSource, int kind,
                                             const EffectNoteDividerFn& divider,
                                             EffectProblem* problem = nullptr);

}  // namespace sound
