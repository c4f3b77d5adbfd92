#include "ide/BuildInputGate.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>
#include <QWindow>

namespace ide {
namespace {

int gates = 0;
BuildInputGate* standingGate = nullptr;

bool inCodeEditor(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const QsciScintillaBase*>(w)) return true;
  return false;
}

// A key that only edits the text or moves in it.
bool isTyping(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int k = key.key();
  if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) return false;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return false;
  return inCodeEditor(QApplication::focusWidget());
}

// A mouse event at a point of the window (a click or a drag's move).
bool isPointedMouseEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return true;
    default:
      return false;
  }
}

// The text pane (a plain-text view) whose viewport is at pos of the window.
QPlainTextEdit* textViewAt(QWidget* window, QPoint pos) {
  QWidget* child = window->childAt(pos);
  auto* view = child ? qobject_cast<QPlainTextEdit*>(child->parentWidget()) : nullptr;
  return view && view->viewport() == child ? view : nullptr;
}

// Notes the line of a text pane a mouse event is aimed at: the pane may
// scroll before the event is handed over.
void noteAimedLine(HeldEvent& held, QWidget* window) {
  const auto& mouse = static_cast<const QMouseEvent&>(*held.event);
  const QPoint at = mouse.position().toPoint();
  QPlainTextEdit* view = textViewAt(window, at);
  if (!view) return;
  const QPoint inView = view->viewport()->mapFrom(window, at);
  const QTextCursor cursor = view->cursorForPosition(inView);
  held.textView = view;
  held.block = cursor.blockNumber();
  held.offsetInBlock = inView.y() - view->cursorRect(cursor).top();
}

// Whether a line of a text pane is in sight.
bool inSight(const QPlainTextEdit& view, int block) {
  const QRect shown = view.viewport()->rect();
  return view.cursorForPosition(shown.topLeft()).blockNumber() <= block &&
         block <= view.cursorForPosition(shown.bottomLeft()).blockNumber();
}

// The mouse event moved onto the line it was aimed at, that line brought
// into sight first (the caret goes there, as the click takes it anyway).
std::unique_ptr<QEvent> aimedAtNotedLine(HeldEvent& held, QWidget* window) {
  auto* view = qobject_cast<QPlainTextEdit*>(held.textView.data());
  if (!view || !window || held.block < 0) return std::move(held.event);
  const QTextBlock block = view->document()->findBlockByNumber(held.block);
  if (!block.isValid()) return std::move(held.event);
  const auto& mouse = static_cast<const QMouseEvent&>(*held.event);
  const QTextCursor cursor(block);
  if (!inSight(*view, held.block)) {
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
  }
  const QPoint was = view->viewport()->mapFrom(window, mouse.position().toPoint());
  const QPoint inView(was.x(), view->cursorRect(cursor).top() + held.offsetInBlock);
  const QPoint inWindow = view->viewport()->mapTo(window, inView);
  auto moved = std::make_unique<QMouseEvent>(
      mouse.type(), QPointF(inWindow), QPointF(inWindow), QPointF(window->mapToGlobal(inWindow)),
      mouse.button(), mouse.buttons(), mouse.modifiers(), mouse.pointingDevice());
  moved->setTimestamp(mouse.timestamp());
  return moved;
}

// Hands held events over one at a time: each is posted with a step behind
// it, so what the one before posted (a queued call, a focus change) is
// handled before the next comes, as between events the user makes.
class HandOver : public QObject {
 public:
  HandOver(QWidget* mainWindow, std::deque<HeldEvent> events)
      : QObject(qApp), mainWindow_(mainWindow), events_(std::move(events)) {
    running = this;
    QCoreApplication::postEvent(this, new QEvent(stepType()));
  }
  ~HandOver() override {
    if (running == this) running = nullptr;
  }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // The hand-over under way, if any.
  static HandOver* running;

  // What is still to be handed over; the hand-over ends.
  std::deque<HeldEvent> takeRest() {
    running = nullptr;
    deleteLater();
    return std::exchange(events_, {});
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != stepType()) return QObject::event(e);
    if (running == this) step();
    return true;
  }

 private:
  static QEvent::Type stepType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  // Where the event goes now: while a dialog holds the program, keys go to
  // it and the main window's commands do not act, as for a key made then.
  QObject* target(const HeldEvent& held) const {
    const QWidget* modal = QApplication::activeModalWidget();
    const bool blocked = modal && modal->window() != mainWindow_;
    switch (held.event->type()) {
      case QEvent::Shortcut:
        return blocked ? nullptr : held.receiver.data();
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return blocked ? modal->window()->windowHandle() : held.receiver.data();
      default:
        return held.receiver.data();
    }
  }

  void step() {
    while (!events_.empty()) {
      HeldEvent held = std::move(events_.front());
      events_.pop_front();
      QObject* to = held.receiver ? target(held) : nullptr;
      if (!to) continue;
      std::unique_ptr<QEvent> event = isPointedMouseEvent(*held.event)
                                          ? aimedAtNotedLine(held, mainWindow_)
                                          : std::move(held.event);
      QCoreApplication::postEvent(to, event.release());
      QCoreApplication::postEvent(this, new QEvent(stepType()));
      return;
    }
    running = nullptr;
    deleteLater();
  }

  QPointer<QWidget> mainWindow_;
  std::deque<HeldEvent> events_;
};

HandOver* HandOver::running = nullptr;

}  // namespace

BuildInputGate::BuildInputGate(QWidget* mainWindow) : mainWindow_(mainWindow) {
  ++gates;
  standingGate = this;
  // A build started by a handed-over command: what the user did after that
  // command still comes after this build.
  if (HandOver::running) held_ = HandOver::running->takeRest();
  qApp->installEventFilter(this);
}

BuildInputGate::~BuildInputGate() {
  qApp->removeEventFilter(this);
  --gates;
  if (standingGate == this) standingGate = nullptr;
  if (!held_.empty()) new HandOver(mainWindow_, std::move(held_));
}

bool BuildInputGate::active() { return gates > 0; }

bool BuildInputGate::handingOver() { return HandOver::running != nullptr; }

void BuildInputGate::dropHeldEvents() {
  if (standingGate) {
    standingGate->held_.clear();
    standingGate->dropping_ = true;
  }
  if (HandOver::running) HandOver::running->takeRest();
}

bool BuildInputGate::eventFilter(QObject* receiver, QEvent* event) {
  // The program is ending: its windows close, and nothing the user does acts.
  if (dropping_ && event->type() == QEvent::Close) return false;
  // The user's events enter at a window (keys, clicks, the wheel, a close)
  // or, for a key bound to a command, at that command.
  const bool mainWindow = mainWindow_ && receiver == mainWindow_->windowHandle();
  // Once one event waits, every later one waits behind it.
  const bool waiting = dropping_ || !held_.empty();
  bool wait = false;
  switch (event->type()) {
    case QEvent::Shortcut:
      wait = !QApplication::activeModalWidget();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      wait = mainWindow && (waiting || !isTyping(*static_cast<QKeyEvent*>(event)));
      break;
    case QEvent::Wheel:
      wait = mainWindow && waiting;
      break;
    case QEvent::MouseMove:
      wait = mainWindow && waiting && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      wait = mainWindow;
      break;
    default:
      break;
  }
  if (!wait) return false;
  if (!dropping_) hold(receiver, event);
  // Not closed (yet): asked again, the close would only wait again.
  if (event->type() == QEvent::Close) event->ignore();
  return true;
}

void BuildInputGate::hold(QObject* receiver, QEvent* event) {
  HeldEvent held;
  held.receiver = receiver;
  held.event.reset(event->clone());
  if (isPointedMouseEvent(*event) && mainWindow_) noteAimedLine(held, mainWindow_);
  held_.push_back(std::move(held));
}

}  // namespace ide
