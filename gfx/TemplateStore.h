// The template store of the graphics editor: named blocks of assembler text
// with "$name$" placeholders. A block is a line with its name, its lines, and
// a line "end". The sprite encoder reads its templates from here; the export
// adds its own blocks to the same text.
#pragma once

#include <string>
#include <string_view>

#include "base/StringList.h"

namespace gfx {

class TemplateStore {
 public:
  // A store holding the sprite templates.
  TemplateStore();
  explicit TemplateStore(std::string_view text) { Lines.setText(text); }

  // The lines after the first line equal to the name (case ignored) up to the
  // next "end" line (any case), joined with CR LF between them; empty lines
  // before the first non-empty one drop out. "" when no line has the name.
  std::string GetTemplateBlock(std::string_view name) const;
  // Every run from a "$" to the next "$" (or the line's end) in the block's
  // lines, left to right, repeats included.
  void ListTemplatePlaceholders(std::string_view name, base::StringList& list) const;

  base::StringList Lines;

 private:
  int blockStart(std::string_view name) const;
};

// The sprite templates' text (CP1250).
const std::string& spriteTemplateText();

}  // namespace gfx
