// Qt key events in the keyboard tables' numbering: the raw key code from the
// native scan code (X11 key codes), and the virtual key of a Qt key.
#pragma once

#include <cstdint>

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

}  // namespace emu::host
