// The symbolic key mapping for what Qt reports of each key of the Hungarian
// layout: every character the machine's keyboard has presses the machine's
// key for it (with the machine's Shift where its legend needs it), and any
// other character, or a dead key, presses no key.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "emu/host/KeyTables.h"
#include "emu/host/Keyboard.h"
#include "emu/host/QtKeys.h"
#include "tests/emuhost/MachineCharacters.h"

using namespace emu::host;

namespace {

// A key event as Qt reports it: its key and its text.
struct Reported {
  int key;
  const char* text;
};

// Recorded from Qt's X11 platform under the X server's Hungarian layout, for
// the keys left of 1 (TLDE), 1 to Ó (AE01-AE12), Q to Ú (AD01-AD12), A to Á
// (AC01-AC11), Ű (BKSL), Í (LSGT), Y to - (AB01-AB10) and the space bar; dead
// keys come with no text.
const Reported plain[] = {
    {0x30, "0"}, {0x31, "1"},  {0x32, "2"},  {0x33, "3"}, {0x34, "4"}, {0x35, "5"}, {0x36, "6"},
    {0x37, "7"}, {0x38, "8"},  {0x39, "9"},  {0xd6, "ö"}, {0xdc, "ü"}, {0xd3, "ó"}, {0x51, "q"},
    {0x57, "w"}, {0x45, "e"},  {0x52, "r"},  {0x54, "t"}, {0x5a, "z"}, {0x55, "u"}, {0x49, "i"},
    {0x4f, "o"}, {0x50, "p"},  {0x150, "ő"}, {0xda, "ú"}, {0x41, "a"}, {0x53, "s"}, {0x44, "d"},
    {0x46, "f"}, {0x47, "g"},  {0x48, "h"},  {0x4a, "j"}, {0x4b, "k"}, {0x4c, "l"}, {0xc9, "é"},
    {0xc1, "á"}, {0x170, "ű"}, {0xcd, "í"},  {0x59, "y"}, {0x58, "x"}, {0x43, "c"}, {0x56, "v"},
    {0x42, "b"}, {0x4e, "n"},  {0x4d, "m"},  {0x2c, ","}, {0x2e, "."}, {0x2d, "-"}, {0x20, " "}};
const Reported shift[] = {
    {0xa7, "§"}, {0x27, "'"},  {0x22, "\""}, {0x2b, "+"}, {0x21, "!"}, {0x25, "%"}, {0x2f, "/"},
    {0x3d, "="}, {0x28, "("},  {0x29, ")"},  {0xd6, "Ö"}, {0xdc, "Ü"}, {0xd3, "Ó"}, {0x51, "Q"},
    {0x57, "W"}, {0x45, "E"},  {0x52, "R"},  {0x54, "T"}, {0x5a, "Z"}, {0x55, "U"}, {0x49, "I"},
    {0x4f, "O"}, {0x50, "P"},  {0x150, "Ő"}, {0xda, "Ú"}, {0x41, "A"}, {0x53, "S"}, {0x44, "D"},
    {0x46, "F"}, {0x47, "G"},  {0x48, "H"},  {0x4a, "J"}, {0x4b, "K"}, {0x4c, "L"}, {0xc9, "É"},
    {0xc1, "Á"}, {0x170, "Ű"}, {0xcd, "Í"},  {0x59, "Y"}, {0x58, "X"}, {0x43, "C"}, {0x56, "V"},
    {0x42, "B"}, {0x4e, "N"},  {0x4d, "M"},  {0x3f, "?"}, {0x3a, ":"}, {0x5f, "_"}, {0x20, " "}};
const Reported altGr[] = {
    {0xac, "¬"},     {0x7e, "~"},     {0x100125a, ""}, {0x5e, "^"},     {0x1001255, ""},
    {0x1001258, ""}, {0x100125c, ""}, {0x60, "`"},     {0x1001256, ""}, {0x1001251, ""},
    {0x1001259, ""}, {0x1001257, ""}, {0x100125b, ""}, {0x5c, "\\"},    {0x7c, "|"},
    {0xc4, "Ä"},     {0xb6, "¶"},     {0x166, "ŧ"},    {0x2013, "–"},   {0x20ac, "€"},
    {0xcd, "Í"},     {0x201e, "„"},   {0x201d, "”"},   {0xf7, "÷"},     {0xd7, "×"},
    {0xc4, "ä"},     {0x110, "đ"},    {0x110, "Đ"},    {0x5b, "["},     {0x5d, "]"},
    {0x126, "ħ"},    {0xcd, "í"},     {0x141, "ł"},    {0x141, "Ł"},    {0x24, "$"},
    {0xdf, "ß"},     {0xa4, "¤"},     {0x3c, "<"},     {0x3e, ">"},     {0x23, "#"},
    {0x26, "&"},     {0x40, "@"},     {0x7b, "{"},     {0x7d, "}"},     {0x3c, "<"},
    {0x3b, ";"},     {0x3e, ">"},     {0x2a, "*"},     {0x20, " "}};
const Reported shiftAltGr[] = {
    {0xac, "¬"},     {0x1001253, ""}, {0x2c7, "ˇ"},  {0x1001252, ""}, {0x2d8, "˘"}, {0xb0, "°"},
    {0x2db, "˛"},    {0x1001250, ""}, {0x2d9, "˙"},  {0xb4, "´"},     {0x2dd, "˝"}, {0xa8, "¨"},
    {0xb8, "¸"},     {0x3a9, "Ω"},    {0xa7, "§"},   {0x45, "E"},     {0xae, "®"},  {0x166, "Ŧ"},
    {0xa5, "¥"},     {0x2191, "↑"},   {0xcd, "í"},   {0xd8, "Ø"},     {0xde, "Þ"},  {0x1001258, ""},
    {0x1001254, ""}, {0xc4, "Ä"},     {0x1e9e, "ẞ"}, {0xd0, "Ð"},     {0xaa, "ª"},  {0x14a, "Ŋ"},
    {0x126, "Ħ"},    {0xcd, "Í"},     {0x26, "&"},   {0x141, "Ł"},    {0xa2, "¢"},  {0x1e9e, "ẞ"},
    {0x1001255, ""}, {0x3e, ">"},     {0x3c, "<"},   {0x3e, ">"},     {0xa9, "©"},  {0x201a, "‚"},
    {0x2018, "‘"},   {0x2019, "’"},   {0xba, "º"},   {0xd7, "×"},     {0xf7, "÷"},  {0x1001256, ""},
    {0x20, " "}};

// The character the machine's system takes from its keyboard as the mapping
// has it now: the one key found pressed in two scans (the machine's Shift
// of either scan picks the key's shifted legend), 0 for none, FFh for more
// than one.
uint8_t typedOnTheMachine(Keyboard& k) {
  constexpr int kShift = 52, kCtrl = 59;
  std::set<int> pressed;
  bool shift = false;
  for (int scan = 0; scan < 2; ++scan)
    for (int row = 0; row < 8; ++row) {
      k.selectRow(row);
      const uint8_t bits = static_cast<uint8_t>(~k.input_read_row(true));
      for (int c = 0; c < 8; ++c) {
        if (!(bits & (0x80 >> c))) continue;
        const int at = row * 8 + c;
        if (at == kShift)
          shift = true;
        else if (at != kCtrl)
          pressed.insert(at);
      }
    }
  if (pressed.empty()) return 0;
  if (pressed.size() > 1) return 0xFF;
  return SymbolicCharTable[static_cast<size_t>(*pressed.begin() + (shift ? 80 : 0))];
}

}  // namespace

TEST(SymbolicKeys, EveryCharacterOfTheHungarianLayoutPressesItsMachineKey) {
  const struct {
    const char* what;
    const Reported* keys;
    size_t count;
    bool shift;  // Qt reports Shift (AltGr is no Alt)
  } levels[] = {
      {"plain", plain, std::size(plain), false},
      {"Shift", shift, std::size(shift), true},
      {"AltGr", altGr, std::size(altGr), false},
      {"Shift+AltGr", shiftAltGr, std::size(shiftAltGr), true},
  };
  Keyboard k;
  for (const auto& level : levels) {
    SCOPED_TRACE(level.what);
    for (size_t i = 0; i < level.count; ++i) {
      const Reported& r = level.keys[i];
      k.input_setup(KeyMappingSymbolic, false);
      HostKeyState& keys = k.keys();
      keys.vkDown[vk::Shift] = level.shift;
      const SymbolicKey s = symbolicKeyOf(r.key, false, r.text);
      if (s.vk) keys.vkDown[s.vk] = true;
      keys.modifierOverride = s.modifiers;
      EXPECT_EQ(typedOnTheMachine(k), tvc::test::machineCharacter(r.text))
          << "key " << std::hex << r.key << " typing \"" << r.text << "\"";
    }
  }
}
