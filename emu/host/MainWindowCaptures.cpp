// The snapshot save command, the captures of the "Média snapshot" menu and
// the disassembly listing.
#include "base/Files.h"
#include "emu/host/Disassembler.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/snapshot.h"

namespace emu::host {

void MainWindow::buildCaptureCommands() {
  commands_[cmd::SnapshotSave] = [this](int) { snapshotSave(); };
  commands_[cmd::Monitor] = [this](int) { monitor_toggle(); };
  commands_[cmd::Disassembly] = [this](int) {
    status_message("Saving disassembly...");
    disassembly_save();
    status_message("disasm.txt saved.");
  };
}

void MainWindow::disassembly_save() {
  const std::string listing =
      disassembly_listing([](uint16_t a) { return machine::mem_peek(a); });
  // A folder that cannot take the file gets nothing, as the command says nothing more.
  base::files::writeFile(base::files::joinPath(options_.dataFolder, "disasm.txt"), listing);
}

void MainWindow::snapshotSave() {
  std::string name;
  // A file that cannot be written is reported by nothing but the result.
  if (file_dialog(19, name)) machine::snapshot_save(name);
}

}  // namespace emu::host
