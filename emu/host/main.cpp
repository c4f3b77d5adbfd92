// vextrel: the TVC emulator program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Files.h"
#include "base/ProgramHelp.h"
#include "base/ui/LeakCheck.h"
#include "base/ui/QtTranslation.h"
#include "base/ui/QuitSignals.h"
#include "emu/host/CommandLine.h"
#include "emu/host/DebugPlugin.h"
#include "emu/host/MainWindow.h"
#include "emu/host/WindowMessages.h"

namespace {

// $XDG_DATA_HOME/vextrel, else ~/.local/share/vextrel: where the program
// writes its files (printer output, memory dumps).
std::string dataFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  const std::string folder = base + "/vextrel";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Runs the emulator's window until the program is left; returns the exit status.
int runEmulator(const std::vector<std::string>& args) {
  // A quit signal closes every window (an open dialog returns as cancelled)
  // and ends the loop; the settings are then saved as at a normal exit.
  emu::host::MainWindow* window = nullptr;
  base::ui::QuitSignals quitSignals([&window](int) {
    QApplication::closeAllWindows();
    if (window) window->quitProgram();
  });

  emu::host::MainWindowOptions options;
  options.programFolder = base::files::programFolder();
  options.dataFolder = dataFolder();
  emu::host::MainWindow mainWindow(options);
  window = &mainWindow;
  mainWindow.startUp();
  std::string error;
  if (!mainWindow.enableWindowMessages(&error))
    std::fprintf(stderr, "Window messages unavailable: %s\n", error.c_str());
  // The debug bridge beside the program, handed the emulator window's handle.
  if (emu::host::debug_plugin_load(2) == 2) {
    const base::winmsg::Handle handle =
        mainWindow.windowMessages() ? mainWindow.windowMessages()->handle() : 0;
    emu::host::debug_plugin_init(reinterpret_cast<void*>(handle));
  }
  mainWindow.show();
  mainWindow.activateWindow();
  mainWindow.runCommandLine(args);
  mainWindow.runLoop();
  mainWindow.save_settings();
  window = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window or display is opened.
  base::answerHelp(argc, argv, emu::host::commandLineUsage());
  QApplication app(argc, argv);
  app.setApplicationName("Vextrel");
  base::ui::installQtHungarian(app);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int status = runEmulator(args);
  base::ui::checkLeaksBeforeQtTearsDown();
  return status;
}
