#include <gtest/gtest.h>

#include "emu/host/KeyTables.h"
#include "emu/host/Keyboard.h"

using namespace emu::host;

namespace {
uint8_t readRow(Keyboard& k, int row) {
  k.selectRow(row);
  return k.input_read_row(true);
}
void press(Keyboard& k, uint8_t key, bool down = true) { k.keys().vkDown[key] = down; }
}  // namespace

TEST(Keyboard, PositionalByPlace) {
  Keyboard k;
  k.input_setup(KeyMappingPositional, false);
  EXPECT_EQ(readRow(k, 0), 0xFF);
  press(k, '1');  // scan 02h: row 0 column 1
  EXPECT_EQ(readRow(k, 0), 0xFF & ~0x40);
  press(k, '1', false);
  press(k, vk::Shift);  // either Shift is the TVC Shift
  EXPECT_EQ(readRow(k, 6), 0xFF & ~0x08);
  press(k, vk::Left);
  EXPECT_EQ(readRow(k, 8), 0xFF & ~0x40);
  // Any Alt releases everything.
  press(k, vk::Menu);
  EXPECT_EQ(readRow(k, 6), 0xFF);
  // Rows without keys, and an inactive window.
  press(k, vk::Menu, false);
  EXPECT_EQ(readRow(k, 12), 0xFF);
  k.selectRow(6);
  EXPECT_EQ(k.input_read_row(false), 0xFF);
}

TEST(Keyboard, RawKeysAndLeftAlt) {
  Keyboard k;
  k.input_setup(KeyMappingRaw, false);
  k.keys().scanDown[0x2A] = true;  // left shift: row 6 column 4
  k.keys().scanDown[0xC8] = true;  // up: row 8 column 6
  EXPECT_EQ(readRow(k, 6), 0xFF & ~0x08);
  EXPECT_EQ(readRow(k, 8), 0xFF & ~0x02);
  k.keys().scanDown[0x38] = true;
  EXPECT_EQ(readRow(k, 6), 0xFF);
}

TEST(Keyboard, SelectModeFallsBackToPositional) {
  EXPECT_EQ(Keyboard::input_select_mode(0, false), KeyMappingPositional);
  EXPECT_EQ(Keyboard::input_select_mode(0, true), KeyMappingRaw);
  EXPECT_EQ(Keyboard::input_select_mode(1, false), KeyMappingSymbolic);
  EXPECT_EQ(Keyboard::input_select_mode(7, true), KeyMappingPositional);
}

TEST(Keyboard, SymbolicShiftedCharacterPressesTvcShiftOnNextScan) {
  Keyboard k;
  k.input_setup(KeyMappingSymbolic, false);
  // Shift+1 on the Hungarian layout types "'": the TVC gives it with its own
  // Shift on the key of "1" (row 0, column 1).
  press(k, vk::Shift);
  press(k, '1');
  EXPECT_EQ(readRow(k, 0), 0xFF & ~0x40);
  EXPECT_EQ(k.virtualShift(), 8);
  // Row 6 column 4 is the TVC Shift: the host's Shift and the virtual one.
  EXPECT_EQ(readRow(k, 6), 0xFF & ~0x08);
  EXPECT_EQ(k.virtualShift(), 0);
}

TEST(Keyboard, SymbolicModifiers) {
  Keyboard k;
  k.input_setup(KeyMappingSymbolic, false);
  // Shift alone presses only the TVC Shift.
  press(k, vk::Shift);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(readRow(k, row), row == 6 ? 0xF7 : 0xFF) << row;
  press(k, vk::Shift, false);
  // Ctrl alone counts as no modifier: Ctrl+C gives the TVC Ctrl and C.
  press(k, vk::Control);
  press(k, 'C');
  EXPECT_EQ(readRow(k, 7), 0xFF & ~0x10);  // Ctrl at row 7 column 3
  EXPECT_EQ(readRow(k, 6), 0xFF & ~0x02);  // c at row 6 column 6
  // AltGr (Ctrl+Alt) with V types "@": row 2 column 2.
  press(k, 'C', false);
  press(k, vk::Menu);
  press(k, 'V');
  EXPECT_EQ(readRow(k, 2), 0xFF & ~0x20);
  EXPECT_EQ(readRow(k, 6), 0xFF);  // v itself is not pressed
}

TEST(Keyboard, SymbolicOverrideStandsInForModifiers) {
  Keyboard k;
  k.input_setup(KeyMappingSymbolic, false);
  // A host typing "@" with another layout: the Hungarian key and modifiers.
  const int16_t at = hungarianKeyScan('@');
  ASSERT_EQ(at, 0x600 | 'V');
  press(k, at & 0xFF);
  k.keys().modifierOverride = at & 0x700;
  EXPECT_EQ(readRow(k, 2), 0xFF & ~0x20);
}

TEST(Keyboard, CyrillicTableDiffers) {
  Keyboard std_, cyr;
  std_.input_setup(KeyMappingSymbolic, false);
  cyr.input_setup(KeyMappingSymbolic, true);
  // Row 2 column 0 types "r" normally and "k" on the Cyrillic model.
  EXPECT_EQ(std_.table()[16], 'R');
  EXPECT_EQ(cyr.table()[16], 'K');
  // Positions without a character never match.
  EXPECT_EQ(std_.table()[152], -1);
}

TEST(Keyboard, JoystickRows) {
  Keyboard k;
  k.input_setup(KeyMappingPositional, false);
  JoystickState& j = k.joystick(0);
  j.present = true;
  joystick_calibrate(j, 0, 65535, 0, 65535);
  EXPECT_EQ(j.xHigh, 32767u + 9830u);
  EXPECT_EQ(j.xLow, 32767u + 9830u - 19660u);
  joystick_update(j, 0, 32768, false);  // held left
  EXPECT_EQ(readRow(k, 8), 0xFF & ~0x40);
  joystick_update(j, 30000, 32768, true);  // inside the dead zone, fire
  EXPECT_EQ(readRow(k, 8), 0xFF & ~0x08);
  joystick_update(j, 65535, 0, false);  // up and right
  EXPECT_EQ(readRow(k, 8), 0xFF & ~(0x02 | 0x20));
  EXPECT_EQ(readRow(k, 9), 0xFF);  // joystick 1 is absent
}
