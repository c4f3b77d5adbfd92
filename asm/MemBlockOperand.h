// The operand of a memory block directive ("mblock", "memblock") split into its start address
// and the label that names the block: "$4000,buf" or "$4000 as buf". The assembler reads the
// directive by it, and the C compilers by it the address of the "#pragma mblock" lines they pass
// on. Text is CP1250.
#pragma once

#include <string>

#include "base/Text.h"

namespace asmtext {

// The start address of the operand (the text before the label, all of it when none names one);
// the label's text in label when given (empty when none).
inline std::string memBlockStart(const std::string& operand, std::string* label) {
  std::string text = operand;
  if (const size_t as = base::text::lower(text).find(" as "); as != std::string::npos)
    text = text.substr(0, as) + "," + text.substr(as + 4);
  const size_t comma = text.find(',');
  if (label) label->clear();
  if (comma == std::string::npos) return text;
  if (label) *label = text.substr(comma + 1);
  return text.substr(0, comma);
}

}  // namespace asmtext
