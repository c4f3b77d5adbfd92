/*
 * Unpacks a sprite's two-pixels-a-byte rows into a QImage, choosing colour and transparency by the
 * sprite's type.
 */
#include "gfx/ui/SpritePicture.h"

#include "gfx/SpritePixels.h"

namespace gfx::ui {

QImage RenderSprite(const SpriteArrayElement& s) {
  // An odd Width rounds down: 7 gives 3 bytes a row and a picture 6 pixels wide.
  const int rowBytes = s.Width / 2;
  if (rowBytes == 0 || s.Height == 0 || s.Pixels.size() < size_t(rowBytes) * s.Height) return {};
  QImage image(rowBytes * 2, s.Height, QImage::Format_ARGB32);
  const auto& colours = colorTable();
  for (int y = 0; y < s.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < rowBytes * 2; ++x) {
      const uint8_t b = s.Pixels[size_t(y) * rowBytes + x / 2];
      // The high nibble is the left pixel: 0x3A gives 3, then 10.
      const int v = x % 2 ? b & 15 : b >> 4;
      const bool clear = PixelTransparent(s.Type, v);
      const int colour =
          s.Type < 2 ? PixelColour(s.Type, v) : s.Palette[PixelColour(s.Type, v)] & 15;
      line[x] = clear ? qRgba(0, 0, 0, 0) : (0xFF000000u | colours[size_t(colour)].Rgb);
    }
  }
  return image;
}

}  // namespace gfx::ui
