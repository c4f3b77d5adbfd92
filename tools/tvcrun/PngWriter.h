// A small PNG writer for indexed pictures (8 bits a pixel, up to 256 colours),
// stored without compression: enough for screenshots and golden images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvcrun {

// pixels: width * height indexes into palette (0xRRGGBB each).
std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                      const std::vector<uint32_t>& palette);

}  // namespace tvcrun
