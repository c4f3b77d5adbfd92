// While a build runs on the GUI thread, the window keeps answering typing:
// the output pane lets the window's events through a few times a second, and
// this gate decides which of the user's events may act meanwhile. Keys typed
// into a code editor (letters, digits, arrows, deletions; no Enter, function
// key, Escape or key with Ctrl, Alt or Meta) and the mouse wheel act at
// once; every other event of the user (commands, clicks, a window's close)
// waits, and is handed over in its order when the build has ended, so that
// nothing the build relies on changes under it. Only the main window's
// events wait: a dialog the build opens is answered as ever.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

namespace ide {

class BuildInputGate : public QObject {
 public:
  explicit BuildInputGate(QWidget* mainWindow);
  ~BuildInputGate() override;
  BuildInputGate(const BuildInputGate&) = delete;
  BuildInputGate& operator=(const BuildInputGate&) = delete;

  // Whether a gate stands: a build is running.
  static bool active();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  QPointer<QWidget> mainWindow_;
  std::vector<Held> held_;
};

}  // namespace ide
