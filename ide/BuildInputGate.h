// While a build runs on the GUI thread, the window keeps answering typing:
// the output pane lets the window's events through a few times a second, and
// this gate decides which of the user's events may act meanwhile. Keys typed
// into a code editor (letters, digits, arrows, deletions; no Enter, function
// key, Escape or key with Ctrl, Alt or Meta) act at once, as long as nothing
// waits before them; every other event of the user (commands, clicks, the
// wheel, a window's close) waits, and so does everything after it, so that
// nothing the build relies on changes under it and nothing overtakes what
// the user did first. When the build has ended the held events are handed
// over one at a time, each after what the one before set going, so they act
// as if they had come then. Only the main window's events wait: a dialog the
// build opens is answered as ever.
//
// A close of the main window that waits is answered "not closed" at once, so
// that whoever asked (a window manager, Qt closing every window) does not
// take the window for closed or ask again and again. A program that ends
// while the build runs lets the build stop first and drops what waits.
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

class QEvent;
class QWidget;

namespace ide {

// An event of the user that waits for the build's end, with what the
// hand-over needs: a click into a text pane that scrolls while the build
// logs keeps the line it was aimed at.
struct HeldEvent {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
  QPointer<QWidget> textView;  // the scrolling pane a mouse event was aimed into
  int block = -1;              // its line under the pointer then
  int offsetInBlock = 0;       // pixels from that line's top
};

class BuildInputGate : public QObject {
 public:
  explicit BuildInputGate(QWidget* mainWindow);
  ~BuildInputGate() override;
  BuildInputGate(const BuildInputGate&) = delete;
  BuildInputGate& operator=(const BuildInputGate&) = delete;

  // Whether a gate stands: a build is running.
  static bool active();
  // Whether events held by the last gate are still being handed over.
  static bool handingOver();
  // The program is ending: what waits, behind a gate or in a hand-over, is
  // dropped, and the user's events are no longer taken.
  static void dropHeldEvents();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  void hold(QObject* receiver, QEvent* event);

  QPointer<QWidget> mainWindow_;
  std::deque<HeldEvent> held_;
  bool dropping_ = false;
};

}  // namespace ide
