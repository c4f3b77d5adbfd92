#include "ide/BuildInputGate.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace ide {
namespace {

int gates = 0;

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

}  // namespace

BuildInputGate::BuildInputGate(QWidget* mainWindow) : mainWindow_(mainWindow) {
  ++gates;
  qApp->installEventFilter(this);
}

BuildInputGate::~BuildInputGate() {
  qApp->removeEventFilter(this);
  --gates;
  for (Held& h : held_)
    if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
}

bool BuildInputGate::active() { return gates > 0; }

bool BuildInputGate::eventFilter(QObject* receiver, QEvent* event) {
  // The user's events enter at a window (keys, clicks, a close) or, for a
  // key bound to a command, at that command.
  const bool mainWindow = mainWindow_ && receiver == mainWindow_->windowHandle();
  bool wait = false;
  switch (event->type()) {
    case QEvent::Shortcut:
      wait = !QApplication::activeModalWidget();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      wait = mainWindow && !isTyping(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Close:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      wait = mainWindow;
      break;
    default:
      break;
  }
  if (!wait) return false;
  held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

}  // namespace ide
