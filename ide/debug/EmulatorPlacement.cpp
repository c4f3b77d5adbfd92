#include "ide/debug/EmulatorPlacement.h"

#include <algorithm>

namespace ide::debug {

namespace {

uint16_t clampReference(int value) { return uint16_t(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

PlaceReference EmulatorPlacement(const ScreenRect& screen, const ScreenRect& workbench,
                                 int editorTop, int emulatorWidth) {
  const int width = emulatorWidth > 0 ? emulatorWidth : DefaultEmulatorFrameWidth;
  int left = screen.x;  // no room beside: over the editors, at the screen's edge
  int top = editorTop;
  if (screen.right() - workbench.right() >= width + PlaceMargin) {
    left = workbench.right() + PlaceMargin;
    top = workbench.y;
  } else if (workbench.x - screen.x >= width + PlaceMargin) {
    left = workbench.x - PlaceMargin - width;
    top = workbench.y;
  }
  top = std::max(top, screen.y);
  // The plug-in subtracts the width and the margin from x and adds the
  // margin to y; it reads 12 bits of y.
  return {clampReference(left + width + PlaceMargin),
          clampReference(std::max(0, top - PlaceMargin) & 0x0FFF)};
}

int PlacedLeft(PlaceReference reference, int emulatorWidth) {
  return int(reference.x) - emulatorWidth - PlaceMargin;
}

}  // namespace ide::debug
