// Typing any text into a widget through real key events. QTest::keyClicks
// knows only the characters of a Latin keyboard; a character beyond them
// (Ω, →, Ж) arrives as a key press that carries the character as its text,
// as an input method or a national layout delivers it.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace tvc::test {

inline void typeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString one = text.mid(i, length);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &release);
    i += length;
  }
}

}  // namespace tvc::test
