#include "emu/host/Keyboard.h"

#include "emu/host/KeyTables.h"

namespace emu::host {

void joystick_calibrate(JoystickState& j, uint32_t xMin, uint32_t xMax, uint32_t yMin,
                        uint32_t yMax) {
  auto thresholds = [](uint32_t lo, uint32_t hi, uint32_t& low, uint32_t& high) {
    const uint32_t r = hi - lo;
    const uint32_t d = static_cast<uint32_t>(uint64_t(r) * 30 / 100);
    high = r / 2 + d / 2;
    low = high - d;
  };
  thresholds(xMin, xMax, j.xLow, j.xHigh);
  thresholds(yMin, yMax, j.yLow, j.yHigh);
}

void joystick_update(JoystickState& j, uint32_t x, uint32_t y, bool button1) {
  j.up = y < j.yLow;
  j.down = !j.up && y > j.yHigh;
  j.right = x > j.xHigh;
  j.left = !j.right && x < j.xLow;
  j.fire = button1;
}

uint8_t joystick_bits(const JoystickState& j) {
  if (!j.present) return 0;
  return static_cast<uint8_t>(j.up << 1 | j.down << 2 | j.fire << 3 | j.right << 5 | j.left << 6);
}

Keyboard::Keyboard() { input_setup(KeyMappingPositional, false); }

int Keyboard::input_select_mode(int mode, bool rawAvailable) {
  if (mode == KeyMappingSymbolic) return KeyMappingSymbolic;
  if (mode == KeyMappingRaw && rawAvailable) return KeyMappingRaw;
  return KeyMappingPositional;
}

void Keyboard::input_setup(int mode, bool cyrillic) {
  mode_ = mode;
  table_.fill(-1);
  if (mode == KeyMappingPositional) {
    for (int i = 0; i < 64; ++i) table_[i] = vkFromScanCode(DirectInputKeyTable[i]);
    table_[52] = vk::Shift;
    table_[59] = vk::LControl;
    table_[68] = vk::RControl;
  } else if (mode == KeyMappingSymbolic) {
    const auto& chars = cyrillic ? SymbolicCharTableCyrillic : SymbolicCharTable;
    for (int i = 0; i < 160; ++i) table_[i] = hungarianKeyScan(chars[i]);
    table_[52] = table_[132] = 0x110;
    table_[130] = 0x114;
    table_[138] = 0x120;
    table_[59] = 0x11;
    table_[139] = 0x111;
    table_[140] = vk::End;
    table_[143] = 0x124;
    table_[145] = 0x125;
    table_[146] = 0x127;
    table_[68] = table_[148] = vk::Numpad0;
    table_[149] = 0x128;
    table_[150] = 0x126;
    table_[151] = 0x12D;
    table_[123] = 0x10D;
    table_[127] = vk::Delete;
  }
  if (mode == KeyMappingPositional || mode == KeyMappingSymbolic) {
    const std::pair<int, int> common[] = {
        {50, vk::Capital}, {47, vk::Back}, {60, vk::End}, {63, vk::Home},   {65, vk::Left},
        {66, vk::Right},   {69, vk::Down}, {70, vk::Up},  {71, vk::Insert}, {73, 0x64},
        {74, 0x66},        {76, vk::Add},  {77, 0x62},    {78, 0x68},
    };
    for (const auto& [index, key] : common) table_[index] = key;
  }
  input_clear_state();
}

void Keyboard::input_clear_state() {
  views_ = {};
  keyboard_row = 0;
  for (auto& j : joysticks_) {
    j.up = j.right = j.down = j.left = j.fire = false;
  }
}

std::array<uint8_t, 10> Keyboard::peekRows(KeyView view) {
  const int row = keyboard_row;
  const KeyView used = view_;
  const ViewState saved = state(view);
  std::array<uint8_t, 10> rows{};
  for (int r = 0; r < 10; ++r) {
    selectRow(r);
    rows[static_cast<size_t>(r)] = input_read_row(view, true);
  }
  keyboard_row = row;
  view_ = used;
  state(view) = saved;
  return rows;
}

void Keyboard::noteChange(KeyView view, const std::array<uint8_t, 10>& before) {
  const std::array<uint8_t, 10> after = peekRows(view);
  for (int r = 0; r < 10; ++r)
    if (after[static_cast<size_t>(r)] != before[static_cast<size_t>(r)])
      state(view).unseenRows |= static_cast<uint16_t>(1u << r);
}

uint8_t Keyboard::input_read_row(KeyView view, bool windowActive) {
  view_ = view;
  if (keyboard_row < 80) {
    const auto bit = static_cast<uint16_t>(1u << (keyboard_row / 8));
    state(view).unseenRows &= static_cast<uint16_t>(~bit);
    state(view).rowsRead |= bit;
  }
  if (!windowActive) return 0xFF;
  switch (mode_) {
    case KeyMappingRaw:
      return keyboard_read_directinput();
    case KeyMappingSymbolic:
      return keyboard_read_symbolic();
    default:
      return keyboard_read_positional();
  }
}

uint8_t Keyboard::joystickRowBits(int row) const {
  if (row == 8) return joystick_bits(joysticks_[0]);
  if (row == 9) return joystick_bits(joysticks_[1]);
  return 0;
}

bool Keyboard::keyDown(int32_t entry) const {
  return entry != -1 && state(view_).keys.vkDown[entry & 0xFF];
}

int Keyboard::entryOf(uint8_t vk, int modifiers) const {
  for (int i = 0; i < 160; ++i) {
    const int32_t entry = table_[static_cast<size_t>(i)];
    if (entry != -1 && (entry & 0xFF) == vk && (entry & 0x700) == modifiers) return i;
  }
  return -1;
}

bool Keyboard::givesShift(KeyView view) {
  const int row = keyboard_row;
  const KeyView used = view_;
  const ViewState saved = state(view);
  bool shift = false;
  for (int r = 0; r < 10; ++r) {
    selectRow(r);
    const uint8_t bits = input_read_row(view, true);
    if (r == 6) shift = !(bits & 0x08);
  }
  shift = shift || state(view).virtualShift;
  keyboard_row = row;
  view_ = used;
  state(view) = saved;
  return shift;
}

bool Keyboard::keptOnItsOwnKey(int32_t entry, int m) const {
  if (!keyDown(entry)) return false;
  const auto vk = static_cast<uint8_t>(entry & 0xFF);
  return state(view_).keys.pressedWith[vk] == (entry & 0x700) && machineKeyOf(vk, m) < 0;
}

int Keyboard::modifiers() const { return modifiers(view_); }

int Keyboard::modifiers(KeyView view) const {
  const HostKeyState& keys = state(view).keys;
  if (keys.modifierOverride >= 0) return keys.modifierOverride == 0x200 ? 0 : keys.modifierOverride;
  int m = 0;
  if (keys.vkDown[vk::Menu]) m += 0x400;
  if (keys.vkDown[vk::Control]) m += 0x200;
  if (keys.vkDown[vk::Shift]) m += 0x100;
  return m == 0x200 ? 0 : m;  // Ctrl alone counts as no modifier
}

// The TVC has no keys in rows 10-15: they read as nothing pressed.
uint8_t Keyboard::keyboard_read_directinput() {
  const int row = keyboard_row / 8;
  const HostKeyState& keys = state(view_).keys;
  if (row >= 10 || keys.scanDown[0x38]) return 0xFF;
  uint8_t bits = 0;
  for (int c = 0; c < 8; ++c) {
    const uint8_t code = DirectInputKeyTable[keyboard_row + c];
    if (code && keys.scanDown[code]) bits |= 0x80 >> c;
  }
  return static_cast<uint8_t>(~(bits | joystickRowBits(row)));
}

uint8_t Keyboard::keyboard_read_positional() {
  const int row = keyboard_row / 8;
  if (row >= 10 || state(view_).keys.vkDown[vk::Menu]) return 0xFF;
  uint8_t bits = 0;
  for (int c = 0; c < 8; ++c)
    if (keyDown(table_[keyboard_row + c])) bits |= 0x80 >> c;
  return static_cast<uint8_t>(~(bits | joystickRowBits(row)));
}

uint8_t Keyboard::keyboard_read_symbolic() {
  const int row = keyboard_row / 8;
  if (row >= 10) return 0xFF;
  const int m = modifiers();
  int& virtual_shift = state(view_).virtualShift;
  uint8_t bits = 0;
  for (int c = 0; c < 8; ++c) {
    const int i = keyboard_row + c;
    const int32_t entry = table_[i];
    const bool primary = keyDown(entry) && ((entry & 0x700) == m || keptOnItsOwnKey(entry, m));
    if (i == 52 && virtual_shift) {
      virtual_shift = 0;
      bits |= 0x08;
    }
    if (primary) {
      bits |= 0x80 >> c;
    } else {
      const int32_t alt = table_[i + 80];
      if (keyDown(alt) && (alt & 0x700) == m) {
        bits |= 0x80 >> c;
        if (!state(view_).keys.withoutShift[alt & 0xFF]) virtual_shift = 8;
      } else if (keptOnItsOwnKey(alt, m)) {
        // The machine's Shift follows the modifiers of the moment.
        bits |= 0x80 >> c;
      }
    }
  }
  return static_cast<uint8_t>(~(bits | joystickRowBits(row)));
}

}  // namespace emu::host
