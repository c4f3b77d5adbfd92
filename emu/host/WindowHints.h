// The main window's size limits as the X11 window manager is told them
// (WM_NORMAL_HINTS): while the picture keeps its 4:3 shape, the window
// manager keeps the picture area at 380:288 while the window is dragged, and
// a maximised window is no larger than the picture that fits the screen's
// work area. Qt sets only the minimum and maximum sizes; the aspect, the base
// size (the menu bar and status bar, which are not part of the picture) and
// the maximised limit are added here, after Qt has written its hints.
#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

class QWidget;

namespace emu::host {

struct WindowHints {
  bool keepAspect = false;  // aspect 380:288 over the base size, and maxSize
  QSize base;               // the part of the window that is not picture
  QSize maxSize;            // the largest window
};

// The window size whose picture area keeps 380:288 and fills the work area
// `available` as far as it can. `chrome` is what the window adds to its
// picture (menu bar, status bar), `frame` what the window manager's frame
// adds around the window.
QSize maximisedWindowSize(const QRect& available, QSize frame, QSize chrome);

// Writes the hints into the window's WM_NORMAL_HINTS on X11 (nothing
// elsewhere, and nothing before the window exists), keeping what Qt wrote.
// Without keepAspect the aspect, base and maximum entries are cleared, unless
// Qt itself limits the size (a fixed-size window).
void applyWindowHints(QWidget* window, const WindowHints& hints);

// The window's WM_NORMAL_HINTS as 18 numbers (flags first), or empty when
// there is none or the platform is not X11.
std::vector<uint32_t> readWindowHints(QWidget* window);

}  // namespace emu::host
