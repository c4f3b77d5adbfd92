#include "emu/host/WindowMessages.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

namespace emu::host {

namespace wm = base::winmsg;

wm::WindowSystem& hostWindowSystem() {
  // Made on first use and kept to the end of the process: a plug-in may
  // still hold it while the program's statics go.
  static wm::WindowSystem* windows = new wm::WindowSystem();
  return *windows;
}

namespace {

// Largest debug picture accepted (the machine's screen is 640x576 at most).
constexpr int MaxPictureSide = 4096;

// Draws the debug picture stretched over its whole area.
class PictureOverlay : public QWidget {
 public:
  PictureOverlay(QWidget* parent, const QImage& picture) : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), picture_);
  }

 private:
  const QImage& picture_;
};

// Follows the screen area's size with the overlay.
class FollowSize : public QObject {
 public:
  FollowSize(QObject* parent, QWidget* follower) : QObject(parent), follower_(follower) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) follower_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* follower_;
};

}  // namespace

WindowMessages::WindowMessages(QWidget* window, QWidget* screenArea, wm::WindowSystem& windows)
    : QObject(window), window_(window), screenArea_(screenArea), windows_(windows) {}

WindowMessages::~WindowMessages() {
  if (handle_) windows_.unregisterWindow(handle_);
}

bool WindowMessages::registerWindow(std::string* error) {
  if (handle_) return true;
  handle_ = windows_.registerWindow(
      wm::EmulatorWindowClass,
      [this](wm::Handle h, uint32_t msg, wm::WParam w, wm::LParam l) {
        return windowProc(h, msg, w, l);
      },
      error);
  if (!handle_) return false;
  if (!notifier_) {
    notifier_ = new QSocketNotifier(windows_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { windows_.dispatchPending(); });
  }
  return true;
}

void WindowMessages::setTopMost(bool on) {
  if (!window_) return;
  if (window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool visible = window_->isVisible();
  window_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) window_->show();  // changing a window flag hides the window
}

bool WindowMessages::pictureShown() const { return overlay_ && overlay_->isVisible(); }

bool WindowMessages::showPicture(wm::LParam lParam) {
  // The pointer is only ours when the message was sent inside this process.
  if (windows_.messageFromOtherProcess() || lParam == 0 || !screenArea_) return false;
  const auto* picture = reinterpret_cast<const wm::HostPicture*>(lParam);
  if (!picture->rgb || picture->width <= 0 || picture->height <= 0 ||
      picture->width > MaxPictureSide || picture->height > MaxPictureSide ||
      picture->stride < picture->width * 3)
    return false;
  // Converted here, not by Qt: Qt converts a picture on its shared worker
  // threads and waits for them, and a wake-up lost in that wait has frozen the
  // window on a busy machine.
  picture_ = QImage(picture->width, picture->height, QImage::Format_RGB32);
  for (int y = 0; y < picture->height; ++y) {
    const uint8_t* rgb = picture->rgb + size_t(y) * size_t(picture->stride);
    auto* pixels = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    for (int x = 0; x < picture->width; ++x)
      pixels[x] = qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
  }
  if (!overlay_) {
    overlay_ = new PictureOverlay(screenArea_, picture_);
    screenArea_->installEventFilter(new FollowSize(overlay_, overlay_));
  }
  overlay_->setGeometry(screenArea_->rect());
  overlay_->show();
  overlay_->raise();
  // Painted now: while the target is stopped the program's event loop waits.
  overlay_->repaint();
  return true;
}

void WindowMessages::releaseScreen() {
  if (overlay_) overlay_->hide();
  picture_ = QImage();
}

wm::LResult WindowMessages::windowProc(wm::Handle, uint32_t msg, wm::WParam wParam,
                                       wm::LParam lParam) {
  // Widgets are touched on the GUI thread only; a send from another thread
  // of the program is answered 0.
  if (QThread::currentThread() != thread()) return 0;
  switch (msg) {
    case wm::WM_HOST_PLACE_TOPMOST:
      if (!window_) return 0;
      window_->move(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      setTopMost(true);
      return 1;
    case wm::WM_HOST_PLACE:
      if (!window_) return 0;
      setTopMost(false);
      window_->move(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      window_->raise();
      return 1;
    case wm::WM_HOST_RAISE:
      if (!window_) return 0;
      window_->raise();
      return 1;
    case wm::WM_HOST_DEBUG_SESSION:
      if (onDebugSession_) onDebugSession_(wParam != 0);
      return 1;
    case wm::WM_HOST_SERVE_WINDOW:
      return !serveWindow_ || serveWindow_() ? 1 : wm::HostServeClosing;
    case wm::WM_HOST_SET_TOPMOST:
      setTopMost(wParam != 0);
      return 1;
    case wm::WM_HOST_ACTIVATE:
      if (!window_) return 0;
      if (window_->isMinimized()) window_->showNormal();
      window_->raise();
      window_->activateWindow();
      return 1;
    case wm::WM_HOST_BEEP:
      QApplication::beep();
      return 1;
    case wm::WM_HOST_SHOW_PICTURE:
      return showPicture(lParam) ? 1 : 0;
    case wm::WM_HOST_RELEASE_SCREEN:
      releaseScreen();
      return 1;
    case wm::WM_HOST_FRAME_WIDTH:
      return window_ ? window_->frameGeometry().width() : 0;
    case wm::WM_HOST_IN_DIALOG:
      // The messages reach the window through the dialog's own event loop;
      // the machine's frames wait until it closes.
      return QApplication::activeModalWidget() ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace emu::host

// The one WindowSystem of the program, for the plug-in it loads.
extern "C" base::winmsg::WindowSystem* tvcHostWindowSystem() {
  return &emu::host::hostWindowSystem();
}
