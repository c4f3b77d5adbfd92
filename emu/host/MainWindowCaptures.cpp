// The snapshot save command, the captures of the "Média snapshot" menu and
// the disassembly listing.
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/snapshot.h"

namespace emu::host {

void MainWindow::buildCaptureCommands() {
  commands_[cmd::SnapshotSave] = [this](int) { snapshotSave(); };
}

void MainWindow::snapshotSave() {
  std::string name;
  // A file that cannot be written is reported by nothing but the result.
  if (file_dialog(19, name)) machine::snapshot_save(name);
}

}  // namespace emu::host
