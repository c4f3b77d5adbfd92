// The workbench program.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "base/Worker.h"
#include "base/ui/LeakCheck.h"
#include "base/ui/QtTranslation.h"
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
  int status = 1;
  try {
    ide::TFormMain window;
    window.showMaximized();
    status = app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Quorvant", QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Quorvant", QString());
  }
  base::ui::checkLeaksBeforeQtTearsDown();
  return status;
}
