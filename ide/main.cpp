// The workbench program.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <exception>

#include "base/ProgramHelp.h"
#include "base/Worker.h"
#include "base/ui/LeakCheck.h"
#include "base/ui/QtTranslation.h"
#include "base/ui/QuitSignals.h"
#include "ide/FrmMain.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvant [--help]\n"
    "The TV Computer workbench: Z80 assembler, C compilers with a routine library,\n"
    "editors, build, and the debugger of the programs run in the emulator (vextrel),\n"
    "in one window. The open files and settings come back from the last session.\n"
    "  --help      print this and exit\n"
    "Environment:\n"
    "  VEXTREL_DEBUGLINK_PORT   the debug link's port (default 1968), as the emulator's\n"
    "  QUORVANT_INI             the settings file (default quorvant.ini beside the\n"
    "                           program, else Quorvant/Quorvant.ini in the user's\n"
    "                           configuration folder)\n"
    "  QT_QPA_PLATFORM          the window system (default xcb)\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window or display is opened.
  base::answerHelp(argc, argv, kUsage);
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
