// The workbench program.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <exception>

#include "base/Worker.h"
#include "base/ui/LeakCheck.h"
#include "base/ui/QtTranslation.h"
#include "base/ui/QuitSignals.h"
#include "ide/FrmMain.h"

int main(int argc, char** argv) {
  // Window placement and focus requests need X11; Wayland desktops offer it
  // through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorvant");
  base::ui::installQtHungarian(app);
  // Calls of background jobs onto the GUI thread go through the event loop.
  base::Worker::setGuiRunner([](base::Worker::Call call) {
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
  });
  // A quit signal ends the workbench as its close does, without the
  // questions; one that comes before the window is made waits for it.
  QPointer<ide::TFormMain> mainWindow;
  bool quitRequested = false;
  base::ui::QuitSignals quitSignals([&mainWindow, &quitRequested](int) {
    quitRequested = true;
    if (mainWindow) mainWindow->EndBySignal();
  });
  int status = 1;
  try {
    ide::TFormMain window;
    mainWindow = &window;
    if (quitRequested)
      QMetaObject::invokeMethod(&window, &ide::TFormMain::EndBySignal, Qt::QueuedConnection);
    status = window.RunProgram();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Quorvant", QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Quorvant", QString());
  }
  base::ui::checkLeaksBeforeQtTearsDown();
  return status;
}
