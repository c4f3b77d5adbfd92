#include "gfx/TemplateStore.h"

#include "base/Text.h"

namespace gfx {

namespace {

// Written in UTF-8 here; the store holds CP1250 like every template text.
const char* const kSpriteTemplates =
    "Sablon16Color\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "\t\t\t\tdb\t$typeFlag$\t\t; A sprite tipusa. Alsó 0-3 bit a tényleges tipus, 4-5 bit a "
    "tömörítés tipusa\r\n"
    "\t\t\t\tdb\t$flagByte$ \t\t; A tömörítés jelző byte-ja\r\n"
    "\t\t\t\tdw\t$blockSize$\t\t; A tényleges - kitömörített - adatblokk hossza\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon16Color_Spec\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon16Color_Spec2\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "$colPal8$\t\t\t; A sprite szín adatai\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4_16Color\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4Color\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4Color_Mask\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4_16Color_Pal\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "\t\t\t\tdb\t$pal0$,$pal1$,$pal2$,$pal3$\t; A sprite által használt paletta\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4Color_Compress\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "\t\t\t\tdb\t$typeFlag$\t\t; A sprite tipusa. Alsó 0-3 bit a tényleges tipus, 4-5 bit a "
    "tömörítés tipusa\r\n"
    "\t\t\t\tdb\t$flagByte$ \t\t; A tömörítés jelző byte-ja\r\n"
    "\t\t\t\tdw\t$blockSize$\t\t; A tényleges - kitömörített - adatblokk hossza (a sprite-nak "
    "nincs maszkja)\r\n"
    "$dataBlock$\r\n"
    "end\r\n"
    "Sablon4Color_Mask_Compress\r\n"
    "\t$name$:\r\n"
    "\t\t\t\tdb\t$width$\t\t\t; A sprite szélessége byte-okban\r\n"
    "\t\t\t\tdb\t$height$\t\t\t; A sprite magassága\r\n"
    "\t\t\t\tdb\t$typeFlag$\t\t; A sprite tipusa. Alsó 0-3 bit a tényleges tipus, 4-5 bit a "
    "tömörítés tipusa\r\n"
    "\t\t\t\tdb\t$flagByte$ \t\t; A tömörítés jelző byte-ja\r\n"
    "\t\t\t\tdw\t$halfBlockSize$\t\t; A sprite és a maszk tényleges adatainak hossza.  A teljes "
    "adathossz - a sprite és a maszk együttvéve - ennek az értéknek a duplája\r\n"
    "$dataBlock$\r\n"
    "end\r\n";

bool isEndLine(const std::string& line) { return base::text::equalsIgnoreCase(line, "end"); }

}  // namespace

const std::string& spriteTemplateText() {
  static const std::string text = base::text::msg(kSpriteTemplates);
  return text;
}

TemplateStore::TemplateStore() { Lines.setText(spriteTemplateText()); }

int TemplateStore::blockStart(std::string_view name) const {
  for (int i = 0; i < Lines.count(); ++i)
    if (base::text::equalsIgnoreCase(Lines[i], name)) return i + 1;
  return -1;
}

std::string TemplateStore::GetTemplateBlock(std::string_view name) const {
  const int start = blockStart(name);
  if (start < 0) return "";
  std::string text;
  bool any = false;
  for (int i = start; i < Lines.count() && !isEndLine(Lines[i]); ++i) {
    if (!any && Lines[i].empty()) continue;
    if (any) text += "\r\n";
    text += Lines[i];
    any = true;
  }
  return text;
}

void TemplateStore::ListTemplatePlaceholders(std::string_view name, base::StringList& list) const {
  list.clear();
  const int start = blockStart(name);
  if (start < 0) return;
  for (int i = start; i < Lines.count() && !isEndLine(Lines[i]); ++i) {
    const std::string& line = Lines[i];
    size_t p = line.find('$');
    while (p != std::string::npos) {
      const size_t q = line.find('$', p + 1);
      if (q == std::string::npos) {
        list.add(line.substr(p));
        break;
      }
      list.add(line.substr(p, q - p + 1));
      p = line.find('$', q + 1);
    }
  }
}

}  // namespace gfx
