// The emulator's real window under Qt's offscreen platform, for the window
// tests: one QApplication for the process, a window on a settings file of its
// own in a temporary folder, and file dialogs answered as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Registry.h"
#include "emu/host/MainWindow.h"
#include "emu/host/Settings.h"
#include "tests/base/TempDir.h"
#include "tests/base/TestApp.h"

namespace tvc::test {

using emu::host::kSettingsKey;
using emu::host::MainWindow;
using emu::host::MainWindowOptions;
using emu::host::PacingClock;

using tvc::test::app;

struct FakeClock : PacingClock {
  int64_t t = 0;
  int64_t now() override { return t += 100; }
  int64_t frequency() override { return 1000000; }
  void sleep1ms() override { t += 1000; }
};

struct Window {
  tvc::test::TempDir dir;
  FakeClock clock;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<machine::MachineHost::BoxIcon> boxIcons;
  // Answers the file dialogs (unless the real ones are shown); none: cancel.
  std::function<bool(int purpose, std::string& name)> answer;
  std::unique_ptr<MainWindow> w;
  bool glAvailable = false;

  // prepare may store further values before the window starts.
  explicit Window(const std::vector<std::pair<std::string, uint32_t>>& stored = {},
                  const std::function<void(base::Registry&, tvc::test::TempDir&)>& prepare = {},
                  bool realFileDialogs = false) {
    app();
    base::Registry reg(kSettingsKey, dir.file("Vextrel.ini"));
    for (const auto& [name, value] : stored) reg.writeDword(name, value);
    if (prepare) prepare(reg, dir);
    MainWindowOptions o;
    o.programFolder = dir.path();
    o.dataFolder = dir.path();
    o.registryFile = dir.file("Vextrel.ini");
    o.clock = &clock;
    if (!realFileDialogs)
      o.fileDialogHook = [this](int purpose, std::string& name) {
        return answer ? answer(purpose, name) : false;
      };
    o.messageBoxHook = [this](const std::string& t, const std::string& m,
                              machine::MachineHost::BoxIcon icon) {
      boxes.emplace_back(t, m);
      boxIcons.push_back(icon);
    };
    o.openGlAvailable = [this] { return glAvailable; };
    w = std::make_unique<MainWindow>(o);
    w->startUp();
    w->show();
    QApplication::processEvents();
  }
  MainWindow* operator->() { return w.get(); }
};

// Types a path into a file dialog's name field, as a user does.
inline void typeFileName(QFileDialog& d, const std::string& path) {
  auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(edit);
  edit->setText(QString::fromStdString(path));
}

// Answers the next file dialog the program opens: `answer` fills it in and
// says whether to accept it (else it is cancelled).
inline void answerFileDialog(std::function<bool(QFileDialog&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, answer, ticks] {
    if (++*ticks > 500) {  // no dialog came: give up
      timer->stop();
      timer->deleteLater();
      return;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QFileDialog*>(top);
      if (!d || !d->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      // As the dialog's own buttons do (accept is protected).
      QMetaObject::invokeMethod(d, answer(*d) ? "accept" : "reject");
      return;
    }
  });
  timer->start();
}

}  // namespace tvc::test
