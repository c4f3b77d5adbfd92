#include "sound/LabelNote.h"

#include "base/Text.h"

namespace sound {

std::optional<std::string> RenamedLabelNote(const std::string& typed, const std::string& label) {
  if (typed == label) return std::nullopt;
  using base::text::cp1250ToUtf8;
  return "A(z) \"" + cp1250ToUtf8(typed) +
         "\" név nem lehet címke az assemblerben, ezért az export a(z) \"" + cp1250ToUtf8(label) +
         "\" címkét kapta.";
}

}  // namespace sound
