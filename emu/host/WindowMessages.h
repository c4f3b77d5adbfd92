// The emulator window as a window of the program's one WindowSystem: it is
// registered under "TVCWindow", pumped from a QSocketNotifier on the GUI
// thread, and its own window procedure carries out the host requests
// (placement, top-most, activation, beep, the debug picture over the screen
// area, the frame width) with Qt. A plug-in puts its own procedure in front
// of this one through the same WindowSystem (tvcHostWindowSystem()).
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "base/WinMsg.h"

class QSocketNotifier;
class QWidget;

namespace emu::host {

// The program's one WindowSystem (also exported as tvcHostWindowSystem()).
base::winmsg::WindowSystem& hostWindowSystem();

class WindowMessages : public QObject {
  Q_OBJECT
 public:
  // window: the top-level window; screenArea: the widget that covers the
  // screen area above the status bar (where the debug picture goes).
  WindowMessages(QWidget* window, QWidget* screenArea, base::winmsg::WindowSystem& windows);
  ~WindowMessages() override;  // unregisters the window

  // Registers the window; false (with a reason in error) when it cannot be.
  bool registerWindow(std::string* error = nullptr);
  base::winmsg::Handle handle() const { return handle_; }

  // The window's own procedure: the host requests, on the GUI thread;
  // everything else (and any call from another thread) 0.
  base::winmsg::LResult windowProc(base::winmsg::Handle window, uint32_t msg,
                                   base::winmsg::WParam wParam, base::winmsg::LParam lParam);

  // What the window does for a plug-in's debug session: onSession(true or
  // false) when one begins or ends; serve() handles the waiting events while
  // the plug-in holds the GUI thread and returns false when the program
  // closes.
  void setDebugHandlers(std::function<void(bool)> onSession, std::function<bool()> serve) {
    onDebugSession_ = std::move(onSession);
    serveWindow_ = std::move(serve);
  }

  // The debug picture while one is shown (tests).
  bool pictureShown() const;
  QImage picture() const { return picture_; }

 private:
  bool showPicture(base::winmsg::LParam lParam);
  void releaseScreen();
  void setTopMost(bool on);

  QPointer<QWidget> window_;
  QPointer<QWidget> screenArea_;
  base::winmsg::WindowSystem& windows_;
  base::winmsg::Handle handle_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  QWidget* overlay_ = nullptr;
  QImage picture_;
  std::function<void(bool)> onDebugSession_;
  std::function<bool()> serveWindow_;
};

}  // namespace emu::host
