#include "emu/host/QtKeys.h"

#include <Qt>

#include "base/Text.h"
#include "emu/host/KeyTables.h"

namespace emu::host {

uint8_t scanCodeFromX11(uint32_t keycode) {
  if (keycode < 8) return 0;
  const uint32_t ev = keycode - 8;  // the Linux input code
  if (ev >= 1 && ev <= 88) return static_cast<uint8_t>(ev);
  switch (ev) {
    case 96:
      return 0x9C;  // keypad Enter
    case 97:
      return 0x9D;  // right Ctrl
    case 98:
      return 0xB5;  // keypad /
    case 100:
      return 0xB8;  // right Alt
    case 102:
      return 0xC7;  // Home
    case 103:
      return 0xC8;  // Up
    case 104:
      return 0xC9;  // Page Up
    case 105:
      return 0xCB;  // Left
    case 106:
      return 0xCD;  // Right
    case 107:
      return 0xCF;  // End
    case 108:
      return 0xD0;  // Down
    case 109:
      return 0xD1;  // Page Down
    case 110:
      return 0xD2;  // Insert
    case 111:
      return 0xD3;  // Delete
    default:
      return 0;
  }
}

uint8_t vkFromQtKey(int key, bool keypad) {
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint8_t>(0x60 + key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Insert:
        return vk::Numpad0;
      case Qt::Key_End:
        return 0x61;
      case Qt::Key_Down:
        return 0x62;
      case Qt::Key_PageDown:
        return 0x63;
      case Qt::Key_Left:
        return 0x64;
      case Qt::Key_Clear:
        return 0x65;
      case Qt::Key_Right:
        return 0x66;
      case Qt::Key_Home:
        return 0x67;
      case Qt::Key_Up:
        return 0x68;
      case Qt::Key_PageUp:
        return 0x69;
      case Qt::Key_Asterisk:
        return vk::Multiply;
      case Qt::Key_Plus:
        return vk::Add;
      case Qt::Key_Minus:
        return vk::Subtract;
      case Qt::Key_Period:
      case Qt::Key_Delete:
        return vk::Decimal;
      case Qt::Key_Slash:
        return vk::Divide;
      case Qt::Key_Enter:
        return vk::Return;
      default:
        break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint8_t>('A' + key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint8_t>('0' + key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    return static_cast<uint8_t>(vk::F1 + key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return vk::Back;
    case Qt::Key_Tab:
      return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::Return;
    case Qt::Key_Shift:
      return vk::Shift;
    case Qt::Key_Control:
      return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return vk::Menu;
    case Qt::Key_Pause:
      return vk::Pause;
    case Qt::Key_CapsLock:
      return vk::Capital;
    case Qt::Key_Escape:
      return vk::Escape;
    case Qt::Key_Space:
      return vk::Space;
    case Qt::Key_PageUp:
      return vk::Prior;
    case Qt::Key_PageDown:
      return vk::Next;
    case Qt::Key_End:
      return vk::End;
    case Qt::Key_Home:
      return vk::Home;
    case Qt::Key_Left:
      return vk::Left;
    case Qt::Key_Up:
      return vk::Up;
    case Qt::Key_Right:
      return vk::Right;
    case Qt::Key_Down:
      return vk::Down;
    case Qt::Key_Insert:
      return vk::Insert;
    case Qt::Key_Delete:
      return vk::Delete;
    case Qt::Key_Minus:
      return 0xBD;
    case Qt::Key_Equal:
      return 0xBB;
    case Qt::Key_BracketLeft:
      return 0xDB;
    case Qt::Key_BracketRight:
      return 0xDD;
    case Qt::Key_Semicolon:
      return 0xBA;
    case Qt::Key_Apostrophe:
      return 0xDE;
    case Qt::Key_QuoteLeft:
      return 0xC0;
    case Qt::Key_Backslash:
      return 0xDC;
    case Qt::Key_Comma:
      return 0xBC;
    case Qt::Key_Period:
      return 0xBE;
    case Qt::Key_Slash:
      return 0xBF;
    default:
      return 0;
  }
}

uint8_t scanCodeFromVk(uint8_t key) {
  if (key == vk::Shift) return 0x2A;
  if (key == vk::Control) return 0x1D;
  if (key == vk::Menu) return 0x38;
  for (int code = 1; code < 256; ++code)
    if (vkFromScanCode(static_cast<uint8_t>(code)) == key) return static_cast<uint8_t>(code);
  return 0;
}

SymbolicKey symbolicKeyOf(int qtKey, bool keypad, const std::string& text) {
  const uint8_t own = vkFromQtKey(qtKey, keypad);
  // Keys that type a control character, and the numeric pad, press their
  // own key.
  const bool special =
      own == vk::Return || own == vk::Back || own == vk::Tab || own == vk::Escape || keypad;
  char32_t c = 0;
  if (!special && !text.empty() && base::text::decodeUtf8At(text, 0, c) == text.size() &&
      c >= 0x20 && c != 0x7F && !base::text::lacksCp1250Form(text)) {
    const std::string cp = base::text::utf8ToCp1250(text);
    if (const int16_t hu = hungarianKeyScan(static_cast<uint8_t>(cp[0])); hu >= 0)
      return {static_cast<uint8_t>(hu & 0xFF), hu & 0x700};
  }
  return {own, -1};
}

}  // namespace emu::host
