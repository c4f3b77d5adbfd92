// The sprite size report: the target memory the selected sprite and the whole
// atlas take before and after compression, and the selected sprite's colour
// count, each sprite encoded exactly as the export encodes it.
#pragma once

#include <string>

#include "gfx/Worksheet.h"

namespace gfx {

// The report's text (CP1250, lines separated by CR LF); "" when no sprite is
// selected. A sprite the encoder refuses is named with the reason instead of
// being counted.
std::string SpriteSizeReportText(const Worksheet& sheet);

}  // namespace gfx
