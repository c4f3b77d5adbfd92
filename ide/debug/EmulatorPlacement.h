// Where a started emulator window goes during a debug session: it must hide
// none of the debugger's panels, which sit at the workbench's right side.
//
// Beside the workbench when the screen has room for it there (right first,
// then left); else at the screen's left edge, over the editors. The result
// is what WM_DBG_PLACE carries: the plug-in puts the emulator's right edge
// 5 pixels left of the x reference and its top 5 pixels below the y one.
#pragma once

#include <cstdint>

namespace ide::debug {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }  // one past the last column
};

struct PlaceReference {
  uint16_t x = 0;
  uint16_t y = 0;
};

// The emulator's frame width when the emulator does not tell it.
constexpr int DefaultEmulatorFrameWidth = 700;
// The plug-in's distance between the reference and the window.
constexpr int PlaceMargin = 5;

// screen: the available area of the workbench's screen; workbench: its frame;
// editorTop: the screen y of the editors' top edge; emulatorWidth: the
// emulator's frame width (0 or less: unknown).
PlaceReference EmulatorPlacement(const ScreenRect& screen, const ScreenRect& workbench,
                                 int editorTop, int emulatorWidth);

// Where the emulator's frame lands for a reference (what the plug-in does).
int PlacedLeft(PlaceReference reference, int emulatorWidth);

}  // namespace ide::debug
