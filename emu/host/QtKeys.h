// Qt key events in the keyboard tables' numbering: the raw key code from the
// native scan code (X11 key codes), the virtual key of a Qt key, and the key
// the symbolic mapping presses for a key event.
#pragma once

#include <cstdint>
#include <string>

namespace emu::host {

// Set-1 scan code (80h for the extended keys) of an X11 key code; 0 when
// unknown.
uint8_t scanCodeFromX11(uint32_t keycode);
// The virtual key of a Qt::Key (keypad: the key came from the numeric pad);
// 0 when there is none.
uint8_t vkFromQtKey(int key, bool keypad);
// The raw key code of a virtual key on the standard positions (the inverse
// of vkFromScanCode), used when the platform gives no native scan codes.
uint8_t scanCodeFromVk(uint8_t vk);

// The key the symbolic mapping presses for a key event (Qt's key, whether it
// came from the numeric pad, the text it typed in UTF-8): the Hungarian
// layout's key of the character typed, whose modifiers then stand in for the
// real ones; else the virtual key of the event's own key (vk 0: none). A
// character Windows-1250 lacks has no key in the layout, and a dead key types
// no character.
struct SymbolicKey {
  uint8_t vk = 0;
  int modifiers = -1;  // Shift 100h, Ctrl 200h, Alt 400h; -1: the real ones stand
};
SymbolicKey symbolicKeyOf(int qtKey, bool keypad, const std::string& text);

}  // namespace emu::host
