// A QApplication for the GUI tests (offscreen) and a prompter that answers
// from a script and records what it was asked.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/Worker.h"
#include "base/ui/EventWait.h"
#include "ide/Prompter.h"
#include "tests/base/TestApp.h"

namespace ide::test {

inline void ensureQtApp() {
  static bool ready = [] {
    tvc::test::app();
    // Background jobs reach the GUI through the event loop, as in the program.
    base::Worker::setGuiRunner([](base::Worker::Call call) {
      QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
    });
    return true;
  }();
  (void)ready;
}

// How long a test waits for a state it needs before it gives up: far beyond
// what a machine at load 40 needs.
constexpr int kPatienceMs = 120000;

// Runs the event loop until done() holds; false after timeoutMs. The wait
// sleeps between events, leaving the processor to what it waits for.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
  return base::ui::serveEventsUntil(done, timeoutMs);
}

// The Alt letter of a menu caption ("&File" gives F).
inline Qt::Key menuLetter(const QString& caption) {
  const qsizetype at = caption.indexOf('&');
  if (at < 0 || at + 1 >= caption.size()) return Qt::Key_unknown;
  return static_cast<Qt::Key>(caption.at(at + 1).toUpper().unicode());
}

// Gives window the keyboard, as a click on it does; false when it does not
// get it.
inline bool takeKeyboard(QWidget* window) {
  const auto hasKeyboard = [window] {
    if (!QApplication::activePopupWidget() && QApplication::activeWindow() == window) return true;
    window->activateWindow();
    return false;
  };
  return base::ui::serveEventsUntil(hasKeyboard, kPatienceMs);
}

// Runs a menu bar item from the keyboard, as a user does: Alt and the menu's
// letter, then the item's letter. False when the item is in no menu of the
// bar or the menu did not open.
inline bool chooseFromMenu(QMainWindow* window, QAction* item) {
  for (QAction* top : window->menuBar()->actions()) {
    if (!top->menu() || !top->menu()->actions().contains(item)) continue;
    if (!takeKeyboard(window)) return false;
    QTest::keyClick(window, menuLetter(top->text()), Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    if (popup != top->menu()) return false;
    QTest::keyClick(popup, menuLetter(item->text()));
    return takeKeyboard(window);
  }
  return false;
}

class ScriptedPrompter : public Prompter {
 public:
  std::deque<Answer> answers;
  std::deque<std::optional<FileChoice>> files;
  std::deque<QString> folders;
  std::deque<std::optional<QColor>> colors;
  QStringList questions;
  QStringList errors;
  QStringList warnings;
  struct DialogCall {
    QString folder, name, filter;
    int entry;
  };
  std::vector<DialogCall> dialogs;

  // The answer Enter would give, for each question asked.
  std::vector<Answer> defaults;

  Answer Ask(const QString& text, bool, Answer byDefault) override {
    questions << text;
    defaults.push_back(byDefault);
    if (answers.empty()) throw std::logic_error("unexpected question: " + text.toStdString());
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void Inform(const QString& text) override { warnings << text; }
  void ShowError(const QString& text) override { errors << text; }
  void ShowWarning(const QString& text) override { warnings << text; }
  std::optional<FileChoice> SaveFile(const QString& folder, const QString& name,
                                     const QString& filter, int entry) override {
    return next(folder, name, filter, entry);
  }
  std::optional<FileChoice> OpenFile(const QString& folder, const QString& name,
                                     const QString& filter, int entry) override {
    return next(folder, name, filter, entry);
  }
  QString BrowseForFolder(const QString& title, const QString&) override {
    questions << title;
    if (folders.empty()) throw std::logic_error("unexpected folder browser");
    const QString f = folders.front();
    folders.pop_front();
    return f;
  }
  std::optional<QColor> ChooseColor(const QColor&) override {
    if (colors.empty()) throw std::logic_error("unexpected colour dialog");
    const auto c = colors.front();
    colors.pop_front();
    return c;
  }

 private:
  std::optional<FileChoice> next(const QString& folder, const QString& name, const QString& filter,
                                 int entry) {
    dialogs.push_back({folder, name, filter, entry});
    if (files.empty()) throw std::logic_error("unexpected file dialog");
    auto f = files.front();
    files.pop_front();
    return f;
  }
};

}  // namespace ide::test
