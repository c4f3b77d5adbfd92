// Our own system ROM, used by the built-in models when the maker's ROM images
// are not in the ROM folder.
//
// The hook: replacement_rom_images() returns the embedded images, or empty
// spans while none is built in. replacement_rom_none.cpp is the stand-in
// definition; the file that embeds our ROM defines the function instead (and
// takes that stand-in out of the build).
//
// The SYS image (up to 16 KB) is copied to the start of the SYS ROM copy; the
// EXT image (up to 16 KB, a multiple of 256 bytes) is placed so that it ends
// at the end of the EXT area.
#pragma once

#include <cstdint>
#include <span>

namespace machine {

struct ReplacementRom {
  std::span<const uint8_t> sys;
  std::span<const uint8_t> ext;
};

ReplacementRom replacement_rom_images();

}  // namespace machine
