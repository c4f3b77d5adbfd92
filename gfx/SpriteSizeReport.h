// The sprite size report: the target memory the selected sprite and the whole
// atlas take before and after compression, and the selected sprite's colour
// count, each sprite encoded exactly as the export encodes it.
#pragma once

#include <functional>
#include <string>

#include "gfx/Worksheet.h"

namespace gfx {

// The report's text (CP1250, lines separated by CR LF); "" when no sprite is
// selected. A sprite the encoder refuses is named with the reason instead of
// being counted. Every sprite is encoded (and compressed) once; progress,
// when given, hears after each one how many of how many are done.
std::string SpriteSizeReportText(const Worksheet& sheet,
                                 const std::function<void(int done, int total)>& progress = {});

}  // namespace gfx
