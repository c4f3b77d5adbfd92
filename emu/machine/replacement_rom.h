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

// The cells of our ROM's typed-key queue in RAM (sysrom.zq80asm: PENDKEY,
// KB_HEAD, KB_TAIL, KB_MASK): the key found in the last scan (FFh for none),
// waiting to be queued, and the ring the interrupt adds at the head of and the
// line input takes from at the tail; the ring is full when the head is one
// short of the tail.
inline constexpr uint16_t ROM_PENDING_KEY = 0x0C36;
inline constexpr uint16_t ROM_QUEUE_HEAD = 0x0C38;
inline constexpr uint16_t ROM_QUEUE_TAIL = 0x0C39;
inline constexpr uint8_t ROM_QUEUE_MASK = 0x1F;

}  // namespace machine
