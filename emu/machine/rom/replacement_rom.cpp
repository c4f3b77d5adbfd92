// Our own system ROM, assembled from sysrom.zq80asm during the build. It has
// no EXT part: the EXT area stays FFh.
#include "emu/machine/replacement_rom.h"

#include <cstddef>

namespace machine {

extern const uint8_t sysrom_image[];
extern const size_t sysrom_image_size;

ReplacementRom replacement_rom_images() {
  return {std::span<const uint8_t>(sysrom_image, sysrom_image_size), {}};
}

}  // namespace machine
