// Constant tables of the keyboard input: the raw key codes of the TVC matrix,
// the characters of each matrix position (plain and shifted), the virtual key
// of each raw key code, and the Hungarian layout's key for each character.
// Virtual keys and raw key codes use the PC numbering the tables are written
// in (virtual keys as VK_*, raw key codes as set-1 scan codes with 80h for the
// extended keys).
#pragma once

#include <array>
#include <cstdint>

namespace emu::host {

// Rows 0-9 of the matrix, 8 columns each.
extern const std::array<uint8_t, 80> DirectInputKeyTable;
// The Windows-1250 character of each position: rows 0-9 plain, rows 10-19
// the character the TVC gives with its own Shift at the same position.
extern const std::array<uint8_t, 160> SymbolicCharTable;
extern const std::array<uint8_t, 160> SymbolicCharTableCyrillic;

// Virtual key of a raw key code on the standard PC positions (left and right
// modifiers distinguished); 0 when the code names no key.
uint8_t vkFromScanCode(uint8_t scan);
// The Hungarian layout's key and shift state of a Windows-1250 character:
// virtual key in bits 0-7, Shift 100h, Ctrl 200h, Alt 400h (AltGr is Ctrl+Alt);
// -1 when the layout has no key for it.
int16_t hungarianKeyScan(uint8_t ch);

namespace vk {
inline constexpr uint8_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                         Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20,
                         Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                         Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E,
                         Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D,
                         Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, LShift = 0xA0, RShift = 0xA1,
                         LControl = 0xA2, RControl = 0xA3, LMenu = 0xA4, RMenu = 0xA5;
}  // namespace vk

}  // namespace emu::host
