// The TVC keyboard matrix read from the host's keys: a row is selected by the
// machine and its eight column bits (active low, bit 7 - column) are built
// from the host key state through one of three readers: raw keys, symbolic
// (by the character a key types, through the Hungarian layout) and
// positional (by the key's place on the keyboard). Rows 8 and 9 also carry
// the two joysticks.
//
// The host's keys are kept in two views. The live one holds the keys as the
// person holds them now: a program that reads the keyboard itself reads it.
// The typed one holds the keys as the system ROM's queue of typed keys takes
// them: while that queue is full, a key typed meanwhile waits in the window
// and is pressed in this view once the queue has room again, so the ROM's
// scan finds it later, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace emu::host {

// The host's keys as the readers see them: virtual keys (with the generic
// Shift, Ctrl and Alt set along with their left and right keys) and raw key
// codes. While a symbolic character key is held, its layout's modifiers stand
// in for the real ones (modifierOverride, -1 when none). The symbolic reader
// reads the held keys with the modifiers of the moment; a held key that
// reads as no machine key with them stays on the machine key of its own
// press, read with the modifiers it was pressed with (pressedWith, by
// virtual key, -1 for a key not held or a modifier key).
struct HostKeyState {
  std::array<bool, 256> vkDown{};
  std::array<bool, 256> scanDown{};
  int modifierOverride = -1;
  std::array<int16_t, 256> pressedWith = noneHeld();
  // A held key read without the machine's Shift that its character would
  // give: a key typed without that Shift went down after it (by virtual key).
  std::array<bool, 256> withoutShift{};
  void clear() { *this = HostKeyState{}; }

 private:
  static constexpr std::array<int16_t, 256> noneHeld() {
    std::array<int16_t, 256> none{};
    none.fill(-1);
    return none;
  }
};

enum class KeyView { Live = 0, Typed = 1 };

enum KeyMappingMode { KeyMappingRaw = 0, KeyMappingSymbolic = 1, KeyMappingPositional = 2 };

using HostKeyTable = std::array<int32_t, 160>;

struct JoystickState {
  bool present = false;
  bool up = false, right = false, down = false, left = false, fire = false;
  // Dead-zone thresholds on the 0-65535 axis scale.
  uint32_t xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
};

// Thresholds from the axis range: 30 % dead zone measured from 0.
void joystick_calibrate(JoystickState& j, uint32_t xMin, uint32_t xMax, uint32_t yMin,
                        uint32_t yMax);
// New axis and button values; returns the row bits (up 1, down 2, fire 3,
// right 5, left 6 set when active).
void joystick_update(JoystickState& j, uint32_t x, uint32_t y, bool button1);
uint8_t joystick_bits(const JoystickState& j);

class Keyboard {
 public:
  Keyboard();
  // Builds the table for mode (symbolic with the Cyrillic model's characters
  // when cyrillic), and clears the key state.
  void input_setup(int mode, bool cyrillic);
  // The mode in effect: raw keys need their codes (rawAvailable).
  static int input_select_mode(int mode, bool rawAvailable);
  void input_clear_state();

  void selectRow(int row) { keyboard_row = (row & 15) * 8; }
  // The selected row's byte in `view`, FFh while the window is inactive.
  uint8_t input_read_row(KeyView view, bool windowActive);
  // The same in the view used last.
  uint8_t input_read_row(bool windowActive) { return input_read_row(view_, windowActive); }

  // The ten rows of `view` as the machine would read them now, without
  // reading them.
  std::array<uint8_t, 10> peekRows(KeyView view);
  // A host key event changed the rows of `view` from `before`: the changed
  // rows wait to be read by the machine. seen() is true once each has been
  // read, so a press is never released before the machine's scan saw it.
  void noteChange(KeyView view, const std::array<uint8_t, 10>& before);
  bool seen(KeyView view) const { return state(view).unseenRows == 0; }
  // The same, counting only the rows the machine read in this frame or the
  // last: a row no one reads holds no key back.
  bool seenWhereRead(KeyView view) const {
    const ViewState& v = state(view);
    return (v.unseenRows & (v.rowsRead | v.rowsReadBefore)) == 0;
  }
  void forgetUnseen(KeyView view) { state(view).unseenRows = 0; }
  // At each frame end.
  void frameEnd() {
    for (ViewState& v : views_) v.rowsReadBefore = std::exchange(v.rowsRead, uint16_t{0});
  }

  uint8_t keyboard_read_directinput();
  uint8_t keyboard_read_symbolic();
  uint8_t keyboard_read_positional();

  HostKeyState& keys(KeyView view) { return state(view).keys; }
  // The view used last (the one the readers below read).
  HostKeyState& keys() { return keys(view_); }
  int virtualShift() const { return state(view_).virtualShift; }
  // The Shift that `view` gives at its next scan of row 6 for a key read
  // after the Shift's place in the last scan (0 or 8).
  int virtualShift(KeyView view) const { return state(view).virtualShift; }
  void dropVirtualShift(KeyView view) { state(view).virtualShift = 0; }
  // The modifiers the keys of `view` are read with now (Shift 100h, Ctrl
  // 200h, Alt 400h; Ctrl alone counts as none).
  int modifiers(KeyView view) const;
  // The table entry (0-159) by which the symbolic reader reads virtual key
  // `vk` held with `modifiers` (those of modifiers()), -1 for none: at
  // 80-159 the key gives the machine's Shift too.
  int entryOf(uint8_t vk, int modifiers) const;
  // The matrix position (0-79) of that entry, -1 for none.
  int machineKeyOf(uint8_t vk, int modifiers) const {
    const int entry = entryOf(vk, modifiers);
    return entry < 0 ? -1 : entry % 80;
  }
  // The keys of `view` give the machine's Shift at the next scan.
  bool givesShift(KeyView view);
  JoystickState& joystick(int j) { return joysticks_[j & 1]; }
  const HostKeyTable& table() const { return table_; }
  int mode() const { return mode_; }

  int keyboard_row = 0;

 private:
  // One view's keys, the TVC Shift that the symbolic reader gives at the next
  // scan of row 6 (0 or 8), rows 0-9 changed by a key event and not read
  // since, and rows 0-9 read in this frame and in the last.
  struct ViewState {
    HostKeyState keys;
    int virtualShift = 0;
    uint16_t unseenRows = 0;
    uint16_t rowsRead = 0, rowsReadBefore = 0;
  };
  ViewState& state(KeyView view) { return views_[static_cast<size_t>(view)]; }
  const ViewState& state(KeyView view) const { return views_[static_cast<size_t>(view)]; }

  uint8_t joystickRowBits(int row) const;
  int modifiers() const;
  bool keyDown(int32_t entry) const;
  // The key of `entry` is held, and read on the entry's position, with the
  // entry's modifiers, since with `m` it would read as no key.
  bool keptOnItsOwnKey(int32_t entry, int m) const;

  int mode_ = KeyMappingPositional;
  HostKeyTable table_{};
  std::array<ViewState, 2> views_{};
  KeyView view_ = KeyView::Live;
  std::array<JoystickState, 2> joysticks_{};
};

}  // namespace emu::host
