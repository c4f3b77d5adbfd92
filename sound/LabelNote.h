// What the sound tools tell the user when a typed name is not a label the
// assembler takes and the export writes it under another one (the WAV
// converter, the tracker converter and the effect editor all make a label of
// the name with asmtext::LabelFromName).
#pragma once

#include <optional>
#include <string>

namespace sound {

// nullopt when the label is the typed name; else the message that names both
// (name and label CP1250, the message UTF-8).
std::optional<std::string> RenamedLabelNote(const std::string& typed, const std::string& label);

}  // namespace sound
