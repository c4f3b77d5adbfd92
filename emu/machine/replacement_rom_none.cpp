// No replacement ROM built in: models without their ROM files run on FFh.
#include "emu/machine/replacement_rom.h"

namespace machine {

ReplacementRom replacement_rom_images() { return {}; }

}  // namespace machine
