#include "emu/host/WindowHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace emu::host {

namespace {

// ICCCM WM_SIZE_HINTS: 18 CARD32 fields and the flags that say which are set.
enum : uint32_t {
  kPMaxSize = 1u << 5,
  kPAspect = 1u << 7,
  kPBaseSize = 1u << 8,
};
enum Field {
  kFlags = 0,
  kMaxWidth = 7,
  kMaxHeight = 8,
  kMinAspectX = 11,
  kMinAspectY = 12,
  kMaxAspectX = 13,
  kMaxAspectY = 14,
  kBaseWidth = 15,
  kBaseHeight = 16,
  kFieldCount = 18
};

constexpr int kPictureWidth = 380, kPictureHeight = 288;

struct X11Window {
  xcb_connection_t* connection = nullptr;
  xcb_window_t id = 0;
};

X11Window x11Window(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  QWindow* handle = window->windowHandle();
  if (!x11 || !x11->connection() || !handle || !handle->handle()) return {};
  return {x11->connection(), static_cast<xcb_window_t>(handle->winId())};
}

}  // namespace

QSize maximisedWindowSize(const QRect& available, QSize frame, QSize chrome) {
  const int bw = frame.width() + chrome.width(), bh = frame.height() + chrome.height();
  const int cw = available.width() - bw, ch = available.height() - bh;
  const int w = (ch * kPictureWidth + kPictureHeight / 2) / kPictureHeight;
  if (cw > w) return {w + chrome.width(), ch + chrome.height()};
  const int h = (cw * kPictureHeight + kPictureWidth / 2) / kPictureWidth;
  return {cw + chrome.width(), h + chrome.height()};
}

std::vector<uint32_t> readWindowHints(QWidget* window) {
  const X11Window w = x11Window(window);
  if (!w.connection) return {};
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      w.connection, 0, w.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kFieldCount);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(w.connection, cookie, nullptr);
  std::vector<uint32_t> fields;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int n = xcb_get_property_value_length(reply) / 4;
    fields.assign(data, data + std::min(n, int{kFieldCount}));
  }
  free(reply);
  return fields;
}

void applyWindowHints(QWidget* window, const WindowHints& hints) {
  const X11Window w = x11Window(window);
  if (!w.connection) return;
  std::vector<uint32_t> f = readWindowHints(window);
  f.resize(kFieldCount, 0);
  const bool qtMax =
      window->maximumWidth() < QWIDGETSIZE_MAX || window->maximumHeight() < QWIDGETSIZE_MAX;
  f[kFlags] &= ~(kPAspect | kPBaseSize);
  if (!qtMax) f[kFlags] &= ~kPMaxSize;
  if (hints.keepAspect && !qtMax) {
    f[kFlags] |= kPAspect | kPBaseSize | kPMaxSize;
    f[kMinAspectX] = f[kMaxAspectX] = kPictureWidth;
    f[kMinAspectY] = f[kMaxAspectY] = kPictureHeight;
    f[kBaseWidth] = static_cast<uint32_t>(hints.base.width());
    f[kBaseHeight] = static_cast<uint32_t>(hints.base.height());
    f[kMaxWidth] = static_cast<uint32_t>(hints.maxSize.width());
    f[kMaxHeight] = static_cast<uint32_t>(hints.maxSize.height());
  }
  xcb_change_property(w.connection, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, kFieldCount, f.data());
  xcb_flush(w.connection);
}

}  // namespace emu::host
