#include "gfx/SpriteSizeReport.h"

#include "base/Text.h"
#include "gfx/Tvcsprite.h"

namespace gfx {

namespace {

struct Sizes {
  int unpacked = 0, packed = 0;
  bool ok = true;
};

// Encodes a copy of the pixels: the report never touches the document.
Sizes measure(TVCSprite& enc, const SpriteArrayElement& s) {
  Bytes pixels = s.Pixels;
  const int n = enc.Convert(s.Name, s.Type, s.Width, s.Height, s.Flags, pixels,
                            s.Type >= 2 ? s.Palette.data() : nullptr);
  if (n < 0) return {0, 0, false};
  return {n, enc.GetDataSize(), true};
}

}  // namespace

std::string SpriteSizeReportText(const Worksheet& sheet,
                                 const std::function<void(int, int)>& progress) {
  if (sheet.SelectedSprite < 0 || sheet.SelectedSprite >= static_cast<int>(sheet.Sprites.size()))
    return "";
  using base::text::msg;
  TVCSprite enc;
  const SpriteArrayElement& sel = sheet.Sprites[static_cast<size_t>(sheet.SelectedSprite)];
  std::string text;
  std::string refused;
  const int total = static_cast<int>(sheet.Sprites.size());
  const Sizes own = measure(enc, sel);
  if (!own.ok) refused += "\r\n" + enc.Error;
  int done = 1;
  if (progress) progress(done, total);
  text = msg("A kijelölt sprite memória foglalása (tömörítés nélkül): ") +
         std::to_string(own.unpacked) + msg("\r\nA kompresszorozott mérete: ") +
         std::to_string(own.packed);
  const int colors = enc.ColorCount(sel.Width, sel.Height, sel.Pixels);
  if (colors != 0)
    text += msg("\r\n\r\nA kijelölt sprite ") + std::to_string(colors) +
            msg(" különböző színt tartalmaz.");
  int unpacked = 0, packed = 0;
  for (size_t i = 0; i < sheet.Sprites.size(); ++i) {
    // The selected sprite's figures are those measured above.
    const bool selected = static_cast<int>(i) == sheet.SelectedSprite;
    const Sizes z = selected ? own : measure(enc, sheet.Sprites[i]);
    if (!z.ok && !selected) refused += "\r\n" + enc.Error;
    unpacked += z.unpacked;
    packed += z.packed;
    if (!selected && progress) progress(++done, total);
  }
  text += msg("\r\n\r\nA teljes sprite atlasz memória foglalása (tömörítés nélkül): ") +
          std::to_string(unpacked) + msg("\r\nA teljes sprite atlasz kompresszorozott mérete: ") +
          std::to_string(packed);
  if (!refused.empty()) text += msg("\r\n\r\nNem kódolható, kimaradt:") + refused;
  return text;
}

}  // namespace gfx
