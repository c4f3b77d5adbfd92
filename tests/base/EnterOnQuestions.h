// Answers every message box that opens with Enter, as a user in a hurry
// does, and records what each one asked.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace tvc::test {

class EnterOnQuestions {
 public:
  EnterOnQuestions() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(10);
  }
  QStringList asked;

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    asked << box->text();
    // Enter goes where the keyboard is: the button the box gave the focus.
    QWidget* focus = box->focusWidget();
    QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Return);
  }
  QTimer timer_;
};

}  // namespace tvc::test
