// Pictures of the worksheet for the graphics views: the one place where a
// sprite's 4-bit pixels become colours on the host's screen.
#pragma once

#include <QImage>

#include "gfx/Worksheet.h"

namespace gfx::ui {

// The sprite at one host pixel a pixel, as 32-bit ARGB: types 0 and 1 show
// their colour indexes, types 2 to 5 their palette entries; the pixels the
// type leaves transparent (SpritePixels.h) are transparent. An empty image
// for a sprite without pixels.
QImage RenderSprite(const SpriteArrayElement& sprite);

}  // namespace gfx::ui
