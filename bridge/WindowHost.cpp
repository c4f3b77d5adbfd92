#include "bridge/WindowHost.h"

namespace bridge {

namespace wm = base::winmsg;

namespace {
// Host requests run on our own thread; another program gets a short wait.
constexpr int REQUEST_TIMEOUT_MS = 1000;
}  // namespace

int64_t WindowHost::toEmulator(uint32_t msg, uint64_t wParam, int64_t lParam) {
  return windows_.sendMessage(emulator_, msg, wParam, lParam, REQUEST_TIMEOUT_MS).value;
}

void WindowHost::debugSession(bool on) { toEmulator(wm::WM_HOST_DEBUG_SESSION, on ? 1 : 0, 0); }

void WindowHost::place(int x, int y) { toEmulator(wm::WM_HOST_PLACE, uint64_t(int64_t(x)), y); }

int WindowHost::frameWidth() { return int(toEmulator(wm::WM_HOST_FRAME_WIDTH, 0, 0)); }

bool WindowHost::inDialog() { return toEmulator(wm::WM_HOST_IN_DIALOG, 0, 0) == 1; }

bool WindowHost::senderGaveUp() { return windows_.senderStoppedWaiting(); }

void WindowHost::forceForeground(uint64_t window) {
  if (window == 0 || window == emulator_) {
    toEmulator(wm::WM_HOST_ACTIVATE, 0, 0);
  } else {
    // Another program's window: posted, so a busy peer never holds us.
    windows_.postMessage(window, wm::WM_HOST_ACTIVATE, 0, 0);
  }
}

void WindowHost::beep() { toEmulator(wm::WM_HOST_BEEP, 0, 0); }

void WindowHost::showPicture(const RgbImage& image) {
  const wm::HostPicture picture{image.pixels.data(), image.width, image.height, image.width * 3};
  toEmulator(wm::WM_HOST_SHOW_PICTURE, 0, reinterpret_cast<int64_t>(&picture));
}

void WindowHost::releaseScreen() { toEmulator(wm::WM_HOST_RELEASE_SCREEN, 0, 0); }

bool WindowHost::pumpMessages(int waitMs) {
  if (windows_.dispatchPending() == 0 && waitMs > 0) windows_.waitMessage(waitMs);
  // The emulator's own window: painted, closable, its quit signals heard.
  return toEmulator(wm::WM_HOST_SERVE_WINDOW, 0, 0) != wm::HostServeClosing;
}

}  // namespace bridge
